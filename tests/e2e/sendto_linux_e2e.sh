#!/usr/bin/env bash
# End-to-end: the Linux Send To companion with the real program beside it,
# on real files, without a desktop session (so no clipboard): which file it
# converts whatever the environment, what it tells the user, and how it
# ends a program that does not respond.
#   sendto_linux_e2e.sh <Quillverantix> <quillverantix-sendto> <limit>
#                       [not-responding]
# <limit>: the seconds without progress after which that companion ends a
# run (the shipped one 60, its test build fewer). With not-responding only
# that case runs: the shipped companion's real minute.
set -uo pipefail
source "$(dirname "$0")/common.sh"
companion_build=$2
limit=$3
only_not_responding=$([ "${4:-}" = not-responding ] && echo 1)

work=$(mktemp -d)
xvfb_pid=
trap 'stop_notification_service; [ -n "$xvfb_pid" ] && kill "$xvfb_pid"; rm -rf "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY

# The companion finds the program beside itself.
mkdir "$work/bin"
cp "$1" "$work/bin/Quillverantix"
cp "$companion_build" "$work/bin/quillverantix-sendto"
sendto=$work/bin/quillverantix-sendto

start_notification_service

# Every case but the one that waits out the limit (the function's body is
# not indented, for the sake of its here-documents).
all_cases() {
no_session="Quillverantix: no desktop session to hold the clipboard (neither DISPLAY nor WAYLAND_DISPLAY is set)"

# Folders named as "cd" takes them specially: "-" (the previous folder) and
# one found through CDPATH. Only the files in the current folder's "-" and
# "photos" may be converted.
mkdir -p "$work/here/-" "$work/here/photos" "$work/elsewhere/-" "$work/elsewhere/photos"
printf 'Man' >"$work/here/-/photo.png"
printf 'Ma' >"$work/here/photos/photo.png"
printf 'other' >"$work/elsewhere/-/photo.png"
printf 'other' >"$work/elsewhere/photos/photo.png"
(cd "$work/here" && OLDPWD=$work/elsewhere CDPATH=$work/elsewhere \
  "$sendto" -/photo.png photos/photo.png)
status=$?
[ "$status" -eq 1 ] || fail "cd-like folders: exit $status, expected 1 (no clipboard)"
[ "$(cat "$work/here/-/photo.TXT" 2>/dev/null)" = TWFu ] || fail "cd-like folders: -/photo.TXT missing or wrong"
[ "$(cat "$work/here/photos/photo.TXT" 2>/dev/null)" = TWE= ] || fail "cd-like folders: photos/photo.TXT missing or wrong"
leftovers=$(find "$work/elsewhere" -name '*.TXT')
[ -z "$leftovers" ] || fail "cd-like folders: another folder's file converted: $leftovers"
notes=$(take_notes)
[[ $notes == "$(note 2 "Quillverantix failed: 2 of 2 files" "Failed:")"* ]] &&
  [[ $notes == *$'\nThe clipboard was not changed.' ]] ||
  fail "cd-like folders: notification: $notes"

# A name with line breaks and the program's own message in it: shown
# escaped, counted once, and never taken for the message.
mkdir "$work/lines"
tricky=$'b\n'"$copied"$'\nc.png'
printf 'Man' >"$work/lines/a.png"
printf 'Man' >"$work/lines/$tricky"
(cd "$work/lines" && "$sendto" "$tricky" a.png)
status=$?
[ "$status" -eq 1 ] || fail "line breaks: exit $status, expected 1"
notes=$(take_notes)
expected_start="$(note 2 "Quillverantix failed: 2 of 2 files" "Failed:")"
[[ $notes == "$expected_start"* ]] || fail "line breaks: notification: $notes"
# The two files' lines, or the first and a count of the rest, where the
# notification's length would be passed; the clipboard's line last.
[ "$(grep -c '' <<<"$notes")" -eq 9 ] || fail "line breaks: not 9 lines: $notes"
[ "$(sed -n 9p <<<"$notes")" = "The clipboard was not changed." ] ||
  fail "line breaks: the clipboard's line is not last: $notes"
# The name, escaped, gives way to the long reason.
[[ $(sed -n 7p <<<"$notes") == 'b\nBase64 encoded s…: Quillverantix: no desktop'* ]] ||
  fail "line breaks: the name is not shown escaped: $notes"

# Two files that give one .TXT by the program's rule, with a clipboard (an
# X server of the case's own): the .TXT holds the second one's text, so the
# first is not counted, and the notification says whose text it holds.
mkdir "$work/fonts"
printf 'Man' >"$work/fonts/font.woff"
printf 'Ma' >"$work/fonts/font.woff2"
start_x_server
"$sendto" "$work/fonts/font.woff" "$work/fonts/font.woff2"
status=$?
kill "$xvfb_pid"
xvfb_pid=
unset DISPLAY
[ "$status" -eq 1 ] || fail "one .TXT for two: exit $status, expected 1"
[ "$(cat "$work/fonts/font.TXT" 2>/dev/null)" = TWE= ] || fail "one .TXT for two: font.TXT missing or wrong"
notes=$(take_notes)
expected=$(note 2 "Quillverantix failed: 1 of 2 files" "Failed:
font.woff: its font.TXT was then replaced by the text of font.woff2
The clipboard holds the text of font.woff2.")
[ "$notes" = "$expected" ] || fail "one .TXT for two: notification: $notes"

# A stand-in program that names its files as the real one does, says that
# the clipboard failed, then is killed before its .TXT is in place.
mkdir "$work/killed"
cp "$companion_build" "$work/killed/quillverantix-sendto"
cat >"$work/killed/Quillverantix" <<STUB
#!/bin/sh
printf 'InFile: %s\nOutFile: %s.TXT\n\n%s\n' "\$1" "\${1%.*}" "$not_copied"
kill -KILL \$\$
STUB
chmod +x "$work/killed/Quillverantix"
printf 'Man' >"$work/killed/a.png"
printf 'Man' >"$work/killed/b.png"
(cd "$work/killed" && ./quillverantix-sendto a.png b.png)
status=$?
[ "$status" -eq 1 ] || fail "killed: exit $status, expected 1"
notes=$(take_notes)
expected=$(note 2 "Quillverantix failed: 2 of 2 files" "Failed:
a.png: $not_copied Quillverantix was ended by signal 9
b.png: $not_copied Quillverantix was ended by signal 9
The clipboard was not changed.")
[ "$notes" = "$expected" ] || fail "killed: notification differs:$(diff <(echo "$expected") <(echo "$notes"))"

# No usable temporary folder, no session bus and nothing on PATH: the file
# is still converted, and the outcome goes to standard error.
mkdir "$work/notmp"
printf 'Man' >"$work/notmp/photo.png"
(cd "$work/notmp" && TMPDIR=/nonexistent PATH=/nonexistent \
  DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent "$sendto" photo.png 2>"$work/stderr")
status=$?
[ "$status" -eq 1 ] || fail "no temporary folder: exit $status, expected 1 (no clipboard)"
[ "$(cat "$work/notmp/photo.TXT" 2>/dev/null)" = TWFu ] || fail "no temporary folder: .TXT missing or wrong"
expected="Quillverantix failed: photo.png
OutFile: photo.TXT
$no_session
$not_copied"
[ "$(cat "$work/stderr")" = "$expected" ] ||
  fail "no notifier: standard error differs:$(diff <(echo "$expected") "$work/stderr")"
[ -z "$(take_notes)" ] || fail "no notifier: a notification was recorded"

# Started with SIGCHLD ignored (which survives exec: perl's 'IGNORE', some
# launchers' and daemons'), the companion still learns at once how its run
# ended, rather than waiting out its limit for a run the system reaped.
mkdir "$work/nochld"
printf 'Man' >"$work/nochld/photo.png"
started=$SECONDS
(cd "$work/nochld" && DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent \
  perl -e '$SIG{CHLD} = "IGNORE"; exec @ARGV or die' "$sendto" photo.png 2>"$work/stderr")
status=$?
took=$((SECONDS - started))
[ "$status" -eq 1 ] || fail "SIGCHLD ignored: exit $status, expected 1 (no clipboard)"
[ "$took" -lt "$limit" ] || fail "SIGCHLD ignored: the companion took $took s"
[ "$(cat "$work/nochld/photo.TXT" 2>/dev/null)" = TWFu ] || fail "SIGCHLD ignored: .TXT missing or wrong"
expected="Quillverantix failed: photo.png
OutFile: photo.TXT
$no_session
$not_copied"
[ "$(cat "$work/stderr")" = "$expected" ] ||
  fail "SIGCHLD ignored: standard error differs:$(diff <(echo "$expected") "$work/stderr")"

# Names as the service receives them: escaped as on a terminal, and
# nothing read into the escapes (a backslash and digits, an invalid byte, a
# line break), nor into markup.
mkdir "$work/names"
for name in 'back\101slash.png' $'bad\xffbyte.png' $'line\nbreak.png' '& <b>.png'; do
  printf 'Man' >"$work/names/$name"
  (cd "$work/names" && "$sendto" "$name")
  case $name in
    bad*) shown='bad\377byte' ;;
    line*) shown='line\nbreak' ;;
    '& <b>.png') shown='& <b>' ;;
    *) shown=${name%.png} ;;
  esac
  body="OutFile: $shown.TXT
$no_session
$not_copied"
  body=${body//&/"&amp;"}
  body=${body//</"&lt;"}
  body=${body//>/"&gt;"}
  expected=$(note 2 "Quillverantix failed: $shown.png" "$body")
  notes=$(take_notes)
  [ "$notes" = "$expected" ] ||
    fail "name $shown: notification differs:$(diff <(echo "$expected") <(echo "$notes"))"
done

# A folder among the files: never handed to the program, and said once.
mkdir -p "$work/mixed/sub"
printf 'Man' >"$work/mixed/a.png"
(cd "$work/mixed" && "$sendto" sub a.png)
expected=$(note 2 "Quillverantix failed: a.png" "OutFile: a.TXT
$no_session
$not_copied
Folders are not converted.")
notes=$(take_notes)
[ "$notes" = "$expected" ] ||
  fail "a folder: notification differs:$(diff <(echo "$expected") <(echo "$notes"))"
[ -z "$(find "$work/mixed" -name '*.TXT' ! -name a.TXT)" ] || fail "a folder: converted"

# A notification service that never answers (stopped): the companion waits
# a few seconds for it, then gives the outcome on standard error.
mkdir "$work/frozen"
printf 'Man' >"$work/frozen/photo.png"
kill -STOP "$service_pid"
started=$SECONDS
(cd "$work/frozen" && timeout 60 "$sendto" photo.png 2>"$work/stderr")
took=$((SECONDS - started))
kill -CONT "$service_pid"
[ "$took" -le 10 ] || fail "frozen service: the companion took $took s"
[ "$(head -n 1 "$work/stderr")" = "Quillverantix failed: photo.png" ] ||
  fail "frozen service: standard error: $(cat "$work/stderr")"
# What the service takes once it goes on is not this test's.
sleep 1
rm -f "$work/notes"/*

# Ending the companion, by any signal, ends its run: the program is asked
# to end (SIGTERM, so that it can take back a half-written output) and is
# gone with the companion. (env: a background job starts with SIGINT
# ignored.)
mkdir "$work/ended"
cp "$companion_build" "$work/ended/quillverantix-sendto"
cat >"$work/ended/Quillverantix" <<'STUB'
#!/bin/sh
trap 'echo TERM >"$0.signal"; exit 143' TERM
echo $$ >"$0.pid"
while :; do sleep 0.1; done
STUB
chmod +x "$work/ended/Quillverantix"
printf 'Man' >"$work/ended/a.png"
for signal in TERM INT HUP KILL; do
  rm -f "$work/ended/Quillverantix.pid" "$work/ended/Quillverantix.signal"
  (cd "$work/ended" && exec env --default-signal ./quillverantix-sendto a.png) &
  companion=$!
  for _ in $(seq 100); do
    [ -s "$work/ended/Quillverantix.pid" ] && break
    sleep 0.1
  done
  program=$(cat "$work/ended/Quillverantix.pid" 2>/dev/null)
  [ -n "$program" ] || fail "$signal: the program did not start"
  kill -"$signal" "$companion"
  { wait "$companion"; } 2>/dev/null
  for _ in $(seq 50); do
    kill -0 "$program" 2>/dev/null || break
    sleep 0.1
  done
  if [ -n "$program" ] && kill -0 "$program" 2>/dev/null; then
    fail "$signal: the program lives on without the companion"
    kill -KILL "$program"
  fi
  [ "$(cat "$work/ended/Quillverantix.signal" 2>/dev/null)" = TERM ] ||
    fail "$signal: the program was not asked to end"
done
rm -f "$work/notes"/*

# A slow run that reads or writes a little now and then is waited for,
# however long it takes (its pauses under the limit, all of them over it);
# it runs beside the next case's wait.
mkdir "$work/slow"
cp "$companion_build" "$work/slow/quillverantix-sendto"
cat >"$work/slow/Quillverantix" <<STUB
#!/bin/sh
for step in 1 2 3 4; do sleep $((limit * 2 / 5)); printf x >>"\$0.log"; done
printf 'InFile: %s\nOutFile: %s.TXT\n\n%s' "\$1" "\${1%.*}" "$copied"
exit 0
STUB
chmod +x "$work/slow/Quillverantix"
printf 'Man' >"$work/slow/slow.png"
(cd "$work/slow" && DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent \
  timeout $((limit * 4 + 40)) ./quillverantix-sendto slow.png 2>"$work/slow.stderr") &
slow=$!
}
[ -n "$only_not_responding" ] || all_cases

# A stand-in program that never ends and does nothing: the user hears
# after a few seconds that it is working, and once the limit has passed
# without activity it is ended and reported.
mkdir "$work/hang"
cp "$companion_build" "$work/hang/quillverantix-sendto"
printf '#!/bin/sh\necho $$ >"%s"\nexec sleep 7654\n' "$work/hang/pid" >"$work/hang/Quillverantix"
chmod +x "$work/hang/Quillverantix"
printf 'Man' >"$work/hang/x.png"
started=$SECONDS
# (A companion that waited for ever would be ended by the time-out.)
(cd "$work/hang" && timeout $((limit * 2 + 30)) ./quillverantix-sendto x.png)
status=$?
took=$((SECONDS - started))
[ "$status" -eq 1 ] || fail "never ending program: exit $status, expected 1"
[ "$took" -ge "$limit" ] || fail "never ending program: ended after $took s, before the limit"
hung=$(cat "$work/hang/pid" 2>/dev/null)
[ -n "$hung" ] || fail "never ending program: it was not started"
if [ -n "$hung" ] && kill -0 "$hung" 2>/dev/null; then
  fail "never ending program: still running"
  kill "$hung"
fi
progress=$(ls "$work/notes" | head -n 1)
notes=$(take_notes)
expected="$(note 1 "Quillverantix: still working" "Still converting x.png. You will be told when it ends.")
$(note 2 "Quillverantix failed: x.png" "OutFile: x.TXT
Quillverantix read and wrote nothing for $limit seconds, using under a second of processor time, and was ended" $((10#$progress)))"
[ "$notes" = "$expected" ] ||
  fail "never ending program: notifications differ:$(diff <(echo "$expected") <(echo "$notes"))"

if [ -z "$only_not_responding" ]; then
  wait "$slow"
  status=$?
  [ "$status" -eq 0 ] || fail "slow run: exit $status, expected 0: $(cat "$work/slow.stderr")"
  grep -qx "Quillverantix: slow.png" "$work/slow.stderr" ||
    fail "slow run: outcome: $(cat "$work/slow.stderr")"
fi

finish "Linux Send To companion"
