#pragma once
// The recording parameter record of one recorder: stream kind, the video
// encoder and multiplexer settings tables, the formats offered to the
// encoders, the encoders' moniker names and the AVI settings. Each
// recorder has its own record (two recorders side by side keep their own
// settings, and a released recorder changes nothing of another's).
//
// ApplyDiscFormat fills it for a disc format: 0 VCD, 1 SVCD, 2 DVD (MPEG),
// any other value MPEG-4 in AVI.

#include <array>
#include <cstdint>
#include <string>

#include "platform/graph/media_types.h"

constexpr int kLodwynStreamVcd = 3;
constexpr int kLodwynStreamMpeg2 = 4;
constexpr int kLodwynStreamMpeg4 = 10;

constexpr REFERENCE_TIME kLodwynNtscFrame = 333667;
constexpr REFERENCE_TIME kLodwynPalFrame = 400000;

struct RecordingParameters {
  int streamKind = 1;
  bool settingsSet = false;
  std::array<std::int32_t, 27> video{};
  std::array<std::int32_t, 93> mux{};
  VIDEOINFOHEADER offeredVideo{};
  WAVEFORMATEX offeredAudio{};
  bool hasMpeg4Extra = false;
  std::array<std::int32_t, 7> mpeg4Extra{};
  std::u16string videoMoniker;
  std::u16string audioMoniker;
  LONG interleaveMode = 0;
  LONGLONG interleavePeriod = 1250000;
  LONGLONG interleavePreroll = 0;
  LONG compatibilityIndex = 1;
  DWORD writerMode = 1;

  // Construction values: default monikers, AVI settings, no settings tables.
  void Reset();
  // Clears the settings tables and offered formats (InitParameters).
  void ClearSettings();
};

std::u16string DefaultVideoMoniker();
std::u16string DefaultAudioMoniker();

// Fills `p` for `discFormat`; `width`/`height` are the InitParameters size
// (height as stored: negative for top-down); the MPEG-4 presets make the
// stored height positive. Returns the frame duration.
REFERENCE_TIME ApplyDiscFormat(RecordingParameters& p, int discFormat, int tvSystem, int kbps, int width,
                               LONG* storedHeight);
