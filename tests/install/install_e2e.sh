#!/usr/bin/env bash
# What `cmake --install` gives a user: exactly the expected files, the
# program found on PATH converting a file end to end, also as the lower-case
# quillverantix, the licence, and both compressed man pages in section 1
# (the program's under both names), rendering without a warning.
#   install_e2e.sh <build folder>
set -uo pipefail
source "$(dirname "$0")/../e2e/common.sh"
build=$1
source "$(dirname "$0")/installed_tree.sh"

expected_files='./bin/Quillverantix
./bin/quillverantix
./bin/quillverantix-sendto
./share/Thunar/sendto/quillverantix-data-url.desktop
./share/Thunar/sendto/quillverantix.desktop
./share/doc/quillverantix/changelog.gz
./share/doc/quillverantix/copyright
./share/kio/servicemenus/quillverantix-data-url.desktop
./share/kio/servicemenus/quillverantix.desktop
./share/man/man1/Quillverantix.1.gz
./share/man/man1/quillverantix-sendto.1.gz
./share/man/man1/quillverantix.1.gz
./share/nemo/actions/quillverantix-data-url.nemo_action
./share/nemo/actions/quillverantix.nemo_action
./share/quillverantix/nautilus-script
./share/quillverantix/nautilus-script-data-url'
actual_files=$(cd "$prefix" && find . -type f -o -type l | LC_ALL=C sort)
[ "$actual_files" = "$expected_files" ] ||
  fail "installed files differ:$(diff <(echo "$expected_files") <(echo "$actual_files"))"
# Programs, and the service menu, which Dolphin trusts outside the system's
# folders only when it is executable.
for program in bin/Quillverantix bin/quillverantix-sendto \
               share/quillverantix/nautilus-script \
               share/quillverantix/nautilus-script-data-url \
               share/kio/servicemenus/quillverantix.desktop \
               share/kio/servicemenus/quillverantix-data-url.desktop; do
  [ -x "$prefix/$program" ] || fail "$program is not executable"
done

# The lower-case command and its man page: links to the program's, beside
# them.
for link in bin/quillverantix:Quillverantix \
            share/man/man1/quillverantix.1.gz:Quillverantix.1.gz; do
  [ "$(readlink "$prefix/${link%%:*}")" = "${link#*:}" ] ||
    fail "${link%%:*} is not a link to ${link#*:}: $(ls -l "$prefix/${link%%:*}" 2>&1)"
done

# The installed program, found on PATH, on a file with every byte value.
mkdir "$work/files"
{ for byte in $(seq 0 255); do printf "\\$(printf %o "$byte")"; done
  head -c 100000 /dev/urandom; } >"$work/files/all bytes.bin"
(cd "$work/files" && PATH="$prefix/bin:$PATH" Quillverantix "all bytes.bin" \
  >"$work/stdout" </dev/null)
status=$?
[ "$status" -eq 0 ] || fail "installed program exited $status"
printf -v expected '%sInFile: all bytes.bin\nOutFile: all bytes.TXT\n\n%s\n' \
  "$linux_banner" "$copied"
cmp -s "$work/stdout" <(printf '%s' "$expected") || fail "installed program: output differs"
cmp -s "$work/files/all bytes.TXT" <(base64 -w0 "$work/files/all bytes.bin") ||
  fail "installed program: .TXT differs from base64 -w0"
cmp -s <(clipboard) "$work/files/all bytes.TXT" || fail "installed program: clipboard differs"
# The same through the lower-case command, which Linux users type.
rm "$work/files/all bytes.TXT"
(cd "$work/files" && PATH="$prefix/bin:$PATH" quillverantix "all bytes.bin" \
  >"$work/stdout" </dev/null)
status=$?
[ "$status" -eq 0 ] || fail "installed quillverantix exited $status"
cmp -s "$work/stdout" <(printf '%s' "$expected") || fail "installed quillverantix: output differs"
cmp -s "$work/files/all bytes.TXT" <(base64 -w0 "$work/files/all bytes.bin") ||
  fail "installed quillverantix: .TXT differs from base64 -w0"

# Started without an argument from this prefix, under either name, its
# usage screen names this installation's entries.
for name in Quillverantix quillverantix; do
  screen=$("$prefix/bin/$name" </dev/null 2>&1)
  grep -qxF "This copy's entries are below $prefix/share:" <<<"$screen" ||
    fail "$name's usage screen does not name $prefix/share: $screen"
done

# The licence: LICENSE's permission text in Debian's machine-readable form.
copyright=$prefix/share/doc/quillverantix/copyright
sed -n 's/^ //p' "$copyright" | sed 's/^\.$//' >"$work/license-text"
diff -q "$work/license-text" <(sed -n '/^Permission/,$p' "$(dirname "$0")/../../LICENSE") >/dev/null &&
  grep -qx 'Copyright: 2026 The Quillverantix team' "$copyright" ||
  fail "share/doc/quillverantix/copyright does not hold LICENSE"

# The man pages: compressed, found in section 1 below the prefix, rendered
# without a warning from groff.
for name in Quillverantix quillverantix quillverantix-sendto; do
  page="$prefix/share/man/man1/$name.1.gz"
  warnings=$(zcat "$page" | groff -man -Tutf8 -ww -z 2>&1)
  [ -z "$warnings" ] || fail "$name.1: man page warnings: $warnings"
  rendered=$(MANWIDTH=80 man -M "$prefix/share/man" 1 "$name" 2>&1)
  heading=$(tr '[:lower:]' '[:upper:]' <<<"$name")
  [[ $rendered == *"$heading(1)"* && $rendered == *"EXIT STATUS"* ]] ||
    fail "man -M <prefix>/share/man 1 $name did not show the page: ${rendered:0:200}"
done

finish installation
