#!/usr/bin/env bash
# End-to-end: the Linux companion's command line as a user meets it, through
# the real binary beside the real program: --help and --version on standard
# output, an unknown option refused with status 2 and nothing converted nor
# notified, "--" before a file named like an option, and the summary on a
# terminal (a pseudo-terminal) while a notification service answers, or
# none does.
#   sendto_command_e2e.sh <Quillverantix> <quillverantix-sendto> <version>
set -uo pipefail
source "$(dirname "$0")/common.sh"
version=$3
on_terminal=$(realpath "$(dirname "$0")/on_terminal.py")

work=$(mktemp -d)
trap 'stop_notification_service; rm -rf "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY
mkdir "$work/bin" "$work/files"
cp "$1" "$work/bin/Quillverantix"
cp "$2" "$work/bin/quillverantix-sendto"
sendto=$work/bin/quillverantix-sendto
printf 'Man' >"$work/files/logo.png"
no_session="Quillverantix: no desktop session to hold the clipboard (neither DISPLAY nor WAYLAND_DISPLAY is set)"

start_notification_service

# run <arguments...>: the companion in $work/files, its standard output in
# $out, its standard error in $err, its status in $status.
run() {
  (cd "$work/files" && "$sendto" "$@" >"$work/out" 2>"$work/err")
  status=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
}

# Each case: the arguments, the status, the start of standard output, and
# standard error, whole.
refusal() {
  printf 'quillverantix-sendto: unknown option %s (see quillverantix-sendto --help; after -- every argument is a file)' "$1"
}
cases=(
  "--help|0|Usage: quillverantix-sendto [--data-url] [--] FILE...|"
  "--version|0|quillverantix-sendto $version|"
  "logo.png --version|0|quillverantix-sendto $version|"
  "--data-uri logo.png|2||$(refusal --data-uri)"
  "logo.png --data-urls|2||$(refusal --data-urls)"
  "--help --verbose|2||$(refusal --verbose)"
)
for case in "${cases[@]}"; do
  IFS='|' read -r arguments want_status want_out want_err <<<"$case"
  read -ra argv <<<"$arguments"
  run "${argv[@]}"
  [ "$status" -eq "$want_status" ] || fail "$arguments: exit $status, expected $want_status"
  [ "${out:0:${#want_out}}" = "$want_out" ] || fail "$arguments: standard output: $out"
  [ -n "$want_out" ] || [ -z "$out" ] || fail "$arguments: standard output not empty: $out"
  [ "$err" = "$want_err" ] || fail "$arguments: standard error: $err"
  [ ! -e "$work/files/logo.TXT" ] || fail "$arguments: logo.TXT was written"
  rm -f "$work/files/logo.TXT"
  [ -z "$(take_notes)" ] || fail "$arguments: a notification was shown"
done
run --help
grep -qx "More: man quillverantix-sendto" <<<"$out" || fail "--help does not point to the man page"

# After "--" a file named like an option is converted; the notification is
# shown and, standard error being no terminal, nothing is written there.
printf 'Ma' >"$work/files/--data-url"
run -- --data-url
[ "$status" -eq 1 ] || fail "-- --data-url: exit $status, expected 1 (no clipboard)"
[ "$(cat "$work/files/--data-url.TXT" 2>/dev/null)" = TWE= ] || fail "-- --data-url: --data-url.TXT missing or wrong"
[ -z "$out$err" ] || fail "-- --data-url: output without a terminal: $out$err"
summary="OutFile: --data-url.TXT
$no_session
$not_copied"
[ "$(take_notes)" = "$(note 2 "Quillverantix failed: --data-url" "$summary")" ] ||
  fail "-- --data-url: the notification differs"

# On a terminal the summary is written there too, once, while the service
# answers and while none does.
terminal() {
  (cd "$work/files" && /usr/bin/python3 "$on_terminal" "$sendto" "$@") | tr -d '\r'
}
summary="Quillverantix failed: logo.png
OutFile: logo.TXT
$no_session
$not_copied"
shown=$(terminal logo.png)
[ "$shown" = "$summary" ] || fail "terminal: the summary differs:$(diff <(echo "$summary") <(echo "$shown"))"
[ "$(take_notes)" = "$(note 2 "Quillverantix failed: logo.png" "${summary#*$'\n'}")" ] ||
  fail "terminal: the notification was not shown as well"
shown=$(DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent terminal logo.png)
[ "$shown" = "$summary" ] || fail "terminal, no service: the summary differs:$(diff <(echo "$summary") <(echo "$shown"))"
shown=$(terminal --data-uri logo.png)
[ "$shown" = "$(refusal --data-uri)" ] || fail "terminal: the refusal differs: $shown"

finish "Linux companion's command line"
