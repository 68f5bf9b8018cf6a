#!/usr/bin/env bash
# The installed entries in the real Thunar and Nemo, each on an X server of
# its own with a D-Bus session of its own: whether the entry is offered on a
# file, on a folder and on a folder and files together, and what the file
# manager starts. A stand-in quillverantix-sendto records its arguments.
#   real_file_managers.sh <build folder> [folder for the screenshots]
# Needs thunar, nemo, xdotool, xwininfo, xwd and netpbm
# (tools/install-deps --file-managers); not run by ctest. About two minutes.
#
# The entries are offered when the menu is taller than the same menu
# without them (XDG_DATA_DIRS without the installed tree).
set -uo pipefail
source "$(dirname "$0")/../e2e/common.sh"
build=$1
shots=${2:-}
for tool in thunar nemo xdotool xwininfo xwd pnmtopng dbus-run-session; do
  command -v "$tool" >/dev/null ||
    { echo "$tool is not installed (tools/install-deps --file-managers)"; exit 1; }
done
source "$(dirname "$0")/installed_tree.sh"
[ -z "$shots" ] || mkdir -p "$shots"

# The files: a text file with a blank and a quote in its name, a picture
# and a folder.
files=$work/picks
mkdir -p "$files/afolder" "$work/stand-in"
text="t x'y.txt"
printf 'Man' >"$files/$text"
cp "$(dirname "$0")/../../samples/gradient.png" "$files/b.png"
cat >"$work/stand-in/quillverantix-sendto" <<EOF
#!/bin/sh
{ printf started; for a; do printf ' [%s]' "\$a"; done; echo; } >>"$work/started"
EOF
chmod +x "$work/stand-in/quillverantix-sendto"
# A control: Nemo's action as installed, but for any selection. Offered on
# the folder, it shows that the folder was selected and the menu measured.
mkdir -p "$work/control/nemo/actions"
for action in "$prefix"/share/nemo/actions/*.nemo_action; do
  sed 's/^Extensions=nodirs;$/Extensions=any;/' "$action" \
    >"$work/control/nemo/actions/${action##*/}"
done

# menu <thunar|nemo> <with|without|control> <file|picture|folder|all> [keys...]:
# opens the selection's context menu (Thunar: its Send To submenu), sets
# $height to the menu's height, then presses the keys and sets $started to
# what the stand-in recorded. A screenshot of the menu goes to $shots.
menu() {
  local manager=$1 entries=$2 selection=$3 fifo=$work/fifo display xpid run i
  shift 3
  local data_dirs=/usr/share
  case $entries in
    with) data_dirs=$prefix/share:/usr/share ;;
    control) data_dirs=$work/control:/usr/share ;;
  esac
  rm -f "$work/started" "$fifo"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x1000x24 3>"$fifo" \
    </dev/null >/dev/null 2>&1 &
  xpid=$!
  read -r -t 15 display <"$fifo" || { echo "Xvfb did not start"; exit 1; }
  rm -rf "$work/home" && mkdir -p "$work/home"
  local command=(thunar "$files")
  [ "$manager" = thunar ] || command=(nemo --no-desktop "$files")
  DISPLAY=:$display NO_AT_BRIDGE=1 HOME=$work/home XDG_DATA_DIRS=$data_dirs \
    XDG_CONFIG_HOME=$work/home/.config PATH=$work/stand-in:$PATH \
    dbus-run-session -- "${command[@]}" </dev/null >/dev/null 2>&1 &
  run=$!
  export DISPLAY=:$display
  for i in $(seq 100); do
    xdotool search --name '^picks' >/dev/null 2>&1 && break
    sleep 0.2
  done
  sleep 2
  local window
  window=$(xdotool search --name '^picks' | head -1)
  xdotool windowmove "$window" 0 0
  sleep 0.5
  xdotool windowfocus --sync "$window"
  sleep 0.5
  # A name typed into the view selects that item; Escape closes the search.
  case $selection in
    file) xdotool type 't x' ;;
    picture) xdotool type b.png ;;
    folder) xdotool type afolder ;;
    all) xdotool key ctrl+a ;;
  esac
  sleep 0.7
  [ "$selection" = all ] || xdotool key Escape
  sleep 0.5
  xdotool key shift+F10
  sleep 2
  [ "$manager" = nemo ] || { xdotool key s && sleep 1.5; }
  sleep 1.5
  # The top-most of the program's own windows (menus) that is no title or
  # one-pixel helper window.
  local name=Thunar
  [ "$manager" = thunar ] || name=nemo
  height=$(xwininfo -root -children | grep "\"$name\"" | grep -v '"picks' |
    awk '{print $(NF-1)}' | grep -Ev '^(1x1|2x2|8x8|10x10)\+' | head -1 |
    cut -dx -f2 | cut -d+ -f1)
  [ -z "$shots" ] ||
    xwd -root -silent | xwdtopnm 2>/dev/null |
    pnmtopng >"$shots/$manager-$entries-$selection.png"
  local key
  for key in "$@"; do xdotool key "$key"; sleep 0.3; done
  [ $# -eq 0 ] || sleep 2
  started=$(cat "$work/started" 2>/dev/null)
  kill "$xpid" 2>/dev/null
  wait "$run" 2>/dev/null
  wait "$xpid" 2>/dev/null
  unset DISPLAY
}

# offered <manager> <selection> [keys...]: sets $verdict to "offered" or
# "not offered", from the menu with and without our entries ($entries: with
# unless set), and $started as menu sets it.
offered() {
  local manager=$1 selection=$2 base
  shift 2
  menu "$manager" without "$selection"
  base=$height
  menu "$manager" "${entries:-with}" "$selection" "$@"
  if [ -z "$base" ] || [ -z "$height" ]; then
    verdict="no menu"
  elif [ "$height" -gt "$base" ]; then
    verdict=offered
  else
    verdict="not offered"
  fi
}

# check <what> <expected> <actual>
check() {
  printf '%-40s %s\n' "$1:" "$3"
  [ "$3" = "$2" ] || fail "$1: $3, expected $2"
}

# Thunar's Send To lists our entries last, the data: URL one at the end:
# End selects it, End Up the Base64 one.
offered thunar file End Up Return
check "Thunar, a file" offered "$verdict"
check "Thunar, a file: started" "started [$files/$text]" "$started"
offered thunar file End Return
check "Thunar, a file, data: URL: started" "started [--data-url] [$files/$text]" "$started"
offered thunar picture
check "Thunar, a picture" offered "$verdict"
# Thunar cannot be told to leave folders out (see the entry's comment);
# the companion passes them over.
offered thunar folder
check "Thunar, a folder" offered "$verdict"
offered thunar all End Up Return
check "Thunar, a folder and files" offered "$verdict"
check "Thunar, a folder and files: started" \
  "started [$files/afolder]
started [$files/b.png] [$files/$text]" "$(sort <<<"$started")"

# Nemo's context menu on a text file: Open With <the default>, Open With
# Other Application, then the actions: the data: URL one, then the Base64
# one.
offered nemo file Down Down Down Down Return
check "Nemo, a file" offered "$verdict"
check "Nemo, a file: started" "started [$files/$text]" "$started"
offered nemo file Down Down Down Return
check "Nemo, a file, data: URL: started" "started [--data-url] [$files/$text]" "$started"
offered nemo folder
check "Nemo, a folder" "not offered" "$verdict"
offered nemo all
check "Nemo, a folder and files" "not offered" "$verdict"
entries=control offered nemo folder
check "Nemo, a folder, the action for any" offered "$verdict"

finish "real file-manager"
