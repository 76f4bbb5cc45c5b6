// Tests of the Exif wrapper: tag texts, the Make/Model rule, the date taken,
// the text tags and the APP1 segment written back (read again by libexif
// and, when installed, by exiftool or exif), the APP1 position, bounded
// texts, and damaged Exif blocks.

#include <gtest/gtest.h>

#include <libexif/exif-data.h>
#include <libexif/exif-entry.h>
#include <libexif/exif-mem.h>
#include <libexif/exif-utils.h>

#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/codecs/exif_info.h"
#include "imaging/codecs/jpeg_codec.h"
#include "imaging/codecs/jpeg_markers.h"
#include "imaging/codecs/tests/exif_builder.h"
#include "imaging/core/stream.h"
#include "imaging/model/image_buffer.h"
#include "platform/win/text.h"
#include "testing/test_support.h"

namespace {

using corvala::testing::CExifBuilder;
using corvala::testing::HaveTool;
using corvala::testing::MakeTempDir;
using corvala::testing::RunProcess;
using corvala::testing::WriteTempFile;
using Bytes = std::vector<BYTE>;

// A small JPEG from the codec: SOI, the 18-byte JFIF APP0, the rest.
const Bytes& PlainJpeg() {
  // Built on the first call and shared by the whole run, so a reference to it stays valid. Callers
  // that need other bytes copy it, as JpegWithApp1 does.
  static const Bytes bytes = [] {
    CImageBuffer image(32, 24, 32);
    // One value in each byte gives a flat grey picture. The tests need a JPEG that decodes, not
    // any particular content.
    std::memset(image.GetBits(), 0x80, static_cast<std::size_t>(image.GetImageSize()));
    Bytes out;
    EncodeJpegToMemory(&image, 80, &out);
    return out;
  }();
  return bytes;
}

// Builds one JPEG marker segment. The big-endian length counts its own two bytes and the payload
// but not the FF and marker bytes: a payload of 3000 bytes stores 3002 (0B BA) and makes a segment
// of 3004 bytes. The field has 16 bits, so a payload may have at most 65533 bytes.
Bytes Segment(BYTE marker, const Bytes& payload) {
  const std::size_t length = payload.size() + 2;
  Bytes out = {0xFF, marker, static_cast<BYTE>(length >> 8), static_cast<BYTE>(length & 0xFF)};
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// The plain JPEG with `extra` and then an APP1 of `payload` after its APP0.
Bytes JpegWithApp1(const Bytes& payload, const Bytes& extra = {}) {
  const Bytes& plain = PlainJpeg();
  // The split at 20 is the 2 bytes of SOI plus the 18 of APP0. The APP1 therefore starts at 20 +
  // extra.size(), a sum the offset tests rely on.
  Bytes out(plain.begin(), plain.begin() + 20);
  out.insert(out.end(), extra.begin(), extra.end());
  const Bytes app1 = Segment(0xE1, payload);
  out.insert(out.end(), app1.begin(), app1.end());
  out.insert(out.end(), plain.begin() + 20, plain.end());
  return out;
}

// Takes the bytes by value to have a writable block for the stream. Block and stream are gone when
// this returns, while the tests go on querying the object, so it must not depend on either of them
// after Load.
std::unique_ptr<CExifInfo> LoadBytes(Bytes bytes) {
  CMemoryStream stream(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  return CExifInfo::Load(nullptr, &stream);
}

// Drops GetTagText's result, so an absent tag and an empty text both read as "". Tests that care
// about the difference call GetTagText themselves.
std::string Text(const CExifInfo& info, int kind) {
  std::string text;
  info.GetTagText(kind, &text);
  return text;
}

// A camera-like block: Make, Model, dates and the shooting values.
Bytes CameraBlock(ExifByteOrder order = EXIF_BYTE_ORDER_INTEL) {
  // The values here are what other tests expect back: 1/60 reads as "1/60 sec.", 28/10 as "f/2.8"
  // and 58/10 as a focal length with 5.8 in it. Changing one means changing those expectations
  // too.
  CExifBuilder b(order);
  b.Ascii(EXIF_IFD_0, 271, "ACME");
  b.Ascii(EXIF_IFD_0, 272, "X1");
  b.Rational(EXIF_IFD_0, 282, 72, 1);
  b.Ascii(EXIF_IFD_0, 306, "2005:01:01 00:00:00");
  // Present so that SetTextTag has a description to drop: the write-back test looks for tag 270
  // afterwards and must not find it.
  b.Ascii(EXIF_IFD_0, 270, "old description");
  b.Rational(EXIF_IFD_EXIF, 33434, 1, 60);
  b.Rational(EXIF_IFD_EXIF, 33437, 28, 10);
  b.Short(EXIF_IFD_EXIF, 34855, 200);
  b.Ascii(EXIF_IFD_EXIF, 36867, "2004:05:06 07:08:09");
  b.Rational(EXIF_IFD_EXIF, 37386, 58, 10);
  // The same tag as in IFD 0 but with another value, and below it a Compression entry. Both belong
  // to IFD 1 and must stay out of the tag list.
  b.Rational(EXIF_IFD_1, 282, 300, 1);
  b.Short(EXIF_IFD_1, 259, 6);
  // Utf16 stores the low byte first whatever the order of the block, so this text must read the
  // same from a Motorola block.
  b.Utf16(EXIF_IFD_0, 40092, "a comment");
  return b.Save();
}

// ---- loading and the APP1 position ---------------------------------------------------

TEST(ExifInfoTest, FileWithoutExifGivesAnEmptyObject) {
  auto info = LoadBytes(PlainJpeg());
  ASSERT_TRUE(info);
  EXPECT_FALSE(info->HasData());
  // The output pointer may be null here: without data the call just reports false.
  EXPECT_FALSE(info->GetTagText(kExifMakeModel, nullptr));
  EXPECT_EQ(Text(*info, kExifMakeModel), "");
  SYSTEMTIME date{};
  // A year that is not zero shows that GetDateTaken clears the whole structure when there is no
  // date, instead of leaving it alone.
  date.wYear = 99;
  info->GetDateTaken(&date);
  EXPECT_EQ(date, SYSTEMTIME{});
  EXPECT_EQ(info->GetApp1Start(), 0);
  EXPECT_EQ(info->GetApp1End(), 0);
  EXPECT_FALSE(info->SetTextTag(kExifXpTitle, "x"));
  CMemoryStream out(nullptr, 64);
  // A refused write must leave the stream untouched, hence the position check that follows.
  EXPECT_FALSE(info->WriteApp1(out));
  EXPECT_EQ(out.Tell(), 0);
  std::string list;
  info->FormatAllTags(&list);
  EXPECT_EQ(list, "");
  // A file that cannot be opened gives no object.
  EXPECT_FALSE(CExifInfo::Load("/nonexistent/picture.jpg", nullptr));
}

TEST(ExifInfoTest, RemembersTheFileOffsetsOfTheApp1Segment) {
  const Bytes payload = CameraBlock();
  // The value of the length field, payload plus its own two bytes. The expected end is start + 2 +
  // length, the first offset after the segment: a payload of 500 bytes at start 20 has length 502
  // and ends at 524.
  const auto length = static_cast<std::int64_t>(payload.size()) + 2;
  struct Case {
    const char* name;
    Bytes bytes;
    std::int64_t prefix;  // bytes before the JPEG in the stream
    std::int64_t start;
  };
  // As a segment this takes 3004 bytes and pushes the APP1 to offset 3024.
  Bytes comment(3000, 'c');
  // Stands before the SOI. The expected start is 100 + 20 = 120, because offsets count from the
  // beginning of the stream and not from where reading began.
  Bytes junk(100, 0x11);
  Bytes afterJunk = junk;
  const Bytes plain = JpegWithApp1(payload);
  afterJunk.insert(afterJunk.end(), plain.begin(), plain.end());
  const Case cases[] = {
      {"after APP0", plain, 0, 20},
      // Past the first 1,024 bytes: the offset is still the file's.
      {"after a long comment", JpegWithApp1(payload, Segment(0xFE, comment)), 0, 20 + 3004},
      {"stream read from an offset", afterJunk, 100, 120},
  };
  for (const Case& c : cases) {
    Bytes bytes = c.bytes;
    CMemoryStream stream(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    // Load reads from the current position, so the stream has to be moved past the junk first.
    stream.Seek(c.prefix, 0);
    auto info = CExifInfo::Load(nullptr, &stream);
    ASSERT_TRUE(info) << c.name;
    ASSERT_TRUE(info->HasData()) << c.name;
    EXPECT_EQ(info->GetApp1Start(), c.start) << c.name;
    EXPECT_EQ(info->GetApp1End(), c.start + 2 + length) << c.name;
    // Checks the offset against the bytes themselves: it must point at the FF of the marker, since
    // a caller cuts the file there to replace the segment.
    EXPECT_EQ(bytes[static_cast<std::size_t>(c.start)], 0xFF) << c.name;
    EXPECT_EQ(bytes[static_cast<std::size_t>(c.start) + 1], 0xE1) << c.name;
    EXPECT_EQ(Text(*info, kExifMakeModel), "ACME X1") << c.name;
  }
  // From a file by path.
  const auto path = WriteTempFile("camera.jpg", plain);
  auto info = CExifInfo::Load(path.string().c_str(), nullptr);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->GetApp1Start(), 20);
}

// ---- texts ------------------------------------------------------------------------

TEST(ExifInfoTest, GivesTheTextOfEveryKind) {
  // Rationals and shorts are stored differently in the two byte orders, yet the texts must come
  // out the same.
  for (ExifByteOrder order : {EXIF_BYTE_ORDER_INTEL, EXIF_BYTE_ORDER_MOTOROLA}) {
    auto info = LoadBytes(JpegWithApp1(CameraBlock(order)));
    ASSERT_TRUE(info);
    EXPECT_EQ(Text(*info, kExifExposureTime), "1/60 sec.");
    EXPECT_EQ(Text(*info, kExifFNumber), "f/2.8");
    // Looks for the number alone, which leaves the wording around it open.
    EXPECT_NE(Text(*info, kExifFocalLength).find("5.8"), std::string::npos);
    EXPECT_EQ(Text(*info, kExifIsoSpeed), "200");
    EXPECT_EQ(Text(*info, kExifXpComment), "a comment");
    // A kind that is no table entry is a tag itself: 306 DateTime.
    EXPECT_EQ(Text(*info, 306), "2005:01:01 00:00:00");
    // CameraBlock has no shutter speed. The old content shows that a failed call empties the
    // string rather than leaving it for the caller to mistake for a value.
    std::string text = "stale";
    EXPECT_FALSE(info->GetTagText(kExifShutterSpeed, &text));
    EXPECT_EQ(text, "");
  }
}

TEST(ExifInfoTest, JoinsMakeAndModel) {
  struct Case {
    const char* make;   // null: absent
    const char* model;  // null: absent
    const char* text;
  };
  // The prefix test goes one way: Model may begin with Make, but a Make that begins with Model, as
  // in "ACME X1 Pro" and "ACME", is still joined in full.
  const Case cases[] = {
      {"ACME ", "ACME X1", "ACME X1"},  // Model begins with Make: Model alone
      {"ACME", "X1", "ACME X1"},        // joined with one space
      {"ACME  ", "X1  ", "ACME X1"},    // trailing spaces go
      {nullptr, "X1 ", "X1 "},          // Model alone, as it is
      {"ACME   ", nullptr, "ACME"},
      {"Acme", "ACME X1", "Acme ACME X1"},  // the comparison keeps case
      {"ACME X1 Pro", "ACME", "ACME X1 Pro ACME"},
      {"   ", nullptr, " "},  // the first character always stays
      {nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    CExifBuilder b;
    if (c.make) b.Ascii(EXIF_IFD_0, 271, c.make);
    if (c.model) b.Ascii(EXIF_IFD_0, 272, c.model);
    b.Ascii(EXIF_IFD_0, 305, "software");  // keeps the block non-empty
    auto info = LoadBytes(JpegWithApp1(b.Save()));
    ASSERT_TRUE(info);
    std::string text;
    // The result must be true exactly when there is text, so the row with neither tag expects
    // false.
    EXPECT_EQ(info->GetTagText(kExifMakeModel, &text), *c.text != '\0') << c.text;
    EXPECT_EQ(text, c.text);
  }
}

TEST(ExifInfoTest, TakesTheEarlierDate) {
  struct Case {
    const char* original;  // DateTimeOriginal, null: absent
    const char* modified;  // DateTime, null: absent
    SYSTEMTIME date;
  };
  // SYSTEMTIME holds year, month, weekday, day, hour, minute, second and millisecond. The third
  // value stays 0 because the weekday is not worked out: 6 May 2004 was a Thursday, which would be
  // 4. An absent date must not count as the earlier one, though its zero fields would compare
  // lower.
  const Case cases[] = {
      {"2004:05:06 07:08:09", "2005:01:01 00:00:00", {2004, 5, 0, 6, 7, 8, 9, 0}},
      {"2005:01:01 00:00:00", "2004:05:06 07:08:09", {2004, 5, 0, 6, 7, 8, 9, 0}},
      {"2004:05:06 07:08:09", nullptr, {2004, 5, 0, 6, 7, 8, 9, 0}},
      {nullptr, "2003:02:01 10:11:12", {2003, 2, 0, 1, 10, 11, 12, 0}},
      {nullptr, nullptr, {}},
  };
  for (const Case& c : cases) {
    CExifBuilder b;
    if (c.modified) b.Ascii(EXIF_IFD_0, 306, c.modified);
    if (c.original) b.Ascii(EXIF_IFD_EXIF, 36867, c.original);
    // Keeps an entry in the block for the case where both dates are absent, so that it tests
    // missing tags and not a missing block.
    b.Ascii(EXIF_IFD_0, 305, "software");
    auto info = LoadBytes(JpegWithApp1(b.Save()));
    ASSERT_TRUE(info);
    SYSTEMTIME date{};
    info->GetDateTaken(&date);
    EXPECT_EQ(date, c.date) << (c.original ? c.original : "-") << " / " << (c.modified ? c.modified : "-");
  }
}

TEST(ExifInfoTest, ParsesExifDates) {
  struct Case {
    const char* text;
    SYSTEMTIME date;
  };
  const std::string longText = "2001:02:03 04:05:06" + std::string(100, ' ');
  // "2001:02" and 56 fill characters make exactly 63, so the next ':' is the first character to be
  // cut off. With no second ':' left the month stays 0, and the remaining "02xx..." is read as
  // second 2.
  const std::string cutText = "2001:02" + std::string(56, 'x') + ":03 04:05:06";
  // The expected dates follow from cutting fields off the left: year and month up to a ':', day up
  // to a space, hour and minute up to a ':', and what remains is the second. So in "2004:12:31
  // 23:59" the hour is 23, no ':' is left for the minute, and 59 becomes the second. Without a
  // first ':' the whole date is zero; a year too large for 16 bits stops at 65535, and a negative
  // one gives a zero date.
  const Case cases[] = {
      {"2004:05:06 07:08:09", {2004, 5, 0, 6, 7, 8, 9, 0}},
      {"2004:05:06", {2004, 5, 0, 0, 0, 0, 6, 0}},  // no space: day 0, the rest is the second
      {"0000:00:00 00:00:00", {}},
      {"", {}},
      {nullptr, {}},
      {"no colon here", {}},
      {"2004", {}},
      {"2004:", {2004, 0, 0, 0, 0, 0, 0, 0}},
      {"2004:12:31 23:59", {2004, 12, 0, 31, 23, 0, 59, 0}},
      {"99999:1:2 3:4:5", {65535, 1, 0, 2, 3, 4, 5, 0}},
      {"-5:01:02 03:04:05", {}},
      {longText.c_str(), {2001, 2, 0, 3, 4, 5, 6, 0}},
      // Only the first 63 characters count: the month's ':' lies past them.
      {cutText.c_str(), {2001, 0, 0, 0, 0, 0, 2, 0}},
  };
  for (const Case& c : cases) {
    SYSTEMTIME date{};
    // A leftover value in a field that no Exif date sets. It must be gone after each call, also
    // after those with null or unusable text.
    date.wMilliseconds = 77;
    ParseExifDate(c.text, &date);
    EXPECT_EQ(date, c.date) << (c.text ? c.text : "(null)");
  }
}

TEST(ExifInfoTest, TagTextsAreBoundedAndNeverSplitACharacter) {
  CExifBuilder b;
  b.Ascii(EXIF_IFD_0, 271, std::string(600, 'M'));
  std::string accents;
  // Each accent takes two bytes in UTF-8, 600 in all, so the cut can fall in the middle of one.
  for (int i = 0; i < 300; ++i) accents += "\xC3\xA9";  // é
  b.Utf16(EXIF_IFD_0, 40092, accents);
  b.Utf16(EXIF_IFD_0, 40091, std::string(1000, 't'));
  auto info = LoadBytes(JpegWithApp1(b.Save()));
  ASSERT_TRUE(info);
  const std::string make = Text(*info, kExifMakeModel);
  // Plain ASCII can be cut at any byte, so the text must fill the limit exactly.
  EXPECT_EQ(make.size(), kExifTextBytes - 1);
  const std::string comment = Text(*info, kExifXpComment);
  EXPECT_LE(comment.size(), kExifTextBytes - 1);
  // The lower bound shows that the text was cut close to the limit and not dropped. Were the limit
  // 255 bytes, 127 accents would fit and give 254; a 255th byte would be half a character, which
  // the even size checked below rules out.
  EXPECT_GE(comment.size(), kExifTextBytes - 3);
  EXPECT_TRUE(IsValidUtf8(comment));
  EXPECT_EQ(comment.size() % 2, 0u);
  std::string list;
  info->FormatAllTags(&list);
  std::istringstream lines(list);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("XP", 0) == 0) {
      // The 3 is the length of the ":  " between name and value, so the value alone is measured
      // against the limit for UTF-16 tags.
      EXPECT_LE(line.size() - line.find(":  ") - 3, kExifListUtf16Bytes - 1) << line.substr(0, 12);
      EXPECT_TRUE(IsValidUtf8(line));
    } else {
      // These lines are measured whole; the 64 leaves room for the name and the separator.
      EXPECT_LE(line.size(), 64 + kExifListValueBytes) << line.substr(0, 12);
    }
  }
}

TEST(ExifInfoTest, ListsEveryIfd0TagButNoImageStructureOfOtherDirectories) {
  auto info = LoadBytes(JpegWithApp1(CameraBlock()));
  ASSERT_TRUE(info);
  std::string list;
  info->FormatAllTags(&list);
  EXPECT_NE(list.find("Make:  ACME\n"), std::string::npos) << list;
  EXPECT_NE(list.find("Model:  X1\n"), std::string::npos);
  EXPECT_NE(list.find("ExposureTime:  1/60 sec.\n"), std::string::npos);
  EXPECT_NE(list.find("XPComment:  a comment\n"), std::string::npos);
  // XResolution (282) of IFD 0 is listed; that of IFD 1 and its Compression
  // (259) are not.
  std::size_t count = 0;
  // Matches the end of a longer name too, such as FocalPlaneXResolution, so adding that tag to
  // CameraBlock would raise the count.
  for (std::size_t at = list.find("XResolution:"); at != std::string::npos; at = list.find("XResolution:", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(list.find("Compression:"), std::string::npos);
  // The IFD 0 lines come first.
  EXPECT_LT(list.find("Make:"), list.find("ExposureTime:"));
  // Appends to what the buffer holds.
  std::string appended = "head\n";
  info->FormatAllTags(&appended);
  EXPECT_EQ(appended, "head\n" + list);
}

// Every value of the two resolution unit tags reads as a word, in both
// byte orders, in the tag list and as a tag's text.
TEST(ExifInfoTest, ResolutionUnitsReadAsWordsForEveryValue) {
  struct Case {
    unsigned value;
    const char* text;
  };
  // 1 to 3 are the named units. 0 and 7 lie on either side of them and must still give a readable
  // text that shows the number.
  const Case cases[] = {
      {1, "No absolute unit"}, {2, "Inch"}, {3, "Centimeter"}, {0, "Unknown value 0"}, {7, "Unknown value 7"}};
  const struct {
    ExifIfd ifd;
    int tag;
    const char* name;
  } tags[] = {{EXIF_IFD_0, 296, "ResolutionUnit"}, {EXIF_IFD_EXIF, 41488, "FocalPlaneResolutionUnit"}};
  for (const ExifByteOrder order : {EXIF_BYTE_ORDER_INTEL, EXIF_BYTE_ORDER_MOTOROLA}) {
    for (const auto& tag : tags) {
      for (const Case& c : cases) {
        CExifBuilder b(order);
        b.Ascii(EXIF_IFD_0, 271, "ACME");
        b.Short(tag.ifd, tag.tag, c.value);
        auto info = LoadBytes(JpegWithApp1(b.Save()));
        ASSERT_TRUE(info && info->HasData()) << tag.name << " " << c.value;
        std::string list;
        info->FormatAllTags(&list);
        EXPECT_NE(list.find(std::string(tag.name) + ":  " + c.text + "\n"), std::string::npos)
            << tag.name << " " << c.value << "\n" << list;
        // This phrase must not reach the list, even for the two values that have no name.
        EXPECT_EQ(list.find("Internal error"), std::string::npos) << list;
        // Neither 296 nor 41488 is a kind of its own, so the number is taken as a tag, found in
        // IFD 0 in one case and in the Exif directory in the other.
        EXPECT_EQ(Text(*info, tag.tag), c.text) << tag.name << " " << c.value;
      }
    }
  }
}

// ---- writing back ---------------------------------------------------------------

// Reads a saved APP1 segment back with libexif: the entry of a tag in IFD 0.
struct SavedEntry {
  bool found = false;
  int format = 0;
  Bytes data;
};
SavedEntry ReadBack(const Bytes& segment, int tag) {
  SavedEntry out;
  // Skips FF E1 and the length, because libexif expects the block to begin with "Exif\0\0". The
  // segment must have at least 4 bytes, or the unsigned subtraction wraps around.
  ExifData* data = exif_data_new_from_data(segment.data() + 4, static_cast<unsigned int>(segment.size() - 4));
  if (!data) return out;
  if (ExifEntry* e = exif_content_get_entry(data->ifd[EXIF_IFD_0], static_cast<ExifTag>(tag))) {
    out.found = true;
    out.format = e->format;
    // Copied before the unref below, which releases the entry together with its data.
    out.data.assign(e->data, e->data + e->size);
  }
  exif_data_unref(data);
  return out;
}

Bytes WrittenApp1(const CExifInfo& info) {
  CMemoryStream stream(nullptr, 1024);
  // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and cannot stand in a
  // function that returns one.
  EXPECT_TRUE(info.WriteApp1(stream));
  void* block = nullptr;
  const std::int64_t size = stream.GetBuffer(&block);
  const auto* first = static_cast<const BYTE*>(block);
  // Copies the block while the stream that holds it still exists.
  return Bytes(first, first + size);
}

TEST(ExifInfoTest, SetTextTagStoresUtf16AndDropsTheDescription) {
  auto info = LoadBytes(JpegWithApp1(CameraBlock()));
  ASSERT_TRUE(info);
  ASSERT_TRUE(info->SetTextTag(kExifXpTitle, "Test"));
  const Bytes segment = WrittenApp1(*info);
  ASSERT_GE(segment.size(), 4u);
  EXPECT_EQ(segment[0], 0xFF);
  EXPECT_EQ(segment[1], 0xE1);
  // The length field leaves out the two marker bytes, hence the segment size less 2.
  EXPECT_EQ(static_cast<std::size_t>((segment[2] << 8) | segment[3]), segment.size() - 2);
  EXPECT_EQ(std::memcmp(segment.data() + 4, kExifHeader, sizeof(kExifHeader)), 0);

  const SavedEntry title = ReadBack(segment, 40091);
  ASSERT_TRUE(title.found);
  EXPECT_EQ(title.format, EXIF_FORMAT_BYTE);
  // Four characters and the closing zero unit, two bytes each with the low byte first: 10 bytes.
  EXPECT_EQ(title.data, (Bytes{'T', 0, 'e', 0, 's', 0, 't', 0, 0, 0}));
  EXPECT_FALSE(ReadBack(segment, 270).found);
  EXPECT_EQ(Text(*info, kExifXpTitle), "Test");

  // An existing entry is replaced in place; other scripts survive the trip.
  ASSERT_TRUE(info->SetTextTag(kExifXpComment, "Grüße ✓"));
  EXPECT_EQ(Text(*info, kExifXpComment), "Grüße ✓");
  ASSERT_TRUE(info->SetTextTag(kExifXpComment, ""));
  EXPECT_EQ(Text(*info, kExifXpComment), "");
  // An empty text does not remove the entry; it leaves one holding just the zero unit.
  EXPECT_EQ(ReadBack(WrittenApp1(*info), 40092).data, (Bytes{0, 0}));
  // The directory pointers are not text tags.
  EXPECT_FALSE(info->SetTextTag(0x8769, "x"));
}

TEST(ExifInfoTest, ARewrittenFileReadsBackHereAndInOtherTools) {
  // The comment segment takes 2004 bytes and puts the APP1 at 2024, beyond the first 1024 bytes,
  // which the ASSERT on start confirms.
  const Bytes original = JpegWithApp1(CameraBlock(), Segment(0xFE, Bytes(2000, 'c')));
  auto info = LoadBytes(original);
  ASSERT_TRUE(info);
  ASSERT_TRUE(info->SetTextTag(kExifXpTitle, "Tëst title"));
  ASSERT_TRUE(info->SetTextTag(kExifXpKeywords, "one;two"));
  ASSERT_TRUE(info->SetTextTag(kExifXpAuthor, "Ann"));
  // Replace the old segment at its file offsets.
  const auto start = static_cast<std::size_t>(info->GetApp1Start());
  // The end is exclusive, so the bytes from there on are the untouched rest of the file. Both
  // offsets apply to the original bytes alone: the new segment has its own length and shifts all
  // that follows.
  const auto end = static_cast<std::size_t>(info->GetApp1End());
  ASSERT_GT(start, 1024u);
  Bytes rewritten(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(start));
  const Bytes segment = WrittenApp1(*info);
  rewritten.insert(rewritten.end(), segment.begin(), segment.end());
  rewritten.insert(rewritten.end(), original.begin() + static_cast<std::ptrdiff_t>(end), original.end());

  auto again = LoadBytes(rewritten);
  ASSERT_TRUE(again && again->HasData());
  EXPECT_EQ(Text(*again, kExifXpTitle), "Tëst title");
  EXPECT_EQ(Text(*again, kExifXpKeywords), "one;two");
  EXPECT_EQ(Text(*again, kExifMakeModel), "ACME X1");
  // Reading the tags back does not show that the picture survived. Decoding it does, as a splice
  // at a wrong offset would damage the segments after the APP1.
  CMemoryStream pictureStream(rewritten.data(), static_cast<std::int64_t>(rewritten.size()));
  EXPECT_TRUE(LoadJpegFile(nullptr, 32, &pictureStream));

  const auto dir = MakeTempDir("exif");
  const std::string path = (dir / "rewritten.jpg").string();
  {
    // The inner block closes the file before an outside tool reads it; until then part of the data
    // may still be in the stream's buffer.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(rewritten.data()), static_cast<std::streamsize>(rewritten.size()));
  }
  const std::string report = (dir / "report.txt").string();
  std::string command;
  if (HaveTool("exiftool")) {
    command = "exiftool -s3 -XPTitle -XPKeywords -XPAuthor -Make '" + path + "' > '" + report + "'";
  } else if (HaveTool("exif")) {
    // The codes are title, keywords, author and Make, in the order of the exiftool options above,
    // so both tools give the same four lines and one expected text serves for both.
    command = "for t in 0x9c9b 0x9c9e 0x9c9d 0x010f; do exif -m --ifd=0 -t $t '" + path + "'; done > '" +
              report + "'";
  } else {
    // Comes after the checks that need no tool, so those have run even when the test ends as
    // skipped.
    GTEST_SKIP() << "neither exiftool nor exif is installed";
  }
  ASSERT_EQ(RunProcess("/bin/sh", {"-c", command}), 0);
  std::ifstream in(report);
  std::stringstream text;
  text << in.rdbuf();
  // Also covers the loop over exif, whose exit status is that of its last call: a failure for an
  // earlier tag shows up as a missing line.
  EXPECT_EQ(text.str(), "Tëst title\none;two\nAnn\nACME\n");
}

TEST(ExifInfoTest, RefusesTextsThatDoNotFitOneSegment) {
  auto info = LoadBytes(JpegWithApp1(CameraBlock()));
  ASSERT_TRUE(info);
  // In UTF-16 this takes 40001 units, or 80002 bytes, while a segment holds at most 65533 bytes
  // after its length field.
  EXPECT_FALSE(info->SetTextTag(kExifXpComment, std::string(40000, 'x')));
  // Two texts that fit alone but not together: nothing is written.
  ASSERT_TRUE(info->SetTextTag(kExifXpComment, std::string(20000, 'x')));
  // Each text takes 40002 bytes and fits, but the two together need 80004. The total is therefore
  // judged in WriteApp1 and not when a text is set.
  ASSERT_TRUE(info->SetTextTag(kExifXpSubject, std::string(20000, 'y')));
  CMemoryStream out(nullptr, 1024);
  EXPECT_FALSE(info->WriteApp1(out));
  EXPECT_EQ(out.Tell(), 0);
}

// ---- damaged blocks ---------------------------------------------------------------

// Every query on a (possibly damaged) file: a clean result, never a crash.
void QueryEverything(const Bytes& bytes) {
  // A failed ASSERT leaves this helper but not the test that called it. Damage of any kind must
  // still give an object, at worst an empty one.
  auto info = LoadBytes(bytes);
  ASSERT_TRUE(info);
  std::string text;
  // The last number is a plain tag, DateTime, which takes the lookup by tag through the damaged
  // block as well.
  for (int kind : {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 306}) {
    info->GetTagText(kind, &text);
    EXPECT_LT(text.size(), kExifTextBytes);
  }
  std::string list;
  info->FormatAllTags(&list);
  SYSTEMTIME date{};
  info->GetDateTaken(&date);
  if (info->HasData()) {
    // Whatever the TIFF block holds, the offsets must enclose a segment inside the bytes, because
    // a caller cuts the file at them.
    EXPECT_GT(info->GetApp1End(), info->GetApp1Start());
    EXPECT_LE(info->GetApp1End(), static_cast<std::int64_t>(bytes.size()));
    // The results of this and of WriteApp1 are ignored: on a damaged block either may refuse, as
    // long as it returns.
    info->SetTextTag(kExifXpTitle, "t");
    CMemoryStream out(nullptr, 1024);
    info->WriteApp1(out);
  }
}

// Overwrites two bytes with the high one first, as JPEG stores its lengths. Works on its own copy,
// so one good file serves many cases; at + 1 must lie inside it.
Bytes WithApp1Field16(Bytes bytes, std::size_t at, int value) {
  bytes[at] = static_cast<BYTE>(value >> 8);
  bytes[at + 1] = static_cast<BYTE>(value & 0xFF);
  return bytes;
}

TEST(ExifRobustnessTest, DamagedApp1BlocksFailCleanly) {
  const Bytes payload = CameraBlock();
  const Bytes good = JpegWithApp1(payload);
  const std::size_t app1 = 20;            // FF E1 here
  // 4 bytes of marker and length and 6 of "Exif\0\0" put the TIFF header at offset 30.
  const std::size_t tiff = app1 + 4 + 6;  // the TIFF header
  auto patched = [&](std::size_t at, std::initializer_list<BYTE> bytes) {
    Bytes b = good;
    std::size_t i = at;
    for (BYTE v : bytes) b[i++] = v;
    return b;
  };
  struct Case {
    const char* name;
    Bytes bytes;
    bool hasData;
  };
  // The offset of IFD 0 is at tiff + 4, its entry count at tiff + 8 and its first entry at tiff +
  // 10, with the format 2, the component count 4 and the value or offset 8 bytes into it. Patches
  // are little-endian, so F0 FF FF 7F is 0x7FFFFFF0. Damage to the JPEG framing leaves no segment
  // to load and hasData false; damage inside the TIFF block leaves the segment itself whole, so
  // hasData stays true.
  const Case cases[] = {
      {"APP1 length past the end", WithApp1Field16(good, app1 + 2, 0xFFFF), false},
      {"APP1 length below the header", WithApp1Field16(good, app1 + 2, 5), false},
      {"APP1 length below 2", WithApp1Field16(good, app1 + 2, 1), false},
      {"cut inside the APP1", Bytes(good.begin(), good.begin() + 60), false},
      {"only SOI", {0xFF, 0xD8}, false},
      {"empty", {}, false},
      {"not a JPEG", {'G', 'I', 'F', '8', '9', 'a'}, false},
      {"bad byte order mark", patched(tiff, {'X', 'Y'}), true},
      {"IFD offset past the end", patched(tiff + 4, {0xF0, 0xFF, 0xFF, 0x7F}), true},
      {"huge entry count", patched(tiff + 8, {0xFF, 0xFF}), true},
      {"entry with a huge component count", patched(tiff + 10 + 4, {0xFF, 0xFF, 0xFF, 0x3F}), true},
      {"entry offset past the end", patched(tiff + 10 + 8, {0xFF, 0xFF, 0xFF, 0x00}), true},
      {"entry of an unknown format", patched(tiff + 10 + 2, {0x77, 0x00}), true},
  };
  for (const Case& c : cases) {
    auto info = LoadBytes(c.bytes);
    ASSERT_TRUE(info) << c.name;
    EXPECT_EQ(info->HasData(), c.hasData) << c.name;
    QueryEverything(c.bytes);
  }
}

TEST(ExifRobustnessTest, RandomMutationsNeverCrash) {
  const Bytes seed = JpegWithApp1(CameraBlock());
  // The first offset after the segment: 20 before it, 4 of marker and length, then the payload.
  const std::size_t app1End = 20 + 4 + CameraBlock().size();
  // A fixed seed makes a failing round come back on the next run.
  std::mt19937 random(77001u);
  for (int round = 0; round < 400; ++round) {
    Bytes bytes = seed;
    const int edits = 1 + static_cast<int>(random() % 6);
    for (int e = 0; e < edits; ++e) {
      // Most edits inside the APP1 segment, some anywhere.
      const std::size_t at = round % 4 == 0 ? random() % bytes.size() : 20 + random() % (app1End - 20);
      if (at >= bytes.size()) continue;
      if (random() % 2 == 0) {
        // A whole new byte tends to give values far off, while the single flipped bit of the other
        // branch gives near misses, such as a length changed by one.
        bytes[at] = static_cast<BYTE>(random());
      } else {
        bytes[at] ^= static_cast<BYTE>(1u << (random() % 8));
      }
    }
    // Comes after the edits because it may leave no bytes at all, and the edits take a remainder
    // by the size. It applies to 40 of the 400 rounds, starting with the first.
    if (round % 10 == 0) bytes.resize(random() % bytes.size());
    QueryEverything(bytes);
  }
}

}  // namespace
