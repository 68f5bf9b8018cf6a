#!/usr/bin/env bash
# End-to-end, 32-bit program only: the largest files in the 2 GiB of address
# space that a 32-bit process has on 32-bit Windows. The program's build
# Quillverantix-2gib holds the space above 2 GiB from before main(), Wine's
# own reserved part included (tests/win32/two_gib_space.h). A file just under
# the measured limit converts (740 MiB, whose text needs one block of
# 987 MiB); one just over the documented limit of 785,104,869 bytes
# (docs/PERFORMANCE.md) is refused before anything is read, with status 1,
# no .TXT, no temporary and the clipboard as it was. The old way needed the
# file, its text and the copy at once: 2.7 GiB for the 740 MiB file.
# The clipboard's text is not read back after the conversion: under Wine a
# 32-bit reader gets none beyond about 600 MiB (GetClipboardData gives
# null), the program's text or another's alike. e2e_windows compares the
# clipboard's text at ordinary sizes; here the program's own word that the
# clipboard took it counts, with the .TXT, written from the same block.
#   windows_two_gib.sh <Quillverantix-2gib.exe> <clipcheck.exe>
# The Wine loader is $WINE (default: wine); the Wine session (prefix,
# display, warm server) is the caller's.
set -uo pipefail
source "$(dirname "$0")/common.sh"

wine=${WINE:-wine}
program=$(realpath "$1")
clipcheck=$(realpath "$2")
work=$(mktemp -d "${TMPDIR:-/var/tmp}/quill-2gib.XXXXXX")
trap 'rm -rf "$work"' EXIT
mib=$((1024 * 1024))

# run <file>: converts <file> in $work through clipcheck, which sets the
# clipboard to "untouched" first and leaves its text in $work/clipboard;
# sets $status and $stdout (without the C run time's doubled "\r").
run() {
  rm -f "$work/clipboard"
  (cd "$work" &&
    "$wine" "$clipcheck" "$(winpath "$work/clipboard")" "$(winpath "$program")" \
      "$1" >"$work/stdout" </dev/null)
  status=$?
  stdout=$(tr -d '\r' <"$work/stdout")
}

# Just under the measured limit: converts.
size=$((740 * mib))
head -c "$size" /dev/urandom >"$work/big.bin"
run big.bin
[ "$status" -eq 0 ] || fail "740 MiB: exited $status: $stdout"
grep -qF "$copied" <<<"$stdout" || fail "740 MiB: no clipboard message"
base64 -w0 "$work/big.bin" >"$work/expected"
cmp -s "$work/big.TXT" "$work/expected" || fail "740 MiB: .TXT differs from base64 -w0"
rm -f "$work/big.bin" "$work/big.TXT" "$work/expected"

# Just over the documented limit: refused before anything is read, so the
# file may be sparse.
size=$((750 * mib))
text=$(((size + 2) / 3 * 4))
truncate -s "$size" "$work/over.bin"
run over.bin
[ "$status" -eq 1 ] || fail "750 MiB: exited $status, expected 1: $stdout"
expected=$banner$'InFile: over.bin\r\nOutFile: over.TXT\r\n\r\n'
expected+="Base64Encode Error1 Can not allocate memory for $text bytes"$'\r\n'
# The C run time's text mode writes each "\n" of "\r\n" as "\r\n".
expected=${expected//$'\r\n'/$'\r\r\n'}
cmp -s "$work/stdout" <(printf '%s' "$expected") || {
  fail "750 MiB: output differs: $stdout"
  diff <(od -c "$work/stdout") <(printf '%s' "$expected" | od -c) | head -6
}
left=$(cd "$work" && ls -A | grep -vxF -e over.bin -e stdout -e clipboard)
[ -z "$left" ] || fail "750 MiB: left behind: $left"
[ "$(cat "$work/clipboard" 2>/dev/null)" = untouched ] ||
  fail "750 MiB: the clipboard was changed"
finish "two-GiB"
