#!/usr/bin/env bash
# tools/package on a copy of the sources: when configuring fails it stops
# with a message and builds nothing; after a configure that failed half way
# (its build folder holds CPackConfig.cmake but no build system) it
# configures again and packs.
#   package_tool.sh [source folder]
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
mkdir "$copy"
(cd "$source" && tar -c --exclude=./build --exclude=./.git .) | tar -x -C "$copy"
build=$copy/build/package-linux

# A configure that fails: no compiler where one is named.
CXX=/nonexistent/c++ "$copy/tools/package" deb >"$work/out" 2>"$work/err"
status=$?
[ "$status" -ne 0 ] || fail "tools/package with a failing configure exited 0"
grep -qx 'tools/package: configuring failed for preset package-linux (its output is above)' \
  "$work/err" || fail "tools/package did not say that configuring failed: $(tail -3 "$work/err")"
[ ! -e "$build/packages" ] || fail "tools/package went on to pack after the failed configure"

# A configure that fails after it has written CPackConfig.cmake: GoogleTest
# asked for and not to be found.
rm -rf "$copy/build"
if (cd "$copy" && cmake --preset package-linux -DQUILL_BUILD_TESTS=ON \
      -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON) >"$work/configure" 2>&1; then
  fail "the half-way configure did not fail"
fi
[ -f "$build/CPackConfig.cmake" ] && [ ! -f "$build/Makefile" ] ||
  fail "the failed configure did not leave CPackConfig.cmake without a Makefile"

(cd "$copy" && tools/package deb) >"$work/out" 2>&1
status=$?
[ "$status" -eq 0 ] || { cat "$work/out"; fail "tools/package after a half-way configure exited $status"; }
debs=("$build"/packages/quillverantix_*.deb)
[ -f "${debs[0]}" ] || fail "tools/package after a half-way configure left no .deb"

if [ "$failures" -ne 0 ]; then
  echo "package_tool: $failures check(s) failed"
  exit 1
fi
echo "package_tool: tools/package stops on a failed configure and recovers from a half-way one"
