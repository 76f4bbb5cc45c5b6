/*
 * Ties a codec to a caller's stream or to a file it opens itself, and finds the rectangle that
 * keeps a picture's display aspect. Closing only forgets a borrowed stream but also deletes an
 * owned one. The codec works through m_stream in both cases; m_ownedStream records what it must
 * free.
 */
#include "imaging/model/image_codec.h"

#include <algorithm>
#include <string>

#include "imaging/core/stream.h"
#include "imaging/model/image_fill.h"
#include "imaging/model/image_geometry.h"

// ---- CImageCodec ----------------------------------------------------------------

CImageCodec::CImageCodec() = default;

CImageCodec::~CImageCodec() = default;

bool CImageCodec::AttachStream(const char* path, int mode, CStream* stream) {
  CloseStream();
  if (stream) {
    m_stream = stream;
    return true;
  }
  if (!path || (mode != kCodecRead && mode != kCodecWrite)) return false;
  auto file = std::make_unique<CCrtFileStream>(std::string(path), mode);
  if (file->GetHandle() < 1) return false;
  m_ownedStream = std::move(file);
  m_stream = m_ownedStream.get();
  return true;
}

void CImageCodec::CloseStream() {
  m_stream = nullptr;
  m_ownedStream.reset();
}

bool CImageCodec::Finish() {
  // Close has to run before CloseStream deletes the file stream, or its result would be lost; a
  // borrowed stream counts as closed.
  const bool closed = m_ownedStream == nullptr || m_ownedStream->Close();
  CloseStream();
  return closed;
}

// ---- CAspectBox -----------------------------------------------------------------

CAspectBox::CAspectBox(CBaseImage& target, int sourceWidth, int sourceHeight, int aspectX,
                       int aspectY, int fillColor, bool stretch)
    : m_target(target) {
  const LONG w = target.GetWidth();
  const LONG h = target.GetHeight();
  m_rect = RECT{0, 0, w, h};
  if (aspectX == 0 || aspectY == 0) return;

  // Kept at 1 or more because the mapping below divides by it.
  const std::int64_t boxH =
      std::max<std::int64_t>(static_cast<std::int64_t>(aspectY) * w / aspectX, 1);
  RECT r{};
  if (stretch) {
    FitSizeScaled(sourceWidth, sourceHeight, w, static_cast<LONG>(boxH), &r);
  } else {
    FitSizeCentered(sourceWidth, sourceHeight, w, static_cast<LONG>(boxH), &r);
  }
  // For a 640 x 480 target and a 16 : 9 aspect, boxH is 360, so row 180 of the box lands on row
  // 240.
  r.top = static_cast<LONG>(static_cast<std::int64_t>(h) * r.top / boxH);
  r.bottom = static_cast<LONG>(static_cast<std::int64_t>(h) * r.bottom / boxH);
  m_rect = r;
  if (r.right - r.left == w && r.bottom - r.top == h) return;

  if (fillColor >= 0) {
    FillImageBorders(target, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     static_cast<DWORD>(fillColor));
  }
  m_view = std::make_unique<CImageView>(target, &m_rect);
}
