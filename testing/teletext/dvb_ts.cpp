/*
 * Assembles a complete transport stream in memory from three sources: PAT and PMT sections built
 * byte by byte, teletext packets from libzvbi's multiplexer, and the video and sound packets of an
 * ffmpeg file. Sections get their length and CRC last and are then cut into 188-byte packets with
 * a continuity counter that the caller keeps for each PID. MuxDvbTransportStream drives these
 * steps and spreads the audio and video packets evenly between the teletext frames.
 */
#include "testing/teletext/dvb_ts.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

// Call this once, after the last payload byte: it patches the length into bytes 1-2, which must
// already exist, and appends four CRC bytes. A PAT with one programme has 12 bytes here, so the
// length is 12 - 3 + 4 = 13 and the finished section has 16 bytes.
void PutSectionLengthAndCrc(std::vector<BYTE>& section) {
  // section_length counts from after its own field up to the end of the CRC.
  const std::size_t length = section.size() - 3 + 4;
  section[1] = static_cast<BYTE>((section[1] & 0xF0) | ((length >> 8) & 0x0F));
  section[2] = static_cast<BYTE>(length & 0xFF);
  // The CRC covers the length field, so it has to be computed after the two lines above. It goes
  // out high byte first, which makes MpegCrc32 over the finished section come to 0.
  const std::uint32_t crc = MpegCrc32(section.data(), section.size());
  for (int shift = 24; shift >= 0; shift -= 8) section.push_back(static_cast<BYTE>(crc >> shift));
}

// libzvbi calls this during a feed; `user` is the vector given to vbi_dvb_ts_mux_new. Returning
// FALSE would make the feed fail.
vbi_bool CollectTs(vbi_dvb_mux*, void* user, const uint8_t* packet, unsigned int size) {
  auto* out = static_cast<std::vector<BYTE>*>(user);
  out->insert(out->end(), packet, packet + size);
  return TRUE;
}

}  // namespace

// Works bit by bit from the most significant end, starting from all ones and without a final
// inversion. Zero bytes of input give 0xFFFFFFFF.
std::uint32_t MpegCrc32(const BYTE* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= static_cast<std::uint32_t>(data[i]) << 24;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

std::vector<BYTE> MakePatSection(const std::vector<std::pair<int, DWORD>>& programs) {
  std::vector<BYTE> s = {0x00, 0xB0, 0x00, 0x00, 0x01, 0xC1, 0x00, 0x00};
  for (const auto& [number, pid] : programs) {
    s.push_back(static_cast<BYTE>(number >> 8));
    s.push_back(static_cast<BYTE>(number));
    // The PID has 13 bits; the three bits above it are reserved and sent as ones. PID 0x100
    // becomes 0xE1 0x00.
    s.push_back(static_cast<BYTE>(0xE0 | (pid >> 8)));
    s.push_back(static_cast<BYTE>(pid));
  }
  PutSectionLengthAndCrc(s);
  return s;
}

// The header takes 12 bytes, ending in an empty programme descriptor loop (0xF0 0x00), and each
// stream adds 5 bytes plus its descriptors. The three streams of MuxDvbTransportStream give 12 + 5
// + 5 + 15 = 37 bytes, 41 with the CRC.
std::vector<BYTE> MakePmtSection(int programNumber, DWORD pcrPid, const std::vector<SPmtStream>& streams) {
  std::vector<BYTE> s = {0x02,
                         0xB0,
                         0x00,
                         static_cast<BYTE>(programNumber >> 8),
                         static_cast<BYTE>(programNumber),
                         0xC1,
                         0x00,
                         0x00,
                         static_cast<BYTE>(0xE0 | (pcrPid >> 8)),
                         static_cast<BYTE>(pcrPid),
                         0xF0,
                         0x00};
  for (const SPmtStream& stream : streams) {
    s.push_back(stream.type);
    s.push_back(static_cast<BYTE>(0xE0 | (stream.pid >> 8)));
    s.push_back(static_cast<BYTE>(stream.pid));
    s.push_back(static_cast<BYTE>(0xF0 | (stream.descriptors.size() >> 8)));
    s.push_back(static_cast<BYTE>(stream.descriptors.size()));
    s.insert(s.end(), stream.descriptors.begin(), stream.descriptors.end());
  }
  PutSectionLengthAndCrc(s);
  return s;
}

std::vector<BYTE> TeletextDescriptors(BYTE componentTag) {
  // Stream identifier; teletext descriptor: "eng", initial page (type 1)
  // in magazine 1, page 00.
  return {0x52, 0x01, componentTag, 0x56, 0x05, 'e', 'n', 'g', 0x09, 0x00};
}

// The first packet loses one byte to the pointer field and carries 183 section bytes, later ones
// 184. A section of 200 bytes gives two packets, the second with 17 bytes and 167 of stuffing.
std::vector<BYTE> SectionPackets(DWORD pid, const std::vector<BYTE>& section, unsigned& counter) {
  std::vector<BYTE> out;
  std::size_t at = 0;
  bool first = true;
  // `first` lets an empty section still produce one packet, made of stuffing.
  while (at < section.size() || first) {
    BYTE packet[kTsBytes];
    packet[0] = 0x47;
    packet[1] = static_cast<BYTE>((first ? 0x40 : 0x00) | ((pid >> 8) & 0x1F));
    packet[2] = static_cast<BYTE>(pid);
    // 0x10 marks a packet with payload and no adaptation field. The counter itself runs on past 15
    // and is masked here, so the caller must pass the same variable for each section on a PID.
    packet[3] = static_cast<BYTE>(0x10 | (counter++ & 0x0F));
    std::size_t pos = 4;
    if (first) packet[pos++] = 0;  // pointer field
    while (pos < kTsBytes) packet[pos++] = at < section.size() ? section[at++] : 0xFF;
    out.insert(out.end(), packet, packet + kTsBytes);
    first = false;
  }
  return out;
}

std::vector<std::vector<BYTE>> TeletextTsPackets(const std::vector<SlicedFrame>& frames, DWORD pid,
                                                 std::int64_t firstPts) {
  std::vector<std::vector<BYTE>> out;
  std::vector<BYTE> current;
  // The multiplexer keeps the address of `current`, so the vector must outlive it and is cleared,
  // not replaced, between frames.
  vbi_dvb_mux* mux = vbi_dvb_ts_mux_new(pid, CollectTs, &current);
  if (!mux) throw std::runtime_error("vbi_dvb_ts_mux_new failed");
  std::int64_t pts = firstPts;
  for (const SlicedFrame& frame : frames) {
    current.clear();
    if (!vbi_dvb_mux_feed(mux, frame.data(), static_cast<unsigned>(frame.size()),
                          VBI_SLICED_TELETEXT_B | VBI_SLICED_VPS, nullptr, nullptr, pts)) {
      vbi_dvb_mux_delete(mux);
      throw std::runtime_error("vbi_dvb_mux_feed refused a frame");
    }
    out.push_back(current);
    // 3,600 ticks of the 90 kHz clock are 40 ms, one frame at 25 frames/s.
    pts += 3600;
  }
  vbi_dvb_mux_delete(mux);
  return out;
}

// The shell command runs to its end before this returns, and -y overwrites an existing file. The
// -streamid values must equal kDvbVideoPid and kDvbAudioPid, because MuxDvbTransportStream picks
// packets by those PIDs.
bool MakeAvTransportStream(const std::string& path, int seconds) {
  const std::string command =
      "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=25 "
      "-f lavfi -i sine=frequency=440:sample_rate=48000 -t " +
      std::to_string(seconds) +
      " -c:v mpeg2video -b:v 200k -c:a mp2 -b:a 64k -mpegts_pmt_start_pid 0x100 -streamid 0:0x200 "
      "-streamid 1:0x201 -f mpegts '" +
      path + "'";
  return std::system(command.c_str()) == 0;
}

std::vector<BYTE> MuxDvbTransportStream(const std::string& avPath, const std::vector<SlicedFrame>& frames) {
  std::vector<BYTE> av;
  if (!avPath.empty()) {
    std::ifstream in(avPath, std::ios::binary);
    if (!in) return {};
    av.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // ffmpeg's video and sound only: its PAT, PMT and SDT give way to ours.
  std::vector<std::size_t> kept;
  // Packets are taken to start at byte 0 and follow without gaps; an incomplete one at the end is
  // dropped. `kept` holds offsets into `av`, which therefore must not change later.
  for (std::size_t at = 0; at + kTsBytes <= av.size(); at += kTsBytes) {
    const DWORD pid = static_cast<DWORD>(((av[at + 1] & 0x1F) << 8) | av[at + 2]);
    if (pid == kDvbVideoPid || pid == kDvbAudioPid) kept.push_back(at);
  }
  const std::vector<BYTE> pat = MakePatSection({{1, kDvbPmtPid}});
  const std::vector<BYTE> pmt =
      MakePmtSection(1, kDvbVideoPid,
                     {{0x02, kDvbVideoPid, {}}, {0x03, kDvbAudioPid, {}}, {0x06, kDvbTeletextPid, TeletextDescriptors()}});
  const std::vector<std::vector<BYTE>> teletext = TeletextTsPackets(frames, kDvbTeletextPid, 126000);
  // Both counters live outside the loop so that continuity runs on from one repeat of the tables
  // to the next.
  unsigned patCounter = 0;
  unsigned pmtCounter = 0;
  std::vector<BYTE> out;
  std::size_t next = 0;
  for (std::size_t frame = 0; frame <= teletext.size(); ++frame) {
    // Sends the audio and video due before this frame. With 10 kept packets and 4 frames the
    // limits are 0, 2, 5, 7 and 10, the last reached in the extra pass after the final frame.
    // Without teletext frames, the single pass sends everything kept and leaves before the tables.
    const std::size_t until = teletext.empty() ? kept.size() : frame * kept.size() / teletext.size();
    for (; next < until && next < kept.size(); ++next) {
      out.insert(out.end(), av.begin() + static_cast<std::ptrdiff_t>(kept[next]),
                 av.begin() + static_cast<std::ptrdiff_t>(kept[next] + kTsBytes));
    }
    if (frame == teletext.size()) break;
    // The tables before every fourth frame, twice at the start: a section
    // is complete once the next one starts on its PID.
    for (int copy = 0; copy < (frame == 0 ? 2 : frame % 4 == 0 ? 1 : 0); ++copy) {
      const std::vector<BYTE> patPackets = SectionPackets(0, pat, patCounter);
      const std::vector<BYTE> pmtPackets = SectionPackets(kDvbPmtPid, pmt, pmtCounter);
      out.insert(out.end(), patPackets.begin(), patPackets.end());
      out.insert(out.end(), pmtPackets.begin(), pmtPackets.end());
    }
    out.insert(out.end(), teletext[frame].begin(), teletext[frame].end());
  }
  for (; next < kept.size(); ++next) {
    out.insert(out.end(), av.begin() + static_cast<std::ptrdiff_t>(kept[next]),
               av.begin() + static_cast<std::ptrdiff_t>(kept[next] + kTsBytes));
  }
  return out;
}
