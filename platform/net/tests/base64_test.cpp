/*
 * Checks Base64Encode against the RFC 4648 vectors, a credentials pair and binary input, and the
 * alphabet's size.
 */
#include "platform/net/base64.h"

#include <gtest/gtest.h>

namespace {

TEST(Base64, EncodesTheVectorsOfRfc4648) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"user:pass", "dXNlcjpwYXNz"},
  };
  for (const auto& [text, encoded] : cases) EXPECT_EQ(Base64Encode(text), encoded) << text;
  // FF FE 00 splits into the six-bit values 63, 63, 56 and 0; the explicit length keeps the zero
  // byte.
  EXPECT_EQ(Base64Encode(std::string("\xff\xfe\x00", 3)), "//4A");
  EXPECT_EQ(Base64Alphabet.size(), 64u);
}

}  // namespace
