/*
 * Prepares input for the video decoder tests and gathers their output for comparison. Reference
 * pictures come from running ffmpeg and slicing its raw planar output into frames, while hand-made
 * streams are built bit by bit in a writer that holds a partial byte until it fills. Decoding runs
 * a whole stream through the decoder and puts the pictures back into display order, so a result
 * can be matched index by index with reference frames. Two measures then compare a pair of frames
 * over all three planes.
 */
#include "mpeg/video/tests/mpeg_video_test_support.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "imaging/core/my_error.h"
#include "testing/test_support.h"

namespace mpegtest {

std::filesystem::path ToolPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string rest = path ? path : "";
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::filesystem::path candidate = std::filesystem::path(rest.substr(0, colon)) / name;
    if (std::filesystem::exists(candidate)) {
      return candidate;
    }
    // The last entry has no colon after it. Without this break, npos + 1 wraps to 0, nothing is
    // erased and the loop never ends.
    if (colon == std::string::npos) {
      break;
    }
    rest.erase(0, colon + 1);
  }
  return name;
}

bool RunFfmpeg(const std::vector<std::string>& args) {
  // -nostdin keeps ffmpeg from reading the test's own input, and -y stops it from asking before it
  // overwrites a file.
  std::vector<std::string> all = {"-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
  all.insert(all.end(), args.begin(), args.end());
  return corvala::testing::RunProcess(ToolPath("ffmpeg"), all) == 0;
}

// A file that can't be opened gives an empty vector, not an error.
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<SFrame> ReadRawFrames(const std::filesystem::path& path, int width, int height) {
  const std::vector<std::uint8_t> bytes = ReadBytes(path);
  const std::size_t ySize = static_cast<std::size_t>(width) * height;
  const std::size_t cSize = ySize / 4;
  std::vector<SFrame> frames;
  // A 176x144 frame takes 25344 + 2 * 6336 = 38016 bytes. An incomplete frame at the end is
  // dropped. The size must not be zero, or the position would never advance.
  for (std::size_t at = 0; at + ySize + 2 * cSize <= bytes.size(); at += ySize + 2 * cSize) {
    SFrame frame;
    frame.width = width;
    frame.height = height;
    frame.y.assign(bytes.begin() + at, bytes.begin() + at + ySize);
    frame.cb.assign(bytes.begin() + at + ySize, bytes.begin() + at + ySize + cSize);
    frame.cr.assign(bytes.begin() + at + ySize + cSize, bytes.begin() + at + ySize + 2 * cSize);
    frames.push_back(std::move(frame));
  }
  return frames;
}

bool MakeSource(const std::filesystem::path& path, int width, int height, int frames) {
  return RunFfmpeg({"-f", "lavfi", "-i",
                    "testsrc2=size=" + std::to_string(width) + "x" + std::to_string(height) + ":rate=25", "-frames:v",
                    std::to_string(frames), "-f", "rawvideo", "-pix_fmt", "yuv420p", path.string()});
}

namespace {

// Copies row by row because the stored rows are storeWidth apart, which may exceed the picture
// width. With shift 1, 176x144 becomes 88x72 luma and 44x36 chroma.
SFrame Crop(std::uint8_t* const planes[3], int storeWidth, int width, int height, int shift) {
  SFrame frame;
  frame.width = width >> shift;
  frame.height = height >> shift;
  const int cw = frame.width / 2;
  const int ch = frame.height / 2;
  const int storeChroma = storeWidth / 2;
  for (int row = 0; row < frame.height; ++row) {
    const std::uint8_t* src = planes[0] + static_cast<std::ptrdiff_t>(row) * storeWidth;
    frame.y.insert(frame.y.end(), src, src + frame.width);
  }
  for (int row = 0; row < ch; ++row) {
    const std::uint8_t* u = planes[1] + static_cast<std::ptrdiff_t>(row) * storeChroma;
    const std::uint8_t* v = planes[2] + static_cast<std::ptrdiff_t>(row) * storeChroma;
    frame.cb.insert(frame.cb.end(), u, u + cw);
    frame.cr.insert(frame.cr.end(), v, v + cw);
  }
  return frame;
}

}  // namespace

std::vector<SFrame> DecodeStream(const std::vector<std::uint8_t>& stream, int width, int height, int level,
                                 int scaleShift, int* faults) {
  CMemoryVideoSource source(stream);
  CMpegVideoDecoder decoder(source, level);
  decoder.SetOutputScale(scaleShift, kOutputPlanar, 0);
  std::vector<SFrame> frames;
  bool haveAnchor = false;
  if (faults) {
    *faults = 0;
  }
  try {
    while (decoder.NextPicture(0, false) == 1) {
      std::uint8_t* planes[3];
      decoder.DecodeToPlanes(&planes[0], &planes[1], &planes[2]);
      if (faults && decoder.fault != 0) {
        ++*faults;
      }
      if (decoder.picture_coding_type == 3) {
        frames.push_back(Crop(planes, decoder.outputWidth, width, height, scaleShift));
      } else {
        if (haveAnchor) {
          frames.push_back(Crop(decoder.forwardRef, decoder.outputWidth, width, height, scaleShift));
        }
        haveAnchor = true;
      }
    }
  } catch (const EMyFileEnd&) {
  }
  // No later anchor pushes out the last one, so it is taken from the backward reference here, also
  // when the stream ended by exception.
  if (haveAnchor) {
    frames.push_back(Crop(decoder.backwardRef, decoder.outputWidth, width, height, scaleShift));
  }
  return frames;
}

double Psnr(const SFrame& a, const SFrame& b) {
  double sum = 0;
  std::size_t count = 0;
  auto add = [&](const std::vector<std::uint8_t>& p, const std::vector<std::uint8_t>& q) {
    for (std::size_t i = 0; i < p.size() && i < q.size(); ++i) {
      const double d = double(p[i]) - double(q[i]);
      sum += d * d;
    }
    count += p.size();
  };
  add(a.y, b.y);
  add(a.cb, b.cb);
  add(a.cr, b.cr);
  // Avoids dividing by zero for equal or empty frames. Otherwise, a difference of 1 in every
  // sample gives 10 * log10(65025), about 48.1 dB.
  if (sum == 0 || count == 0) {
    return 99.0;
  }
  return 10.0 * std::log10(255.0 * 255.0 * double(count) / sum);
}

int MaxDifference(const SFrame& a, const SFrame& b) {
  int worst = 0;
  auto scan = [&](const std::vector<std::uint8_t>& p, const std::vector<std::uint8_t>& q) {
    for (std::size_t i = 0; i < p.size() && i < q.size(); ++i) {
      worst = std::max(worst, std::abs(int(p[i]) - int(q[i])));
    }
  };
  scan(a.y, b.y);
  scan(a.cb, b.cb);
  scan(a.cr, b.cr);
  return worst;
}

// Sends the low bits of value, highest first: Put(5, 3) writes 1, 0, 1. Higher bits are ignored,
// and bits may be at most 32.
void CBitWriter::Put(std::uint32_t value, int bits) {
  for (int i = bits - 1; i >= 0; --i) {
    m_acc = (m_acc << 1) | ((value >> i) & 1);
    if (++m_count == 8) {
      m_bytes.push_back(static_cast<std::uint8_t>(m_acc));
      m_acc = 0;
      m_count = 0;
    }
  }
}

void CBitWriter::PutCode(const char* bits) {
  for (const char* p = bits; *p; ++p) {
    if (*p == '0' || *p == '1') {
      Put(static_cast<std::uint32_t>(*p - '0'), 1);
    }
  }
}

void CBitWriter::Align() {
  while (m_count != 0) {
    Put(0, 1);
  }
}

void CBitWriter::StartCode(std::uint32_t code) {
  Align();
  Put(code, 32);
}

// Pads the last byte with zeros, so later writes start on a new byte. They may also invalidate the
// returned reference.
const std::vector<std::uint8_t>& CBitWriter::Bytes() {
  Align();
  return m_bytes;
}

void WriteSequenceHeader(CBitWriter& w, int width, int height, bool mpeg2, int chromaFormat, bool progressive,
                         int frameRateCode) {
  w.StartCode(0x1B3);
  // Only the low 12 bits fit here; the MPEG-2 extension below carries the next two. A width of
  // 4200 is sent as 104 here and 1 there.
  w.Put(width & 0xFFF, 12);
  w.Put(height & 0xFFF, 12);
  w.Put(1, 4);              // aspect_ratio_information
  w.Put(frameRateCode, 4);  // frame_rate_code
  w.Put(0x3FFFF, 18);       // bit_rate_value
  w.Put(1, 1);              // marker
  w.Put(112, 10);           // vbv_buffer_size_value
  w.Put(0, 1);              // constrained_parameters_flag
  // With both load flags 0, no matrices follow and the default ones apply.
  w.Put(0, 1);              // load_intra_quantiser_matrix
  w.Put(0, 1);              // load_non_intra_quantiser_matrix
  if (mpeg2) {
    w.StartCode(0x1B5);
    w.Put(1, 4);          // sequence extension
    w.Put(0x48, 8);       // profile_and_level_indication
    w.Put(progressive ? 1 : 0, 1);
    w.Put(chromaFormat, 2);
    w.Put((width >> 12) & 3, 2);
    w.Put((height >> 12) & 3, 2);
    w.Put(0, 12);         // bit_rate_extension
    w.Put(1, 1);          // marker
    w.Put(0, 8);          // vbv_buffer_size_extension
    w.Put(0, 1);          // low_delay
    w.Put(0, 2);
    w.Put(0, 5);
  }
}

}  // namespace mpegtest
