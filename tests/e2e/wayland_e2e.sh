#!/usr/bin/env bash
# End-to-end under a real Wayland compositor: a headless sway, the program
# handing its text to wl-copy, the clipboard read back with wl-paste. sway
# refuses to run as root, so as root the compositor and the program run as
# the unprivileged test user.
#   wayland_e2e.sh <path to Quillverantix>
set -uo pipefail
source "$(dirname "$0")/common.sh"

for tool in sway wl-copy wl-paste; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 1; }
done

work=$(mktemp -d)
run_unprivileged_in "$work"
mkdir -p "$work/run" "$work/files"
chmod 700 "$work/run"
chown "$user" "$work/run" "$work/files"
: >"$work/sway.config"

program=$work/$(basename "$1")
cp "$1" "$program"
chmod 755 "$program"

# The session's environment, and nothing else of ours.
session=(env -i PATH=/usr/bin:/bin HOME="$work" XDG_RUNTIME_DIR="$work/run")
sway_pid=
cleanup() {
  # With the compositor gone, wl-copy's selection server ends too.
  [ -n "$sway_pid" ] && kill "$sway_pid" 2>/dev/null && wait "$sway_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

"${as_user[@]}" "${session[@]}" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 \
  WLR_RENDERER=pixman sway -c "$work/sway.config" >"$work/sway.log" 2>&1 &
sway_pid=$!
socket=
for _ in $(seq 200); do
  socket=$(cd "$work/run" && ls wayland-* 2>/dev/null | grep -v lock | head -1)
  [ -n "$socket" ] && break
  sleep 0.05
done
[ -n "$socket" ] || { echo "sway did not start:"; cat "$work/sway.log"; exit 1; }
in_session=("${as_user[@]}" "${session[@]}" WAYLAND_DISPLAY="$socket")

for length in 0 1 2 3 100000; do
  name=len$length.bin
  head -c "$length" /dev/urandom >"$work/files/$name"
  chmod 644 "$work/files/$name"
  (cd "$work/files" && "${in_session[@]}" "$program" "$name" >"$work/stdout" </dev/null)
  status=$?
  [ "$status" -eq 0 ] || fail "$name exited $status"
  printf -v expected '%sInFile: %s\nOutFile: %s\n\n%s\n' "$linux_banner" "$name" "len$length.TXT" "$copied"
  cmp -s "$work/stdout" <(printf '%s' "$expected") || fail "$name: output differs"
  cmp -s "$work/files/len$length.TXT" <(base64 -w0 "$work/files/$name") ||
    fail "$name: .TXT differs from base64 -w0"
  cmp -s <("${in_session[@]}" wl-paste -n 2>/dev/null) "$work/files/len$length.TXT" ||
    fail "$name: clipboard differs"
done

# Killed (SIGKILL) at any instant of its first milliseconds, while it starts
# wl-copy and hands it the text, a run leaves the clipboard as it was or
# with its whole text, never empty. KILL_SWEEP_RUNS runs (the full sweep,
# run by hand: 300 or more).
head -c 65536 /dev/urandom >"$work/files/sweep.bin"
chmod 644 "$work/files/sweep.bin"
sweep=$work/kill_sweep.py
cp "$(dirname "$0")/kill_sweep.py" "$sweep"
chmod 644 "$sweep"
"${in_session[@]}" /usr/bin/python3 "$sweep" "${KILL_SWEEP_RUNS:-30}" \
  "$work/files" sweep.bin 'wl-copy' 'wl-paste -n' "$program" >"$work/sweep.log" ||
  fail "killed at start-up: $(cat "$work/sweep.log")"
echo "killed at start-up with wl-copy: $(tail -1 "$work/sweep.log")"

finish Wayland
