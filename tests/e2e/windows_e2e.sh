#!/usr/bin/env bash
# End-to-end: runs the Windows program under Wine on real files in a
# temporary folder and compares its exact output, the .TXT file and the
# clipboard with an independent encoder (coreutils base64).
#   windows_e2e.sh <Quillverantix.exe> <clipcheck.exe> <holdopen.exe>
#                  <the program built without its manifest>
#
# Wine drops the clipboard once the last program using it has ended, so the
# tool is started through clipcheck, which reads the clipboard after the
# tool has finished. The Wine loader is $WINE (default: wine); the Wine
# session (prefix, display, warm server) is the caller's.
set -uo pipefail
source "$(dirname "$0")/common.sh"

wine=${WINE:-wine}
program=$(realpath "$1")
clipcheck=$(realpath "$2")
holdopen=$(realpath "$3")
ansi_program=$(realpath "$4")
work=$(mktemp -d)
cleanup() {
  mountpoint -q "$work/full" 2>/dev/null && umount "$work/full"
  rm -rf "$work"
}
trap cleanup EXIT



open_failed=$'Can not open input file\r\n'
create_failed=$'Can not create output file\r\n'

# Sets $paths to the two path lines (a command substitution would drop
# their final line feed).
path_lines() { printf -v paths 'InFile: %s\r\nOutFile: %s\r\n\r\n' "$1" "$2"; }

# How run starts the tool: through clipcheck, which sets the clipboard to
# "untouched" first and leaves its text, if any, in $work/clipboard
# afterwards; or, while another program keeps the clipboard, directly.
through_clipcheck=("$clipcheck" "$(winpath "$work/clipboard")" "$(winpath "$program")")
directly=("$program")
launch=("${through_clipcheck[@]}")

# run <expected status> <expected stdout after the banner> <args...>
# Runs the tool in $work/files; leaves its output in $work/stdout.
run() {
  local status=$1 expected=$banner$2
  shift 2
  rm -f "$work/clipboard"
  (cd "$work/files" &&
    "$wine" "${launch[@]}" "$@" >"$work/stdout" </dev/null)
  local actual=$?
  [ "$actual" -eq "$status" ] || fail "$* exited $actual, expected $status"
  # The C run time's text mode writes each "\n" of "\r\n" as "\r\n".
  expected=${expected//$'\r\n'/$'\r\r\n'}
  if ! cmp -s "$work/stdout" <(printf '%s' "$expected"); then
    fail "$*: output differs"
    diff <(od -c "$work/stdout") <(printf '%s' "$expected" | od -c) | head -6
  fi
}

# A complete conversion: output, .TXT, clipboard, input unchanged.
check_conversion() {
  local name=$1 base=${1%.*}
  cp "$work/files/$name" "$work/original"
  path_lines "$name" "$base.TXT"
  run 0 "$paths$copied" "$name"
  cmp -s "$work/files/$base.TXT" <(base64 -w0 "$work/original") ||
    fail "$name: .TXT differs from base64 -w0"
  [ -e "$work/clipboard" ] || fail "$name: clipboard holds no text"
  cmp -s "$work/clipboard" "$work/files/$base.TXT" ||
    fail "$name: clipboard differs"
  cmp -s "$work/files/$name" "$work/original" || fail "$name: input changed"
}

# A failed run that must leave the clipboard as it was.
check_clipboard_kept() {
  [ "$(cat "$work/clipboard" 2>/dev/null)" = untouched ] ||
    fail "$1: clipboard changed"
}

mkdir -p "$work/files"

# Each Wine start costs time: lengths around every remainder modulo 3 and
# a few larger ones, then a few MB.
for length in 0 1 2 3 4 5 57 58 100 255 299; do
  head -c "$length" /dev/urandom >"$work/files/len$length.bin"
  check_conversion "len$length.bin"
done
head -c 3000001 /dev/urandom >"$work/files/big.wav"
check_conversion big.wav

# A parent that passes no usable standard handles (none at all, invalid
# ones, or handles the program does not inherit): the run still succeeds,
# and nothing but the text reaches the .TXT.
head -c 100000 /dev/urandom >"$work/files/nostd.bin"
for kind in none invalid uninherited; do
  rm -f "$work/files/nostd.TXT" "$work/clipboard"
  (cd "$work/files" &&
    "$wine" "$clipcheck" --standard-handles=$kind "$(winpath "$work/clipboard")" \
      "$(winpath "$program")" nostd.bin >"$work/stdout" </dev/null)
  status=$?
  [ "$status" -eq 0 ] || fail "standard handles $kind: exited $status"
  cmp -s "$work/files/nostd.TXT" <(base64 -w0 "$work/files/nostd.bin") ||
    fail "standard handles $kind: .TXT is not the text alone"
  cmp -s "$work/clipboard" "$work/files/nostd.TXT" ||
    fail "standard handles $kind: clipboard differs"
  [ ! -s "$work/stdout" ] || fail "standard handles $kind: text reached ours"
done

# Paths beyond the classic limit of 260 characters convert, given as typed,
# with "\\?\" and relative to the current folder; a little below the limit,
# only the temporary beside the output is longer. The path lines show the
# paths as given.
long_folder() { # <length of the full Windows path of the file "f.bin" in it>
  local folder=$work/files/long part
  while [ $(($(winpath "$folder/f.bin" | wc -c) + 101)) -le "$1" ]; do
    part=$(printf '%0100d' 0 | tr 0 d)
    folder=$folder/$part
  done
  part=$(printf '%0*d' $(($1 - $(winpath "$folder/f.bin" | wc -c) - 1)) 0 | tr 0 e)
  printf '%s' "$folder/$part"
}
# <length> <forms>: below the limit only the temporary is longer.
while read -r length forms; do
  folder=$(long_folder "$length")
  mkdir -p "$folder"
  head -c 1000 /dev/urandom >"$folder/f.bin"
  relative=${folder#"$work/files/"}
  for form in $forms; do
    case $form in
      typed) given="$(winpath "$folder")\\f.bin" ;;
      verbatim) given="\\\\?\\$(winpath "$folder")\\f.bin" ;;
      relative) given="${relative//\//\\}\\f.bin" ;;
    esac
    rm -f "$folder/f.TXT"
    path_lines "$given" "${given%.*}.TXT"
    run 0 "$paths$copied" "$given"
    cmp -s "$folder/f.TXT" <(base64 -w0 "$folder/f.bin") ||
      fail "path of $length characters, $form: .TXT differs"
  done
  [ "$(ls -A "$folder" | tr '\n' ' ')" = "f.TXT f.bin " ] ||
    fail "path of $length characters: left $(ls -A "$folder")"
done <<'CASES'
255 typed
1000 typed verbatim relative
CASES

# Failure rows that can be produced for real. Those that fail before the
# encoding must leave the clipboard alone.
path_lines missing.png missing.TXT
run 1 "$paths$open_failed" missing.png
check_clipboard_kept missing
path_lines '' .TXT
run 1 "$paths$open_failed" ""
check_clipboard_kept "empty argument"
mkdir "$work/files/folder.d"
path_lines folder.d folder.TXT
run 1 "$paths$open_failed" folder.d
check_clipboard_kept folder

# start_holder <what> : holdopen keeps a file or the clipboard (--clipboard)
# until release_holder; false when it did not get hold of it.
start_holder() {
  rm -f "$work/files/ready.flag" "$work/files/release.flag"
  (cd "$work/files" && "$wine" "$holdopen" "$1" ready.flag release.flag \
    </dev/null >/dev/null 2>&1) &
  holder=$!
  local _
  for _ in $(seq 300); do
    [ -e "$work/files/ready.flag" ] && return 0
    kill -0 "$holder" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
release_holder() {
  touch "$work/files/release.flag"
  wait "$holder"
}

# An input that another program holds open without sharing.
printf 'held' >"$work/files/held.bin"
if start_holder held.bin; then
  path_lines held.bin held.TXT
  run 1 "$paths$open_failed" held.bin
  check_clipboard_kept held
  [ ! -e "$work/files/held.TXT" ] || fail "held: output created"
else
  fail "holdopen did not take the file"
fi
release_holder

# What a run ended between creating its temporary and marking it for
# deletion leaves, the next run removes; not one that a live run holds.
printf 'Man' >"$work/files/left.bin"
printf 'partial' >"$work/files/.left.TXT.k3J9aQ.part"
printf 'partial' >"$work/files/.left.TXT.Live01.part"
if start_holder .left.TXT.Live01.part; then
  check_conversion left.bin
  [ ! -e "$work/files/.left.TXT.k3J9aQ.part" ] ||
    fail "leftover: a killed run's temporary stayed"
  [ -e "$work/files/.left.TXT.Live01.part" ] ||
    fail "leftover: a live run's temporary was removed"
else
  fail "holdopen did not take the temporary"
fi
release_holder
rm -f "$work/files/.left.TXT.Live01.part"
# A file named like a leftover that is a link (Wine shows a Linux symbolic
# link as a plain file and would delete its target) or one name of a file
# that has others is left alone, and so is what it leads to.
mkdir "$work/documents"
printf 'thesis' >"$work/documents/thesis.docx"
printf 'draft' >"$work/documents/draft.docx"
ln -s ../documents/thesis.docx "$work/files/.left.TXT.Link01.part"
ln "$work/documents/draft.docx" "$work/files/.left.TXT.Hard01.part"
check_conversion left.bin
[ "$(cat "$work/documents/thesis.docx" 2>/dev/null)" = thesis ] ||
  fail "leftover: the file a link named like one leads to was removed"
[ -L "$work/files/.left.TXT.Link01.part" ] ||
  fail "leftover: a link named like one was removed"
[ -e "$work/files/.left.TXT.Hard01.part" ] ||
  fail "leftover: a file of two names was removed"
rm -rf "$work/documents" "$work/files/.left.TXT.Link01.part" \
  "$work/files/.left.TXT.Hard01.part"

# Wildcards reach the program as typed: no file is named "*.bin".
path_lines '*.bin' '*.TXT'
run 1 "$paths$open_failed" '*.bin'
check_clipboard_kept wildcard

# A file longer than the longest that can be converted (3,221,225,463
# bytes) is refused before its buffer is asked for or anything changes, as a
# file whose length cannot be had. Sparse, so that the disk holds none of it.
printf 'previous' >"$work/files/huge.TXT"
for length in 3221225464 $((4 * 1024 * 1024 * 1024 - 10)); do
  truncate -s "$length" "$work/files/huge.bin"
  path_lines huge.bin huge.TXT
  run 1 "$paths"$'Error while reading file\r\n\r\n' huge.bin
  check_clipboard_kept "$length bytes"
  [ "$(cat "$work/files/huge.TXT")" = previous ] || fail "$length bytes: .TXT changed"
done
rm "$work/files/huge.bin" "$work/files/huge.TXT"

# Another program keeps the clipboard open: reported, the file still
# written, status 1.
printf 'Ma' >"$work/files/noclip.bin"
if start_holder --clipboard; then
  launch=("${directly[@]}")
  path_lines noclip.bin noclip.TXT
  run 1 "$paths$not_copied" noclip.bin
  launch=("${through_clipcheck[@]}")
  [ "$(cat "$work/files/noclip.TXT")" = "TWE=" ] || fail "noclip: file not written"
else
  fail "holdopen did not take the clipboard"
fi
release_holder

# The output path names a folder: the clipboard is filled all the same.
printf 'Many' >"$work/files/blocked.jpg"
mkdir "$work/files/blocked.TXT"
path_lines blocked.jpg blocked.TXT
run 1 "$paths$copied$create_failed" blocked.jpg
[ "$(cat "$work/clipboard")" = "TWFueQ==" ] || fail "blocked: clipboard not filled"

# The output would be the input itself: in another case, under its own
# name, or through a hard link.
printf 'precious' >"$work/files/notes.txt"
printf 'precious' >"$work/files/named.TXT"
printf 'precious' >"$work/files/linked.bin"
ln "$work/files/linked.bin" "$work/files/linked.TXT"
for name in notes.txt named.TXT linked.bin; do
  base=${name%.*}
  path_lines "$name" "$base.TXT"
  run 1 "$paths$copied$create_failed" "$name"
  [ "$(cat "$work/files/$name")" = precious ] || fail "$name: input changed"
done

# An input named by its 8.3 alias converts, but the .TXT name it gives may
# be another file's alias: Wine gives holiday-photo.png the alias
# HOLI~BBG.PNG and holi-notes-1142.TXT the alias HOLI~BBG.TXT. That output
# is refused and the notes are left as they were.
printf 'Many' >"$work/files/holiday-photo.png"
printf 'precious notes' >"$work/files/holi-notes-1142.TXT"
while read -r alias contents; do
  typed=$(cd "$work/files" && "$wine" cmd /c type "$alias" </dev/null 2>/dev/null)
  [ "$typed" = "$contents" ] ||
    fail "$alias does not name the file holding '$contents': the case proves nothing"
done <<'ALIASES'
HOLI~BBG.PNG Many
HOLI~BBG.TXT precious notes
ALIASES
path_lines 'HOLI~BBG.PNG' 'HOLI~BBG.TXT'
run 1 "$paths$copied$create_failed" 'HOLI~BBG.PNG'
[ "$(cat "$work/clipboard")" = "TWFueQ==" ] || fail "alias: clipboard not filled"
[ "$(cat "$work/files/holi-notes-1142.TXT")" = 'precious notes' ] ||
  fail "alias: the file named by the alias was overwritten"
[ ! -e "$work/files/HOLI~BBG.TXT" ] && [ ! -e "$work/files/holiday-photo.TXT" ] ||
  fail "alias: an output was written"
[ -z "$(cd "$work/files" && ls -A | grep -i '\.part$')" ] || fail "alias: temporary left"

# attributes_of <file>: the letters that Windows' attrib shows for it.
attributes_of() {
  "$wine" attrib "$(winpath "$1")" </dev/null | sed 's/[A-Za-z]:\\.*//' | tr -dc 'A-Z'
}
# A replaced .TXT keeps its attributes (Wine's attrib sets one per call).
printf 'Many' >"$work/files/kept.bin"
for attribute in '' 'h s'; do
  rm -f "$work/files/kept.TXT"
  printf 'previous' >"$work/files/kept.TXT"
  for letter in $attribute; do
    "$wine" attrib "+$letter" "$(winpath "$work/files/kept.TXT")" </dev/null
  done
  before=$(attributes_of "$work/files/kept.TXT")
  path_lines kept.bin kept.TXT
  run 0 "$paths$copied" kept.bin
  [ "$(cat "$work/files/kept.TXT")" = TWFueQ== ] || fail "attributes $attribute: not converted"
  after=$(attributes_of "$work/files/kept.TXT")
  [ "$after" = "$before" ] || fail "attributes '$attribute': were $before, now $after"
done
# Wine keeps a file's access list as its Linux mode and cannot store every
# list: a .TXT readable by its owner alone would come back readable by
# everyone, so it is refused and left as it was.
printf 'Many' >"$work/files/private.bin"
printf 'previous' >"$work/files/private.TXT"
chmod 600 "$work/files/private.TXT"
path_lines private.bin private.TXT
run 1 "$paths$copied$create_failed" private.bin
[ "$(cat "$work/files/private.TXT")" = previous ] || fail "private: .TXT changed"
[ "$(stat -c %a "$work/files/private.TXT")" = 600 ] || fail "private: mode changed"

# Several arguments: only the first counts.
printf 'Man' >"$work/files/first.bin"
path_lines first.bin first.TXT
run 0 "$paths$copied" first.bin second.bin
[ "$(cat "$work/files/first.TXT")" = TWFu ] || fail "first argument not converted"

# ends_with <file> <text>: whether the file's last bytes are <text>.
ends_with() { cmp -s <(tail -c "${#2}" "$1") <(printf '%s' "$2"); }

# Names outside the 8-bit code page. The program asks for UTF-8 as its code
# page (Wine honours that): each file converts under its own name, and the
# look-alike files beside it are left alone. Started directly: clipcheck's
# own 8-bit command line would mangle the names.
launch=("${directly[@]}")
mkdir -p "$work/files/a"
for lookalike in lódz photo a/b; do
  printf 'OTHER FILE' >"$work/files/$lookalike.png"
  printf 'precious' >"$work/files/$lookalike.TXT"
done
names=('łódź.png' 'photo．png' 'a＼b.png' 'фото.png' '写真.png')
for name in "${names[@]}"; do
  printf 'REAL' >"$work/files/$name"
  path_lines "$name" "${name%.*}.TXT"
  run 0 "$paths$copied" "$name"
  [ "$(cat "$work/files/${name%.*}.TXT")" = UkVBTA== ] || fail "$name: not converted"
  rm "$work/files/${name%.*}.TXT"
done
# A long name whose 64th UTF-16 unit starts a surrogate pair: the hidden
# name of the new file leaves the pair out whole, so that Wine can store it
# as UTF-8 (it refuses half a pair), and a killed run's file of that name is
# recognised as such and removed.
cut_name=$(printf 'n%.0s' $(seq 63))
long_name=$cut_name$'\xf0\x9f\x98\x80'.png
printf 'REAL' >"$work/files/$long_name"
printf 'partial' >"$work/files/.$cut_name.k3J9aQ.part"
path_lines "$long_name" "${long_name%.*}.TXT"
run 0 "$paths$copied" "$long_name"
[ "$(cat "$work/files/${long_name%.*}.TXT" 2>/dev/null)" = UkVBTA== ] ||
  fail "a pair at the hidden name's cut: not converted"
[ ! -e "$work/files/.$cut_name.k3J9aQ.part" ] ||
  fail "a pair at the hidden name's cut: a killed run's temporary stayed"
rm "$work/files/$long_name" "$work/files/${long_name%.*}.TXT"
rm -f "$work/files/.$cut_name.k3J9aQ.part"
# Where the system gives no UTF-8 code page, such a name is refused rather
# than taken for its look-alike.
for name in "${names[@]}"; do
  (cd "$work/files" && "$wine" "$ansi_program" "$name" >"$work/stdout" </dev/null)
  status=$?
  [ "$status" -eq 1 ] || fail "$name without UTF-8: exited $status"
  ends_with "$work/stdout" $'Can not open input file\r\r\n' ||
    fail "$name without UTF-8: not refused at the open"
  [ ! -e "$work/files/${name%.*}.TXT" ] || fail "$name without UTF-8: output written"
done
for lookalike in lódz photo a/b; do
  [ "$(cat "$work/files/$lookalike.TXT")" = precious ] || fail "$lookalike.TXT overwritten"
done
launch=("${through_clipcheck[@]}")

# Control characters in a name (Wine lists Linux names that hold them): on
# a console they are shown escaped, so that the name can neither drive the
# terminal (here: set its title) nor print a false line; redirected, the
# name's bytes go out as they are (each "\n" as "\r\n", the run time's text
# mode). Each name, as printf's %b spells it, with what must not reach the
# console raw; shown escaped, it reads as that spelling. The run's outcome
# is not what is checked here.
# holds <file> <text>: whether the file's bytes hold <text>, line ends too.
holds() {
  /usr/bin/python3 -c 'import os, sys
sys.exit(os.fsencode(sys.argv[2]) not in open(sys.argv[1], "rb").read())' "$1" "$2"
}
while IFS=/ read -r spelled raw; do
  printf -v name '%b' "$spelled"
  printf -v raw '%b' "$raw"
  printf 'REAL' >"$work/files/$name"
  (cd "$work/files" && /usr/bin/python3 "$(dirname "$0")/on_terminal.py" \
    "$wine" "$program" "$name" >"$work/console" 2>/dev/null </dev/null)
  holds "$work/console" "InFile: $spelled" ||
    fail "$spelled on a console: not shown escaped"
  holds "$work/console" "$raw" && fail "$spelled on a console: shown raw"
  (cd "$work/files" && "$wine" "$program" "$name" >"$work/stdout" </dev/null)
  holds "$work/stdout" "InFile: ${name//$'\n'/$'\r\n'}"$'\r' ||
    fail "$spelled redirected: not its bytes as they are"
  rm -f "$work/files/$name" "$work/files/${name%.*}.TXT"
done <<'NAMES'
t\e]2;PWNED\ax.png/\e]2;PWNED
a\r\nBase64 encoded string has been copied into the clipboard\r\n.png/\nBase64 encoded string
NAMES

# A file with more to read than its size says (/proc reports none) is a
# read error, not an empty text.
ln -s /proc/version "$work/files/ver.p"
path_lines ver.p ver.TXT
run 1 "$paths"$'Error reading file\r\n' ver.p
check_clipboard_kept proc
[ ! -e "$work/files/ver.TXT" ] || fail "proc: output written"

# A full disk: the write fails, the file the output path links to keeps its
# contents and no partial text is left anywhere.
mkdir "$work/full"
if mount -t tmpfs -o size=64k tmpfs "$work/full" 2>/dev/null; then
  head -c 40000 /dev/urandom >"$work/full/sound.wav"
  printf 'victim' >"$work/full/victim.dat"
  ln -s victim.dat "$work/full/sound.TXT"
  (cd "$work/full" && "$wine" "$program" sound.wav >"$work/stdout" </dev/null)
  status=$?
  [ "$status" -eq 1 ] || fail "full disk exited $status"
  ends_with "$work/stdout" $'Error while writing file\r\r\n\r\r\n' ||
    fail "full disk: not reported"
  [ "$(cat "$work/full/victim.dat")" = victim ] || fail "full disk: link target changed"
  [ "$(ls -A "$work/full" | tr '\n' ' ')" = "sound.TXT sound.wav victim.dat " ] ||
    fail "full disk: left $(ls -A "$work/full")"
  umount "$work/full"
else
  echo "note: cannot mount a tmpfs here (not root?); full-disk case not run"
fi

finish end-to-end
