/*
 * Finds the Windows language identifier for a two-letter code by walking a constant table from its
 * start and stopping at the first match. Code packs the letters of the rows at compile time in the
 * layout of the caller's code, so the search compares plain integers. Nothing is modified after
 * start-up, so concurrent calls need no lock.
 */
#include "libs/copyengine/util/language_codes.h"

#include <array>

namespace {

// Puts the first letter in the high byte: 'e' is 0x65 and 'n' is 0x6E, so Code('e', 'n') is
// 0x656E. The casts through unsigned char keep a negative char from spreading its sign into the
// other byte.
constexpr std::uint32_t Code(char a, char b) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(a)) << 8) | static_cast<unsigned char>(b);
}

struct LanguageRow {
  std::uint32_t language;
  std::uint32_t country;
  // Needs more than 16 bits, since the rows for hu (0x1000E) and zh (0x20804) use bits above them.
  std::uint32_t langId;
};

// The row that answers for each language (the first of that language). The
// identifiers of hu and zh carry a sort-order bit above the 16-bit id.
constexpr std::array<LanguageRow, 57> kLanguageRows = {{
    {Code('a', 'f'), Code('Z', 'A'), 0x0436},  {Code('a', 'r'), Code('A', 'E'), 0x3801},
    {Code('a', 'z'), Code('A', 'Z'), 0x082C},  {Code('b', 'e'), Code('B', 'Y'), 0x0423},
    {Code('b', 'g'), Code('B', 'G'), 0x0402},  {Code('c', 'a'), Code('E', 'S'), 0x0403},
    {Code('c', 's'), Code('C', 'Z'), 0x0405},  {Code('d', 'a'), Code('D', 'K'), 0x0406},
    {Code('d', 'e'), Code('A', 'T'), 0x0C07},  {Code('e', 'l'), Code('G', 'R'), 0x0408},
    {Code('e', 'n'), Code('U', 'S'), 0x0409},  {Code('e', 's'), Code('A', 'R'), 0x2C0A},
    {Code('e', 't'), Code('E', 'E'), 0x0425},  {Code('e', 'u'), Code('E', 'S'), 0x042D},
    {Code('f', 'a'), Code('I', 'R'), 0x0429},  {Code('f', 'i'), Code('F', 'I'), 0x040B},
    {Code('f', 'o'), Code('F', 'O'), 0x0438},  {Code('f', 'r'), Code('F', 'R'), 0x040C},
    {Code('h', 'i'), Code('I', 'N'), 0x0439},  {Code('h', 'y'), Code('A', 'M'), 0x042B},
    {Code('h', 'r'), Code('H', 'R'), 0x041A},  {Code('h', 'u'), Code('H', 'U'), 0x1000E},
    {Code('i', 'n'), Code('I', 'D'), 0x0421},  {Code('i', 's'), Code('I', 'S'), 0x040F},
    {Code('i', 't'), Code('C', 'H'), 0x0810},  {Code('i', 'w'), Code('I', 'L'), 0x040D},
    {Code('j', 'a'), Code('J', 'P'), 0x0411},  {Code('k', 'a'), Code('G', 'E'), 0x0437},
    {Code('k', 'k'), Code('K', 'Z'), 0x043F},  {Code('k', 'o'), Code('K', 'R'), 0x0412},
    {Code('l', 't'), Code('L', 'T'), 0x0427},  {Code('l', 'v'), Code('L', 'V'), 0x0426},
    {Code('m', 'k'), Code('M', 'K'), 0x042F},  {Code('m', 'r'), Code('I', 'N'), 0x044E},
    {Code('m', 's'), Code('B', 'N'), 0x083E},  {Code('n', 'l'), Code('B', 'E'), 0x0813},
    {Code('n', 'o'), Code('N', 'O'), 0x0814},  {Code('p', 'l'), Code('P', 'L'), 0x0415},
    {Code('p', 't'), Code('B', 'R'), 0x0416},  {Code('r', 'o'), Code('R', 'O'), 0x0418},
    {Code('r', 'u'), Code('R', 'U'), 0x0419},  {Code('s', 'a'), Code('I', 'N'), 0x044F},
    {Code('s', 'k'), Code('S', 'K'), 0x041B},  {Code('s', 'l'), Code('S', 'I'), 0x0424},
    {Code('s', 'q'), Code('A', 'L'), 0x041C},  {Code('s', 'r'), Code('S', 'P'), 0x0C1A},
    {Code('s', 'v'), Code('F', 'I'), 0x081D},  {Code('s', 'w'), Code('K', 'E'), 0x0441},
    {Code('t', 'a'), Code('I', 'N'), 0x0449},  {Code('t', 'h'), Code('T', 'H'), 0x041E},
    {Code('t', 'r'), Code('T', 'R'), 0x041F},  {Code('t', 't'), Code('T', 'A'), 0x0444},
    {Code('u', 'k'), Code('U', 'A'), 0x0422},  {Code('u', 'r'), Code('P', 'K'), 0x0420},
    {Code('u', 'z'), Code('U', 'Z'), 0x0443},  {Code('v', 'i'), Code('V', 'N'), 0x042A},
    {Code('z', 'h'), Code('C', 'N'), 0x20804},
}};

}  // namespace

// The comparison is exact, so the letters must be lower case: "EN" arrives as 0x454E and matches
// no row.
bool LanguageCodeToLangId(std::uint16_t languageCode, std::uint32_t* langId) {
  for (const LanguageRow& row : kLanguageRows) {
    if (row.language == languageCode) {
      // With a null langId the call only tests whether the language is in the table.
      if (langId != nullptr) *langId = row.langId;
      return true;
    }
  }
  if (langId != nullptr) *langId = 0;
  return false;
}
