/*
 * Builds a simulated station's teletext and records it as a VBI file. Packets for page 100 and the
 * guide are dealt out over frame lines, rendered to raw samples without noise and written one
 * frame a sample. The writer is opened with a media type and VBI format derived from the same raw
 * layout, so a change to the layout reaches both.
 */
#include "testing/teletext/station_vbi_file.h"

#include <vector>

#include "libs/teletext/core/vbi_feeder.h"
#include "testing/teletext/raw_vbi.h"
#include "testing/teletext/teletext_stream.h"

namespace {

std::string Cells(const std::string& text, std::size_t width) {
  std::string cells = text.substr(0, width);
  cells.resize(width, ' ');
  return cells;
}

std::vector<TtxPacket> StationPackets(const std::string& station) {
  std::vector<TtxPacket> packets;
  for (int repeat = 0; repeat < 3; ++repeat) {
    SHeaderFields header;
    header.magazine = 1;
    header.page = 0x00;
    header.national = 1;
    header.text = Cells(station + " 100", 32);
    packets.push_back(MakeHeader(header));
    for (int row = 1; row <= 23; ++row) {
      packets.push_back(MakeRow(1, row, Cells(station + " ROW " + std::to_string(row), 40)));
    }
  }
  SHeaderFields closing;
  closing.magazine = 1;
  // A page ends when its magazine's next header arrives, so this filler header completes the third
  // copy of page 100.
  closing.page = 0xFF;
  closing.subcode = 0x3F7F;
  closing.text = std::string(32, ' ');
  packets.push_back(MakeHeader(closing));
  const std::vector<TtxPacket> guide = GuidePackets(GuideBlocks(StationGuide()), true, kStationGuideMjd, 5, 30);
  packets.insert(packets.end(), guide.begin(), guide.end());
  return packets;
}

}  // namespace

SEpgGuide StationGuide() {
  SEpgGuide guide = MakeGuide(2, 4, kStationGuideMjd);
  guide.ai.serviceName = "Station Guide";
  guide.ai.networks[0].name = "ALPHA";
  guide.ai.networks[1].name = "BETA";
  const char* titles[] = {"ALPHA NEWS", "BETA SPORT", "ALPHA FILM", "BETA MUSIC"};
  // The table has four titles, so the guide must not hold more programmes than that.
  for (std::size_t i = 0; i < guide.programmes.size(); ++i) guide.programmes[i].title = titles[i];
  return guide;
}

std::vector<SlicedFrame> StationFrames(const std::string& station) {
  const std::vector<TtxPacket> packets = StationPackets(station);
  std::vector<SlicedFrame> frames;
  for (std::size_t i = 0; i < packets.size(); ++i) {
    if (i % 32 == 0) frames.emplace_back();
    const unsigned slot = static_cast<unsigned>(i % 32);
    frames.back().push_back(TeletextLine(packets[i], slot < 16 ? 7 + slot : 320 + slot - 16));
  }
  return frames;
}

bool WriteStationVbiFile(const std::filesystem::path& path, const std::string& station) {
  const std::vector<SlicedFrame> frames = StationFrames(station);
  // A whole frame (both fields) a sample, as a capture driver's VBI read
  // gives them: replayed at 25 samples a second, the file runs at the
  // broadcast's rate.
  SRawFormat raw = RawFormat1440();
  // Doubles the buffer to 46,080 bytes, so SplitFrame leaves a frame whole.
  raw.linesPerBuffer = 32;
  const std::vector<std::vector<BYTE>> fields = RenderRawBuffers(frames, raw);
  if (fields.empty()) return false;
  const tVbiFormat format = VbiFormatOf(raw);
  CVBIFeeder writer;
  const auto mediaType = MakeVbiMediaType(kVbiMajorType, static_cast<DWORD>(fields.front().size()), sizeof format);
  if (writer.VBI_Create(path.c_str(), mediaType.data(), mediaType.size(), reinterpret_cast<const BYTE*>(&format),
                        sizeof format) != S_OK) {
    return false;
  }
  bool written = true;
  // The first failure stops further writes, but the file is still closed.
  for (const auto& field : fields) written = written && writer.VBI_Write(field.data(), field.size()) == S_OK;
  writer.VBI_Close();
  return written;
}
