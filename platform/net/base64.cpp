/*
 * Encodes bytes in groups of three, each giving four characters of six bits, and pads the last
 * group.
 */
#include "platform/net/base64.h"

#include <cstdint>

std::string Base64Encode(std::string_view data) {
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    // The casts to unsigned keep bytes from 0x80 up from sign-extending into their neighbours'
    // bits.
    const std::uint32_t group = static_cast<std::uint8_t>(data[i]) << 16 |
                                static_cast<std::uint8_t>(data[i + 1]) << 8 | static_cast<std::uint8_t>(data[i + 2]);
    out.push_back(Base64Alphabet[group >> 18 & 63]);
    out.push_back(Base64Alphabet[group >> 12 & 63]);
    out.push_back(Base64Alphabet[group >> 6 & 63]);
    out.push_back(Base64Alphabet[group & 63]);
  }
  // One byte left gives two characters and "==", two give three and "=": "M" becomes "TQ==", "Ma"
  // becomes "TWE=".
  const std::size_t rest = data.size() - i;
  if (rest > 0) {
    std::uint32_t group = static_cast<std::uint8_t>(data[i]) << 16;
    if (rest == 2) group |= static_cast<std::uint8_t>(data[i + 1]) << 8;
    out.push_back(Base64Alphabet[group >> 18 & 63]);
    out.push_back(Base64Alphabet[group >> 12 & 63]);
    out.push_back(rest == 2 ? Base64Alphabet[group >> 6 & 63] : '=');
    out.push_back('=');
  }
  return out;
}
