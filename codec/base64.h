// The codec's buffer interface: operations hand their results over through
// global buffers, which belong to the codec until FreeBase64Buffers().
//
// Every buffer is one heap block, 10 bytes longer than its contents, with
// those 10 bytes zero, so text in it is also zero-terminated. The operations
// print their own failure message and return 1 on success, 0 on failure.
#pragma once

#include <cstdint>
#include <limits>

// The 64 alphabet characters, read by position (no terminator).
extern const char g_szBase64Alphabet[64];

// Number of "=" that end the text, by input length modulo 3.
extern const int g_nBase64PadCount[3];

// Value of each character code for the decoder: an alphabet character's
// position, 0 for every other code. Filled by InitBase64DecodeTable().
extern unsigned char g_Base64DecodeTable[256];

extern unsigned char* g_pFileBuffer;    // input bytes, set by the caller
extern char* g_pEncodeBuffer;           // text, set by Base64Encode()
extern unsigned char* g_pDecodeBuffer;  // bytes, set by Base64Decode()

// Number of zero bytes behind the contents of every codec buffer.
inline constexpr std::uint32_t kBase64BufferSlack = 10;

// The longest input whose text, with the slack behind it, a 32-bit count
// still holds: the longest such text is a whole number of 4-character
// groups, each standing for 3 bytes. (3,221,225,463 bytes; their text has
// 4,294,967,284 characters.) Longer inputs cannot be converted.
inline constexpr std::uint32_t kBase64LongestInput =
    (std::numeric_limits<std::uint32_t>::max() - kBase64BufferSlack) / 4 * 3;

void InitBase64DecodeTable();

// Encodes `dwDataLength` bytes at `pData` into a new g_pEncodeBuffer and
// stores the number of characters at `pdwOutputLength`. Returns 0, with
// g_pEncodeBuffer null, when the heap cannot supply the text's block or the
// text would not fit 32-bit counts.
int Base64Encode(const unsigned char* pData, std::uint32_t dwDataLength,
                 std::uint32_t* pdwOutputLength);

// Prints Base64Encode()'s message for a text of `textLength` characters
// whose block cannot be had, for a caller that makes the text in a block
// of its own.
void PrintBase64EncodeNoMemory(std::uint64_t textLength);

// Decodes `dwInputLength` characters at `pInput` into a new g_pDecodeBuffer
// and stores the number of bytes at `pdwOutputLength`. Only the length is
// checked: a length that is not a multiple of 4 is refused with nothing
// touched; "=" and characters outside the alphabet decode as 0. Returns 0,
// with g_pDecodeBuffer null, when the heap cannot supply the block. Needs
// InitBase64DecodeTable() first.
int Base64Decode(const char* pInput, std::uint32_t dwInputLength,
                 std::uint32_t* pdwOutputLength);

// Releases every codec buffer that is set and sets its pointer to null, so a
// second call releases nothing twice.
void FreeBase64Buffers();
