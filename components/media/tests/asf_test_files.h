#pragma once
// Windows Media test files built from ffmpeg-made ones: the objects of a
// header, a protected copy (an Extended Content Encryption object put into
// the header), and headers damaged on purpose.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace corvala::testing {

struct AsfTestObject {
  std::size_t offset;  // from the start of the file
  std::size_t size;
};

// The header object's size and its objects as it declares them (no checks
// beyond the bytes given).
std::size_t AsfTestHeaderSize(const std::vector<std::uint8_t>& file);
std::vector<AsfTestObject> AsfTestObjects(const std::vector<std::uint8_t>& file);

// The file with an Extended Content Encryption object (a few bytes of
// license data) added at the end of its header.
std::vector<std::uint8_t> AsfTestProtect(const std::vector<std::uint8_t>& file);

// Writes a little-endian 64-bit value at `offset`.
void AsfTestPut64(std::vector<std::uint8_t>& file, std::size_t offset, std::uint64_t value);

// A 3 s, 22050 Hz stereo WMA v2 tone (ffmpeg) with a title and an artist;
// its protected copy (next to it); a WMV without sound. "" when ffmpeg
// failed.
std::string MakeTestWma();
std::string MakeTestProtectedWma();
std::string MakeTestSilentWmv();

}  // namespace corvala::testing
