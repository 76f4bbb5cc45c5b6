// The copy engine's stream parsers and subpicture builder against their
// references, same inputs, same run, printed as "ours / theirs":
// - every pack of a VOB (1 GB by default; first argument in MB) parsed and
//   dumped into a sink that drops the text, against libavformat's mpeg
//   demuxer reading every packet of the same file;
// - 1,000 subpicture units from a 720 × 576 bitmap cut into packs, against
//   spumux muxing the same picture 1,000 times (spumux also copies a short
//   video stream through, which it cannot do without);
// - picture size, frame rate and access-unit splitting of a 60-s 1080p
//   H.264 stream, against libavcodec's h264 parser (av_parser_parse2).
// Inputs are made with ffmpeg once and kept in the bench cache folder.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "bench/bench_support.h"
#include "dvdformat/streams/es_h264.h"
#include "dvdformat/streams/es_info.h"
#include "dvdformat/streams/ps_fields.h"
#include "dvdformat/streams/ps_parser.h"
#include "dvdformat/streams/subpicture_builder.h"

namespace fs = std::filesystem;
using corvala::bench::BenchCacheFolder;
using corvala::bench::HaveTool;
using corvala::bench::Seconds;
using corvala::bench::Shell;

namespace {

class NullSink : public CPsDumpSink {
 public:
  // The format and its arguments are ignored, so the timed run covers parsing and the calls that
  // Dump makes, but no text formatting. The count goes into the printed result.
  void Print(const char*, ...) override { ++lines; }
  void BeginGroup() override {}
  void EndGroup() override {}
  long lines = 0;
};

// A read-only mapping of a whole file, owned by this object. When the open, the size query or the
// mapping fails, or the file is empty, data stays null and size 0, and callers must test data
// before use. Don't copy it: each copy's destructor would unmap the same range.
struct Mapped {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  explicit Mapped(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    // mmap refuses a length of zero, so an empty file is treated like one that can't be read.
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
      void* p = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (p != MAP_FAILED) {
        data = static_cast<const std::uint8_t*>(p);
        size = static_cast<std::size_t>(st.st_size);
      }
    }
    ::close(fd);
  }
  ~Mapped() {
    if (data != nullptr) ::munmap(const_cast<std::uint8_t*>(data), size);
  }
};

// A VOB of `megabytes`: a 64 MB ffmpeg DVD stream repeated.
fs::path MakeVob(const fs::path& cache, int megabytes) {
  const fs::path piece = cache / "piece.vob";
  // Existence is the only test, so after changing the ffmpeg options delete the kept piece and the
  // VOBs built from it, or the old input is measured again.
  if (!fs::exists(piece)) {
    Shell("ffmpeg -v error -f lavfi -i testsrc=size=720x576:rate=25 -f lavfi -i sine=r=48000 -t 120 "
          "-c:v mpeg2video -b:v 4M -bf 2 -g 12 -c:a ac3 -f dvd -y '" + piece.string() + "'");
  }
  const fs::path vob = cache / ("streams_" + std::to_string(megabytes) + "mb.vob");
  if (!fs::exists(vob) && fs::exists(piece)) {
    std::ifstream in(piece, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream out(vob, std::ios::binary);
    // Megabytes to bytes: 1024 gives 1,073,741,824. The cast comes before the shift because 2048
    // << 20 no longer fits in a 32-bit int.
    const std::size_t target = static_cast<std::size_t>(megabytes) << 20;
    // Only whole pieces are written, so the file ends at the target or up to one piece beyond it.
    // The test for empty bytes is needed because written would otherwise never grow.
    for (std::size_t written = 0; written < target && !bytes.empty(); written += bytes.size()) {
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
  }
  return vob;
}

void ProgramStreams(const fs::path& cache, int megabytes) {
  const fs::path vob = MakeVob(cache, megabytes);
  Mapped file(vob);
  if (file.data == nullptr) {
    std::printf("program streams: no input\n");
    return;
  }
  long packs = 0;
  bool ok = false;
  NullSink sink;
  const double ours = Seconds(
      [&] {
        const std::uint8_t* p = file.data;
        const std::uint8_t* const end = p + file.size;
        CPsDump pack;
        // 14 bytes is the fixed part of an MPEG-2 pack header, so a shorter tail can't hold a pack
        // and is left unread.
        while (end - p >= 14) {
          const int n = pack.Parse(p, end);
          // A result of zero or less gives no length to advance by. Stepping one 2048-byte DVD
          // sector keeps the loop moving and tries again at the next sector.
          if (n <= 0) {
            p += 2048;
            continue;
          }
          pack.Dump(sink, static_cast<int>(packs));
          ++packs;
          p += n;
        }
        return packs > 0;
      },
      &ok);
  long packets = 0;
  const double theirs = Seconds(
      [&] {
        AVFormatContext* format = nullptr;
        // Naming the demuxer skips format detection. On failure avformat_open_input frees the
        // context itself, so the early return has nothing to close.
        if (avformat_open_input(&format, vob.c_str(), av_find_input_format("mpeg"), nullptr) < 0) return false;
        AVPacket* packet = av_packet_alloc();
        while (av_read_frame(format, packet) >= 0) {
          ++packets;
          // Each packet holds a reference to its buffer, which must be dropped before the packet
          // is reused for the next read.
          av_packet_unref(packet);
        }
        av_packet_free(&packet);
        avformat_close_input(&format);
        return packets > 0;
      },
      &ok);
  std::printf("program streams, %d MB: %ld packs, %ld dump lines / %ld packets: %.3f s / %.3f s (%.0f / %.0f MB/s)\n",
              megabytes, packs, sink.lines, packets, ours, theirs, megabytes / ours, megabytes / theirs);
}

// A 720 × 576 picture of a few coloured boxes, bottom-up 24-bit rows.
std::vector<std::uint8_t> MenuPicture() {
  // A row is 720 * 3 = 2160 bytes, already a multiple of 4, so the rows need no padding to serve
  // as bitmap rows here and in the BMP file.
  std::vector<std::uint8_t> rows(720 * 576 * 3, 0);
  for (int y = 0; y < 576; ++y) {
    for (int x = 0; x < 720; ++x) {
      std::uint8_t* p = &rows[static_cast<std::size_t>((y * 720 + x) * 3)];
      // Bands 40 rows high, one in three: rows 40 to 79, 160 to 199 and so on, from x = 101 to
      // 619. The edges are 3 pixels wide at multiples of 97, the first at 194 to 196. In blue,
      // green, red order this gives yellow boxes with cyan edges on black, three colours, within
      // the four a DVD subpicture can hold.
      const bool box = (y / 40) % 3 == 1 && x > 100 && x < 620;
      const bool edge = box && (x % 97 < 3);
      p[0] = edge ? 0xFF : 0;
      p[1] = box ? 0xFF : 0;
      p[2] = box && !edge ? 0xFF : 0;
    }
  }
  return rows;
}

void Subpictures(const fs::path& cache) {
  const std::vector<std::uint8_t> rows = MenuPicture();
  BITMAPINFOHEADER header;
  header.biSize = 40;
  header.biWidth = 720;
  header.biHeight = 576;
  header.biPlanes = 1;
  header.biBitCount = 24;
  constexpr int kUnits = 1000;
  long packs = 0;
  bool ok = false;
  const double ours = Seconds(
      [&] {
        CSubpictureBuilder builder;
        builder.tvSystem = 1;
        std::vector<std::uint8_t> pack(2048);
        PsStreamEntry none{};
        for (int i = 0; i < kUnits; ++i) {
          builder.BuildUnit(nullptr, &header, rows.data(), 0x22220F00, 0, 0, true, 0);
          // The header is written once per unit, then the same buffer goes to NextPack until it
          // returns false. Only the number of packs is kept.
          PsWriteDvdPackHeader(pack.data(), 0, &none, 0, 0);
          while (builder.NextPack(pack.data(), std::int64_t{i} * 2000000)) ++packs;
        }
        return packs > 0;
      },
      &ok);
  // Our side needs no files and is already timed, so its figure is still printed when a tool is
  // missing.
  if (!HaveTool("spumux") || !HaveTool("ffmpeg")) {
    std::printf("subpictures: %d units, %ld packs: %.3f s / (spumux not installed)\n", kUnits, packs, ours);
    return;
  }
  // The same picture as a PNG, a short video stream and 1,000 entries.
  const fs::path bmp = cache / "menu.bmp";
  const fs::path png = cache / "menu.png";
  const fs::path video = cache / "spu_video.vob";
  const fs::path xml = cache / "spu.xml";
  if (!fs::exists(png)) {
    // 54 bytes are the 14-byte file header plus the 40-byte info header. Fields left at zero
    // include the compression, which means plain RGB.
    std::vector<std::uint8_t> file(54, 0);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
      // Lowest byte first, as BMP stores numbers: 720 (0x2D0) becomes D0 02 00 00.
      for (int i = 0; i < 4; ++i) file[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<std::uint32_t>(54 + rows.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, 720);
    put32(22, 576);
    // Planes and bits per pixel are 16-bit fields, whose high bytes are already zero.
    file[26] = 1;
    file[28] = 24;
    file.insert(file.end(), rows.begin(), rows.end());
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // ffmpeg reads it.
    std::ofstream(bmp, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                               static_cast<std::streamsize>(file.size()));
    Shell("ffmpeg -v error -i '" + bmp.string() + "' -y '" + png.string() + "'");
  }
  if (!fs::exists(video)) {
    // The last entry starts at 199.8 s, so 210 s of video reach past all of them.
    Shell("ffmpeg -v error -f lavfi -i color=black:size=720x576:rate=25 -t 210 -c:v mpeg2video -b:v 300k "
          "-f dvd -y '" + video.string() + "'");
  }
  {
    // Rewritten on every run, unlike the cached picture and video. The enclosing block closes the
    // file before spumux opens it.
    std::ofstream out(xml);
    out << "<subpictures format=\"PAL\"><stream>\n";
    for (int i = 0; i < kUnits; ++i) {
      // Five entries a second, 0.2 s apart: entry 7 starts at 1.4 and entry 999 at 199.8.
      out << "<spu start=\"" << i / 5 << "." << (i % 5) * 2 << "\" image=\"" << png.string()
          << "\" force=\"yes\"/>\n";
    }
    out << "</stream></subpictures>\n";
  }
  const fs::path muxed = cache / "spu_out.vob";
  const double theirs = corvala::bench::TimeCommand("spumux -s0 '" + xml.string() + "' < '" + video.string() +
                                                    "' > '" + muxed.string() + "' 2>/dev/null");
  std::printf("subpictures: %d units of 720x576, %ld packs: %.3f s / %.3f s (spumux)\n", kUnits, packs, ours, theirs);
}

void H264(const fs::path& cache) {
  const fs::path stream = cache / "1080p60s.264";
  if (!fs::exists(stream)) {
    Shell("ffmpeg -v error -f lavfi -i testsrc2=size=1920x1080:rate=25 -t 60 -pix_fmt yuv420p -c:v libx264 "
          "-preset ultrafast -bf 2 -f h264 -y '" + stream.string() + "'");
  }
  Mapped file(stream);
  if (file.data == nullptr) {
    std::printf("h264: no input\n");
    return;
  }
  const std::uint8_t* const begin = file.data;
  const std::uint8_t* const end = begin + file.size;
  int width = 0, height = 0;
  double rate = 0;
  long units = 0;
  bool ok = false;
  const double ours = Seconds(
      [&] {
        EsGetPictureSize(begin, end, &width, &height);
        EsGetFrameRate(begin, end, &rate);
        // The access-unit check is passed no state object, so its state is reset here before the
        // walk begins.
        EsResetAccessUnitState();
        const std::uint8_t* p = NalFindStart(begin, end - begin);
        while (p != nullptr) {
          // The search resumes after the 3-byte start code, or it would find the same one again.
          const std::uint8_t* next = NalFindStart(p + 3, end - (p + 3));
          // The range runs 4 bytes into the next NAL unit, over its start code and header byte:
          // with the next one at offset 1000, stop is 1004. With no next unit, or fewer than 4
          // bytes left, it ends at the end of the stream.
          const std::uint8_t* stop = next != nullptr && end - next >= 4 ? next + 4 : end;
          units += EsIsNewAccessUnit(p, stop);
          p = next;
        }
        return width > 0;
      },
      &ok);
  long frames = 0;
  int theirWidth = 0, theirHeight = 0;
  const double theirs = Seconds(
      [&] {
        // The parser call requires a codec context, but this one is never opened, so no picture is
        // decoded.
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        AVCodecContext* context = avcodec_alloc_context3(codec);
        AVCodecParserContext* parser = av_parser_init(AV_CODEC_ID_H264);
        const std::uint8_t* p = begin;
        while (true) {
          // At the end of the stream chunk becomes 0. That last call with no input makes the
          // parser hand out the frame it still holds, which is why the loop is left only after the
          // call.
          const int chunk = static_cast<int>(std::min<std::ptrdiff_t>(end - p, 65536));
          std::uint8_t* out = nullptr;
          int outSize = 0;
          const int used = av_parser_parse2(parser, context, &out, &outSize, p, chunk, AV_NOPTS_VALUE,
                                            AV_NOPTS_VALUE, 0);
          // The parser may take less than it was offered, as when a frame ends inside the chunk,
          // so the position moves by what it used.
          p += used;
          if (outSize > 0) {
            ++frames;
            theirWidth = parser->width;
            theirHeight = parser->height;
          }
          if (chunk == 0) break;
        }
        av_parser_close(parser);
        avcodec_free_context(&context);
        return frames > 0;
      },
      &ok);
  std::printf("h264 60 s 1080p: %dx%d at %.3f, %ld new access units / %dx%d, %ld frames: %.3f s / %.3f s\n", width,
              height, rate, units, theirWidth, theirHeight, frames, ours, theirs);
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is no number, which is raised to 1 MB.
  const int megabytes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1024;
  const fs::path cache = BenchCacheFolder("dvd_streams");
  // The folder must exist first, since neither ffmpeg nor ofstream creates missing parent folders.
  fs::create_directories(cache);
  corvala::bench::PrintMachineLoad("start");
  // The three comparisons don't depend on each other: one that finds no input prints a line and
  // returns, and the next still runs.
  ProgramStreams(cache, megabytes);
  Subpictures(cache);
  H264(cache);
  corvala::bench::PrintMachineLoad("end");
  return 0;
}
