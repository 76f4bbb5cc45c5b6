// The text form of a hive: exact layout, round trips of every byte, and a
// table of damaged texts that must all be refused.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/registry/hive_file.h"
#include "platform/registry/key_tree.h"
#include "platform/registry/registry.h"

namespace corvala::registry {
namespace {

using namespace std::string_literals;

// Goes straight into the subkeys map, so the name must be new to the parent in any case: emplace
// keeps an existing entry, and the returned reference would then not be to a key in the tree. The
// reference is taken before the move empties the pointer and stays good because the Key itself
// does not move.
Key& AddKey(Key& parent, const std::string& name) {
  auto made = std::make_unique<Key>(name);
  Key& key = *made;
  parent.subkeys.emplace(FoldName(name), std::move(made));
  return key;
}

// Embedded NULs arrive only through a std::string: "root\0"s gives 5 bytes, while a plain literal
// would end at its first NUL.
std::vector<BYTE> Bytes(std::string_view text) { return std::vector<BYTE>(text.begin(), text.end()); }

// Same names (with their case), order, types and data throughout.
void ExpectSameTree(const Key& a, const Key& b, const std::string& where = "root") {
  EXPECT_EQ(a.name, b.name) << where;
  // The size must match before the loop, which indexes both vectors by the length of the first. A
  // fatal failure leaves only this call, so in the recursion the levels above go on comparing.
  ASSERT_EQ(a.values.size(), b.values.size()) << where;
  for (std::size_t i = 0; i < a.values.size(); ++i) {
    EXPECT_EQ(a.values[i].name, b.values[i].name) << where << " value " << i;
    EXPECT_EQ(a.values[i].type, b.values[i].type) << where << " value " << i;
    EXPECT_EQ(a.values[i].data, b.values[i].data) << where << " value " << i;
  }
  ASSERT_EQ(a.subkeys.size(), b.subkeys.size()) << where;
  // Only ia is tested against its end; the size check just above keeps ib in range. The map keys
  // are compared too, so a wrongly folded name shows even when the Key's own name is right.
  for (auto ia = a.subkeys.begin(), ib = b.subkeys.begin(); ia != a.subkeys.end(); ++ia, ++ib) {
    EXPECT_EQ(ia->first, ib->first) << where;
    ExpectSameTree(*ia->second, *ib->second, where + "\\" + ia->second->name);
  }
}

// Lowest byte first, as numeric values are stored: 42 in 4 bytes gives 2a 00 00 00.
std::vector<BYTE> LittleEndian(std::uint64_t v, int size) {
  std::vector<BYTE> out;
  for (int i = 0; i < size; ++i, v >>= 8) out.push_back(static_cast<BYTE>(v));
  return out;
}

// Compares the complete text, so any change to the layout fails here, even one that would still
// round-trip. The keys are added out of order on purpose: sections must come out by folded name
// with a child right after its parent, whereas values keep the order they were set in.
TEST(HiveFileTest, LayoutIsReadableAndFixed) {
  Key root;
  root.SetValue("", REG_SZ, Bytes("root\0"s));
  AddKey(root, "a]b[c");
  Key& brannock = AddKey(AddKey(root, "Software"), "Brannock");
  // Folded, this name starts with byte c3, above every ASCII letter, so its section comes last.
  // Being valid UTF-8, it is written unescaped.
  AddKey(root, "\xc3\x84rger");
  brannock.SetValue("Count", REG_DWORD, LittleEndian(42, 4));
  brannock.SetValue("Big", REG_QWORD, LittleEndian(0x0102030405060708u, 8));
  brannock.SetValue("Path", REG_EXPAND_SZ, Bytes("%HOME%\\x\0"s));
  brannock.SetValue("List", REG_MULTI_SZ, Bytes("a\0b\0\0"s));
  brannock.SetValue("Blob", REG_BINARY, {0x00, 0xff, 0x10});
  brannock.SetValue("Nothing", REG_NONE, {});
  // Two bytes cannot be written as the eight digits of a dword, so the value must fall back to the
  // raw form hex(4):0102, which keeps both type and length.
  brannock.SetValue("Odd", REG_DWORD, {1, 2});
  brannock.SetValue("Custom", 0x123, {0xab});
  // Each of these characters has a meaning in the file, so all five are escaped in a name. In the
  // data, the line feed must become %0A or it would end the line.
  brannock.SetValue("=@[x]%", REG_SZ, Bytes("line\nnext"));
  // The same data mixes both treatments: the valid pair c3 a9 stays readable, while the stray ff
  // and the NUL become %FF and %00.
  brannock.SetValue("\xc3\xa9", REG_SZ, Bytes("\xc3\xa9\xff\0"s));

  // Numbers are written highest digit first (0000002a), but binary data in byte order (00ff10).
  const std::string expected =
      "CORVALA REGISTRY HIVE 1\n"
      "stamp 00000000000000ff\n"
      "[]\n"
      "@=sz:root%00\n"
      "[a%5Db%5Bc]\n"
      "[Software]\n"
      "[Software\\Brannock]\n"
      "Count=dword:0000002a\n"
      "Big=qword:0102030405060708\n"
      "Path=expand_sz:%25HOME%25\\x%00\n"
      "List=multi_sz:a%00b%00%00\n"
      "Blob=binary:00ff10\n"
      "Nothing=none:\n"
      "Odd=hex(4):0102\n"
      "Custom=hex(123):ab\n"
      "%3D%40%5Bx%5D%25=sz:line%0Anext\n"
      "\xc3\xa9=sz:\xc3\xa9%FF%00\n"
      "[\xc3\x84rger]\n"
      "end\n";
  const std::string text = FormatHive(root, 0xff);
  EXPECT_EQ(text, expected);

  ParsedHive parsed = ParseHive(text);
  // Fatal, because the comparison below dereferences the root, which is null when parsing fails.
  ASSERT_TRUE(parsed.root) << parsed.error;
  EXPECT_EQ(parsed.stamp, 0xffu);
  ExpectSameTree(root, *parsed.root);
}

TEST(HiveFileTest, EveryByteInNamesAndDataSurvives) {
  std::string keyName, valueName;
  std::vector<BYTE> everyByte;
  for (int b = 0; b < 256; ++b) {
    everyByte.push_back(static_cast<BYTE>(b));
    // Names leave out NUL, and key names also the path separator '\'. That makes the key name 254
    // bytes long, under the 256 that the table of damaged texts expects to be refused.
    if (b != 0) valueName += static_cast<char>(b);
    if (b != 0 && b != '\\') keyName += static_cast<char>(b);
  }
  Key root;
  Key& odd = AddKey(root, keyName);
  // The 256 bytes fit neither a dword nor a qword, so those types are also tested with data of the
  // wrong size. The last type needs all eight hex digits. Appending the type number keeps the
  // value names distinct.
  for (DWORD type : {REG_NONE, REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD, REG_MULTI_SZ, REG_QWORD, 0xFFFFFFFFu}) {
    odd.SetValue(valueName + std::to_string(type), type, everyByte);
  }
  // Names that look like syntax: a value really called "@" must not be confused with the default
  // value, whose name is empty and which is written as @. Likewise "end" and "[section]" must not
  // be read as the end line or a section.
  odd.SetValue("@", REG_SZ, Bytes("at"));
  odd.SetValue("", REG_SZ, Bytes("default"));
  odd.SetValue("end", REG_SZ, Bytes("end"));
  odd.SetValue("[section]", REG_SZ, Bytes("[x]"));
  AddKey(AddKey(odd, "=@%"), "[]");
  Key* deep = &AddKey(root, "deep");
  // The key made above is at depth 1, so the loop ends with a key at exactly kMaxKeyDepth, the
  // deepest that must still be accepted.
  for (std::size_t depth = 2; depth <= kMaxKeyDepth; ++depth) deep = &AddKey(*deep, "d");
  deep->SetValue("bottom", REG_DWORD, LittleEndian(7, 4));

  const std::string text = FormatHive(root, 0x0123456789abcdefu);
  ParsedHive parsed = ParseHive(text);
  ASSERT_TRUE(parsed.root) << parsed.error;
  EXPECT_EQ(parsed.stamp, 0x0123456789abcdefu);
  ExpectSameTree(root, *parsed.root);
  // Writing the parsed tree again must give identical text, so nothing drifts over repeated load
  // and save.
  EXPECT_EQ(FormatHive(*parsed.root, 0x0123456789abcdefu), text);
  EXPECT_EQ(PeekHiveStamp(text), 0x0123456789abcdefu);
}

TEST(HiveFileTest, EveryShorterPrefixIsRefused) {
  Key root;
  Key& key = AddKey(AddKey(root, "Software"), "Brannock");
  key.SetValue("Name", REG_SZ, Bytes("Tervel\0"s));
  key.SetValue("Flag", REG_DWORD, LittleEndian(1, 4));
  key.SetValue("Blob", REG_BINARY, {1, 2, 3});
  AddKey(key, "Empty");
  const std::string text = FormatHive(root, 1);
  // Without this check the loop would also pass if the parser refused everything.
  ASSERT_TRUE(ParseHive(text).root);
  // The longest prefix lacks only the final line feed, and even that must be refused: a file cut
  // short at any byte is never taken for a complete hive.
  for (std::size_t length = 0; length < text.size(); ++length) {
    ParsedHive parsed = ParseHive(std::string_view(text).substr(0, length));
    EXPECT_FALSE(parsed.root) << "prefix of " << length << " bytes was taken as a whole hive";
    EXPECT_FALSE(parsed.error.empty());
  }
}

TEST(HiveFileTest, DamagedTextsAreRefused) {
  const std::string head = "CORVALA REGISTRY HIVE 1\nstamp 0000000000000001\n";
  // Wraps the body in a valid head and end line, so that the body is the only thing wrong with the
  // text.
  auto hive = [&](const std::string& body) { return head + body + "end\n"; };
  // Starts with one component and the loop adds kMaxKeyDepth more, giving a path one level too
  // deep.
  std::string deep = "[d";
  for (std::size_t i = 1; i <= kMaxKeyDepth; ++i) deep += "\\d";
  deep += "]\n";
  // The size cases go one byte over 1 MiB; binary data needs two digits per byte, hence the
  // doubled count. The row with a bare NUL needs the s suffix, or its text would stop there.
  const std::pair<const char*, std::string> cases[] = {
      {"wrong header", "CORVALA REGISTRY HIVE\nstamp 0000000000000001\nend\n"},
      {"missing stamp", "CORVALA REGISTRY HIVE 1\nend\n"},
      {"short stamp", "CORVALA REGISTRY HIVE 1\nstamp 123\nend\n"},
      {"stamp not hex", "CORVALA REGISTRY HIVE 1\nstamp 000000000000000g\nend\n"},
      {"value before any key", hive("v=sz:x\n")},
      {"empty key name inside path", hive("[a\\\\b]\n")},
      {"path starting with separator", hive("[\\a]\n")},
      {"path ending with separator", hive("[a\\]\n")},
      {"bracket inside key name", hive("[a]b]\n")},
      {"unterminated section", hive("[a\n")},
      {"key listed twice", hive("[a]\n[a]\n")},
      {"key listed twice in other case", hive("[a]\n[A]\n")},
      {"value listed twice", hive("[a]\nv=sz:\nv=sz:\n")},
      {"value listed twice in other case", hive("[a]\nv=sz:\nV=sz:\n")},
      {"value line without '='", hive("[a]\njunk\n")},
      {"empty line", hive("[a]\n\n")},
      {"value without kind", hive("[a]\nv=00\n")},
      {"unknown kind", hive("[a]\nv=float:1.0\n")},
      {"dword of 7 digits", hive("[a]\nv=dword:0000000\n")},
      {"dword of 9 digits", hive("[a]\nv=dword:000000000\n")},
      {"dword not hex", hive("[a]\nv=dword:0000000x\n")},
      {"qword of 15 digits", hive("[a]\nv=qword:000000000000000\n")},
      {"odd hex", hive("[a]\nv=binary:abc\n")},
      {"hex with spaces", hive("[a]\nv=binary:ab cd\n")},
      {"hex type empty", hive("[a]\nv=hex():00\n")},
      {"hex type too long", hive("[a]\nv=hex(123456789):00\n")},
      {"hex type not hex", hive("[a]\nv=hex(zz):00\n")},
      {"escape cut short", hive("[a]\nv=sz:%4\n")},
      {"escape at line end", hive("[a]\nv=sz:abc%\n")},
      {"escape not hex", hive("[a]\nv=sz:%zz\n")},
      {"bare tab", hive("[a]\nv=sz:a\tb\n")},
      {"bare carriage return", hive("[a]\nv=sz:ab\r\n")},
      {"bare NUL", hive("[a]\nv=sz:a\0b\n"s)},
      {"invalid UTF-8", hive("[a]\nv=sz:\xff\n")},
      {"overlong UTF-8", hive("[a]\nv=sz:\xc0\x80\n")},
      {"UTF-16 surrogate", hive("[a]\nv=sz:\xed\xa0\x80\n")},
      {"UTF-8 cut short", hive("[a]\nv=sz:\xc3\n")},
      {"empty value name", hive("[a]\n=sz:x\n")},
      {"lone percent as a value name", hive("[a]\n%=sz:x\n")},
      {"bare '@' inside a name", hive("[a]\na@b=sz:x\n")},
      {"bare '%' in a key name", hive("[a%]\n")},
      {"data after the end line", hive("[a]\n") + "[b]\n"},
      {"two end lines", hive("") + "end\n"},
      {"end without line feed", head + "end"},
      {"key name too long", hive("[" + std::string(256, 'k') + "]\n")},
      {"path too deep", hive(deep)},
      {"value name too long", hive("[a]\n" + std::string(16384, 'n') + "=sz:\n")},
      {"value too large", hive("[a]\nv=binary:" + std::string(2 * ((1u << 20) + 1), '0') + "\n")},
      {"string too large", hive("[a]\nv=sz:" + std::string((1u << 20) + 1, 's') + "\n")},
  };
  for (const auto& [label, text] : cases) {
    ParsedHive parsed = ParseHive(text);
    EXPECT_FALSE(parsed.root) << label;
    EXPECT_FALSE(parsed.error.empty()) << label;
  }
}

TEST(HiveFileTest, RandomDamageToAGoodHiveNeverCrashes) {
  Key root;
  Key& key = AddKey(root, "Software");
  key.SetValue("Text", REG_SZ, Bytes("some text with %escapes%\n\0"s));
  key.SetValue("Blob", REG_BINARY, {1, 2, 3, 4, 5});
  key.SetValue("Number", REG_QWORD, LittleEndian(99, 8));
  const std::string good = FormatHive(root, 5);
  // The fixed seed makes each run apply the same edits, so a failure can be repeated.
  std::mt19937 random(42);
  for (int round = 0; round < 2000; ++round) {
    std::string text = good;
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = random() % text.size();
      switch (random() % 3) {
        case 0: text[at] = static_cast<char>(random()); break;
        // The count may reach past the end of the text; erase then stops at the end.
        case 1: text.erase(at, 1 + random() % 8); break;
        default: text.insert(at, 1, static_cast<char>(random())); break;
      }
      // The next edit takes a remainder by text.size(), which must not be zero.
      if (text.empty()) text = "x";
    }
    ParsedHive parsed = ParseHive(text);  // must simply not crash or overread
    // Some edits leave a valid hive, for example one changed letter in a string. Whatever the
    // parser accepts must then be writable and readable again.
    if (parsed.root) {
      EXPECT_TRUE(ParseHive(FormatHive(*parsed.root, 5)).root);
    }
  }
}

// Accepts forms that FormatHive does not write itself: upper-case digits in the stamp and data, a
// lower-case digit in an escape, and a key whose parent has no section, which must be created on
// the way.
TEST(HiveFileTest, LenientWhereNothingIsLost) {
  const std::string text =
      "CORVALA REGISTRY HIVE 1\nstamp 00000000000000AB\n"
      "[Software\\Brannock]\n"  // its parent has no section of its own
      "v=binary:ABcd\n"
      "w=sz:%c3%A9\n"
      "end\n";
  ParsedHive parsed = ParseHive(text);
  ASSERT_TRUE(parsed.root) << parsed.error;
  EXPECT_EQ(parsed.stamp, 0xabu);
  // Sub-keys are looked up by folded name, the key of the map; the spelling from the file survives
  // in the name field, checked below.
  const Key* software = parsed.root->FindSubkey(FoldName("software"));
  ASSERT_TRUE(software);
  const Key* brannock = software->FindSubkey(FoldName("BRANNOCK"));
  ASSERT_TRUE(brannock);
  EXPECT_EQ(brannock->name, "Brannock");
  ASSERT_TRUE(brannock->FindValue("V"));
  EXPECT_EQ(brannock->FindValue("V")->data, (std::vector<BYTE>{0xab, 0xcd}));
  EXPECT_EQ(brannock->FindValue("W")->data, Bytes("\xc3\xa9"));
}

TEST(HiveFileTest, StampIsReadFromTheBeginningAlone) {
  const std::string good = "CORVALA REGISTRY HIVE 1\nstamp 0123456789abcdef\n";
  EXPECT_EQ(PeekHiveStamp(good), 0x0123456789abcdefu);
  // What follows the stamp line is not examined, so a peek can succeed on text that ParseHive
  // would refuse.
  EXPECT_EQ(PeekHiveStamp(good + "[garbage"), 0x0123456789abcdefu);
  // Drops just the line feed after the stamp; without it the stamp may be incomplete and is not
  // reported.
  EXPECT_EQ(PeekHiveStamp(good.substr(0, good.size() - 1)), std::nullopt);
  EXPECT_EQ(PeekHiveStamp(""), std::nullopt);
  EXPECT_EQ(PeekHiveStamp("CORVALA REGISTRY HIVE 2\nstamp 0123456789abcdef\n"), std::nullopt);
  EXPECT_EQ(PeekHiveStamp("CORVALA REGISTRY HIVE 1\nstamp 0123456789abcdeg\n"), std::nullopt);
}

TEST(HiveFileTest, NamesFoldForComparison) {
  EXPECT_EQ(FoldName("Software\\Brannock"), "SOFTWARE\\BRANNOCK");
  EXPECT_EQ(FoldName("\xc3\xa4rger \xd0\xb4\xd0\xbe\xd0\xbc"), FoldName("\xc3\x84RGER \xd0\x94\xd0\x9e\xd0\x9c"));
  // The final form of sigma folds to the same capital as the ordinary one, so both spellings name
  // the same key.
  EXPECT_EQ(FoldName("\xce\xb1\xcf\x82"), "\xce\x91\xce\xa3");  // alpha, final sigma
  EXPECT_EQ(FoldName("\xc5\x82"), "\xc5\x81");                  // l with stroke
  // Folding changes case only; an accent still makes a different name.
  EXPECT_NE(FoldName("a"), FoldName("\xc3\xa4"));
  EXPECT_EQ(FoldName("\xff\xfe"), "\xff\xfe") << "bytes that are not UTF-8 stay as they are";
  EXPECT_TRUE(IsValidUtf8("plain \xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"));
  // An overlong form of NUL; the next line encodes 0x110000, one past the last Unicode code point.
  EXPECT_FALSE(IsValidUtf8("\xc0\x80"));
  EXPECT_FALSE(IsValidUtf8("\xf4\x90\x80\x80"));
}

}  // namespace
}  // namespace corvala::registry
