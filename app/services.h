// The platform services one run of the program uses. The real program passes
// the system's; tests pass doubles that fail on cue.
#pragma once

#include "platform/clipboard.h"
#include "platform/console_key.h"
#include "platform/file.h"
#include "platform/special_folder.h"

namespace quill {

struct Services {
  CFile& input;   // the file being converted
  CFile& output;  // its text's file
  Clipboard& clipboard;
  SpecialFolders& specialFolders;
  ConsoleKeyboard& keyboard;
  // Which way of sending files the usage screen explains.
  SendToRoute sendToRoute = kSystemSendToRoute;
};

}  // namespace quill
