#!/usr/bin/env bash
# End-to-end: an output file that exists but may not be written (read-only)
# cannot be created; and, for the Windows program under Wine, an existing
# .TXT is replaced only when no class of users gains a right on it. The
# permission only binds a user other than root, so as root the runs happen
# as an unprivileged user of its own, created once.
#   readonly_e2e.sh <path to Quillverantix>           the Linux program
#   readonly_e2e.sh <path to Quillverantix.exe> wine  the Windows program,
#                                                     run with $WINE
set -uo pipefail
source "$(dirname "$0")/common.sh"

windows=${2:-}
work=$(mktemp -d)
run_unprivileged_in "$work"
# Wine's server creates the files, with the mode its umask leaves: fixed,
# so that the new file's mode is known.
as_user+=(sh -c 'umask 022 && exec "$@"' with-umask)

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
(cd "$work/files" && "${runner[@]}" photo.jpg >"$work/stdout" 2>"$work/stderr" </dev/null)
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

# The Linux program says why on standard error: for the .TXT above, and for
# an input and a new .TXT that the user may not read or create.
if [ -z "$windows" ]; then
  # Its last line: the clipboard's cause (no display here) comes first.
  because() {
    local line="Quillverantix: $1: $2"
    [ "$(tail -n 1 "$work/stderr")" = "$line" ] ||
      fail "cause of $1: '$(cat "$work/stderr")', expected '$line'"
  }
  because photo.TXT 'Permission denied'
  printf 'Man' >"$work/files/new.png" && chown "$user" "$work/files/new.png"
  (cd "$work/files" && "${runner[@]}" new.png >"$work/stdout" 2>"$work/stderr" </dev/null)
  status=$?
  printf -v expected '%sInFile: new.png\nOutFile: new.TXT\n\n%s\nCan not create output file\n' "$linux_banner" "$message"
  [ "$status" -eq 1 ] || fail "new.png: exited $status, expected 1"
  cmp -s "$work/stdout" <(printf '%s' "$expected") || fail "new.png: output differs"
  because new.TXT 'Permission denied'
  if [ "$(id -u)" -eq 0 ]; then
    printf 'secret' >"$work/files/secret.png" && chmod 600 "$work/files/secret.png"
    (cd "$work/files" && "${runner[@]}" secret.png >"$work/stdout" 2>"$work/stderr" </dev/null)
    status=$?
    printf -v expected '%sInFile: secret.png\nOutFile: secret.TXT\n\nCan not open input file\n' "$linux_banner"
    [ "$status" -eq 1 ] || fail "secret.png: exited $status, expected 1"
    cmp -s "$work/stdout" <(printf '%s' "$expected") || fail "secret.png: output differs"
    because secret.png 'Permission denied'
    rm -f "$work/files/secret.png"
  fi
  rm -f "$work/files/new.png"
fi

# Wine keeps a file's access as its Linux mode and maps an access list to a
# mode coarsely: the owner's rights go to the group as well, reading brings
# execution, and a new file gets 644 (umask 022). A replacement whose mode
# would give any class a right that the old .TXT did not is refused, the
# old one kept; one that keeps or narrows the access is made.
#   <old mode> <outcome>
mode_rows='600 refused
604 refused
640 refused
644 replaced
646 refused
660 refused
664 replaced
666 refused
700 refused
755 replaced
777 replaced'
if [ -n "$windows" ]; then
  chmod 755 "$work/files"
  printf -v replaced '%sInFile: modes.jpg\r\nOutFile: modes.TXT\r\n\r\n%s' \
    "$banner" "$copied"
  printf -v refused '%sInFile: modes.jpg\r\nOutFile: modes.TXT\r\n\r\n%sCan not create output file\r\n' \
    "$banner" "$copied"
  while read -r mode outcome; do
    (cd "$work/files" && "${as_user[@]}" sh -c 'printf Many >modes.jpg &&
      printf previous >modes.TXT && chmod "$1" modes.TXT' mode "$mode" </dev/null)
    (cd "$work/files" && "${runner[@]}" modes.jpg >"$work/stdout" 2>/dev/null </dev/null)
    status=$?
    now=$(stat -c %a "$work/files/modes.TXT")
    if [ "$outcome" = replaced ]; then
      expected=$replaced expected_status=0
      [ "$(cat "$work/files/modes.TXT")" = TWFueQ== ] || fail "$mode: not replaced"
      # No bit in the new mode that the old one lacks.
      [ $((8#$now & ~8#$mode)) -eq 0 ] || fail "$mode: replaced with the wider mode $now"
    else
      expected=$refused expected_status=1
      [ "$(cat "$work/files/modes.TXT")" = previous ] || fail "$mode: the old .TXT was changed"
      [ "$now" = "$mode" ] || fail "$mode: the old .TXT's mode became $now"
    fi
    [ "$status" -eq "$expected_status" ] ||
      fail "$mode: exited $status, expected $expected_status"
    cmp -s "$work/stdout" <(printf '%s' "${expected//$'\r\n'/$'\r\r\n'}") ||
      fail "$mode: output differs"
    left=$(ls -A "$work/files" | grep -v -x -e photo.jpg -e photo.TXT -e modes.jpg -e modes.TXT)
    [ -z "$left" ] || fail "$mode: left $left"
    rm -f "$work/files/modes.TXT"
  done <<<"$mode_rows"
fi

finish read-only
