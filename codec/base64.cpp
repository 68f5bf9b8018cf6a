#include "codec/base64.h"

#include <cstring>
#include <limits>
#include <span>

#include "codec/base64_core.h"
#include "platform/console_output.h"
#include "platform/heap.h"

const char g_szBase64Alphabet[64] = {
    'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M',
    'N', 'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z',
    'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm',
    'n', 'o', 'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z',
    '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '+', '/'};

const int g_nBase64PadCount[3] = {0, 2, 1};

unsigned char g_Base64DecodeTable[256];

unsigned char* g_pFileBuffer = nullptr;
char* g_pEncodeBuffer = nullptr;
unsigned char* g_pDecodeBuffer = nullptr;

namespace {

constexpr std::uint64_t kMaxBlock = std::numeric_limits<std::uint32_t>::max();

// A block of `contentLength` + slack bytes, or null when that does not fit a
// 32-bit count or the heap refuses it.
void* AllocateBuffer(std::uint64_t contentLength) {
  if (contentLength + kBase64BufferSlack > kMaxBlock) return nullptr;
  return quill::HeapAllocate(contentLength + kBase64BufferSlack);
}

template <typename T>
void Release(T*& pointer) {
  if (pointer == nullptr) return;
  quill::HeapRelease(pointer);
  pointer = nullptr;
}

}  // namespace

void InitBase64DecodeTable() {
  for (int i = 0; i < 64; ++i) {
    g_Base64DecodeTable[static_cast<unsigned char>(g_szBase64Alphabet[i])] =
        static_cast<unsigned char>(i);
  }
}

void PrintBase64EncodeNoMemory(std::uint64_t textLength) {
  quill::PrintFormatted(
      "Base64Encode Error1 Can not allocate memory for %llu bytes\r\n",
      static_cast<unsigned long long>(textLength));
}

int Base64Encode(const unsigned char* pData, std::uint32_t dwDataLength,
                 std::uint32_t* pdwOutputLength) {
  const std::uint64_t outputLength = quill::base64::EncodedLength(dwDataLength);
  // A text too long for a 32-bit count is reported with its true length;
  // the caller's variable then holds the largest count it can.
  *pdwOutputLength = static_cast<std::uint32_t>(
      outputLength > kMaxBlock ? kMaxBlock : outputLength);

  g_pEncodeBuffer = static_cast<char*>(AllocateBuffer(outputLength));
  if (g_pEncodeBuffer == nullptr) {
    PrintBase64EncodeNoMemory(outputLength);
    return 0;
  }

  // The block was granted, so the length fits size_t on 32-bit systems too.
  quill::base64::Encode(
      {pData, dwDataLength},
      {g_pEncodeBuffer, static_cast<std::size_t>(outputLength)});
  std::memset(g_pEncodeBuffer + outputLength, 0, kBase64BufferSlack);
  return 1;
}

int Base64Decode(const char* pInput, std::uint32_t dwInputLength,
                 std::uint32_t* pdwOutputLength) {
  // Numbers print unsigned so that no length ever shows as negative.
  if (dwInputLength % 4 != 0) {
    quill::PrintFormatted("Base64Decode Error1 dwInputLength=%lu\r\n",
                          static_cast<unsigned long>(dwInputLength));
    return 0;
  }

  const std::span<const char> text(pInput, dwInputLength);
  // At most 3/4 of a 32-bit count, so it and the block size fit 32 bits.
  const std::size_t outputLength = quill::base64::DecodedLength(text);
  *pdwOutputLength = static_cast<std::uint32_t>(outputLength);

  g_pDecodeBuffer = static_cast<unsigned char*>(AllocateBuffer(outputLength));
  if (g_pDecodeBuffer == nullptr) {
    quill::PrintFormatted(
        "Base64Decode Error2 Can not allocate memory for %lu bytes\r\n",
        static_cast<unsigned long>(outputLength));
    quill::Print("Error2\r\n");
    return 0;
  }

  // Decode() writes every one of the output bytes; only the slack needs
  // zeroing.
  quill::base64::Decode(text, {g_pDecodeBuffer, outputLength},
                        g_Base64DecodeTable);
  std::memset(g_pDecodeBuffer + outputLength, 0, kBase64BufferSlack);
  return 1;
}

void FreeBase64Buffers() {
  Release(g_pEncodeBuffer);
  Release(g_pDecodeBuffer);
  Release(g_pFileBuffer);
}
