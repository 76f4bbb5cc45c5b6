/*
 * Feeds recorded video frames and audio chunks into a filter graph through two source filters with
 * one output pin each. When connecting, a pin offers a single media type built from the shared
 * RecorderStreams and agrees on one buffer that holds a whole frame or chunk. Its thread then
 * registers as consumer of its queue, fills sample after sample, and at the end signs off with the
 * run number it was given. A stop request aborts the queue. Video is timed by counting frames,
 * audio by the bytes delivered.
 */
#include "libs/tv/lodwyn/push_sources.h"

#include <cstring>

HRESULT VideoPushMediaType(const RecorderStreams& streams, int position, AM_MEDIA_TYPE* mt) {
  if (!mt) return E_POINTER;
  if (position < 0) return E_INVALIDARG;
  // Position 0 is the only type on offer: a higher one ends the enumeration, while a negative one
  // is an error.
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  *mt = AM_MEDIA_TYPE{};
  mt->majortype = MEDIATYPE_Video;
  mt->subtype = BitmapSubtype(streams.bitmap);
  mt->formattype = FORMAT_VideoInfo;
  mt->bTemporalCompression = FALSE;
  mt->bFixedSizeSamples = TRUE;
  mt->lSampleSize = streams.bitmap.biSizeImage;
  VIDEOINFOHEADER info;
  info.rcSource.right = streams.bitmap.biWidth;
  info.rcSource.bottom = streams.bitmap.biHeight;
  info.AvgTimePerFrame = streams.frameDuration;
  info.bmiHeader = streams.bitmap;
  mt->SetFormat(info, kVideoInfoSize);
  return S_OK;
}

HRESULT AudioPushMediaType(const RecorderStreams& streams, int position, AM_MEDIA_TYPE* mt) {
  if (!mt) return E_POINTER;
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  *mt = AM_MEDIA_TYPE{};
  mt->majortype = MEDIATYPE_Audio;
  mt->subtype = MEDIASUBTYPE_PCM;
  mt->formattype = FORMAT_WaveFormatEx;
  mt->bTemporalCompression = FALSE;
  mt->bFixedSizeSamples = TRUE;
  // A tenth of a second of sound: 176400 bytes per second give 17640.
  mt->lSampleSize = streams.wave.nAvgBytesPerSec / 10;
  mt->SetFormat(streams.wave);
  return S_OK;
}

namespace {

class CVideoPushStream final : public CSourceStream {
 public:
  CVideoPushStream(CSource* filter, std::shared_ptr<RecorderStreams> streams)
      : CSourceStream(filter, u"Out"), m_streams(std::move(streams)) {}

 protected:
  HRESULT GetMediaType(int position, AM_MEDIA_TYPE* mt) override {
    const HRESULT hr = VideoPushMediaType(*m_streams, position, mt);
    // The duration is remembered when the type is handed out, so time stamps keep to the offered
    // rate even if the shared value changes later.
    if (hr == S_OK) m_frameDuration = m_streams->frameDuration;
    return hr;
  }

  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
    const AM_MEDIA_TYPE& mt = CurrentMediaType();
    LONG imageSize = 0;
    if (mt.formattype == FORMAT_VideoInfo) {
      const auto* info = mt.FormatAs<VIDEOINFOHEADER>();
      if (!info) return E_FAIL;
      // The size comes from the agreed media type, not from the shared bitmap, so the buffer fits
      // what was settled with the next filter.
      imageSize = static_cast<LONG>(info->bmiHeader.biSizeImage);
    } else if (mt.formattype == FORMAT_VideoInfo2) {
      // The bitmap header follows 112 bytes of rectangles and rates.
      if (mt.format.size() < 112 + sizeof(BITMAPINFOHEADER)) return E_FAIL;
      BITMAPINFOHEADER header;
      std::memcpy(&header, mt.format.data() + 112, sizeof header);
      imageSize = static_cast<LONG>(header.biSizeImage);
    } else {
      return E_FAIL;
    }
    request->cBuffers = 1;
    request->cbAlign = 1;
    request->cbBuffer = imageSize;
    ALLOCATOR_PROPERTIES actual;
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr)) return hr;
    // An allocator may settle on other values than requested, and a buffer smaller than the image
    // could not take a frame.
    return actual.cbBuffer < imageSize ? E_FAIL : S_OK;
  }

  HRESULT OnThreadStartPlay() override {
    m_run = m_streams->video.BeginConsumer();
    return S_OK;
  }
  void OnThreadEnd() override { m_streams->video.ConsumerEnded(m_run); }

  HRESULT FillBuffer(IMediaSample* sample) override {
    BYTE* bytes = nullptr;
    sample->GetPointer(&bytes);
    // Checked before Take, which receives only the pointer and cannot know how much room there is.
    if (static_cast<std::size_t>(sample->GetSize()) < m_streams->video.FrameSize()) return E_FAIL;
    const HRESULT hr = m_streams->video.Take(bytes);
    // S_FALSE tells CSourceStream that the stream has ended; it is not reported as an error.
    if (hr != S_OK) return S_FALSE;
    sample->SetActualDataLength(static_cast<LONG>(m_streams->video.FrameSize()));
    const REFERENCE_TIME duration = m_frameDuration ? m_frameDuration : m_streams->frameDuration.load();
    // Times are in units of 100 ns. At 25 frames per second the duration is 400000, so the third
    // frame, with two delivered, runs from 800000 to 1200000.
    REFERENCE_TIME start = m_delivered * duration;
    REFERENCE_TIME end = start + duration;
    sample->SetTime(&start, &end);
    sample->SetSyncPoint(TRUE);
    ++m_delivered;
    return S_OK;
  }

  void OnThreadStopRequest() override { m_streams->video.Abort(); }

 private:
  std::shared_ptr<RecorderStreams> m_streams;
  std::uint64_t m_run = 0;
  REFERENCE_TIME m_frameDuration = 0;
  LONGLONG m_delivered = 0;
};

class CAudioPushStream final : public CSourceStream {
 public:
  CAudioPushStream(CSource* filter, std::shared_ptr<RecorderStreams> streams)
      : CSourceStream(filter, u"Out"), m_streams(std::move(streams)) {}

 protected:
  HRESULT GetMediaType(int position, AM_MEDIA_TYPE* mt) override {
    return AudioPushMediaType(*m_streams, position, mt);
  }

  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
    const auto wanted = static_cast<LONG>(m_streams->audio.ChunkSize());
    request->cBuffers = 1;
    request->cbAlign = 1;
    request->cbBuffer = wanted;
    ALLOCATOR_PROPERTIES actual;
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr)) return hr;
    return actual.cbBuffer < wanted ? E_FAIL : S_OK;
  }

  HRESULT FillBuffer(IMediaSample* sample) override {
    BYTE* bytes = nullptr;
    sample->GetPointer(&bytes);
    if (static_cast<std::size_t>(sample->GetSize()) < m_streams->audio.ChunkSize()) return E_FAIL;
    // Take reports how much it really delivered; length and duration below follow that number and
    // not the chunk size.
    std::size_t taken = 0;
    if (m_streams->audio.Take(bytes, &taken) != S_OK) return S_FALSE;
    sample->SetActualDataLength(static_cast<LONG>(taken));
    const DWORD byteRate = m_streams->wave.nAvgBytesPerSec;
    // Bytes become 100 ns units: 17640 bytes at 176400 per second give 1000000, a tenth of a
    // second. The cast comes before the multiplication because the product exceeds 32 bits, and a
    // byte rate of 0 gives duration 0 instead of a division by zero.
    const REFERENCE_TIME duration =
        byteRate ? static_cast<REFERENCE_TIME>(taken) * 10000000 / static_cast<REFERENCE_TIME>(byteRate) : 0;
    REFERENCE_TIME start = m_streamTime;
    REFERENCE_TIME end = start + duration;
    // The next chunk starts where this one ends, so short chunks leave no gap in the time stamps.
    m_streamTime = end;
    sample->SetTime(&start, &end);
    sample->SetSyncPoint(TRUE);
    return S_OK;
  }

  void OnThreadStopRequest() override { m_streams->audio.Abort(); }
  HRESULT OnThreadStartPlay() override {
    m_run = m_streams->audio.BeginConsumer();
    return S_OK;
  }
  void OnThreadEnd() override { m_streams->audio.ConsumerEnded(m_run); }

 private:
  std::shared_ptr<RecorderStreams> m_streams;
  std::uint64_t m_run = 0;
  REFERENCE_TIME m_streamTime = 0;
};

}  // namespace

CVideoPushSource::CVideoPushSource(std::shared_ptr<RecorderStreams> streams) : CSource(CLSID_LodwynPushSource) {
  // The pin takes over the shared pointer, so the streams stay alive as long as the pin does.
  AddPin(std::make_unique<CVideoPushStream>(this, std::move(streams)));
}

CAudioPushSource::CAudioPushSource(std::shared_ptr<RecorderStreams> streams) : CSource(CLSID_LodwynPushSource) {
  AddPin(std::make_unique<CAudioPushStream>(this, std::move(streams)));
}
