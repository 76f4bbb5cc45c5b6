/*
 * Serves single pictures from an MPEG file as a COM object: Open keeps one reader for length, size
 * and frame rate, while GetFrame opens another on the same path for each picture it decodes. Until
 * Open has succeeded, and again after Close, the queries return E_FAIL. Frame count and seek time
 * both use the one stored rate, so they share a time base. One mutex guards reader, path and rate,
 * so calls from several threads run one after another.
 */
#include "components/authoring/frame_decoder.h"

#include <cmath>
#include <memory>
#include <mutex>
#include <string>

#include "idl/dvd_author.h"
#include "imaging/model/image_buffer.h"
#include "imaging/pixels/blit.h"
#include "mpeg/readers/mpeg_frame_reader.h"
#include "platform/com/server.h"

namespace {

class CLFrameDecoder final : public CComObjectBase<CLFrameDecoder, IFrameDecoder> {
 public:
  HRESULT Open(const char* path) override {
    if (!path || !*path) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(m_lock);
    // The new reader replaces the held one only after it has opened, so a failed Open leaves the
    // previous file, path and rate in use.
    auto reader = std::make_unique<CMpegFrameReader>();
    if (!reader->Open(path, 0, nullptr)) return E_FAIL;
    double fps = 0;
    // The rate must stay above zero because GetFrame divides by it.
    if (reader->GetFrameRate(fps) < 0 || fps <= 0) fps = 25.0;
    m_frameRate = fps;
    m_reader = std::move(reader);
    m_path = path;
    return S_OK;
  }
  HRESULT GetFrameCount(LONG* count) override {
    if (!count) return E_POINTER;
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_reader) return E_FAIL;
    *count = static_cast<LONG>(std::floor(m_reader->GetDurationMs() * m_frameRate / 1000.0));
    return S_OK;
  }
  HRESULT GetFrameSize(LONG* width, LONG* height) override {
    if (!width || !height) return E_POINTER;
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_reader) return E_FAIL;
    *width = m_reader->GetWidth();
    *height = m_reader->GetHeight();
    return S_OK;
  }
  HRESULT GetFrame(LONG frame, LONG width, LONG height, BYTE* pixels, LONG stride) override {
    if (!pixels || width <= 0 || height <= 0 || stride < width * 4 || frame < 0) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_reader) return E_FAIL;
    // A reader decodes from its position on: a fresh one for each frame.
    CMpegFrameReader reader;
    if (!reader.Open(m_path.c_str(), 0, nullptr)) return E_FAIL;
    int w = reader.GetWidth(), h = reader.GetHeight();
    reader.ChooseScale(w, h, true);
    CImageBuffer full(w, h, 32);
    // Rounds to the nearest millisecond: at 25 frames a second frame 10 gives 400, at 29.97 frame
    // 1 gives 33.
    const int ms = static_cast<int>(std::lround(frame * 1000.0 / m_frameRate));
    if (!reader.SetPositionMs(ms) || !reader.Decode(full)) return E_FAIL;
    CImageBuffer scaled(width, height, 32);
    if (BlitImage(scaled, nullptr, full, nullptr) == 0) return E_FAIL;
    std::int64_t rowBytes = 0;
    scaled.GetRowBytes(&rowBytes);
    // The reader gives full-range colours, as the menu artwork has them.
    // It leaves the fourth byte 0: a frame is opaque, and the menu pages
    // blend their scene pictures by it.
    for (LONG row = 0; row < height; ++row) {
      // Both row lengths are in bytes and may differ, so each side steps by its own; bytes past
      // width * 4 in the caller's row stay untouched.
      BYTE* to = pixels + static_cast<std::size_t>(row) * static_cast<std::size_t>(stride);
      const BYTE* from = scaled.GetBits() + static_cast<std::size_t>(row) * static_cast<std::size_t>(rowBytes);
      for (LONG x = 0; x < width; ++x) {
        for (int c = 0; c < 3; ++c) to[x * 4 + c] = from[x * 4 + c];
        to[x * 4 + 3] = 255;
      }
    }
    return S_OK;
  }
  HRESULT Close() override {
    std::lock_guard<std::mutex> lock(m_lock);
    m_reader.reset();
    m_path.clear();
    return S_OK;
  }

 private:
  std::mutex m_lock;
  std::unique_ptr<CMpegFrameReader> m_reader;
  std::string m_path;
  double m_frameRate = 25.0;
};

}  // namespace

HRESULT CreateLFrameDecoder(REFIID riid, void** out) { return CLFrameDecoder::Create(riid, out); }
