#pragma once
// The media types between the recorder filters of this server.
//
// MPEG path: the video encoder hands 4:2:0 pictures of the coded size with
// the coding settings in the format block; the audio encoder hands 16-bit
// stereo PCM at the coded rate with the Layer II settings; the multiplexer
// codes both (our MPEG video encoder and Layer II) and multiplexes them
// into a program stream, which the writer stores. AVI path: coded MPEG-4
// video, PCM, IMA ADPCM or Layer II audio into the AVI multiplexer, whose
// writes carry their byte positions.

#include <cstdint>

#include "platform/graph/media_types.h"

constexpr GUID MEDIASUBTYPE_RyxPlanar420 = MakeGuid("{30323449-0000-0010-8000-00AA00389B71}");  // "I420"
constexpr GUID FORMAT_RyxMpegVideoSettings = MakeGuid("{9C6F1A20-5E33-4B7D-8C21-6A0F3D2E4B51}");
constexpr GUID MEDIASUBTYPE_RyxLayer2Pcm = MakeGuid("{9C6F1A20-5E33-4B7D-8C21-6A0F3D2E4B52}");
constexpr GUID FORMAT_RyxLayer2Settings = MakeGuid("{9C6F1A20-5E33-4B7D-8C21-6A0F3D2E4B53}");
constexpr GUID MEDIASUBTYPE_MPEG4_VIDEO = MakeGuid("{44495658-0000-0010-8000-00AA00389B71}");  // "XVID"
constexpr GUID MEDIASUBTYPE_IMA_ADPCM = MakeGuid("{00000011-0000-0010-8000-00AA00389B71}");
constexpr GUID MEDIASUBTYPE_MPEG_AUDIO = MakeGuid("{00000050-0000-0010-8000-00AA00389B71}");
constexpr GUID FORMAT_RyxCodecParameters = MakeGuid("{9C6F1A20-5E33-4B7D-8C21-6A0F3D2E4B54}");

struct RyxMpegVideoFormat {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int64_t frameDuration = 0;  // 100-ns units
  std::int32_t bitRateKbps = 0;
  std::int32_t frameRateCode = 0;
  std::int32_t gopSize = 15;
  std::int32_t referenceDistance = 3;
  std::int32_t vbvBufferSize = 112;  // units of 16 kbit
  std::int32_t mpegVersion = 2;
  std::int32_t videoFormat = 2;
};

struct RyxLayer2Format {
  std::int32_t sampleRate = 48000;
  std::int32_t bitRateKbps = 224;
  std::int32_t coding = 2;
};

// Coded streams for the AVI multiplexer: the codec's own parameters.
struct RyxCodecFormat {
  std::int32_t codecId = 0;  // FFmpeg's AVCodecID
  std::int32_t width = 0, height = 0;
  std::int32_t timeBaseNum = 1, timeBaseDen = 25;
  std::int32_t sampleRate = 0, channels = 0, blockAlign = 0, bitsPerSample = 0;
  std::int64_t bitRate = 0;
  std::int32_t frameSize = 0;
  std::int32_t extradataSize = 0;
  std::uint8_t extradata[256] = {};
};
