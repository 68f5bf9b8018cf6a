#!/usr/bin/env bash
# End-to-end: the Send To companion under Wine, with the real program beside
# it, on real files.
#   sendto_e2e.sh <Quillverantix.exe> <QuillverantixSendTo.exe>
#                 <its build that records the notification> <clipcheck.exe>
#
# The recording build writes what it would show into the file that
# QUILL_NOTIFICATION_RECORD names; the real companion is run once to show
# that its notification appears: the notification area's window and a
# balloon beside it, both gone once the companion ends. The Wine session
# (prefix, display, warm server) is the caller's; the Wine loader is $WINE.
set -uo pipefail
source "$(dirname "$0")/common.sh"

wine=${WINE:-wine}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
winpath() { local path=$1; printf 'Z:%s' "${path//\//\\}"; }

# The companion finds the program beside itself.
mkdir "$work/bin"
cp "$1" "$work/bin/Quillverantix.exe"
cp "$2" "$work/bin/QuillverantixSendTo.exe"
cp "$3" "$work/bin/QuillverantixSendTo-record.exe"
clipcheck=$(realpath "$4")
record=$work/notification
export QUILL_NOTIFICATION_RECORD
QUILL_NOTIFICATION_RECORD=$(winpath "$record")

# Its subsystem is the GUI's (2), so starting it opens no console window.
subsystem=$(/usr/bin/python3 -c 'import pefile, sys
print(pefile.PE(sys.argv[1], fast_load=True).OPTIONAL_HEADER.Subsystem)' \
  "$work/bin/QuillverantixSendTo.exe")
[ "$subsystem" = 2 ] || fail "QuillverantixSendTo.exe has subsystem $subsystem, not 2 (GUI)"

# check_record <title> <failure|information> <text>
check_record() {
  local expected
  printf -v expected '%s\n%s\n%s' "$1" "$2" "$3"
  if ! cmp -s "$record" <(printf '%s' "$expected"); then
    fail "notification differs"
    diff <(cat "$record" 2>/dev/null) <(printf '%s' "$expected")
  fi
}

# Two good files and a missing one, from two folders, one with a "." in
# its name (the .TXT must land beside the file, not cut at that "."),
# started through clipcheck, which reads the clipboard afterwards.
mkdir "$work/my.files" "$work/other"
head -c 1000 /dev/urandom >"$work/my.files/first one.png"
head -c 2002 /dev/urandom >"$work/other/second.wav"
rm -f "$record"
"$wine" "$clipcheck" "$(winpath "$work/clipboard")" \
  "$(winpath "$work/bin/QuillverantixSendTo-record.exe")" \
  "$(winpath "$work/my.files/first one.png")" \
  "$(winpath "$work/my.files/missing.png")" \
  "$(winpath "$work/other/second.wav")" </dev/null >"$work/out" 2>&1
status=$?
[ "$status" -eq 1 ] || fail "two good files and a missing one: exit $status, expected 1"
[ ! -s "$work/out" ] || fail "the companion wrote to standard output: $(cat "$work/out")"
cmp -s "$work/my.files/first one.TXT" <(base64 -w0 "$work/my.files/first one.png") ||
  fail "first one.TXT missing or wrong"
cmp -s "$work/other/second.TXT" <(base64 -w0 "$work/other/second.wav") ||
  fail "second.TXT missing or wrong"
cmp -s "$work/clipboard" "$work/other/second.TXT" ||
  fail "the clipboard does not hold the last good file's text"
leftovers=$(cd "$work" && find . -newer "$work/other/second.wav" -type f |
  grep -v -e '^./clipboard$' -e '^./notification$' -e '^./out$' \
          -e '^./my.files/first one.TXT$' -e '^./other/second.TXT$')
[ -z "$leftovers" ] || fail "files left behind: $leftovers"
check_record "Quillverantix failed: 1 of 3 files" failure \
  "The clipboard holds the text of second.wav.
Failed:
missing.png: Can not open input file"

# A name outside every 8-bit code page, through the wide command line.
name='łódź 写真 😀.png'
printf 'Man' >"$work/$name"
rm -f "$record"
"$wine" "$work/bin/QuillverantixSendTo-record.exe" "$(winpath "$work/$name")" \
  </dev/null >/dev/null 2>&1
status=$?
[ "$status" -eq 0 ] || fail "$name: exit $status, expected 0"
[ "$(cat "$work/${name%.png}.TXT" 2>/dev/null)" = TWFu ] || fail "$name: .TXT missing or wrong"
check_record "Quillverantix: $name" information \
  "OutFile: $(winpath "$work/${name%.png}.TXT")
Base64 encoded string has been copied into the clipboard"

# No file at all.
rm -f "$record"
"$wine" "$work/bin/QuillverantixSendTo-record.exe" </dev/null >/dev/null 2>&1
status=$?
[ "$status" -eq 1 ] || fail "no file: exit $status, expected 1"
check_record Quillverantix failure "No file was selected."

# The real notification: the notification area's window appears with the
# icon, and a balloon beside it (a window of the desktop process's own,
# larger than the 1x1 helper windows). Both go when the companion ends.
# The desktop process's windows on screen, one line each (a hidden one
# stays in the tree, but is not viewable).
windows_of_explorer() {
  local id
  for id in $(xwininfo -root -tree 2>/dev/null | grep '("explorer.exe"' |
              grep -v ' 1x1+' | awk '{print $1}'); do
    xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' &&
      xwininfo -root -tree | grep "^ *$id "
  done
}
if ! command -v xwininfo >/dev/null || [ -z "${DISPLAY:-}" ]; then
  fail "the real notification needs an X display and xwininfo"
else
  before=$(windows_of_explorer | wc -l)
  printf 'Man' >"$work/shown.bin"
  "$wine" "$work/bin/QuillverantixSendTo.exe" "$(winpath "$work/shown.bin")" \
    </dev/null >/dev/null 2>&1 &
  companion=$!
  tray=0 balloon=0
  for _ in $(seq 300); do
    current=$(windows_of_explorer)
    grep -q '"Wine System Tray"' <<<"$current" && tray=1
    [ "$(grep -vc '"Wine System Tray"' <<<"$current")" -gt 0 ] && balloon=1
    [ "$tray" -eq 1 ] && [ "$balloon" -eq 1 ] && break
    kill -0 "$companion" 2>/dev/null || break
    sleep 0.2
  done
  wait "$companion"
  status=$?
  [ "$status" -eq 0 ] || fail "the real companion: exit $status, expected 0"
  [ "$(cat "$work/shown.TXT" 2>/dev/null)" = TWFu ] || fail "the real companion: .TXT missing or wrong"
  [ "$tray" -eq 1 ] || fail "the real companion: no icon in the notification area"
  [ "$balloon" -eq 1 ] || fail "the real companion: no balloon appeared"
  after=$(windows_of_explorer | wc -l)
  [ "$after" -le "$before" ] ||
    fail "the real companion left its icon or balloon behind: $(windows_of_explorer)"
fi

finish "Send To companion"
