#pragma once
// Media types of the filter graph: the major type, subtype and format
// block a pin offers and a connection agrees on, and the format records
// that travel in the block (bitmap header, video information, wave format).

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/com/guid.h"
#include "platform/ui/gdi/dib_types.h"
#include "platform/win/types.h"

using REFERENCE_TIME = LONGLONG;

// Major types, subtypes and format types.
constexpr GUID MEDIATYPE_Video = MakeGuid("{73646976-0000-0010-8000-00AA00389B71}");
constexpr GUID MEDIATYPE_Audio = MakeGuid("{73647561-0000-0010-8000-00AA00389B71}");
constexpr GUID MEDIATYPE_Stream = MakeGuid("{E436EB83-524F-11CE-9F53-0020AF0BA770}");
// Raw VBI samples of a capture device; the format block starts with the
// 44-byte VBI info header.
constexpr GUID KSDATAFORMAT_TYPE_VBI = MakeGuid("{F72A76E1-EB0A-11D0-ACE4-0000C0CC16BA}");
constexpr GUID MEDIASUBTYPE_PCM = MakeGuid("{00000001-0000-0010-8000-00AA00389B71}");
constexpr GUID MEDIASUBTYPE_RGB24 = MakeGuid("{E436EB7D-524F-11CE-9F53-0020AF0BA770}");
constexpr GUID MEDIASUBTYPE_RGB32 = MakeGuid("{E436EB7E-524F-11CE-9F53-0020AF0BA770}");
constexpr GUID MEDIASUBTYPE_RGB565 = MakeGuid("{E436EB7B-524F-11CE-9F53-0020AF0BA770}");
constexpr GUID MEDIASUBTYPE_RGB555 = MakeGuid("{E436EB7C-524F-11CE-9F53-0020AF0BA770}");
constexpr GUID MEDIASUBTYPE_RGB8 = MakeGuid("{E436EB7A-524F-11CE-9F53-0020AF0BA770}");
constexpr GUID MEDIASUBTYPE_Avi = MakeGuid("{E436EB88-524F-11CE-9F53-0020AF0BA770}");
constexpr GUID MEDIASUBTYPE_MPEG2_PROGRAM = MakeGuid("{E06D8022-DB46-11CF-B4D1-00805F6CBBEA}");
constexpr GUID MEDIASUBTYPE_MPEG2_TRANSPORT = MakeGuid("{E06D8023-DB46-11CF-B4D1-00805F6CBBEA}");
constexpr GUID MEDIASUBTYPE_MPEG1System = MakeGuid("{E436EB84-524F-11CE-9F53-0020AF0BA770}");
constexpr GUID MEDIASUBTYPE_MPEG1Payload = MakeGuid("{E436EB81-524F-11CE-9F53-0020AF0BA770}");
constexpr GUID MEDIASUBTYPE_MPEG1AudioPayload = MakeGuid("{00000050-0000-0010-8000-00AA00389B71}");
constexpr GUID MEDIASUBTYPE_MPEG2_VIDEO = MakeGuid("{E06D8026-DB46-11CF-B4D1-00805F6CBBEA}");
constexpr GUID MEDIASUBTYPE_MPEG2_AUDIO = MakeGuid("{E06D802B-DB46-11CF-B4D1-00805F6CBBEA}");
constexpr GUID GUID_NULL_TYPE = MakeGuid("{00000000-0000-0000-0000-000000000000}");
constexpr GUID FORMAT_None = MakeGuid("{0F6417D6-C318-11D0-A43F-00A0C9223196}");
constexpr GUID FORMAT_VideoInfo = MakeGuid("{05589F80-C356-11CE-BF01-00AA0055595A}");
constexpr GUID FORMAT_VideoInfo2 = MakeGuid("{F72A76A0-EB0A-11D0-ACE4-0000C0CC16BA}");
constexpr GUID FORMAT_WaveFormatEx = MakeGuid("{05589F81-C356-11CE-BF01-00AA0055595A}");

#pragma pack(push, 1)
struct RECT_GRAPH {
  LONG left = 0, top = 0, right = 0, bottom = 0;
};

struct VIDEOINFOHEADER {
  RECT_GRAPH rcSource;
  RECT_GRAPH rcTarget;
  DWORD dwBitRate = 0;
  DWORD dwBitErrorRate = 0;
  REFERENCE_TIME AvgTimePerFrame = 0;
  BITMAPINFOHEADER bmiHeader;
};
static_assert(sizeof(VIDEOINFOHEADER) == 88);

// VIDEOINFOHEADER followed by room for a palette or colour masks.
constexpr std::size_t kVideoInfoSize = 1128;

struct WAVEFORMATEX {
  WORD wFormatTag = 0;
  WORD nChannels = 0;
  DWORD nSamplesPerSec = 0;
  DWORD nAvgBytesPerSec = 0;
  WORD nBlockAlign = 0;
  WORD wBitsPerSample = 0;
  WORD cbSize = 0;
};
static_assert(sizeof(WAVEFORMATEX) == 18);
#pragma pack(pop)

constexpr WORD WAVE_FORMAT_PCM = 1;
constexpr WORD WAVE_FORMAT_IMA_ADPCM = 0x11;
constexpr WORD WAVE_FORMAT_MPEG = 0x50;

// A media type. The format block is owned by the type and copied with it.
struct AM_MEDIA_TYPE {
  GUID majortype{};
  GUID subtype{};
  BOOL bFixedSizeSamples = TRUE;
  BOOL bTemporalCompression = FALSE;
  ULONG lSampleSize = 0;
  GUID formattype{};
  std::vector<BYTE> format;

  // The format block read as T when it is at least that large, else null.
  template <class T>
  const T* FormatAs() const {
    return format.size() >= sizeof(T) ? reinterpret_cast<const T*>(format.data()) : nullptr;
  }
  template <class T>
  void SetFormat(const T& record, std::size_t size = sizeof(T)) {
    format.assign(size, 0);
    std::memcpy(format.data(), &record, sizeof(T));
  }
};

// The subtype of an uncompressed bitmap header: RGB by its bit count, or
// the FOURCC subtype of a compressed one.
GUID BitmapSubtype(const BITMAPINFOHEADER& header);
// The subtype GUID of a FOURCC code.
GUID FourccSubtype(DWORD fourcc);
