#!/usr/bin/env bash
# The CMake installation as README gives it, on a copy of the sources:
# preset release (no tests, no benchmarks, so no GoogleTest), installed with
# --strip, the installed program converting a file, and the uninstall line
# removing every file it installed.
#   install_route.sh [source folder]
set -uo pipefail
source=$(cd "${1:-$(dirname "$0")/../..}" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

copy=$work/sources
prefix=$work/prefix
mkdir "$copy"
(cd "$source" && tar -c --exclude=./build --exclude=./.git .) | tar -x -C "$copy"

if ! (cd "$copy" &&
      cmake --preset release &&
      cmake --build --preset release &&
      cmake --install build/release --strip --prefix "$prefix") >"$work/log" 2>&1; then
  cat "$work/log"
  echo "FAIL: the CMake installation route"
  exit 1
fi
grep -Eq '^(GTest|benchmark|OpenSSL)_DIR' "$copy/build/release/CMakeCache.txt" &&
  fail "the release build looked for the tests' or benchmarks' libraries"

expected='./bin/Quillverantix
./bin/quillverantix-sendto
./share/Thunar/sendto/quillverantix-data-url.desktop
./share/Thunar/sendto/quillverantix.desktop
./share/doc/quillverantix/changelog.gz
./share/doc/quillverantix/copyright
./share/kio/servicemenus/quillverantix-data-url.desktop
./share/kio/servicemenus/quillverantix.desktop
./share/man/man1/Quillverantix.1.gz
./share/man/man1/quillverantix-sendto.1.gz
./share/nemo/actions/quillverantix-data-url.nemo_action
./share/nemo/actions/quillverantix.nemo_action
./share/quillverantix/nautilus-script
./share/quillverantix/nautilus-script-data-url'
actual=$(cd "$prefix" && find . -type f | LC_ALL=C sort)
[ "$actual" = "$expected" ] ||
  fail "installed files differ:$(diff <(echo "$expected") <(echo "$actual"))"

# The lower-case command, a link to the program, installed and listed
# for the uninstall like the files.
[ "$(readlink "$prefix/bin/quillverantix")" = Quillverantix ] ||
  fail "bin/quillverantix is not a link to Quillverantix"
grep -qx "$prefix/bin/quillverantix" "$copy/build/release/install_manifest.txt" ||
  fail "install_manifest.txt does not list bin/quillverantix"

# Stripped, of its symbols and the compilers' notes; linked statically (no
# program interpreter).
program=$prefix/bin/Quillverantix
sections=$(LC_ALL=C readelf -S -W "$program")
grep -q ' \.symtab ' <<<"$sections" && fail "the installed program keeps its symbols"
grep -q ' \.comment ' <<<"$sections" && fail "the installed program keeps .comment"
LC_ALL=C readelf -l "$program" | grep -q INTERP &&
  fail "the installed program is not linked statically"
# An installation below a home folder needs the Dolphin entry executable.
[ -x "$prefix/share/kio/servicemenus/quillverantix.desktop" ] ||
  fail "the Dolphin entry is not executable"

printf 'Man' >"$work/sample.bin"
status=0
env -u DISPLAY -u WAYLAND_DISPLAY "$program" "$work/sample.bin" >/dev/null </dev/null ||
  status=$?
[ "$status" -eq 1 ] && [ "$(cat "$work/sample.TXT")" = TWFu ] ||
  fail "the installed program did not convert (status $status)"

# Uninstalling, exactly as README says.
(cd "$copy" && xargs -d '\n' rm -f -- <build/release/install_manifest.txt) ||
  fail "the uninstall line failed"
left=$(find "$prefix" -not -type d)
[ -z "$left" ] || fail "files left after uninstalling: $left"

if [ "$failures" -ne 0 ]; then
  echo "install_route: $failures check(s) failed"
  exit 1
fi
echo "install_route: built without tests, installed with --strip, uninstalled"
