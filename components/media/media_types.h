#pragma once
// Types shared by the media stand-ins: the PCM format record and the
// result codes of the media reading calls.

#include <cstdint>

#include "platform/win/types.h"

// The PCM format record (18 bytes in its stored form): format tag (1 PCM),
// channels, samples per second, average bytes per second, block alignment,
// bits per sample, extra size.
struct WAVEFORMATEX {
  std::uint16_t wFormatTag = 0;
  std::uint16_t nChannels = 0;
  std::uint32_t nSamplesPerSec = 0;
  std::uint32_t nAvgBytesPerSec = 0;
  std::uint16_t nBlockAlign = 0;
  std::uint16_t wBitsPerSample = 0;
  std::uint16_t cbSize = 0;
};

constexpr std::uint16_t WAVE_FORMAT_PCM = 1;

// A sample update that reached the end of the stream.
constexpr HRESULT MS_S_ENDOFSTREAM = 0x00040003;
