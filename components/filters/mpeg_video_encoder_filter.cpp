/*
 * Turns RGB24 and RGB32 frames into planar 4:2:0 pictures and sends them on; the pictures leave
 * uncompressed, with the coding settings attached to the output media type. SetValue has to store
 * a picture size first, since the output pin offers no type until then. The input pin's handlers
 * check the type and pass each sample to Encode, which converts it either straight into the output
 * pin's buffer or into m_picture, sent by Deliver. m_format is shared by the settings, the offered
 * type, the buffer size and the conversion.
 */
#include "components/filters/mpeg_video_encoder_filter.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "components/filters/bgra_planar_conversion.h"
#include "components/filters/filter_call_log.h"
#include "components/filters/filter_media.h"
#include "components/filters/filter_pins.h"
#include "idl/recorder_filters.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

// Reads four bytes at a byte offset in the machine's own byte order; memcpy because the block need
// not be aligned for a 32-bit read.
std::int32_t BlockInt(const BYTE* block, std::size_t offset) {
  std::int32_t value = 0;
  std::memcpy(&value, block + offset, 4);
  return value;
}

class CMpegVideoEncoderFilter final : public CBaseFilter, public IRyxSetValue {
 public:
  CMpegVideoEncoderFilter() : CBaseFilter(CLSID_RyxMpegVideoEncoder) {
    m_input = static_cast<CRecorderInputPin*>(AddPin(std::make_unique<CRecorderInputPin>(
        this, u"Input",
        CRecorderInputPin::Handlers{[this](const AM_MEDIA_TYPE& mt) { return CheckInput(mt); },
                                    [this](CRecorderInputPin*, IMediaSample* s) { return Encode(s); },
                                    [this](CRecorderInputPin*) { return m_output->DeliverEndOfStream(); }})));
    m_output = static_cast<CRecorderOutputPin*>(AddPin(std::make_unique<CRecorderOutputPin>(
        this, u"Output",
        CRecorderOutputPin::Handlers{[this](AM_MEDIA_TYPE* mt) { return OutputType(mt); },
                                     [this] { return static_cast<LONG>(m_format.width * m_format.height * 3 / 2); },
                                     2})));
  }
  ~CMpegVideoEncoderFilter() override { sws_freeContext(m_scaler); }

  CORVALA_FORWARD_UNKNOWN

  HRESULT SetValue(DWORD id, LONG_PTR value) override {
    if (id == 3843) {
      // The value is a pointer here, not a number; the block must hold at least 372 bytes, because
      // the log reads the field at 368.
      const BYTE* block = reinterpret_cast<const BYTE*>(value);
      if (!block) return E_POINTER;
      std::string text;
      static constexpr std::size_t kOffsets[] = {308, 312, 316, 320, 324, 328, 332, 336, 340, 344, 348, 352, 360,
                                                 364, 368};
      for (std::size_t offset : kOffsets) {
        text += (text.empty() ? "" : ",") + std::to_string(offset) + ":" + std::to_string(BlockInt(block, offset));
      }
      LogFilterCall("MpegVideoEncoder", id, "{" + text + "}");
      std::lock_guard<std::recursive_mutex> guard(StateLock());
      const std::int32_t width = BlockInt(block, 320), height = BlockInt(block, 324);
      // Both sides must be even because 4:2:0 keeps one chroma sample per 2x2 pixels. The check
      // comes before the first write to m_format, so a refused block leaves the earlier settings
      // in force.
      if (width < 16 || height < 16 || width > 4096 || height > 4096 || (width & 1) || (height & 1)) {
        return E_INVALIDARG;
      }
      m_format.width = width;
      m_format.height = height;
      m_format.bitRateKbps = BlockInt(block, 332);
      m_format.frameRateCode = BlockInt(block, 316);
      m_format.gopSize = BlockInt(block, 348);
      m_format.referenceDistance = BlockInt(block, 352);
      m_format.vbvBufferSize = BlockInt(block, 340);
      m_format.videoFormat = BlockInt(block, 308);
      m_format.mpegVersion = m_format.vbvBufferSize == 20 ? 1 : 2;
      // In 100-ns units: 400000 is 40 ms, 25 frames a second; 333667 is about 29.97 and serves
      // every other code. OutputType prefers the input's own frame time when it has one.
      m_format.frameDuration = m_format.frameRateCode == 3 ? 400000 : 333667;
      return S_OK;
    }
    LogFilterCall("MpegVideoEncoder", id, value);
    return S_OK;
  }

 protected:
  void* QueryExtraInterface(REFIID riid) override {
    // The cast picks the IRyxSetValue base before the pointer becomes void*; with two bases, the
    // filter's plain address could point at the wrong one.
    return riid == IID_RyxMpegVideoConfig ? static_cast<IRyxSetValue*>(this) : nullptr;
  }

 private:
  HRESULT CheckInput(const AM_MEDIA_TYPE& mt) {
    if (RecorderFilterRefusalSet() == kRefuseVideoInput) return S_FALSE;
    if (mt.majortype != MEDIATYPE_Video || mt.formattype != FORMAT_VideoInfo) return S_FALSE;
    if (mt.subtype != MEDIASUBTYPE_RGB32 && mt.subtype != MEDIASUBTYPE_RGB24) return S_FALSE;
    const auto* info = mt.FormatAs<VIDEOINFOHEADER>();
    if (!info || info->bmiHeader.biWidth <= 0 || info->bmiHeader.biHeight == 0) return S_FALSE;
    return S_OK;
  }

  HRESULT OutputType(AM_MEDIA_TYPE* mt) {
    if (m_format.width == 0) return VFW_S_NO_MORE_ITEMS;
    *mt = AM_MEDIA_TYPE{};
    mt->majortype = MEDIATYPE_Video;
    mt->subtype = MEDIASUBTYPE_RyxPlanar420;
    mt->formattype = FORMAT_RyxMpegVideoSettings;
    mt->lSampleSize = static_cast<ULONG>(m_format.width * m_format.height * 3 / 2);
    // Works on a copy, so the connected input's frame time goes into the offered type without
    // changing the stored settings.
    RyxMpegVideoFormat format = m_format;
    if (m_input->IsConnected()) {
      const auto* info = m_input->CurrentMediaType().FormatAs<VIDEOINFOHEADER>();
      if (info && info->AvgTimePerFrame > 0) format.frameDuration = info->AvgTimePerFrame;
    }
    mt->SetFormat(format);
    return S_OK;
  }

  HRESULT Encode(IMediaSample* sample) {
    const auto* info = m_input->CurrentMediaType().FormatAs<VIDEOINFOHEADER>();
    if (!info || !m_output->IsConnected()) return E_UNEXPECTED;
    const int srcWidth = info->bmiHeader.biWidth;
    const int srcHeight = std::abs(info->bmiHeader.biHeight);
    const int bytesPerPixel = info->bmiHeader.biBitCount / 8;
    // Rows are padded to whole 32-bit words: 18 pixels of 24 bits are 432 bits, which rounds up to
    // 14 words or 56 bytes, 2 of them padding.
    const int stride = ((srcWidth * info->bmiHeader.biBitCount + 31) / 32) * 4;
    if (sample->GetActualDataLength() < stride * srcHeight) return E_INVALIDARG;
    BYTE* pixels = nullptr;
    sample->GetPointer(&pixels);
    const int width = m_format.width, height = m_format.height;
    m_picture.resize(static_cast<std::size_t>(width * height * 3 / 2));
    // A bottom-up image (positive height) is read from its last row up.
    const bool bottomUp = info->bmiHeader.biHeight > 0;
    // With the start on the last row in memory and a negative stride, both converters below walk
    // upwards and write the picture's top row first.
    const std::uint8_t* top = bottomUp ? pixels + static_cast<std::ptrdiff_t>(stride) * (srcHeight - 1) : pixels;
    if (bytesPerPixel == 4 && srcWidth == width && srcHeight == height && width % 2 == 0 && height % 2 == 0) {
      // The movie's own frames: converted in one pass, without the scaler
      // (a general filter of every row and column) and its copies.
      // Straight into the buffer delivered downstream when it holds the
      // picture.
      const auto pictureSize = static_cast<LONG>(width * height * 3 / 2);
      CComPtr<IMediaSample> delivery;
      const HRESULT hr = m_output->GetDeliveryBuffer(&delivery.p);
      if (FAILED(hr)) return hr;
      BYTE* target = nullptr;
      delivery->GetPointer(&target);
      const bool direct = target && delivery->GetSize() >= pictureSize;
      SPlanarPicture out;
      out.y = direct ? target : m_picture.data();
      // The three planes lie end to end: at 720x576, U starts at byte 414720, V at 518400, and the
      // picture ends at 622080.
      out.u = out.y + width * height;
      out.v = out.u + width * height / 4;
      out.yStride = width;
      out.chromaStride = width / 2;
      ConvertBgraToPlanar420(top, bottomUp ? -stride : stride, width, height, out);
      if (!direct) {
        delivery.Release();
        return Deliver(sample);
      }
      REFERENCE_TIME start = 0, end = 0;
      // Only S_OK counts as timed; any other result sends the picture on with no time at all.
      const bool timed = sample->GetTime(&start, &end) == S_OK;
      delivery->SetActualDataLength(pictureSize);
      delivery->SetTime(timed ? &start : nullptr, timed ? &end : nullptr);
      delivery->SetSyncPoint(TRUE);
      return m_output->Deliver(delivery);
    }
    // Keeps the context while sizes and formats stay the same and otherwise frees it and makes
    // another, so m_scaler must take the returned pointer each time.
    m_scaler = sws_getCachedContext(m_scaler, srcWidth, srcHeight, bytesPerPixel == 4 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24,
                                    width, height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!m_scaler) return E_FAIL;
    std::uint8_t* planes[3] = {m_picture.data(), m_picture.data() + width * height,
                               m_picture.data() + width * height + width * height / 4};
    const int strides[3] = {width, width / 2, width / 2};
    const std::uint8_t* in[1] = {top};
    const int inStride[1] = {bottomUp ? -stride : stride};
    sws_scale(m_scaler, in, inStride, 0, srcHeight, planes, strides);
    return Deliver(sample);
  }

  HRESULT Deliver(IMediaSample* sample) {
    REFERENCE_TIME start = 0, end = 0;
    const bool timed = sample->GetTime(&start, &end) == S_OK;
    return DeliverBytes(m_output, m_picture.data(), static_cast<LONG>(m_picture.size()), timed ? &start : nullptr,
                        timed ? &end : nullptr, true);
  }

  CRecorderInputPin* m_input = nullptr;
  CRecorderOutputPin* m_output = nullptr;
  RyxMpegVideoFormat m_format;
  SwsContext* m_scaler = nullptr;
  std::vector<std::uint8_t> m_picture;
};

}  // namespace

HRESULT CreateMpegVideoEncoderFilter(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  // The local reference keeps the filter alive through the query and is dropped on return, whether
  // the query succeeds or not.
  CComPtr<IBaseFilter> filter(new CMpegVideoEncoderFilter());
  return filter->QueryInterface(riid, out);
}
