#!/usr/bin/env bash
# The installed file-manager entries: each is valid, and its command line,
# run on a pseudo-terminal the way a file manager would start it, converts a
# file with an awkward name, raises a notification with the outcome and never
# waits for a key.
#   file_manager_e2e.sh <build folder>
set -uo pipefail
source "$(dirname "$0")/../e2e/common.sh"
build=$1
source "$(dirname "$0")/installed_tree.sh"

thunar=$prefix/share/Thunar/sendto/quillverantix.desktop
dolphin=$prefix/share/kio/servicemenus/quillverantix.desktop
nemo=$prefix/share/nemo/actions/quillverantix.nemo_action
nautilus=$prefix/share/quillverantix/nautilus-script
thunar_url=$prefix/share/Thunar/sendto/quillverantix-data-url.desktop
dolphin_url=$prefix/share/kio/servicemenus/quillverantix-data-url.desktop
nemo_url=$prefix/share/nemo/actions/quillverantix-data-url.nemo_action
nautilus_url=$prefix/share/quillverantix/nautilus-script-data-url

# Both desktop entries are valid. Dolphin offers its entry for files only:
# application/octet-stream is every file's type (shared-mime-info derives
# every type outside inode/ from it), and a folder is inode/directory.
# Thunar matches a MimeType list against a file's own type only, so its
# entry has none and is offered for every file, a PNG included. Nemo's
# action is offered for files only (Extensions=nodirs); what the real file
# managers offer is checked by real_file_managers.sh.
for entry in "$thunar" "$dolphin" "$thunar_url" "$dolphin_url"; do
  desktop-file-validate "$entry" || fail "${entry#"$prefix/"} is not valid"
done
mime_types() {
  sed -n '/^\[Desktop Entry\]/,/^\[/s/^MimeType=//p' "$1"
}
for entry in "$dolphin" "$dolphin_url"; do
  [ "$(mime_types "$entry")" = "application/octet-stream;" ] ||
    fail "${entry#"$prefix/"}: MimeType is '$(mime_types "$entry")', expected files only"
done
for entry in "$thunar" "$thunar_url"; do
  ! grep -q '^MimeType=' "$entry" ||
    fail "${entry#"$prefix/"} has a MimeType line, which hides it for typed files"
done
nemo_key() { sed -n "/^\[Nemo Action\]/,/^\[/s/^$2=//p" "$1"; }
for entry in "$nemo" "$nemo_url"; do
  [ "$(nemo_key "$entry" Extensions)/$(nemo_key "$entry" Selection)" = "nodirs;/notnone" ] ||
    fail "${entry#"$prefix/"}: Extensions/Selection '$(nemo_key "$entry" Extensions)/$(nemo_key "$entry" Selection)', expected files only"
done

start_notification_service
export PATH="$prefix/bin:$PATH"

# The Exec value of a group of a desktop file.
exec_line() {
  sed -n "/^\[$2\]/,/^\[/s/^Exec=//p" "$1"
}

# The terminal's keyboard: open, but no key ever comes. (At the end of its
# input, script would send the end-of-file key, which ends a wait.)
mkfifo "$work/keys"
exec 5<>"$work/keys"

# run_on_terminal <folder> <command> <args...>: in <folder>, on a
# pseudo-terminal of its own; a wait for a key ends in the time-out. Leaves
# the status in $status.
run_on_terminal() {
  local folder=$1 line
  shift
  # script runs the line with $SHELL; the quoting is bash's.
  printf -v line '%q ' "$@"
  (cd "$folder" &&
    SHELL=/bin/bash timeout 20 script -qec "$line" /dev/null <&5 >"$work/terminal")
  status=$?
  [ "$status" -ne 124 ] || fail "$* was still running after 20 s (waiting for a key?)"
}

# Blanks, both quotes, a leading dash, non-ASCII letters and markup
# characters, in a folder whose name holds a "." as well.
folder="$work/files/my.folder with blanks"
name=$'-a "quoted" it\'s Grüße & <b>.png'
mkdir -p "$folder"
head -c 3001 /dev/urandom >"$folder/$name"
output="$folder/${name%.*}.TXT"

# success_note <the .TXT's path as shown>
success_note() {
  note 1 "Quillverantix: $name" "OutFile: $1
$copied"
}

# Each entry's command line as its file manager forms it: the desktop
# files' and Nemo's action's Exec with %F replaced by the full paths, the
# script with the names relative to the current folder. Our Exec values hold
# no quoting, so splitting at blanks is exact.
for entry in thunar dolphin nemo nautilus; do
  case $entry in
    thunar) exec_value=$(exec_line "$thunar" "Desktop Entry") ;;
    dolphin) exec_value=$(exec_line "$dolphin" "Desktop Action quillverantix") ;;
    nemo) exec_value=$(exec_line "$nemo" "Nemo Action") ;;
    nautilus) exec_value="$nautilus %N" ;;
  esac
  [[ $exec_value != *[\"\'\\]* ]] || fail "$entry: Exec needs a real parser: $exec_value"
  # The .TXT is shown in the folder the file was named in, markup escaped.
  shown_output="${name%.*}.TXT"
  shown_output=${shown_output//&/'&amp;'}
  shown_output=${shown_output//</'&lt;'}
  shown_output=${shown_output//>/'&gt;'}
  command=()
  for word in $exec_value; do
    case $word in
      %F) command+=("$folder/$name") shown_output="$folder/$shown_output" ;;
      %N) command+=("$name") ;;
      *) command+=("$word") ;;
    esac
  done
  rm -f "$output"
  run_on_terminal "$folder" "${command[@]}"
  [ "$status" -eq 0 ] || { fail "$entry: exited $status"; cat "$work/terminal"; }
  cmp -s "$output" <(base64 -w0 "$folder/$name") || fail "$entry: .TXT missing or wrong"
  cmp -s <(clipboard) "$output" || fail "$entry: clipboard differs"
  notes=$(take_notes)
  expected=$(success_note "$shown_output")
  [ "$notes" = "$expected" ] ||
    fail "$entry: notification differs:$(diff <(echo "$expected") <(echo "$notes"))"
done

# The data: URL entries, the same way, on a picture with the same awkward
# name: the clipboard holds its URL, the notification says so, and no file
# is written.
picture="${name%.png}.data.png"
{ printf '\x89PNG\r\n\x1a\n'; head -c 2000 /dev/urandom; } >"$folder/$picture"
for entry in thunar_url dolphin_url nemo_url nautilus_url; do
  case $entry in
    thunar_url) exec_value=$(exec_line "$thunar_url" "Desktop Entry") ;;
    dolphin_url) exec_value=$(exec_line "$dolphin_url" "Desktop Action quillverantixDataUrl") ;;
    nemo_url) exec_value=$(exec_line "$nemo_url" "Nemo Action") ;;
    nautilus_url) exec_value="$nautilus_url %N" ;;
  esac
  command=()
  for word in $exec_value; do
    case $word in
      %F) command+=("$folder/$picture") ;;
      %N) command+=("$picture") ;;
      *) command+=("$word") ;;
    esac
  done
  before=$(ls -A "$folder")
  run_on_terminal "$folder" "${command[@]}"
  [ "$status" -eq 0 ] || { fail "$entry: exited $status"; cat "$work/terminal"; }
  url="data:image/png;base64,$(base64 -w0 "$folder/$picture")"
  [ "$(clipboard)" = "$url" ] || fail "$entry: the clipboard does not hold the URL"
  [ "$(ls -A "$folder")" = "$before" ] || fail "$entry: wrote a file"
  notes=$(take_notes)
  expected=$(note 1 "Quillverantix: $picture" \
    "The clipboard holds its data: URL (image/png, $(said_length ${#url})).")
  [ "$notes" = "$expected" ] ||
    fail "$entry: notification differs:$(diff <(echo "$expected") <(echo "$notes"))"
done
rm -f "$folder/$picture"

# A file named like the companion's option is a file to the Base64 script.
printf 'Man' >"$folder/--data-url"
run_on_terminal "$folder" "$nautilus" --data-url
[ "$status" -eq 0 ] || fail "a file named --data-url: exited $status"
[ "$(cat "$folder/--data-url.TXT" 2>/dev/null)" = TWFu ] || fail "a file named --data-url: no .TXT"
take_notes >/dev/null
rm -f "$folder/--data-url" "$folder/--data-url.TXT"

# sendto <case> <expected status> <expected notifications> <command...>:
# runs the companion's command line on a terminal in $folder.
sendto() {
  local case=$1 expected_status=$2 expected=$3 notes
  shift 3
  run_on_terminal "$folder" "$@"
  [ "$status" -eq "$expected_status" ] ||
    fail "$case: exited $status, expected $expected_status"
  notes=$(take_notes)
  [ "$notes" = "$expected" ] ||
    fail "$case: notifications differ:$(diff <(echo "$expected") <(echo "$notes"))"
}

no_session="Quillverantix: no desktop session to hold the clipboard (neither DISPLAY nor WAYLAND_DISPLAY is set)"
printf 'Man' >"$folder/first.bin"
printf 'Ma' >"$folder/second.bin"
printf 'M' >"$folder/blocked.jpg"
mkdir -p "$folder/blocked.TXT"

# One file: its own notification. A failure after the clipboard's message
# stands on a line of its own, with the reason the program gave.
sendto "blocked output" 1 "$(note 2 "Quillverantix failed: blocked.jpg" \
  "OutFile: blocked.TXT
$copied
Can not create output file: Is a directory")" quillverantix-sendto blocked.jpg
# Without a desktop session the notification says why the clipboard failed,
# in the order the program said it.
sendto "no desktop session" 1 "$(note 2 "Quillverantix failed: first.bin" \
  "OutFile: first.TXT
$no_session
$not_copied")" env -u DISPLAY -u WAYLAND_DISPLAY quillverantix-sendto first.bin
[ "$(cat "$folder/first.TXT" 2>/dev/null)" = TWFu ] || fail "no desktop session: .TXT not written"

# Several files: one summary, with whose text the clipboard holds and each
# failure; every file is converted.
rm -f "$folder/first.TXT" "$folder/second.TXT"
sendto "two files" 0 "$(note 1 "Quillverantix: 2 files converted" \
  "The clipboard holds the text of second.bin.")" \
  quillverantix-sendto "$folder/first.bin" second.bin
[ "$(clipboard)" = TWE= ] || fail "two files: the clipboard does not hold second.bin's text"
[ "$(cat "$folder/first.TXT" 2>/dev/null)" = TWFu ] || fail "two files: first.TXT"
[ "$(cat "$folder/second.TXT" 2>/dev/null)" = TWE= ] || fail "two files: second.TXT"

# The clipboard keeps the text of blocked.jpg, the last file to reach it,
# though its .TXT could not be written.
sendto "mixed outcomes" 1 "$(note 2 "Quillverantix failed: 2 of 4 files" \
  "Failed:
missing.png: Can not open input file: No such file or directory
blocked.jpg: Can not create output file: Is a directory
The clipboard holds the text of blocked.jpg.")" \
  quillverantix-sendto first.bin missing.png second.bin blocked.jpg
[ "$(clipboard)" = TQ== ] || fail "mixed outcomes: the clipboard does not hold blocked.jpg's text"

# Each failure is cut to half the notification's length, and what does not
# fit is counted.
item="first.bin: $no_session $not_copied"
sendto "several files without a desktop session" 1 "$(note 2 "Quillverantix failed: 2 of 2 files" \
  "Failed:
${item:0:126}…
… and 1 more
The clipboard was not changed.")" \
  env -u DISPLAY -u WAYLAND_DISPLAY quillverantix-sendto first.bin second.bin

# No file at all (a selection the file manager could not pass): the program
# must not be started without its argument, where it would wait for a key.
run_on_terminal "$folder" quillverantix-sendto
[ "$status" -eq 1 ] || fail "no file: exited $status, expected 1"
[[ $(take_notes) == *"No file was selected."* ]] || fail "no file: no notification"

finish file-manager
