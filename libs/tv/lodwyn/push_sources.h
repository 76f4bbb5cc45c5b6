#pragma once
// The recorder's two source filters: CVideoPushSource and CAudioPushSource,
// one output pin "Out" each, whose streaming threads take frames and
// chunks from the recorder's rings, stamp them and deliver them.
//
// Video samples start at delivered frames x frame duration and last one
// frame; audio samples last bytes x 10,000,000 / byte rate from the
// running stream time. Every sample is a sync point. The pins' counters
// are kept across runs (a new Start goes on from where the last ended).

#include <memory>

#include "libs/tv/lodwyn/recorder_rings.h"
#include "platform/graph/source.h"

constexpr CLSID CLSID_LodwynPushSource = MakeGuid("{D9B5248C-C7C7-4838-851C-1BD80506DEE9}");

// What the recorder shares with its sources.
struct RecorderStreams {
  CVideoRing video;
  CAudioRing audio;
  BITMAPINFOHEADER bitmap{};
  WAVEFORMATEX wave{};
  std::atomic<REFERENCE_TIME> frameDuration{0};
};

class CVideoPushSource final : public CSource {
 public:
  explicit CVideoPushSource(std::shared_ptr<RecorderStreams> streams);
};

class CAudioPushSource final : public CSource {
 public:
  explicit CAudioPushSource(std::shared_ptr<RecorderStreams> streams);
};

// The offered types (tests).
HRESULT VideoPushMediaType(const RecorderStreams& streams, int position, AM_MEDIA_TYPE* mt);
HRESULT AudioPushMediaType(const RecorderStreams& streams, int position, AM_MEDIA_TYPE* mt);
