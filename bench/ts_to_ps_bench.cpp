// The transport-to-program-stream re-packer on a 500 MB transport stream
// (720 x 576 MPEG-2 at 8 Mbit/s, MP2, AC-3; made once by ffmpeg and kept in
// the bench cache) read in 64 KB blocks and written to a file, against
// `ffmpeg -i in.ts -map 0 -c copy -f vob out.mpg` on the same file in the
// same run. Then the channel-table server loading and saving a 2,000-channel
// DVB-T ChanInfo.xml against `xmllint --format` on the same file.
//
//   ts_to_ps_bench [megabytes]   (default 500)

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "libs/tv/channeltable/channel_table.h"
#include "libs/tv/tstops/ts_packet_parser.h"
#include "platform/com/task_memory.h"

namespace {

using namespace corvala::bench;

// Sink for the re-packed stream that lends its single buffer to the base parser. GetOutputBuffer
// hands it out, and it stays out until Deliver writes it to the file or DropOutputBuffer gives it
// back unwritten.
class CFileParser final : public CTsPacketParser {
 public:
  explicit CFileParser(std::FILE* out) : m_out(out) {}
  bool GetOutputBuffer(std::uint8_t** data, std::size_t* size) override {
    // There is only one buffer, so a second request while it is out is refused; lending it twice
    // would let new data overwrite bytes not yet written.
    if (m_held) return false;
    m_held = true;
    *data = m_buffer.data();
    *size = m_buffer.size();
    return true;
  }
  HRESULT Deliver(std::size_t bytes) override {
    if (!m_held) return E_FAIL;
    // The buffer is free again whatever fwrite returns, so a failed write is reported but does not
    // block the next request.
    m_held = false;
    return std::fwrite(m_buffer.data(), 1, bytes, m_out) == bytes ? S_OK : E_FAIL;
  }
  void DropOutputBuffer() override { m_held = false; }

 private:
  // Not owned: RunOurs opens and closes it, and it must stay open until the parser's last Deliver.
  std::FILE* m_out;
  // Never resized, so the pointer lent by GetOutputBuffer stays valid as long as the parser lives.
  std::vector<std::uint8_t> m_buffer = std::vector<std::uint8_t>(131072);
  bool m_held = false;
};

// Returns the path of the test stream, making it with ffmpeg on first use, or an empty path when
// ffmpeg fails. The size is part of the name, so streams of different sizes sit side by side in
// the cache.
std::filesystem::path MakeInput(int megabytes) {
  const auto folder = BenchCacheFolder("ts_to_ps");
  std::filesystem::create_directories(folder);
  const auto path = folder / ("in_" + std::to_string(megabytes) + "mb.ts");
  // A file is reused by its name alone, so a change to the ffmpeg arguments below takes effect
  // only once the cached file is deleted.
  if (std::filesystem::exists(path)) return path;
  // 8 Mbit/s video plus 448 kbit/s AC-3 and 192 kbit/s MP2: about 1.1 MB a
  // second of transport stream.
  const int seconds = megabytes * 1000 / 1100 + 1;
  // For 500 MB the length is 500000 / 1100 + 1 = 455 s; the added second makes up for the integer
  // division rounding down and keeps the length above zero.
  std::printf("making %s (%d s of video)...\n", path.c_str(), seconds);
  std::fflush(stdout);
  // The -streamid options pin the PIDs to 0x100, 0x101 and 0x102, which RunOurs selects by number,
  // so both places must change together. Equal target, minimum and maximum video rates keep the
  // size estimate above usable.
  const STimes made = RunProcess(
      {"ffmpeg", "-nostdin", "-y", "-threads", "3", "-f", "lavfi", "-i", "testsrc2=size=720x576:rate=25", "-f", "lavfi", "-i",
       "sine=frequency=440:sample_rate=48000", "-f", "lavfi", "-i", "sine=frequency=660:sample_rate=48000", "-t",
       std::to_string(seconds), "-map", "0:v", "-map", "1:a", "-map", "2:a", "-c:v", "mpeg2video", "-b:v", "8M",
       "-minrate", "8M", "-maxrate", "8M", "-bufsize", "1835k", "-c:a:0", "mp2", "-b:a:0", "192k", "-c:a:1", "ac3",
       "-b:a:1", "448k", "-ac", "2", "-streamid", "0:0x100", "-streamid", "1:0x101", "-streamid", "2:0x102", "-f",
       "mpegts", path.string()});
  if (!made.Ok()) return {};
  return path;
}

// Opening and closing the files is timed too, since the ffmpeg figure covers a whole process that
// does the same.
STimes RunOurs(const std::filesystem::path& in, const std::filesystem::path& out) {
  return TimeInProcess([&] {
    std::FILE* input = std::fopen(in.c_str(), "rb");
    std::FILE* output = std::fopen(out.c_str(), "wb");
    if (!input || !output) std::abort();
    CFileParser parser(output);
    for (std::uint16_t pid : {0x100, 0x101, 0x102}) parser.AddPid(pid);
    // 65536 is no multiple of the 188-byte packet: 348 packets take 65424 bytes, so the first
    // block ends 112 bytes into a packet and the next one starts with the other 76.
    std::vector<std::uint8_t> block(65536);
    std::size_t n;
    while ((n = std::fread(block.data(), 1, block.size(), input)) > 0) parser.Parse(block.data(), n);
    // Has to come before output is closed, because whatever it still delivers is written through
    // the parser's file pointer.
    parser.Flush();
    std::fclose(input);
    std::fclose(output);
  });
}

void BenchRepacker(int megabytes) {
  const auto in = MakeInput(megabytes);
  if (in.empty()) {
    std::printf("ffmpeg could not make the input\n");
    return;
  }
  const double mb = static_cast<double>(std::filesystem::file_size(in)) / 1e6;
  const auto dir = BenchCacheFolder("ts_to_ps");
  STimeSeries ours, theirs;
  // The two sides take turns, so a slow change in machine load touches both about equally.
  for (int run = 0; run < 3; ++run) {
    ours.Add(RunOurs(in, dir / "ours.mpg"));
    theirs.Add(RunProcess({"ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-i", in.string(), "-map", "0", "-c",
                           "copy", "-f", "vob", (dir / "theirs.mpg").string()}));
  }
  const STimes o = ours.Medians(), t = theirs.Medians();
  std::printf("transport stream %.0f MB -> program stream (median of 3)\n", mb);
  std::printf("  ours:   %.2f s wall (%.0f MB/s), %.2f s CPU, output %.0f MB\n", o.wall, mb / o.wall, o.cpu,
              std::filesystem::file_size(dir / "ours.mpg") / 1e6);
  std::printf("  ffmpeg: %.2f s wall (%.0f MB/s), %.2f s CPU, output %.0f MB\n", t.wall, mb / t.wall, t.cpu,
              std::filesystem::file_size(dir / "theirs.mpg") / 1e6);
  std::printf("  ours / theirs: wall %.2f, CPU %.2f\n", o.wall / t.wall, o.cpu / t.cpu);
  // Only the outputs go, after their sizes have been printed; the input in the same folder stays
  // for later runs.
  std::filesystem::remove(dir / "ours.mpg");
  std::filesystem::remove(dir / "theirs.mpg");
}

CComPtr<IGavrint> OpenServer(const std::filesystem::path& folder) {
  CComPtr<IGavrint> server;
  CChannelTable::Create(nullptr, IID_IGavrint, reinterpret_cast<void**>(&server.p));
  CComBSTR dir(folder.string());
  if (server->Open(dir, 49) != S_OK) std::abort();
  return server;
}

// Builds a table of 2,000 channels through the server's own interfaces and saves it once untimed.
// Each timed run then opens that file with a fresh server and saves it again.
void BenchChannelTable() {
  const auto folder = BenchCacheFolder("ts_to_ps") / "chaninfo";
  std::filesystem::create_directories(folder);
  // A table left by an earlier run would otherwise be there when the server opens the folder, and
  // the new channels would come on top of it.
  std::filesystem::remove(folder / "ChanInfo.xml");
  {
    CComPtr<IGavrint> server = OpenServer(folder);
    CComPtr<IChannelInfoMgr> manager;
    server->GetChannelInfoMgr(InputSignalDVBTerrestrial, &manager.p);
    std::vector<BYTE> block(gavrint_block::kDvbTerrestrialSize);
    for (unsigned i = 1; i <= 2000; ++i) {
      std::memset(block.data(), 0, block.size());
      // Pairs of byte offset and 32-bit value, copied into the zeroed block; for channel 7 the
      // pair at offset 4 stores 7 in bytes 4 to 7.
      const std::int32_t fields[][2] = {{0, 1}, {4, static_cast<std::int32_t>(i)}, {8, 100}, {12, 8468},
                                        {20, 1}, {108, 2}, {796, 1}};
      for (const auto& f : fields) std::memcpy(block.data() + f[0], &f[1], 4);
      block[24] = 2;
      block[112] = 3;
      block[122] = 6;
      block[800] = 6;
      // The size limits keep the two texts apart from their neighbours: the one at 192 ends by
      // 448, where this one starts, and this one ends by 788, before the field at 796.
      std::snprintf(reinterpret_cast<char*>(block.data() + 448), 340, "Programm %u", i);
      std::snprintf(reinterpret_cast<char*>(block.data() + 192), 256, "Netz %u", i % 7);
      _StationTuneInfo record{};
      // Channel, frequency and TSID all follow i % 48, so they repeat together: i = 1 and i = 49
      // both get 22, 482000 and 4097.
      record.lPhysicalChannel = static_cast<std::int32_t>(21 + i % 48);
      record.dwFrequency = 474000 + (i % 48) * 8000;
      record.lTSID = static_cast<std::int32_t>(4096 + i % 48);
      record.cbInformation = static_cast<std::uint32_t>(block.size());
      // The record only points at block, which the next turn of the loop clears and refills.
      record.pbInformation = block.data();
      CComPtr<IChannelInfo> channel;
      manager->CreateChannelInfo(&channel.p);
      channel->SetStationInfo(&record);
      channel->SetChannelIndex(i);
      manager->AddChannelInfo(channel);
    }
    server->SaveChannelToFile();
  }
  const auto file = folder / "ChanInfo.xml";
  STimeSeries ours, theirs;
  for (int run = 0; run < 5; ++run) {
    ours.Add(TimeInProcess([&] {
      CComPtr<IGavrint> server = OpenServer(folder);
      CComPtr<IChannelInfoMgr> manager;
      server->GetChannelInfoMgr(InputSignalDVBTerrestrial, &manager.p);
      // Nothing has changed since the load, so the table is marked dirty by hand before the save
      // that is to be timed.
      manager->SetDirty(1);
      server->SaveChannelToFile();
    }));
    theirs.Add(RunShell("xmllint --format " + file.string() + " > " + (folder / "formatted.xml").string()));
  }
  const STimes o = ours.Medians(), t = theirs.Medians();
  std::printf("ChanInfo.xml of 2,000 DVB-T channels, %.1f MB, load and save (median of 5)\n",
              std::filesystem::file_size(file) / 1e6);
  std::printf("  ours:    %.3f s wall, %.3f s CPU\n", o.wall, o.cpu);
  std::printf("  xmllint: %.3f s wall, %.3f s CPU\n", t.wall, t.cpu);
  std::printf("  ours / theirs: wall %.2f, CPU %.2f\n", o.wall / t.wall, o.cpu / t.cpu);
}

}  // namespace

int main(int argc, char** argv) {
  // An argument that is not a number gives 0, for which MakeInput works out a length of one
  // second.
  const int megabytes = argc > 1 ? std::atoi(argv[1]) : 500;
  PrintMachineLoad("start");
  // Each half is skipped when its reference tool is missing; the first also needs ffmpeg to make
  // its input.
  if (HaveTool("ffmpeg")) BenchRepacker(megabytes);
  if (HaveTool("xmllint")) BenchChannelTable();
  PrintMachineLoad("end");
  return 0;
}
