#!/usr/bin/env bash
# The installed file-manager entries: each is valid, and its command line,
# run on a pseudo-terminal the way a file manager would start it, converts a
# file with an awkward name, raises a notification with the outcome and never
# waits for a key.
#   file_manager_e2e.sh <build folder>
set -uo pipefail
source "$(dirname "$0")/../e2e/common.sh"
build=$1
source "$(dirname "$0")/installed_tree.sh"

thunar=$prefix/share/Thunar/sendto/quillverantix.desktop
dolphin=$prefix/share/kio/servicemenus/quillverantix.desktop
nautilus=$prefix/share/quillverantix/nautilus-script

for entry in "$thunar" "$dolphin"; do
  desktop-file-validate "$entry" || fail "${entry#"$prefix/"} is not valid"
done

# A stand-in notify-send records each call's arguments, one file per call.
mkdir "$work/stub" "$work/notes"
cat >"$work/stub/notify-send" <<EOF
#!/bin/sh
printf '%s\\n' "\$@" >"$work/notes/\$(date +%s%N)"
EOF
chmod +x "$work/stub/notify-send"
export PATH="$work/stub:$prefix/bin:$PATH"

# The Exec value of a group of a desktop file.
exec_line() {
  sed -n "/^\[$2\]/,/^\[/s/^Exec=//p" "$1"
}

# The terminal's keyboard: open, but no key ever comes. (At the end of its
# input, script would send the end-of-file key, which ends a wait.)
mkfifo "$work/keys"
exec 5<>"$work/keys"

# run_on_terminal <folder> <command> <args...>: in <folder>, on a
# pseudo-terminal of its own; a wait for a key ends in the time-out. Leaves
# the status in $status.
run_on_terminal() {
  local folder=$1 line
  shift
  # script runs the line with $SHELL; the quoting is bash's.
  printf -v line '%q ' "$@"
  (cd "$folder" &&
    SHELL=/bin/bash timeout 20 script -qec "$line" /dev/null <&5 >"$work/terminal")
  status=$?
  [ "$status" -ne 124 ] || fail "$* was still running after 20 s (waiting for a key?)"
}

# The recorded notifications, oldest first, each as its lines; cleared.
take_notes() {
  local note
  for note in $(ls "$work/notes" | sort -n); do
    cat "$work/notes/$note"
    rm "$work/notes/$note"
  done
}

# Blanks, both quotes, a leading dash, non-ASCII letters and markup
# characters, in a folder whose name holds a "." as well.
folder="$work/files/my.folder with blanks"
name=$'-a "quoted" it\'s Grüße & <b>.png'
mkdir -p "$folder"
head -c 3001 /dev/urandom >"$folder/$name"
output="$folder/${name%.*}.TXT"

success_note="--app-name=Quillverantix
--icon=edit-copy
--urgency=normal
--
Quillverantix: $name
OutFile: -a \"quoted\" it's Grüße &amp; &lt;b&gt;.TXT
$copied"

# Each entry's command line as its file manager forms it: the desktop files'
# Exec with %F replaced by the full paths, the script with the names
# relative to the current folder. Our Exec values hold no quoting, so
# splitting at blanks is exact.
for entry in thunar dolphin nautilus; do
  case $entry in
    thunar) exec_value=$(exec_line "$thunar" "Desktop Entry") ;;
    dolphin) exec_value=$(exec_line "$dolphin" "Desktop Action quillverantix") ;;
    nautilus) exec_value="$nautilus %N" ;;
  esac
  [[ $exec_value != *[\"\'\\]* ]] || fail "$entry: Exec needs a real parser: $exec_value"
  command=()
  for word in $exec_value; do
    case $word in
      %F) command+=("$folder/$name") ;;
      %N) command+=("$name") ;;
      *) command+=("$word") ;;
    esac
  done
  rm -f "$output"
  run_on_terminal "$folder" "${command[@]}"
  [ "$status" -eq 0 ] || { fail "$entry: exited $status"; cat "$work/terminal"; }
  cmp -s "$output" <(base64 -w0 "$folder/$name") || fail "$entry: .TXT missing or wrong"
  cmp -s <(clipboard) "$output" || fail "$entry: clipboard differs"
  notes=$(take_notes)
  [ "$notes" = "$success_note" ] ||
    fail "$entry: notification differs:$(diff <(echo "$success_note") <(echo "$notes"))"
done

# Failures reach the user as well, and every selected file is converted.
printf 'Man' >"$folder/second.bin"
run_on_terminal "$folder" quillverantix-sendto missing.png "$folder/second.bin"
[ "$status" -eq 1 ] || fail "missing file: exited $status, expected 1"
[ "$(cat "$folder/second.TXT" 2>/dev/null)" = TWFu ] || fail "second file not converted"
expected="--app-name=Quillverantix
--icon=edit-copy
--urgency=critical
--
Quillverantix failed: missing.png
OutFile: missing.TXT
Can not open input file
--app-name=Quillverantix
--icon=edit-copy
--urgency=normal
--
Quillverantix: second.bin
OutFile: second.TXT
$copied"
notes=$(take_notes)
[ "$notes" = "$expected" ] ||
  fail "two files: notifications differ:$(diff <(echo "$expected") <(echo "$notes"))"

# No file at all (a selection the file manager could not pass): the program
# must not be started without its argument, where it would wait for a key.
run_on_terminal "$folder" quillverantix-sendto
[ "$status" -eq 1 ] || fail "no file: exited $status, expected 1"
[[ $(take_notes) == *"No file was selected."* ]] || fail "no file: no notification"

finish file-manager
