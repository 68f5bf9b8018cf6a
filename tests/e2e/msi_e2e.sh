#!/usr/bin/env bash
# End-to-end: the Windows Installer package under Wine. Installs it into the
# test prefix without administrator rights, checks what it put where (the
# programs, the Send To entry in the folder that the usage screen names, the
# entry in the list of installed programs), converts a file with each
# installed program, replaces an older version, and uninstalls, which must
# leave the prefix's user folders and the registry as they were.
#   msi_e2e.sh <package.msi> <build folder> <BuildMsi.cmake> <.wxs>
# The build folder, the script and the source make an older version of the
# package for the upgrade. The Wine session is the caller's; the Wine loader
# is $WINE.
set -uo pipefail
source "$(dirname "$0")/common.sh"

wine=${WINE:-wine}
msi=$(realpath "$1")
build=$(realpath "$2")
build_msi=$(realpath "$3")
wxs=$(realpath "$4")
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
quiet() { "$@" </dev/null >/dev/null 2>&1; }

msiexec() { quiet "$wine" msiexec "$@" /qn; }
# reg_value <key> <name>: the value's data, or nothing.
reg_value() {
  "$wine" reg query "$1" /v "$2" </dev/null 2>/dev/null | tr -d '\r' |
    sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}
reg_has() { quiet "$wine" reg query "$1"; }
product_code() { msiinfo export "$1" Property | tr -d '\r' | awk '$1 == "ProductCode" {print $2}'; }
uninstall_key() { printf 'HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\%s' "$1"; }
own_key='HKCU\Software\Quillverantix'
# Every file and folder below the users' folders and the installer cache,
# but the temporary folders, which other programs use meanwhile.
snapshot() {
  (cd "$WINEPREFIX/drive_c" && find users windows/Installer | grep -v '/Temp\(/\|$\)' | LC_ALL=C sort)
}
unix_path() { "$wine" winepath -u "$1" </dev/null 2>/dev/null | tr -d '\r'; }

product=$(product_code "$msi")
[ -n "$product" ] || { echo "no ProductCode in $msi"; exit 1; }
msiexec /x "$(winpath "$msi")"  # a leftover of an earlier, broken run
# The user's SendTo folder holds nothing but the package's entries while
# they are installed (a new profile's, Wine's, is empty): the package did
# not create it, and the uninstall must leave it. What it held is put aside
# meanwhile.
app_data=$("$wine" cmd /c echo %APPDATA% </dev/null 2>/dev/null | tr -d '\r\n')
send_to=$(unix_path "$app_data\\Microsoft\\Windows\\SendTo")
[ -n "$send_to" ] || { echo "no SendTo folder path"; exit 1; }
mkdir -p "$send_to" "$work/send-to-aside"
cp -a "$send_to/." "$work/send-to-aside/"
find "$send_to" -mindepth 1 -delete
trap 'mkdir -p "$send_to"; cp -a "$work/send-to-aside/." "$send_to/"; rm -rf "$work"' EXIT
snapshot >"$work/before"

# --- Install ---------------------------------------------------------------
msiexec /i "$(winpath "$msi")" || fail "msiexec /i exited $?"
local_app_data=$("$wine" cmd /c echo %LOCALAPPDATA% </dev/null 2>/dev/null | tr -d '\r\n')
installed_win="$local_app_data\\Programs\\Quillverantix"
installed=$(unix_path "$installed_win")
for file in Quillverantix.exe QuillverantixSendTo.exe README.txt; do
  [ -f "$installed/$file" ] || fail "not installed: $installed_win\\$file"
done

# The list of installed programs: name, version, maker, and uninstallable.
key=$(uninstall_key "$product")
[ "$(reg_value "$key" DisplayName)" = Quillverantix ] || fail "no DisplayName Quillverantix under $key"
[ "$(reg_value "$key" DisplayVersion)" = 1.0.0.1 ] || fail "DisplayVersion is not 1.0.0.1"
[ "$(reg_value "$key" Publisher)" = "The Quillverantix team" ] || fail "Publisher is not the maker"
reg_value "$key" UninstallString | grep -qi "msiexec.exe /x$product" ||
  fail "no UninstallString for $product"

# The Send To entry sits in the folder that the usage screen prints, and
# points at the installed companion.
screen=$(setsid -w timeout 60 "$wine" "$installed/Quillverantix.exe" </dev/null 2>/dev/null | tr -d '\r')
sendto_win=$(awk 'found && NF {print; exit} /^The SendTo folder is here/ {found = 1}' <<<"$screen")
[ -n "$sendto_win" ] || fail "the usage screen names no SendTo folder"
link=$(unix_path "$sendto_win")/Quillverantix.lnk
if [ -f "$link" ]; then
  mapfile -t target < <(/usr/bin/python3 "$here/shell_link.py" "$link")
  [ "${target[0],,}" = "${installed_win,,}\\quillverantixsendto.exe" ] ||
    fail "the Send To entry points at '${target[0]}', not the installed companion"
  [ "${target[1],,}" = "${installed_win,,}\\" ] ||
    fail "the Send To entry starts in '${target[1]}'"
else
  fail "no Quillverantix.lnk in $sendto_win"
fi
# The second entry starts the same companion with --data-url.
url_link=$(unix_path "$sendto_win")/"Quillverantix (data URL).lnk"
if [ -f "$url_link" ]; then
  mapfile -t target < <(/usr/bin/python3 "$here/shell_link.py" "$url_link")
  [ "${target[0],,}" = "${installed_win,,}\\quillverantixsendto.exe" ] ||
    fail "the data: URL entry points at '${target[0]}', not the installed companion"
  [ "${target[2]}" = "--data-url" ] ||
    fail "the data: URL entry's arguments are '${target[2]}', not --data-url"
else
  fail "no 'Quillverantix (data URL).lnk' in $sendto_win"
fi

# Each installed program converts a file; the companion as Send To starts
# it, with the file's full path.
printf 'Man' >"$work/by program.bin"
(cd "$work" && quiet "$wine" "$installed/Quillverantix.exe" "by program.bin") ||
  fail "the installed Quillverantix.exe did not convert"
[ "$(cat "$work/by program.TXT" 2>/dev/null)" = TWFu ] || fail "by program.TXT missing or wrong"
printf 'Many' >"$work/by send to.bin"
quiet "$wine" "$installed/QuillverantixSendTo.exe" "$(winpath "$work/by send to.bin")" ||
  fail "the installed QuillverantixSendTo.exe did not convert"
[ "$(cat "$work/by send to.TXT" 2>/dev/null)" = TWFueQ== ] || fail "by send to.TXT missing or wrong"
printf 'p{}' >"$work/style.css"
quiet "$wine" "$installed/QuillverantixSendTo.exe" --data-url "$(winpath "$work/style.css")" ||
  fail "the installed QuillverantixSendTo.exe --data-url failed"
[ ! -e "$work/style.TXT" ] || fail "--data-url wrote style.TXT"

# --- Upgrade ---------------------------------------------------------------
# An older version installed first is replaced, not joined: one entry in
# the list, the newer one.
msiexec /x "$(winpath "$msi")" || fail "msiexec /x exited $?"
if cmake -D BUILD_DIR="$build" -D WXS="$wxs" -D MSI="$work/old.msi" -D ARCH="$(
     msiinfo suminfo "$msi" | sed -n 's/^Template: \(x64\|Intel\);.*/\1/p' | sed 's/Intel/x86/')" \
     -D VERSION=1.0.0.0 -D WIXL="$(command -v wixl)" -P "$build_msi" >"$work/old.log" 2>&1; then
  old=$(product_code "$work/old.msi")
  msiexec /i "$(winpath "$work/old.msi")" || fail "installing 1.0.0.0 exited $?"
  [ "$(reg_value "$(uninstall_key "$old")" DisplayVersion)" = 1.0.0.0 ] ||
    fail "1.0.0.0 is not in the list of installed programs"
  msiexec /i "$(winpath "$msi")" || fail "upgrading exited $?"
  ! reg_has "$(uninstall_key "$old")" || fail "1.0.0.0 is still installed after the upgrade"
  [ "$(reg_value "$key" DisplayVersion)" = 1.0.0.1 ] || fail "1.0.0.1 is not installed after the upgrade"
  [ -f "$link" ] && [ -f "$url_link" ] && [ -f "$installed/QuillverantixSendTo.exe" ] ||
    fail "the upgrade lost files"
else
  cat "$work/old.log"
  fail "could not build the older package"
  msiexec /i "$(winpath "$msi")"
fi

# --- A rebuild at the same version -----------------------------------------
# Another build of 1.0.0.1 (here from a changed source) is another product,
# which replaces the installed one; installing the first again replaces it
# in turn.
sed 's|</Wix>|<!-- rebuilt --></Wix>|' "$wxs" >"$work/rebuilt.wxs"
if cmake -D BUILD_DIR="$build" -D WXS="$work/rebuilt.wxs" -D MSI="$work/same.msi" -D ARCH="$(
     msiinfo suminfo "$msi" | sed -n 's/^Template: \(x64\|Intel\);.*/\1/p' | sed 's/Intel/x86/')" \
     -D VERSION=1.0.0.1 -D WIXL="$(command -v wixl)" -P "$build_msi" >"$work/same.log" 2>&1; then
  same=$(product_code "$work/same.msi")
  [ "$same" != "$product" ] || fail "a rebuild at the same version has the same product code"
  msiexec /i "$(winpath "$work/same.msi")" || fail "installing the rebuild exited $?"
  [ "$(reg_value "$(uninstall_key "$same")" DisplayVersion)" = 1.0.0.1 ] ||
    fail "the rebuild is not in the list of installed programs"
  ! reg_has "$key" || fail "the first build is still installed beside the rebuild"
  msiexec /i "$(winpath "$msi")" || fail "installing the first build again exited $?"
  ! reg_has "$(uninstall_key "$same")" || fail "the rebuild is still installed"
  [ "$(reg_value "$key" DisplayVersion)" = 1.0.0.1 ] || fail "the first build is not installed again"
  [ -f "$link" ] && [ -f "$installed/QuillverantixSendTo.exe" ] ||
    fail "replacing the rebuild lost files"
else
  cat "$work/same.log"
  fail "could not build the rebuild"
fi

# Both programs' File rows carry their version; the text file has none.
versions=$(msiinfo export "$msi" File | tr -d '\r' | awk -F'\t' 'NR > 3 {print $1 "=" $5}' | sort | paste -sd' ')
[ "$versions" = "Quillverantix.exe=1.0.0.1 QuillverantixSendTo.exe=1.0.0.1 README.txt=" ] ||
  fail "the File rows' versions: $versions"

# --- Uninstall -------------------------------------------------------------
msiexec /x "$(winpath "$msi")" || fail "msiexec /x exited $?"

# --- Scope -----------------------------------------------------------------
# ALLUSERS would register this per-user package for the whole machine: the
# installation is refused and leaves nothing.
msiexec /i "$(winpath "$msi")" ALLUSERS=1 && fail "ALLUSERS=1 was not refused"
[ ! -e "$installed/Quillverantix.exe" ] || fail "ALLUSERS=1 installed the programs"
! reg_has "$key" || fail "ALLUSERS=1 registered the package"
snapshot >"$work/after"
diff "$work/before" "$work/after" >"$work/left" || fail "uninstalling left: $(cat "$work/left")"
! reg_has "$key" || fail "still in the list of installed programs"
! reg_has "$own_key" || fail "$own_key is left"

finish "installer"
