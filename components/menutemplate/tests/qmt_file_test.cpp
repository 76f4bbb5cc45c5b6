/*
 * Writes small templates to bytes or files and reads them back, checking that the fields survive
 * and that bad input is refused. The tests start from one two-object template, which they damage
 * either as serialized bytes, for the parser, or as fields, for the writer. The last test goes one
 * level up and loads a file whose structure is sound but whose picture is cut short, so the
 * refusal has to come from the engine.
 */
#include "components/menutemplate/qmt_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "components/menutemplate/qmt_builder.h"
#include "components/menutemplate/template_engine.h"
#include "testing/test_support.h"

namespace {

QmtTemplate SmallTemplate() {
  QmtTemplate qmt;
  qmt.width = 360;
  qmt.height = 240;
  qmt.objects.push_back(QmtPicture("IMG_BG /S1:FF0000,50", 0, 0, 360, 240, SolidPng(4, 4, 0x00336699)));
  qmt.objects.push_back(QmtText("TITLE_1", "Hello", "DejaVu Sans", 20, 0x0000FFFF, 2, 180, 20, 1));
  // Because the text is hidden, a reader that left objects shown would fail the round trip.
  qmt.objects.back().shown = false;
  return qmt;
}

std::vector<std::uint8_t> Bytes(const QmtTemplate& qmt) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(SerializeQmt(qmt, bytes, error)) << error;
  return bytes;
}

// Lowest byte first: 1000, or 0x3E8, is stored as E8 03 00 00. The four bytes must already exist.
void PutU32At(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

TEST(QmtFile, RoundTripKeepsEveryField) {
  const QmtTemplate qmt = SmallTemplate();
  const auto path = corvala::testing::WriteTempFile("small.qmt", Bytes(qmt));
  QmtTemplate back;
  std::string error;
  ASSERT_TRUE(ReadQmtFile(path.string(), back, error)) << error;
  EXPECT_EQ(back.width, 360u);
  EXPECT_EQ(back.height, 240u);
  ASSERT_EQ(back.objects.size(), 2u);
  EXPECT_EQ(back.objects[0].name, "IMG_BG /S1:FF0000,50");
  EXPECT_EQ(back.objects[0].png, qmt.objects[0].png);
  const QmtObject& text = back.objects[1];
  EXPECT_EQ(text.kind, kQmtText);
  EXPECT_FALSE(text.shown);
  EXPECT_EQ(text.text, "Hello");
  EXPECT_EQ(text.fontName, "DejaVu Sans");
  EXPECT_EQ(text.fontSize, 20);
  EXPECT_EQ(text.style, 1);
  EXPECT_EQ(text.color, 0x0000FFFFu);
  EXPECT_EQ(text.alignment, 2);
  // The builder was given alignment 2 and no anchor flag, so this flag was derived from it.
  EXPECT_EQ(text.anchorFlags, kWcAnchorCenter);
  EXPECT_EQ(text.anchorX, 180);
  EXPECT_EQ(text.anchorY, 20);
}

TEST(QmtFile, CorruptInputsAreRefusedWhole) {
  const std::vector<std::uint8_t> good = Bytes(SmallTemplate());
  // The offsets of the first object: magic, three words, name length.
  const std::size_t firstObject = 32 + 12;
  const std::size_t nameLength = std::strlen("IMG_BG /S1:FF0000,50");
  // The name has 20 bytes, so the first object starts at 44, its kind is at 66 and its picture
  // length at 84: two bytes from the kind on and sixteen more lie between.
  const std::size_t pictureLength = firstObject + 2 + nameLength + 2 + 16;
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> damage;
  };
  const std::vector<Case> cases = {
      {"empty file", [](auto& b) { b.clear(); }},
      {"magic only", [](auto& b) { b.resize(32); }},
      {"wrong magic", [](auto& b) { b[0] = 'X'; }},
      {"magic without its padding", [](auto& b) { b[31] = 'x'; }},
      {"count larger than the file", [&](auto& b) { PutU32At(b, 40, 1000); }},
      {"count one more", [&](auto& b) { PutU32At(b, 40, 3); }},
      {"count one less", [&](auto& b) { PutU32At(b, 40, 1); }},
      {"name of 128 bytes", [&](auto& b) { b[firstObject] = 128; b[firstObject + 1] = 0; }},
      {"name length past the end", [&](auto& b) { b[firstObject] = 0xFF; b[firstObject + 1] = 0xFF; }},
      {"unknown kind", [&](auto& b) { b[firstObject + 2 + nameLength] = 3; }},
      {"picture length past the end", [&](auto& b) { PutU32At(b, pictureLength, 0x7FFFFFFF); }},
      {"picture length wraps", [&](auto& b) { PutU32At(b, pictureLength, 0xFFFFFFFF); }},
      {"bytes after the last object", [](auto& b) { b.push_back(0); }},
      {"font name of 32 bytes", [&](auto& b) {
         // Counted from the end: the font name's length byte, its 11 bytes, 28 fixed bytes, a
         // two-byte text length and the 5 bytes of "Hello".
         const std::size_t text = b.size() - (1 + 11 + 28 + 2 + 5);
         b[text] = 32;
       }},
      {"text length past the end", [&](auto& b) { b[b.size() - 7] = 0xFF; b[b.size() - 6] = 0xFF; }},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so one damage cannot hide another.
    std::vector<std::uint8_t> bytes = good;
    c.damage(bytes);
    QmtTemplate out;
    std::string error;
    EXPECT_FALSE(ParseQmt(bytes, out, error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
  // Every truncation of a good file is refused.
  for (std::size_t size = 0; size < good.size(); ++size) {
    QmtTemplate out;
    std::string error;
    EXPECT_FALSE(ParseQmt(std::span(good.data(), size), out, error)) << "truncated to " << size;
  }
  // The undamaged bytes still parse, so the refusals above come from the damage and not from the
  // sample.
  QmtTemplate out;
  std::string error;
  EXPECT_TRUE(ParseQmt(good, out, error)) << error;
}

TEST(QmtFile, WriterRefusesFieldsOverTheirLimits) {
  struct Case {
    const char* what;
    std::function<void(QmtTemplate&)> change;
  };
  const std::vector<Case> cases = {
      {"name of 128 bytes", [](QmtTemplate& t) { t.objects[0].name.assign(128, 'A'); }},
      {"font name of 32 bytes", [](QmtTemplate& t) { t.objects[1].fontName.assign(32, 'F'); }},
      {"text of 65,536 bytes", [](QmtTemplate& t) { t.objects[1].text.assign(65536, 't'); }},
      {"unknown kind", [](QmtTemplate& t) { t.objects[0].kind = 7; }},
  };
  for (const Case& c : cases) {
    QmtTemplate qmt = SmallTemplate();
    c.change(qmt);
    std::vector<std::uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(SerializeQmt(qmt, bytes, error)) << c.what;
  }
}

TEST(QmtFile, EngineRefusesADamagedPictureAndLeavesTheComponentEmpty) {
  QmtTemplate qmt = SmallTemplate();
  // The cut is made before serializing, so the stored length agrees with the shortened picture;
  // decoding the picture is what fails.
  qmt.objects[0].png.resize(qmt.objects[0].png.size() / 2);
  const auto path = corvala::testing::WriteTempFile("damaged_png.qmt", Bytes(qmt));
  HWCCOMP component = wcCreateComponent();
  EXPECT_EQ(wcReadQmtToComp(component, path.string().c_str(), 0, 0, nullptr), 0);
  // The text object, sound in itself, must not be left behind either.
  EXPECT_EQ(wcGetObjCount(component), 0);
  EXPECT_EQ(wcReadQmtToComp(component, "/nonexistent/file.qmt", 0, 0, nullptr), 0);
  wcDeleteComponent(component);
}
