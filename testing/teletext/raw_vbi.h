#pragma once
// Raw VBI lines made by libzvbi from the sliced test streams
// (vbi_raw_vbi_image, 8-bit luma samples), with libzvbi's noise
// (vbi_raw_add_noise), and libzvbi's own raw decoder (vbi_raw_decode) on
// the same lines for comparison. Tests and benchmarks only.
//
// A frame is 32 lines: the first field's lines 7-22 and the second
// field's 320-335. Formats of 16 lines a buffer carry a field per buffer,
// formats of 32 lines a frame.

#include <libzvbi.h>

#include <vector>

#include "idl/teletext.h"
#include "testing/teletext/teletext_stream.h"

struct SRawFormat {
  unsigned samplesPerLine = 1440;
  unsigned samplingRate = 27000000;  // Hz: the rate the lines are made at
  unsigned linesPerBuffer = 16;      // 16: a field a buffer; 32: a frame
  // Samples between the line's 0H and its first sample: chosen so that
  // the teletext run-in begins within samples 5-350.
  int offset = 256;
  const char* name = "";

  std::size_t BufferBytes() const { return static_cast<std::size_t>(samplesPerLine) * linesPerBuffer; }
};

// The three layouts of the tests: 1440 and 1600 samples at 27 MHz (16
// lines, 23,040 and 25,600 bytes), 2048 samples at 35.46895 MHz (32
// lines, 65,536 bytes).
SRawFormat RawFormat1440();
SRawFormat RawFormat1600();
SRawFormat RawFormat2048();

// The VBI format a capture driver would give for the layout: lines 7-22,
// the sampling rate, samples per line and stride.
tVbiFormat VbiFormatOf(const SRawFormat& format);

// The 32 lines of one frame, 8-bit samples; `firstLine` is the first
// field's first line (8 puts the WSS line 23 inside the frame). Throws
// std::runtime_error when libzvbi refuses the lines.
std::vector<BYTE> RenderRawFrame(const SlicedFrame& frame, const SRawFormat& format, unsigned firstLine = 7);
// libzvbi's band-limited noise (0-5 MHz) of `amplitude` over a frame.
void AddRawNoise(std::vector<BYTE>& frame, const SRawFormat& format, unsigned amplitude, unsigned seed,
                 unsigned firstLine = 7);
// A frame cut into the buffers of the layout (two fields or one frame).
std::vector<std::vector<BYTE>> SplitFrame(const std::vector<BYTE>& frame, const SRawFormat& format);

// Every frame made and cut into buffers; noise of `amplitude` (0: none)
// with a seed per frame.
std::vector<std::vector<BYTE>> RenderRawBuffers(const std::vector<SlicedFrame>& frames, const SRawFormat& format,
                                                unsigned noise = 0);

// A WSS line (line 23) alone, as a frame made from line 8 on.
SlicedFrame WssFrame();

// libzvbi's raw decoder for teletext B and VPS over frames of the layout.
class CZvbiRawDecoder {
 public:
  explicit CZvbiRawDecoder(const SRawFormat& format, unsigned firstLine = 7);
  ~CZvbiRawDecoder();
  CZvbiRawDecoder(const CZvbiRawDecoder&) = delete;
  CZvbiRawDecoder& operator=(const CZvbiRawDecoder&) = delete;

  // The lines libzvbi slices out of one 32-line frame.
  SlicedFrame Decode(const BYTE* frame);
  // The same into a caller's array of 32 lines; the count.
  int Decode(const BYTE* frame, vbi_sliced* out);

 private:
  vbi_raw_decoder m_decoder;
};

// The line number of line `index` (0-31) of a frame.
unsigned FrameLineNumber(unsigned index, unsigned firstLine = 7);
