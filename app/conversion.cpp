#include "app/conversion.h"

#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/output_path.h"
#include "app/visible_name.h"
#include "codec/base64.h"
#include "codec/base64_core.h"
#include "platform/background.h"
#include "platform/console_output.h"
#include "platform/heap.h"

namespace quill {
namespace {

constexpr unsigned kDescriptionSize = 260;

// An exception's description, when it supplies one.
std::optional<std::string> DescriptionOf(const CException& error) {
  char description[kDescriptionSize] = {};
  if (!error.GetErrorMessage(description, kDescriptionSize))
    return std::nullopt;
  return std::string(description);
}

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

void ReportException(const char* heading, const CException& error) {
  Report(heading, DescriptionOf(error));
}

// The input buffer, slack zeroed; null when length + slack does not fit a
// 32-bit count or the heap refuses.
unsigned char* AllocateFileBuffer(std::uint32_t length) {
  if (length > std::numeric_limits<std::uint32_t>::max() - kBase64BufferSlack)
    return nullptr;
  auto* buffer = static_cast<unsigned char*>(
      HeapAllocate(std::size_t{length} + kBase64BufferSlack));
  if (buffer != nullptr) std::memset(buffer + length, 0, kBase64BufferSlack);
  return buffer;
}

// True when the input still has bytes behind its reported length: a file
// that grows while it is read, or one whose size the system does not know
// (such as those under /proc). Its text would not be its contents.
bool HasMore(CFile& file) {
  unsigned char probe;
  return file.Read(&probe, 1) != 0;
}

// The input's bytes: mapped where the file allows, otherwise read into
// g_pFileBuffer.
struct Input {
  std::unique_ptr<CFileView> view;
  std::uint32_t length = 0;

  const unsigned char* Bytes() const {
    return view ? view->Bytes() : g_pFileBuffer;
  }
};

// Gets the open input's bytes and closes it. On failure prints why and
// returns false with the file closed.
bool ReadInput(CFile& file, Input& input) {
  try {
    const std::uint32_t length = file.GetLength();
    input.length = length;
    // The same limit as the heap's, so that a file too long for a buffer
    // is refused the same way, mapped or not.
    if (length <=
        std::numeric_limits<std::uint32_t>::max() - kBase64BufferSlack) {
      input.view = file.MapInput(length);
    }
    if (!input.view) {
      g_pFileBuffer = AllocateFileBuffer(length);
      if (g_pFileBuffer == nullptr) {
        Print("Can not open input file\r\n");
        file.Close();
        return false;
      }
    }
    if ((!input.view && file.Read(g_pFileBuffer, length) != length) ||
        HasMore(file)) {
      Print("Error reading file\r\n");
      file.Close();
      return false;
    }
    file.Close();
    return true;
  } catch (const CFileException& error) {
    ReportException("Error while reading file\r\n", error);
  } catch (const CMemoryException& error) {
    ReportException("Error while reading file: memory allocation", error);
  }
  file.Abort();  // closes it; a second failure would add nothing
  return false;
}

// How writing the output ended, kept until it may be reported.
struct OutputOutcome {
  enum class Kind { kWritten, kNotCreated, kFileError, kMemoryError };
  Kind kind = Kind::kWritten;
  std::optional<std::string> details;  // the exception's description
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
    outcome = {Kind::kFileError, DescriptionOf(error)};
  } catch (const CMemoryException& error) {
    outcome = {Kind::kMemoryError, DescriptionOf(error)};
  }
  file.Abort();
  return outcome;
}

// Closes a written output, which puts it in place.
OutputOutcome PlaceOutput(CFile& file, const OutputOutcome& written) {
  if (written.kind != OutputOutcome::Kind::kWritten) return written;
  return OnOutput(file, [&] { file.Close(); });
}

// Prints what went wrong with the output; true when nothing did.
bool ReportOutput(const OutputOutcome& outcome) {
  switch (outcome.kind) {
    case OutputOutcome::Kind::kWritten:
      return true;
    case OutputOutcome::Kind::kNotCreated:
      Print("Can not create output file\r\n");
      break;
    case OutputOutcome::Kind::kFileError:
      Report("Error while writing file\r\n", outcome.details);
      break;
    case OutputOutcome::Kind::kMemoryError:
      Report("Error while writing file: memory allocation", outcome.details);
      break;
  }
  return false;
}

// Puts the text on the clipboard and says whether it got there.
bool CopyToClipboard(Clipboard& clipboard, const char* text,
                     std::uint32_t encodedLength) {
  const bool copied = clipboard.SetText(text, encodedLength);
  Print(copied
            ? "Base64 encoded string has been copied into the clipboard"
            : "Base64 encoded string could not be copied into the clipboard");
  EndOpenMessage();
  return copied;
}

int Fail() {
  FreeBase64Buffers();
  return 1;
}

// Where the text goes.
struct Text {
  const char* characters = nullptr;  // the output's mapped pages, or the heap
  std::uint32_t length = 0;
  bool mapped = false;  // written straight into the output file
  OutputOutcome output;
  bool outputTried = false;  // opened, or found impossible to open
  bool outputOpen = false;   // open and still to be written or placed
};

// Opens the output and, where it can be mapped, encodes the input straight
// into its pages. Sets `text` for what follows: the output's outcome so
// far, and where the text is when it is already made. Returns false, after
// printing why, when the input could not be read.
bool EncodeIntoOutput(CFile& file, const std::string& outputPath,
                      const FileIdentity& inputIdentity, const Input& input,
                      Text& text) {
  using Kind = OutputOutcome::Kind;
  text.outputTried = true;
  if (!file.Open(outputPath, CFile::modeCreate | CFile::modeWrite,
                 &inputIdentity)) {
    text.output = {Kind::kNotCreated, std::nullopt};
    return true;
  }
  const std::uint64_t length = base64::EncodedLength(input.length);
  // A text longer than a buffer could hold is refused as the heap's
  // buffer refuses it; an empty one has no pages to map.
  const bool mappable =
      length > 0 &&
      length <= std::numeric_limits<std::uint32_t>::max() - kBase64BufferSlack;
  char* pages = nullptr;
  text.output = OnOutput(file, [&] {
    if (mappable) pages = file.MapOutput(static_cast<std::uint32_t>(length));
  });
  if (text.output.kind != Kind::kWritten) return true;  // aborted
  text.outputOpen = true;
  if (pages == nullptr) return true;  // written with Write() instead

  const auto fault = file.RunOnViews([&] {
    base64::Encode({input.Bytes(), input.length},
                   {pages, static_cast<std::size_t>(length)});
  });
  if (fault == CFile::ViewFault::kInput) {
    // The file was cut shorter while it was read.
    file.Abort();
    Print("Error reading file\r\n");
    return false;
  }
  if (fault == CFile::ViewFault::kOutput) {
    file.Abort();
    text.outputOpen = false;
    // Reported as the file layer reports a failed write.
    text.output = {Kind::kFileError, DescriptionOf(CFileException())};
    return true;
  }
  text.characters = pages;
  text.length = static_cast<std::uint32_t>(length);
  text.mapped = true;
  return true;
}

// Encodes the input into g_pEncodeBuffer. Returns false, after printing
// why, when the text has no buffer or the input could not be read.
bool EncodeIntoHeap(CFile& file, const Input& input, Text& text) {
  int encoded = 0;
  std::uint32_t length = 0;
  const auto fault = file.RunOnViews(
      [&] { encoded = Base64Encode(input.Bytes(), input.length, &length); });
  if (fault != CFile::ViewFault::kNone) {
    FreeBase64Buffers();  // a buffer cut short, if any
    if (text.outputOpen) file.Abort();
    Print("Error reading file\r\n");
    return false;
  }
  if (!encoded) {
    if (text.outputOpen) file.Abort();
    return false;
  }
  text.characters = g_pEncodeBuffer;
  text.length = length;
  return true;
}

}  // namespace

int RunConversion(const std::string& inputPath, bool pathIsExact,
                  Services& services) {
  CFile& file = services.file;
  const std::string outputPath = DeriveOutputPath(inputPath);
  PrintFormatted("InFile: %s\r\n", ShownName(inputPath).c_str());
  PrintFormatted("OutFile: %s\r\n\r\n", ShownName(outputPath).c_str());

  // A path that only looks like what the user typed names another file:
  // it is never opened, let alone written beside.
  if (!pathIsExact || !file.Open(inputPath, CFile::modeRead)) {
    Print("Can not open input file\r\n");
    return Fail();
  }
  // Remembered so the output can never replace the input it came from.
  const FileIdentity inputIdentity = file.GetIdentity();
  services.clipboard.Prepare();

  Input input;
  if (!ReadInput(file, input)) return Fail();

  // A mapped input is encoded straight into the output file's pages, where
  // the output can be mapped: the text then touches no memory besides the
  // file's own. Otherwise the text is made in the codec's buffer and the
  // file written from there.
  Text text;
  if (input.view) {
    if (!EncodeIntoOutput(file, outputPath, inputIdentity, input, text))
      return Fail();
  }
  if (!text.mapped && !EncodeIntoHeap(file, input, text)) return Fail();
  input.view.reset();  // the text holds all that is needed now

  // A text in the codec's buffer is written while the clipboard takes it,
  // on a second core where there is one. The two share nothing but the
  // text, which neither changes. The file is put in place, and its outcome
  // reported, only after the clipboard's line, so the console and the files
  // read as if one came after the other; interrupted during the hand-off,
  // the run leaves no output.
  bool copied;
  {
    BackgroundTask writer([&] {
      if (text.mapped) return;
      if (!text.outputTried) {
        if (!file.Open(outputPath, CFile::modeCreate | CFile::modeWrite,
                       &inputIdentity)) {
          text.output = {OutputOutcome::Kind::kNotCreated, std::nullopt};
          return;
        }
        text.outputOpen = true;
      }
      if (!text.outputOpen) return;
      text.output =
          OnOutput(file, [&] { file.Write(text.characters, text.length); });
    });
    copied = CopyToClipboard(services.clipboard, text.characters, text.length);
  }  // waits for the writer
  if (!ReportOutput(PlaceOutput(file, text.output))) return Fail();

  FreeBase64Buffers();
  return copied ? 0 : 1;
}

}  // namespace quill
