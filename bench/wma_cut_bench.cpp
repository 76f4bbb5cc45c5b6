// The audio CD copy server's WMA cutter and the device servers' ImageControl
// against the tools on the same input in the same run:
// - a 30-minute WMA (wmav2, 128 kbit/s) cut at 600 s, 1,200 s and the rest
//   by CWmaCutter, against three `ffmpeg -ss -t -c:a wmav2 -b:a 128k` runs
//   making the same parts;
// - a 2 GB DVD-Video folder written as a disc to a libburn stdio: drive by
//   ImageControl (the file system through WriteFileSystem) and a device
//   writer (the files' sectors), against `genisoimage -dvd-video -udf` of
//   the same folder.
// Prints "ours / theirs".
//
// wma_cut_bench [folder]: the folder (default $TMPDIR) holds the input and
// the outputs, removed at the end.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "components/discdevices/device_writer.h"
#include "components/discdevices/image_control.h"
#include "libs/cdaudio/wma_cutter.h"
#include "platform/com/com_ptr.h"

namespace fs = std::filesystem;

namespace {

using corvala::bench::Seconds;
using corvala::bench::Shell;

void Report(const char* what, double ours, bool oursOk, double theirs, bool theirsOk) {
  corvala::bench::ReportPair(what, 44, ours, oursOk, theirs, theirsOk);
}

bool CutOurs(const fs::path& source, const fs::path& folder) {
  CWmaCutter cutter;
  if (cutter.Open(source.c_str(), folder.string()) != S_OK) return false;
  const std::int64_t cuts[] = {600'0000000LL, 600'0000000LL, 0};
  if (cutter.SetCuts(cuts, 3) != S_OK || cutter.Start() != S_OK) return false;
  return cutter.Wait(30 * 60 * 1000, TRUE) == S_OK && cutter.Result() == S_OK && cutter.OutputNames().size() == 3;
}

bool CutTheirs(const fs::path& source, const fs::path& folder) {
  const std::string in = "'" + source.string() + "'";
  const std::string base = "ffmpeg -v error -y ";
  const std::string codec = " -c:a wmav2 -b:a 128k ";
  return Shell(base + "-ss 0 -t 600 -i " + in + codec + "'" + (folder / "a.wma").string() + "'") &&
         Shell(base + "-ss 600 -t 600 -i " + in + codec + "'" + (folder / "b.wma").string() + "'") &&
         Shell(base + "-ss 1200 -i " + in + codec + "'" + (folder / "c.wma").string() + "'");
}

// A 2 GB DVD-Video folder: ten seconds of MPEG program stream repeated to
// 2 GB and authored by dvdauthor (which splits the title at 1 GiB).
bool MakeDvdFolder(const fs::path& work, const fs::path& dvd) {
  const fs::path piece = work / "piece.mpg";
  const fs::path title = work / "title.mpg";
  if (!Shell("ffmpeg -v error -f lavfi -i testsrc=size=720x576:rate=25 -f lavfi -i sine=sample_rate=48000 -t 10 "
             "-target pal-dvd -y '" + piece.string() + "'")) {
    return false;
  }
  std::vector<char> bytes(fs::file_size(piece));
  {
    std::FILE* in = std::fopen(piece.c_str(), "rb");
    if (!in || std::fread(bytes.data(), 1, bytes.size(), in) != bytes.size()) return false;
    std::fclose(in);
  }
  std::FILE* out = std::fopen(title.c_str(), "wb");
  if (!out) return false;
  for (std::uint64_t written = 0; written < (2000ull << 20); written += bytes.size()) {
    std::fwrite(bytes.data(), 1, bytes.size(), out);
  }
  std::fclose(out);
  const bool ok = Shell("VIDEO_FORMAT=PAL dvdauthor -o '" + dvd.string() + "' -t '" + title.string() + "'") &&
                  Shell("VIDEO_FORMAT=PAL dvdauthor -o '" + dvd.string() + "' -T");
  fs::remove(title);
  fs::create_directories(dvd / "AUDIO_TS");
  return ok;
}

// The folder's files placed one after another from sector 1,024 (IFO and
// BUP files first, in name order, as a DVD-Video disc lays them out), the
// file system written through the writer, then every file's sectors.
bool WriteOurs(const fs::path& dvd, const fs::path& discFile) {
  ::setenv("CORVALA_EXTRA_RECORDERS", ("DVD+RW:2295104=" + discFile.string()).c_str(), 1);
  CComPtr<IImageControl> control;
  CComPtr<IDeviceWriter> writer;
  if (CImageControl::Create(IID_IImageControl, reinterpret_cast<void**>(&control.p)) != S_OK ||
      CDeviceWriter::CreateDeviceWriter(IID_IDeviceWriter, reinterpret_cast<void**>(&writer.p)) != S_OK) {
    return false;
  }
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dvd / "VIDEO_TS")) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::uint32_t next = 1024;
  std::vector<std::pair<fs::path, std::uint32_t>> placed;
  if (control->Init(kImageUdf102Iso, CComBSTR(u"BENCH_DVD"), 0) != S_OK) return false;
  control->AddDirectory(CComBSTR(u"AUDIO_TS"));
  for (const fs::path& file : files) {
    const std::uint64_t size = fs::file_size(file);
    const std::string discPath = "VIDEO_TS/" + file.filename().string();
    const DiscFileExtent extent{next, static_cast<std::uint32_t>(size), 1};
    if (control->AddFile(CComBSTR(discPath.c_str()), 0) != S_OK ||
        control->SetFileExtent(CComBSTR(discPath.c_str()), 1, &extent) != S_OK) {
      return false;
    }
    placed.emplace_back(file, next);
    next += static_cast<std::uint32_t>((size + 2047) / 2048);
  }
  if (writer->Open(CComBSTR(u"Z:"), 0) != S_OK) return false;
  if (control->WriteFileSystem(writer) != S_OK) return false;
  std::vector<BYTE> buffer(8 << 20);
  for (const auto& [file, first] : placed) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::uint32_t sector = first;
    for (;;) {
      const ssize_t got = ::read(fd, buffer.data(), buffer.size());
      if (got <= 0) break;
      const std::size_t whole = (static_cast<std::size_t>(got) + 2047) / 2048 * 2048;
      std::fill(buffer.begin() + got, buffer.begin() + static_cast<std::ptrdiff_t>(whole), 0);
      if (writer->WriteSectors(sector, static_cast<ULONG>(whole), buffer.data()) != S_OK) {
        ::close(fd);
        return false;
      }
      sector += static_cast<std::uint32_t>(whole / 2048);
    }
    ::close(fd);
  }
  return writer->Close() == S_OK;
}

}  // namespace

int main(int argc, char** argv) {
  const char* tmp = std::getenv("TMPDIR");
  const fs::path work = fs::path(argc > 1 ? argv[1] : (tmp ? tmp : "/tmp")) / "corvala-wma-cut-bench";
  fs::remove_all(work);
  fs::create_directories(work / "ours");
  fs::create_directories(work / "theirs");
  std::printf("wma_cut_bench: ours / theirs (wall time)\n");

  const fs::path source = work / "source.wma";
  if (!Shell("ffmpeg -v error -f lavfi -i sine=frequency=440:sample_rate=44100 -ac 2 -t 1800 -c:a wmav2 -b:a 128k -y '" +
             source.string() + "'")) {
    std::printf("ffmpeg could not make the source\n");
    return 1;
  }
  bool oursOk = false, theirsOk = false;
  const double ours = Seconds([&] { return CutOurs(source, work / "ours"); }, &oursOk);
  const double theirs = Seconds([&] { return CutTheirs(source, work / "theirs"); }, &theirsOk);
  Report("WMA 30 min cut at 600 s, 1,200 s and the rest", ours, oursOk, theirs, theirsOk);

  const fs::path dvd = work / "dvd";
  if (!MakeDvdFolder(work, dvd)) {
    std::printf("ffmpeg or dvdauthor could not make the DVD folder\n");
    fs::remove_all(work);
    return 1;
  }
  const fs::path disc = work / "disc.img";
  std::fclose(std::fopen(disc.c_str(), "wb"));  // a blank pseudo DVD+RW
  const double write = Seconds([&] { return WriteOurs(dvd, disc); }, &oursOk);
  const double iso = Seconds(
      [&] {
        return Shell("genisoimage -quiet -dvd-video -udf -V BENCH_DVD -o '" + (work / "theirs.iso").string() + "' '" +
                     dvd.string() + "'");
      },
      &theirsOk);
  Report("DVD-Video 2 GB to a disc (stdio: drive / ISO)", write, oursOk, iso, theirsOk);
  fs::remove_all(work);
  return oursOk && theirsOk ? 0 : 1;
}
