#include "app/conversion.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "app/clipboard_failure_text.h"
#include "app/file_failure_text.h"
#include "app/input_reading.h"
#include "app/messages.h"
#include "app/output_path.h"
#include "app/visible_name.h"
#include "codec/base64.h"
#include "platform/console_output.h"
#include "platform/heap.h"

namespace quill {
namespace {

// A heading that ends its line is followed by the description's line; one
// that does not is continued by the description, when there is one.
void Report(std::string_view heading,
            const std::optional<std::string>& details) {
  Print(heading);
  if (details) {
    PrintFormatted("%s\r\n", details->c_str());
  } else if (!heading.ends_with("\r\n")) {
    EndOpenMessage();
  }
}

// Prints `message` as a line of its own.
void PrintLine(std::string_view message) {
  Print(std::string(message) + "\r\n");
}

int Fail() {
  FreeBase64Buffers();
  return 1;
}

// Prints what went wrong with the input at `path`, if anything, and why on
// standard error; true when nothing did. A file error's description has a
// line of its own; a memory error's continues its line.
bool ReportInput(const InputOutcome& outcome, const std::string& path) {
  using Kind = InputOutcome::Kind;
  switch (outcome.kind) {
    case Kind::kDone:
    case Kind::kStopped:
      return true;
    case Kind::kNotWhole:
      PrintLine(outcome.Message());
      ReportFileFailure(path, kChangedWhileRead);
      break;
    case Kind::kFileError:
      Report(std::string(outcome.Message()) + "\r\n", outcome.details);
      ReportFileFailure(path, FileFailureReason(outcome.failure));
      break;
    case Kind::kMemoryError:
      Report(outcome.Message(), outcome.details);
      break;
  }
  return false;
}

// The length of the input open from `path`, when its text can be made.
// Otherwise prints why and returns nothing, with the input closed.
std::optional<std::uint32_t> MeasureInput(CFile& input,
                                          const std::string& path) {
  std::uint32_t length = 0;
  const InputOutcome measured = OnInput(input, [&] {
    length = input.GetLength();
    // A file whose text no 32-bit count holds is refused as one whose
    // length cannot be had: in neither case can the text be made.
    if (length > kBase64LongestInput)
      throw CFileException(FileFailure{FileFailure::Kind::kTooLarge, 0});
  });
  if (!ReportInput(measured, path)) return std::nullopt;
  return length;
}

// How writing the output ended, kept until it may be reported.
struct OutputOutcome {
  enum class Kind { kWritten, kNotCreated, kFileError, kMemoryError };
  Kind kind = Kind::kWritten;
  std::optional<std::string> details;  // the exception's description
  FileFailure failure;                 // why, as far as the file layer said
};

// Runs `step` on the open output. A failure discards the incomplete text,
// leaving the output path as it was.
template <typename Step>
OutputOutcome OnOutput(CFile& file, Step step) {
  using Kind = OutputOutcome::Kind;
  OutputOutcome outcome;
  try {
    step();
    return outcome;
  } catch (const CFileException& error) {
    // The old .TXT stays: it could not be replaced, which is not a failed
    // write.
    const bool replaced = error.cause() != CFileException::Cause::kNotReplaced;
    outcome = {replaced ? Kind::kFileError : Kind::kNotCreated,
               replaced ? DescriptionOf(error) : std::nullopt, error.failure()};
  } catch (const CMemoryException& error) {
    outcome = {Kind::kMemoryError, DescriptionOf(error), {}};
  }
  file.Abort();
  return outcome;
}

// Prints what went wrong with the output at `path`, and why on standard
// error; true when nothing did.
bool ReportOutput(const OutputOutcome& outcome, const std::string& path) {
  switch (outcome.kind) {
    case OutputOutcome::Kind::kWritten:
      return true;
    case OutputOutcome::Kind::kNotCreated:
      Print("Can not create output file\r\n");
      ReportFileFailure(path, FileFailureReason(outcome.failure));
      break;
    case OutputOutcome::Kind::kFileError:
      Report("Error while writing file\r\n", outcome.details);
      ReportFileFailure(path, FileFailureReason(outcome.failure));
      break;
    case OutputOutcome::Kind::kMemoryError:
      Report("Error while writing file: memory allocation", outcome.details);
      break;
  }
  return false;
}

// The ".TXT" while its text goes in. Its first failure is kept for the
// report, and nothing more is written then; what was written is discarded
// unless the file is put in place.
class Output {
 public:
  Output(CFile& file, const std::string& path, const FileIdentity& input)
      : file_(file), path_(path), input_(input) {}
  ~Output() { Discard(); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Opens it; never the input itself.
  void Open() {
    open_ = file_.Open(path_, CFile::modeCreate | CFile::modeWrite, &input_);
    if (!open_) {
      outcome_ = {OutputOutcome::Kind::kNotCreated, std::nullopt,
                  file_.OpenFailure()};
    }
  }

  void Write(const char* text, std::uint32_t length) {
    if (!open_) return;
    outcome_ = OnOutput(file_, [&] { file_.Write(text, length); });
    open_ = outcome_.kind == OutputOutcome::Kind::kWritten;
  }

  void Discard() {
    if (open_) file_.Abort();
    open_ = false;
  }

  // Puts a completely written file in place and prints what went wrong
  // with it, if anything; true when nothing did.
  bool Place() {
    if (open_) outcome_ = OnOutput(file_, [&] { file_.Close(); });
    open_ = false;
    return ReportOutput(outcome_, path_);
  }

 private:
  CFile& file_;
  const std::string& path_;
  const FileIdentity& input_;
  OutputOutcome outcome_;
  bool open_ = false;
};

// Ends a run whose text was made: says whether the clipboard took it, and
// only then puts the output in place and reports it, so that the console
// and the files read as if one came after the other. Returns the exit
// status.
int Conclude(bool copied, Output& output) {
  Print(copied ? kCopiedMessage : kNotCopiedMessage);
  EndOpenMessage();
  if (!output.Place()) return Fail();
  FreeBase64Buffers();
  return copied ? 0 : 1;
}

// Closes an input whose bytes, or blocks for them, cannot be had, and
// reports it as an input that cannot be opened.
int RefuseUnheldInput(CFile& input) {
  input.Abort();
  PrintLine(kCanNotOpenInput);
  return Fail();
}

// One block of input bytes and one for their text where the clipboard
// takes copies, from the heap.
class StreamBlocks {
 public:
  StreamBlocks()
      : memory_(static_cast<unsigned char*>(
            HeapAllocate(kStreamBlockBytes + kStreamBlockChars))) {}
  ~StreamBlocks() {
    if (memory_ != nullptr) HeapRelease(memory_);
  }
  StreamBlocks(const StreamBlocks&) = delete;
  StreamBlocks& operator=(const StreamBlocks&) = delete;

  bool Ready() const { return memory_ != nullptr; }
  unsigned char* Bytes() const { return memory_; }
  char* Text() const {
    return reinterpret_cast<char*>(memory_ + kStreamBlockBytes);
  }

 private:
  unsigned char* memory_;
};

// The input is read block by block, and each block's text goes to the
// output and the clipboard before the next block is read. A clipboard that
// holds the whole text in a block of its own (Windows) has it encoded
// there, and the output is written from there: that block is the only copy
// of the text, and the input is never held whole. A run cut short takes its
// text back from both.
int ConvertInBlocks(Services& services, const std::string& inputPath,
                    std::uint32_t length, Output& output) {
  CFile& input = services.input;
  const StreamBlocks blocks;
  if (!blocks.Ready()) return RefuseUnheldInput(input);
  const std::uint64_t textLength = base64::EncodedLength(length);
  const auto clipboard = services.clipboard.StartText(textLength);
  if (clipboard == nullptr) {
    input.Abort();
    PrintBase64EncodeNoMemory(textLength);
    return Fail();
  }
  output.Open();
  bool feeding = true;
  const InputOutcome read = ReadThrough(input, [&] {
    for (std::uint32_t left = length; left > 0;) {
      const std::uint32_t count = std::min(left, kStreamBlockBytes);
      if (input.Read(blocks.Bytes(), count) != count) return ReadEnd::kNotWhole;
      const auto characters =
          static_cast<std::uint32_t>(base64::EncodedLength(count));
      char* text = clipboard->Place(characters);
      if (text == nullptr) text = blocks.Text();
      base64::Encode({blocks.Bytes(), count}, {text, characters});
      output.Write(text, characters);
      feeding = feeding && clipboard->Add(text, characters);
      left -= count;
    }
    return ReadEnd::kRead;
  });
  if (!ReportInput(read, inputPath)) return Fail();
  const bool copied = clipboard->Finish();
  if (const auto failure = clipboard->Failure(); !copied && failure)
    ReportClipboardFailure(*failure);
  return Conclude(copied, output);
}

}  // namespace

int RunConversion(const std::string& inputPath, bool pathIsExact,
                  Services& services) {
  const std::string outputPath = DeriveOutputPath(inputPath);
  PrintFormatted("%s%s\r\n", kInFilePrefix, ShownName(inputPath).c_str());
  PrintFormatted("%s%s\r\n\r\n", kOutFilePrefix, ShownName(outputPath).c_str());

  // A path that only looks like what the user typed names another file:
  // it is never opened, let alone written beside.
  if (!pathIsExact) {
    PrintLine(kCanNotOpenInput);
    return Fail();
  }
  if (!services.input.Open(inputPath, CFile::modeRead)) {
    PrintLine(kCanNotOpenInput);
    ReportFileFailure(
        inputPath, OpenFailureReason(inputPath, services.input.OpenFailure()));
    return Fail();
  }
  // Remembered so the output can never replace the input it came from.
  const FileIdentity inputIdentity = services.input.GetIdentity();
  services.clipboard.Prepare();
  const auto length = MeasureInput(services.input, inputPath);
  if (!length) return Fail();

  Output output(services.output, outputPath, inputIdentity);
  return ConvertInBlocks(services, inputPath, *length, output);
}

}  // namespace quill
