#!/usr/bin/env bash
# End-to-end: runs the Linux program on real files in a temporary folder and
# compares its exact output, the .TXT file and the X11 clipboard with an
# independent encoder (coreutils base64). Starts its own X server, so runs in
# parallel never share a clipboard.
#   linux_e2e.sh <path to Quillverantix> <a dynamically linked build of it>
#                <path to the stop_at library>
set -uo pipefail
source "$(dirname "$0")/common.sh"

program=$(realpath "$1")
dynamic_program=$(realpath "$2")
stop_at=$(realpath "$3")
work=$(mktemp -d)
xvfb_pid=

cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  mountpoint -q "$work/full" 2>/dev/null && umount "$work/full"
  rm -rf "$work"
}
trap cleanup EXIT

# The program's messages as they end on Linux: every one on a line of its
# own, the clipboard's too.
copied_line=$copied$'\n'
not_copied_line=$not_copied$'\n'

# run <expected status> <input path shown> <output path shown>
#     <expected stdout after the path lines> <args...>
# Runs in $work/files; leaves the output in $work/stdout, standard error in
# $work/stderr.
run() {
  local status=$1 expected
  printf -v expected 'InFile: %s\nOutFile: %s\n\n%s' "$2" "$3" "$4"
  shift 4
  (cd "$work/files" && "$program" "$@" >"$work/stdout" 2>"$work/stderr" </dev/null)
  local actual=$?
  [ "$actual" -eq "$status" ] || fail "$* exited $actual, expected $status"
  if ! cmp -s "$work/stdout" <(printf '%s%s' "$linux_banner" "$expected"); then
    fail "$*: output differs"
    diff <(od -c "$work/stdout") <(printf '%s%s' "$linux_banner" "$expected" | od -c) | head -5
  fi
}



clipboard() { xclip -selection clipboard -o 2>/dev/null; }

# cause <name> <reason>: the last run's standard error was the one line
# that names the file and why it failed.
cause() {
  local line="Quillverantix: $1: $2"
  cmp -s "$work/stderr" <(printf '%s\n' "$line") ||
    fail "cause of $1: '$(cat "$work/stderr")', expected '$line'"
}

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
no_file='No such file or directory'
run 1 missing.png missing.TXT "$open_failed" missing.png
cause missing.png "$no_file"
run 1 '' .TXT "$open_failed" ""
cause '' "$no_file"
mkdir "$work/files/folder.d"
run 1 folder.d folder.TXT "$open_failed" folder.d
cause folder.d 'Is a directory'
# Longer than any path the system takes: carried whole, refused at the open.
long=$(printf 'd%.0s' $(seq 5000))/x.png
run 1 "$long" "${long%.png}.TXT" "$open_failed" "$long"
cause "$long" 'File name too long'
mkfifo "$work/files/pipe.fifo"
run 1 pipe.fifo pipe.TXT "$open_failed" pipe.fifo
cause pipe.fifo 'Not a regular file'
# An option is taken for a file, and told that there are none; a file whose
# name starts with "-" converts.
no_options='(Quillverantix takes no options: the argument is the file to convert; see man Quillverantix)'
for option in --help -h -; do
  run 1 "$option" "$option.TXT" "$open_failed" "$option"
  cause "$option" "$no_file $no_options"
done
printf 'Man' >"$work/files/-v.bin"
run 0 -v.bin -v.TXT "$copied_line" -v.bin
[ ! -s "$work/stderr" ] || fail "-v.bin: standard error: $(cat "$work/stderr")"

# The output path names a folder: the clipboard is filled all the same.
printf 'Many' >"$work/files/blocked.jpg"
mkdir "$work/files/blocked.TXT"
run 1 blocked.jpg blocked.TXT "$copied_line$create_failed" blocked.jpg
cause blocked.TXT 'Is a directory'
[ "$(clipboard)" = "TWFueQ==" ] || fail "blocked: clipboard not filled"

# The input's name fits, the output's, longer by its ".TXT", does not.
longest=$(printf 'n%.0s' $(seq 253)).c
printf 'Man' >"$work/files/$longest"
run 1 "$longest" "${longest%.c}.TXT" "$copied_line$create_failed" "$longest"
cause "${longest%.c}.TXT" 'File name too long'

# The output would be the input itself, directly or through a link.
for name in notes.TXT linked.txt; do
  printf 'precious' >"$work/files/notes.TXT"
  ln -sf notes.TXT "$work/files/linked.TXT"
  printf 'x' >"$work/files/linked.txt"
  [ "$name" = linked.txt ] && ln -f "$work/files/notes.TXT" "$work/files/linked.txt"
  base=${name%.*}
  run 1 "$name" "$base.TXT" "$copied_line$create_failed" "$name"
  cause "$base.TXT" 'Permission denied'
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
  (cd "$work/full" && "$program" sound.wav >"$work/stdout" 2>"$work/stderr" </dev/null)
  status=$?
  printf -v expected '%sInFile: sound.wav\nOutFile: sound.TXT\n\n%sError while writing file\n\n' "$linux_banner" "$copied_line"
  [ "$status" -eq 1 ] || fail "full disk exited $status"
  cmp -s "$work/stdout" <(printf '%s' "$expected") || fail "full disk: output differs"
  cause sound.TXT 'No space left on device'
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
  # A file of several blocks: the disk has room for the input and the text
  # of its first blocks, but not for all of it.
  mount -t tmpfs -o size=10m tmpfs "$work/full"
  head -c $((6 * 1024 * 1024)) /dev/urandom >"$work/full/movie.bin"
  printf 'previous' >"$work/full/movie.TXT"
  (cd "$work/full" && "$program" movie.bin >"$work/stdout" 2>"$work/stderr" </dev/null)
  status=$?
  printf -v expected '%sInFile: movie.bin\nOutFile: movie.TXT\n\n%sError while writing file\n\n' "$linux_banner" "$copied_line"
  [ "$status" -eq 1 ] || fail "full disk, several blocks: exited $status"
  cmp -s "$work/stdout" <(printf '%s' "$expected") || fail "full disk, several blocks: output differs"
  cause movie.TXT 'No space left on device'
  [ "$(cat "$work/full/movie.TXT")" = previous ] || fail "full disk, several blocks: .TXT changed"
  [ "$(ls -A "$work/full" | wc -l)" -eq 2 ] || fail "full disk, several blocks: left $(ls -A "$work/full")"
  # A read-only file system: neither a new .TXT made nor an old one replaced.
  rm "$work/full/movie.bin"
  printf 'Man' >"$work/full/small.bin"
  printf 'Man' >"$work/full/movie.bin"
  mount -o remount,ro "$work/full"
  for name in small movie; do
    (cd "$work/full" && "$program" "$name.bin" >"$work/stdout" 2>"$work/stderr" </dev/null)
    status=$?
    printf -v expected '%sInFile: %s.bin\nOutFile: %s.TXT\n\n%s%s' "$linux_banner" "$name" "$name" "$copied_line" "$create_failed"
    [ "$status" -eq 1 ] || fail "read-only file system, $name: exited $status"
    cmp -s "$work/stdout" <(printf '%s' "$expected") || fail "read-only file system, $name: output differs"
    cause "$name.TXT" 'Read-only file system'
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

# A file longer than the longest that can be converted (3,221,225,463
# bytes) is refused before anything is read or changed, as a file whose
# length cannot be had. Sparse, so that the disk holds none of it.
printf 'untouched' | xclip -selection clipboard -in
printf 'previous' >"$work/files/huge.TXT"
for length in 3221225464 $((4 * 1024 * 1024 * 1024 - 10)); do
  truncate -s "$length" "$work/files/huge.bin"
  run 1 huge.bin huge.TXT $'Error while reading file\n\n' huge.bin
  cause huge.bin 'larger than the largest file that converts (3,221,225,463 bytes)'
  [ "$(cat "$work/files/huge.TXT")" = previous ] || fail "$length bytes: .TXT changed"
  [ "$(clipboard)" = untouched ] || fail "$length bytes: clipboard changed"
done
rm "$work/files/huge.bin" "$work/files/huge.TXT"

# A file with more to read than its size says (/proc reports none) is a
# read error, not an empty text.
# The clipboard helper, started while the file is read, is ended without
# touching the clipboard.
printf 'untouched' | xclip -selection clipboard -in
ln -s /proc/version "$work/files/ver.p"
run 1 ver.p ver.TXT $'Error reading file\n' ver.p
cause ver.p 'changed while it was read'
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

# Started with standard descriptors closed, the run never hands their
# numbers to a file of its own: its console text goes nowhere, and the .TXT
# holds the text alone.
head -c 100000 /dev/urandom >"$work/files/closed.bin"
for closing in '>&-' '>&- 2>&-' '<&- >&- 2>&-' '<&-' '2>&-'; do
  rm -f "$work/files/closed.TXT"
  printf 'previous' | xclip -selection clipboard -in
  (cd "$work/files" && eval "exec \"\$program\" closed.bin >/dev/null $closing")
  status=$?
  [ "$status" -eq 0 ] || fail "closed ($closing): exited $status"
  cmp -s "$work/files/closed.TXT" <(base64 -w0 "$work/files/closed.bin") ||
    fail "closed ($closing): .TXT differs from base64 -w0"
  cmp -s <(clipboard) <(base64 -w0 "$work/files/closed.bin") ||
    fail "closed ($closing): clipboard differs"
done

# A symbolic link as the .TXT in a sticky, world-writable folder (like
# /tmp) is followed only when its owner is the user who runs the program
# or the folder's owner, whatever the machine's fs.protected_symlinks says:
# anyone may plant a link there. Needs root, to give files any owner.
if [ "$(id -u)" -eq 0 ]; then
  me=$(id -u)
  # folder mode, folder owner, link owner, followed?
  while read -r mode folder_owner link_owner followed; do
    case_name="folder $mode of $folder_owner, link of $link_owner"
    shared=$work/shared
    rm -rf "$shared" "$work/thesis.txt"
    mkdir "$shared"
    printf 'thesis' >"$work/thesis.txt"
    printf 'Man' >"$shared/photo.jpg"
    ln -s "$work/thesis.txt" "$shared/photo.TXT"
    chown -h "$link_owner" "$shared/photo.TXT"
    chown "$folder_owner" "$shared"
    chmod "$mode" "$shared"
    (cd "$shared" && "$program" photo.jpg >"$work/stdout" </dev/null)
    status=$?
    if [ "$followed" = yes ]; then
      [ "$status" -eq 0 ] || fail "$case_name: exited $status"
      [ "$(cat "$work/thesis.txt")" = TWFu ] || fail "$case_name: target not replaced"
    else
      printf -v expected '%sInFile: photo.jpg\nOutFile: photo.TXT\n\n%sCan not create output file\n' "$linux_banner" "$copied_line"
      [ "$status" -eq 1 ] || fail "$case_name: exited $status"
      cmp -s "$work/stdout" <(printf '%s' "$expected") || fail "$case_name: output differs"
      [ "$(cat "$work/thesis.txt")" = thesis ] || fail "$case_name: target replaced"
    fi
    [ -L "$shared/photo.TXT" ] || fail "$case_name: link replaced"
  done <<EOF
1777 12345 23456 no
1777 $me 23456 no
1777 12345 $me yes
1777 12345 12345 yes
0777 12345 23456 yes
1775 12345 23456 yes
EOF
  rm -rf "$work/shared" "$work/thesis.txt"
else
  echo "note: not root; links in shared folders not checked"
fi

# A .TXT planted in a sticky folder by a third user (neither the runner nor
# the folder's owner) is never replaced, whatever the machine's
# fs.protected_regular says: anyone may plant a file there for another's
# text. One that is replaced, and was another user's, grants nobody more
# than the runner's umask lets it: it stays that user's only where the
# umask lets everyone read. Root's secret is the input.
if [ "$(id -u)" -eq 0 ]; then
  # folder mode, folder owner, .TXT owner, umask, then the new .TXT's
  # "owner mode", or "refused"
  while read -r mode folder_owner file_owner mask outcome; do
    case_name="folder $mode of $folder_owner, .TXT of $file_owner, umask $mask"
    shared=$work/shared
    rm -rf "$shared"
    mkdir "$shared"
    printf 'Man' >"$shared/rootsecret.png"
    chmod 600 "$shared/rootsecret.png"
    printf 'planted' >"$shared/rootsecret.TXT"
    chown "$file_owner" "$shared/rootsecret.TXT"
    chmod 666 "$shared/rootsecret.TXT"
    chown "$folder_owner" "$shared"
    chmod "$mode" "$shared"
    (cd "$shared" && umask "$mask" && exec env -u DISPLAY "$program" rootsecret.png \
      >"$work/stdout" 2>/dev/null </dev/null)
    status=$?
    [ "$status" -eq 1 ] || fail "$case_name: exited $status"
    if [ "$outcome" = refused ]; then
      printf -v expected '%sInFile: rootsecret.png\nOutFile: rootsecret.TXT\n\n%sCan not create output file\n' "$linux_banner" "$not_copied_line"
      cmp -s "$work/stdout" <(printf '%s' "$expected") || fail "$case_name: output differs"
      [ "$(cat "$shared/rootsecret.TXT")" = planted ] || fail "$case_name: replaced"
    else
      [ "$(cat "$shared/rootsecret.TXT")" = TWFu ] || fail "$case_name: not replaced"
      [ "$(stat -c '%u %a' "$shared/rootsecret.TXT")" = "$outcome" ] ||
        fail "$case_name: $(stat -c '%u %a' "$shared/rootsecret.TXT"), expected $outcome"
    fi
    [ "$(ls -A "$shared" | wc -l)" -eq 2 ] || fail "$case_name: left $(ls -A "$shared")"
  done <<EOF
1777 12345 23456 077 refused
1777 12345 23456 022 refused
1770 12345 23456 022 refused
1777 $me 23456 022 refused
1777 23456 23456 077 $me 600
1777 23456 23456 022 23456 644
1777 12345 $me 077 $me 666
0777 12345 23456 077 $me 600
0777 12345 23456 022 23456 644
EOF
  rm -rf "$work/shared"
fi

# Another user's files are never opened where they may not be replaced or
# removed: opening one could wait on that user's lease (a write lease stalls
# any open of the file until the system's lease-break-time, 45 s). Here the
# test user plants, in a folder like /tmp, files holding such a lease: a
# hidden name of the .TXT (a leftover, never removed, by root either, nor a
# plain one beside it) or the .TXT itself (refused). The run, by root, must
# end without breaking the lease or removing anything of theirs.
if [ "$(id -u)" -eq 0 ] && user=$(ensure_test_user); then
  # Holds a write lease on its file until told to report it: F_WRLCK while
  # unbroken. A break starts with SIGIO, which it ignores.
  holder='
import fcntl, os, signal, sys
signal.signal(signal.SIGIO, signal.SIG_IGN)
fd = os.open(sys.argv[1], os.O_RDONLY)
try:
    fcntl.fcntl(fd, 1024, fcntl.F_WRLCK)  # F_SETLEASE
except OSError:
    print("no leases", flush=True)
    sys.exit()
print("held", flush=True)
sys.stdin.readline()
print("unbroken" if fcntl.fcntl(fd, 1025) == fcntl.F_WRLCK else "broken", flush=True)
'
  shared=$work/leased
  chmod 711 "$work"
  # the leased file, the run's message lines after its path lines
  for case in ".x.TXT.ABCDEF.part $not_copied_line" \
              "x.TXT $not_copied_line$create_failed"; do
    read -r leased _ <<<"$case"
    lines=${case#* }
    rm -rf "$shared"
    mkdir "$shared"
    chmod 1777 "$shared"
    printf 'Man' >"$shared/x.png"
    runuser -u "$user" -- sh -c 'for name; do printf attacker >"$name"; done' - \
      "$shared/$leased" "$shared/.x.TXT.GHIJKL.part"
    mkfifo "$work/lease.in" "$work/lease.out"
    runuser -u "$user" -- python3 -c "$holder" "$shared/$leased" \
      <"$work/lease.in" >"$work/lease.out" &
    holder_pid=$!
    exec 5>"$work/lease.in" 6<"$work/lease.out"
    read -r -t 10 held <&6
    if [ "$held" = "no leases" ]; then
      echo "note: no leases on this file system; leased files not checked"
    elif [ "$held" != held ]; then
      fail "leased $leased: the lease was not taken"
    else
      printf -v expected '%sInFile: x.png\nOutFile: x.TXT\n\n%s' "$linux_banner" "$lines"
      (cd "$shared" && exec timeout 20 env -u DISPLAY "$program" x.png \
        >"$work/stdout" 2>/dev/null </dev/null)
      status=$?
      [ "$status" -eq 1 ] || fail "leased $leased: exited $status"
      cmp -s "$work/stdout" <(printf '%s' "$expected") || fail "leased $leased: output differs"
      echo report >&5
      read -r -t 10 lease <&6
      [ "$lease" = unbroken ] || fail "leased $leased: the lease is ${lease:-gone}"
      for name in "$leased" .x.TXT.GHIJKL.part; do
        [ "$(cat "$shared/$name" 2>/dev/null)" = attacker ] || fail "leased $leased: another user's $name was changed"
      done
      if [ "$leased" != x.TXT ]; then
        [ "$(cat "$shared/x.TXT" 2>/dev/null)" = TWFu ] || fail "leased $leased: .TXT not written"
      fi
    fi
    exec 5>&- 6<&-
    kill "$holder_pid" 2>/dev/null
    wait "$holder_pid" 2>/dev/null
    rm -f "$work/lease.in" "$work/lease.out"
  done
  rm -rf "$shared"
  chmod 700 "$work"
else
  echo "note: not root; another user's leased files not checked"
fi

# The replaced .TXT keeps its ACL and extended attributes, and never grants
# anyone more than the old one did: run by a user who cannot keep the old
# file's group, the new group gets only what everyone had, and an ACL that
# cannot be kept that way makes the run refuse.
if command -v setfacl >/dev/null && [ "$(id -u)" -eq 0 ]; then
  printf 'Man' >"$work/files/tagged.bin"
  printf 'old' >"$work/files/tagged.TXT"
  chmod 640 "$work/files/tagged.TXT"
  setfacl -m u:nobody:rw "$work/files/tagged.TXT"
  setfattr -n user.tag -v blue "$work/files/tagged.TXT"
  acl_before=$(getfacl -cp "$work/files/tagged.TXT")
  run 0 tagged.bin tagged.TXT "$copied_line" tagged.bin
  [ "$(cat "$work/files/tagged.TXT")" = TWFu ] || fail "tagged: not replaced"
  [ "$(getfacl -cp "$work/files/tagged.TXT")" = "$acl_before" ] ||
    fail "tagged: ACL changed: $(getfacl -cp "$work/files/tagged.TXT" | tr '\n' ' ')"
  [ "$(getfattr --only-values -n user.tag "$work/files/tagged.TXT" 2>/dev/null)" = blue ] ||
    fail "tagged: extended attribute lost"

  # The file is the user's, its group one the user is not in.
  shared=$work/group
  mkdir "$shared"
  run_unprivileged_in "$shared"
  chmod 711 "$work"
  cp "$program" "$work/program-copy"
  chmod 755 "$work/program-copy"
  printf 'Man' >"$shared/g.bin"
  chmod 644 "$shared/g.bin"
  # ACL?, then the new file's mode, or "refused"
  while read -r acl outcome; do
    printf 'old' >"$shared/g.TXT"
    chown "$user:root" "$shared/g.TXT"
    chmod 660 "$shared/g.TXT"
    [ "$acl" = acl ] && setfacl -m u:nobody:r "$shared/g.TXT"
    (cd "$shared" && "${as_user[@]}" env -u DISPLAY "$work/program-copy" g.bin \
      >"$work/stdout" </dev/null)
    status=$?
    [ "$status" -eq 1 ] || fail "other group, $acl: exited $status"
    if [ "$outcome" = refused ]; then
      printf -v expected '%sInFile: g.bin\nOutFile: g.TXT\n\n%sCan not create output file\n' "$linux_banner" "$not_copied_line"
      cmp -s "$work/stdout" <(printf '%s' "$expected") || fail "other group, $acl: output differs"
      [ "$(cat "$shared/g.TXT")" = old ] || fail "other group, $acl: replaced"
    else
      [ "$(cat "$shared/g.TXT")" = TWFu ] || fail "other group, $acl: not replaced"
      [ "$(stat -c %a "$shared/g.TXT")" = "$outcome" ] ||
        fail "other group, $acl: mode $(stat -c %a "$shared/g.TXT"), expected $outcome"
    fi
    [ "$(find "$shared" -mindepth 1 | wc -l)" -eq 2 ] || fail "other group, $acl: left $(ls -A "$shared")"
  done <<'EOF'
none 600
acl refused
EOF
  rm -rf "$shared"
else
  echo "note: no setfacl (package acl) or not root; ACL cases not run"
fi

# A FIFO is refused without being opened: the process waiting at its other
# end, a writer on the input or a reader on the .TXT, is not released. Also
# without /proc (where it can be unmounted), which the program uses to open
# the file it looked at; a regular file is still converted there.
# waiting <pid>: whether it still waits in its open of a FIFO.
waiting() { [ "$(cat "/proc/$1/wchan" 2>/dev/null)" = wait_for_partner ]; }
mkfifo "$work/files/waiting.fifo" "$work/files/reader.TXT"
printf 'Many' >"$work/files/reader.png"
with_proc=$program
programs=("$with_proc")
# (and without a display, which it does not concern)
printf '#!/bin/sh\nexec env -u DISPLAY unshare -m sh -c %s "%s" "$@"\n' \
  "'umount -l /proc && exec \"\$0\" \"\$@\"'" "$with_proc" >"$work/without-proc"
chmod +x "$work/without-proc"
if unshare -m sh -c 'umount -l /proc' 2>/dev/null; then
  programs+=("$work/without-proc")
  printf 'Man' >"$work/files/noproc.bin"
  program=$work/without-proc
  run 1 noproc.bin noproc.TXT "$not_copied_line" noproc.bin
  [ "$(cat "$work/files/noproc.TXT")" = TWFu ] || fail "without /proc: .TXT differs"
else
  echo "note: /proc cannot be unmounted here; FIFOs checked with /proc only"
fi
# input, the FIFO, how its waiter opens it, the run's message lines
for program in "${programs[@]}"; do
  for case in "waiting.fifo waiting.fifo > $open_failed" \
              "reader.png reader.TXT < $copied_line$create_failed"; do
    read -r input fifo redirect _ <<<"$case"
    lines=${case#* * * }
    [ "$program" = "$with_proc" ] || lines=${lines/#"$copied_line"/"$not_copied_line"}
    sh -c "exec 3$redirect\"\$1\"" - "$work/files/$fifo" &
    waiter=$!
    for _ in $(seq 500); do waiting "$waiter" && break; sleep 0.01; done
    waiting "$waiter" || fail "$fifo: its other end never waited"
    run 1 "$input" "${input%.*}.TXT" "$lines" "$input"
    waiting "$waiter" || fail "$fifo: $program released the process waiting on it"
    : <>"$work/files/$fifo"  # lets it go
    wait "$waiter"
  done
done
program=$with_proc
rm "$work/files/waiting.fifo" "$work/files/reader.TXT"

# A name's control characters reach a terminal escaped, so that a name can
# neither hide the program's messages nor print false ones; to a pipe or a
# file the name's bytes go as they are, for the scripts that read them.
tricky=$'a\e[8mhidden\e[0m'
printf 'Many' >"$work/files/$tricky.png"
on_terminal=$(realpath "$(dirname "$0")/on_terminal.py")
(cd "$work/files" && /usr/bin/python3 "$on_terminal" "$program" "$tricky.png" \
  >"$work/terminal" </dev/null)
status=$?
shown='a\e[8mhidden\e[0m'
expected="InFile: $shown.png"$'\r\n'"OutFile: $shown.TXT"$'\r\n\r\n'"$copied"$'\r\n'
[ "$status" -eq 0 ] || fail "escaped name on a terminal: exited $status"
terminal=$(cat "$work/terminal"; printf x)  # kept whole, its last line end too
[[ "${terminal%x}" == *"$expected" ]] ||
  fail "escaped name on a terminal: $(od -c "$work/terminal" | tail -5)"
! grep -q $'\e' "$work/terminal" || fail "escaped name on a terminal: an escape reached it"
run 0 "$tricky.png" "$tricky.TXT" "$copied_line" "$tricky.png"
[ "$(cat "$work/files/$tricky.TXT")" = TWFueQ== ] || fail "escaped name: .TXT differs"
# The cause line is escaped where standard error is a terminal, whatever
# standard output is; to a file it has the name's bytes.
(cd "$work/files" && /usr/bin/python3 "$on_terminal" sh -c 'exec "$0" "$1" >"$2"' \
  "$program" "$tricky.gif" "$work/stdout" >"$work/terminal" </dev/null)
[ "$(cat "$work/terminal")" = "Quillverantix: $shown.gif: No such file or directory"$'\r' ] ||
  fail "cause on a terminal: $(od -c "$work/terminal" | head -5)"
grep -q -F "InFile: $tricky.gif" "$work/stdout" || fail "cause on a terminal: standard output escaped"
run 1 "$tricky.gif" "$tricky.TXT" "$open_failed" "$tricky.gif"
cause "$tricky.gif" "No such file or directory"

# Without PATH the helper is searched for in the system's default path, as
# execvp() searches.
printf 'Man' >"$work/files/nopath.bin"
(cd "$work/files" && exec env -u PATH "$program" nopath.bin >"$work/stdout" \
  2>"$work/stderr" </dev/null)
status=$?
[ "$status" -eq 0 ] || fail "PATH unset: exited $status: $(cat "$work/stderr")"
[ "$(clipboard)" = TWFu ] || fail "PATH unset: clipboard not filled"

# Only PATH's absolute entries are searched: an xclip planted in the folder
# the program runs in (under Send To, the converted file's) is never run,
# whether an empty entry (which the shell takes for that folder) or a
# relative one would name it. Beside them the real xclip is still found.
mkdir "$work/files/bin"
for planted in "$work/files/xclip" "$work/files/bin/xclip"; do
  printf '#!/bin/sh\n: >"%s"\n' "$work/planted.ran" >"$planted"
  chmod +x "$planted"
done
real_folder=$(dirname "$(command -v xclip)")
printf 'Man' >"$work/files/planted.bin"
for path in "/nonexistent:" ":/nonexistent" ".:bin" "bin" "bin:$real_folder" \
            ":$real_folder"; do
  printf 'previous' | xclip -selection clipboard -in
  (cd "$work/files" && PATH=$path exec "$program" planted.bin >"$work/stdout" \
    2>/dev/null </dev/null)
  status=$?
  [ ! -e "$work/planted.ran" ] || fail "PATH=$path: the planted xclip ran"
  rm -f "$work/planted.ran"
  if [ "${path%"$real_folder"}" != "$path" ]; then
    [ "$status" -eq 0 ] || fail "PATH=$path: exited $status"
    [ "$(clipboard)" = TWFu ] || fail "PATH=$path: clipboard not filled"
  else
    [ "$status" -eq 1 ] || fail "PATH=$path: exited $status"
    [ "$(clipboard)" = previous ] || fail "PATH=$path: clipboard changed"
  fi
done
rm -r "$work/files/xclip" "$work/files/bin"

# A process limit that leaves xclip no process for its selection server
# (ulimit -u 3: the program, xclip and the guard): xclip still exits with
# status 0, but the clipboard was never taken, and the run says so. The
# limit counts every process of the user: it holds only while the test user
# runs nothing else.
if [ "$(id -u)" -eq 0 ] && user=$(ensure_test_user) && ! pgrep -u "$user" >/dev/null; then
  limited=$work/limited
  mkdir "$limited"
  run_unprivileged_in "$limited"
  chmod 711 "$work"
  cp "$program" "$limited/program"
  printf 'Man' >"$limited/limited.bin"
  chmod 644 "$limited/limited.bin"
  # xclip alone, so that the cause line names it alone.
  mkdir "$limited/bin"
  ln -s "$(command -v xclip)" "$limited/bin/xclip"
  printf 'previous' | xclip -selection clipboard -in
  (cd "$limited" && "${as_user[@]}" bash -c 'ulimit -u 3 && PATH=$0 exec ./program limited.bin' \
    "$limited/bin" >"$work/stdout" 2>"$work/stderr" </dev/null)
  status=$?
  [ "$status" -eq 1 ] || fail "process limit: exited $status"
  cmp -s "$work/stdout" <(printf '%sInFile: limited.bin\nOutFile: limited.TXT\n\n%s' \
    "$linux_banner" "$not_copied_line") || fail "process limit: output differs"
  cause="Quillverantix: the clipboard helper failed: xclip exited with status 0 but left no process serving the clipboard"
  [ "$(cat "$work/stderr")" = "$cause" ] || fail "process limit: cause $(cat "$work/stderr")"
  [ "$(clipboard)" = previous ] || fail "process limit: the clipboard changed"
  [ "$(cat "$limited/limited.TXT")" = TWFu ] || fail "process limit: .TXT not written"
  rm -rf "$limited"
  chmod 700 "$work"
else
  echo "note: not root, or the test user runs other processes; process limit not checked"
fi

# --- Runs caught at a chosen point ---------------------------------------
# A library preloaded into the dynamically linked build stops the program
# (SIGSTOP) in the middle of its read, its write or its hand-off to the
# clipboard helper; the test signals it there, then lets it go on.
mkdir "$work/caught"
head -c $((20 * 1024 * 1024)) /dev/urandom >"$work/caught/large.bin"
base64 -w0 "$work/caught/large.bin" >"$work/large.b64"
# state <pid>: the process state letter (T when stopped), empty once gone.
state() { sed -n 's/^State:[[:space:]]*\([A-Z]\).*/\1/p' "/proc/$1/status" 2>/dev/null; }
# ended <pid>: waits up to 5 s for it to end (a zombie counts as ended).
ended() {
  for _ in $(seq 500); do [[ "$(state "$1")" =~ ^Z?$ ]] && return 0; sleep 0.01; done
  return 1
}
# leftovers: what a caught run left in its folder besides its input and
# the .TXT (a temporary, a core file).
leftovers() { find "$work/caught" -mindepth 1 ! -name large.bin ! -name large.TXT; }
# start_caught <point> <env arguments...>: starts the run on large.bin and
# waits until it stops at <point>; sets pid. False when it never got there.
start_caught() {
  local point=$1
  shift
  (cd "$work/caught" && ulimit -c 0 && LD_PRELOAD="$stop_at" STOP_AT="$point" \
    exec env "$@" "$dynamic_program" large.bin >"$work/caught.stdout" </dev/null) &
  pid=$!
  for _ in $(seq 2000); do
    [ "$(state "$pid")" = T ] && return 0
    sleep 0.005
  done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  return 1
}
# end_caught <signal>: signals the stopped run, lets it go on, waits for its
# end and sets status.
end_caught() {
  kill -"$1" "$pid"
  kill -CONT "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  status=$?
}

# Ended while it writes, the run leaves the old .TXT as it was and nothing
# else: the new file has no name until it is complete. Where the file system
# has no unnamed files (taken away here by the library), it has a hidden
# name, removed on any signal the program can catch.
for case in "unnamed TERM" "unnamed INT" "unnamed HUP" "unnamed QUIT" \
            "unnamed KILL" "named TERM" "named INT" "named HUP" "named QUIT"; do
  read -r kind signal <<<"$case"
  refuse=()
  [ "$kind" = named ] && refuse=(REFUSE_TMPFILE=1)
  printf 'previous' >"$work/caught/large.TXT"
  start_caught write -u DISPLAY "${refuse[@]}" ||
    { fail "$case while writing: the write was not reached"; continue; }
  if [ "$kind" = named ]; then
    [ -n "$(leftovers)" ] || fail "$case while writing: no temporary file"
  else
    [ -z "$(leftovers)" ] || fail "$case while writing: the new file has a name: $(leftovers)"
  fi
  end_caught "$signal"
  [ "$status" -eq $((128 + $(kill -l "$signal"))) ] || fail "$case while writing: exited $status"
  [ "$(cat "$work/caught/large.TXT")" = previous ] || fail "$case while writing: .TXT changed"
  [ -z "$(leftovers)" ] || fail "$case while writing: left $(leftovers)"
done
# Not interrupted, the named temporary takes the .TXT's place.
(cd "$work/caught" && LD_PRELOAD="$stop_at" REFUSE_TMPFILE=1 \
  "$dynamic_program" large.bin >/dev/null </dev/null)
cmp -s "$work/caught/large.TXT" "$work/large.b64" || fail "named temporary: .TXT differs"
[ -z "$(leftovers)" ] || fail "named temporary: left $(leftovers)"

# Killed in the instant between naming the finished file and putting it in
# place (or, without unnamed files, at any time while it writes), a run
# leaves it under its hidden name; the next run that writes the same .TXT
# removes it. A hidden file whose run still lives (stopped here) is never
# touched, and that run still puts it in place.
hidden() { find "$work/caught" -mindepth 1 -name '.large.TXT.??????.part'; }
for case in "unnamed rename" "named rename" "named write"; do
  read -r kind point <<<"$case"
  refuse=()
  [ "$kind" = named ] && refuse=(REFUSE_TMPFILE=1)
  printf 'previous' >"$work/caught/large.TXT"
  start_caught "$point" -u DISPLAY "${refuse[@]}" ||
    { fail "$case: the point was not reached"; continue; }
  owned=$(hidden)
  [ -n "$owned" ] || fail "$case: no hidden file while stopped"
  (cd "$work/caught" && env -u DISPLAY "$program" large.bin >/dev/null </dev/null)
  [ -n "$owned" ] && [ ! -e "$owned" ] && fail "$case: a live run's file was removed"
  kill -CONT "$pid"
  wait "$pid"
  status=$?
  [ "$status" -eq 1 ] || fail "$case: the stopped run exited $status"
  cmp -s "$work/caught/large.TXT" "$work/large.b64" || fail "$case: .TXT differs"
  [ -z "$(leftovers)" ] || fail "$case: left $(leftovers)"

  start_caught "$point" -u DISPLAY "${refuse[@]}" ||
    { fail "$case: the point was not reached"; continue; }
  end_caught KILL
  [ -n "$(hidden)" ] || fail "$case: killed, it left no hidden file"
  (cd "$work/caught" && env -u DISPLAY "$program" large.bin >/dev/null </dev/null)
  cmp -s "$work/caught/large.TXT" "$work/large.b64" ||
    fail "$case: .TXT differs after the next run"
  [ -z "$(leftovers)" ] || fail "$case: the next run left $(leftovers)"
done

# Where the .TXT looked at is gone before it is opened (on FUSE, ESTALE: a
# parallel run put its new .TXT in its place), the run looks at what the
# name holds now, rather than failing for another run's reasons.
printf 'previous' >"$work/caught/large.TXT"
(cd "$work/caught" && LD_PRELOAD="$stop_at" STALE_REOPEN=1 \
  exec env -u DISPLAY "$dynamic_program" large.bin >"$work/stdout" 2>/dev/null </dev/null)
status=$?
printf -v expected '%sInFile: large.bin\nOutFile: large.TXT\n\n%s' "$linux_banner" "$not_copied_line"
[ "$status" -eq 1 ] || fail "stale .TXT: exited $status"
cmp -s "$work/stdout" <(printf '%s' "$expected") || fail "stale .TXT: output differs"
cmp -s "$work/caught/large.TXT" "$work/large.b64" || fail "stale .TXT: .TXT differs"

# A folder on the output's path swapped for a link while the run works (by
# someone who may rename the entries of a folder above it) never redirects
# the .TXT: every step after the start is taken in the folder the run
# opened then, wherever it has gone. The runner's private .TXT stays as it
# was, and the run's own is whole in the folder it was given.
for kind in unnamed named; do
  refuse=()
  [ "$kind" = named ] && refuse=(REFUSE_TMPFILE=1)
  rm -rf "$work/swap"
  mkdir -p "$work/swap/shared/sub" "$work/swap/private"
  cp "$work/caught/large.bin" "$work/swap/shared/sub/large.bin"
  printf 'private' >"$work/swap/private/large.TXT"
  (cd "$work/swap/shared" && LD_PRELOAD="$stop_at" STOP_AT=write \
    exec env -u DISPLAY "${refuse[@]}" "$dynamic_program" sub/large.bin >/dev/null 2>&1 </dev/null) &
  pid=$!
  for _ in $(seq 2000); do [ "$(state "$pid")" = T ] && break; sleep 0.005; done
  [ "$(state "$pid")" = T ] || fail "$kind folder swapped: the write was not reached"
  mv "$work/swap/shared/sub" "$work/swap/shared/sub.old"
  ln -s ../private "$work/swap/shared/sub"
  kill -CONT "$pid"
  wait "$pid"
  status=$?
  [ "$status" -eq 1 ] || fail "$kind folder swapped: exited $status"
  [ "$(cat "$work/swap/private/large.TXT")" = private ] ||
    fail "$kind folder swapped: the private .TXT was replaced"
  [ "$(ls -A "$work/swap/private")" = large.TXT ] ||
    fail "$kind folder swapped: the private folder holds $(ls -A "$work/swap/private")"
  cmp -s "$work/swap/shared/sub.old/large.TXT" "$work/large.b64" ||
    fail "$kind folder swapped: the .TXT is not whole in the folder opened"
  [ "$(ls -A "$work/swap/shared/sub.old" | wc -l)" -eq 2 ] ||
    fail "$kind folder swapped: left $(ls -A "$work/swap/shared/sub.old")"
done
rm -rf "$work/swap"

# A folder whose entries may be added but never renamed or removed
# (chattr +a), or an old .TXT that may be neither replaced nor removed
# (+i, +a): the new file could be named there but never put in place, nor
# taken away again. The run finds that out before its file has a name, says
# "Can not create output file" and leaves the folder as it was.
printf -v expected '%sInFile: small.bin\nOutFile: small.TXT\n\n%sCan not create output file\n' \
  "$linux_banner" "$not_copied_line"
mkdir "$work/flags"
if [ "$(id -u)" -ne 0 ]; then
  echo "flags: not root, chattr cannot be tried"
elif ! chattr +a "$work/flags" 2>/dev/null; then
  echo "flags: this file system keeps no append-only flag"
else
  chattr -a "$work/flags"
  for case in "unnamed folder+a new" "unnamed folder+a old" "unnamed old+i old" \
              "unnamed old+a old" "named folder+a new" "named folder+a old"; do
    read -r kind flag old <<<"$case"
    refuse=()
    [ "$kind" = named ] && refuse=(REFUSE_TMPFILE=1)
    head -c 100000 /dev/urandom >"$work/flags/small.bin"
    [ "$old" = old ] && printf 'previous' >"$work/flags/small.TXT"
    case $flag in
      folder+a) chattr +a "$work/flags" ;;
      old+i) chattr +i "$work/flags/small.TXT" ;;
      old+a) chattr +a "$work/flags/small.TXT" ;;
    esac
    (cd "$work/flags" && LD_PRELOAD="$stop_at" \
      exec env -u DISPLAY "${refuse[@]}" "$dynamic_program" small.bin >"$work/stdout" 2>/dev/null </dev/null)
    status=$?
    chattr -a -i "$work/flags" "$work/flags"/* 2>/dev/null
    [ "$status" -eq 1 ] || fail "$case: exited $status"
    cmp -s "$work/stdout" <(printf '%s' "$expected") ||
      fail "$case: output $(tail -c 60 "$work/stdout" | tr '\n' ' ')"
    if [ "$old" = old ]; then
      [ "$(cat "$work/flags/small.TXT")" = previous ] || fail "$case: .TXT changed"
      entries=2
    else
      [ ! -e "$work/flags/small.TXT" ] || fail "$case: .TXT written"
      entries=1
    fi
    [ "$(ls -A "$work/flags" | wc -l)" -eq "$entries" ] ||
      fail "$case: left $(ls -A "$work/flags")"
    find "$work/flags" -mindepth 1 -delete
  done
fi
rm -rf "$work/flags"

# Without unnamed files, parallel runs on one .TXT never remove each other's
# file in progress: each hidden file is its run's from before any other run
# can judge it abandoned. The library slows each creation down, as a FUSE
# or network file system does, widening the instant in which other runs
# see a file just created. 8 rounds of 8 runs: every one succeeds, and the
# .TXT is one run's whole text.
mkdir "$work/parallel"
head -c 300000 /dev/urandom >"$work/parallel/shared.bin"
base64 -w0 "$work/parallel/shared.bin" >"$work/shared.b64"
printf -v expected '%sInFile: shared.bin\nOutFile: shared.TXT\n\n%s' "$linux_banner" "$not_copied_line"
parallel_failures=0
for round in $(seq 8); do
  pids=()
  for run in $(seq 8); do
    (cd "$work/parallel" && LD_PRELOAD="$stop_at" REFUSE_TMPFILE=1 SLOW_CREATE=20 \
      exec env -u DISPLAY "$dynamic_program" shared.bin >"$work/parallel.$run" 2>/dev/null </dev/null) &
    pids+=($!)
  done
  for run in $(seq 8); do
    wait "${pids[$((run - 1))]}"
    status=$?
    if [ "$status" -ne 1 ] || ! cmp -s "$work/parallel.$run" <(printf '%s' "$expected"); then
      parallel_failures=$((parallel_failures + 1))
      echo "round $round, run $run: exited $status: $(tail -c 80 "$work/parallel.$run" | tr '\n' ' ')"
    fi
  done
  cmp -s "$work/parallel/shared.TXT" "$work/shared.b64" || fail "parallel round $round: .TXT differs"
done
[ "$parallel_failures" -eq 0 ] || fail "parallel runs without unnamed files: $parallel_failures of 64 failed"
[ "$(ls -A "$work/parallel" | wc -l)" -eq 2 ] || fail "parallel runs: left $(ls -A "$work/parallel")"
rm -r "$work/parallel" "$work"/parallel.* "$work/shared.b64"

# Ended while it reads the input, writes the output or hands the text to
# the real xclip, the run changes the clipboard only to the whole text: a
# helper that has not had all of it never takes the selection, whatever
# ends the program, SIGKILL included. The helper is let start before the
# signal comes, and waited for after.
mkdir "$work/xclip-bin"
printf '#!/bin/sh\necho $$ >"%s"\nexec "%s" "$@"\n' "$work/helper.pid" \
  "$(command -v xclip)" >"$work/xclip-bin/xclip"
chmod +x "$work/xclip-bin/xclip"
for case in "read KILL" "read QUIT" "read TERM" "handoff KILL" "handoff QUIT" \
            "write KILL" "write QUIT"; do
  read -r point signal <<<"$case"
  printf 'previous' | xclip -selection clipboard -in
  printf 'previous' >"$work/caught/large.TXT"
  rm -f "$work/helper.pid"
  start_caught "$point" PATH="$work/xclip-bin:$PATH" ||
    { fail "$case: the point was not reached"; continue; }
  for _ in $(seq 1000); do [ -s "$work/helper.pid" ] && break; sleep 0.01; done
  helper=$(cat "$work/helper.pid" 2>/dev/null)
  [ -n "$helper" ] || fail "$case: the helper did not start"
  end_caught "$signal"
  [ "$status" -eq $((128 + $(kill -l "$signal"))) ] || fail "$case: exited $status"
  [ -n "$helper" ] && ! ended "$helper" && fail "$case: helper still running"
  clipboard >"$work/clip.now"
  # Stopped in the write, the hand-off may have ended before.
  if ! cmp -s "$work/clip.now" <(printf 'previous') &&
     ! { [ "$point" = write ] && cmp -s "$work/clip.now" "$work/large.b64"; }; then
    fail "$case: the clipboard holds $(wc -c <"$work/clip.now") bytes of something else"
  fi
  [ "$(cat "$work/caught/large.TXT")" = previous ] || fail "$case: .TXT changed"
  [ -z "$(leftovers)" ] || fail "$case: left $(leftovers)"
done

# Interrupted (SIGTERM, SIGINT, SIGHUP) once the helper has taken the whole
# text, the run ends as an interrupted run does, but the process the real
# xclip left to serve the new text lives on: the clipboard holds the whole
# new text, never nothing.
for signal in TERM INT HUP; do
  printf 'previous' | xclip -selection clipboard -in
  printf 'previous' >"$work/caught/large.TXT"
  interrupt_once_served "$signal" "$work/caught" "$program" large.bin
  cmp -s <(clipboard) "$work/large.b64" ||
    fail "$signal once served: the clipboard holds $(clipboard | wc -c) bytes, not the whole text"
  [ "$(cat "$work/caught/large.TXT")" = previous ] || fail "$signal once served: .TXT changed"
  [ -z "$(leftovers)" ] || fail "$signal once served: left $(leftovers)"
done

# Rewritten in place at the same size while it is read (stopped half-way
# through its first read, part of it rewritten, then let go on), the input
# would give a text of neither version: the run says so as for a file whose
# size changed, and the old .TXT and the clipboard, which the helper had
# been given the first blocks for, stay as they were.
cp "$work/caught/large.bin" "$work/large.copy"
printf 'previous' | xclip -selection clipboard -in
printf 'previous' >"$work/caught/large.TXT"
if start_caught read; then
  head -c $((4 * 1024 * 1024)) /dev/urandom |
    dd of="$work/caught/large.bin" bs=1M seek=12 conv=notrunc status=none
  kill -CONT "$pid"
  wait "$pid"
  status=$?
  [ "$status" -eq 1 ] || fail "rewritten while read: exited $status"
  cmp -s "$work/caught.stdout" <(printf '%sInFile: large.bin\nOutFile: large.TXT\n\nError reading file\n' \
    "$linux_banner") || fail "rewritten while read: output $(tail -c 100 "$work/caught.stdout")"
  [ "$(cat "$work/caught/large.TXT")" = previous ] || fail "rewritten while read: .TXT changed"
  [ "$(clipboard)" = previous ] || fail "rewritten while read: the clipboard changed"
  [ -z "$(leftovers)" ] || fail "rewritten while read: left $(leftovers)"
else
  fail "rewritten while read: the read was not reached"
fi
cp "$work/large.copy" "$work/caught/large.bin"

# Killed (SIGKILL) at any instant of its first milliseconds, while it starts
# its helper and hands it the text, a run leaves the clipboard as it was or
# with its whole text, never empty, with either X11 helper alone on PATH.
# KILL_SWEEP_RUNS runs each (the full sweep, run by hand: 300 or more).
# The input is small enough for a run to finish within that time.
mkdir "$work/sweep"
head -c 65536 /dev/urandom >"$work/sweep/sweep.bin"
for helper in xclip xsel; do
  command -v "$helper" >/dev/null || { fail "$helper is not installed"; continue; }
  mkdir "$work/only-$helper"
  ln -s "$(command -v "$helper")" "$work/only-$helper/$helper"
  /usr/bin/python3 "$(dirname "$0")/kill_sweep.py" "${KILL_SWEEP_RUNS:-30}" \
    "$work/sweep" sweep.bin 'xclip -selection clipboard -in' \
    'xclip -selection clipboard -o' env PATH="$work/only-$helper" \
    "$program" >"$work/sweep.log" ||
    fail "killed at start-up with $helper: $(cat "$work/sweep.log")"
  echo "killed at start-up with $helper: $(tail -1 "$work/sweep.log")"
done
rm -r "$work/sweep"

# A file-size limit (ulimit -f) fails the write like a full disk: the old
# .TXT stays whole, nothing is left, the clipboard gets the whole text.
printf 'previous' >"$work/caught/large.TXT"
printf 'previous' | xclip -selection clipboard -in
(cd "$work/caught" && ulimit -f 1024 && exec "$program" large.bin >"$work/stdout" 2>"$work/stderr" </dev/null)
status=$?
printf -v expected '%sInFile: large.bin\nOutFile: large.TXT\n\n%sError while writing file\n\n' "$linux_banner" "$copied_line"
[ "$status" -eq 1 ] || fail "file-size limit: exited $status"
cmp -s "$work/stdout" <(printf '%s' "$expected") || fail "file-size limit: output differs"
cause large.TXT 'File too large'
[ "$(cat "$work/caught/large.TXT")" = previous ] || fail "file-size limit: .TXT changed"
[ -z "$(leftovers)" ] || fail "file-size limit: left $(leftovers)"
cmp -s <(clipboard) "$work/large.b64" || fail "file-size limit: clipboard not the whole text"
rm -r "$work/caught"
# ---------------------------------------------------------------------------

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
