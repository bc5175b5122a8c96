/*
 * Checks the SHA-0 digest against known values, then the type id text made from such a digest; the
 * second test builds on the digest of "abc" that the first one confirms.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "sha0.h"
#include "uid_encoding.h"

namespace {

std::string hex(const tdf::Sha0Digest& digest) {
  std::string text;
  // Two digits and the terminating zero that snprintf adds.
  char pair[3];
  for (auto byte : digest) {
    std::snprintf(pair, sizeof pair, "%02x", byte);
    text += pair;
  }
  return text;
}

TEST(Sha0, MatchesThePublishedTestVectors) {
  const struct {
    std::string message;
    const char* digest;
  } cases[] = {
      {"abc", "0164b8a914cd2a5e74c4f7ff082c4d97f1edf880"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "d2516ee1acfa5baf33dfc1c471e438449ef134c8"},
      {std::string(1000000, 'a'), "3232affa48628a26653b5aaa44541fd90d690603"},
  };
  for (const auto& [message, digest] : cases)
    EXPECT_EQ(hex(tdf::sha0(message)), digest) << message.substr(0, 20);
}

TEST(TypeUid, EncodesTheDigestAsTwentySevenCharactersAfterTwoZeroBits) {
  // SHA-0 of "abc" begins 01 64 b8: two zero bits, then those bits, read six at a time.
  const std::string uid = tdf::uid_of_canonical_text("abc");
  // A digest of 160 bits and the two zero bits make 162, or 27 characters of six bits, after the
  // four of "tev:".
  ASSERT_EQ(uid.size(), 31U);
  EXPECT_EQ(uid.substr(0, 4), "tev:");
  EXPECT_EQ(uid.substr(4, 4), "afKU");  // 000000 000101 100100 101110 ...
}

}  // namespace
