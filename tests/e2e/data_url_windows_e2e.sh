#!/usr/bin/env bash
# End-to-end: the Windows companion's --data-url mode under Wine, on a file
# of every format it names: the clipboard (read back by clipcheck) holds the
# URL, whose text an independent decoder (coreutils' base64, or Python's
# percent decoding for an SVG's) gives back as the file; several files give
# one URL a CR LF line; a file that fails leaves the clipboard as it was;
# no file is written; the notification says so.
#   data_url_windows_e2e.sh <QuillverantixSendTo-record.exe> <clipcheck.exe>
#                           <media_samples.py> <surrogate_run.exe>
# The Wine session (prefix, display, warm server) is the caller's; the Wine
# loader is $WINE.
set -uo pipefail
source "$(dirname "$0")/common.sh"

wine=${WINE:-wine}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

companion=$(realpath "$1")
clipcheck=$(realpath "$2")
samples=$3
surrogate_run=$(realpath "$4")
record=$work/notification
export QUILL_NOTIFICATION_RECORD
QUILL_NOTIFICATION_RECORD=$(winpath "$record")

mkdir "$work/files"
python3 "$samples" "$work/files" >"$work/table" || { echo "samples failed"; exit 1; }
# Encoded block by block into the clipboard's block, several blocks and a
# padded end; the "x" first, so that no signature can start it.
{ printf x; head -c 150000 /dev/urandom; } >"$work/big.bin"
before=$(ls -A "$work/files")

# copy <files...>: the companion through clipcheck; the clipboard in
# $work/clipboard, the status in $status.
copy() {
  local args=() file
  for file in "$@"; do args+=("$(winpath "$work/files/$file")"); done
  rm -f "$work/clipboard" "$record"
  "$wine" "$clipcheck" "$(winpath "$work/clipboard")" "$(winpath "$companion")" \
    --data-url "${args[@]}" </dev/null >/dev/null 2>&1
  status=$?
}

check_record() {
  local expected
  printf -v expected '%s\n%s\n%s' "$1" "$2" "$3"
  cmp -s "$record" <(printf '%s' "$expected") ||
    fail "notification differs: $(diff <(cat "$record" 2>/dev/null) <(printf '%s' "$expected"))"
}

while IFS=$'\t' read -r name type form; do
  copy "$name"
  [ "$status" -eq 0 ] || fail "$name: exit $status"
  url=$(cat "$work/clipboard" 2>/dev/null)
  check_data_url "$url" "$work/files/$name" "$type" "$form"
  check_record "Quillverantix: $name" information \
    "The clipboard holds its data: URL ($type, ${form:+$form, }$(said_length ${#url}))."
done <"$work/table"

# A name outside every 8-bit code page: the companion opens it by the name
# it was given, in UTF-16.
cp "$work/files/picture.png" "$work/files/łódź.png"
copy łódź.png
[ "$status" -eq 0 ] || fail "łódź.png: exit $status"
[ "$(cat "$work/clipboard" 2>/dev/null)" = "data:image/png;base64,$(base64 -w0 "$work/files/picture.png")" ] ||
  fail "łódź.png: the clipboard does not hold its URL"
rm "$work/files/łódź.png"

# A name with an unpaired surrogate, beside the name that a trip through
# UTF-8 makes of it: the companion opens the name itself (which Wine, unlike
# NTFS, cannot keep on a Linux file system, so the file is not there); the
# other file is never read.
mkdir "$work/surrogate"
printf 'Ma' >"$work/surrogate/a"$'\xEF\xBF\xBD'".png"
rm -f "$record"
result=$("$wine" "$surrogate_run" "$(winpath "$work/surrogate")" \
  "$(winpath "$companion")" --data-url </dev/null 2>/dev/null | tr -d '\r')
[ "$result" = $'1\nnone' ] || fail "unpaired surrogate: status and .TXT: $result, expected 1 and none"
check_record 'Quillverantix failed: a\355\240\200.png' failure "Can not open input file
The clipboard was not changed."
rm -r "$work/surrogate"

copy style.css picture.png
[ "$status" -eq 0 ] || fail "several: exit $status"
expected="data:text/css;base64,$(base64 -w0 "$work/files/style.css")"$'\r\n'
expected+="data:image/png;base64,$(base64 -w0 "$work/files/picture.png")"
cmp -s "$work/clipboard" <(printf '%s' "$expected") || fail "several: the clipboard differs"

mv "$work/big.bin" "$work/files/big.bin"
copy big.bin style.css
[ "$status" -eq 0 ] || fail "large: exit $status"
expected="data:application/octet-stream;base64,$(base64 -w0 "$work/files/big.bin")"$'\r\n'
expected+="data:text/css;base64,$(base64 -w0 "$work/files/style.css")"
cmp -s "$work/clipboard" <(printf '%s' "$expected") || fail "large: the clipboard differs"
rm "$work/files/big.bin"

# Over 1 MiB: still copied, its length said in MiB, with the advice.
{ printf x; head -c 900000 /dev/urandom; } >"$work/files/big.bin"
copy big.bin
[ "$status" -eq 0 ] || fail "over 1 MiB: exit $status"
cmp -s "$work/clipboard" <(printf 'data:application/octet-stream;base64,%s' "$(base64 -w0 "$work/files/big.bin")") ||
  fail "over 1 MiB: the clipboard differs"
check_record "Quillverantix: big.bin" information \
  "The clipboard holds its data: URL (application/octet-stream, 1,200,041 characters = 1.1 MiB).
$large_url_advice"
rm "$work/files/big.bin"

# One byte over the program's largest file (3,221,225,463 bytes) is
# refused with the program's message before a byte is read; sparse, so
# that the disk holds none of it.
truncate -s 3221225464 "$work/files/huge.bin"
copy huge.bin
[ "$status" -eq 1 ] || fail "over the largest file: exit $status, expected 1"
[ "$(cat "$work/clipboard" 2>/dev/null)" = untouched ] || fail "over the largest file: the clipboard changed"
check_record "Quillverantix failed: huge.bin" failure "Error while reading file
The clipboard was not changed."
rm "$work/files/huge.bin"

copy picture.png missing.png
[ "$status" -eq 1 ] || fail "missing file: exit $status, expected 1"
[ "$(cat "$work/clipboard" 2>/dev/null)" = untouched ] || fail "missing file: the clipboard changed"
check_record "Quillverantix failed: missing.png" failure "Can not open input file
It is file 2 of 2; no data: URL was copied.
The clipboard was not changed."

# Folders are passed over as in the Base64 entry, said once at the end;
# only folders are a failure.
mkdir "$work/files/fonts" "$work/files/icons"
copy fonts picture.png icons
[ "$status" -eq 0 ] || fail "folders: exit $status"
url="data:image/png;base64,$(base64 -w0 "$work/files/picture.png")"
cmp -s "$work/clipboard" <(printf '%s' "$url") || fail "folders: the clipboard differs"
check_record "Quillverantix: picture.png" information \
  "The clipboard holds its data: URL (image/png, $(said_length ${#url})).
Folders are not converted."
copy fonts icons
[ "$status" -eq 1 ] || fail "only folders: exit $status, expected 1"
[ "$(cat "$work/clipboard" 2>/dev/null)" = untouched ] || fail "only folders: the clipboard changed"
check_record "Quillverantix failed" failure "Folders are not converted."
rmdir "$work/files/fonts" "$work/files/icons"

[ "$(ls -A "$work/files")" = "$before" ] || fail "files were written: $(ls -A "$work/files")"

finish "Windows data: URL"
