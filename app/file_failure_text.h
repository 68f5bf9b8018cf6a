// Why a file failure happened, in one line on standard error after the
// message that standard output gave it. The message stands for many causes
// ("Can not open input file" for a missing file, a folder, no permission);
// the line names the file and the reason, from the facts that the file
// layer returns (platform/file.h) and the run's own findings.
#pragma once

#include <string>
#include <string_view>

#include "platform/file.h"

namespace quill {

// The run's own findings, which no file layer reports.
// The input held fewer or more bytes than its length, or changed.
inline constexpr std::string_view kChangedWhileRead =
    "changed while it was read";

// The reason that `failure` gives, as the line says it: "No such file or
// directory"; empty when it gives none (kUnknown).
std::string FileFailureReason(const FileFailure& failure);

// The reason why the argument `argument` could not be opened: as
// FileFailureReason(), with the hint that the program takes no options when
// the argument starts with "-" and names no file.
std::string OpenFailureReason(std::string_view argument,
                              const FileFailure& failure);

// The line, without its line end: "Quillverantix: logo.png: No such file or
// directory", `name` as it is given.
std::string FileFailureCause(std::string_view name, std::string_view reason);

// Writes FileFailureCause() for the file `name`, escaped where standard
// error is a terminal, as one line to standard error; nothing when `reason`
// is empty.
void ReportFileFailure(std::string_view name, std::string_view reason);

}  // namespace quill
