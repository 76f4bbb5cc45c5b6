// IPTC in the APP13 segment of JPEG files: segment search, reading,
// building, writing, and damaged segments.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/core/stream.h"
#include "library/items/iptc_jpeg.h"
#include "library/storage/iptc_info.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Callers mix character literals, masks and lengths as plain ints, and the cast keeps the low
// eight bits of each, so a length has to be split into bytes before it is passed in.
void Append(Bytes& out, std::initializer_list<int> bytes) {
  for (int b : bytes) out.push_back(static_cast<std::uint8_t>(b));
}

// Only the low byte of the marker is used, so 0xED and 0xFFED give the same segment.
Bytes Segment(int marker, const Bytes& payload) {
  Bytes out;
  // The big-endian length counts its own two bytes but not the marker: a payload of 14 bytes is
  // stored as 00 10, that is 16.
  Append(out, {0xFF, marker & 0xFF, static_cast<int>((payload.size() + 2) >> 8),
               static_cast<int>((payload.size() + 2) & 0xFF)});
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// The header is five bytes, ending in a big-endian length, so DataSet(80, "Ann") gives 1C 02 50 00
// 03 and then the three letters, 8 bytes in all.
Bytes DataSet(int number, const std::string& text) {
  Bytes out;
  Append(out, {0x1C, 0x02, number, static_cast<int>(text.size() >> 8), static_cast<int>(text.size() & 0xFF)});
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

// The APP13 payload: "Photoshop 3.0", an IPTC-NAA resource with `name`
// holding `data` (size field = `sizeField`, or the data's size).
Bytes App13Payload(const Bytes& data, const std::string& name = "", long sizeField = -1) {
  const char photoshop[] = "Photoshop 3.0";
  // sizeof counts the terminating zero, which belongs to the signature, so 14 bytes are copied and
  // not 13.
  Bytes out(photoshop, photoshop + sizeof(photoshop));
  Append(out, {'8', 'B', 'I', 'M', 0x04, 0x04, static_cast<int>(name.size())});
  for (char c : name) out.push_back(static_cast<std::uint8_t>(c));
  // The name's length byte and its characters together must fill an even number of bytes. An empty
  // name (1 byte) and "ab" (3 bytes) both get one zero after them.
  if ((1 + name.size()) % 2) out.push_back(0);
  // A negative sizeField means the true size. A given one goes in unchecked, which lets a case
  // claim 0xFFFF bytes over a few real ones.
  const unsigned long size = sizeField < 0 ? data.size() : static_cast<unsigned long>(sizeField);
  Append(out, {static_cast<int>(size >> 24), static_cast<int>((size >> 16) & 0xFF),
               static_cast<int>((size >> 8) & 0xFF), static_cast<int>(size & 0xFF)});
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

Bytes Jpeg(const std::vector<Bytes>& segments) {
  Bytes out = {0xFF, 0xD8};
  for (const Bytes& s : segments) out.insert(out.end(), s.begin(), s.end());
  // A start-of-scan segment without content, two bytes of scan data and the end-of-image marker
  // make a fixed tail of 8 bytes, which the tests subtract to find where the last segment ends.
  Append(out, {0xFF, 0xDA, 0x00, 0x02, 0x11, 0x22, 0xFF, 0xD9});
  return out;
}

// With its 4-byte header this segment takes 18 bytes. Placed first, it starts at offset 2, has its
// payload at 6 and ends at 20, and the offsets expected below build on that.
const Bytes kApp0 = Segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
const Bytes kDqt = Segment(0xDB, Bytes(65, 1));

// The result of GetText is dropped, so the damaged cases see a caption that was never filled as an
// empty string.
std::string Text(const CIptcInfo& info, int id) {
  std::string text;
  info.GetText(id, text);
  return text;
}

// SetText and GetText take these ids, which differ from the data set numbers stored in the file.
constexpr int kKeywords = 432;  // data set 25
constexpr int kByline = 416;    // data set 80
constexpr int kCaption = 421;   // data set 120

}  // namespace

TEST(IptcJpeg, FindsSegmentsAndTheEndOfApp0) {
  Bytes file = Jpeg({kApp0, Segment(0xED, App13Payload(DataSet(80, "Ann")))});
  CMemoryStream stream(file.data(), static_cast<std::int64_t>(file.size()));
  // A marker of 0 accepts the first segment whatever its type. The result is the payload's length,
  // and the stream is left at the payload's first byte, 2 + 4 = 6.
  EXPECT_EQ(FindJpegSegment(stream, 0), 14);
  EXPECT_EQ(stream.Tell(), 6);
  EXPECT_EQ(GetJpegApp01End(stream), 20);
  // APP13 begins where APP0 ends, at 20, so its payload begins at 24.
  const std::int64_t payload = FindJpegSegment(stream, kJpegApp13Marker);
  EXPECT_EQ(payload, static_cast<std::int64_t>(App13Payload(DataSet(80, "Ann")).size()));
  EXPECT_EQ(stream.Tell(), 24);
  // The file has no such segment, and 0 stands for not found.
  EXPECT_EQ(FindJpegSegment(stream, 0xFFEE), 0);
}

TEST(IptcJpeg, KeywordsJoinWithBlanksAndWriteBackAsOneDataSet) {
  Bytes data = DataSet(25, "a");
  for (const char* k : {"b", "c"}) {
    const Bytes more = DataSet(25, k);
    data.insert(data.end(), more.begin(), more.end());
  }
  // Set 99 sits between the two captions, so the reader has to step over it by its length to reach
  // "New". It is not kept: the bytes written further down have no trace of it.
  const Bytes caption = DataSet(120, "Old"), caption2 = DataSet(120, "New"), unknown = DataSet(99, "zz");
  for (const Bytes* b : {&caption, &unknown, &caption2}) data.insert(data.end(), b->begin(), b->end());
  Bytes file = Jpeg({kApp0, Segment(0xED, App13Payload(data, "ab"))});
  CMemoryStream stream(file.data(), static_cast<std::int64_t>(file.size()));
  CIptcInfo info;
  ASSERT_TRUE(ReadIptcFromJpeg(info, stream));
  EXPECT_EQ(Text(info, kKeywords), "a b c");
  EXPECT_EQ(Text(info, kCaption), "New");  // a later caption replaces
  // The start is that of the payload, 2 + 18 + 4, not of the marker. The end is exclusive and
  // falls on the 8-byte tail.
  EXPECT_EQ(info.m_app13Start, 24);
  EXPECT_EQ(info.m_app13End, static_cast<std::int32_t>(file.size()) - 8);

  // Written back: keywords first as one data set, by-line last.
  info.SetText(kByline, "Me");
  CMemoryStream out(nullptr, 256);
  const std::int64_t written = WriteIptcApp13(info, out);
  void* block = nullptr;
  const std::int64_t size = out.GetBuffer(&block);
  ASSERT_EQ(written, size);
  const auto* p = static_cast<const std::uint8_t*>(block);
  // Each of the three sets has a 5-byte header before its text: "a b c", "New" and "Me" give 10 +
  // 8 + 7 = 25.
  const std::int64_t n = (5 + 5) + (5 + 3) + (5 + 2);
  // The 30 bytes around the sets are 4 for marker and length, 14 for the signature with its zero,
  // and 12 for the resource header. The length field at p[2] leaves out the two marker bytes,
  // hence 28 there.
  EXPECT_EQ(written, n + 30);
  EXPECT_EQ(p[0], 0xFF);
  EXPECT_EQ(p[1], 0xED);
  EXPECT_EQ((p[2] << 8) | p[3], n + 28);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 4)), "Photoshop 3.0");
  const Bytes resource = {'8', 'B', 'I', 'M', 4, 4, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(n)};
  EXPECT_EQ(Bytes(p + 18, p + 30), resource);
  Bytes sets = DataSet(25, "a b c");
  for (const Bytes& b : {DataSet(120, "New"), DataSet(80, "Me")}) sets.insert(sets.end(), b.begin(), b.end());
  EXPECT_EQ(Bytes(p + 30, p + size), sets);

  // And the written segment reads back the same.
  Bytes again = Jpeg({kApp0, Bytes(p, p + size)});
  CMemoryStream stream2(again.data(), static_cast<std::int64_t>(again.size()));
  CIptcInfo back;
  ASSERT_TRUE(ReadIptcFromJpeg(back, stream2));
  // The old segment ended at 93 and the shorter new one ends at 75, so this equality can't depend
  // on m_app13End.
  EXPECT_EQ(back, info);
}

TEST(IptcJpeg, App13AfterTheQuantisationTableIsIgnored) {
  // The APP13 segment is well formed. Only its place behind the quantisation table makes the read
  // fail.
  Bytes file = Jpeg({kApp0, kDqt, Segment(0xED, App13Payload(DataSet(25, "x")))});
  CMemoryStream stream(file.data(), static_cast<std::int64_t>(file.size()));
  CIptcInfo info;
  EXPECT_FALSE(ReadIptcFromJpeg(info, stream));
}

TEST(IptcJpeg, DamagedSegmentsStopCleanly) {
  const Bytes good = DataSet(120, "Kept");
  Bytes cutDataSet = good;
  const Bytes longSet = {0x1C, 0x02, 25, 0x40, 0x00, 'x', 'y'};  // says 16,384 bytes
  cutDataSet.insert(cutDataSet.end(), longSet.begin(), longSet.end());
  // The field `found` is true once an APP13 segment is located, even if nothing in it can be used.
  // It is false when the walk over the segments itself breaks off, as with a length of 1, which is
  // less than the length field's own two bytes.
  struct Case {
    const char* name;
    Bytes file;
    bool found;
    std::string caption;
  } cases[] = {
      {"data set runs past the data", Jpeg({Segment(0xED, App13Payload(cutDataSet))}), true, "Kept"},
      {"IPTC size past the segment", Jpeg({Segment(0xED, App13Payload(good, "", 0xFFFF))}), true, "Kept"},
      {"name past the segment", Jpeg({Segment(0xED, {'8', 'B', 'I', 'M', 4, 4, 200, 'a'})}), true, ""},
      {"size field cut", Jpeg({Segment(0xED, {'8', 'B', 'I', 'M', 4, 4, 0, 0, 0})}), true, ""},
      {"zero-length data set", Jpeg({Segment(0xED, App13Payload({0x1C, 2, 120, 0, 0, 'x'}))}), true, ""},
      {"not record 2", Jpeg({Segment(0xED, App13Payload({0x1C, 1, 120, 0, 1, 'x'}))}), true, ""},
      {"segment length past the file", Bytes{0xFF, 0xD8, 0xFF, 0xED, 0x10, 0x00, 1, 2}, false, ""},
      {"segment length below 2", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01, 0xFF, 0xED, 0, 4, 1, 2}, false, ""},
      {"not a JPEG", Bytes{0x89, 'P', 'N', 'G', 0, 0, 0, 0}, false, ""},
      {"empty", Bytes{}, false, ""},
      {"start of image only", Bytes{0xFF, 0xD8}, false, ""},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // data() of an empty vector need not be null, so the empty case passes nullptr explicitly.
    CMemoryStream stream(c.file.empty() ? nullptr : c.file.data(), static_cast<std::int64_t>(c.file.size()));
    CIptcInfo info;
    EXPECT_EQ(ReadIptcFromJpeg(info, stream), c.found);
    EXPECT_EQ(Text(info, kCaption), c.caption);
  }
}

TEST(IptcJpeg, TextsTooLongForTheSegmentAreRefused) {
  CIptcInfo info;
  info.SetText(kCaption, std::string(40000, 'a').c_str());
  // Either text would fit alone. Together with two 5-byte headers they need 70010 bytes, more than
  // a 16-bit segment length can state.
  info.SetText(kKeywords, std::string(30000, 'b').c_str());
  std::vector<std::uint8_t> block;
  EXPECT_FALSE(BuildIptcBlock(info, block));
  EXPECT_TRUE(block.empty());
  CMemoryStream out(nullptr, 16);
  EXPECT_EQ(WriteIptcApp13(info, out), 0);
  EXPECT_EQ(out.Tell(), 0);

  CIptcInfo empty;
  ASSERT_TRUE(BuildIptcBlock(empty, block));
  // The block opens with a two-byte big-endian count of the bytes that follow. Nothing to write is
  // therefore a success with a count of 0, unlike the refusal above, which leaves the block empty.
  EXPECT_EQ(block, (std::vector<std::uint8_t>{0, 0}));
  // An empty value would end the list for a reader: it is left out.
  CIptcInfo blank;
  blank.SetText(kCaption, "");
  blank.SetText(kByline, "B");
  ASSERT_TRUE(BuildIptcBlock(blank, block));
  // The block still held {0, 0} from the call before, so building replaces the old content. The
  // count is 6: a 5-byte header and "B".
  EXPECT_EQ(block, (std::vector<std::uint8_t>{0, 6, 0x1C, 0x02, 80, 0, 1, 'B'}));
}
