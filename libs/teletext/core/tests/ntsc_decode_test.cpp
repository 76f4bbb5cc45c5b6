// The NTSC line-21 decoder on fields made by libzvbi (vbi_raw_vbi_image):
// every caption line it reports is the row libzvbi's caption decoder shows
// after the same fields, its XDS block holds what libzvbi's XDS decoder
// reports; then captions, XDS packets, layouts, the watchdog and the
// results of the line-21 calls case by case.

#include <gtest/gtest.h>
#include <libzvbi.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "libs/teletext/core/ntsc_decode.h"
#include "testing/teletext/line21_stream.h"
#include "testing/teletext/teletext_stream.h"
#include "testing/teletext/teletext_test_parts.h"

namespace {

using Bytes = std::vector<BYTE>;

// A decoder with recording parts, initialised with the event log.
struct SDecoder {
  CRecordingStation station;
  CFixedClock clock;
  CRecordingGuideSink guide;
  CNTSCDecode decoder{station, clock, guide};
  explicit SDecoder(bool init = true) {
    if (init) {
      EXPECT_EQ(decoder.Init(&CEventLog::Callback), S_OK);
    }
  }
};

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::vector<std::string> CaptionTexts(const CEventLog& log) {
  std::vector<std::string> texts;
  for (const auto& event : log.Events(VBIDATA_EVENT_CAPTION)) {
    EXPECT_EQ(event.count, static_cast<LONG>(event.bytes.size()));
    texts.push_back(Text(event.bytes));
  }
  return texts;
}

// A text field of the XDS block.
std::string Field(const BYTE* block, std::size_t at, std::size_t bytes) {
  const char* text = reinterpret_cast<const char*>(block + at);
  return std::string(text, strnlen(text, bytes));
}

Bytes Block(CNTSCDecode& decoder) {
  Bytes block(kXdsBlockBytes);
  EXPECT_EQ(decoder.NTSC_GetXDSBlock(block.data()), S_OK);
  return block;
}

unsigned Word(const Bytes& block, std::size_t at) { return block[at] | (block[at + 1] << 8); }

void SendXds(CNTSCDecode& decoder, const std::vector<int>& pairs) {
  for (int pair : pairs) decoder.NTSC_XDSData(pair);
}

// The special characters: the bytes the decoder appends and the character
// libzvbi shows for the same code.
struct SSpecialCase {
  int code;
  const char* bytes;
  char32_t shown;
};
const SSpecialCase kSpecials[] = {
    {0x30, "\x7C", U'\u00AE'},     {0x31, "\x7E", U'\u00B0'}, {0x32, "\x01\x38\x39", U'\u00BD'},
    {0x33, "\x01\x39\x31", U'\u00BF'}, {0x34, "(TM)", U'\u2122'}, {0x35, "\x72", U'\u00A2'},
    {0x36, "\x73", U'\u00A3'},     {0x37, "o/~ ", U'\u266A'}, {0x38, "\x94", U'\u00E0'},
    {0x39, "\x20", U' '},          {0x3A, "\x9A", U'\u00E8'}, {0x3B, "\x96", U'\u00E2'},
    {0x3C, "\x9C", U'\u00EA'},     {0x3D, "\x13\x38", U'\u00EE'}, {0x3E, "\xA4", U'\u00F4'},
    {0x3F, "\xA9", U'\u00FB'},
};

// A caption line as rows of shown characters: 0x0A starts a row, a
// mid-row code shows as a space, a special character's bytes as the
// character. The script's texts hold none of the special bytes.
std::vector<std::u32string> ShownRows(const std::string& line) {
  std::vector<std::u32string> rows(1);
  for (std::size_t i = 0; i < line.size();) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (c == 0x0A) {
      rows.emplace_back();
      ++i;
      continue;
    }
    if (c == 0x82 || c == 0x83) {
      rows.back().push_back(U' ');
      ++i;
      continue;
    }
    bool special = false;
    for (const SSpecialCase& s : kSpecials) {
      const std::size_t n = std::strlen(s.bytes);
      if (s.code != 0x39 && line.compare(i, n, s.bytes) == 0) {
        rows.back().push_back(s.shown);
        i += n;
        special = true;
        break;
      }
    }
    if (special) continue;
    rows.back().push_back(c);
    ++i;
  }
  for (auto& row : rows) {
    while (!row.empty() && row.back() == U' ') row.pop_back();
  }
  return rows;
}

std::string Narrow(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// ---- against libzvbi ---------------------------------------------------------------------------

class Line21AgainstZvbi : public ::testing::TestWithParam<SLine21Layout> {};

TEST_P(Line21AgainstZvbi, CaptionLinesAndXdsMatchLibzvbi) {
  const SLine21Layout layout = GetParam();
  const SLine21Script script = MakeLine21Script();
  CEventLog log;
  SDecoder d;
  CZvbiLine21Reference zvbi(layout);
  const std::size_t field = layout.FieldBytes();
  std::size_t seen = 0;
  int compared = 0;
  for (const SLine21Frame& pairs : script.frames) {
    const Bytes frame = RenderLine21Frame(pairs.field1, pairs.field2, layout);
    d.decoder.Decode(frame.data(), field, kVbiKindRawLines);
    d.decoder.Decode(frame.data() + field, field, kVbiKindRawLines);
    zvbi.Decode(frame.data());
    const std::vector<std::string> texts = CaptionTexts(log);
    for (; seen < texts.size(); ++seen) {
      // The channel of the control pair that flushed the line.
      const int channel = (pairs.field1 & 0x7F) >= 0x18 ? 2 : 1;
      const std::vector<std::u32string> ours = ShownRows(texts[seen]);
      const std::vector<std::u32string> theirs = zvbi.CaptionRows(channel);
      ASSERT_GE(theirs.size(), ours.size()) << texts[seen];
      for (std::size_t r = 0; r < ours.size(); ++r) {
        EXPECT_EQ(Narrow(ours[r]), Narrow(theirs[theirs.size() - ours.size() + r])) << "line " << seen;
        EXPECT_TRUE(ours[r] == theirs[theirs.size() - ours.size() + r]) << "line " << seen << " row " << r;
      }
      ++compared;
    }
  }
  // Pop-on on CC1 and CC2, the caption after a text restart, two roll-up
  // lines; the first with its markers as the decoder reports them.
  const std::vector<std::string> texts = CaptionTexts(log);
  ASSERT_EQ(texts.size(), 5u);
  EXPECT_EQ(compared, 5);
  EXPECT_EQ(texts[0], "    HELLO WORLD\x83IT\n        ABo/~ \x7CX  END");
  EXPECT_EQ(texts[1], "CHANNEL TWO");
  EXPECT_EQ(texts[2], "            KEPT TEXT");
  EXPECT_EQ(texts[3], "ROLL UP ONE");
  EXPECT_EQ(texts[4], "ROLL UP TWO");

  // XDS: the fields libzvbi reports.
  const Bytes block = Block(d.decoder);
  EXPECT_EQ(Field(block.data(), kXdsNetworkAt, kXdsNetworkBytes), zvbi.networkName);
  EXPECT_EQ(Field(block.data(), kXdsCallLettersAt, kXdsCallLettersBytes), zvbi.callLetters);
  EXPECT_EQ(Field(block.data(), kXdsTitleAt, kXdsTitleBytes), zvbi.title);
  std::string joined;
  for (const std::string& row : zvbi.description) joined += row + " ";
  ASSERT_EQ(zvbi.description.size(), script.description.size());
  EXPECT_EQ(Field(block.data(), kXdsDescriptionAt, kXdsDescriptionBytes), joined);
  EXPECT_EQ(zvbi.title, script.title);
  EXPECT_EQ(zvbi.networkName, script.network);
  EXPECT_EQ(zvbi.callLetters, script.callLetters);
  EXPECT_EQ(Field(block.data(), kXdsTypeAt, kXdsTypeBytes), script.programType);
  EXPECT_EQ(Word(block, kXdsProgramIdAt), (0x40u | 30) | ((0x40u | 20) << 8));
  EXPECT_EQ(Word(block, kXdsProgramIdAt + 2), (0x40u | 14) | ((0x40u | 6) << 8));
  EXPECT_EQ(Word(block, kXdsLengthAt), (0x40u | 30) | ((0x40u | 1) << 8));
  EXPECT_EQ(Word(block, kXdsTimeInShowAt), (0x40u | 10) | (0x40u << 8));
  EXPECT_EQ(Word(block, kXdsAdvisoryAt), 0x48u | (0x40u << 8));
  EXPECT_EQ(Word(block, kXdsCaptionServicesAt), 0x40u | (0x41u << 8));
  char name[64];
  EXPECT_EQ(d.decoder.NTSC_GetProgramName(name, sizeof name), S_OK);
  EXPECT_EQ(std::string(name), script.title);

  // An event per packet (each sent twice), each carrying the block as it
  // was then.
  EXPECT_EQ(log.Events(VBIDATA_EVENT_XDS_NETWORK).size(), 2u);
  EXPECT_EQ(log.Events(VBIDATA_EVENT_XDS_CALLSIGN).size(), 2u);
  EXPECT_EQ(log.Events(VBIDATA_EVENT_XDS_TITLE).size(), 2u);
  EXPECT_EQ(log.Events(VBIDATA_EVENT_XDS_ADVISORY).size(), 2u);
  const auto descriptions = log.Events(VBIDATA_EVENT_XDS_DESCRIPTION);
  ASSERT_EQ(descriptions.size(), 6u);
  EXPECT_EQ(Field(descriptions[0].bytes.data(), kXdsDescriptionAt, kXdsDescriptionBytes), "FIRST ROW OF TEXT ");
  const auto title = log.Events(VBIDATA_EVENT_XDS_TITLE).at(0);
  ASSERT_EQ(title.bytes.size(), kXdsBlockBytes);
  EXPECT_EQ(Field(title.bytes.data(), kXdsTitleAt, kXdsTitleBytes), script.title);
  EXPECT_EQ(Field(title.bytes.data(), kXdsNetworkAt, kXdsNetworkBytes), script.network);
}

INSTANTIATE_TEST_SUITE_P(Layouts, Line21AgainstZvbi,
                         ::testing::Values(Line21Layout1440(), Line21Layout1600(), Line21Layout1440Short()),
                         [](const auto& info) { return std::to_string(info.param.lines) + "x" +
                                                       std::to_string(info.param.samplesPerLine); });

// The stream joined at its second field: the XDS start code on what the
// decoder takes for the caption field sets the fields right at once; and
// two decoders fed in turn keep their own fields.
TEST(Line21Fields, XdsOnTheCaptionFieldAndTwoDecoders) {
  const SLine21Layout layout = Line21Layout1440();
  const SLine21Script script = MakeLine21Script();
  const std::size_t field = layout.FieldBytes();
  std::vector<Bytes> fields;
  for (const SLine21Frame& pairs : script.frames) {
    const Bytes frame = RenderLine21Frame(pairs.field1, pairs.field2, layout);
    fields.emplace_back(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(field));
    fields.emplace_back(frame.begin() + static_cast<std::ptrdiff_t>(field), frame.end());
  }
  {
    CEventLog log;
    SDecoder d;
    // Starts with the first frame's second field (the network packet's
    // start code).
    for (std::size_t i = 1; i < fields.size(); ++i) d.decoder.Decode_VBI(fields[i].data(), field);
    EXPECT_EQ(CaptionTexts(log).size(), 5u);
    EXPECT_EQ(Field(Block(d.decoder).data(), kXdsNetworkAt, kXdsNetworkBytes), script.network);
    EXPECT_EQ(Field(Block(d.decoder).data(), kXdsTitleAt, kXdsTitleBytes), script.title);
  }
  {
    CEventLog log;
    SDecoder a;
    SDecoder b;
    for (const Bytes& f : fields) {
      a.decoder.Decode_VBI(f.data(), field);
      b.decoder.Decode_VBI(f.data(), field);
    }
    EXPECT_EQ(CaptionTexts(log).size(), 10u);
    for (SDecoder* d : {&a, &b}) {
      EXPECT_EQ(Field(Block(d->decoder).data(), kXdsTitleAt, kXdsTitleBytes), script.title);
      EXPECT_EQ(Field(Block(d->decoder).data(), kXdsCallLettersAt, kXdsCallLettersBytes), script.callLetters);
    }
  }
}

// Rendered fields: text before any control code is refused (the field
// gives 1), a control pair sent twice acts once, and once more after
// another pair.
TEST(Line21Captions, RefusedTextAndRepeatedControlsOnFields) {
  const SLine21Layout layout = Line21Layout1440();
  const std::size_t field = layout.FieldBytes();
  CEventLog log;
  SDecoder d;
  auto feed = [&](int field1) {
    const Bytes frame = RenderLine21Frame(field1, Line21Null(), layout);
    const HRESULT first = d.decoder.Decode_VBI(frame.data(), field);
    d.decoder.Decode_VBI(frame.data() + field, field);
    return first;
  };
  EXPECT_EQ(feed(Line21Text('N', 'O')), S_FALSE);
  EXPECT_EQ(feed(Line21Pair(0x14, 0x52)), S_OK);  // row 14, indent 4: 4 spaces
  EXPECT_EQ(feed(Line21Pair(0x14, 0x52)), S_OK);  // the repeat: nothing
  EXPECT_EQ(feed(Line21Text('A', 'B')), S_OK);
  EXPECT_EQ(feed(Line21Pair(0x14, 0x21)), S_OK);  // backspace
  EXPECT_EQ(feed(Line21Pair(0x14, 0x21)), S_OK);  // repeated: once
  EXPECT_EQ(feed(Line21Null()), S_OK);
  EXPECT_EQ(feed(Line21Pair(0x14, 0x21)), S_OK);  // after a null pair: again
  EXPECT_EQ(feed(Line21Text('C', 'D')), S_OK);
  EXPECT_EQ(feed(Line21Pair(0x14, 0x2F)), S_OK);
  EXPECT_EQ(CaptionTexts(log), std::vector<std::string>{"    CD"});
}

// ---- captions, pair by pair --------------------------------------------------------------------

struct SCaptionCase {
  const char* name;
  std::vector<int> pairs;
  std::vector<std::string> lines;  // flushed
};

TEST(Line21Captions, ControlCodesPairByPair) {
  const std::vector<SCaptionCase> cases = {
      {"carriage return flushes channel 1",
       {Line21Pair(0x14, 0x70), Line21Text('A', 'B'), Line21Pair(0x14, 0x2D)},
       {"AB"}},
      {"carriage return on channel 2 keeps the line",
       {Line21Pair(0x1C, 0x70), Line21Text('A', 'B'), Line21Pair(0x1C, 0x2D), Line21Pair(0x1C, 0x2F)},
       {"AB"}},
      {"resume caption loading flushes",
       {Line21Pair(0x14, 0x70), Line21Text('A', 0), Line21Pair(0x14, 0x20)},
       {"A"}},
      {"erase non-displayed memory and text restart empty the line",
       {Line21Pair(0x14, 0x70), Line21Text('A', 'B'), Line21Pair(0x14, 0x2E), Line21Text('C', 'D'),
        Line21Pair(0x14, 0x2A), Line21Text('E', 'F'), Line21Pair(0x14, 0x2F)},
       {"EF"}},
      {"preamble codes: a line feed after text, indents of 2 x the low nibble",
       {Line21Pair(0x14, 0x54), Line21Text('A', 0), Line21Pair(0x14, 0x60), Line21Text('B', 0),
        Line21Pair(0x14, 0x72), Line21Text('C', 0), Line21Pair(0x14, 0x2F)},
       {"        A\nB\n    C"}},
      {"mid-row codes: odd 0x82, even 0x83",
       {Line21Pair(0x14, 0x70), Line21Pair(0x11, 0x21), Line21Text('A', 0), Line21Pair(0x11, 0x2E),
        Line21Text('B', 0), Line21Pair(0x14, 0x2F)},
       {"\x82" "A\x83" "B"}},
      {"tab offsets 1-3",
       {Line21Pair(0x14, 0x70), Line21Pair(0x17, 0x21), Line21Text('A', 0), Line21Pair(0x17, 0x23),
        Line21Text('B', 0), Line21Pair(0x14, 0x2F)},
       {" A   B"}},
      {"other miscellaneous codes do nothing",
       {Line21Pair(0x14, 0x70), Line21Text('A', 0), Line21Pair(0x14, 0x25), Line21Pair(0x14, 0x2C),
        Line21Pair(0x14, 0x29), Line21Pair(0x14, 0x2F)},
       {"A"}},
      {"channel 2 text stays apart from channel 1",
       {Line21Pair(0x14, 0x70), Line21Text('A', 0), Line21Pair(0x1C, 0x70), Line21Text('B', 0),
        Line21Pair(0x1C, 0x2F), Line21Pair(0x14, 0x2F)},
       {"B", "A"}},
      {"an empty line raises nothing", {Line21Pair(0x14, 0x2F)}, {}},
  };
  for (const SCaptionCase& c : cases) {
    SCOPED_TRACE(c.name);
    CEventLog log;
    SDecoder d;
    for (int pair : c.pairs) EXPECT_EQ(d.decoder.NTSC_CaptionData(pair), S_OK);
    EXPECT_EQ(CaptionTexts(log), c.lines);
  }
}

TEST(Line21Captions, SpecialCharactersXdsCodesAndRefusals) {
  CEventLog log;
  SDecoder d;
  // Text before any control code, also on a fresh decoder after a channel
  // change of another.
  EXPECT_EQ(d.decoder.NTSC_CaptionData(Line21Text('A', 'B')), E_FAIL);
  for (int c1 = 0x01; c1 <= 0x0F; ++c1) EXPECT_EQ(d.decoder.NTSC_CaptionData(Line21Pair(c1, 0x03)), S_FALSE) << c1;
  for (int channel : {0x11, 0x19}) {
    for (const SSpecialCase& s : kSpecials) {
      EXPECT_EQ(d.decoder.NTSC_CaptionData(Line21Pair(channel == 0x11 ? 0x14 : 0x1C, 0x70)), S_OK);
      EXPECT_EQ(d.decoder.NTSC_CaptionData(Line21Pair(channel, s.code)), S_OK);
      EXPECT_EQ(d.decoder.NTSC_CaptionData(Line21Pair(channel == 0x11 ? 0x14 : 0x1C, 0x2F)), S_OK);
    }
  }
  const std::vector<std::string> texts = CaptionTexts(log);
  ASSERT_EQ(texts.size(), 32u);
  for (std::size_t i = 0; i < 32; ++i) EXPECT_EQ(texts[i], kSpecials[i % 16].bytes) << i;
}

// Mend: every append keeps a line at 255 characters; 40 indents of 28
// spaces stopped nowhere before.
TEST(Line21Captions, FortyIndentsStayWithinTheLine) {
  CEventLog log;
  SDecoder d;
  EXPECT_EQ(d.decoder.NTSC_CaptionData(Line21Pair(0x14, 0x70)), S_OK);
  EXPECT_EQ(d.decoder.NTSC_CaptionData(Line21Text('A', 0)), S_OK);
  for (int i = 0; i < 40; ++i) {
    // Rows 14 and 15 in turn, both indented 28: never a repeated pair.
    EXPECT_EQ(d.decoder.NTSC_CaptionData(Line21Pair(0x14, (i & 1) ? 0x5E : 0x7E)), S_OK);
  }
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(d.decoder.NTSC_CaptionData(Line21Pair(0x11, 0x34)), S_OK);
    EXPECT_EQ(d.decoder.NTSC_CaptionData(Line21Text('X', 'Y')), S_OK);
    EXPECT_EQ(d.decoder.NTSC_CaptionData(Line21Pair(0x17, 0x23)), S_OK);
    EXPECT_EQ(d.decoder.NTSC_CaptionData(Line21Null()), S_OK);
  }
  EXPECT_EQ(d.decoder.NTSC_CaptionData(Line21Pair(0x14, 0x2F)), S_OK);
  const std::vector<std::string> texts = CaptionTexts(log);
  ASSERT_EQ(texts.size(), 1u);
  ASSERT_EQ(texts[0].size(), kCaptionLineMax);
  EXPECT_EQ(texts[0].substr(0, 2), "A\n");
  EXPECT_EQ(texts[0].substr(2, 28), std::string(28, ' '));
}

// ---- XDS, packet by packet ---------------------------------------------------------------------

TEST(Line21Xds, ChecksumsAndEndCodes) {
  CEventLog log;
  SDecoder d;
  // 1 + 3 + 0x0F + 'm' = 128: checksum byte 0.
  ASSERT_EQ(XdsChecksum(0x01, 0x03, "m"), 0);
  SendXds(d.decoder, XdsPacket(0x01, 0x03, "m"));
  EXPECT_EQ(Field(Block(d.decoder).data(), kXdsTitleAt, kXdsTitleBytes), "m");
  // A wrong checksum: the packet is dropped.
  const std::vector<int> wrong = XdsPacket(0x01, 0x03, "OTHER", (XdsChecksum(0x01, 0x03, "OTHER") + 1) & 0x7F);
  for (std::size_t i = 0; i + 1 < wrong.size(); ++i) EXPECT_EQ(d.decoder.NTSC_XDSData(wrong[i]), S_OK);
  EXPECT_EQ(d.decoder.NTSC_XDSData(wrong.back()), E_FAIL);
  EXPECT_EQ(Field(Block(d.decoder).data(), kXdsTitleAt, kXdsTitleBytes), "m");
  // An end without a packet, -1, an unknown class, code 8.
  EXPECT_EQ(d.decoder.NTSC_XDSData(Line21Pair(0x0F, 0x00)), E_FAIL);
  EXPECT_EQ(d.decoder.NTSC_XDSData(-1), E_FAIL);
  EXPECT_EQ(d.decoder.NTSC_XDSData(Line21Pair(0x09, 0x01)), S_FALSE);
  EXPECT_EQ(d.decoder.NTSC_XDSData(Line21Pair(0x01, 0x15)), S_FALSE);
  EXPECT_EQ(d.decoder.NTSC_XDSData(Line21Pair(0x08, 0x01)), S_OK);
  EXPECT_EQ(d.decoder.NTSC_XDSData(Line21Pair(0x0F, 0x00)), E_FAIL);
  EXPECT_EQ(log.Events(VBIDATA_EVENT_XDS_TITLE).size(), 1u);
  // Rendered: the dropped packet gives 1 for its end field.
  const SLine21Layout layout = Line21Layout1440();
  SDecoder fresh;
  std::vector<HRESULT> results;
  for (int pair : wrong) {
    const Bytes frame = RenderLine21Frame(Line21Null(), pair, layout);
    fresh.decoder.Decode_VBI(frame.data(), layout.FieldBytes());
    results.push_back(fresh.decoder.Decode_VBI(frame.data() + layout.FieldBytes(), layout.FieldBytes()));
  }
  EXPECT_EQ(results.front(), S_OK);
  EXPECT_EQ(results.back(), S_FALSE);
  EXPECT_EQ(Field(Block(fresh.decoder).data(), kXdsTitleAt, kXdsTitleBytes), "");
}

TEST(Line21Xds, LengthsDescriptionsAndStationChanges) {
  CEventLog log;
  SDecoder d;
  // A length of 6 hours is not kept; 5 hours is.
  SendXds(d.decoder, XdsPacket(0x01, 0x02, std::string{0x40 | 10, 0x40 | 6, 0x40, 0x40}));
  EXPECT_EQ(Word(Block(d.decoder), kXdsLengthAt), 0u);
  SendXds(d.decoder, XdsPacket(0x01, 0x02, std::string{0x40 | 10, 0x40 | 5, 0x40 | 1, 0x40}));
  EXPECT_EQ(Word(Block(d.decoder), kXdsLengthAt), (0x40u | 10) | ((0x40u | 5) << 8));
  EXPECT_EQ(Word(Block(d.decoder), kXdsTimeInShowAt), (0x40u | 1) | (0x40u << 8));
  // Description rows of 100 characters: two fit the 260 bytes, the third
  // is left out; row 0x10 starts anew.
  const std::string row(100, 'D');
  SendXds(d.decoder, XdsPacket(0x01, 0x11, row));
  SendXds(d.decoder, XdsPacket(0x01, 0x12, row));
  SendXds(d.decoder, XdsPacket(0x01, 0x13, row));
  EXPECT_EQ(Field(Block(d.decoder).data(), kXdsDescriptionAt, kXdsDescriptionBytes), row + " " + row + " ");
  SendXds(d.decoder, XdsPacket(0x01, 0x10, "NEW"));
  EXPECT_EQ(Field(Block(d.decoder).data(), kXdsDescriptionAt, kXdsDescriptionBytes), "NEW ");
  EXPECT_EQ(log.Events(VBIDATA_EVENT_XDS_DESCRIPTION).size(), 4u);
  // Not kept: time of day, time zone, transmission signal identifier.
  const Bytes before = Block(d.decoder);
  SendXds(d.decoder, XdsPacket(0x07, 0x01, "ABCD"));
  SendXds(d.decoder, XdsPacket(0x07, 0x04, "AB"));
  SendXds(d.decoder, XdsPacket(0x05, 0x04, "ABCD"));
  EXPECT_EQ(Block(d.decoder), before);

  SendXds(d.decoder, XdsPacket(0x05, 0x01, "NET"));
  SendXds(d.decoder, XdsPacket(0x05, 0x02, "CALL"));
  SendXds(d.decoder, XdsPacket(0x01, 0x03, "TITLE"));
  SendXds(d.decoder, XdsPacket(0x01, 0x04, "\x21\x22"));
  SendXds(d.decoder, XdsPacket(0x01, 0x05, "\x48\x40"));
  SendXds(d.decoder, XdsPacket(0x01, 0x08, "\x41\x40"));
  // The programme part goes, network and call letters stay.
  EXPECT_EQ(d.decoder.NTSC_StationInformationChanged(), S_OK);
  Bytes block = Block(d.decoder);
  EXPECT_EQ(Field(block.data(), kXdsNetworkAt, kXdsNetworkBytes), "NET");
  EXPECT_EQ(Field(block.data(), kXdsCallLettersAt, kXdsCallLettersBytes), "CALL");
  EXPECT_TRUE(std::all_of(block.begin() + kXdsTitleAt, block.begin() + 510, [](BYTE b) { return b == 0; }));
  // A channel change empties the block and the caption lines.
  EXPECT_EQ(d.decoder.NTSC_CaptionData(Line21Pair(0x14, 0x70)), S_OK);
  EXPECT_EQ(d.decoder.NTSC_CaptionData(Line21Text('O', 'L')), S_OK);
  EXPECT_EQ(d.decoder.ChannelChanged(false), S_OK);
  block = Block(d.decoder);
  EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](BYTE b) { return b == 0; }));
  EXPECT_EQ(d.decoder.NTSC_CaptionData(Line21Pair(0x14, 0x2F)), S_OK);
  EXPECT_TRUE(CaptionTexts(log).empty());
}

// Mend: texts are cut to their field less a NUL (a 250-byte type ran 218
// bytes past the block); the fields around stay as they were.
TEST(Line21Xds, LongTextsStayWithinTheirFields) {
  struct SCase {
    int code;
    int type;
    std::size_t at;
    std::size_t bytes;
  };
  const SCase cases[] = {
      {0x05, 0x01, kXdsNetworkAt, kXdsNetworkBytes},
      {0x05, 0x02, kXdsCallLettersAt, kXdsCallLettersBytes},
      {0x01, 0x03, kXdsTitleAt, kXdsTitleBytes},
      {0x01, 0x04, kXdsTypeAt, kXdsTypeBytes},
      {0x01, 0x10, kXdsDescriptionAt, kXdsDescriptionBytes},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.type);
    CEventLog log;
    SDecoder d;
    // Every other field set first, with bytes of its own.
    SendXds(d.decoder, XdsPacket(0x05, 0x01, "N"));
    SendXds(d.decoder, XdsPacket(0x05, 0x02, "C"));
    SendXds(d.decoder, XdsPacket(0x01, 0x03, "T"));
    SendXds(d.decoder, XdsPacket(0x01, 0x04, "Y"));
    SendXds(d.decoder, XdsPacket(0x01, 0x10, "D"));
    SendXds(d.decoder, XdsPacket(0x01, 0x01, "\x41\x42\x43\x44"));
    Bytes expected = Block(d.decoder);
    // The longest packet (250 bytes).
    std::string text;
    for (int i = 0; i < 250; ++i) text += static_cast<char>('A' + i % 26);
    SendXds(d.decoder, XdsPacket(c.code, c.type, text));
    const Bytes block = Block(d.decoder);
    std::memset(expected.data() + c.at, 0, c.bytes);
    const std::string kept = c.type == 0x10 ? text + " " : text.substr(0, c.bytes - 1);
    EXPECT_EQ(Field(block.data(), c.at, c.bytes), kept);
    std::memcpy(expected.data() + c.at, kept.data(), kept.size());
    EXPECT_EQ(block, expected);
  }
}

// ---- layouts and the mode ----------------------------------------------------------------------

TEST(Line21Layouts, SizesGiveTheirLayouts) {
  struct SCase {
    std::size_t size;
    WORD lines;
    float perBit;
  };
  const SCase cases[] = {{17280, 12, 54}, {17820, 12, 54}, {17824, 16, 54}, {23040, 16, 54},
                         {25600, 16, 54}, {19200, 12, 58}, {20400, 12, 58}, {25920, 18, 54}};
  SDecoder d(false);
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(d.decoder.NTSC_SetBufferSize(c.size), S_OK);
    EXPECT_EQ(d.decoder.Line21Lines(), c.lines);
    EXPECT_EQ(d.decoder.Line21SamplesPerLine(), c.size / c.lines);
    EXPECT_EQ(d.decoder.Line21SamplesPerBit(), c.perBit);
    EXPECT_EQ(d.decoder.NTSC_SetBufferSize(c.size), S_OK);
  }
  // Another size keeps the last layout.
  EXPECT_EQ(d.decoder.NTSC_SetBufferSize(23041), S_FALSE);
  EXPECT_EQ(d.decoder.Line21Lines(), 18);
  EXPECT_EQ(d.decoder.Line21SamplesPerLine(), 1440);
}

TEST(Line21Layouts, ShortAndUnlistedBuffers) {
  CEventLog log;
  SDecoder d;
  const SLine21Layout layout = Line21Layout1440();
  const Bytes frame = RenderLine21Frame(Line21Pair(0x14, 0x70), Line21Null(), layout);
  // Below 46 bytes: 0 and nothing read.
  EXPECT_EQ(d.decoder.Decode_VBI(frame.data(), 45), S_OK);
  // No layout yet: nothing decoded.
  EXPECT_EQ(d.decoder.Decode_VBI(frame.data(), 20000), S_FALSE);
  // The 1440-sample layout kept for a longer unlisted buffer, which holds
  // line 21; a shorter one does not reach it.
  EXPECT_EQ(d.decoder.Decode_VBI(frame.data(), layout.FieldBytes()), S_OK);
  d.decoder.Decode_VBI(frame.data() + layout.FieldBytes(), layout.FieldBytes());
  Bytes longer(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(layout.FieldBytes()));
  longer.resize(layout.FieldBytes() + 100, 0);
  EXPECT_EQ(d.decoder.Decode_VBI(longer.data(), longer.size()), S_OK);
  d.decoder.Decode_VBI(frame.data() + layout.FieldBytes(), layout.FieldBytes());
  Bytes shorter(frame.begin(), frame.begin() + 11 * 1440 + 1000);
  EXPECT_EQ(d.decoder.Decode_VBI(shorter.data(), shorter.size()), S_FALSE);
  // A line without a run-in.
  const Bytes blank(layout.FieldBytes(), 60);
  EXPECT_EQ(d.decoder.Decode_VBI(blank.data(), blank.size()), S_FALSE);
}

TEST(Line21Mode, ResultsAndTeletextWhenOff) {
  {
    SDecoder uninitialised(false);
    char name[16];
    BYTE block[kXdsBlockBytes];
    EXPECT_EQ(uninitialised.decoder.NTSC_GetProgramName(name, sizeof name), E_FAIL);
    EXPECT_EQ(uninitialised.decoder.NTSC_GetXDSBlock(block), E_FAIL);
  }
  CEventLog log;
  SDecoder d;
  bool on = false;
  EXPECT_EQ(d.decoder.NTSC_GetMode(&on), S_OK);
  EXPECT_TRUE(on);
  EXPECT_EQ(d.decoder.NTSC_GetMode(nullptr), E_INVALIDARG);
  char name[16];
  BYTE block[kXdsBlockBytes];
  EXPECT_EQ(d.decoder.NTSC_GetProgramName(nullptr, 16), E_FAIL);
  EXPECT_EQ(d.decoder.NTSC_GetProgramName(name, 7), E_FAIL);
  EXPECT_EQ(d.decoder.NTSC_GetXDSBlock(nullptr), E_FAIL);
  SendXds(d.decoder, XdsPacket(0x01, 0x03, "A LONGER TITLE"));
  EXPECT_EQ(d.decoder.NTSC_GetProgramName(name, 8), S_OK);
  EXPECT_EQ(std::string(name), "A LONGE");

  // A teletext PES packet: read as line 21 in NTSC mode, as teletext off.
  const std::vector<std::vector<BYTE>> pes = PesPackets(MakeTestStream(nullptr));
  ASSERT_FALSE(pes.empty());
  for (const auto& packet : pes) d.decoder.Decode_VBI(packet.data(), packet.size());
  EXPECT_TRUE(log.Events(VBIDATA_EVENT_HEADER).empty());
  EXPECT_EQ(d.decoder.NTSC_SetMode(false), S_OK);
  EXPECT_FALSE(d.decoder.IsWatchdogRunning());
  EXPECT_EQ(d.decoder.NTSC_GetMode(&on), S_OK);
  EXPECT_FALSE(on);
  EXPECT_EQ(d.decoder.NTSC_GetProgramName(name, sizeof name), E_INVALIDARG);
  EXPECT_EQ(d.decoder.NTSC_GetXDSBlock(block), E_FAIL);
  for (const auto& packet : pes) d.decoder.Decode_VBI(packet.data(), packet.size());
  EXPECT_FALSE(log.Events(VBIDATA_EVENT_HEADER).empty());
  // Caption fields are not read while off.
  const SLine21Layout layout = Line21Layout1440();
  for (int pair : {Line21Pair(0x14, 0x70), Line21Text('A', 'B'), Line21Pair(0x14, 0x2F)}) {
    const Bytes frame = RenderLine21Frame(pair, Line21Null(), layout);
    d.decoder.Decode_VBI(frame.data(), layout.FieldBytes());
    d.decoder.Decode_VBI(frame.data() + layout.FieldBytes(), layout.FieldBytes());
  }
  EXPECT_TRUE(CaptionTexts(log).empty());
  EXPECT_EQ(d.decoder.NTSC_SetMode(true), S_OK);
  EXPECT_TRUE(d.decoder.IsWatchdogRunning());
}

// ---- the watchdog ------------------------------------------------------------------------------

// Waits for a condition with a generous bound (the machine may be loaded).
template <typename F>
bool WaitForWatchdog(F condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

TEST(Line21Watchdog, ClearsTheProgrammeWhenTheAdvisoryStops) {
  CEventLog log;
  SDecoder d(false);
  d.decoder.SetWatchdogPeriod(50);
  ASSERT_EQ(d.decoder.Init(&CEventLog::Callback), S_OK);
  EXPECT_TRUE(d.decoder.IsWatchdogRunning());
  SendXds(d.decoder, XdsPacket(0x05, 0x01, "NET"));
  SendXds(d.decoder, XdsPacket(0x05, 0x02, "CALL"));
  SendXds(d.decoder, XdsPacket(0x01, 0x03, "TITLE"));
  SendXds(d.decoder, XdsPacket(0x01, 0x10, "ROW"));
  SendXds(d.decoder, XdsPacket(0x01, 0x04, "\x21"));
  SendXds(d.decoder, XdsPacket(0x01, 0x05, "\x48\x40"));
  ASSERT_TRUE(WaitForWatchdog([&] { return Field(Block(d.decoder).data(), kXdsTitleAt, kXdsTitleBytes).empty(); }));
  const Bytes block = Block(d.decoder);
  EXPECT_EQ(Field(block.data(), kXdsNetworkAt, kXdsNetworkBytes), "NET");
  EXPECT_EQ(Field(block.data(), kXdsCallLettersAt, kXdsCallLettersBytes), "CALL");
  EXPECT_TRUE(std::all_of(block.begin() + kXdsTitleAt, block.begin() + 510, [](BYTE b) { return b == 0; }));
  // The event copies keep what was sent.
  EXPECT_EQ(Field(log.Events(VBIDATA_EVENT_XDS_ADVISORY).at(0).bytes.data(), kXdsTitleAt, kXdsTitleBytes), "TITLE");

  // Mode off joins the watchdog: the programme stays from then on.
  EXPECT_EQ(d.decoder.NTSC_SetMode(false), S_OK);
  EXPECT_FALSE(d.decoder.IsWatchdogRunning());
  EXPECT_EQ(d.decoder.NTSC_SetMode(true), S_OK);
  EXPECT_TRUE(d.decoder.IsWatchdogRunning());
}

// Mend: the block is guarded between the decoding thread and the
// watchdog, and each event carries its own copy. The callback waits until
// the watchdog has cleared the title again before it reads the event's
// block: the event still shows the title its packet brought.
CNTSCDecode* g_watched = nullptr;
std::vector<std::string> g_eventTitles;

HRESULT ReadTitleAfterClearing(DWORD eventId, WORD, std::uintptr_t, std::uintptr_t second, LONG third) {
  if (eventId != VBIDATA_EVENT_XDS_TITLE || third != static_cast<LONG>(kXdsBlockBytes)) return S_OK;
  const bool cleared = WaitForWatchdog([] {
    BYTE block[kXdsBlockBytes];
    return g_watched->NTSC_GetXDSBlock(block) == S_OK && block[kXdsTitleAt] == 0;
  });
  EXPECT_TRUE(cleared);
  g_eventTitles.push_back(Field(reinterpret_cast<const BYTE*>(second), kXdsTitleAt, kXdsTitleBytes));
  return S_OK;
}

TEST(Line21Watchdog, EventsCarryTheBlockTheirPacketMade) {
  SDecoder d(false);
  g_watched = &d.decoder;
  g_eventTitles.clear();
  d.decoder.SetWatchdogPeriod(1);
  ASSERT_EQ(d.decoder.Init(&ReadTitleAfterClearing), S_OK);
  const std::vector<std::string> titles = {"A FIRST TITLE", "SECOND", "THIRD TITLE"};
  for (const std::string& title : titles) SendXds(d.decoder, XdsPacket(0x01, 0x03, title));
  EXPECT_EQ(d.decoder.NTSC_SetMode(false), S_OK);
  EXPECT_EQ(g_eventTitles, titles);
  g_watched = nullptr;
}

}  // namespace
