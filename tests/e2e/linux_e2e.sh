#!/usr/bin/env bash
# End-to-end: runs the Linux program on real files in a temporary folder and
# compares its exact output, the .TXT file and the X11 clipboard with an
# independent encoder (coreutils base64). Starts its own X server, so runs in
# parallel never share a clipboard.
#   linux_e2e.sh <path to Quillverantix>
set -uo pipefail
source "$(dirname "$0")/common.sh"

program=$(realpath "$1")
work=$(mktemp -d)
xvfb_pid=

cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  mountpoint -q "$work/full" 2>/dev/null && umount "$work/full"
  rm -rf "$work"
}
trap cleanup EXIT

start_x_server() {
  command -v Xvfb >/dev/null || { echo "Xvfb is not installed"; exit 1; }
  local fifo="$work/displayfd"
  mkfifo "$fifo"
  Xvfb -displayfd 4 -nolisten tcp 4>"$fifo" </dev/null >/dev/null 2>&1 &
  xvfb_pid=$!
  local number
  read -r -t 10 number <"$fifo" || { echo "Xvfb did not start"; exit 1; }
  export DISPLAY=":$number"
  unset WAYLAND_DISPLAY
}


# run <expected status> <input path shown> <output path shown>
#     <expected stdout after the path lines> <args...>
# Runs in $work/files; leaves the output in $work/stdout.
run() {
  local status=$1 expected
  printf -v expected 'InFile: %s\r\nOutFile: %s\r\n\r\n%s' "$2" "$3" "$4"
  shift 4
  (cd "$work/files" && "$program" "$@" >"$work/stdout" </dev/null)
  local actual=$?
  [ "$actual" -eq "$status" ] || fail "$* exited $actual, expected $status"
  if ! cmp -s "$work/stdout" <(printf '%s%s' "$banner" "$expected"); then
    fail "$*: output differs"
    diff <(od -c "$work/stdout") <(printf '%s%s' "$banner" "$expected" | od -c) | head -5
  fi
}



clipboard() { xclip -selection clipboard -o 2>/dev/null; }

# A complete conversion: output, .TXT, clipboard, input unchanged.
check_conversion() {
  local name=$1 base=${1%.*}
  cp "$work/files/$name" "$work/original"
  run 0 "$name" "$base.TXT" "$copied" "$name"
  cmp -s "$work/files/$base.TXT" <(base64 -w0 "$work/original") ||
    fail "$name: .TXT differs from base64 -w0"
  cmp -s <(clipboard) "$work/files/$base.TXT" || fail "$name: clipboard differs"
  cmp -s "$work/files/$name" "$work/original" || fail "$name: input changed"
}

mkdir -p "$work/files"
start_x_server

for length in $(seq 0 64) 100 127 128 255 256 299 300; do
  head -c "$length" /dev/urandom >"$work/files/len$length.bin"
  check_conversion "len$length.bin"
done
head -c 3000001 /dev/urandom >"$work/files/big.wav"
check_conversion big.wav

# Failure rows that can be produced for real.
open_failed=$'Can not open input file\r\n'
run 1 missing.png missing.TXT "$open_failed" missing.png
run 1 '' .TXT "$open_failed" ""
mkdir "$work/files/folder.d"
run 1 folder.d folder.TXT "$open_failed" folder.d
# Longer than any path the system takes: carried whole, refused at the open.
long=$(printf 'd%.0s' $(seq 5000))/x.png
run 1 "$long" "${long%.png}.TXT" "$open_failed" "$long"
mkfifo "$work/files/pipe.fifo"
run 1 pipe.fifo pipe.TXT "$open_failed" pipe.fifo

# The output path names a folder: the clipboard is filled all the same.
printf 'Many' >"$work/files/blocked.jpg"
mkdir "$work/files/blocked.TXT"
run 1 blocked.jpg blocked.TXT "$copied"$'Can not create output file\r\n' blocked.jpg
[ "$(clipboard)" = "TWFueQ==" ] || fail "blocked: clipboard not filled"

# The output would be the input itself, directly or through a link.
for name in notes.TXT linked.txt; do
  printf 'precious' >"$work/files/notes.TXT"
  ln -sf notes.TXT "$work/files/linked.TXT"
  printf 'x' >"$work/files/linked.txt"
  [ "$name" = linked.txt ] && ln -f "$work/files/notes.TXT" "$work/files/linked.txt"
  base=${name%.*}
  run 1 "$name" "$base.TXT" "$copied"$'Can not create output file\r\n' "$name"
  [ "$(cat "$work/files/notes.TXT")" = precious ] || fail "$name: input was changed"
done

# Several arguments: only the first counts.
printf 'Man' >"$work/files/first.bin"
run 0 first.bin first.TXT "$copied" first.bin second.bin
[ "$(cat "$work/files/first.TXT")" = TWFu ] || fail "first argument not converted"

# No clipboard: reported, the file still written, status 1.
printf 'Ma' >"$work/files/noclip.bin"
saved_display=$DISPLAY
unset DISPLAY
run 1 noclip.bin noclip.TXT "$not_copied" noclip.bin
export DISPLAY=$saved_display
[ "$(cat "$work/files/noclip.TXT")" = "TWE=" ] || fail "noclip: file not written"

# A full disk: the write fails and no partial output is left behind.
mkdir "$work/full"
if mount -t tmpfs -o size=64k tmpfs "$work/full" 2>/dev/null; then
  head -c 40000 /dev/urandom >"$work/full/sound.wav"
  (cd "$work/full" && "$program" sound.wav >"$work/stdout" </dev/null)
  status=$?
  printf -v expected '%sInFile: sound.wav\r\nOutFile: sound.TXT\r\n\r\n%sError while writing file\r\n\r\n' "$banner" "$copied"
  [ "$status" -eq 1 ] || fail "full disk exited $status"
  cmp -s "$work/stdout" <(printf '%s' "$expected") || fail "full disk: output differs"
  [ ! -e "$work/full/sound.TXT" ] || fail "full disk: partial output left behind"
  umount "$work/full"
else
  echo "note: cannot mount a tmpfs here (not root?); full-disk case not run"
fi

finish end-to-end
