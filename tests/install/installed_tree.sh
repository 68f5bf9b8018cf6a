# Shared by the installation tests: installs the build into a temporary
# prefix and gives the run an X server of its own, so the clipboard is real
# and runs in parallel never share one. Source it after common.sh with
# $build set; it sets $work (removed at exit), $prefix and DISPLAY.

work=$(mktemp -d)
prefix=$work/prefix
xvfb_pid=

cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  stop_notification_service
  rm -rf "$work"
}
trap cleanup EXIT

clipboard() { xclip -selection clipboard -o 2>/dev/null; }

if ! cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "FAIL: cmake --install"
  exit 1
fi
start_x_server
