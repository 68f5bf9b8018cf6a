#!/usr/bin/env bash
# End-to-end: an output file that exists but may not be written (read-only)
# cannot be created. The permission only binds a user other than root, so
# as root the run happens as an unprivileged user of its own, created once.
#   readonly_e2e.sh <path to Quillverantix>           the Linux program
#   readonly_e2e.sh <path to Quillverantix.exe> wine  the Windows program,
#                                                     run with $WINE
set -uo pipefail
source "$(dirname "$0")/common.sh"

windows=${2:-}
work=$(mktemp -d)
run_unprivileged_in "$work"

# The program is copied into the folder so the other user can run it.
program=$work/$(basename "$1")
cp "$1" "$program"
chmod 755 "$program"

wine_env=()
if [ -n "$windows" ]; then
  # A Wine prefix belongs to one user: this one gets its own. The clipboard
  # works without a display inside Wine; the user may not reach ours.
  wine_env=(env -u DISPLAY WINEPREFIX="$work/prefix" WINEDEBUG=-all
            WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8)
fi
cleanup() {
  [ -n "$windows" ] && "${as_user[@]}" "${wine_env[@]}" wineserver -k \
    </dev/null >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

if [ -n "$windows" ]; then
  "${as_user[@]}" "${wine_env[@]}" "${WINE:-wine}" wineboot --init \
    </dev/null >/dev/null 2>&1
  "${as_user[@]}" "${wine_env[@]}" wineserver -w </dev/null >/dev/null 2>&1
fi

mkdir "$work/files"
printf 'Many' >"$work/files/photo.jpg"
printf 'older text' >"$work/files/photo.TXT"
chmod 444 "$work/files/photo.TXT"
chown -R "$user" "$work/files"
chmod 555 "$work/files"  # nor may it be deleted and made anew

if [ -n "$windows" ]; then
  runner=("${as_user[@]}" "${wine_env[@]}" "${WINE:-wine}" "$program")
  message=$copied
else
  # Without a display the Linux program has no clipboard to fill.
  runner=("${as_user[@]}" env -u DISPLAY -u WAYLAND_DISPLAY "$program")
  message=$not_copied
fi
(cd "$work/files" && "${runner[@]}" photo.jpg >"$work/stdout" 2>/dev/null </dev/null)
status=$?

if [ -n "$windows" ]; then
  printf -v expected '%sInFile: photo.jpg\r\nOutFile: photo.TXT\r\n\r\n%sCan not create output file\r\n' \
    "$banner" "$message"
  # The C run time's text mode writes each "\n" of "\r\n" as "\r\n".
  expected=${expected//$'\r\n'/$'\r\r\n'}
else
  # Linux: "\n" line ends, and the clipboard's message on a line of its own.
  printf -v expected '%sInFile: photo.jpg\nOutFile: photo.TXT\n\n%s\nCan not create output file\n' \
    "$linux_banner" "$message"
fi
[ "$status" -eq 1 ] || fail "exited $status, expected 1"
if ! cmp -s "$work/stdout" <(printf '%s' "$expected"); then
  fail "output differs"
  diff <(od -c "$work/stdout") <(printf '%s' "$expected" | od -c) | head -6
fi
[ "$(cat "$work/files/photo.TXT")" = "older text" ] ||
  fail "the read-only file was changed"

finish read-only
