#include "app/conversion.h"

#include <cstring>
#include <limits>

#include "app/output_path.h"
#include "codec/base64.h"
#include "platform/console_output.h"
#include "platform/heap.h"

namespace quill {
namespace {

constexpr unsigned kDescriptionSize = 260;

void ReportException(const char* heading, const CException& error) {
  Print(heading);
  char description[kDescriptionSize] = {};
  if (error.GetErrorMessage(description, kDescriptionSize)) {
    PrintFormatted("%s\r\n", description);
  }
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

// Writes the text to the open output and closes it, which puts it in
// place. A failure is reported and the incomplete text discarded, leaving
// the output path as it was.
bool WriteOutput(CFile& file, std::uint32_t encodedLength) {
  try {
    file.Write(g_pEncodeBuffer, encodedLength);
    file.Close();
    return true;
  } catch (const CFileException& error) {
    ReportException("Error while writing file\r\n", error);
  } catch (const CMemoryException& error) {
    ReportException("Error while writing file: memory allocation", error);
  }
  file.Abort();
  return false;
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

  std::uint32_t inputLength = 0;
  if (!ReadInput(file, inputLength)) return Fail();

  std::uint32_t encodedLength = 0;
  if (!Base64Encode(g_pFileBuffer, inputLength, &encodedLength)) return Fail();

  const bool copied =
      services.clipboard.SetText(g_pEncodeBuffer, encodedLength);
  Print(copied
            ? "Base64 encoded string has been copied into the clipboard"
            : "Base64 encoded string could not be copied into the clipboard");

  if (!file.Open(outputPath, CFile::modeCreate | CFile::modeWrite,
                 &inputIdentity)) {
    Print("Can not create output file\r\n");
    return Fail();
  }
  if (!WriteOutput(file, encodedLength)) return Fail();

  FreeBase64Buffers();
  return copied ? 0 : 1;
}

}  // namespace quill
