// The Send To companion's command line: FILE... converts each file (the
// .TXT and the clipboard, by the program); --data-url FILE... copies the
// files' data: URLs to the clipboard instead. A first argument "--" ends
// the options, so that a file named "--data-url" can be given; every later
// argument is a file.
#pragma once

#include <vector>

#include "platform/native_path.h"

namespace quill {

struct SendToCommand {
  bool dataUrl = false;
  std::vector<NativePath> files;
};

SendToCommand ParseSendToCommand(const std::vector<NativePath>& arguments);

}  // namespace quill
