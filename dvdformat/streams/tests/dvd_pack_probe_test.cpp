// A run of DVD packs built with the program-stream routines (NAV pack, pack
// headers, video PES packets with time stamps, padding) read back by
// ffprobe, which must see the same time stamps.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dvdformat/streams/nav_packets.h"
#include "dvdformat/streams/ps_fields.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;
using corvala::testing::HaveTool;
using corvala::testing::MakeTempDir;
using corvala::testing::ReadFileBytes;

// Encodes one second of test video, wraps it in 2,048-byte packs and compares the time stamps
// ffprobe reads back with those written. FrameStarts cuts the elementary stream into pictures; the
// test then writes a NAV pack and gives each picture as many packs as it needs, with the PTS only
// in the first. All packs go into one growing buffer, so each must be filled before the next is
// requested: growing may move the buffer and leave older pack pointers dangling.
std::string Capture(const std::string& command) { return corvala::testing::CommandOutput(command); }

// Offsets of the pictures in an MPEG-2 video elementary stream; a sequence
// or GOP header belongs to the picture after it.
std::vector<std::size_t> FrameStarts(const std::vector<std::uint8_t>& es) {
  std::vector<std::size_t> starts;
  // Offset of the first header seen since the last picture, SIZE_MAX for none. With a sequence
  // header followed by a GOP header, the earlier offset stays, so both go with the picture.
  std::size_t pendingHeader = SIZE_MAX;
  for (std::size_t i = 0; i + 3 < es.size(); ++i) {
    if (es[i] != 0 || es[i + 1] != 0 || es[i + 2] != 1) continue;
    const std::uint8_t code = es[i + 3];
    if ((code == 0xB3 || code == 0xB8) && pendingHeader == SIZE_MAX) pendingHeader = i;
    if (code == 0x00) {
      starts.push_back(pendingHeader != SIZE_MAX ? pendingHeader : i);
      pendingHeader = SIZE_MAX;
    }
  }
  return starts;
}

TEST(DvdPackProbe, FfprobeReadsTheTimeStampsWritten) {
  if (!HaveTool("ffmpeg") || !HaveTool("ffprobe")) GTEST_SKIP() << "ffmpeg/ffprobe not installed";
  const fs::path dir = MakeTempDir("packs");
  const fs::path es = dir / "video.m2v";
  // Without B pictures (-bf 0) the stream order is also the display order, so the PTS can simply
  // rise from picture to picture.
  ASSERT_EQ(std::system(("ffmpeg -v error -f lavfi -i testsrc=size=352x288:rate=25 -t 1 -c:v mpeg2video -bf 0 -g 5 "
                         "-f mpeg2video -y '" + es.string() + "'").c_str()), 0);
  const std::vector<std::uint8_t> video = ReadFileBytes(es);
  std::vector<std::size_t> starts = FrameStarts(video);
  ASSERT_EQ(starts.size(), 25u);
  // The end of the stream closes the last picture, so starts[f + 1] exists for each of the 25.
  starts.push_back(video.size());

  std::vector<std::uint8_t> stream;
  std::vector<std::uint64_t> written;
  std::uint64_t scr = 0;
  auto newPack = [&](bool withSystemHeader) {
    stream.resize(stream.size() + 2048, 0);
    std::uint8_t* pack = stream.data() + stream.size() - 2048;
    PsStreamEntry none{};
    const int n = PsWriteDvdPackHeader(pack, withSystemHeader ? 1 : 0, &none, 0, 0);
    PsWriteScr(pack + 4, scr, 0);
    scr += 1200;
    return std::pair<std::uint8_t*, int>(pack, n);
  };
  // The NAV pack at the start of the VOBU.
  {
    auto [pack, n] = newPack(true);
    PsNavSource nav;
    nav.vobuStartPtm = 45000;
    nav.frameRateCode = 1;
    // The first packet is bounded at 986 bytes and the second at the pack end; the assertion below
    // checks that headers and payloads fill the pack exactly.
    n += PsWriteDvdPesHeader(pack + n, pack + n + 986, 0xBF, 0, 0, 0, 0, 0, nullptr);
    n += PsBuildPci(pack + n, &nav);
    n += PsWriteDvdPesHeader(pack + n, pack + 2048, 0xBF, 0, 0, 0, 0, 1, nullptr);
    n += PsBuildDsi(pack + n, &nav);
    ASSERT_EQ(n, 2048);
  }
  for (std::size_t f = 0; f + 1 < starts.size(); ++f) {
    // At 25 pictures a second one picture lasts 90000 / 25 = 3600 ticks: 45000, 48600, 52200 and
    // so on.
    const std::uint64_t pts = 45000 + 3600 * f;
    written.push_back(pts);
    std::size_t pos = starts[f];
    bool first = true;
    while (pos < starts[f + 1]) {
      auto [pack, n] = newPack(false);
      const int flags = first ? 2 : 0;
      const int header = PsPesHeaderSize(0xE0, 0, flags, kPsDvd, false);
      std::size_t room = 2048 - n - header;
      std::size_t take = std::min(room, starts[f + 1] - pos);
      std::size_t left = room - take;
      int stuffing = 0;
      // A padding packet needs 6 bytes for its start code and length. A gap of 1 to 5 bytes
      // therefore becomes stuffing in the PES header: with 3 bytes over, stuffing is 3 and the
      // packet reaches the pack end.
      if (left > 0 && left < 6) stuffing = static_cast<int>(left), left = 0;
      std::uint8_t* packetEnd = pack + 2048 - left;
      n += PsWriteDvdPesHeader(pack + n, packetEnd, 0xE0, flags, pts, 0, stuffing, 0, nullptr);
      std::copy(video.begin() + static_cast<long>(pos), video.begin() + static_cast<long>(pos + take), pack + n);
      n += static_cast<int>(take);
      pos += take;
      if (left > 0) {
        n += PsWriteDvdPesHeader(pack + n, pack + 2048, 0xBE, 0, 0, 0, 0, 0, nullptr);
        std::fill(pack + n, pack + 2048, 0xFF);
      }
      first = false;
    }
  }
  const fs::path vob = dir / "packs.vob";
  std::ofstream(vob, std::ios::binary).write(reinterpret_cast<const char*>(stream.data()), static_cast<long>(stream.size()));

  const std::string out = Capture("ffprobe -v error -f mpeg -select_streams v:0 -show_entries packet=pts "
                                  "-of csv=p=0 '" + vob.string() + "'");
  std::vector<std::uint64_t> read;
  std::size_t start = 0;
  while (start < out.size()) {
    const std::size_t end = out.find('\n', start);
    const std::string line = out.substr(start, end - start);
    if (!line.empty()) read.push_back(std::stoull(line));
    // Needed for a last line without a newline: npos + 1 would wrap to 0 and start over.
    if (end == std::string::npos) break;
    start = end + 1;
  }
  EXPECT_EQ(read, written);
}

}  // namespace
