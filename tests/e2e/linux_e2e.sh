#!/usr/bin/env bash
# End-to-end: runs the Linux program on real files in a temporary folder and
# compares its exact output, the .TXT file and the X11 clipboard with an
# independent encoder (coreutils base64). Starts its own X server, so runs in
# parallel never share a clipboard.
#   linux_e2e.sh <path to Quillverantix> <a dynamically linked build of it>
#                <path to the stop_in_write library>
set -uo pipefail
source "$(dirname "$0")/common.sh"

program=$(realpath "$1")
dynamic_program=$(realpath "$2")
stop_in_write=$(realpath "$3")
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


# The program's messages as they end on Linux: every one on a line of its
# own, the clipboard's too.
copied_line=$copied$'\n'
not_copied_line=$not_copied$'\n'

# run <expected status> <input path shown> <output path shown>
#     <expected stdout after the path lines> <args...>
# Runs in $work/files; leaves the output in $work/stdout.
run() {
  local status=$1 expected
  printf -v expected 'InFile: %s\nOutFile: %s\n\n%s' "$2" "$3" "$4"
  shift 4
  (cd "$work/files" && "$program" "$@" >"$work/stdout" </dev/null)
  local actual=$?
  [ "$actual" -eq "$status" ] || fail "$* exited $actual, expected $status"
  if ! cmp -s "$work/stdout" <(printf '%s%s' "$linux_banner" "$expected"); then
    fail "$*: output differs"
    diff <(od -c "$work/stdout") <(printf '%s%s' "$linux_banner" "$expected" | od -c) | head -5
  fi
}



clipboard() { xclip -selection clipboard -o 2>/dev/null; }

# A complete conversion: output, .TXT, clipboard, input unchanged.
check_conversion() {
  local name=$1 base=${1%.*}
  cp "$work/files/$name" "$work/original"
  run 0 "$name" "$base.TXT" "$copied_line" "$name"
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
open_failed=$'Can not open input file\n'
create_failed=$'Can not create output file\n'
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
run 1 blocked.jpg blocked.TXT "$copied_line$create_failed" blocked.jpg
[ "$(clipboard)" = "TWFueQ==" ] || fail "blocked: clipboard not filled"

# The output would be the input itself, directly or through a link.
for name in notes.TXT linked.txt; do
  printf 'precious' >"$work/files/notes.TXT"
  ln -sf notes.TXT "$work/files/linked.TXT"
  printf 'x' >"$work/files/linked.txt"
  [ "$name" = linked.txt ] && ln -f "$work/files/notes.TXT" "$work/files/linked.txt"
  base=${name%.*}
  run 1 "$name" "$base.TXT" "$copied_line$create_failed" "$name"
  [ "$(cat "$work/files/notes.TXT")" = precious ] || fail "$name: input was changed"
done

# Several arguments: only the first counts.
printf 'Man' >"$work/files/first.bin"
run 0 first.bin first.TXT "$copied_line" first.bin second.bin
[ "$(cat "$work/files/first.TXT")" = TWFu ] || fail "first argument not converted"

# No clipboard: reported, the file still written, status 1.
printf 'Ma' >"$work/files/noclip.bin"
saved_display=$DISPLAY
unset DISPLAY
run 1 noclip.bin noclip.TXT "$not_copied_line" noclip.bin
export DISPLAY=$saved_display
[ "$(cat "$work/files/noclip.TXT")" = "TWE=" ] || fail "noclip: file not written"

# A full disk: the write fails and no partial output is left behind.
mkdir "$work/full"
if mount -t tmpfs -o size=64k tmpfs "$work/full" 2>/dev/null; then
  head -c 40000 /dev/urandom >"$work/full/sound.wav"
  (cd "$work/full" && "$program" sound.wav >"$work/stdout" </dev/null)
  status=$?
  printf -v expected '%sInFile: sound.wav\nOutFile: sound.TXT\n\n%sError while writing file\n\n' "$linux_banner" "$copied_line"
  [ "$status" -eq 1 ] || fail "full disk exited $status"
  cmp -s "$work/stdout" <(printf '%s' "$expected") || fail "full disk: output differs"
  [ ! -e "$work/full/sound.TXT" ] || fail "full disk: partial output left behind"
  # Through a symbolic link or a hard link of another name: the file behind
  # it keeps its contents.
  printf 'victim' >"$work/full/victim.dat"
  ln -s victim.dat "$work/full/sound.TXT"
  ln "$work/full/victim.dat" "$work/full/other.TXT"
  ln "$work/full/sound.wav" "$work/full/other.wav"
  for name in sound.wav other.wav; do
    (cd "$work/full" && "$program" "$name" >/dev/null </dev/null)
    status=$?
    [ "$status" -eq 1 ] || fail "full disk, $name over a link: exited $status"
    [ "$(cat "$work/full/victim.dat")" = victim ] || fail "full disk, $name: linked file changed"
    [ -L "$work/full/sound.TXT" ] || fail "full disk, $name: link removed"
    [ -z "$(find "$work/full" -name '.*' ! -name .)" ] || fail "full disk, $name: temporary file left"
  done
  umount "$work/full"
else
  echo "note: cannot mount a tmpfs here (not root?); full-disk case not run"
fi

# A reader that closes the console output early, or a console that takes
# nothing, does not stop the conversion.
printf 'Many' >"$work/files/q.bin"
(cd "$work/files" && "$program" q.bin </dev/null | head -c 1 >/dev/null; exit "${PIPESTATUS[0]}")
status=$?
[ "$status" -eq 0 ] || fail "closed console output: exited $status"
[ "$(cat "$work/files/q.TXT")" = TWFueQ== ] || fail "closed console output: no .TXT"
rm "$work/files/q.TXT"
(cd "$work/files" && "$program" q.bin </dev/null >/dev/full)
status=$?
[ "$status" -eq 0 ] || fail "full console output: exited $status"
[ "$(cat "$work/files/q.TXT")" = TWFueQ== ] || fail "full console output: no .TXT"

# A file with more to read than its size says (/proc reports none) is a
# read error, not an empty text.
# The clipboard helper, started while the file is read, is ended without
# touching the clipboard.
printf 'untouched' | xclip -selection clipboard -in
ln -s /proc/version "$work/files/ver.p"
run 1 ver.p ver.TXT $'Error reading file\n' ver.p
[ ! -e "$work/files/ver.TXT" ] || fail "proc: output written"
[ "$(clipboard)" = untouched ] || fail "proc: clipboard changed"

# A stale Wayland session beside a working X display: when wl-copy cannot
# reach its compositor, xclip takes the text.
printf 'Ma' >"$work/files/stale.bin"
(cd "$work/files" && WAYLAND_DISPLAY=wayland-stale XDG_RUNTIME_DIR="$work" \
  "$program" stale.bin >"$work/stdout" </dev/null)
status=$?
[ "$status" -eq 0 ] || fail "stale Wayland session: exited $status"
[ "$(clipboard)" = TWE= ] || fail "stale Wayland session: clipboard not filled"

# A parent that ignores SIGCHLD: the clipboard hand-off still succeeds.
printf 'Man' >"$work/files/nochld.bin"
(cd "$work/files" && perl -e '$SIG{CHLD} = "IGNORE"; exec @ARGV' \
  "$program" nochld.bin >"$work/stdout" </dev/null)
status=$?
[ "$status" -eq 0 ] || fail "SIGCHLD ignored: exited $status"
[ "$(clipboard)" = TWFu ] || fail "SIGCHLD ignored: clipboard not filled"

# hidden_leftovers <folder>: temporary files a run left behind.
hidden_leftovers() { find "$1" -maxdepth 1 -name '.*.TXT.*'; }

# Interrupted while it writes, the run leaves the old .TXT as it was and no
# temporary file. A library preloaded into the dynamically linked build
# stops it half-way through the write; it is signalled, then let go on.
head -c $((20 * 1024 * 1024)) /dev/urandom >"$work/files/large.bin"
# state <pid>: the process state letter (T when stopped), empty once gone.
state() { sed -n 's/^State:[[:space:]]*\([A-Z]\).*/\1/p' "/proc/$1/status" 2>/dev/null; }
for signal in TERM INT HUP; do
  printf 'previous' >"$work/files/large.TXT"
  (cd "$work/files" && LD_PRELOAD="$stop_in_write" exec env -u DISPLAY \
    "$dynamic_program" large.bin >/dev/null </dev/null) &
  pid=$!
  for _ in $(seq 2000); do
    [ "$(state "$pid")" = T ] && break
    sleep 0.005
  done
  if [ "$(state "$pid")" != T ]; then
    fail "$signal while writing: the write was not reached"
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    continue
  fi
  [ -n "$(hidden_leftovers "$work/files")" ] || fail "$signal while writing: no temporary file"
  kill -"$signal" "$pid"
  kill -CONT "$pid"
  wait "$pid" 2>/dev/null
  status=$?
  [ "$status" -eq $((128 + $(kill -l "$signal"))) ] || fail "$signal while writing: exited $status"
  [ "$(cat "$work/files/large.TXT")" = previous ] || fail "$signal while writing: .TXT changed"
  [ -z "$(hidden_leftovers "$work/files")" ] || fail "$signal while writing: temporary file left"
done
rm "$work/files/large.bin"

# Interrupted while a helper takes the text, the helper is stopped rather
# than left serving a text cut short.
mkdir "$work/bin"
printf '#!/bin/sh\necho $$ >"%s"\nexec sleep 60\n' "$work/helper.pid" >"$work/bin/xclip"
chmod +x "$work/bin/xclip"
head -c 1000000 /dev/urandom >"$work/files/clip.bin"
for signal in TERM INT HUP; do
  rm -f "$work/helper.pid"
  (cd "$work/files" && PATH="$work/bin:$PATH" exec "$program" clip.bin >/dev/null </dev/null) &
  pid=$!
  for _ in $(seq 1000); do [ -s "$work/helper.pid" ] && break; sleep 0.005; done
  kill -"$signal" "$pid"
  wait "$pid" 2>/dev/null
  helper=$(cat "$work/helper.pid")
  # Ended means gone, or a zombie nobody has collected yet.
  for _ in $(seq 100); do [[ "$(state "$helper")" =~ ^Z?$ ]] && break; sleep 0.01; done
  if ! [[ "$(state "$helper")" =~ ^Z?$ ]]; then
    fail "$signal during hand-off: helper still running"
    kill "$helper"
  fi
  [ ! -e "$work/files/clip.TXT" ] || fail "$signal during hand-off: output written"
done

finish end-to-end
