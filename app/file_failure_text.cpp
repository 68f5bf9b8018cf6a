#include "app/file_failure_text.h"

#include <cerrno>
#include <cstring>

#include "app/messages.h"
#include "app/visible_name.h"
#include "codec/base64.h"
#include "platform/console_output.h"

namespace quill {
namespace {

// The reasons a user meets most, in the words the system's own commands
// use, fixed here so that they read the same whatever the C library.
struct KnownError {
  int error;
  const char* reason;
};

constexpr KnownError kKnownErrors[] = {
    {ENOENT, "No such file or directory"},
    {EACCES, "Permission denied"},
    {EPERM, "Operation not permitted"},
    {EISDIR, "Is a directory"},
    {ENOTDIR, "Not a directory"},
    {ENAMETOOLONG, "File name too long"},
    {ELOOP, "Too many levels of symbolic links"},
    {EROFS, "Read-only file system"},
    {ENOSPC, "No space left on device"},
    {EFBIG, "File too large"},
    {EIO, "Input/output error"},
#ifdef EDQUOT
    {EDQUOT, "Disk quota exceeded"},
#endif
};

// The largest input, with its thousands grouped: "3,221,225,463".
std::string LargestInputGrouped() {
  std::string digits = std::to_string(kBase64LongestInput);
  for (auto at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

std::string SystemReason(int error) {
  for (const KnownError& known : kKnownErrors) {
    if (known.error == error) return known.reason;
  }
  return std::strerror(error);
}

}  // namespace

std::string FileFailureReason(const FileFailure& failure) {
  switch (failure.kind) {
    case FileFailure::Kind::kSystem:
      return SystemReason(failure.error);
    case FileFailure::Kind::kNotRegular:
      return "Not a regular file";
    case FileFailure::Kind::kTooLarge:
      return "larger than the largest file that converts (" +
             LargestInputGrouped() + " bytes)";
    case FileFailure::Kind::kHeldOpen:
      return "held open by another program";
    case FileFailure::Kind::kUnknown:
      break;
  }
  return {};
}

std::string OpenFailureReason(std::string_view argument,
                              const FileFailure& failure) {
  std::string reason = FileFailureReason(failure);
  const bool namesNoFile =
      failure == FileFailure{FileFailure::Kind::kSystem, ENOENT};
  if (namesNoFile && argument.starts_with("-")) {
    reason +=
        " (Quillverantix takes no options: the argument is the file to "
        "convert; see man Quillverantix)";
  }
  return reason;
}

std::string FileFailureCause(std::string_view name, std::string_view reason) {
  std::string line(kCauseLinePrefix);
  line += name;
  line += ": ";
  line += reason;
  return line;
}

void ReportFileFailure(std::string_view name, std::string_view reason) {
  if (reason.empty()) return;
  // A terminal would act on a name's control characters; the companion,
  // reading a pipe, finds the name by its bytes.
  const std::string shown =
      CauseNamesShownEscaped() ? VisibleName(name) : std::string(name);
  PrintCause(FileFailureCause(shown, reason));
}

}  // namespace quill
