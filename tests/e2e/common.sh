# Shared by the end-to-end scripts: the program's fixed texts and the
# failure count. Source it; call `finish <what>` last.

# The banner as the Windows program prints it, its lines ending in "\r\n";
# the Linux program ends them with "\n".
banner=$'Quillverantix\r\n=============\r\n\r\n(c) 2026 The Quillverantix team. Files to Base64 for the web.\r\n\r\n'
linux_banner=${banner//$'\r\n'/$'\n'}
copied='Base64 encoded string has been copied into the clipboard'
not_copied='Base64 encoded string could not be copied into the clipboard'

# Sets $screen to the usage screen after the banner, with the SendTo
# folder's line <folder line>.
set_usage_screen() {
  screen=$'Usage:\r\n\r\nQuillverantix SourceFilePath.EXT\r\n\r\nUse quotation marks when specifying long filenames or paths with spaces\r\nYou can generate a shortcut to this EXE and move it into your SendTo folder.\r\nThen you can right click a file and select "Send to Quillverantix".\r\n\r\nThe SendTo folder is here on your computer:\r\n\r\n'"$1"$'\r\n\r\n'
}

failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
  fi
  echo "all $1 checks passed"
}

# Prints the name of an unprivileged user for runs that must not be root,
# creating it the first time. Needs root.
ensure_test_user() {
  local user=quillverantix-test
  id "$user" >/dev/null 2>&1 ||
    useradd --system --no-create-home --shell /usr/sbin/nologin "$user" ||
    id "$user" >/dev/null 2>&1 || return 1
  printf '%s' "$user"
}

# run_unprivileged_in <folder>: sets `user` and `as_user` (the prefix that
# runs a command as that user) for runs that must not be root, and hands
# them <folder>. As root that is the test user, otherwise the caller.
run_unprivileged_in() {
  user=$(id -un)
  as_user=()
  if [ "$(id -u)" -eq 0 ]; then
    user=$(ensure_test_user) || { echo "cannot create the test user"; exit 1; }
    as_user=(runuser -u "$user" --)
    chown "$user" "$1"
  fi
  chmod 755 "$1"
}

# The Windows spelling of a Linux path, through Wine's drive Z:.
winpath() { local path=$1; printf 'Z:%s' "${path//\//\\}"; }

# start_x_server: an X server (Xvfb) of the run's own, ended by the
# caller's clean-up through $xvfb_pid; sets DISPLAY, and no Wayland session.
# Needs $work.
start_x_server() {
  command -v Xvfb >/dev/null || { echo "Xvfb is not installed"; exit 1; }
  local fifo="$work/displayfd" number
  mkfifo "$fifo"
  Xvfb -displayfd 4 -nolisten tcp 4>"$fifo" </dev/null >/dev/null 2>&1 &
  xvfb_pid=$!
  read -r -t 10 number <"$fifo" || { echo "Xvfb did not start"; exit 1; }
  export DISPLAY=":$number"
  unset WAYLAND_DISPLAY
}

# A session bus of the test's own, with a stand-in notification service
# that records each notification exactly as it receives it, one file each in
# $work/notes, until stop_notification_service. Sets service_pid.
start_notification_service() {
  local bus ready
  mkdir -p "$work/bus" "$work/notes"
  bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1 \
    --address="unix:dir=$work/bus" 2>/dev/null)
  export DBUS_SESSION_BUS_ADDRESS=$(head -n 1 <<<"$bus")
  bus_pid=$(tail -n 1 <<<"$bus")
  coproc service {
    exec /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/../linux/fake_notification_service.py" "$work/notes"
  }
  service_pid=$service_PID
  read -r -t 20 ready <&"${service[0]}"
  [ "$ready" = ready ] || fail "the stand-in notification service did not start"
}

stop_notification_service() {
  [ -n "${service_pid:-}" ] || return 0
  kill -CONT "$service_pid" 2>/dev/null
  kill "$service_pid" "$bus_pid" 2>/dev/null
  service_pid=
}

# note <urgency> <title> <text> [<replaces>]: one notification as the
# service records it (urgency 1 normal, 2 critical; the id of the
# notification it replaces, else 0).
note() {
  printf 'Quillverantix\n%s\nedit-copy\n%s\n%s\n%s\n' "${4:-0}" "$1" "$2" "$3"
}

# The notifications that the stand-in service recorded in $work/notes,
# oldest first, each as its lines; cleared.
take_notes() {
  local note
  for note in $(ls "$work/notes" | sort -n); do
    cat "$work/notes/$note"
    rm "$work/notes/$note"
  done
}

# check_data_url <url> <file> <type> [form]: the URL starts with the type
# and the prefix of its form ("percent-encoded" or Base64), and its text,
# read by an independent decoder (coreutils' base64; Python's percent
# decoding, after a check that nothing but the safe set and %XX stands
# there), gives the file's bytes.
check_data_url() {
  local url=$1 file=$2 type=$3 form=${4:-} prefix text
  prefix="data:$type;base64,"
  [ "$form" = percent-encoded ] && prefix="data:$type,"
  [[ $url == "$prefix"* ]] || { fail "${file##*/}: URL starts ${url:0:50}, expected $prefix"; return 1; }
  text=${url#"$prefix"}
  if [ "$form" = percent-encoded ]; then
    [[ $text =~ ^([A-Za-z0-9._~!\$*+,/:\;=?@-]|%[0-9A-F]{2})*$ ]] ||
      fail "${file##*/}: the URL's text holds a character outside the safe set"
    cmp -s <(printf '%s' "$text" | python3 -c 'import sys, urllib.parse
sys.stdout.buffer.write(urllib.parse.unquote_to_bytes(sys.stdin.read()))') "$file" ||
      fail "${file##*/}: the URL's text does not decode to the file"
  else
    cmp -s <(printf '%s' "$text" | base64 -d) "$file" ||
      fail "${file##*/}: the URL's text does not decode to the file"
  fi
}

# said_length <characters>: a data: URL's length as its notification says
# it: the digits in groups of three, and from 1 KiB on its size in KiB or
# MiB too, one decimal under 10 (the sizes these tests copy).
said_length() {
  local n=$1 scale=1024 unit=KiB tenths grouped
  grouped=$(sed -E ':a;s/([0-9])([0-9]{3})($|,)/\1,\2\3/;ta' <<<"$n")
  if [ "$n" -eq 1 ]; then echo "1 character"; return; fi
  if [ "$n" -lt 1024 ]; then echo "$grouped characters"; return; fi
  [ "$n" -ge $((1024 * 1024)) ] && scale=$((1024 * 1024)) unit=MiB
  tenths=$(((n * 10 + scale / 2) / scale))
  if [ "$tenths" -lt 100 ]; then
    echo "$grouped characters = $((tenths / 10)).$((tenths % 10)) $unit"
  else
    echo "$grouped characters = $(((n + scale / 2) / scale)) $unit"
  fi
}

# The notification's line for a data: URL over 1 MiB.
large_url_advice='Over 1 MiB is large for a page: a file loads faster.'

# interrupt_once_served <signal> <folder> <command...>: runs the command in
# <folder> with a stand-in xclip first on PATH, which runs the real one and
# then lingers before it exits, and sends <signal> once the real xclip has
# taken the whole text: the stand-in widens the instant between the helper
# holding the text and the run's end. Fails unless the run ended as one
# interrupted by <signal> ends; the stand-in is ended after it, the process
# the real xclip left to serve the text is not.
interrupt_once_served() {
  local signal=$1 folder=$2 pid helper
  shift 2
  if [ ! -x "$work/lingering-bin/xclip" ]; then
    mkdir -p "$work/lingering-bin"
    printf '#!/bin/sh\necho $$ >"%s"\n"%s" "$@" || exit\n: >"%s"\nexec sleep 30\n' \
      "$work/helper.pid" "$(command -v xclip)" "$work/served" >"$work/lingering-bin/xclip"
    chmod +x "$work/lingering-bin/xclip"
  fi
  rm -f "$work/served" "$work/helper.pid"
  (cd "$folder" && PATH="$work/lingering-bin:$PATH" \
    exec env --default-signal "$@" >/dev/null 2>&1 </dev/null) &
  pid=$!
  for _ in $(seq 3000); do [ -e "$work/served" ] && break; sleep 0.01; done
  [ -e "$work/served" ] || fail "$signal once served: the helper did not take the text"
  kill -"$signal" "$pid"
  wait "$pid" 2>/dev/null
  status=$?
  helper=$(cat "$work/helper.pid" 2>/dev/null)
  [ -n "$helper" ] && kill "$helper" 2>/dev/null
  [ "$status" -eq $((128 + $(kill -l "$signal"))) ] || fail "$signal once served: exited $status"
}
