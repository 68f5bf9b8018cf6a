// Canonical texts (those RFC 4648 accepts) decode exactly as an independent
// implementation decodes them: OpenSSL's EVP_DecodeBlock.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <string>
#include <vector>

#include "codec/base64.h"

namespace {

const std::string kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// `groups` groups of random alphabet characters whose last group carries
// `pads` pad characters; the bits that the pads cut off are zero, as RFC
// 4648 requires of a canonical text.
std::string RandomCanonicalText(std::mt19937& random, std::size_t groups,
                                int pads) {
  std::string text;
  for (std::size_t i = 0; i < groups * 4; ++i) {
    text += kAlphabet[random() % 64];
  }
  const std::size_t end = text.size();
  if (pads == 1) {
    text[end - 2] = kAlphabet[kAlphabet.find(text[end - 2]) & ~0x03u];
    text[end - 1] = '=';
  } else if (pads == 2) {
    text[end - 3] = kAlphabet[kAlphabet.find(text[end - 3]) & ~0x0Fu];
    text[end - 2] = text[end - 1] = '=';
  }
  return text;
}

TEST(DecodePeerTest, CanonicalTextsDecodeAsOpenSslDecodesThem) {
  InitBase64DecodeTable();
  std::mt19937 random(1987);
  for (int i = 0; i < 5000; ++i) {
    const std::size_t groups = random() % 40;
    const int pads = groups == 0 ? 0 : static_cast<int>(random() % 3);
    const std::string text = RandomCanonicalText(random, groups, pads);
    SCOPED_TRACE(text);

    // OpenSSL writes 3 bytes for every group, pads as zero bytes.
    std::vector<unsigned char> peer(groups * 3 + 1);
    const int peerLength = EVP_DecodeBlock(
        peer.data(), reinterpret_cast<const unsigned char*>(text.data()),
        static_cast<int>(text.size()));
    ASSERT_EQ(peerLength, static_cast<int>(groups * 3));
    peer.resize(groups * 3 - pads);

    std::uint32_t length = 0;
    ASSERT_EQ(Base64Decode(text.data(), text.size(), &length), 1);
    ASSERT_EQ(
        std::vector<unsigned char>(g_pDecodeBuffer, g_pDecodeBuffer + length),
        peer);
    FreeBase64Buffers();
  }
}

}  // namespace
