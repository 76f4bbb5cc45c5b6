/*
 * Turns the textual code lists of the decoder into arrays that the encoder indexes by value. Build
 * walks each list, Parse converts each bit string, and the accessor keeps the one finished result.
 * Entries that no list names keep length 0.
 */
#include "mpeg/encoder/encoder_vlc_tables.h"

#include "mpeg/video/vlc_tables.h"

namespace {

SVlcCode Parse(const char* bits) {
  SVlcCode code;
  // Characters other than 0 and 1 are skipped. The length keeps the leading zeros that the number
  // loses: "0010" gives code 2, length 4.
  for (const char* p = bits; *p != 0; ++p) {
    if (*p == '0' || *p == '1') {
      code.code = (code.code << 1) | static_cast<std::uint32_t>(*p - '0');
      ++code.length;
    }
  }
  return code;
}

void FillDct(SEncoderVlcTables& t, int table, SCodeList list) {
  for (int i = 0; i < list.count; ++i) {
    const int value = list.entries[i].value;
    // A value packs run * 256 + level: 773 is run 3, level 5. The end of block is recognised by
    // its run part alone, and entries outside the array's ranges are dropped.
    const int run = value / 256;
    const int level = value % 256;
    if (run == kDctEndOfBlock) {
      t.endOfBlock[table] = Parse(list.entries[i].bits);
    } else if (run < 32 && level >= 1 && level <= 40) {
      t.dct[table][run][level] = Parse(list.entries[i].bits);
    }
  }
}

SEncoderVlcTables Build() {
  SEncoderVlcTables t{};
  const SCodeList address = GetMacroblockAddressCodes();
  for (int i = 0; i < address.count; ++i) {
    const int value = address.entries[i].value;
    if (value >= 1 && value <= 33) {
      t.addressIncrement[value] = Parse(address.entries[i].bits);
    } else if (value == kMbaEscape) {
      t.addressEscape = Parse(address.entries[i].bits);
    }
  }
  t.macroblockTypeI[kMbIntra] = Parse("1");
  t.macroblockTypeI[kMbIntra | kMbQuant] = Parse("01");
  const SCodeList p = GetMacroblockTypePCodes();
  for (int i = 0; i < p.count; ++i) {
    t.macroblockTypeP[p.entries[i].value & 31] = Parse(p.entries[i].bits);
  }
  const SCodeList b = GetMacroblockTypeBCodes();
  for (int i = 0; i < b.count; ++i) {
    t.macroblockTypeB[b.entries[i].value & 31] = Parse(b.entries[i].bits);
  }
  const SCodeList cbp = GetCodedBlockPatternCodes();
  for (int i = 0; i < cbp.count; ++i) {
    t.codedBlockPattern[cbp.entries[i].value & 63] = Parse(cbp.entries[i].bits);
  }
  const SCodeList motion = GetMotionCodeCodes();
  for (int i = 0; i < motion.count; ++i) {
    // Motion codes start at -16, which lands at index 0.
    t.motionCode[motion.entries[i].value + 16] = Parse(motion.entries[i].bits);
  }
  const SCodeList luma = GetDcSizeLumaCodes();
  for (int i = 0; i < luma.count; ++i) {
    t.dcSizeLuma[luma.entries[i].value] = Parse(luma.entries[i].bits);
  }
  const SCodeList chroma = GetDcSizeChromaCodes();
  for (int i = 0; i < chroma.count; ++i) {
    t.dcSizeChroma[chroma.entries[i].value] = Parse(chroma.entries[i].bits);
  }
  FillDct(t, 0, GetDctTable14Codes());
  // Table B-15 differs from B-14 in its short codes only: start from B-14
  // and replace what B-15 lists.
  for (int run = 0; run < 32; ++run) {
    // Only run and level codes are copied; the end-of-block code of table 1 comes from its own
    // list. The copy must stand between the two fills, or it would overwrite the B-15 codes.
    for (int level = 0; level <= 40; ++level) {
      t.dct[1][run][level] = t.dct[0][run][level];
    }
  }
  FillDct(t, 1, GetDctTable15Codes());
  return t;
}

}  // namespace

const SEncoderVlcTables& EncoderVlcTables() {
  // Built on the first call; the language makes simultaneous first calls wait for the one that
  // builds it.
  static const SEncoderVlcTables tables = Build();
  return tables;
}
