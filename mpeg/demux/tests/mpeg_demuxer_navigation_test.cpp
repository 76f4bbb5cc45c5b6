// Stream navigation: GOP time codes, start code and picture searches forward
// and backward (field pictures in pairs), the first and last time code of a
// file and the positioning on a time code, on hand-built streams and on
// streams made by ffmpeg.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "imaging/core/my_error.h"
#include "mpeg/demux/gop_time_code.h"
#include "mpeg/demux/mpeg_demuxer.h"
#include "mpeg/demux/tests/mpeg_test_streams.h"
#include "testing/test_support.h"

using namespace mpegtest;

namespace {

constexpr int kAll = CMpegDemuxer::kAcceptI | CMpegDemuxer::kAcceptP | CMpegDemuxer::kAcceptB;
constexpr int kBack = CMpegDemuxer::kSearchBackward;
constexpr int kPairs = CMpegDemuxer::kFieldPairs;
constexpr int kFirstField = CMpegDemuxer::kFirstFieldOfPair;

// A stream under test: the file bytes, the elementary stream offsets of the
// builder mapped to file offsets, and a demuxer set up as a reader would
// (packet following in a system stream).
struct Subject {
  std::string name;
  Bytes bytes;
  bool system = false;
  std::vector<std::int64_t> esToFile;
  std::unique_ptr<CSparseTestStream> stream;
  std::unique_ptr<CMpegDemuxer> demuxer;

  std::int64_t FileOffset(std::int64_t esOffset) const {
    return system ? esToFile[static_cast<std::size_t>(esOffset)] : esOffset;
  }
  CMpegDemuxer& d() { return *demuxer; }
};

std::unique_ptr<Subject> MakeSubject(std::string name, Bytes bytes, bool system, std::vector<std::int64_t> esToFile = {}) {
  auto s = std::make_unique<Subject>();
  s->name = std::move(name);
  s->bytes = std::move(bytes);
  s->system = system;
  s->esToFile = std::move(esToFile);
  s->stream = std::make_unique<CSparseTestStream>(s->bytes);
  s->demuxer = std::make_unique<CMpegDemuxer>(s->stream.get());
  s->demuxer->pesAware = system ? 1 : 0;
  if (system) s->demuxer->SetSystemStream();
  return s;
}

// The elementary stream as it is, in an MPEG-2 program stream and in an
// MPEG-1 system stream (small packets, so that pictures cross packets).
std::vector<std::unique_ptr<Subject>> AllForms(const Bytes& es, int payload = 333) {
  std::vector<std::unique_ptr<Subject>> out;
  out.push_back(MakeSubject("elementary", es, false));
  PsOptions m2;
  m2.payloadPerPacket = payload;
  BuiltStream ps = BuildProgramStream(es, m2);
  out.push_back(MakeSubject("program stream", ps.bytes, true, ps.esToFile));
  PsOptions m1 = m2;
  m1.mpeg1 = true;
  BuiltStream sys = BuildProgramStream(es, m1);
  out.push_back(MakeSubject("mpeg1 system", sys.bytes, true, sys.esToFile));
  return out;
}

// ---- Walks ----------------------------------------------------------------------------

std::vector<StreamEvent> Frames(std::vector<StreamEvent> events) {
  for (auto& e : events) e.structure = 3;
  return events;
}

// The GOP header whose start code was just read: its time code.
StreamEvent ReadGopEvent(CMpegDemuxer& d) {
  std::uint32_t bits = 0;
  d.ReadDword(&bits, true);
  StreamEvent e;
  e.code = 0x1B8;
  e.timeCode = GopTimeCodeFromBits(bits);
  return e;
}

// The picture header whose start code was just read: its temporal
// reference and coding type.
StreamEvent ReadPictureEvent(CMpegDemuxer& d) {
  std::uint8_t b0 = 0;
  std::uint8_t b1 = 0;
  d.ReadByte(&b0, true);
  d.ReadByte(&b1, true);
  StreamEvent e;
  e.code = 0x100;
  e.temporalReference = b0 << 2 | b1 >> 6;
  e.codingType = (b1 >> 3) & 7;
  return e;
}

// Every picture and GOP from the start, through NextStartCode forward.
std::vector<StreamEvent> WalkForward(CMpegDemuxer& d) {
  std::vector<StreamEvent> events;
  d.SeekStream(0);
  try {
    for (;;) {
      const int code = d.NextStartCode(0);
      if (code == 0x1B8) {
        events.push_back(ReadGopEvent(d));
      } else if (code == 0x100) {
        events.push_back(ReadPictureEvent(d));
      }
    }
  } catch (const EMyFileEnd&) {
  }
  return events;
}

// Puts the read position at the end of the video data: the end of the file,
// or in a system stream just after the last video payload byte.
void PositionAtEnd(Subject& s) {
  CMpegDemuxer& d = s.d();
  const std::int64_t size = static_cast<std::int64_t>(s.bytes.size());
  d.SeekStream(std::max<std::int64_t>(size - kBlock, 0));
  ASSERT_TRUE(d.Seek(size, false));
  if (s.system && !s.esToFile.empty()) {
    // Into the packet of the last video byte, then just after that byte.
    const std::int64_t last = s.esToFile.back();
    ASSERT_TRUE(d.Seek(last, false));
    ASSERT_EQ(d.SetPayloadLimit(last), S_OK);
    ASSERT_TRUE(d.Seek(last + 1, false));
  }
}

// Every picture and GOP from the end back to the start, through
// NextStartCode backward; returned in stream order.
std::vector<StreamEvent> WalkBackward(Subject& s) {
  CMpegDemuxer& d = s.d();
  PositionAtEnd(s);
  std::vector<StreamEvent> events;
  const auto stepBack = [&](int count) {
    std::uint8_t b = 0;
    for (int i = 0; i < count; ++i) {
      if (!d.ReadByteBackward(&b, true)) throw std::runtime_error("step back failed");
    }
  };
  try {
    for (;;) {
      const int code = d.NextStartCode(kBack);
      std::uint8_t b = 0;
      if (code == 0x1B8) {
        for (int i = 0; i < 4; ++i) d.ReadByte(&b, true);
        events.push_back(ReadGopEvent(d));
        stepBack(8);
      } else if (code == 0x100) {
        for (int i = 0; i < 4; ++i) d.ReadByte(&b, true);
        events.push_back(ReadPictureEvent(d));
        stepBack(6);
      }
    }
  } catch (const EMyFileFormatError&) {
    // The start of the file.
  }
  std::reverse(events.begin(), events.end());
  return events;
}

struct Found {
  int type;
  std::int64_t position;
  bool operator==(const Found&) const = default;
};

// Every picture FindPicture finds with the flags, forward from the start
// (stepping one byte on after each) or backward from the end.
std::vector<Found> FindAll(Subject& s, int flags, int limit = 100000) {
  CMpegDemuxer& d = s.d();
  std::vector<Found> found;
  if (flags & kBack) {
    PositionAtEnd(s);
  } else {
    d.SeekStream(0);
  }
  for (int i = 0; i < limit; ++i) {
    int word = flags;
    if (!d.FindPicture(word)) break;
    EXPECT_EQ(word & 0xFFFF, flags);
    found.push_back({word >> 16, d.Tell()});
    if (!(flags & kBack)) {
      std::uint8_t b = 0;
      d.ReadByte(&b, true);
    }
  }
  if (flags & kBack) std::reverse(found.begin(), found.end());
  return found;
}

std::vector<Found> ExpectedPictures(const Subject& s, const Bytes& es, int flags) {
  std::vector<std::int64_t> offsets;
  const auto events = ListEvents(es, &offsets);
  std::vector<Found> out;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (events[i].code != 0x100) continue;
    const int bit = events[i].codingType == 1 ? 1 : events[i].codingType == 2 ? 4 : events[i].codingType == 3 ? 2 : 0;
    if (bit & flags) out.push_back({events[i].codingType, s.FileOffset(offsets[i])});
  }
  return out;
}

std::string Describe(const std::vector<Found>& found) {
  std::ostringstream out;
  for (const auto& f : found) out << "IPB?"[std::clamp(f.type, 1, 4) - 1] << "@" << f.position << " ";
  return out.str();
}

}  // namespace

// ---- GOP time code values ------------------------------------------------------------

TEST(GopTimeCode, ValueFromTheBitsAfterTheStartCode) {
  // 00:00:01, picture 0, marker set, closed GOP.
  EXPECT_EQ(GopTimeCodeFromBits(0x00082040), 0x100);
  int h = -1;
  int m = -1;
  int s = -1;
  int p = -1;
  UnpackTimeCode(0x100, h, m, s, p);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(m, 0);
  EXPECT_EQ(s, 1);
  EXPECT_EQ(p, 0);
  // Drop frame, marker, closed_gop and broken_link do not change the value.
  EXPECT_EQ(GopTimeCodeFromBits(GopBits(1, 2, 3, 4) | 0x80000000u | 0x60), GopValue(1, 2, 3, 4));
  EXPECT_EQ(GopTimeCodeFromBits(GopBits(23, 59, 59, 59)), GopValue(23, 59, 59, 59));
  // Values compare in time order.
  EXPECT_LT(GopValue(0, 59, 59, 59), GopValue(1, 0, 0, 0));
  EXPECT_LT(GopValue(0, 0, 1, 24), GopValue(0, 0, 2, 0));
}

TEST(GopTimeCode, MillisecondConversions) {
  // Both directions truncate: pictures -> ms -> pictures can lose one.
  struct Case {
    int h, m, s, p, rate1024, ms, pictureBack;
  };
  const Case cases[] = {
      {0, 1, 2, 12, 25600, 62480, 12},        {0, 0, 0, 0, 25600, 0, 0},
      {1, 0, 0, 0, 30720, 3600000, 0},        {0, 0, 10, 29, 30689, 10967, 28},
      {23, 59, 59, 23, 24576, 86399958, 22},  {0, 0, 0, 59, 61440, 983, 58},
      {0, 0, 0, 15, 30720, 500, 15},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TimeCodeToMs(c.h, c.m, c.s, c.p, c.rate1024), c.ms) << c.ms;
    int h = -1;
    int m = -1;
    int s = -1;
    int p = -1;
    UnpackTimeCode(MsToTimeCode(c.ms, c.rate1024), h, m, s, p);
    EXPECT_EQ(h, c.h) << c.ms;
    EXPECT_EQ(m, c.m) << c.ms;
    EXPECT_EQ(s, c.s) << c.ms;
    EXPECT_EQ(p, c.pictureBack) << c.ms;
  }
  // Hours are not limited to five bits on the way in.
  int h = -1;
  int m = -1;
  int sec = -1;
  int p = -1;
  UnpackTimeCode(MsToTimeCode(25 * 3600000 + 61000, 25600), h, m, sec, p);
  EXPECT_EQ(h, 25);
  EXPECT_EQ(m, 1);
  EXPECT_EQ(sec, 1);
  EXPECT_EQ(MsToTimeCode(62480, 25600), GopValue(0, 1, 2, 12));
  // A missing frame rate adds nothing for the pictures.
  EXPECT_EQ(TimeCodeToMs(0, 0, 3, 12, 0), 3000);
}

// ---- Start codes and pictures ----------------------------------------------------------

TEST(StreamNavigation, ForwardAndBackwardWalksListEveryPictureAndGop) {
  EsBuilder es;
  es.SequenceHeader(true);
  for (int g = 0; g < 6; ++g) {
    es.Gop(0, 0, g * 2, g);
    es.Picture(2, 1, kFrame, 900);
    es.Picture(0, 3, kFrame, 101);
    es.Picture(1, 3, kFrame, 57);
    es.Picture(5, 2, kFrame, 500);
    es.Picture(3, 3, kFrame, 3);
    es.Picture(4, 3, kFrame, 0);
  }
  es.SequenceEnd();
  const auto reference = Frames(ListEvents(es.bytes()));
  ASSERT_EQ(reference.size(), 42u);
  for (auto& s : AllForms(es.bytes())) {
    SCOPED_TRACE(s->name);
    EXPECT_EQ(ToString(WalkForward(s->d())), ToString(reference));
    EXPECT_EQ(ToString(WalkBackward(*s)), ToString(reference));
  }
}

TEST(StreamNavigation, BackwardStartCodeSearchStopsAtTheStartOfTheFile) {
  for (auto& s : AllForms(Bytes{0x00, 0x00, 0x01, 0xB3, 0x11, 0x22, 0x33})) {
    SCOPED_TRACE(s->name);
    CMpegDemuxer& d = s->d();
    PositionAtEnd(*s);
    EXPECT_EQ(d.NextStartCode(kBack), 0x1B3);
    EXPECT_EQ(d.Tell(), s->FileOffset(0));
    EXPECT_THROW(d.NextStartCode(kBack), EMyFileFormatError);
  }
}

TEST(StreamNavigation, FindPictureStopsAtEachIPicture) {
  // I B B P B B I B B P ...: forward with I only stops at the first I; one
  // byte on, at the second.
  EsBuilder es;
  es.SequenceHeader(false);
  es.Gop(0, 0, 0, 0);
  const int types[] = {1, 3, 3, 2, 3, 3, 1, 3, 3, 2, 3, 3, 1};
  int tr = 0;
  for (int t : types) {
    es.Picture(tr, t, kNoExtension, 200 + 37 * tr);
    ++tr;
  }
  es.SequenceEnd();
  for (auto& s : AllForms(es.bytes(), 97)) {
    SCOPED_TRACE(s->name);
    CMpegDemuxer& d = s->d();
    d.SeekStream(0);
    int flags = CMpegDemuxer::kAcceptI;
    ASSERT_TRUE(d.FindPicture(flags));
    EXPECT_EQ(flags >> 16, 1);
    EXPECT_EQ(d.Tell(), s->FileOffset(es.pictureOffsets[0]));
    std::uint8_t b = 0;
    d.ReadByte(&b, true);
    flags = CMpegDemuxer::kAcceptI;
    ASSERT_TRUE(d.FindPicture(flags));
    EXPECT_EQ(d.Tell(), s->FileOffset(es.pictureOffsets[6]));

    for (int f : {kAll, int{CMpegDemuxer::kAcceptP}, int{CMpegDemuxer::kAcceptB},
                  int{CMpegDemuxer::kAcceptI | CMpegDemuxer::kAcceptP}}) {
      SCOPED_TRACE(f);
      const auto expected = ExpectedPictures(*s, es.bytes(), f);
      EXPECT_EQ(Describe(FindAll(*s, f)), Describe(expected));
      EXPECT_EQ(Describe(FindAll(*s, f | kBack)), Describe(expected));
      // With field pairs asked for, frame pictures without an extension are
      // found the same.
      EXPECT_EQ(Describe(FindAll(*s, f | kPairs)), Describe(expected));
    }
    // A backward search from the start of the file finds nothing.
    d.SeekStream(0);
    flags = kAll | kBack;
    EXPECT_FALSE(d.FindPicture(flags));
  }
}

TEST(StreamNavigation, FindPictureTakesFieldPicturesInPairs) {
  // In stream order: an I/P field pair, a B field pair, a B frame, a P field
  // pair, then an I frame.
  EsBuilder es;
  es.SequenceHeader(true);
  es.Gop(0, 0, 0, 0);
  es.Picture(2, 1, kTopField, 300);     // 0
  es.Picture(2, 2, kBottomField, 280);  // 1
  es.Picture(0, 3, kTopField, 90);      // 2
  es.Picture(0, 3, kBottomField, 91);   // 3
  es.Picture(1, 3, kFrame, 150);        // 4
  es.Picture(4, 2, kTopField, 200);     // 5
  es.Picture(4, 2, kBottomField, 210);  // 6
  es.Picture(3, 1, kFrame, 120);        // 7
  es.SequenceEnd();
  const auto& at = es.pictureOffsets;

  struct Case {
    const char* name;
    int flags;
    std::vector<std::pair<int, std::size_t>> expected;  // type, picture index
  };
  const Case cases[] = {
      // Forward, first field of each pair: the pair answers with the first
      // field (its type and its position).
      {"forward first field", kAll | kPairs | kFirstField, {{1, 0}, {3, 2}, {3, 4}, {2, 5}, {1, 7}}},
      // Forward without kFirstFieldOfPair: the pair answers with the second.
      {"forward second field", kAll | kPairs, {{2, 1}, {3, 3}, {3, 4}, {2, 6}, {1, 7}}},
      {"forward B only, first field", CMpegDemuxer::kAcceptB | kPairs | kFirstField, {{3, 2}, {3, 4}}},
      {"forward I only, first field", CMpegDemuxer::kAcceptI | kPairs | kFirstField, {{1, 0}, {1, 7}}},
      // Without field pairs every field is a picture of its own.
      {"forward fields apart", kAll, {{1, 0}, {2, 1}, {3, 2}, {3, 3}, {3, 4}, {2, 5}, {2, 6}, {1, 7}}},
      // Backward as the file reader steps back: the pair answers with the
      // field met last, the first field in stream order.
      {"backward", kAll | kPairs | kBack, {{1, 0}, {3, 2}, {3, 4}, {2, 5}, {1, 7}}},
      {"backward P only", CMpegDemuxer::kAcceptP | kPairs | kBack, {{2, 5}}},
  };
  for (auto& s : AllForms(es.bytes(), 211)) {
    SCOPED_TRACE(s->name);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      std::vector<Found> expected;
      for (const auto& [type, index] : c.expected) expected.push_back({type, s->FileOffset(at[index])});
      EXPECT_EQ(Describe(FindAll(*s, c.flags)), Describe(expected));
    }
    // Backward with kFirstFieldOfPair: the pair answers with the field met
    // first, the second in stream order.
    CMpegDemuxer& d = s->d();
    PositionAtEnd(*s);
    int flags = CMpegDemuxer::kAcceptP | kPairs | kBack | kFirstField;
    ASSERT_TRUE(d.FindPicture(flags));
    EXPECT_EQ(flags >> 16, 2);
    EXPECT_EQ(d.Tell(), s->FileOffset(at[6]));
  }
}

// ---- First and last time code --------------------------------------------------------

namespace {

// GOPs one second apart, pictures big enough that the file spans blocks.
Bytes TimedEs(int gops, int sliceBytes, int picturesPerGop = 6) {
  EsBuilder es;
  es.SequenceHeader(true);
  for (int g = 0; g < gops; ++g) {
    es.Gop(0, g / 60, g % 60, 0);
    for (int p = 0; p < picturesPerGop; ++p) es.Picture(p, p == 0 ? 1 : 2, kFrame, sliceBytes);
  }
  es.SequenceEnd();
  return es.bytes();
}

}  // namespace

TEST(StreamNavigation, FirstAndLastTimeCodes) {
  // GOPs of 25 pictures at 25 frames/s, the last at 00:01:00 followed by 11
  // pictures. In a small file the whole file is searched and the last GOP
  // found; in a large one the last block. In between the search may start
  // before an earlier GOP: the time code plus the pictures after it still
  // give the same end.
  struct Case {
    int sliceBytes;
    bool exact;
  };
  for (const Case c : {Case{20, true}, Case{2000, false}, Case{12000, true}}) {
    EsBuilder es;
    es.SequenceHeader(true);
    es.Gop(0, 0, 58, 3);
    for (int p = 0; p < 22; ++p) es.Picture(p, 2, kFrame, c.sliceBytes);
    es.Gop(0, 0, 59, 0);
    for (int p = 0; p < 25; ++p) es.Picture(p, 2, kFrame, c.sliceBytes);
    es.Gop(0, 1, 0, 0);
    for (int p = 0; p < 11; ++p) es.Picture(p, 2, kFrame, c.sliceBytes);
    es.SequenceEnd();
    for (auto& s : AllForms(es.bytes(), 2021)) {
      SCOPED_TRACE(s->name + " " + std::to_string(s->bytes.size()));
      EXPECT_EQ(s->d().FirstGopTimeCode(), GopValue(0, 0, 58, 3));
      int after = -1;
      const int last = s->d().LastGopTimeCode(after);
      int h = 0;
      int m = 0;
      int sec = 0;
      int p = 0;
      UnpackTimeCode(last, h, m, sec, p);
      EXPECT_EQ(TimeCodeToMs(h, m, sec, p + after, 25600), 60440);
      if (c.exact) {
        EXPECT_EQ(last, GopValue(0, 1, 0, 0));
        EXPECT_EQ(after, 11);
      }
    }
  }
}

TEST(StreamNavigation, LastTimeCodePassesOverADamagedLastGop) {
  // A last GOP whose time code reads minutes 63, and one cut off by the end
  // of the file: both are passed over, and the pictures after the GOP before
  // them are counted.
  struct Case {
    const char* name;
    bool cut;
  };
  for (const Case c : {Case{"minutes 63", false}, Case{"cut off", true}}) {
    SCOPED_TRACE(c.name);
    EsBuilder es;
    es.SequenceHeader(true);
    es.Gop(0, 0, 0, 0);
    for (int p = 0; p < 8; ++p) es.Picture(p, 2, kFrame, 700);
    es.Gop(0, 0, 20, 0);
    for (int p = 0; p < 9; ++p) es.Picture(p, 2, kFrame, 700);
    Bytes bytes;
    if (c.cut) {
      es.GopRaw(GopBits(0, 0, 40, 0));
      bytes = es.bytes();
      bytes.resize(bytes.size() - 3);  // one byte of the time code left
    } else {
      es.GopRaw(GopBits(0, 63, 40, 0));
      for (int p = 0; p < 4; ++p) es.Picture(p, 2, kFrame, 700);
      es.SequenceEnd();
      bytes = es.bytes();
    }
    for (auto& s : AllForms(bytes, 1500)) {
      SCOPED_TRACE(s->name);
      int after = -1;
      EXPECT_EQ(s->d().LastGopTimeCode(after), GopValue(0, 0, 20, 0));
      EXPECT_EQ(after, c.cut ? 9 : 13);
    }
  }
}

TEST(StreamNavigation, TimeCodesOfStreamsWithoutGops) {
  EsBuilder es;
  es.SequenceHeader(false);
  for (int p = 0; p < 5; ++p) es.Picture(p, 1, kNoExtension, 100);
  es.SequenceEnd();
  for (auto& s : AllForms(es.bytes())) {
    SCOPED_TRACE(s->name);
    EXPECT_EQ(s->d().FirstGopTimeCode(), 0);
    int after = -1;
    EXPECT_EQ(s->d().LastGopTimeCode(after), 0);
    EXPECT_EQ(after, 15);
  }
}

// ---- Positioning on a time code -------------------------------------------------------

TEST(StreamNavigation, SeekToTimeCodeLandsAfterTheFirstGopAtOrPastTheTarget) {
  // 12 GOPs of about 30 KB, one second apart: the file spans many blocks.
  const Bytes es = TimedEs(12, 5000);
  std::vector<std::int64_t> gopEs;
  std::vector<std::int64_t> pictureEs;
  {
    std::vector<std::int64_t> offsets;
    const auto events = ListEvents(es, &offsets);
    for (std::size_t i = 0; i < events.size(); ++i) {
      (events[i].code == 0x1B8 ? gopEs : pictureEs).push_back(offsets[i]);
    }
  }
  ASSERT_EQ(gopEs.size(), 12u);
  for (auto& s : AllForms(es, 2048)) {
    SCOPED_TRACE(s->name);
    CMpegDemuxer& d = s->d();
    const auto gopAt = [&](std::size_t g) { return s->FileOffset(gopEs[g]); };
    struct Case {
      const char* name;
      std::int64_t position;
      int target;
      int result;
      std::size_t gop;  // where it lands when result is 1
    };
    const Case cases[] = {
        {"from the start", 0, GopValue(0, 0, 3, 0), 1, 3},
        {"target between GOPs", 0, GopValue(0, 0, 3, 1), 1, 4},
        {"from just before the target", gopAt(2), GopValue(0, 0, 7, 0), 1, 7},
        {"from past the target: steps back", gopAt(9) + 100, GopValue(0, 0, 4, 0), 1, 4},
        {"from far past the target", gopAt(10), GopValue(0, 0, 1, 0), 1, 1},
        // The end of the data comes before the data of the step back.
        {"from the last GOP", gopAt(11) - 3000, GopValue(0, 0, 2, 0), 1, 2},
        {"target at the first GOP from the start", 0, GopValue(0, 0, 0, 0), 1, 0},
        {"negative position counts as the start", -5, GopValue(0, 0, 0, 0), 1, 0},
        {"target before every GOP from mid-file", gopAt(5), GopValue(0, 0, 0, 0), 0, 0},
        {"target after every GOP", 0, GopValue(0, 0, 30, 0), 0, 0},
        {"position past the end", static_cast<std::int64_t>(s->bytes.size()) + 10, GopValue(0, 0, 1, 0), 0, 0},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      ASSERT_EQ(d.SeekToTimeCode(c.position, c.target), c.result);
      EXPECT_EQ(d.skipAudio, 1);
      if (c.result != 1) continue;
      // The read position stands right after that GOP header: the next
      // picture found is the GOP's first picture.
      EXPECT_EQ(d.Tell(), s->FileOffset(gopEs[c.gop] + 7) + 1);
      int flags = kAll;
      ASSERT_TRUE(d.FindPicture(flags));
      EXPECT_EQ(flags >> 16, 1);
      EXPECT_EQ(d.Tell(), s->FileOffset(pictureEs[c.gop * 6]));
    }
  }
}

// ---- Streams made by ffmpeg -----------------------------------------------------------

namespace {

namespace fs = std::filesystem;

bool RunShell(const std::string& command) {
  return corvala::testing::RunProcess("/bin/sh", {"-c", command}) == 0;
}

struct ProbeListing {
  std::vector<char> pictureTypes;  // display order
  std::vector<std::string> gopTimeCodes;
};

// The picture types and GOP time codes ffprobe reports.
ProbeListing Probe(const fs::path& file) {
  const fs::path out = file.string() + ".probe";
  ProbeListing listing;
  if (!RunShell("ffprobe -v error -select_streams v -show_frames -show_entries "
                "frame=pict_type:frame_side_data=timecode -of flat '" +
                file.string() + "' > '" + out.string() + "'")) {
    ADD_FAILURE() << "ffprobe failed";
    return listing;
  }
  std::ifstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    const auto quote = line.find('"');
    if (quote == std::string::npos || quote + 1 >= line.size()) continue;
    const std::string value = line.substr(quote + 1, line.rfind('"') - quote - 1);
    if (line.find(".pict_type=") != std::string::npos) listing.pictureTypes.push_back(value.empty() ? '?' : value[0]);
    if (line.find("side_data") != std::string::npos && line.find(".timecode=") != std::string::npos) {
      listing.gopTimeCodes.push_back(value);
    }
  }
  return listing;
}

std::string TimeCodeText(int value) {
  int h = 0;
  int m = 0;
  int s = 0;
  int p = 0;
  UnpackTimeCode(value, h, m, s, p);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d", h, m, s, p);
  return text;
}

}  // namespace

TEST(StreamNavigationFfmpeg, WalksAgreeWithTheStreamAndWithFfprobe) {
  if (!corvala::testing::HaveTool("ffmpeg") || !corvala::testing::HaveTool("ffprobe")) {
    GTEST_SKIP() << "ffmpeg not installed";
  }
  const fs::path dir = corvala::testing::MakeTempDir("ffmpeg");
  const std::string source =
      "-f lavfi -i testsrc=size=176x144:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 "
      "-frames:v 75 -t 3 -q:v 2 -g 12 -bf 2 ";
  struct Fixture {
    const char* name;
    std::string args;
    bool system;
  };
  const Fixture fixtures[] = {
      {"ps.mpg", "-c:v mpeg2video -c:a mp2 -f vob", true},
      {"system.mpg", "-c:v mpeg1video -c:a mp2 -ar 44100 -f mpeg", true},
      {"video.m2v", "-an -c:v mpeg2video -f mpeg2video", false},
      {"video.m1v", "-an -c:v mpeg1video -f mpeg1video", false},
  };
  for (const auto& f : fixtures) {
    SCOPED_TRACE(f.name);
    const fs::path file = dir / f.name;
    ASSERT_TRUE(RunShell("ffmpeg -v error -y " + source + f.args + " '" + file.string() + "'"));
    const Bytes bytes = corvala::testing::ReadFileBytes(file);
    const ExtractedEs extracted = ExtractVideoEs(bytes);
    ASSERT_EQ(extracted.systemStream, f.system);
    std::vector<std::int64_t> offsets;
    const auto reference = ListEvents(extracted.es, &offsets);

    // The reference listing against ffprobe: pictures in display order (GOP
    // by GOP, by temporal reference) and the GOP time codes.
    const ProbeListing probe = Probe(file);
    std::vector<std::pair<std::pair<int, int>, char>> display;
    std::vector<std::string> gops;
    int gop = -1;
    for (const auto& e : reference) {
      if (e.code == 0x1B8) {
        ++gop;
        gops.push_back(TimeCodeText(e.timeCode));
      } else {
        display.push_back({{gop, e.temporalReference}, "?IPB"[std::clamp(e.codingType, 0, 3)]});
      }
    }
    std::sort(display.begin(), display.end());
    std::string referenceTypes;
    for (const auto& d : display) referenceTypes += d.second;
    ASSERT_EQ(display.size(), 75u);
    EXPECT_EQ(referenceTypes, std::string(probe.pictureTypes.begin(), probe.pictureTypes.end()));
    EXPECT_EQ(gops, probe.gopTimeCodes);

    // The demultiplexer's walks against the reference listing.
    auto s = MakeSubject(f.name, bytes, f.system, extracted.esToFile);
    EXPECT_EQ(ToString(WalkForward(s->d())), ToString(Frames(reference)));
    EXPECT_EQ(ToString(WalkBackward(*s)), ToString(Frames(reference)));

    std::vector<Found> pictures;
    for (std::size_t i = 0; i < reference.size(); ++i) {
      if (reference[i].code == 0x100) pictures.push_back({reference[i].codingType, s->FileOffset(offsets[i])});
    }
    EXPECT_EQ(Describe(FindAll(*s, kAll | kPairs | kFirstField)), Describe(pictures));
    EXPECT_EQ(Describe(FindAll(*s, kAll | kPairs | kBack)), Describe(pictures));

    // The decoder's view of a system stream is exactly the elementary stream.
    if (f.system) {
      CSparseTestStream stream(bytes);
      CMpegDemuxer d(&stream);
      d.SetSystemStream();
      d.SetReadOffset(-1);
      Bytes video;
      try {
        for (;;) {
          const std::uint32_t w = d.ReadBitsDword();
          for (int k = 3; k >= 0; --k) video.push_back(static_cast<std::uint8_t>(w >> (8 * k)));
        }
      } catch (const EMyFileEnd&) {
      }
      EXPECT_TRUE(IsEsThenEndCodes(video, extracted.es, CMpegDemuxer::kVideoEndPadding));
    }

    // First and last time codes give the length: the last GOP's frame
    // number plus the pictures after it is the frame count.
    const int first = s->d().FirstGopTimeCode();
    EXPECT_EQ(TimeCodeText(first), gops.front());
    int after = -1;
    const int last = s->d().LastGopTimeCode(after);
    int h = 0;
    int m = 0;
    int sec = 0;
    int pic = 0;
    UnpackTimeCode(last, h, m, sec, pic);
    EXPECT_EQ((h * 3600 + m * 60 + sec) * 25 + pic + after, 75);
    EXPECT_EQ(TimeCodeToMs(h, m, sec, pic + after, 25600) - TimeCodeToMs(0, 0, 0, 0, 25600), 3000);

    // Every GOP is reached by its time code, from the start and from the end.
    for (std::size_t g = 0; g < gops.size(); ++g) {
      SCOPED_TRACE(gops[g]);
      int target = 0;
      std::size_t index = 0;
      for (std::size_t i = 0, seen = 0; i < reference.size(); ++i) {
        if (reference[i].code == 0x1B8 && seen++ == g) {
          target = reference[i].timeCode;
          index = i;
        }
      }
      // From later in the file the search steps back; a target at the
      // first GOP is reached only from the start.
      for (std::int64_t from : {std::int64_t{0}, static_cast<std::int64_t>(bytes.size() * 3 / 4)}) {
        if (g == 0 && from > 0) continue;
        ASSERT_EQ(s->d().SeekToTimeCode(from, target), 1) << from;
        int flags = kAll;
        ASSERT_TRUE(s->d().FindPicture(flags));
        EXPECT_EQ(s->d().Tell(), s->FileOffset(offsets[index + 1]));
        EXPECT_EQ(flags >> 16, reference[index + 1].codingType);
      }
    }
  }
}
