// Reading an open input file, as both the program's conversion and the
// companion's --data-url mode do, so that both find the same faults in a
// file and name each with the same text (app/messages.h). A file is read
// whole only when it held exactly its reported length and did not change
// while it was read (rewritten in place, even at the same size): its text
// would not be its contents otherwise.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace quill {

// How a use of an open input ended.
struct InputOutcome {
  enum class Kind {
    kDone,         // as asked
    kStopped,      // the reader stopped for a reason of its own
    kNotWhole,     // fewer or more bytes than its length, or changed
    kFileError,    // the file layer failed
    kMemoryError,  // the file layer ran out of memory
  };
  Kind kind = Kind::kDone;
  std::optional<std::string> details;  // the exception's description
  FileFailure failure;  // kFileError: why, as far as the file layer said

  // The message that names the file's fault: kInputNotWhole,
  // kInputReadFailed or kInputReadNoMemory; empty when it has none.
  std::string_view Message() const;
};

// What a reader found in the bytes it read.
enum class ReadEnd {
  kRead,      // every byte it wanted, as it expected them
  kNotWhole,  // the file ended early, or was not what was expected of it
  kStopped,   // it stopped for a reason of its own
};

// The description that a file layer's exception supplies, if it does.
std::optional<std::string> DescriptionOf(const CException& error);

// Whether the input, read up to its reported length, ends there and is
// unchanged since it was opened. Throws as the file layer does.
bool EndsUnchanged(CFile& input);

// Runs `step` on the open `input`. When the file layer throws, closes the
// input with Abort() and tells which failure it was; the input stays open
// otherwise.
template <typename Step>
InputOutcome OnInput(CFile& input, Step step) {
  using Kind = InputOutcome::Kind;
  InputOutcome outcome;
  try {
    step();
    return outcome;
  } catch (const CFileException& error) {
    outcome.kind = Kind::kFileError;
    outcome.details = DescriptionOf(error);
    outcome.failure = error.failure();
  } catch (const CMemoryException& error) {
    outcome.kind = Kind::kMemoryError;
    outcome.details = DescriptionOf(error);
  }
  input.Abort();  // a second failure would add nothing
  return outcome;
}

namespace reading {

template <typename Read>
InputOutcome ReadAndClose(CFile& input, Read read, bool throughToTheEnd) {
  ReadEnd end = ReadEnd::kStopped;
  const InputOutcome outcome = OnInput(input, [&] {
    end = read();
    if (end == ReadEnd::kRead && throughToTheEnd && !EndsUnchanged(input))
      end = ReadEnd::kNotWhole;
    if (end == ReadEnd::kRead) input.Close();
  });
  if (outcome.kind != InputOutcome::Kind::kDone || end == ReadEnd::kRead)
    return outcome;
  input.Abort();
  return {end == ReadEnd::kStopped ? InputOutcome::Kind::kStopped
                                   : InputOutcome::Kind::kNotWhole,
          std::nullopt,
          {}};
}

}  // namespace reading

// Runs `read`, which reads part of the open `input` and tells what it
// found, then closes the input: with Close() after ReadEnd::kRead, with
// Abort() otherwise.
template <typename Read>
InputOutcome ReadPart(CFile& input, Read read) {
  return reading::ReadAndClose(input, read, false);
}

// Runs `read`, which reads all of the open `input`'s reported length and
// tells what it found, then checks that the file ends there and did not
// change, and closes it: with Close() when it was read whole, with Abort()
// otherwise.
template <typename Read>
InputOutcome ReadThrough(CFile& input, Read read) {
  return reading::ReadAndClose(input, read, true);
}

}  // namespace quill
