// Copying files to the clipboard as data: URLs
// ("data:<media type>;base64,<text>", or for SVG where it is shorter
// "data:image/svg+xml,<percent-encoded text>"), the Send To companion's second
// mode: one URL a line, in the order given, and no file written. All or
// nothing: the clipboard changes only to the complete set of URLs; a file that
// fails stops the run with the clipboard as it was.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/data_url_form.h"
#include "platform/clipboard.h"
#include "platform/file.h"
#include "platform/native_path.h"

namespace quill {

// One file's URL on the clipboard.
struct DataUrlEntry {
  std::string mediaType;
  std::uint64_t length = 0;  // the URL's characters
  UrlForm form;
};

struct DataUrlOutcome {
  std::vector<std::string> names;  // every file's bare name, in order
  // Every file's URL, in order, once each file was measured; those of the
  // files before the one that failed otherwise.
  std::vector<DataUrlEntry> entries;
  bool copied = false;  // the clipboard holds every URL
  // When not copied: whether a file failed (the one after `entries`) or
  // the clipboard did not take the text, the message that says so, and the
  // clipboard's cause where the system could name one.
  bool fileFailed = false;
  std::string failure;
  std::optional<ClipboardFailure> clipboardFailure;
};

// Reads each file through `file` (one open at a time) twice: first its
// length, media type and form (for a text type or SVG the whole file, whose
// bytes decide the charset or the encoding), so that the clipboard is given the
// whole text's length at its start, then its content, which must still match
// them. Hands the URLs to `clipboard` and tells what became of them. With no
// file, copies nothing.
DataUrlOutcome CopyDataUrls(const std::vector<NativePath>& files, CFile& file,
                            Clipboard& clipboard);

}  // namespace quill
