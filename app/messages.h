// The texts that the program prints and the Send To companion reads back
// from its output or says itself: kept once, so that neither can change
// them without the other. Like every text the program prints, each must be
// in docs/BEHAVIOUR.md and the man page (tests/docs/check_docs.py reads
// them from here).
#pragma once

#include <string_view>

namespace quill {

// Printed by the program (RunConversion) before the argument and before the
// .TXT's path, each line ended by "\r\n" and the second followed by an
// empty line. The companion finds the two lines whole, names included, so
// that no name can pass for a message; after them come the run's messages.
// Its notification shows the .TXT behind the same prefix.
inline constexpr char kInFilePrefix[] = "InFile: ";
inline constexpr char kOutFilePrefix[] = "OutFile: ";

// Printed by the program once the clipboard holds the text, without a line
// end of its own: on Windows a failure of the .TXT that follows continues
// its line. The companion takes it as "the clipboard holds this file's
// text" and shows it.
inline constexpr std::string_view kCopiedMessage =
    "Base64 encoded string has been copied into the clipboard";

// Printed by the program when the clipboard did not take the text, without
// a line end of its own. The companion takes it as "the clipboard was not
// changed", even when the run was ended from outside afterwards.
inline constexpr std::string_view kNotCopiedMessage =
    "Base64 encoded string could not be copied into the clipboard";

// Begins the Linux program's line on standard error that says why a file
// failed (app/file_failure_text.h): then the file's name, ": " and the
// reason. The companion, which reads standard error with the output, finds
// the line by the whole name and shows the reason beside the message.
inline constexpr std::string_view kCauseLinePrefix = "Quillverantix: ";

// What is wrong with an input file (app/input_reading.h), printed by the
// program, each ending its line, and shown by the companion's --data-url
// mode for a file it could not read: both say the same of a file.
// It cannot be opened (or, in the program, its bytes cannot be held).
inline constexpr std::string_view kCanNotOpenInput = "Can not open input file";
// It held fewer or more bytes than its length, or changed while read.
inline constexpr std::string_view kInputNotWhole = "Error reading file";
// The system failed to read it, or ran out of memory doing so.
inline constexpr std::string_view kInputReadFailed = "Error while reading file";
inline constexpr std::string_view kInputReadNoMemory =
    "Error while reading file: memory allocation";

}  // namespace quill
