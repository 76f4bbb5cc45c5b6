// corvala_mpegdec: decodes every picture of an MPEG-1/2 file (video
// elementary stream, program stream or MPEG-1 system stream) through the
// demultiplexer and the video decoder, and prints the count. The benchmark
// times it as a whole process beside other command-line decoders.
//
//   corvala_mpegdec [-s shift] [-l level] [-c] file
//     -s  output scale 0..3 (full, half, quarter, eighth size); default 0
//     -l  CPU level of the decoder's routines; default: the machine's
//     -c  also print a checksum of every decoded picture (FNV-1a of its
//         planes, decode order), to compare two builds of the decoder
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "imaging/core/file_descriptor.h"
#include "imaging/core/my_error.h"
#include "imaging/core/stream.h"
#include "mpeg/demux/mpeg_demuxer.h"
#include "mpeg/video/mpeg_video_decoder.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: corvala_mpegdec [-s shift] [-l level] [-c] file\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int shift = 0;
  int level = -1;
  const char* path = nullptr;
  bool checksum = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-c") == 0) {
      checksum = true;
    } else if ((std::strcmp(argv[i], "-s") == 0 || std::strcmp(argv[i], "-l") == 0) && i + 1 < argc) {
      (argv[i][1] == 's' ? shift : level) = std::atoi(argv[i + 1]);
      ++i;
    } else if (argv[i][0] == '-' || path != nullptr) {
      return Usage();
    } else {
      path = argv[i];
    }
  }
  if (path == nullptr) {
    return Usage();
  }
  CCrtFileStream stream(std::string(path), kFdRead);
  if (stream.GetHandle() == 0) {
    std::fprintf(stderr, "corvala_mpegdec: cannot open %s\n", path);
    return 1;
  }
  int pictures = 0;
  try {
    CMpegDemuxer demuxer(&stream);
    CMpegVideoDecoder decoder(&demuxer, level);
    decoder.SetOutputScale(shift, kOutputPlanar, 0);
    try {
      for (;;) {
        if (decoder.NextPicture(0, false) == 1) {
          if (!checksum) {
            decoder.DecodePicture();
          } else {
            std::uint8_t* planes[3];
            decoder.DecodeToPlanes(&planes[0], &planes[1], &planes[2]);
            std::uint64_t hash = 14695981039346656037ull;
            const std::size_t luma = static_cast<std::size_t>(decoder.outputWidth) * decoder.outputHeight;
            for (int p = 0; p < 3; ++p) {
              const std::size_t size = p == 0 ? luma : static_cast<std::size_t>(decoder.scaledChromaWidth) *
                                                           decoder.scaledChromaHeight;
              for (std::size_t i = 0; i < size; ++i) {
                hash = (hash ^ planes[p][i]) * 1099511628211ull;
              }
            }
            std::printf("%d %c %016llx\n", pictures, (decoder.picture_coding_type >= 1 && decoder.picture_coding_type <= 4 ? "IPBD"[decoder.picture_coding_type - 1] : '?'),
                        static_cast<unsigned long long>(hash));
          }
          ++pictures;
        }
      }
    } catch (const EMyFileEnd&) {
    }
  } catch (const EMyError& error) {
    std::fprintf(stderr, "corvala_mpegdec: %s: %s\n", path,
                 error.GetMessage() != nullptr ? error.GetMessage() : "not a stream the decoder can read");
    return 1;
  }
  std::printf("%d pictures\n", pictures);
  return 0;
}
