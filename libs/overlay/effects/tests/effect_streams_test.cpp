// The effects' storage streams: the bytes of the saved streams, older
// versions, and every cut of them.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "libs/overlay/effects/color_key.h"
#include "libs/overlay/effects/color_plate.h"
#include "libs/overlay/effects/effect_stream.h"
#include "libs/overlay/effects/tests/stream_bytes.h"
#include "libs/overlay/effects/wyv_filter_blur.h"
#include "libs/overlay/effects/wyv_filter_brightness.h"

namespace overlay {
namespace {

using testing::Concat;
using testing::Le32;
using testing::SavedBytes;
using testing::StreamOf;

// The three words make 12 bytes. The version widens to a full word with its upper half zero, so
// 0x8002 is written as 02 80 00 00.
std::vector<std::uint8_t> Header(std::uint32_t magic, std::uint16_t version) {
  return Le32({magic, 12, version});
}

// Three header words and eight body words, 44 bytes in all. The eighth body word is the reserved
// value that a version 2 stream carries.
const std::vector<std::uint8_t> kColorKeyDefault = Concat(Header(0x1F8D327F, 2), Le32({60, 0, 0, 1, 0, 1, 0, 0}));
// 68 bytes: the header, a block of twelve words, then the gradient direction and the reserved
// value, as version 3 lays them out.
const std::vector<std::uint8_t> kColorPlateDefault =
    Concat(Header(0x1F8D326F, 3), Le32({50, 50, 360, 240, 0xFF0000, 0x00FF00, 100, 100, 0, 0, 0, 0, 0, 0}));

// The two single-value effects save a bare 32-bit number with no header, so there is neither a
// magic nor a version to check when they load.
TEST(EffectStreams, NewEffectsSaveTheirDefaults) {
  EXPECT_EQ(SavedBytes(CColorKey()), kColorKeyDefault);
  EXPECT_EQ(SavedBytes(CWyvFilterBlur()), Le32({50}));
  EXPECT_EQ(SavedBytes(CWyvFilterBrightness()), Le32({75}));
  EXPECT_EQ(SavedBytes(CColorPlate()), kColorPlateDefault);
}

TEST(EffectStreams, ColorKeyLoadsAnyMagicAndKeepsTheReservedValue) {
  const auto bytes = Concat(Header(0x12345678, 2), Le32({100, 1, 1, 0, 1, 0, 0x0000FF, 0xCAFEF00D}));
  CColorKey key;
  ASSERT_EQ(key.Load(StreamOf(bytes)), S_OK);
  EXPECT_EQ(key.properties().br, 100);
  EXPECT_EQ(key.properties().color, 0x0000FFu);
  EXPECT_EQ(key.reserved(), 0xCAFEF00Du);
  // Saved back with this effect's magic, everything else as loaded.
  auto expected = bytes;
  const auto magic = Le32({0x1F8D327F});
  // Only the first four bytes are replaced, so the comparison also proves that the version and the
  // reserved word come back out unchanged.
  std::copy(magic.begin(), magic.end(), expected.begin());
  EXPECT_EQ(SavedBytes(key), expected);

  // Version 1 and a version negative as a 16-bit number have no reserved value.
  for (std::uint16_t version : {std::uint16_t{1}, std::uint16_t{0x8002}}) {
    CColorKey old;
    // The body holds seven words instead of eight. A load that still looked for the reserved value
    // would run out of bytes and fail here.
    ASSERT_EQ(old.Load(StreamOf(Concat(Header(0x1F8D327F, version), Le32({5, 0, 0, 1, 0, 1, 0})))), S_OK) << version;
    EXPECT_EQ(old.properties().br, 5);
    EXPECT_EQ(old.reserved(), 0u);
  }
}

TEST(EffectStreams, SingleValueStreamsLoadUncheckedValues) {
  CWyvFilterBlur blur;
  ASSERT_EQ(blur.Load(StreamOf(Le32({1000000000}))), S_OK);
  std::int32_t value = 0;
  blur.get_Blur(&value);
  EXPECT_EQ(value, 1000000000);
  EXPECT_EQ(SavedBytes(blur), Le32({1000000000}));
  CWyvFilterBrightness brightness;
  // The stored word is read as signed, so 0xFFFFFFFF comes back as -1 and not as a large
  // brightness.
  ASSERT_EQ(brightness.Load(StreamOf(Le32({0xFFFFFFFF}))), S_OK);
  brightness.get_BR(&value);
  EXPECT_EQ(value, -1);
}

TEST(EffectStreams, LoadedBlurOutsideItsRangeSizesTheBoxByTheNearestBound) {
  // 0xFFFFFFF6 is -10 as a signed number. The box is sized by the bounds 12 and 3, although the
  // property itself keeps whatever was loaded, as the test above shows.
  const std::vector<std::pair<std::uint32_t, int>> table = {{1000000000, 12}, {0xFFFFFFF6, 3}};
  for (const auto& [stored, n] : table) {
    CWyvFilterBlur blur;
    ASSERT_EQ(blur.Load(StreamOf(Le32({stored}))), S_OK);
    std::vector<std::uint32_t> in(6 * 4, 0xFF808080), out(6 * 4, 0);
    blur.Setup(6, 4);
    ASSERT_EQ(blur.Work({in.data(), 6, 4, 6}, {out.data(), 6, 4, 6}), S_OK);
    // Each byte comes out exactly one lower for both boxes, 0xFF as 0xFE and 0x80 as 0x7F, even
    // though a box of 12 is larger than the 6 x 4 picture.
    EXPECT_EQ(blur.BoxSize(), n);
    // A uniform picture stays uniform, each byte the mean or up to two below.
    for (std::uint32_t s : out) EXPECT_EQ(s, 0xFE7F7F7Fu);
  }
}

TEST(EffectStreams, ColorPlateReadsEveryVersion) {
  // -10u wraps to 0xFFFFFFF6, which the block reads back as the signed position -10.
  const auto block8 = Le32({-10u, 20, 30, 40, 0x112233, 0x445566, 70, 80});
  const auto block12 = Concat(block8, Le32({1, 7, 8, 9}));
  struct Case {
    std::uint16_t version;
    std::vector<std::uint8_t> body;
    int blockBytes;
    std::int32_t direction;
    std::int32_t reserved9;
    std::uint32_t reserved;
  };
  // Versions 0 and 1 have a block of eight words (32 bytes), later ones twelve (48 bytes). The
  // direction follows the block, and from version 3 on a reserved value follows that. The long
  // block has 1 in its ninth word, yet the directions expected are 2, 2 and 0, so the word after
  // the block decides. The tenth word, 7, lands in reserved[0], which stays 0 for the short block.
  const std::vector<Case> cases = {
      {0, Concat(block8, Le32({2})), 32, 2, 0, 0},
      {1, Concat(block8, Le32({1})), 32, 1, 0, 0},
      {2, Concat(block12, Le32({2})), 48, 2, 7, 0},
      {3, Concat(block12, Le32({2, 0xABCD})), 48, 2, 7, 0xABCD},
      {4, Concat(block12, Le32({0, 0x1234})), 48, 0, 7, 0x1234},
  };
  for (const Case& c : cases) {
    CColorPlate plate;
    ASSERT_EQ(plate.Load(StreamOf(Concat(Header(0x1F8D326F, c.version), c.body))), S_OK) << c.version;
    const auto& b = plate.block();
    EXPECT_EQ(b.posX, -10);
    EXPECT_EQ(b.color2, 0x445566u);
    EXPECT_EQ(b.alpha2, 80);
    EXPECT_EQ(b.gradientDirection, c.direction) << c.version;
    EXPECT_EQ(b.reserved[0], c.reserved9) << c.version;
    EXPECT_EQ(plate.reserved(), c.reserved);
    EXPECT_EQ(plate.LoadedBlockBytes(), c.blockBytes);
    EXPECT_TRUE(plate.Placed());
  }
}

// Unlike the color key, the plate checks its magic. Flipping the lowest bit turns 0x6F into 0x6E,
// and the refused load must not mark the plate as placed.
TEST(EffectStreams, ColorPlateRefusesAnotherMagic) {
  CColorPlate plate;
  auto bytes = kColorPlateDefault;
  bytes[0] ^= 1;
  EXPECT_EQ(plate.Load(StreamOf(bytes)), E_FAIL);
  EXPECT_FALSE(plate.Placed());
}

// The loader creates a new effect on each call, so values left by one cut cannot help the next one
// succeed.
struct CutCase {
  std::string name;
  std::vector<std::uint8_t> bytes;
  std::function<HRESULT(IStream*)> load;
};

TEST(EffectStreams, EveryCutIsAShortRead) {
  const std::vector<CutCase> cases = {
      {"ColorKey", kColorKeyDefault, [](IStream* s) { return CColorKey().Load(s); }},
      {"Blur", Le32({50}), [](IStream* s) { return CWyvFilterBlur().Load(s); }},
      {"Brightness", Le32({75}), [](IStream* s) { return CWyvFilterBrightness().Load(s); }},
      {"ColorPlate v3", kColorPlateDefault, [](IStream* s) { return CColorPlate().Load(s); }},
      {"ColorPlate v1", Concat(Header(0x1F8D326F, 1), Le32({1, 2, 3, 4, 5, 6, 7, 8, 1})),
       [](IStream* s) { return CColorPlate().Load(s); }},
      {"ColorPlate v2", Concat(Header(0x1F8D326F, 2), Le32({1, 2, 3, 4, 5, 6, 7, 8, 1, 0, 0, 0, 1})),
       [](IStream* s) { return CColorPlate().Load(s); }},
  };
  for (const CutCase& c : cases) {
    // The whole stream has to load first. Otherwise a case with too few bytes would pass every cut
    // below for the wrong reason.
    ASSERT_EQ(c.load(StreamOf(c.bytes)), S_OK) << c.name;
    for (std::size_t cut = 0; cut < c.bytes.size(); ++cut) {
      const std::vector<std::uint8_t> part(c.bytes.begin(), c.bytes.begin() + static_cast<std::ptrdiff_t>(cut));
      EXPECT_EQ(c.load(StreamOf(part)), E_EFFECT_STREAM_SHORT) << c.name << " cut at " << cut;
    }
  }
}

TEST(EffectStreams, ValuesReadBeforeAShortReadStay) {
  CColorPlate plate;
  // The stream ends after 20 bytes, the header and two body words. Load stores each value as it
  // arrives and does not roll back, so the position changes while the width keeps its default of
  // 360.
  const auto bytes = Concat(Header(0x1F8D326F, 3), Le32({-7u, 9}));
  EXPECT_EQ(plate.Load(StreamOf(bytes)), E_EFFECT_STREAM_SHORT);
  EXPECT_EQ(plate.block().posX, -7);
  EXPECT_EQ(plate.block().posY, 9);
  EXPECT_EQ(plate.block().width, 360);
}

}  // namespace
}  // namespace overlay
