/*
 * Expands lists of variable-length codes, written as bit strings, into tables that are indexed
 * directly by the next bits of a stream. ParseCode turns a string into value and length, then
 * BuildVlc and FillDct copy the decoded result to each index that begins with that code, so a
 * lookup needs no search. BuildDct joins two such fills, short codes and codes after six zeros,
 * into one array. Codes within a list must be prefix-free, because a later one would silently
 * overwrite entries of an earlier one. The getters at the end expose the same lists the tables are
 * built from.
 */
#include "mpeg/video/vlc_tables.h"

#include <cstddef>

namespace {

// ---- Code lists -----------------------------------------------------------

constexpr SCodeListEntry kMbaCodes[] = {
    {"1", 1},
    {"011", 2},
    {"010", 3},
    {"0011", 4},
    {"0010", 5},
    {"0001 1", 6},
    {"0001 0", 7},
    {"0000 111", 8},
    {"0000 110", 9},
    {"0000 1011", 10},
    {"0000 1010", 11},
    {"0000 1001", 12},
    {"0000 1000", 13},
    {"0000 0111", 14},
    {"0000 0110", 15},
    {"0000 0101 11", 16},
    {"0000 0101 10", 17},
    {"0000 0101 01", 18},
    {"0000 0101 00", 19},
    {"0000 0100 11", 20},
    {"0000 0100 10", 21},
    {"0000 0100 011", 22},
    {"0000 0100 010", 23},
    {"0000 0100 001", 24},
    {"0000 0100 000", 25},
    {"0000 0011 111", 26},
    {"0000 0011 110", 27},
    {"0000 0011 101", 28},
    {"0000 0011 100", 29},
    {"0000 0011 011", 30},
    {"0000 0011 010", 31},
    {"0000 0011 001", 32},
    {"0000 0011 000", 33},
    {"0000 0001 111", kMbaStuffing},
    {"0000 0001 000", kMbaEscape},
};

// Values are flag sets, so "1" gives 8 | 2 = 10. Pattern can come without the forward flag, so
// neither flag may be inferred from the other. The quant flag appears only together with pattern
// or intra.
constexpr SCodeListEntry kMbTypePCodes[] = {
    {"1", kMbForward | kMbPattern},
    {"01", kMbPattern},
    {"001", kMbForward},
    {"0001 1", kMbIntra},
    {"0001 0", kMbForward | kMbPattern | kMbQuant},
    {"0000 1", kMbPattern | kMbQuant},
    {"0000 01", kMbIntra | kMbQuant},
};

// Six zero bits start no code here or in the P list, so index 0 of both 6-bit tables keeps length
// 0.
constexpr SCodeListEntry kMbTypeBCodes[] = {
    {"10", kMbForward | kMbBackward},
    {"11", kMbForward | kMbBackward | kMbPattern},
    {"010", kMbBackward},
    {"011", kMbBackward | kMbPattern},
    {"0010", kMbForward},
    {"0011", kMbForward | kMbPattern},
    {"0001 1", kMbIntra},
    {"0001 0", kMbForward | kMbBackward | kMbPattern | kMbQuant},
    {"0000 11", kMbForward | kMbPattern | kMbQuant},
    {"0000 10", kMbBackward | kMbPattern | kMbQuant},
    {"0000 01", kMbIntra | kMbQuant},
};

// The value is a bit mask with bit 5 for block 0: 60 is 111100 in binary, which marks blocks 0 to
// 3. The last code stands for mask 0, a real value, so only a length of 0 tells an invalid lookup
// apart from it.
constexpr SCodeListEntry kCbpCodes[] = {
    {"111", 60},        {"1101", 4},        {"1100", 8},        {"1011", 16},
    {"1010", 32},       {"1001 1", 12},     {"1001 0", 48},     {"1000 1", 20},
    {"1000 0", 40},     {"0111 1", 28},     {"0111 0", 44},     {"0110 1", 52},
    {"0110 0", 56},     {"0101 1", 1},      {"0101 0", 61},     {"0100 1", 2},
    {"0100 0", 62},     {"0011 11", 24},    {"0011 10", 36},    {"0011 01", 3},
    {"0011 00", 63},    {"0010 111", 5},    {"0010 110", 9},    {"0010 101", 17},
    {"0010 100", 33},   {"0010 011", 6},    {"0010 010", 10},   {"0010 001", 18},
    {"0010 000", 34},   {"0001 1111", 7},   {"0001 1110", 11},  {"0001 1101", 19},
    {"0001 1100", 35},  {"0001 1011", 13},  {"0001 1010", 49},  {"0001 1001", 21},
    {"0001 1000", 41},  {"0001 0111", 14},  {"0001 0110", 50},  {"0001 0101", 22},
    {"0001 0100", 42},  {"0001 0011", 15},  {"0001 0010", 51},  {"0001 0001", 23},
    {"0001 0000", 43},  {"0000 1111", 25},  {"0000 1110", 37},  {"0000 1101", 26},
    {"0000 1100", 38},  {"0000 1011", 29},  {"0000 1010", 45},  {"0000 1001", 53},
    {"0000 1000", 57},  {"0000 0111", 30},  {"0000 0110", 46},  {"0000 0101", 54},
    {"0000 0100", 58},  {"0000 0011 1", 31}, {"0000 0011 0", 47}, {"0000 0010 1", 55},
    {"0000 0010 0", 59}, {"0000 0001 1", 27}, {"0000 0001 0", 39}, {"0000 0000 1", 0},
};

// Each nonzero code ends in its sign bit, 1 for negative: "011" is -1 and "010" is 1. Zero is the
// single bit "1" and has no sign.
constexpr SCodeListEntry kMotionCodes[] = {
    {"0000 0011 001", -16}, {"0000 0011 011", -15}, {"0000 0011 101", -14},
    {"0000 0011 111", -13}, {"0000 0100 001", -12}, {"0000 0100 011", -11},
    {"0000 0100 11", -10},  {"0000 0101 01", -9},   {"0000 0101 11", -8},
    {"0000 0111", -7},      {"0000 1001", -6},      {"0000 1011", -5},
    {"0000 111", -4},       {"0001 1", -3},         {"0011", -2},
    {"011", -1},            {"1", 0},               {"010", 1},
    {"0010", 2},            {"0001 0", 3},          {"0000 110", 4},
    {"0000 1010", 5},       {"0000 1000", 6},       {"0000 0110", 7},
    {"0000 0101 10", 8},    {"0000 0101 00", 9},    {"0000 0100 10", 10},
    {"0000 0100 010", 11},  {"0000 0100 000", 12},  {"0000 0011 110", 13},
    {"0000 0011 100", 14},  {"0000 0011 010", 15},  {"0000 0011 000", 16},
};

// The shortest codes do not belong to the smallest size: "00" is 1, while 0 takes three bits. The
// codes fill the whole code space, so any 9 bits decode to an entry with a nonzero length.
constexpr SCodeListEntry kDcLumaCodes[] = {
    {"100", 0},  {"00", 1},     {"01", 2},       {"101", 3},         {"110", 4},          {"1110", 5},
    {"1111 0", 6}, {"1111 10", 7}, {"1111 110", 8}, {"1111 1110", 9}, {"1111 1111 0", 10}, {"1111 1111 1", 11},
};

// The longest code has 10 bits against 9 for luma, hence the larger table. This list also leaves
// no index without a code.
constexpr SCodeListEntry kDcChromaCodes[] = {
    {"00", 0},       {"01", 1},          {"10", 2},           {"110", 3},
    {"1110", 4},     {"1111 0", 5},      {"1111 10", 6},      {"1111 110", 7},
    {"1111 1110", 8}, {"1111 1111 0", 9}, {"1111 1111 10", 10}, {"1111 1111 11", 11},
};

// Packs run above level in one int: RL(5, 3) is 1283, and FillDct gets back 1283 >> 8 = 5 and 1283
// & 0xFF = 3. A level above 255 would spill into the run.
constexpr int RL(int run, int level) { return run * 256 + level; }
// The low byte is zero, so the table entry gets level 0. The run of 64 cannot collide with the
// coefficient runs, which end at 31.
constexpr int kEob = kDctEndOfBlock * 256;
// Escape has no run, level or sign of its own, so its entry reports the 6 bits of the code in both
// length and taken.
constexpr int kEsc = kDctEscape * 256;

// Table B-14 (the "not first" form; "1s" as a first coefficient is handled by
// the block decoder). Codes without their sign bit.
constexpr SCodeListEntry kDct14Codes[] = {
    {"10", kEob},           {"11", RL(0, 1)},        {"011", RL(1, 1)},       {"0100", RL(0, 2)},
    {"0101", RL(2, 1)},     {"0010 1", RL(0, 3)},    {"0011 1", RL(3, 1)},    {"0011 0", RL(4, 1)},
    {"0001 10", RL(1, 2)},  {"0001 11", RL(5, 1)},   {"0001 01", RL(6, 1)},   {"0001 00", RL(7, 1)},
    {"0000 110", RL(0, 4)}, {"0000 100", RL(2, 2)},  {"0000 111", RL(8, 1)},  {"0000 101", RL(9, 1)},
    {"0000 01", kEsc},
    {"0010 0110", RL(0, 5)}, {"0010 0001", RL(0, 6)}, {"0010 0101", RL(1, 3)}, {"0010 0100", RL(3, 2)},
    {"0010 0111", RL(10, 1)}, {"0010 0011", RL(11, 1)}, {"0010 0010", RL(12, 1)}, {"0010 0000", RL(13, 1)},
    {"0000 0010 10", RL(0, 7)}, {"0000 0011 00", RL(1, 4)}, {"0000 0010 11", RL(2, 3)},
    {"0000 0011 11", RL(4, 2)}, {"0000 0010 01", RL(5, 2)}, {"0000 0011 10", RL(14, 1)},
    {"0000 0011 01", RL(15, 1)}, {"0000 0010 00", RL(16, 1)},
    {"0000 0001 1101", RL(0, 8)}, {"0000 0001 1000", RL(0, 9)}, {"0000 0001 0011", RL(0, 10)},
    {"0000 0001 0000", RL(0, 11)}, {"0000 0001 1011", RL(1, 5)}, {"0000 0001 0100", RL(2, 4)},
    {"0000 0001 1100", RL(3, 3)}, {"0000 0001 0010", RL(4, 3)}, {"0000 0001 1110", RL(6, 2)},
    {"0000 0001 0101", RL(7, 2)}, {"0000 0001 0001", RL(8, 2)}, {"0000 0001 1111", RL(17, 1)},
    {"0000 0001 1010", RL(18, 1)}, {"0000 0001 1001", RL(19, 1)}, {"0000 0001 0111", RL(20, 1)},
    {"0000 0001 0110", RL(21, 1)},
    {"0000 0000 1101 0", RL(0, 12)}, {"0000 0000 1100 1", RL(0, 13)}, {"0000 0000 1100 0", RL(0, 14)},
    {"0000 0000 1011 1", RL(0, 15)}, {"0000 0000 1011 0", RL(1, 6)}, {"0000 0000 1010 1", RL(1, 7)},
    {"0000 0000 1010 0", RL(2, 5)}, {"0000 0000 1001 1", RL(3, 4)}, {"0000 0000 1001 0", RL(5, 3)},
    {"0000 0000 1000 1", RL(9, 2)}, {"0000 0000 1000 0", RL(10, 2)}, {"0000 0000 1111 1", RL(22, 1)},
    {"0000 0000 1111 0", RL(23, 1)}, {"0000 0000 1110 1", RL(24, 1)}, {"0000 0000 1110 0", RL(25, 1)},
    {"0000 0000 1101 1", RL(26, 1)},
    {"0000 0000 0111 11", RL(0, 16)}, {"0000 0000 0111 10", RL(0, 17)}, {"0000 0000 0111 01", RL(0, 18)},
    {"0000 0000 0111 00", RL(0, 19)}, {"0000 0000 0110 11", RL(0, 20)}, {"0000 0000 0110 10", RL(0, 21)},
    {"0000 0000 0110 01", RL(0, 22)}, {"0000 0000 0110 00", RL(0, 23)}, {"0000 0000 0101 11", RL(0, 24)},
    {"0000 0000 0101 10", RL(0, 25)}, {"0000 0000 0101 01", RL(0, 26)}, {"0000 0000 0101 00", RL(0, 27)},
    {"0000 0000 0100 11", RL(0, 28)}, {"0000 0000 0100 10", RL(0, 29)}, {"0000 0000 0100 01", RL(0, 30)},
    {"0000 0000 0100 00", RL(0, 31)},
    {"0000 0000 0011 000", RL(0, 32)}, {"0000 0000 0010 111", RL(0, 33)}, {"0000 0000 0010 110", RL(0, 34)},
    {"0000 0000 0010 101", RL(0, 35)}, {"0000 0000 0010 100", RL(0, 36)}, {"0000 0000 0010 011", RL(0, 37)},
    {"0000 0000 0010 010", RL(0, 38)}, {"0000 0000 0010 001", RL(0, 39)}, {"0000 0000 0010 000", RL(0, 40)},
    {"0000 0000 0011 111", RL(1, 8)},  {"0000 0000 0011 110", RL(1, 9)},  {"0000 0000 0011 101", RL(1, 10)},
    {"0000 0000 0011 100", RL(1, 11)}, {"0000 0000 0011 011", RL(1, 12)}, {"0000 0000 0011 010", RL(1, 13)},
    {"0000 0000 0011 001", RL(1, 14)},
    {"0000 0000 0001 0011", RL(1, 15)}, {"0000 0000 0001 0010", RL(1, 16)}, {"0000 0000 0001 0001", RL(1, 17)},
    {"0000 0000 0001 0000", RL(1, 18)}, {"0000 0000 0001 0100", RL(6, 3)},  {"0000 0000 0001 1010", RL(11, 2)},
    {"0000 0000 0001 1001", RL(12, 2)}, {"0000 0000 0001 1000", RL(13, 2)}, {"0000 0000 0001 0111", RL(14, 2)},
    {"0000 0000 0001 0110", RL(15, 2)}, {"0000 0000 0001 0101", RL(16, 2)}, {"0000 0000 0001 1111", RL(27, 1)},
    {"0000 0000 0001 1110", RL(28, 1)}, {"0000 0000 0001 1101", RL(29, 1)}, {"0000 0000 0001 1100", RL(30, 1)},
    {"0000 0000 0001 1011", RL(31, 1)},
};

// Table B-15: the codes that differ from Table B-14 (all begin with fewer
// than six zeros, plus the six-zero codes of 10 bits); the longer codes are
// those of Table B-14.
constexpr SCodeListEntry kDct15Codes[] = {
    {"0110", kEob},          {"10", RL(0, 1)},         {"010", RL(1, 1)},        {"110", RL(0, 2)},
    {"0010 1", RL(2, 1)},    {"0111", RL(0, 3)},       {"0011 1", RL(3, 1)},     {"0001 10", RL(4, 1)},
    {"0011 0", RL(1, 2)},    {"0001 11", RL(5, 1)},    {"0000 110", RL(6, 1)},   {"0000 100", RL(7, 1)},
    {"1110 0", RL(0, 4)},    {"0000 111", RL(2, 2)},   {"0000 101", RL(8, 1)},   {"1111 000", RL(9, 1)},
    {"0000 01", kEsc},       {"1110 1", RL(0, 5)},     {"0001 01", RL(0, 6)},    {"1111 001", RL(1, 3)},
    {"0010 0110", RL(3, 2)}, {"1111 010", RL(10, 1)},  {"0010 0001", RL(11, 1)}, {"0010 0101", RL(12, 1)},
    {"0010 0100", RL(13, 1)}, {"0001 00", RL(0, 7)},   {"0010 0111", RL(1, 4)},  {"1111 1100", RL(2, 3)},
    {"1111 1101", RL(4, 2)}, {"0000 0010 0", RL(5, 2)}, {"0000 0010 1", RL(14, 1)}, {"0000 0011 1", RL(15, 1)},
    {"0000 0011 01", RL(16, 1)}, {"1111 011", RL(0, 8)}, {"1111 100", RL(0, 9)}, {"0010 0011", RL(0, 10)},
    {"0010 0010", RL(0, 11)}, {"0010 0000", RL(1, 5)}, {"0000 0011 00", RL(2, 4)}, {"1111 1010", RL(0, 12)},
    {"1111 1011", RL(0, 13)}, {"1111 1110", RL(0, 14)}, {"1111 1111", RL(0, 15)},
};

// ---- Table builders ---------------------------------------------------------

struct SParsedCode {
  // The bits right-aligned, so leading zeros are lost here: "11" and "011" both give 3.
  unsigned value = 0;
  // Counts leading zeros too, which is what keeps codes of equal value apart.
  int length = 0;
};

// Reads the digits from the most significant bit down: "0001 1" gives value 3 and length 5. An
// empty string would give length 0, which the tables use for bits that start no code.
constexpr SParsedCode ParseCode(const char* bits) {
  SParsedCode code;
  for (const char* p = bits; *p != 0; ++p) {
    // Other characters, such as the grouping spaces, add neither a bit nor length.
    if (*p == '0' || *p == '1') {
      code.value = (code.value << 1) | unsigned(*p - '0');
      ++code.length;
    }
  }
  return code;
}

// Fills the entries of a table indexed by indexBits leading bits, taking only
// the codes that begin with skipZeros zero bits (those bits are dropped).
template <std::size_t N, std::size_t K>
constexpr std::array<SVlcEntry, N> BuildVlc(const SCodeListEntry (&codes)[K], int indexBits) {
  // Zeroed first, so an index that no code reaches keeps length 0.
  std::array<SVlcEntry, N> table{};
  for (const SCodeListEntry& entry : codes) {
    const SParsedCode code = ParseCode(entry.bits);
    // The index bits left over after the code. indexBits must be at least the longest code length
    // in the list, or this goes negative and the shifts below are invalid; N must be 1 <<
    // indexBits.
    const int spare = indexBits - code.length;
    // Whatever follows the code in the window must not change the result, so all values of the
    // spare bits get the same entry. With 11 index bits, "011" leaves 8 spare: first is 3 << 8 =
    // 768, and entries 768 to 1023 hold value 2, length 3.
    const unsigned first = code.value << spare;
    for (unsigned i = 0; i < (1u << spare); ++i) {
      table[first + i] = SVlcEntry{static_cast<std::int16_t>(entry.value), static_cast<std::uint8_t>(code.length)};
    }
  }
  return table;
}

// Adds one list's codes to an already filled table and leaves other entries as they are, which
// lets BuildDct lay a second list over the first. The index is the indexBits bits that follow
// skipZeros zeros; codes outside that range are passed over.
template <std::size_t N, std::size_t K>
constexpr void FillDct(std::array<SDctEntry, N>& table, const SCodeListEntry (&codes)[K], int indexBits,
                       int skipZeros) {
  for (const SCodeListEntry& entry : codes) {
    const SParsedCode code = ParseCode(entry.bits);
    // The length test comes first because it keeps the shift count positive or zero. With
    // skipZeros 6, "0000 01" stops there, and "0010 0110" fails the second test since 38 >> 2 is
    // 9, not 0.
    if (code.length <= skipZeros || (code.value >> (code.length - skipZeros)) != 0) {
      continue;  // not in this table's range
    }
    const int length = code.length - skipZeros;
    if (length > indexBits) {
      continue;
    }
    // A code with exactly five leading zeros stays in the short table: escape, "0000 01", gives 1
    // >> 0 = 1.
    if (skipZeros == 0 && code.length >= 6 && (code.value >> (code.length - 6)) == 0) {
      continue;  // six leading zeros: the long table
    }
    // For "0000 0010 10" with skipZeros 6 and 10 index bits, length is 4, stripped is 10 and spare
    // is 6, so entries 640 to 703 are filled.
    const int spare = indexBits - length;
    const unsigned stripped = code.value & ((1u << length) - 1);
    const unsigned first = stripped << spare;
    for (unsigned i = 0; i < (1u << spare); ++i) {
      const int run = entry.value >> 8;
      // Normal codes are followed by a sign bit, so taken is one more than length; end of block
      // and escape have none. The stored length is that of the full code, skipped zeros included.
      const int taken = run < kDctEndOfBlock ? code.length + 1 : code.length;
      table[first + i] = SDctEntry{static_cast<std::uint8_t>(run), static_cast<std::uint8_t>(entry.value & 0xFF),
                                   static_cast<std::uint8_t>(code.length), static_cast<std::uint8_t>(taken)};
    }
  }
}

// The codes of the list in one table (kDctTable14/15): the short codes by
// their first 8 bits, the long ones by the 10 bits after six zeros; table15
// overlays the codes of Table B-15 on those of Table B-14, which it shares
// from 11 bits on.
template <std::size_t K>
constexpr std::array<SDctEntry, kDctTableSize> BuildDct(const SCodeListEntry (&codes)[K], bool table15) {
  std::array<SDctEntry, kDctTableSize> table{};
  // A zeroed entry would read as run 0, a valid run. Marking unused entries with kDctNoCode puts
  // them among the special runs from 64 up.
  table.fill(SDctEntry{kDctNoCode, 0, 0, 0});
  std::array<SDctEntry, 256> top{};
  top.fill(SDctEntry{kDctNoCode, 0, 0, 0});
  // Entries 0 to 3 stay without a code, as their six zeros send the lookup to the long part.
  FillDct(top, codes, 8, 0);
  std::array<SDctEntry, 1024> longCodes{};
  longCodes.fill(SDctEntry{kDctNoCode, 0, 0, 0});
  // The longest codes have 16 bits, which is six zeros and the 10 index bits. Indexes 0 to 15
  // match no code.
  FillDct(longCodes, kDct14Codes, 10, 6);
  // Must run after the fill above. The 9 and 10 bit codes of the second list replace all of
  // indexes 512 to 1023, so no 10-bit code of the first list survives there.
  if (table15) {
    FillDct(longCodes, kDct15Codes, 10, 6);
  }
  for (std::size_t i = 0; i < top.size(); ++i) {
    table[i] = top[i];
  }
  // Bits c below 1024 are found at 256 + c: the code "0000 0010 10" starts at 256 + 640 = 896.
  for (std::size_t i = 0; i < longCodes.size(); ++i) {
    table[256 + i] = longCodes[i];
  }
  return table;
}

}  // namespace

// The extern declarations in the header give these const objects external linkage. The second
// argument is the longest code length of each list, and the array size is 2 to that power.
const std::array<SVlcEntry, 2048> kMacroblockAddressTable = BuildVlc<2048>(kMbaCodes, 11);
const std::array<SVlcEntry, 64> kMacroblockTypeP = BuildVlc<64>(kMbTypePCodes, 6);
const std::array<SVlcEntry, 64> kMacroblockTypeB = BuildVlc<64>(kMbTypeBCodes, 6);
const std::array<SVlcEntry, 512> kCodedBlockPatternTable = BuildVlc<512>(kCbpCodes, 9);
const std::array<SVlcEntry, 2048> kMotionCodeTable = BuildVlc<2048>(kMotionCodes, 11);
const std::array<SVlcEntry, 512> kDcSizeLumaTable = BuildVlc<512>(kDcLumaCodes, 9);
const std::array<SVlcEntry, 1024> kDcSizeChromaTable = BuildVlc<1024>(kDcChromaCodes, 10);
const std::array<SDctEntry, kDctTableSize> kDctTable14 = BuildDct(kDct14Codes, false);
// The same bits can decode differently in the two tables: 0110 0000 is run 1, level 1 with length
// 3 in kDctTable14, but end of block with length 4 here.
const std::array<SDctEntry, kDctTableSize> kDctTable15 = BuildDct(kDct15Codes, true);

// Raster index is row * 8 + column. Scan position 1 is therefore column 1 of row 0 in the zig-zag
// and column 0 of row 1 in the alternate scan.
const std::uint8_t kScanTables[2][64] = {
    {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
     41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
     30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63},
    {0,  8,  16, 24, 1,  9,  2,  10, 17, 25, 32, 40, 48, 56, 57, 49, 41, 33, 26, 18, 3,  11,
     4,  12, 19, 27, 34, 42, 50, 58, 35, 43, 51, 59, 20, 28, 5,  13, 6,  14, 21, 29, 36, 44,
     52, 60, 37, 45, 53, 61, 22, 30, 7,  15, 23, 31, 38, 46, 54, 62, 39, 47, 55, 63},
};

// Index by raster position, not scan position: zig-zag position 3 is raster 16, whose weight is
// 19, while element 3 is 22.
const std::uint8_t kDefaultIntraMatrix[64] = {
    8,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37, 19, 22, 26, 27, 29, 34,
    34, 38, 22, 22, 26, 27, 29, 34, 37, 40, 22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32,
    35, 40, 48, 58, 26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83,
};

// The step doubles as the scale grows: 1 up to 8, 2 up to 24, 4 up to 56 and 8 up to 112.
const std::uint8_t kNonLinearQuantiserScale[32] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  10, 12, 14, 16, 18, 20, 22,
    24, 28, 32, 36, 40, 44, 48, 52, 56, 64, 72, 80, 88, 96, 104, 112,
};

// Rounded to the nearest integer: 60000 / 1001 * 1024 is about 61378.6, stored as 61379. Code 0
// and codes 9 to 15 hold 1024, one frame per second, so a division by an entry never meets zero.
const std::int32_t kFrameRate1024[16] = {1024,  24551, 24576, 25600, 30689, 30720, 51200, 61379,
                                         61440, 1024,  1024,  1024,  1024,  1024,  1024,  1024};

// The argument must be the array itself, since sizeof on a pointer would give a wrong count. The
// returned pointer refers to static data, so callers do not free it.
#define CODE_LIST(name, list) \
  SCodeList name() { return SCodeList{list, static_cast<int>(sizeof(list) / sizeof(list[0]))}; }
CODE_LIST(GetMacroblockAddressCodes, kMbaCodes)
CODE_LIST(GetMacroblockTypePCodes, kMbTypePCodes)
CODE_LIST(GetMacroblockTypeBCodes, kMbTypeBCodes)
CODE_LIST(GetCodedBlockPatternCodes, kCbpCodes)
CODE_LIST(GetMotionCodeCodes, kMotionCodes)
CODE_LIST(GetDcSizeLumaCodes, kDcLumaCodes)
CODE_LIST(GetDcSizeChromaCodes, kDcChromaCodes)
CODE_LIST(GetDctTable14Codes, kDct14Codes)
CODE_LIST(GetDctTable15Codes, kDct15Codes)
#undef CODE_LIST
