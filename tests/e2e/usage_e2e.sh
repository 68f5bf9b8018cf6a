#!/usr/bin/env bash
# End-to-end: how the real program chooses between the usage screen and a
# conversion, and the screen's exact bytes. Each run has no terminal and
# standard input from /dev/null, so the key wait returns at once: the
# program has no console input to wait for.
#   usage_e2e.sh <path to Quillverantix>            the Linux program
#   usage_e2e.sh <path to Quillverantix.exe> wine   the Windows program, run
#                                                   with $WINE (default wine)
set -uo pipefail
source "$(dirname "$0")/common.sh"

program=$(realpath "$1")
windows=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT


# start <args...>: the program in its own session, so it has no controlling
# terminal, bounded in case it waits all the same.
start() {
  if [ -n "$windows" ]; then
    setsid -w timeout 60 "${WINE:-wine}" "$program" "$@"
  else
    setsid -w timeout 60 "$program" "$@"
  fi
}

# The program's "\r\n" line ends as they reach a file: the Windows C run
# time writes each "\n" of its text-mode output as "\r\n"; the Linux
# program ends its lines with "\n".
as_written() {
  if [ -n "$windows" ]; then sed 's/\n/\r\n/g' -z; else sed 's/\r\n/\n/g' -z; fi
}

if [ -n "$windows" ]; then
  appdata=$("${WINE:-wine}" cmd /c echo %APPDATA% </dev/null 2>/dev/null | tr -d '\r\n')
  [ -n "$appdata" ] || { echo "cannot read %APPDATA% under Wine"; exit 1; }
  set_usage_screen "$appdata\\Microsoft\\Windows\\SendTo"
else
  # Linux: the file managers' entries and the companion, without a wait.
  screen=$'Usage:\r\n\r\nQuillverantix SourceFilePath.EXT\r\n\r\nUse quotation marks when specifying long filenames or paths with spaces\r\n'
  screen+=$'Or right click files in a file manager:\r\n  Thunar:   Send To > Quillverantix (Base64)\r\n  Dolphin:  Quillverantix (Base64)\r\n  Nemo:     Quillverantix (Base64)\r\n  Nautilus: Scripts > Quillverantix (Base64), once linked\r\n'
  screen+=$'Each has a twin, Quillverantix (data: URL), which copies the files\'\r\ndata: URLs to the clipboard and writes no file. Dolphin and Nemo\r\noffer neither on a selection that holds a folder.\r\n\r\n'
  # A build's copy, with no entries beside it.
  screen+="This copy (in $(dirname "$program")) has no file-manager entries installed"$'\r\nbeside it: the package and cmake --install bring them.\r\n\r\n'
  screen+=$'Several files:    quillverantix-sendto FILE...\r\nTheir data: URLs: quillverantix-sendto --data-url FILE...\r\nMore: man quillverantix-sendto\r\n'
fi
open_failed=$'Can not open input file\r\n'

# check <name> <expected status> <expected stdout> <args...>; the run's
# standard error is left in $work/stderr.
# Runs in an empty folder, which must stay as it was unless a file appears
# that the arguments name.
check() {
  local name=$1 status=$2 expected=$3
  shift 3
  rm -rf "$work/files" && mkdir "$work/files"
  printf 'Man' >"$work/files/present.bin"
  (cd "$work/files" && start "$@" </dev/null >"$work/stdout" 2>"$work/stderr")
  local actual=$?
  [ "$actual" -eq "$status" ] || fail "$name: exited $actual, expected $status"
  if ! cmp -s "$work/stdout" <(printf '%s' "$expected" | as_written); then
    fail "$name: output differs"
    diff <(od -c "$work/stdout") <(printf '%s' "$expected" | as_written | od -c) | head -8
  fi
  [ "$(ls -A "$work/files")" = present.bin ] || fail "$name: files changed: $(ls -A "$work/files")"
}

check "no argument" 1 "$banner$screen"
# A first argument, even an empty one, means a conversion; a second one
# plays no part.
check "empty argument" 1 "${banner}InFile: "$'\r\n'"OutFile: .TXT"$'\r\n\r\n'"$open_failed" ""
# The Linux program says why on standard error; the Windows one nothing.
no_file_cause=
[ -z "$windows" ] && no_file_cause="Quillverantix: : No such file or directory"
[ "$(cat "$work/stderr")" = "$no_file_cause" ] || fail "empty argument: standard error: $(cat "$work/stderr")"
check "empty and second argument" 1 "${banner}InFile: "$'\r\n'"OutFile: .TXT"$'\r\n\r\n'"$open_failed" "" present.bin
check "two arguments" 1 "${banner}InFile: missing.bin"$'\r\n'"OutFile: missing.TXT"$'\r\n\r\n'"$open_failed" missing.bin present.bin
# The ignored ones are named by their count on Linux, where the companion
# takes several; the Windows program prints nothing to standard error.
ignored="Quillverantix: ignored the arguments after the first (2 more); it converts one file. For several files: quillverantix-sendto FILE..."
check "three arguments" 1 "${banner}InFile: missing.bin"$'\r\n'"OutFile: missing.TXT"$'\r\n\r\n'"$open_failed" missing.bin present.bin other
if [ -n "$windows" ]; then
  [ ! -s "$work/stderr" ] || fail "three arguments: standard error: $(cat "$work/stderr")"
else
  [ "$(cat "$work/stderr")" = "Quillverantix: missing.bin: No such file or directory"$'\n'"$ignored" ] ||
    fail "three arguments: standard error: $(cat "$work/stderr")"
fi

finish usage
