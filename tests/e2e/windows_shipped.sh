#!/usr/bin/env bash
# End-to-end: the cases of the Windows program that matter most, run from
# one Wine process (casedriver), for where every Wine start is expensive:
# the shipped 32-bit program under 32-bit Wine on a machine that emulates
# 32-bit x86 code takes about a minute for each. One program per case is
# still started, by the driver, but no Wine loader or console around it.
#   windows_shipped.sh <Quillverantix.exe> <casedriver.exe> <kernel_test.exe>
#                      <machine: i386 or amd64>
#
# Cases: a conversion over an earlier .TXT with the clipboard's CF_TEXT
# read back; the usage screen with no console input; a failure (a missing
# input) that leaves the clipboard alone; a name outside the 8-bit code page
# beside its look-alikes; an input named by its 8.3 alias whose .TXT name is
# another file's alias; a .TXT whose mode the replacement would widen under
# Wine; Ctrl+C in the middle of the write, which leaves the earlier .TXT;
# and the codec's kernel tests. The driver runs on a pseudo-terminal,
# so that it and the interrupted program share a console to send Ctrl+C on.
# The Wine loader is $WINE (default: wine); the Wine session (prefix, warm
# server, display) is the caller's.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

wine=${WINE:-wine}
program=$(realpath "$1")
driver=$(realpath "$2")
kernel_test=$(realpath "$3")
machine=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT


files=$work/files
results=$work/results
mkdir "$files" "$results" "$files/a"

# The fixtures, with what each case must leave.
head -c 300001 /dev/urandom >"$files/photo.png"
cp "$files/photo.png" "$work/photo.original"
# Replaced: its mode, which the program reads from Linux, keeps everyone's
# rights as they were.
printf 'previous' >"$files/photo.TXT"
chmod 644 "$files/photo.TXT"
# Wine's aliases: holiday-photo.png is HOLI~BBG.PNG, holi-notes-1142.TXT is
# HOLI~BBG.TXT.
printf 'Many' >"$files/holiday-photo.png"
printf 'precious notes' >"$files/holi-notes-1142.TXT"
# Wine would make a replacement of mode 666 a 777 one.
printf 'Many' >"$files/widened.bin"
printf 'previous' >"$files/widened.TXT"
chmod 666 "$files/widened.TXT"
printf 'REAL' >"$files/łódź.png"
for lookalike in lódz a/b; do
  printf 'OTHER FILE' >"$files/$lookalike.png"
  printf 'precious' >"$files/$lookalike.TXT"
done
# Large enough that the write takes a while even natively; the driver also
# holds the clipboard meanwhile, so the program waits before it puts the
# file in place.
head -c $((64 << 20)) /dev/urandom >"$files/large.bin"
printf 'previous' >"$files/large.TXT"

# Names that end in "." or a blank, beside the names the system's usual
# path handling would make of them: only the exact file is converted.
printf 'DOT' >"$files/snap."
printf 'PLAIN' >"$files/snap"
printf 'BLANK' >"$files/pic.png "
printf 'PIC' >"$files/pic.png"
mkdir "$files/photos." "$files/photos"
printf 'IN DOT' >"$files/photos./a.png"
printf 'IN PLAIN' >"$files/photos/a.png"
printf 'not me' >"$files/gone"

tool=$(winpath "$program")
# The two that leave the clipboard alone run alongside the others: with
# two processors, an emulated run finishes sooner.
{
  printf 'kernels\tbackground\t%s\n' "$(winpath "$kernel_test")"
  printf 'usage\tbackground,env=APPDATA\t%s\n' "$tool"
  printf 'convert\tclipboard\t%s\tphoto.png\n' "$tool"
  printf 'missing\tclipboard\t%s\tmissing.png\n' "$tool"
  printf 'codepage\tclipboard\t%s\tłódź.png\n' "$tool"
  printf 'alias\tclipboard\t%s\tHOLI~BBG.PNG\n' "$tool"
  printf 'widened\tclipboard\t%s\twidened.bin\n' "$tool"
  printf 'dotname\tclipboard\t%s\tsnap.\n' "$tool"
  printf 'blankname\tclipboard\t%s\tpic.png \n' "$tool"
  printf 'dotfolder\tclipboard\t%s\tphotos.\\a.png\n' "$tool"
  printf 'dotmissing\tclipboard\t%s\tgone.\n' "$tool"
  [ -n "${SKIP_INTERRUPT:-}" ] ||
    printf 'interrupt\tinterrupt=.large.TXT.*\t%s\tlarge.bin\n' "$tool"
} >"$work/cases"

# The driver on a pseudo-terminal of its own, which makes Wine give it a
# console; what appears there is kept for a failure report.
(cd "$files" &&
  /usr/bin/python3 "$here/on_terminal.py" \
    "$wine" "$driver" "$(winpath "$work/cases")" "$(winpath "$results")" \
    </dev/null >"$work/console" 2>&1)
driver_status=$?
if [ "$driver_status" -ne 0 ]; then
  fail "casedriver exited $driver_status"
  cat "$results/casedriver.log" 2>/dev/null
fi

# The time a case took, as the driver measured it.
took() { sed -n "s/^$1: ran in \(.*\)$/\1/p" "$results/casedriver.log" 2>/dev/null; }

# expect <case> <status> <stdout after the banner>
expect() {
  local name=$1 status=$2 expected=$3
  local actual
  actual=$(cat "$results/$name.status" 2>/dev/null)
  [ "$actual" = "$status" ] || fail "$name: status ${actual:-missing}, expected $status"
  # The C run time's text mode writes each "\n" of "\r\n" as "\r\n".
  expected=${expected//$'\r\n'/$'\r\r\n'}
  if ! cmp -s "$results/$name.out" <(printf '%s' "$expected"); then
    fail "$name: output differs"
    diff <(od -c "$results/$name.out") <(printf '%s' "$expected" | od -c) | head -6
  fi
}

failures_before=$failures
# report <case> <what it showed>: one line per case.
report() {
  local verdict=passed
  [ "$failures" -eq "$failures_before" ] || verdict=FAILED
  failures_before=$failures
  printf '%s (%s): %-9s %s, %s (%s)\n' "$(basename "$program")" "$machine" \
    "$1" "$2" "$verdict" "$(took "$1")"
}

path_lines() { printf -v paths 'InFile: %s\r\nOutFile: %s\r\n\r\n' "$1" "$2"; }
create_failed=$'Can not create output file\r\n'

path_lines photo.png photo.TXT
expect convert 0 "$banner$paths$copied"
cmp -s "$files/photo.TXT" <(base64 -w0 "$work/photo.original") ||
  fail "convert: .TXT differs from base64 -w0"
[ "$(stat -c %a "$files/photo.TXT")" = 644 ] ||
  fail "convert: the .TXT's mode became $(stat -c %a "$files/photo.TXT")"
cmp -s "$results/convert.clip" "$files/photo.TXT" ||
  fail "convert: the clipboard's CF_TEXT differs from the .TXT"
cmp -s "$files/photo.png" "$work/photo.original" || fail "convert: input changed"
report convert "a 300001-byte file to .TXT (mode 644 kept) and clipboard"

appdata=$(cat "$results/usage.env" 2>/dev/null)
[ -n "$appdata" ] || fail "usage: %APPDATA% unknown"
set_usage_screen "$appdata\\Microsoft\\Windows\\SendTo"
expect usage 1 "$banner$screen"
report usage "the usage screen, no console input to wait for"

path_lines missing.png missing.TXT
expect missing 1 "$banner$paths"$'Can not open input file\r\n'
[ "$(cat "$results/missing.clip" 2>/dev/null)" = untouched ] ||
  fail "missing: clipboard changed"
[ ! -e "$files/missing.TXT" ] || fail "missing: output created"
report missing "a missing input, clipboard left alone"

path_lines łódź.png łódź.TXT
expect codepage 0 "$banner$paths$copied"
[ "$(cat "$files/łódź.TXT" 2>/dev/null)" = UkVBTA== ] || fail "codepage: not converted"
[ "$(cat "$results/codepage.clip" 2>/dev/null)" = UkVBTA== ] ||
  fail "codepage: clipboard differs"
for lookalike in lódz a/b; do
  [ "$(cat "$files/$lookalike.TXT")" = precious ] || fail "codepage: $lookalike.TXT overwritten"
  [ "$(cat "$files/$lookalike.png")" = 'OTHER FILE' ] || fail "codepage: $lookalike.png changed"
done
report codepage "łódź.png beside lódz.png and a/b.png"

path_lines 'HOLI~BBG.PNG' 'HOLI~BBG.TXT'
expect alias 1 "$banner$paths$copied$create_failed"
[ "$(cat "$files/holi-notes-1142.TXT")" = 'precious notes' ] ||
  fail "alias: the file named by the alias was overwritten"
[ "$(cat "$results/alias.clip" 2>/dev/null)" = TWFueQ== ] || fail "alias: clipboard differs"
report alias "HOLI~BBG.PNG, whose .TXT would be holi-notes-1142.TXT: refused"

path_lines widened.bin widened.TXT
expect widened 1 "$banner$paths$copied$create_failed"
[ "$(cat "$files/widened.TXT")" = previous ] || fail "widened: the old .TXT was changed"
[ "$(stat -c %a "$files/widened.TXT")" = 666 ] ||
  fail "widened: the old .TXT's mode became $(stat -c %a "$files/widened.TXT")"
report widened "a .TXT of mode 666, which Wine would replace as 777: refused"

path_lines snap. snap.TXT
expect dotname 0 "$banner$paths$copied"
[ "$(cat "$files/snap.TXT")" = RE9U ] || fail "dotname: snap.TXT is not snap.'s text"
[ "$(cat "$results/dotname.clip" 2>/dev/null)" = RE9U ] || fail "dotname: clipboard differs"
report dotname "snap. beside snap: snap.'s text"

path_lines 'pic.png ' pic.TXT
expect blankname 0 "$banner$paths$copied"
[ "$(cat "$files/pic.TXT")" = QkxBTks= ] || fail "blankname: pic.TXT is not the text of 'pic.png '"
report blankname "'pic.png ' beside pic.png: its own text"

path_lines 'photos.\a.png' 'photos.\a.TXT'
expect dotfolder 0 "$banner$paths$copied"
[ "$(cat "$files/photos./a.TXT" 2>/dev/null)" = SU4gRE9U ] ||
  fail "dotfolder: photos./a.TXT missing or wrong"
[ ! -e "$files/photos/a.TXT" ] || fail "dotfolder: wrote into photos"
report dotfolder "photos.\\a.png beside photos\\a.png: into photos."

path_lines gone. gone.TXT
expect dotmissing 1 "$banner$paths"$'Can not open input file\r\n'
[ "$(cat "$results/dotmissing.clip" 2>/dev/null)" = untouched ] ||
  fail "dotmissing: clipboard changed"
[ ! -e "$files/gone.TXT" ] || fail "dotmissing: gone's text written"
report dotmissing "gone. missing beside gone: not opened"

# SKIP_INTERRUPT leaves this case out, saying why: 32-bit Wine under qemu
# crashes the driver itself while it delivers Ctrl+C to the shared console.
if [ -n "${SKIP_INTERRUPT:-}" ]; then
  echo "interrupt: not run here ($SKIP_INTERRUPT)"
else
  # Ended by Ctrl+C: STATUS_CONTROL_C_EXIT, on Wine too (whose own default
  # handling ends a process with 0). A run that finished would have exited
  # 1, since the clipboard was held.
  status=$(cat "$results/interrupt.status" 2>/dev/null)
  [ "$status" = $((0xC000013A)) ] ||
    fail "interrupt: status ${status:-missing}, not STATUS_CONTROL_C_EXIT"
  [ "$(cat "$files/large.TXT")" = previous ] || fail "interrupt: the earlier .TXT was changed"
  report interrupt "Ctrl+C while writing 64 MiB, the earlier .TXT kept"
fi
leftovers=$(cd "$files" && ls -A | grep -v -x -e large.bin -e large.TXT \
  -e photo.png -e photo.TXT -e łódź.png -e łódź.TXT -e lódz.png -e lódz.TXT -e a \
  -e holiday-photo.png -e holi-notes-1142.TXT -e widened.bin -e widened.TXT \
  -e snap. -e snap -e snap.TXT -e 'pic.png ' -e pic.png -e pic.TXT -e photos. -e photos \
  -e gone)
[ "$(ls -A "$files/photos." | tr '\n' ' ')" = 'a.TXT a.png ' ] &&
  [ "$(ls -A "$files/photos")" = a.png ] ||
  fail "files left behind in photos. or photos"
[ -z "$leftovers" ] || fail "files left behind: $leftovers"

status=$(cat "$results/kernels.status" 2>/dev/null)
[ "$status" = 0 ] || {
  fail "kernels: kernel_test exited ${status:-missing}"
  tail -30 "$results/kernels.out" 2>/dev/null
}
# Without the carriage returns of the C run time's text mode.
tr -d '\r' <"$results/kernels.out" >"$work/kernels" 2>/dev/null
kernels=$(grep '^kernel ' "$work/kernels" | tr -s ' ' | paste -sd';')
[ -n "$kernels" ] || fail "kernels: no kernel report"
# The 32-bit build has no AVX-512 kernel: no test run can reach it there.
if [ "$machine" = i386 ]; then
  grep -qx 'kernel avx512vbmi SKIPPED: not compiled into this build' \
    "$work/kernels" || fail "kernels: the 32-bit build has an AVX-512 kernel"
fi
report kernels "kernel_test.exe: ${kernels//;/; }"

if [ "$failures" -ne 0 ]; then
  echo "--- the driver's console:"
  tail -c 2000 "$work/console"
  echo
fi
finish "shipped-program"
