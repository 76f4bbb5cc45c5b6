/*
 * Turns sliced lines into raw 8-bit samples of a 625-line signal and has libzvbi slice teletext
 * and VPS back out of them. RenderRawBuffers runs the whole path: render a 32-line frame, add
 * noise if asked, cut it into buffers. SamplingOf describes the geometry to the renderer, the
 * noise generator and the decoder alike, so all three must be given the same format and first line
 * for one frame.
 */
#include "testing/teletext/raw_vbi.h"

#include <cstring>
#include <stdexcept>

namespace {

constexpr unsigned kRawFieldLines = 16;
constexpr unsigned kRawFrameLines = 32;
constexpr unsigned kRawSecondFieldFirst = 320;
constexpr unsigned kRawWssLine = 23;

vbi_sampling_par SamplingOf(const SRawFormat& format, unsigned firstLine) {
  vbi_sampling_par sp{};
  sp.scanning = 625;
  sp.sampling_format = VBI_PIXFMT_YUV420;  // 8-bit luma samples
  sp.sampling_rate = static_cast<int>(format.samplingRate);
  sp.bytes_per_line = static_cast<int>(format.samplesPerLine);
  sp.offset = format.offset;
  sp.start[0] = static_cast<int>(firstLine);
  sp.count[0] = kRawFieldLines;
  sp.start[1] = kRawSecondFieldFirst;
  sp.count[1] = kRawFieldLines;
  sp.interlaced = FALSE;
  sp.synchronous = TRUE;
  return sp;
}

}  // namespace

SRawFormat RawFormat1440() { return {1440, 27000000, 16, 256, "1440 at 27 MHz"}; }
SRawFormat RawFormat1600() { return {1600, 27000000, 16, 200, "1600 at 27 MHz"}; }
SRawFormat RawFormat2048() { return {2048, 35468950, 32, 256, "2048 at 35.46895 MHz"}; }

tVbiFormat VbiFormatOf(const SRawFormat& format) {
  tVbiFormat vbi{};
  vbi.startLine = 7;
  vbi.endLine = 22;
  vbi.samplingFrequency = format.samplingRate;
  vbi.samplesPerLine = format.samplesPerLine;
  // One byte a sample, so the stride equals the sample count.
  vbi.strideInBytes = format.samplesPerLine;
  vbi.bufferSize = static_cast<DWORD>(format.BufferBytes());
  return vbi;
}

unsigned FrameLineNumber(unsigned index, unsigned firstLine) {
  return index < kRawFieldLines ? firstLine + index : kRawSecondFieldFirst + (index - kRawFieldLines);
}

std::vector<BYTE> RenderRawFrame(const SlicedFrame& frame, const SRawFormat& format, unsigned firstLine) {
  const vbi_sampling_par sp = SamplingOf(format, firstLine);
  // 32 lines whatever the buffer size of the format; SplitFrame does the cutting.
  std::vector<BYTE> raw(static_cast<std::size_t>(format.samplesPerLine) * kRawFrameLines, 0);
  if (!vbi_raw_vbi_image(raw.data(), raw.size(), &sp, 0, 0, FALSE, frame.data(), static_cast<unsigned>(frame.size()))) {
    throw std::runtime_error("vbi_raw_vbi_image refused the lines");
  }
  return raw;
}

void AddRawNoise(std::vector<BYTE>& frame, const SRawFormat& format, unsigned amplitude, unsigned seed,
                 unsigned firstLine) {
  const vbi_sampling_par sp = SamplingOf(format, firstLine);
  // Changes the frame in place; an equal seed gives equal noise.
  if (!vbi_raw_add_noise(frame.data(), &sp, 0, 5000000, amplitude, seed)) {
    throw std::runtime_error("vbi_raw_add_noise refused the frame");
  }
}

std::vector<std::vector<BYTE>> SplitFrame(const std::vector<BYTE>& frame, const SRawFormat& format) {
  std::vector<std::vector<BYTE>> buffers;
  const std::size_t bytes = format.BufferBytes();
  // 1440 samples make 46,080 bytes a frame and so two buffers of 23,040, while 2048 samples fill
  // one of 65,536. A tail shorter than a buffer is dropped.
  for (std::size_t at = 0; at + bytes <= frame.size(); at += bytes) {
    buffers.emplace_back(frame.begin() + static_cast<std::ptrdiff_t>(at),
                         frame.begin() + static_cast<std::ptrdiff_t>(at + bytes));
  }
  return buffers;
}

std::vector<std::vector<BYTE>> RenderRawBuffers(const std::vector<SlicedFrame>& frames, const SRawFormat& format,
                                                unsigned noise) {
  std::vector<std::vector<BYTE>> buffers;
  unsigned seed = 1;
  for (const SlicedFrame& frame : frames) {
    std::vector<BYTE> raw = RenderRawFrame(frame, format);
    // Seeds count up from 1, so frames differ in their noise but a second run repeats it.
    if (noise != 0) AddRawNoise(raw, format, noise, seed++);
    for (std::vector<BYTE>& buffer : SplitFrame(raw, format)) buffers.push_back(std::move(buffer));
  }
  return buffers;
}

SlicedFrame WssFrame() {
  vbi_sliced wss{};
  wss.id = VBI_SLICED_WSS_625;
  wss.line = kRawWssLine;
  // Aspect 16:9 full format, the other bits clear (14 bits, LSB first).
  wss.data[0] = 0x08;
  wss.data[1] = 0x00;
  return {wss};
}

CZvbiRawDecoder::CZvbiRawDecoder(const SRawFormat& format, unsigned firstLine) {
  vbi_raw_decoder_init(&m_decoder);
  const vbi_sampling_par sp = SamplingOf(format, firstLine);
  m_decoder.scanning = sp.scanning;
  m_decoder.sampling_format = sp.sampling_format;
  m_decoder.sampling_rate = sp.sampling_rate;
  m_decoder.bytes_per_line = sp.bytes_per_line;
  m_decoder.offset = sp.offset;
  m_decoder.start[0] = sp.start[0];
  m_decoder.count[0] = sp.count[0];
  m_decoder.start[1] = sp.start[1];
  m_decoder.count[1] = sp.count[1];
  m_decoder.interlaced = sp.interlaced;
  m_decoder.synchronous = sp.synchronous;
  // Returns the services accepted; both are required. It comes after the sampling fields, which it
  // checks them against, and a refusal frees the decoder because the destructor will not run.
  if (vbi_raw_decoder_add_services(&m_decoder, VBI_SLICED_TELETEXT_B | VBI_SLICED_VPS, 0) !=
      (VBI_SLICED_TELETEXT_B | VBI_SLICED_VPS)) {
    vbi_raw_decoder_destroy(&m_decoder);
    throw std::runtime_error("vbi_raw_decoder_add_services refused teletext B and VPS");
  }
}

CZvbiRawDecoder::~CZvbiRawDecoder() { vbi_raw_decoder_destroy(&m_decoder); }

int CZvbiRawDecoder::Decode(const BYTE* frame, vbi_sliced* out) {
  return vbi_raw_decode(&m_decoder, const_cast<BYTE*>(frame), out);
}

SlicedFrame CZvbiRawDecoder::Decode(const BYTE* frame) {
  // Room for a hit on each of the 32 lines, then cut to the number found; zero or less gives an
  // empty frame.
  SlicedFrame lines(kRawFrameLines);
  const int count = Decode(frame, lines.data());
  lines.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
  return lines;
}
