// The program's output as the Send To companion receives it, for the
// companion's tests: what each kind of run leaves, built from the texts the
// program prints (app/messages.h).
#pragma once

#include <string>

#include "app/messages.h"
#include "app/sendto_report.h"
#include "platform/native_path.h"
#include "platform/program_runner.h"

namespace quill::testing {

inline const std::string kBanner =
    "Quillverantix\r\n=============\r\n\r\n(c) 2026 The Quillverantix team. "
    "Files to Base64 for the web.\r\n\r\n";
inline const std::string kCopied(kCopiedMessage);
inline const std::string kNotCopied(kNotCopiedMessage);
inline const std::string kOutFile = kOutFilePrefix;
inline const std::string kProgram = kProgramName;

// ASCII text as a native path.
inline NativePath Native(const std::string& text) {
  return NativePath(text.begin(), text.end());
}

// The program's output for the argument `name` (its .TXT derived as the
// program does), ending with `rest`, in the Windows program's text-mode
// form: its "\r\n" arrives as "\r\r\n".
inline std::string Output(const std::string& name, const std::string& rest) {
  const std::string text = name.substr(0, name.rfind('.')) + ".TXT";
  std::string output = kBanner + kInFilePrefix + name + "\r\n" +
                       kOutFilePrefix + text + "\r\n\r\n" + rest;
  for (std::size_t at = 0; (at = output.find("\r\n", at)) != output.npos;
       at += 3) {
    output.insert(at, 1, '\r');
  }
  return output;
}

inline ProgramEnd Exited(int status, std::string output) {
  return {ProgramEnd::Kind::kExited, status, std::move(output)};
}
inline ProgramEnd Converted(const std::string& name) {
  return Exited(0, Output(name, kCopied));
}
inline ProgramEnd Missing(const std::string& name) {
  return Exited(1, Output(name, "Can not open input file\r\n"));
}
inline ProgramEnd NotWritten(const std::string& name) {
  return Exited(1, Output(name, kCopied + "Can not create output file\r\n"));
}

// A run on `name` in our own folder that ended as `end` says.
inline FileOutcome Ran(const std::string& name, ProgramEnd end) {
  return {"", name, name, true, "", std::move(end)};
}

}  // namespace quill::testing
