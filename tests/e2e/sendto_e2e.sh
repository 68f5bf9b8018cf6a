#!/usr/bin/env bash
# End-to-end: the Send To companion under Wine, with the real program beside
# it, on real files.
#   sendto_e2e.sh <Quillverantix.exe> <QuillverantixSendTo.exe>
#                 <its build that records the notification> <clipcheck.exe>
#                 <surrogate_run.exe> <never_ends.exe> <holdopen.exe>
#                 <the recording build's limit: seconds without progress>
#
# The recording build writes what it would show into the file that
# QUILL_NOTIFICATION_RECORD names, and has the test build's short time
# limits (tests/quick_watch_limits.cpp); the real companion is run once to show
# that its notification appears: the notification area's window and a
# balloon beside it, both gone once the companion ends. The Wine session
# (prefix, display, warm server) is the caller's; the Wine loader is $WINE.
set -uo pipefail
source "$(dirname "$0")/common.sh"

wine=${WINE:-wine}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The companion finds the program beside itself.
mkdir "$work/bin"
cp "$1" "$work/bin/Quillverantix.exe"
cp "$2" "$work/bin/QuillverantixSendTo.exe"
cp "$3" "$work/bin/QuillverantixSendTo-record.exe"
clipcheck=$(realpath "$4")
surrogate_run=$(realpath "$5")
holdopen=$(realpath "$7")
record=$work/notification
progress=$work/progress
export QUILL_NOTIFICATION_RECORD QUILL_PROGRESS_RECORD
QUILL_NOTIFICATION_RECORD=$(winpath "$record")
QUILL_PROGRESS_RECORD=$(winpath "$progress")

# Its subsystem is the GUI's (2), so starting it opens no console window.
subsystem=$(/usr/bin/python3 -c 'import pefile, sys
print(pefile.PE(sys.argv[1], fast_load=True).OPTIONAL_HEADER.Subsystem)' \
  "$work/bin/QuillverantixSendTo.exe")
[ "$subsystem" = 2 ] || fail "QuillverantixSendTo.exe has subsystem $subsystem, not 2 (GUI)"

# check_record <title> <failure|information> <text> [<record file>]
check_record() {
  local expected
  printf -v expected '%s\n%s\n%s' "$1" "$2" "$3"
  if ! cmp -s "${4:-$record}" <(printf '%s' "$expected"); then
    fail "notification differs"
    diff <(cat "${4:-$record}" 2>/dev/null) <(printf '%s' "$expected")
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
  "Failed:
missing.png: Can not open input file: No such file or directory
The clipboard holds the text of second.wav."

# Two files that give one .TXT by the program's rule: the .TXT holds the
# second one's text, so the first is not counted, and the notification
# says whose text it holds.
mkdir "$work/fonts"
printf 'Man' >"$work/fonts/font.woff"
printf 'Ma' >"$work/fonts/font.woff2"
rm -f "$record"
"$wine" "$clipcheck" "$(winpath "$work/clipboard")" \
  "$(winpath "$work/bin/QuillverantixSendTo-record.exe")" \
  "$(winpath "$work/fonts/font.woff")" "$(winpath "$work/fonts/font.woff2")" \
  </dev/null >/dev/null 2>&1
status=$?
[ "$status" -eq 1 ] || fail "one .TXT for two: exit $status, expected 1"
[ "$(cat "$work/fonts/font.TXT" 2>/dev/null)" = TWE= ] || fail "one .TXT for two: font.TXT missing or wrong"
[ "$(cat "$work/clipboard" 2>/dev/null)" = TWE= ] || fail "one .TXT for two: the clipboard"
check_record "Quillverantix failed: 1 of 2 files" failure \
  "Failed:
font.woff: its font.TXT was then replaced by the text of font.woff2
The clipboard holds the text of font.woff2."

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

# A name with an unpaired surrogate, beside the name that a trip through
# UTF-8 makes of it: the program gets the name itself and refuses it; the
# other file is never converted.
mkdir "$work/surrogate"
printf 'Ma' >"$work/surrogate/a"$'\xEF\xBF\xBD'".png"
rm -f "$record"
result=$("$wine" "$surrogate_run" "$(winpath "$work/surrogate")" \
  "$(winpath "$work/bin/QuillverantixSendTo-record.exe")" </dev/null 2>/dev/null |
  tr -d '\r')
[ "$result" = $'1\nnone' ] || fail "unpaired surrogate: status and .TXT: $result, expected 1 and none"
[ ! -e "$work/surrogate/a"$'\xEF\xBF\xBD'".TXT" ] ||
  fail "unpaired surrogate: the other file (U+FFFD) was converted"
check_record 'Quillverantix failed: a\355\240\200.png' failure \
  "OutFile: $(winpath "$work/surrogate")\\a\\355\\240\\200.TXT
Quillverantix.exe ended with status 1"

# A folder longer than a current folder may be (MAX_PATH): the program gets
# the file's full path, and the .TXT still lands beside the file.
long=$work/$(printf 'd%.0s' {1..120})/$(printf 'e%.0s' {1..120})
mkdir -p "$long"
printf 'Man' >"$long/photo.png"
rm -f "$record"
"$wine" "$work/bin/QuillverantixSendTo-record.exe" "$(winpath "$long/photo.png")" \
  </dev/null >/dev/null 2>&1
status=$?
[ "$status" -eq 0 ] || fail "folder of ${#long} characters: exit $status, expected 0"
[ "$(cat "$long/photo.TXT" 2>/dev/null)" = TWFu ] ||
  fail "folder of ${#long} characters: .TXT missing or wrong"
[ "$(head -n 2 "$record" 2>/dev/null)" = $'Quillverantix: photo.png\ninformation' ] &&
  [[ $(cat "$record") == *$'e\\photo.TXT\n'"$copied" ]] ||
  fail "folder of ${#long} characters: notification: $(cat "$record" 2>/dev/null)"

# A run ended from outside while its temporary exists: the program's Wine
# process killed, which leaves a status of 0, as TerminateProcess(h, 0)
# would on Windows. The clipboard is held meanwhile, so that the program
# waits with its temporary in place. Never reported as a success.
mkdir "$work/ended"
head -c $((64 << 20)) /dev/urandom >"$work/ended/big.bin"
printf 'previous' >"$work/ended/big.TXT"
rm -f "$record" "$work/ready.flag" "$work/release.flag"
(cd "$work" && "$wine" "$holdopen" --clipboard ready.flag release.flag \
  </dev/null >/dev/null 2>&1) &
holder=$!
for _ in $(seq 300); do
  [ -e "$work/ready.flag" ] || { kill -0 "$holder" 2>/dev/null && sleep 0.1; }
done
[ -e "$work/ready.flag" ] || fail "ended from outside: holdopen did not take the clipboard"
"$wine" "$work/bin/QuillverantixSendTo-record.exe" "$(winpath "$work/ended/big.bin")" \
  </dev/null >/dev/null 2>&1 &
companion=$!
killed=
for _ in $(seq 3000); do
  if compgen -G "$work/ended/.big.TXT.*" >/dev/null; then
    # The program is the one Wine process in that folder.
    for pid in $(pgrep -f 'Quillverantix\.exe'); do
      [ "$(readlink "/proc/$pid/cwd")" = "$work/ended" ] && kill -KILL "$pid" && killed=$pid
    done
    [ -n "$killed" ] && break
  fi
  kill -0 "$companion" 2>/dev/null || break
  sleep 0.01
done
wait "$companion"
status=$?
touch "$work/release.flag"
wait "$holder"
[ -n "$killed" ] || fail "ended from outside: the program was not caught with its temporary"
[ "$status" -eq 1 ] || fail "ended from outside: exit $status, expected 1"
[ "$(cat "$work/ended/big.TXT")" = previous ] || fail "ended from outside: big.TXT changed"
check_record "Quillverantix failed: big.bin" failure \
  "OutFile: $(winpath "$work/ended/big.TXT")
Quillverantix.exe ended before it finished"

# Names that end in "." or a blank, beside the names the system's usual
# path handling makes of them: the exact file is converted, in the exact
# folder, and the notification names its .TXT.
mkdir "$work/exact" "$work/exact/photos." "$work/exact/photos"
printf 'BLANK' >"$work/exact/pic.png "
printf 'PIC' >"$work/exact/pic.png"
printf 'IN DOT' >"$work/exact/photos./a.png"
printf 'IN PLAIN' >"$work/exact/photos/a.png"
rm -f "$record"
"$wine" "$work/bin/QuillverantixSendTo-record.exe" "$(winpath "$work/exact/pic.png ")" \
  </dev/null >/dev/null 2>&1
status=$?
[ "$status" -eq 0 ] || fail "'pic.png ': exit $status, expected 0"
[ "$(cat "$work/exact/pic.TXT" 2>/dev/null)" = QkxBTks= ] || fail "'pic.png ': not its own text"
check_record "Quillverantix: pic.png " information \
  "OutFile: $(winpath "$work/exact/pic.TXT")
Base64 encoded string has been copied into the clipboard"
rm -f "$record"
"$wine" "$work/bin/QuillverantixSendTo-record.exe" "$(winpath "$work/exact/photos./a.png")" \
  </dev/null >/dev/null 2>&1
status=$?
[ "$status" -eq 0 ] || fail "photos.\\a.png: exit $status, expected 0"
[ "$(cat "$work/exact/photos./a.TXT" 2>/dev/null)" = SU4gRE9U ] ||
  fail "photos.\\a.png: photos.\\a.TXT missing or wrong"
[ ! -e "$work/exact/photos/a.TXT" ] || fail "photos.\\a.png: converted photos\\a.png"
check_record "Quillverantix: a.png" information \
  "OutFile: $(winpath "$work/exact/photos./a.TXT")
Base64 encoded string has been copied into the clipboard"

# A file "album." beside a folder "album" is a file, converted as one.
mkdir "$work/exact/album"
printf 'ALBUM' >"$work/exact/album."
rm -f "$record"
"$wine" "$work/bin/QuillverantixSendTo-record.exe" "$(winpath "$work/exact/album.")" \
  </dev/null >/dev/null 2>&1
status=$?
[ "$status" -eq 0 ] || fail "'album.' beside a folder: exit $status, expected 0"
[ "$(cat "$work/exact/album.TXT" 2>/dev/null)" = QUxCVU0= ] ||
  fail "'album.' beside a folder: album.TXT missing or wrong"
check_record "Quillverantix: album." information \
  "OutFile: $(winpath "$work/exact/album.TXT")
Base64 encoded string has been copied into the clipboard"

# The failures come first and fit, whatever the names.
long_name=$(printf 'L%.0s' {1..236}).png
mkdir "$work/long"
printf 'Man' >"$work/long/$long_name"
rm -f "$record"
"$wine" "$work/bin/QuillverantixSendTo-record.exe" "$(winpath "$work/long/missing.png")" \
  "$(winpath "$work/long/$long_name")" </dev/null >/dev/null 2>&1
status=$?
[ "$status" -eq 1 ] || fail "a long name: exit $status, expected 1"
[ "$(cat "$work/long/${long_name%.png}.TXT" 2>/dev/null)" = TWFu ] || fail "a long name: not converted"
[ "$(sed -n '1,4p' "$record" 2>/dev/null)" = "Quillverantix failed: 1 of 2 files
failure
Failed:
missing.png: Can not open input file: No such file or directory" ] ||
  fail "a long name: the failure is not listed: $(cat "$record" 2>/dev/null)"
[[ $(sed -n 5p "$record") == 'The clipboard holds the text of LLLL'*'….' ]] ||
  fail "a long name: the clipboard's line: $(sed -n 5p "$record")"
[ "$(python3 -c 'import sys; t=open(sys.argv[1],encoding="utf-8").read().split("\n",2)[2]
print(len(t.encode("utf-16-le"))//2)' "$record")" -le 255 ] ||
  fail "a long name: the text is longer than 255"

# The program writes no reason on Windows: the companion asks the system
# why a file did not open and shows it beside the program's message. A bare
# name is asked for in the companion's own folder, as the program looked.
mkdir "$work/why"
rm -f "$record"
(cd "$work/why" && "$wine" "$work/bin/QuillverantixSendTo-record.exe" gone.png \
  </dev/null >/dev/null 2>&1)
status=$?
[ "$status" -eq 1 ] || fail "a bare name that names no file: exit $status, expected 1"
check_record "Quillverantix failed: gone.png" failure "OutFile: gone.TXT
Can not open input file: No such file or directory"
# A file that another program holds open, sharing it with none.
printf 'Man' >"$work/why/held.png"
rm -f "$record" "$work/why/ready.flag" "$work/why/release.flag"
(cd "$work/why" && "$wine" "$holdopen" held.png ready.flag release.flag \
  </dev/null >/dev/null 2>&1) &
holder=$!
for _ in $(seq 300); do
  [ -e "$work/why/ready.flag" ] || { kill -0 "$holder" 2>/dev/null && sleep 0.1; }
done
[ -e "$work/why/ready.flag" ] || fail "a file held open: holdopen did not open it"
"$wine" "$work/bin/QuillverantixSendTo-record.exe" "$(winpath "$work/why/held.png")" \
  </dev/null >/dev/null 2>&1
status=$?
touch "$work/why/release.flag"
wait "$holder"
[ "$status" -eq 1 ] || fail "a file held open: exit $status, expected 1"
[ ! -e "$work/why/held.TXT" ] || fail "a file held open: held.TXT written"
check_record "Quillverantix failed: held.png" failure \
  "OutFile: $(winpath "$work/why/held.TXT")
Can not open input file: held open by another program"

# A drive-relative name, and names at a drive's root in verbatim and device
# form (a drive Y: of the test's own): each names the exact file and its
# .TXT.
mkdir "$work/rel" "$work/root" "$work/root/sub"
printf 'Man' >"$work/rel/a.png"
rm -f "$record"
(cd "$work/rel" && "$wine" "$work/bin/QuillverantixSendTo-record.exe" 'Z:a.png' \
  </dev/null >/dev/null 2>&1)
status=$?
[ "$status" -eq 0 ] || fail "Z:a.png: exit $status, expected 0"
[ "$(cat "$work/rel/a.TXT" 2>/dev/null)" = TWFu ] || fail "Z:a.png: a.TXT missing or wrong"
check_record "Quillverantix: a.png" information "OutFile: Z:a.TXT
Base64 encoded string has been copied into the clipboard"
drive=$WINEPREFIX/dosdevices/y:
if [ -e "$drive" ] || ! ln -s "$work/root" "$drive"; then
  fail "no drive Y: of our own in the prefix"
else
  for given in '\\?\Y:\r.png' '\\.\Y:\r.png'; do
    printf 'Man' >"$work/root/r.png"
    rm -f "$record" "$work/root/r.TXT"
    "$wine" "$work/bin/QuillverantixSendTo-record.exe" "$given" </dev/null >/dev/null 2>&1
    status=$?
    [ "$status" -eq 0 ] || fail "$given: exit $status, expected 0: $(cat "$record" 2>/dev/null)"
    [ "$(cat "$work/root/r.TXT" 2>/dev/null)" = TWFu ] || fail "$given: r.TXT missing or wrong"
    check_record "Quillverantix: r.png" information "OutFile: ${given%.png}.TXT
Base64 encoded string has been copied into the clipboard"
  done
  # In verbatim form ".." is a name like any other, as the system takes it:
  # no such folder, and the program says so.
  given='\\?\Y:\sub\..\r.png'
  rm -f "$record" "$work/root/r.TXT"
  "$wine" "$work/bin/QuillverantixSendTo-record.exe" "$given" </dev/null >/dev/null 2>&1
  status=$?
  [ "$status" -eq 1 ] || fail "$given: exit $status, expected 1"
  [ ! -e "$work/root/r.TXT" ] || fail "$given: r.TXT written"
  check_record "Quillverantix failed: r.png" failure "OutFile: ${given%.png}.TXT
Can not open input file: No such file or directory"
  rm -f "$drive"
fi

# A program that never ends and does nothing: after a few seconds the user
# is told that it is working; once the limit has passed without activity it
# is ended and reported as not responding.
limit=$8
mkdir "$work/hang"
cp "$3" "$work/hang/QuillverantixSendTo-record.exe"
cp "$6" "$work/hang/Quillverantix.exe"
printf 'Man' >"$work/hang/x.png"
rm -f "$record" "$progress"
started=$SECONDS
# (A companion that waited for ever would be ended by the time-out.)
timeout $((limit * 2 + 60)) "$wine" "$work/hang/QuillverantixSendTo-record.exe" \
  "$(winpath "$work/hang/x.png")" </dev/null >/dev/null 2>&1
status=$?
took=$((SECONDS - started))
[ "$status" -eq 1 ] || fail "never ending program: exit $status, expected 1"
[ "$took" -ge "$limit" ] || fail "never ending program: ended after $took s, before the limit"
check_record "Quillverantix: still working" information \
  "Still converting x.png. You will be told when it ends." "$progress"
check_record "Quillverantix failed: x.png" failure \
  "OutFile: $(winpath "$work/hang/x.TXT")
Quillverantix.exe read and wrote nothing for $limit seconds, using under a second of processor time, and was ended"

# Ending the companion ends its run: the program is in the companion's job,
# which goes with the companion however it ends (here SIGKILL to its Wine
# process). The program's Wine process is found by its path, only read.
mkdir "$work/ended"
cp "$3" "$work/ended/QuillverantixSendTo-record.exe"
cp "$6" "$work/ended/Quillverantix.exe"
printf 'Man' >"$work/ended/x.png"
ended_program() {
  grep -laF "${work##*/}\\ended\\Quillverantix.exe" /proc/[0-9]*/cmdline 2>/dev/null
}
"$wine" "$work/ended/QuillverantixSendTo-record.exe" "$(winpath "$work/ended/x.png")" \
  </dev/null >/dev/null 2>&1 &
companion=$!
for _ in $(seq 150); do
  [ -n "$(ended_program)" ] && break
  sleep 0.2
done
if [ -z "$(ended_program)" ]; then
  fail "companion ended: its program did not start"
else
  kill -KILL "$companion"
  { wait "$companion"; } 2>/dev/null
  for _ in $(seq 100); do
    [ -z "$(ended_program)" ] && break
    sleep 0.2
  done
  [ -z "$(ended_program)" ] || fail "companion ended: its program lives on: $(ended_program)"
fi
# Also when it is ended the instant the program exists: the program is in
# the job from its start, never left behind outside it (suspended).
/usr/bin/python3 "$(dirname "$0")/kill_at_start.py" 10 \
  "${work##*/}\\ended\\Quillverantix.exe" \
  "$wine" "$work/ended/QuillverantixSendTo-record.exe" "$(winpath "$work/ended/x.png")" ||
  fail "companion ended as it starts its program: the program lives on"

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

# The command line: help (--help, and /? as Windows programs take it) and
# the version on standard output, the version the one of its version
# record; an unknown option refused with status 2, nothing converted and
# nothing shown.
companion=$work/bin/QuillverantixSendTo-record.exe
recorded_version=$(/usr/bin/python3 -c 'import pefile, sys
info = pefile.PE(sys.argv[1]).VS_FIXEDFILEINFO[0]
print("%d.%d.%d.%d" % (info.FileVersionMS >> 16, info.FileVersionMS & 0xffff,
                       info.FileVersionLS >> 16, info.FileVersionLS & 0xffff))' \
  "$work/bin/QuillverantixSendTo.exe")
mkdir "$work/options"
printf 'Man' >"$work/options/logo.png"
for asking in --help '/?' --version --data-uri; do
  rm -f "$record"
  out=$(cd "$work/options" && "$wine" "$companion" "$asking" logo.png \
    </dev/null 2>"$work/options.err" | tr -d '\r')
  status=${PIPESTATUS[0]}
  err=$(tr -d '\r' <"$work/options.err")
  case $asking in
    --version) want_status=0 want_out="QuillverantixSendTo.exe $recorded_version" want_err= ;;
    --data-uri) want_status=2 want_out= want_err="QuillverantixSendTo.exe: unknown option --data-uri (see QuillverantixSendTo.exe --help; after -- every argument is a file)" ;;
    *) want_status=0 want_out="Usage: QuillverantixSendTo.exe [--data-url] [--] FILE..." want_err= ;;
  esac
  [ "$status" -eq "$want_status" ] || fail "$asking: exit $status, expected $want_status"
  [ "$(head -n 1 <<<"$out")" = "$want_out" ] || fail "$asking: standard output: $out"
  [ "$err" = "$want_err" ] || fail "$asking: standard error: $err"
  [ ! -e "$work/options/logo.TXT" ] || fail "$asking: logo.TXT was written"
  [ ! -e "$record" ] || fail "$asking: a notification was shown"
done

finish "Send To companion"
