#pragma once
// IMediaElement: the element operations through which players and
// timelines drive an audio or video media item, in the same order and with
// the same arguments as the first fifteen operations of the timeline
// element, and COutputPreset, the 64-byte output format record they pass.

#include <cstdint>

#include "platform/win/types.h"

class CBaseImage;

// The output format record: width, height, frame rate, pixel format code
// (0 32-bit RGB, 1 24-bit RGB, 4 YUV display surface), source kind (0 video
// stream; an element's own record: 3 audio, 4 picture, 5 transition, 6
// text), stream class, TV system (1 PAL, 2 NTSC), audio channels, the
// channels and bits a player opens its sound output with, audio rate, bits
// per sample, stream channels (the MPEG item's audio kind: 2 for a stream
// that can be copied), format id (0 CIF, 1 half D1, 2 full D1, 4 AVI);
// padded to 64 bytes.
struct COutputPreset {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double frameRate = 0.0;
  std::int32_t pixelFormat = 0;
  std::int32_t sourceKind = 0;
  std::int32_t streamClass = 0;
  std::int32_t tvSystem = 0;
  std::int32_t channels = 0;
  std::int32_t playbackChannels = 0;
  std::int32_t playbackBits = 0;
  std::int32_t audioRate = 0;
  std::int32_t bits = 0;
  std::int32_t streamChannels = 0;
  std::int32_t formatId = 0;
  std::int32_t reserved = 0;
};
static_assert(sizeof(COutputPreset) == 64, "the output format record is 64 bytes");

class IMediaElement {
 public:
  virtual ~IMediaElement() = default;

  virtual int GetDuration() = 0;
  virtual int Seek(int ms) = 0;
  virtual int GetFrameInterval() = 0;
  virtual int GetAudioRate() = 0;
  virtual int SetOutputFormat(int mode, const COutputPreset* format, int startMs, int lengthMs,
                              int* outStart, int* outLength) = 0;
  virtual int GetOutputFormat(COutputPreset* format) = 0;
  virtual int Prepare(int mode, int startMs, int conversionMode, int value) = 0;
  virtual int GetPosition() = 0;
  virtual int RenderVideo(CBaseImage* image, int* frameProduced, BYTE* audio, int* audioBytes,
                          int* position, int* interval) = 0;
  virtual int Close() = 0;
  // The eleventh operation: 0 unless a class overrides it.
  virtual int GrabFrame(CBaseImage* /*image*/, RECT* /*rect*/, int /*full*/) { return 0; }
  virtual int GetFrameSize(int* width, int* height) = 0;
  virtual int GetClassCode() = 0;
  virtual int RenderNextFrame(int value, CBaseImage* image) = 0;
  virtual int GetAspect(int* x, int* y) = 0;
};
