#include "app/conversion.h"

#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "app/output_path.h"
#include "codec/base64.h"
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

// Reads the open input whole into g_pFileBuffer and closes it. On failure
// prints why and returns false with the file closed.
bool ReadInput(CFile& file, std::uint32_t& length) {
  try {
    length = file.GetLength();
    g_pFileBuffer = AllocateFileBuffer(length);
    if (g_pFileBuffer == nullptr) {
      Print("Can not open input file\r\n");
      file.Close();
      return false;
    }
    if (file.Read(g_pFileBuffer, length) != length || HasMore(file)) {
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

// Opens the output and writes the text, without putting it in place yet.
// Prints nothing.
OutputOutcome WriteOutput(CFile& file, const std::string& outputPath,
                          const FileIdentity& inputIdentity,
                          std::uint32_t encodedLength) {
  if (!file.Open(outputPath, CFile::modeCreate | CFile::modeWrite,
                 &inputIdentity)) {
    return {OutputOutcome::Kind::kNotCreated, std::nullopt};
  }
  return OnOutput(file, [&] { file.Write(g_pEncodeBuffer, encodedLength); });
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
bool CopyToClipboard(Clipboard& clipboard, std::uint32_t encodedLength) {
  const bool copied = clipboard.SetText(g_pEncodeBuffer, encodedLength);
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

}  // namespace

int RunConversion(const std::string& inputPath, bool pathIsExact,
                  Services& services) {
  CFile& file = services.file;
  const std::string outputPath = DeriveOutputPath(inputPath);
  PrintFormatted("InFile: %s\r\n", inputPath.c_str());
  PrintFormatted("OutFile: %s\r\n\r\n", outputPath.c_str());

  // A path that only looks like what the user typed names another file:
  // it is never opened, let alone written beside.
  if (!pathIsExact || !file.Open(inputPath, CFile::modeRead)) {
    Print("Can not open input file\r\n");
    return Fail();
  }
  // Remembered so the output can never replace the input it came from.
  const FileIdentity inputIdentity = file.GetIdentity();
  services.clipboard.Prepare();

  std::uint32_t inputLength = 0;
  if (!ReadInput(file, inputLength)) return Fail();

  std::uint32_t encodedLength = 0;
  if (!Base64Encode(g_pFileBuffer, inputLength, &encodedLength)) return Fail();

  // The file is written while the clipboard takes the text, on a second
  // core where there is one. The two share nothing but the text, which
  // neither changes. The file is put in place, and its outcome reported,
  // only after the clipboard's line, so the console and the files read as
  // if one came after the other; interrupted during the hand-off, the run
  // leaves no output.
  OutputOutcome output;
  bool copied;
  {
    BackgroundTask writer([&] {
      output = WriteOutput(file, outputPath, inputIdentity, encodedLength);
    });
    copied = CopyToClipboard(services.clipboard, encodedLength);
  }  // waits for the writer
  if (!ReportOutput(PlaceOutput(file, output))) return Fail();

  FreeBase64Buffers();
  return copied ? 0 : 1;
}

}  // namespace quill
