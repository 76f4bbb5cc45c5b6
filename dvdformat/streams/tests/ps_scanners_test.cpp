// The program-stream scanners: hand-made headers as tables, and streams
// made by FFmpeg against ffprobe's picture types and sizes.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "dvdformat/streams/ps_parser.h"
#include "dvdformat/streams/ps_scanners.h"
#include "testing/test_support.h"

namespace ps_scanners_test {

namespace fs = std::filesystem;
using corvala::testing::HaveTool;
using corvala::testing::MakeTempDir;
using corvala::testing::ReadFileBytes;
using Bytes = std::vector<std::uint8_t>;

std::string Capture(const std::string& command) { return corvala::testing::CommandOutput(command); }

// B and E give the start and the end (one past the last byte) that the scanners take. The pointers
// hold only while the vector is not resized.
const std::uint8_t* B(const Bytes& b) { return b.data(); }
const std::uint8_t* E(const Bytes& b) { return b.data() + b.size(); }

TEST(PsScanners, GopKindsAndBoundedReads) {
  // Kind 1 is a closed GOP, 2 an open one and 0 no complete GOP header.
  struct Case {
    Bytes bytes;
    int kind;
  };
  // The last byte of the header decides: 0x40 is the closed flag. The row with a leading FF shows
  // that the start code is searched for and need not come first.
  const Case cases[] = {
      {{0x00, 0x00, 0x01, 0xB8, 0x00, 0x08, 0x00, 0x00}, 2},
      {{0x00, 0x00, 0x01, 0xB8, 0x00, 0x08, 0x00, 0x40}, 1},
      {{0xFF, 0x00, 0x00, 0x01, 0xB8, 0x00, 0x08, 0x00, 0x40}, 1},
      {{0x00, 0x00, 0x01, 0xB8, 0x00, 0x08, 0x00}, 0},  // cut before the flag byte
      {{0x00, 0x00, 0x01, 0xB3, 0x00, 0x08, 0x00, 0x40}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PsGopKind(B(c.bytes), E(c.bytes)), c.kind);
    // The two yes-or-no functions must agree with the kind, so both are false for kind 0.
    EXPECT_EQ(PsIsClosedGop(B(c.bytes), E(c.bytes)), c.kind == 1);
    EXPECT_EQ(PsIsOpenGop(B(c.bytes), E(c.bytes)), c.kind == 2);
  }
  // A start code in the last three bytes is not read.
  const Bytes tail = {0x11, 0x00, 0x00, 0x01};
  EXPECT_EQ(PsFindPicture(B(tail), E(tail)), nullptr);
  EXPECT_EQ(PsFirstPictureType(B(tail), E(tail)), 0);
}

TEST(PsScanners, PictureSequenceAndGopFields) {
  // Sequence header 720 × 576, GOP 01:02:03 picture 4 drop frame, two
  // pictures (temporal reference 5 type I, 0 type B), closed captions.
  const Bytes es = {0x00, 0x00, 0x01, 0xB3, 0x2D, 0x02, 0x40, 0x33, 0xFF, 0xFF, 0xE0, 0x18,  //
                    0x00, 0x00, 0x01, 0xB8, 0x84, 0x28, 0x62, 0x00,                          //
                    0x00, 0x00, 0x01, 0xB2, 0x43, 0x43, 0x01, 0xF8, 0x00,                    //
                    0x00, 0x00, 0x01, 0x00, 0x01, 0x48, 0x00, 0x00,                          //
                    0x00, 0x00, 0x01, 0x00, 0x00, 0x18, 0x00, 0x00};
  int w = 0, h = 0;
  ASSERT_TRUE(PsReadPictureSize(B(es), E(es), &w, &h));
  // The two 12-bit sizes share three bytes: 2D 02 40 splits into 0x2D0 = 720 and 0x240 = 576.
  EXPECT_EQ(w, 720);
  EXPECT_EQ(h, 576);
  // Ten bytes from the start code on, plus a closing zero, so the buffer must have room for 11.
  std::uint8_t seq[11];
  ASSERT_TRUE(PsReadSequenceHeader(B(es), E(es), seq));
  EXPECT_TRUE(std::equal(seq, seq + 10, es.begin()));
  EXPECT_EQ(seq[10], 0);
  std::uint8_t tc[5];
  ASSERT_TRUE(PsReadGopTimeCode(B(es), E(es), tc));
  // The order is drop flag, hours, minutes, seconds, pictures. From 84 28 62 00 come the flag 1,
  // then 5 bits of hours (1), 6 of minutes (2), a marker bit, 6 of seconds (3) and 6 of pictures
  // (4).
  EXPECT_EQ(Bytes(tc, tc + 5), (Bytes{1, 1, 2, 3, 4}));
  EXPECT_EQ(PsFirstPictureType(B(es), E(es)), 1);
  EXPECT_TRUE(PsHasIntraPicture(B(es), E(es)));
  EXPECT_EQ(PsCountPictures(B(es), E(es)), 2);
  int nonZero = -1;
  ASSERT_EQ(PsPictureHasTemporalRef(B(es), E(es), &nonZero), 1);
  // Starts at -1 so that the test sees it written. The first picture has reference 5, hence 1.
  EXPECT_EQ(nonZero, 1);
  // Offset 20 is the user data start code itself, behind 12 bytes of sequence header and 8 of GOP
  // header.
  EXPECT_EQ(PsFindClosedCaption(B(es), E(es)), es.data() + 20);
  Bytes other = es;
  // Byte 27 follows 43 43 01. With F9 in place of F8 the user data no longer counts as captions.
  other[27] = 0xF9;
  EXPECT_EQ(PsFindClosedCaption(B(other), E(other)), nullptr);
}

TEST(PsScanners, MpegAudioHeaders) {
  struct Case {
    Bytes header;
    bool valid;
    int layer, sampling, bitrate, mode, emphasis;
  };
  // In the first row the stray 0x12 is skipped to reach the sync. A4 then holds bitrate index 10
  // and sampling index 1, for layer II 192000 and 48000, and 44 gives mode 1.
  const Case cases[] = {
      {{0x12, 0xFF, 0xFD, 0xA4, 0x44}, true, 2, 48000, 192000, 1, 0},   // layer II
      {{0xFF, 0xFB, 0x90, 0xC1}, true, 3, 44100, 128000, 3, 1},         // layer III
      {{0xFF, 0xFF, 0xE8, 0x02}, true, 1, 32000, 448000, 0, 2},         // layer I
      {{0xFF, 0xF5, 0x90, 0x00}, false, 0, 0, 0, 0, 0},                 // ID bit 0
      {{0xFF, 0xF9, 0x90, 0x00}, false, 0, 0, 0, 0, 0},                 // layer bits 00
      {{0xFF, 0xFD, 0xF4, 0x00}, false, 0, 0, 0, 0, 0},                 // bitrate index 15
      {{0xFF, 0xFD, 0xAC, 0x00}, false, 0, 0, 0, 0, 0},                 // sampling index 3
      {{0xFF, 0xFD, 0xA4}, false, 0, 0, 0, 0, 0},                       // cut
  };
  for (const Case& c : cases) {
    int layerBits = 0, sampling = 0, bitrate = 0, mode = 0, emphasis = 0;
    EXPECT_EQ(MpegAudioHeaderInfo(B(c.header), E(c.header), &layerBits, &sampling, &bitrate, &mode, &emphasis),
              c.valid);
    // For a refused header just the return value is checked, not what the outputs hold.
    if (!c.valid) continue;
    // This function gives the raw layer bits, which count down: 2 is layer II, 1 is layer III and
    // 3 is layer I. MpegAudioLayerMode below gives the layer number itself.
    EXPECT_EQ(4 - layerBits, c.layer);
    EXPECT_EQ(sampling, c.sampling);
    EXPECT_EQ(bitrate, c.bitrate);
    EXPECT_EQ(mode, c.mode);
    EXPECT_EQ(emphasis, c.emphasis);
    int layer = 0, fullMode = 0;
    ASSERT_TRUE(MpegAudioLayerMode(B(c.header), E(c.header), &layer, &fullMode));
    EXPECT_EQ(layer, c.layer);
    // The full mode is the whole upper half of the last header byte, mode and mode extension
    // together: 0x44 gives 4, where the mode alone was 1.
    EXPECT_EQ(fullMode, c.header[c.header.size() - 1] >> 4);
  }
}

// A DVD stream by FFmpeg: picture types counted over the packs against
// ffprobe's frames, the first intra picture's size against the demuxed
// video, the GOP kinds and the audio rates.
TEST(PsScanners, DvdStreamAgainstFfprobe) {
  if (!HaveTool("ffmpeg") || !HaveTool("ffprobe")) GTEST_SKIP() << "ffmpeg/ffprobe not installed";
  const fs::path dir = MakeTempDir("scan");
  const fs::path vob = dir / "s.vob";
  const fs::path es = dir / "s.m2v";
  // The second command copies the video out of the stream without encoding it again, so its
  // pictures are byte for byte those inside the packs.
  ASSERT_EQ(std::system(("ffmpeg -v error -f lavfi -i testsrc=size=720x576:rate=25 -f lavfi -i sine=r=48000 "
                         "-t 2 -c:v mpeg2video -bf 2 -g 12 -c:a mp2 -b:a 192k -f dvd -y '" + vob.string() +
                         "' && ffmpeg -v error -i '" + vob.string() + "' -c:v copy -f mpeg2video -y '" +
                         es.string() + "'").c_str()),
            0);
  const Bytes stream = ReadFileBytes(vob);
  const Bytes video = ReadFileBytes(es);

  int types[3] = {0, 0, 0};
  std::istringstream lines(Capture("ffprobe -v error -select_streams v:0 -show_entries frame=pict_type -of csv=p=0 '" +
                                   vob.string() + "'"));
  std::string line;
  while (std::getline(lines, line)) {
    const char type = line.empty() ? ' ' : line[0];
    if (type == 'I') ++types[0];
    if (type == 'P') ++types[1];
    if (type == 'B') ++types[2];
  }
  ASSERT_GT(types[0], 1);
  int sequenceHeaders = 0;
  // Each search starts 4 bytes on, past the start code just found; from the same place it would
  // find that one again.
  for (const std::uint8_t* p = PsFindStartCode(B(video), E(video), 0xB3); p != nullptr;
       p = PsFindStartCode(p + 4, E(video), 0xB3)) {
    ++sequenceHeaders;
  }
  int intra = 0, predicted = 0, bidirectional = 0, ended = 0;
  ASSERT_EQ(PsCountPictureTypes(B(stream), E(stream), &intra, &predicted, &bidirectional, &ended), 1);
  EXPECT_EQ(intra, types[0] + sequenceHeaders);
  EXPECT_EQ(predicted, types[1]);
  EXPECT_EQ(bidirectional, types[2]);
  EXPECT_EQ(ended, 0);  // FFmpeg writes no sequence end code
  // A last pack carrying the sequence end code sets the flag.
  Bytes closed = stream;
  // A 14-byte pack header, then a video packet of length 7: three header bytes without stamps and
  // the four bytes of the end code. It holds no picture, so the intra count must stay the same.
  closed.insert(closed.end(), {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 1, 0x89, 0xC3, 0xF8,  //
                               0, 0, 1, 0xE0, 0, 7, 0x80, 0, 0, 0, 0, 1, 0xB7});
  int again[3] = {0, 0, 0};
  ASSERT_EQ(PsCountPictureTypes(B(closed), E(closed), &again[0], &again[1], &again[2], &ended), 1);
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(again[0], intra);
  EXPECT_EQ(PsCountPictures(B(video), E(video)), types[0] + types[1] + types[2]);

  // The first intra picture: from its start code to the next picture.
  const std::uint8_t* picture = PsFindPicture(B(video), E(video));
  ASSERT_NE(picture, nullptr);
  const std::uint8_t* nextPicture = PsFindPicture(picture + 4, E(video));
  const std::uint8_t* nextGop = PsFindGop(picture + 4, E(video));
  // The picture ends at whichever comes first, a GOP header or the next picture. PsFindGop may
  // find none, hence the null test before the comparison.
  const std::uint8_t* stop = nextGop != nullptr && nextGop < nextPicture ? nextGop : nextPicture;
  int size = 0;
  // Measured in the multiplexed stream but compared with the bare video, so pack and packet
  // headers inside the picture must not count.
  ASSERT_EQ(PsIntraPictureSize(B(stream), E(stream), &size), 1);
  EXPECT_EQ(size, stop - picture);

  // FFmpeg closes the first GOP only; later ones refer back.
  EXPECT_EQ(PsGopKind(B(video), E(video)), 1);
  const std::uint8_t* second = PsFindGop(PsFindGop(B(video), E(video)) + 4, E(video));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(PsGopKind(second, E(video)), 2);

  // The first MPEG audio packet's frame header.
  bool sawAudio = false;
  // Goes through the stream in 2048-byte sectors, one pack in each, and stops after the first MPEG
  // audio packet.
  for (const std::uint8_t* p = B(stream); !sawAudio && E(stream) - p >= 2048; p += 2048) {
    CPsDump pack;
    if (pack.Parse(p, p + 2048) < 0) continue;
    for (const auto& packet : pack.packets) {
      if (packet->streamId != 0xC0) continue;
      int flags = 0;
      std::int64_t pts = 0, dts = 0;
      // The parser keeps the payload, not the packet start. Going back over the header data and
      // the 9 fixed bytes of an MPEG-2 PES header gets there: with a PTS alone, 9 + 5 = 14 bytes.
      const std::uint8_t* packetStart = packet->payload - 9 - packet->headerDataLength;
      EXPECT_TRUE(PsIsMpegAudioPacket(packetStart, p + 2048));
      EXPECT_TRUE(PsIsAudioPacket(packetStart, p + 2048));
      EXPECT_EQ(PsReadPesTimeStamps(packetStart, p + 2048, &flags, &pts, &dts), packet->payload);
      EXPECT_EQ(flags, 2);
      EXPECT_EQ(pts, static_cast<std::int64_t>(packet->pts));
      // Flags 2 mean a PTS alone, and a missing DTS is given as -1.
      EXPECT_EQ(dts, -1);
      int sampling = 0, bitrate = 0;
      ASSERT_TRUE(MpegAudioRates(packet->payload, packet->payload + packet->payloadLength, &sampling, &bitrate));
      EXPECT_EQ(sampling, 48000);
      EXPECT_EQ(bitrate, 192000);
      sawAudio = true;
      break;
    }
  }
  EXPECT_TRUE(sawAudio);
}

TEST(PsScanners, TimedVideoPacketsAndMpeg1Headers) {
  struct Case {
    Bytes packet;
    bool timed;
  };
  // The answer rests on the header bytes: in these rows the length field does not match the number
  // of bytes behind it, and the good ones are still accepted.
  const Case cases[] = {
      {{0, 0, 1, 0xE0, 0, 8, 0x80, 0x00, 0x00}, true},                                   // MPEG-2, no stamps
      {{0, 0, 1, 0xE0, 0, 13, 0x80, 0x80, 0x05, 0x21, 0, 1, 0, 1}, true},                // PTS prefix 0010
      {{0, 0, 1, 0xE0, 0, 13, 0x80, 0x80, 0x05, 0x31, 0, 1, 0, 1}, false},               // wrong prefix
      {{0, 0, 1, 0xE0, 0, 8, 0xFF, 0x0F}, true},                                         // MPEG-1 stuffing
      {{0, 0, 1, 0xE0, 0, 8, 0x60, 0x2E, 0x0F}, true},                                   // STD then 0F
      {{0, 0, 1, 0xE0, 0, 8, 0x31, 0, 1, 0, 1, 0x11, 0, 1, 0, 1}, true},                 // PTS + DTS
      {{0, 0, 1, 0xE0, 0, 8, 0x31, 0, 1, 0, 1, 0x21, 0, 1, 0, 1}, false},                // bad DTS prefix
      {{0, 0, 1, 0xC0, 0, 8, 0xFF, 0x0F}, false},                                        // not video
  };
  for (const Case& c : cases) EXPECT_EQ(PsIsTimedVideoPacket(B(c.packet), E(c.packet)), c.timed);

  const Bytes mpeg1 = {0, 0, 1, 0xE0, 0, 16, 0xFF, 0xFF, 0x60, 0x2E, 0x21, 0x00, 0x01, 0x1C, 0x21, 0xAA};
  int flag = -1;
  std::int64_t pts = 0, second = -1;
  // 6 bytes of packet start, 2 of stuffing, 2 of STD field and 5 of PTS put the payload at 15. The
  // PTS ends in 1C 21; without the marker bit that is 0xE10 = 3600.
  EXPECT_EQ(PsReadMpeg1PesPts(B(mpeg1), E(mpeg1), &flag, &pts, &second), mpeg1.data() + 15);
  EXPECT_EQ(pts, 3600);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(second, 0);
  const Bytes mpeg2 = {0, 0, 1, 0xE0, 0, 8, 0x80, 0x00, 0x00};
  // Each reader refuses the other kind of header: an MPEG-2 packet gives null here, and the MPEG-1
  // packet gives null in PsReadPesTimeStamps.
  EXPECT_EQ(PsReadMpeg1PesPts(B(mpeg2), E(mpeg2), &flag, &pts, &second), nullptr);
  EXPECT_EQ(PsReadPesTimeStamps(B(mpeg1), E(mpeg1), &flag, &pts, nullptr), nullptr);
  const Bytes cut = {0, 0, 1, 0xE0, 0, 13, 0x80, 0xC0, 0x0A, 0x31, 0, 1, 0, 1};
  std::int64_t dts = 0;
  // The position comes from the header data length, 9 + 10 = 19, although just 14 bytes are there.
  // A caller has to compare it with the end before reading.
  EXPECT_EQ(PsReadPesTimeStamps(B(cut), E(cut), &flag, &pts, &dts), cut.data() + 19);
  EXPECT_EQ(flag, 3);
  EXPECT_EQ(pts, 0);
  EXPECT_EQ(dts, -1);  // cut off
  // A pack whose system header runs past the end has no payload.
  const Bytes pack = {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 1, 0x89, 0xC3, 0xF8, 0, 0, 1, 0xBB, 0, 60, 0x80};
  // The system header claims to reach 14 + 6 + 60 = 80, but there are 21 bytes.
  EXPECT_EQ(PsPackPayload(B(pack), E(pack)), nullptr);
  // A pack that ends right after its header has an empty payload: the answer is the end pointer,
  // not null.
  EXPECT_EQ(PsPackPayload(B(pack), B(pack) + 14), B(pack) + 14);
}

}  // namespace ps_scanners_test
