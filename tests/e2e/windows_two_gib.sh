#!/usr/bin/env bash
# End-to-end, 32-bit program only: a file larger than any the program could
# convert while it held the file, its text and the clipboard's copy at once
# converts in the 2 GiB of address space that a 32-bit process has on
# 32-bit Windows. The program's build Quillverantix-2gib reserves the space
# above 2 GiB before main(). A 768 MiB file has a 1 GiB text; the old way
# needed 2.75 GiB for the file, its text and the copy.
# The clipboard's text is not read back: under Wine a 32-bit reader gets
# none beyond about 600 MiB (GetClipboardData gives null), the program's
# text or another's alike. e2e_windows compares the clipboard's text at
# ordinary sizes; here the program's own word that the clipboard took it
# counts, with the .TXT, written from the same block.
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

size=$((768 * 1024 * 1024))
head -c "$size" /dev/urandom >"$work/big.bin"
(cd "$work" &&
  "$wine" "$clipcheck" "$(winpath "$work/clipboard")" "$(winpath "$program")" \
    big.bin >"$work/stdout" </dev/null)  # clipcheck keeps the clipboard alive
status=$?
[ "$status" -eq 0 ] || fail "exited $status: $(tr -d '\r' <"$work/stdout")"
grep -q "Base64 encoded string has been copied into the clipboard" \
  "$work/stdout" || fail "no clipboard message"
base64 -w0 "$work/big.bin" >"$work/expected"
cmp -s "$work/big.TXT" "$work/expected" || fail ".TXT differs from base64 -w0"
finish "two-GiB"
