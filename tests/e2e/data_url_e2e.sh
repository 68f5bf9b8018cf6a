#!/usr/bin/env bash
# End-to-end: the Linux companion's --data-url mode on real files of every
# format it names, with an X server's clipboard: the media type, the text
# decoded by coreutils' base64 equal to the file, one URL a line for
# several files, the clipboard untouched when one fails, no file written,
# the notification; and headless Chromium showing images from the copied
# URLs, an SVG from either form in an <img> and a CSS background,
# WebAssembly, AAC and XML by their types, and a UTF-8 page's text as its
# URL's charset says.
#   data_url_e2e.sh <quillverantix-sendto> <media_samples.py>
set -uo pipefail
source "$(dirname "$0")/common.sh"

sendto=$(realpath "$1")
samples=$2
work=$(mktemp -d)
xvfb_pid=
cleanup() {
  stop_notification_service
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

start_x_server

# A stand-in notification service on a session bus of the test's own
# records each notification.
mkdir "$work/files"
start_notification_service

clipboard() { xclip -selection clipboard -o 2>/dev/null; }
set_clipboard() { printf '%s' "$1" | xclip -selection clipboard -i; }
copy() { (cd "$work/files" && "$sendto" --data-url "$@"); }

python3 "$samples" "$work/files" >"$work/table" || { echo "samples failed"; exit 1; }
before=$(ls -A "$work/files")

# Each file alone: its type, its bytes back through an independent decoder,
# and what the notification says.
while IFS=$'\t' read -r name type form; do
  copy "$name"
  status=$?
  [ "$status" -eq 0 ] || fail "$name: exit $status"
  url=$(clipboard)
  check_data_url "$url" "$work/files/$name" "$type" "$form"
  notes=$(take_notes)
  expected=$(note 1 "Quillverantix: $name" \
    "The clipboard holds its data: URL ($type, ${form:+$form, }$(said_length ${#url})).")
  [ "$notes" = "$expected" ] || fail "$name: notification: $notes"
done <"$work/table"

# Several: one URL a line, in the order given, and the line count the
# notification gives.
copy style.css picture.png sound.wav
[ $? -eq 0 ] || fail "several: exit status"
mapfile -t urls < <(clipboard; echo)
[ "${#urls[@]}" -eq 3 ] || fail "several: ${#urls[@]} lines, expected 3"
for i in 0 1 2; do
  file=(style.css picture.png sound.wav)
  cmp -s <(printf '%s' "${urls[i]#*;base64,}" | base64 -d) "$work/files/${file[i]}" ||
    fail "several: line $((i + 1)) is not ${file[i]}"
done
[[ $(clipboard) == data:text/css\;base64,*$'\n'data:image/png\;base64,*$'\n'data:audio/wav\;base64,* ]] ||
  fail "several: the lines' types"
[[ $(take_notes) == *"The clipboard holds 3 data: URLs, one a line, in this order:
style.css: text/css, "* ]] || fail "several: notification"

# One that fails, first or last, leaves the clipboard as it was.
for order in "missing.png picture.png" "picture.png missing.png"; do
  set_clipboard before
  # shellcheck disable=SC2086
  copy $order
  status=$?
  [ "$status" -eq 1 ] || fail "$order: exit $status, expected 1"
  [ "$(clipboard)" = before ] || fail "$order: the clipboard changed"
  notes=$(take_notes)
  [[ $notes == "$(note 2 "Quillverantix failed: missing.png" "Can not open input file")"* ]] ||
    fail "$order: notification: $notes"
  [[ $notes == *"no data: URL was copied."$'\n'"The clipboard was not changed." ]] ||
    fail "$order: notification's end: $notes"
done

# Folders are passed over as in the Base64 entry, said once at the end;
# only folders are a failure. A folder is never a file that failed.
mkdir "$work/files/fonts" "$work/files/icons"
set_clipboard before
copy fonts picture.png icons
[ $? -eq 0 ] || fail "folders: exit status"
url=$(clipboard)
[ "$url" = "data:image/png;base64,$(base64 -w0 "$work/files/picture.png")" ] ||
  fail "folders: the clipboard does not hold picture.png's URL alone"
notes=$(take_notes)
[ "$notes" = "$(note 1 "Quillverantix: picture.png" "The clipboard holds its data: URL (image/png, $(said_length ${#url})).
Folders are not converted.")" ] || fail "folders: notification: $notes"
set_clipboard before
copy fonts icons
[ $? -eq 1 ] || fail "only folders: exit status"
[ "$(clipboard)" = before ] || fail "only folders: the clipboard changed"
notes=$(take_notes)
[ "$notes" = "$(note 2 "Quillverantix failed" "Folders are not converted.")" ] ||
  fail "only folders: notification: $notes"
rmdir "$work/files/fonts" "$work/files/icons"

# Over 1 MiB: still copied, its length said in MiB, with the advice; the
# "x" first, so that no signature can start it.
{ printf x; head -c 900000 /dev/urandom; } >"$work/files/big.bin"
copy big.bin
[ $? -eq 0 ] || fail "over 1 MiB: exit status"
url=$(clipboard)
[ "$url" = "data:application/octet-stream;base64,$(base64 -w0 "$work/files/big.bin")" ] ||
  fail "over 1 MiB: the clipboard does not hold its URL"
notes=$(take_notes)
[ "$notes" = "$(note 1 "Quillverantix: big.bin" "The clipboard holds its data: URL (application/octet-stream, 1,200,041 characters = 1.1 MiB).
$large_url_advice")" ] || fail "over 1 MiB: notification: $notes"
rm "$work/files/big.bin"

# One byte over the program's largest file (3,221,225,463 bytes) is
# refused with the program's message before a byte is read. Sparse, so
# that the disk holds none of it; the time limit stops a run that reads it.
truncate -s 3221225464 "$work/files/huge.bin"
set_clipboard before
timeout 60 "$sendto" --data-url "$work/files/huge.bin"
[ $? -eq 1 ] || fail "over the largest file: exit status"
[ "$(clipboard)" = before ] || fail "over the largest file: the clipboard changed"
notes=$(take_notes)
[ "$notes" = "$(note 2 "Quillverantix failed: huge.bin" "Error while reading file
The clipboard was not changed.")" ] || fail "over the largest file: notification: $notes"
rm "$work/files/huge.bin"

# Without a session there is no clipboard: said so, and why.
(unset DISPLAY; cd "$work/files" && "$sendto" --data-url picture.png)
[ $? -eq 1 ] || fail "no session: exit status"
[[ $(take_notes) == *"The data: URL text could not be copied into the clipboard
Quillverantix: no desktop session"* ]] || fail "no session: notification"

# Nothing was written beside the files.
[ "$(ls -A "$work/files")" = "$before" ] || fail "files were written: $(ls -A "$work/files")"

# Interrupted (SIGTERM, SIGINT, SIGHUP) once the helper has taken the whole
# URL, the companion ends as an interrupted run does, but the process the
# real xclip left to serve the URL lives on: the clipboard holds it whole,
# never nothing.
copy picture.png
whole=$(clipboard)
take_notes >/dev/null
for signal in TERM INT HUP; do
  set_clipboard previous
  interrupt_once_served "$signal" "$work/files" "$sendto" --data-url picture.png
  [ "$(clipboard)" = "$whole" ] ||
    fail "$signal once served: the clipboard holds $(clipboard | wc -c) bytes, not the URL"
done
take_notes >/dev/null

# browse <url>: the page's DOM once headless Chromium has loaded it.
browse() {
  local flags=(--headless --disable-gpu --disable-quic --no-first-run
               --disable-background-networking --disable-component-update
               --disable-sync "--user-data-dir=$work/profile"
               --virtual-time-budget=5000 --dump-dom)
  [ "$(id -u)" -eq 0 ] && flags+=(--no-sandbox)  # Chromium refuses root otherwise
  timeout 60 "$browser" "${flags[@]}" "$1" 2>/dev/null
}

# A real browser shows the images from the copied URLs: each <img> reports
# its decoded size into the page's title.
browser=$(command -v chromium || true)
if [ -z "$browser" ]; then
  fail "chromium is not installed (tools/install-deps)"
else
  copy picture.png picture.gif picture.webp picture.bmp drawing.svg
  mapfile -t urls < <(clipboard; echo)
  {
    printf '<!DOCTYPE html><title>waiting</title><body><script>\n'
    printf 'let sizes = [], left = %d;\n' "${#urls[@]}"
    printf 'function seen(img) { sizes.push(img.alt + "=" + img.naturalWidth + "x" + img.naturalHeight);\n'
    printf '  if (--left == 0) document.title = sizes.sort().join(" "); }\n</script>\n'
    for i in "${!urls[@]}"; do
      printf '<img alt="%d" onload="seen(this)" onerror="document.title=%s" src="%s">\n' \
        "$i" "'broken $i'" "${urls[i]}"
    done
  } >"$work/page.html"
  dom=$(browse "file://$work/page.html")
  [[ $dom == *"<title>0=2x2 1=1x1 2=1x1 3=1x1 4=4x4</title>"* ]] ||
    fail "browser: $(grep -o '<title>[^<]*</title>' <<<"$dom")"

  # What a browser refuses under another type: WebAssembly instantiates
  # from its URL, raw AAC and AAC in an MP4 of the generic brand reach
  # their metadata, and XML opens as XML.
  copy module.wasm sound.aac sound-isom.m4a
  mapfile -t urls < <(clipboard; echo)
  cat >"$work/page.html" <<EOF
<!DOCTYPE html><title>waiting</title><script>
const results = {};
function done(what, how) {
  results[what] = how;
  if (Object.keys(results).length == 3)
    document.title = Object.keys(results).sort().map(k => k + '=' + results[k]).join(' ');
}
WebAssembly.instantiateStreaming(fetch('${urls[0]}')).then(
  () => done('wasm', 'instantiated'), error => done('wasm', error.name));
function play(what, url) {
  const audio = new Audio();
  audio.onloadedmetadata = () => done(what, 'metadata');
  audio.onerror = () => done(what, 'error ' + audio.error.code);
  audio.src = url;
}
play('aac', '${urls[1]}');
play('m4a', '${urls[2]}');
</script>
EOF
  dom=$(browse "file://$work/page.html")
  [[ $dom == *"<title>aac=metadata m4a=metadata wasm=instantiated</title>"* ]] ||
    fail "browser: $(grep -o '<title>[^<]*</title>' <<<"$dom")"
  copy feed.xml
  [[ $(browse "$(clipboard)") == *'id="xml-viewer-style"'* ]] ||
    fail "browser: feed.xml does not open as XML"

  # An SVG from either form, in an <img> and a srcset and as a CSS
  # background in either quotes: each image reports its size; a background
  # is loaded from the URL as the style sheet read it.
  copy icon.svg drawing.svg
  mapfile -t urls < <(clipboard; echo)
  [[ ${urls[0]} == data:image/svg+xml,* && ${urls[1]} == data:image/svg+xml\;base64,* ]] ||
    fail "browser: the SVGs' forms"
  cat >"$work/page.html" <<EOF
<!DOCTYPE html><title>waiting</title>
<style>#double { background-image: url("${urls[0]}"); }</style>
<div id="double"></div>
<div id="single" style="background-image: url('${urls[0]}')"></div>
<div id="base64" style='background-image: url("${urls[1]}")'></div>
<img id="attribute" src="${urls[0]}"><img id="quote" src='${urls[0]}'>
<img id="srcset" srcset="${urls[0]} 1x">
<script>
const seen = [];
function report(what, image) {
  seen.push(what + '=' + image.naturalWidth + 'x' + image.naturalHeight);
  if (seen.length == 6) document.title = seen.sort().join(' ');
}
window.onload = () => {
  for (const id of ['attribute', 'quote', 'srcset'])
    report(id, document.getElementById(id));
  for (const id of ['double', 'single', 'base64']) {
    const image = new Image();
    image.onload = image.onerror = () => report(id, image);
    image.src = getComputedStyle(document.getElementById(id))
                    .backgroundImage.slice(5, -2);  // url("…")
  }
};
</script>
EOF
  dom=$(browse "file://$work/page.html")
  [[ $dom == *"<title>attribute=5x5 base64=4x4 double=5x5 quote=5x5 single=5x5 srcset=5x5</title>"* ]] ||
    fail "browser: SVG: $(grep -o '<title>[^<]*</title>' <<<"$dom")"

  # A style sheet applies from its URL, a byte-order mark and all.
  copy style-bom.css
  cat >"$work/page.html" <<EOF
<!DOCTYPE html><title>waiting</title><link rel="stylesheet" href="$(clipboard)">
<script>
window.onload = () => document.title = getComputedStyle(document.body).color;
</script>
EOF
  dom=$(browse "file://$work/page.html")
  [[ $dom == *"<title>rgb(255, 0, 0)</title>"* ]] ||
    fail "browser: style sheet: $(grep -o '<title>[^<]*</title>' <<<"$dom")"

  # A UTF-8 page's URL says its charset: the browser shows its text, not
  # the bytes read as another encoding.
  copy page-utf8.html
  dom=$(browse "$(clipboard)")
  [[ $dom == *'<p id="text">café ✓</p>'* ]] ||
    fail "browser: the UTF-8 page shows $(grep -o '<p id="text">.*</p>' <<<"$dom")"
fi

finish "data: URL"
