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

// Closes the file from an error path, where a second failure has nothing
// left to report.
void CloseQuietly(CFile& file) {
  try {
    file.Close();
  } catch (const CException&) {
  }
}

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
    if (file.Read(g_pFileBuffer, length) != length) {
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
  CloseQuietly(file);
  return false;
}

// Writes the text to the open output and closes it. A failure is reported
// and the incomplete output removed, so it cannot pass for an encoding.
bool WriteOutput(CFile& file, const std::string& outputPath,
                 std::uint32_t encodedLength) {
  try {
    file.Write(g_pEncodeBuffer, encodedLength);
    file.Close();
    return true;
  } catch (const CFileException& error) {
    ReportException("Error while writing file\r\n", error);
  } catch (const CMemoryException& error) {
    ReportException("Error while writing file: memory allocation", error);
  }
  CloseQuietly(file);
  file.Remove(outputPath);
  return false;
}

int Fail() {
  FreeBase64Buffers();
  return 1;
}

}  // namespace

int RunConversion(const std::string& inputPath, Services& services) {
  CFile& file = services.file;
  const std::string outputPath = DeriveOutputPath(inputPath);
  PrintFormatted("InFile: %s\r\n", inputPath.c_str());
  PrintFormatted("OutFile: %s\r\n\r\n", outputPath.c_str());

  if (!file.Open(inputPath, CFile::modeRead)) {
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
  if (!WriteOutput(file, outputPath, encodedLength)) return Fail();

  FreeBase64Buffers();
  return copied ? 0 : 1;
}

}  // namespace quill
