/*
 * Draws a title over one clip frame at a time by way of a temporary image, and passes text, colour
 * and font settings on to a renderer it owns. SetTiming supplies the duration and interval from
 * which DrawOnFrame picks the title's time; until it is called both are 0. Once Destroy has run,
 * the setters do nothing, the getters return 0, null or an empty string, and drawing leaves the
 * target as it was.
 */
#include "playback/titles/clip_title.h"

#include "imaging/model/base_image.h"
#include "imaging/model/image_buffer.h"
#include "imaging/pixels/blit.h"

CClipTitle::CClipTitle(int style) : m_renderer(std::make_unique<CTitleRenderer>()) {
  m_renderer->SetStyle(style);
  // Clip frames are shown at 4:3, square pixels or not.
  m_renderer->SetFrameDisplayAspect(kClipFrameAspectX, kClipFrameAspectY);
}

CClipTitle::~CClipTitle() = default;

void CClipTitle::SetTiming(int durationMs, int frameIntervalMs) {
  m_duration = durationMs;
  m_interval = frameIntervalMs;
}

void CClipTitle::DrawOnFrame(CBaseImage& source, CBaseImage& target, int ms) { DrawOnFrame(&source, &target, ms); }

// Returns 1 also when the renderer is gone or the temporary has no pixels; the target and
// m_lastDrawOk then keep what they had, so the result tells only that neither pointer was null.
int CClipTitle::DrawOnFrame(CBaseImage* source, CBaseImage* target, int ms) {
  if (source == nullptr || target == nullptr) return 0;
  if (!m_renderer) return 1;
  const int bits = target->IsYuvFormat() ? 32 : target->GetBitsPerPixel();
  CImageBuffer temporary(source->GetWidth(), source->GetHeight(), bits);
  if (temporary.GetBits() == nullptr) return 1;
  temporary.Clear();
  BlitImage(temporary, nullptr, *source, nullptr);
  // The sum is widened so that a large ms cannot overflow. With a duration of 5000 and an interval
  // of 40, ms 4959 gives 4999 and is drawn as it is, while ms 4960 gives 5000 and is drawn at
  // 5000.
  const long long next = static_cast<long long>(ms) + m_interval;
  const int t = next < m_duration ? ms : m_duration;
  m_lastDrawOk = m_renderer->DrawOnFrame(temporary, t, m_duration);
  BlitImage(*target, nullptr, temporary, nullptr);
  return 1;
}

void CClipTitle::ReleaseCache() {
  if (m_renderer) m_renderer->ReleaseLineImages();
}

void CClipTitle::Destroy() { m_renderer.reset(); }

bool CClipTitle::SetTextLine(const char* text, int index) {
  return text != nullptr && m_renderer && m_renderer->SetTextLine(text, index);
}
const char* CClipTitle::GetTextLine(int index) const { return m_renderer ? m_renderer->GetTextLine(index) : nullptr; }
void CClipTitle::SetTextColor(COLORREF color) {
  if (m_renderer) m_renderer->SetTextColor(color);
}
COLORREF CClipTitle::GetTextColor() const { return m_renderer ? m_renderer->GetTextColor() : 0; }
void CClipTitle::GetTextColor(COLORREF* color) const {
  if (color != nullptr) *color = GetTextColor();
}
void CClipTitle::SetBackColor(COLORREF color) {
  if (m_renderer) m_renderer->SetBackColor(color);
}
COLORREF CClipTitle::GetBackColor() const { return m_renderer ? m_renderer->GetBackColor() : 0; }
int CClipTitle::GetStyle() const { return m_renderer ? m_renderer->GetStyle() : 0; }
void CClipTitle::SetFontFamily(const std::string& family) {
  if (m_renderer) m_renderer->SetFontFamily(family);
}
std::string CClipTitle::GetFontFamily() const { return m_renderer ? m_renderer->GetFontFamily() : std::string(); }
void CClipTitle::SetFontStyle(int fontStyle) {
  if (m_renderer) m_renderer->SetFontStyle(fontStyle);
}
int CClipTitle::GetFontStyle() const { return m_renderer ? m_renderer->GetFontStyle() : 0; }
void CClipTitle::SetAlignment(int alignment) {
  if (m_renderer) m_renderer->SetAlignment(alignment);
}
int CClipTitle::GetAlignment() const { return m_renderer ? m_renderer->GetAlignment() : 0; }
void CClipTitle::SetFontSize(float size) {
  if (m_renderer) m_renderer->SetFontSize(size);
}
float CClipTitle::GetFontSize() const { return m_renderer ? m_renderer->GetFontSize() : 0.0f; }
