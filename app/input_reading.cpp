#include "app/input_reading.h"

#include "app/messages.h"

namespace quill {
namespace {

constexpr unsigned kDescriptionSize = 260;

}  // namespace

std::string_view InputOutcome::Message() const {
  switch (kind) {
    case Kind::kNotWhole:
      return kInputNotWhole;
    case Kind::kFileError:
      return kInputReadFailed;
    case Kind::kMemoryError:
      return kInputReadNoMemory;
    case Kind::kDone:
    case Kind::kStopped:
      break;
  }
  return {};
}

std::optional<std::string> DescriptionOf(const CException& error) {
  char description[kDescriptionSize] = {};
  if (!error.GetErrorMessage(description, kDescriptionSize))
    return std::nullopt;
  return std::string(description);
}

// A byte behind the reported length means a file that grew while it was
// read, or one whose size the system does not know (such as those under
// /proc).
bool EndsUnchanged(CFile& input) {
  unsigned char probe;
  return input.Read(&probe, 1) == 0 && !input.ChangedSinceOpen();
}

}  // namespace quill
