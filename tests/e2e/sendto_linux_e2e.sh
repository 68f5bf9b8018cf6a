#!/usr/bin/env bash
# End-to-end: the Linux Send To companion with the real program beside it,
# on real files, without a desktop session (so no clipboard): which file it
# converts whatever the environment, what it tells the user, and how it
# ends a program that does not respond.
#   sendto_linux_e2e.sh <Quillverantix> <quillverantix-sendto>
set -uo pipefail
source "$(dirname "$0")/common.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY

# The companion finds the program beside itself.
mkdir "$work/bin"
cp "$1" "$work/bin/Quillverantix"
cp "$2" "$work/bin/quillverantix-sendto"
sendto=$work/bin/quillverantix-sendto

# A stand-in notify-send records each call's arguments, one file per call.
mkdir "$work/stub" "$work/notes"
cat >"$work/stub/notify-send" <<STUB
#!/bin/sh
printf '%s\\n' "\$@" >"$work/notes/\$(date +%s%N)"
STUB
chmod +x "$work/stub/notify-send"

# note <urgency> <title> <text>: one notification as the stand-in records it.
note() {
  printf -- '--app-name=Quillverantix\n--icon=edit-copy\n--urgency=%s\n--\n%s\n%s\n' \
    "$1" "$2" "$3"
}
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
  PATH="$work/stub:$PATH" "$sendto" -/photo.png photos/photo.png)
status=$?
[ "$status" -eq 1 ] || fail "cd-like folders: exit $status, expected 1 (no clipboard)"
[ "$(cat "$work/here/-/photo.TXT" 2>/dev/null)" = TWFu ] || fail "cd-like folders: -/photo.TXT missing or wrong"
[ "$(cat "$work/here/photos/photo.TXT" 2>/dev/null)" = TWE= ] || fail "cd-like folders: photos/photo.TXT missing or wrong"
leftovers=$(find "$work/elsewhere" -name '*.TXT')
[ -z "$leftovers" ] || fail "cd-like folders: another folder's file converted: $leftovers"
notes=$(take_notes)
[[ $notes == "$(note critical "Quillverantix failed: 2 of 2 files" "Failed:")"* ]] &&
  [[ $notes == *$'\nThe clipboard was not changed.' ]] ||
  fail "cd-like folders: notification: $notes"

# A name with line breaks and the program's own message in it: shown
# escaped, counted once, and never taken for the message.
mkdir "$work/lines"
tricky=$'b\n'"$copied"$'\nc.png'
printf 'Man' >"$work/lines/a.png"
printf 'Man' >"$work/lines/$tricky"
(cd "$work/lines" && PATH="$work/stub:$PATH" "$sendto" "$tricky" a.png)
status=$?
[ "$status" -eq 1 ] || fail "line breaks: exit $status, expected 1"
notes=$(take_notes)
expected_start="$(note critical "Quillverantix failed: 2 of 2 files" "Failed:")"
[[ $notes == "$expected_start"* ]] || fail "line breaks: notification: $notes"
# The two files' lines, or the first and a count of the rest, where the
# notification's length would be passed; the clipboard's line last.
[ "$(grep -c '' <<<"$notes")" -eq 9 ] || fail "line breaks: not 9 lines: $notes"
[ "$(sed -n 9p <<<"$notes")" = "The clipboard was not changed." ] ||
  fail "line breaks: the clipboard's line is not last: $notes"
# The name, escaped, gives way to the long reason.
[[ $(sed -n 7p <<<"$notes") == 'b\nBase64 encoded s…: Quillverantix: no desktop'* ]] ||
  fail "line breaks: the name is not shown escaped: $notes"

# A stand-in program that names its files as the real one does, says that
# the clipboard failed, then is killed before its .TXT is in place.
mkdir "$work/killed"
cp "$2" "$work/killed/quillverantix-sendto"
cat >"$work/killed/Quillverantix" <<STUB
#!/bin/sh
printf 'InFile: %s\nOutFile: %s.TXT\n\n%s\n' "\$1" "\${1%.*}" "$not_copied"
kill -KILL \$\$
STUB
chmod +x "$work/killed/Quillverantix"
printf 'Man' >"$work/killed/a.png"
printf 'Man' >"$work/killed/b.png"
(cd "$work/killed" && PATH="$work/stub:$PATH" ./quillverantix-sendto a.png b.png)
status=$?
[ "$status" -eq 1 ] || fail "killed: exit $status, expected 1"
notes=$(take_notes)
expected=$(note critical "Quillverantix failed: 2 of 2 files" "Failed:
a.png: $not_copied Quillverantix was ended by signal 9
b.png: $not_copied Quillverantix was ended by signal 9
The clipboard was not changed.")
[ "$notes" = "$expected" ] || fail "killed: notification differs:$(diff <(echo "$expected") <(echo "$notes"))"

# No usable temporary folder and no notifier on PATH: the file is still
# converted, and the outcome goes to standard error.
mkdir "$work/notmp"
printf 'Man' >"$work/notmp/photo.png"
(cd "$work/notmp" && TMPDIR=/nonexistent PATH=/nonexistent "$sendto" photo.png 2>"$work/stderr")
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

# A stand-in program that never ends and does nothing: the user hears
# after a few seconds that it is working, and after a minute without
# activity it is ended and reported.
mkdir "$work/hang"
cp "$2" "$work/hang/quillverantix-sendto"
printf '#!/bin/sh\necho $$ >"%s"\nexec sleep 7654\n' "$work/hang/pid" >"$work/hang/Quillverantix"
chmod +x "$work/hang/Quillverantix"
printf 'Man' >"$work/hang/x.png"
started=$SECONDS
# (A companion that waited for ever would be ended by the time-out.)
(cd "$work/hang" && PATH="$work/stub:$PATH" timeout 150 ./quillverantix-sendto x.png)
status=$?
took=$((SECONDS - started))
[ "$status" -eq 1 ] || fail "never ending program: exit $status, expected 1"
[ "$took" -ge 60 ] || fail "never ending program: ended after $took s, before the minute"
hung=$(cat "$work/hang/pid" 2>/dev/null)
[ -n "$hung" ] || fail "never ending program: it was not started"
if [ -n "$hung" ] && kill -0 "$hung" 2>/dev/null; then
  fail "never ending program: still running"
  kill "$hung"
fi
notes=$(take_notes)
expected="$(note normal "Quillverantix: still working" "Still converting x.png. You will be told when it ends.")
$(note critical "Quillverantix failed: x.png" "OutFile: x.TXT
Quillverantix did not respond for 60 seconds and was ended")"
[ "$notes" = "$expected" ] ||
  fail "never ending program: notifications differ:$(diff <(echo "$expected") <(echo "$notes"))"

finish "Linux Send To companion"
