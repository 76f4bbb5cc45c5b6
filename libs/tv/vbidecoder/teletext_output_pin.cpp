/*
 * Turns the teletext page into timed RGB32 frames. The type checks settle the frame size, the
 * allocator is sized from the connected type, and each FillBuffer waits for its turn, has the
 * input pin behind m_source draw into the sample, then stamps it. m_lock guards the frame counter,
 * stream time and first-frame flag, which Notify touches too; m_paceLock guards the wall-clock
 * pacing and the stop flag. Each start sets stream time and pace back to zero, and a stop request
 * wakes a waiting frame.
 */
#include "libs/tv/vbidecoder/teletext_output_pin.h"

#include <cstdlib>
#include <cstring>

#include "libs/tv/vbidecoder/vbi_decoder_filter.h"
#include "libs/tv/vbidecoder/vbi_input_pin.h"

namespace {

constexpr std::chrono::milliseconds kFramePeriod{100};
// A stream this far behind its pace starts counting anew rather than
// delivering the missed frames at once.
constexpr std::chrono::milliseconds kLostPace{1000};

}  // namespace

CTeletextOutputPin::CTeletextOutputPin(CVBIDecoderFilter* filter) : CSourceStream(filter, u"Teletext Output") {}

HRESULT CTeletextOutputPin::QueryInterface(REFIID riid, void** out) {
  if (riid == IID_IQualityControl) {
    if (!out) return E_POINTER;
    *out = static_cast<IQualityControl*>(this);
    AddRef();
    return S_OK;
  }
  return CSourceStream::QueryInterface(riid, out);
}

HRESULT CTeletextOutputPin::Notify(IBaseFilter*, Quality quality) {
  if (quality.Late > 0) {
    std::lock_guard guard(m_lock);
    // m_streamTime is already the start of the next frame, so the shift never alters a frame that
    // has been stamped. Negative lateness is ignored, so stamps do not move back.
    m_streamTime += quality.Late;
  }
  return S_OK;
}

HRESULT CTeletextOutputPin::GetMediaType(int position, AM_MEDIA_TYPE* mt) {
  if (!mt) return E_POINTER;
  if (position != 0) return E_INVALIDARG;
  *mt = AM_MEDIA_TYPE{};
  mt->majortype = MEDIATYPE_Video;
  mt->subtype = MEDIASUBTYPE_RGB32;
  mt->formattype = FORMAT_VideoInfo;
  mt->bFixedSizeSamples = TRUE;
  mt->bTemporalCompression = FALSE;
  VIDEOINFOHEADER info;
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = kTeletextFrameWidth;
  info.bmiHeader.biHeight = kTeletextFrameHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  info.bmiHeader.biSizeImage = kTeletextFrameWidth * kTeletextFrameHeight * 4;
  mt->lSampleSize = info.bmiHeader.biSizeImage;
  mt->SetFormat(info);
  return S_OK;
}

HRESULT CTeletextOutputPin::CheckMediaType(const AM_MEDIA_TYPE& mt) {
  std::lock_guard guard(m_filter->StateLock());
  if (mt.majortype != MEDIATYPE_Video || !mt.bFixedSizeSamples || mt.subtype != MEDIASUBTYPE_RGB32) {
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  const VIDEOINFOHEADER* info = mt.formattype == FORMAT_VideoInfo ? mt.FormatAs<VIDEOINFOHEADER>() : nullptr;
  if (!info) return E_INVALIDARG;
  // The magnitude in 64 bits: the most negative height has none in 32.
  const long long height = std::llabs(static_cast<long long>(info->bmiHeader.biHeight));
  if (info->bmiHeader.biWidth < kTeletextFrameWidth || height < kTeletextFrameHeight) return E_INVALIDARG;
  m_width.store(info->bmiHeader.biWidth);
  // The sign is kept because it carries the orientation, which RenderFrame receives with the
  // height.
  m_height.store(info->bmiHeader.biHeight);
  // No downstream pin of this system sets a colour key: nothing to tell.
  return S_OK;
}

HRESULT CTeletextOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  if (!allocator || !request) return E_POINTER;
  const VIDEOINFOHEADER* info = m_mt.FormatAs<VIDEOINFOHEADER>();
  if (!info) return E_FAIL;
  // Worked out in 64 bits so that a huge type fails the range check instead of wrapping: 400 x
  // -300 gives 480,000 bytes, and anything beyond a LONG is refused.
  const long long bytes = 4LL * info->bmiHeader.biWidth * std::llabs(static_cast<long long>(info->bmiHeader.biHeight));
  if (bytes <= 0 || bytes > 0x7FFFFFFF) return E_FAIL;
  request->cBuffers = 1;
  request->cbBuffer = static_cast<LONG>(bytes);
  ALLOCATOR_PROPERTIES actual;
  const HRESULT hr = allocator->SetProperties(request, &actual);
  if (FAILED(hr)) return hr;
  // An allocator may succeed and still grant less than was asked; such a buffer could not hold a
  // frame.
  return actual.cbBuffer < request->cbBuffer ? E_FAIL : S_OK;
}

HRESULT CTeletextOutputPin::OnThreadStartPlay() {
  {
    std::lock_guard guard(m_lock);
    m_streamTime = 0;
    m_firstFrame = true;
  }
  std::lock_guard pace(m_paceLock);
  m_stopping = false;
  m_paceStart = std::chrono::steady_clock::now();
  m_paceFrames = 0;
  return S_OK;
}

void CTeletextOutputPin::OnThreadStopRequest() {
  std::lock_guard pace(m_paceLock);
  // Set under the lock so that WaitForTurn cannot miss the wake-up between testing the flag and
  // going to sleep.
  m_stopping = true;
  m_paceWake.notify_all();
}

bool CTeletextOutputPin::WaitForTurn() {
  std::unique_lock pace(m_paceLock);
  // Frame 0 is due at once, frame 7 is due 700 ms after the start. A frame late by up to kLostPace
  // is not waited for, so the stream catches up.
  auto due = m_paceStart + kFramePeriod * m_paceFrames;
  if (std::chrono::steady_clock::now() - due > kLostPace) {
    m_paceStart = std::chrono::steady_clock::now();
    m_paceFrames = 0;
    due = m_paceStart;
  }
  ++m_paceFrames;
  // The wait answers false on reaching the due time, which means go on, and true on a stop.
  return !m_paceWake.wait_until(pace, due, [&] { return m_stopping || StopRequested(); });
}

HRESULT CTeletextOutputPin::FillBuffer(IMediaSample* sample) {
  if (!WaitForTurn()) return S_FALSE;
  CVBIInputPin* source = m_source.load();
  // Without a source the frame still keeps its pace, but gets no time stamp and does not advance
  // the stream time.
  if (!source) return S_OK;
  BYTE* buffer = nullptr;
  if (FAILED(sample->GetPointer(&buffer)) || !buffer) return S_OK;
  const LONG size = sample->GetSize();
  if (size <= 0) return S_OK;
  std::size_t written = 0;
  {
    // Released before the frame goes downstream, so a renderer may call Notify while it receives
    // the frame.
    std::lock_guard guard(m_lock);
    if (m_firstFrame) std::memset(buffer, 0, static_cast<std::size_t>(size));
    // True for rendered frames 0, 5, 10 and so on, about twice a second; the count runs on across
    // restarts.
    const bool timerDue = m_frameCount % 5 == 0;
    ++m_frameCount;
    written = source->RenderFrame(buffer, static_cast<std::size_t>(size), m_width.load(), m_height.load(), timerDue);
    REFERENCE_TIME start = m_streamTime;
    REFERENCE_TIME end = start + kTeletextFrameTime;
    m_streamTime = end;
    sample->SetTime(&start, &end);
    m_firstFrame = false;
  }
  sample->SetActualDataLength(static_cast<LONG>(written));
  sample->SetSyncPoint(TRUE);
  return S_OK;
}
