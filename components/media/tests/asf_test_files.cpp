/*
 * Builds the Windows Media inputs of the tests. ffmpeg makes the plain files, and the protected
 * one is derived from the tagged WMA by inserting an object at the end of its header. The helpers
 * read sizes and the object count straight from the bytes, so they suit well-formed files; a range
 * past the end throws. An ffmpeg failure travels up as an empty path, which callers must check
 * before reading.
 */
#include "components/media/tests/asf_test_files.h"

#include <filesystem>
#include <fstream>

#include "components/media/tests/media_test_files.h"
#include "testing/test_support.h"

namespace corvala::testing {

namespace {

std::uint64_t AsfTestGet(const std::vector<std::uint8_t>& file, std::size_t offset, int bytes) {
  std::uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | file.at(offset + static_cast<std::size_t>(i));
  return value;
}

}  // namespace

void AsfTestPut64(std::vector<std::uint8_t>& file, std::size_t offset, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) file.at(offset + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(value >> (8 * i));
}

std::size_t AsfTestHeaderSize(const std::vector<std::uint8_t>& file) {
  return static_cast<std::size_t>(AsfTestGet(file, 16, 8));
}

std::vector<AsfTestObject> AsfTestObjects(const std::vector<std::uint8_t>& file) {
  std::vector<AsfTestObject> objects;
  const auto count = AsfTestGet(file, 24, 4);
  // The objects start after the GUID (16), size (8), object count (4) and two reserved bytes.
  std::size_t at = 30;
  for (std::uint64_t i = 0; i < count; ++i) {
    const auto size = static_cast<std::size_t>(AsfTestGet(file, at + 16, 8));
    objects.push_back({at, size});
    at += size;
  }
  return objects;
}

std::vector<std::uint8_t> AsfTestProtect(const std::vector<std::uint8_t>& file) {
  // {298AE614-2622-4C17-B935-DAE07EE9289C} in its stored byte order.
  const std::uint8_t guid[16] = {0x14, 0xE6, 0x8A, 0x29, 0x22, 0x26, 0x17, 0x4C,
                                 0xB9, 0x35, 0xDA, 0xE0, 0x7E, 0xE9, 0x28, 0x9C};
  const std::uint8_t license[8] = {'<', 'W', 'R', 'M', 'H', '/', '>', 0};
  std::vector<std::uint8_t> object(guid, guid + 16);
  // Leaves eight zero bytes for the object's size, filled in once the length is known.
  object.resize(24);
  // The little-endian length of the license data that follows.
  object.insert(object.end(), {8, 0, 0, 0});
  object.insert(object.end(), license, license + 8);
  // 24 + 4 + 8 = 36 bytes, the object's own header included.
  AsfTestPut64(object, 16, object.size());
  const std::size_t headerSize = AsfTestHeaderSize(file);
  std::vector<std::uint8_t> out(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(headerSize));
  out.insert(out.end(), object.begin(), object.end());
  out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(headerSize), file.end());
  // The header's size and object count must grow with the insertion, or a parser would stop before
  // the new object.
  AsfTestPut64(out, 16, headerSize + object.size());
  const auto count = static_cast<std::uint32_t>(AsfTestGet(file, 24, 4) + 1);
  for (int i = 0; i < 4; ++i) out[24 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(count >> (8 * i));
  return out;
}

std::string MakeTestWma() {
  return MakeTestMedia("tone_tagged.wma",
                       "-f lavfi -i sine=frequency=440:sample_rate=22050:duration=3 -ac 2 -c:a wmav2 -b:a 64k "
                       "-metadata title=Tune -metadata artist=Someone");
}

std::string MakeTestProtectedWma() {
  const std::string source = MakeTestWma();
  if (source.empty()) return {};
  const std::string path = (std::filesystem::path(source).parent_path() / "tone_protected.wma").string();
  // Written once and then reused by later callers.
  if (!std::filesystem::exists(path)) {
    const std::vector<std::uint8_t> bytes = AsfTestProtect(ReadFileBytes(source));
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  return path;
}

std::string MakeTestSilentWmv() {
  return MakeTestMedia("silent.wmv", "-f lavfi -i testsrc=size=64x48:rate=10:duration=1 -c:v wmv2 -an");
}

}  // namespace corvala::testing
