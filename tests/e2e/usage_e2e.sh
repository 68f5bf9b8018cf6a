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
  folder_line="$appdata\\Microsoft\\Windows\\SendTo"
else
  folder_line='(there is no SendTo folder on this system)'
fi

set_usage_screen "$folder_line"
open_failed=$'Can not open input file\r\n'

# check <name> <expected status> <expected stdout> <args...>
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
check "empty and second argument" 1 "${banner}InFile: "$'\r\n'"OutFile: .TXT"$'\r\n\r\n'"$open_failed" "" present.bin
check "two arguments" 1 "${banner}InFile: missing.bin"$'\r\n'"OutFile: missing.TXT"$'\r\n\r\n'"$open_failed" missing.bin present.bin

finish usage
