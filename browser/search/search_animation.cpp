/*
 * Steps through the square frames of a picture strip on a window timer. Open loads the strip and
 * must come before Play, which sets the range and starts the timer; OnTimer then moves m_frame and
 * OnPaint draws the matching square. Stop halts the timer but leaves the frame, while Close also
 * drops the strip.
 */
#include "browser/search/search_animation.h"

#include "imaging/display/gdi_bridge.h"
#include "imaging/model/image_buffer.h"
#include "platform/ui/gdi/dc.h"
#include "skin/pages/skin_resources.h"

CSearchAnimation::CSearchAnimation() = default;
CSearchAnimation::~CSearchAnimation() = default;

bool CSearchAnimation::Open(std::string_view pictureName) {
  Close();
  m_strip = LoadSkinImage(pictureName);
  // Rejecting a strip that is empty or narrower than one frame keeps the division in GetFrameCount
  // valid and its result at least 1.
  if (m_strip && (m_strip->GetHeight() < 1 || m_strip->GetWidth() < m_strip->GetHeight())) m_strip.reset();
  m_frame = 0;
  if (GetSafeHwnd() != nullptr) Invalidate();
  return m_strip != nullptr;
}

void CSearchAnimation::Close() {
  Stop();
  m_strip.reset();
}

int CSearchAnimation::GetFrameCount() const {
  // A strip of 320 by 32 has 10 frames; a remainder too narrow for a frame is ignored.
  return m_strip ? static_cast<int>(m_strip->GetWidth() / m_strip->GetHeight()) : 0;
}

bool CSearchAnimation::Play(int from, int to, int repeat) {
  const int count = GetFrameCount();
  if (count == 0) return false;
  // The end is settled first because the start is checked against it. With 10 frames, (-1, -1)
  // becomes 0 to 9, and (5, 2) becomes 0 to 2.
  if (to < 0 || to >= count) to = count - 1;
  if (from < 0 || from > to) from = 0;
  m_from = from;
  m_to = to;
  m_repeat = repeat;
  m_frame = from;
  m_playing = from != to;
  if (GetSafeHwnd() != nullptr) {
    if (m_playing) {
      SetTimer(kSearchAnimationTimer, kSearchAnimationPeriod);
    } else {
      // A single frame needs no steps, so a timer left from an earlier Play is ended.
      KillTimer(kSearchAnimationTimer);
    }
    Invalidate();
  }
  return true;
}

void CSearchAnimation::Stop() {
  m_playing = false;
  if (GetSafeHwnd() != nullptr) KillTimer(kSearchAnimationTimer);
}

void CSearchAnimation::OnTimer(UINT_PTR id) {
  if (id != kSearchAnimationTimer) {
    CWindow::OnTimer(id);
    return;
  }
  // A timer message already queued can still arrive after Stop.
  if (!m_playing) return;
  if (m_frame < m_to) {
    ++m_frame;
  } else if (m_repeat < 0 || m_repeat > 1) {
    // The value counts whole passes: frames 0 to 2 with repeat 2 show 0, 1, 2, 0, 1, 2 and stop. 0
    // and 1 both give one pass, and a negative value is not counted down.
    if (m_repeat > 1) --m_repeat;
    m_frame = m_from;
  } else {
    Stop();
  }
  Invalidate();
}

void CSearchAnimation::OnPaint(CDC& dc) {
  if (!m_strip) return;
  const int side = static_cast<int>(m_strip->GetHeight());
  const RECT source{m_frame * side, 0, (m_frame + 1) * side, side};
  DrawImageToDC(m_strip.get(), dc, 0, 0, &source);
}

void CSearchAnimation::OnDestroy() {
  // Stops while the window handle still exists, since KillTimer needs it.
  Stop();
  CWindow::OnDestroy();
}
