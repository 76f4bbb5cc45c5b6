/*
 * Draws frames that need no source file, timed by one clock, m_elapsed. Open stores the format and
 * derives the frame interval from it, Start sets the clock to zero, and Seek sets it relative to
 * the element's place on the timeline. RenderFrame draws for the current clock value and then
 * moves it on by one interval, so successive calls give successive frames.
 */
#include "playback/engine/still_element.h"

#include "imaging/codecs/image_files.h"
#include "imaging/model/image_fill.h"
#include "imaging/pixels/blit.h"

namespace {

// The card's background: red 0, green 0, blue 200.
constexpr DWORD kCardColor = 0x0000C8;

}  // namespace

CStillElement::CStillElement() { kind = kKindStill; }

CStillElement::~CStillElement() = default;

int CStillElement::Open(int mode, const COutputPreset* format, int, int, int*, int*) {
  if (mode == 1 || format == nullptr) return 0;
  m_mode = 0;
  m_ownFormat = *format;
  m_ownFormat.sourceKind = kClassText;
  if (m_ownFormat.frameRate < 0.1) m_ownFormat.frameRate = 25.0;
  // The fraction is cut off: 25 fps gives 40 ms, 29.97 fps gives 33.
  m_frameInterval = static_cast<int>(1000.0 / m_ownFormat.frameRate);
  return 1;
}

int CStillElement::GetOutputFormat(COutputPreset* format) {
  if (format == nullptr) return 0;
  *format = m_ownFormat;
  return 1;
}

int CStillElement::Start(int mode, int, int, int) {
  m_mode = mode;
  if (m_ownFormat.width == 0 || m_ownFormat.height == 0) {
    m_ownFormat.width = 240;
    m_ownFormat.height = 320;
  }
  m_elapsed = 0;
  return 1;
}

int CStillElement::Seek(int ms) {
  m_elapsed = ms - start;
  return 1;
}

int CStillElement::RenderFrame(CBaseImage* frame, int* produced, BYTE*, int, int* audioBytes, int*, int*, int*,
                               int*) {
  if (audioBytes) *audioBytes = 0;
  if (produced) *produced = 0;
  if (frame == nullptr) return 0;
  // The card is composed apart from the caller's frame because the effect reads one image and
  // writes another.
  CImageBuffer temporary(frame->GetWidth(), frame->GetHeight(), frame->GetBitsPerPixel());
  FillImageRect(temporary, 0, 0, temporary.GetWidth(), temporary.GetHeight(), kCardColor);
  if (IClipTitle* title = GetTitle()) {
    // The last frame shows the title at its very end: with 40 ms frames and a duration of 1000,
    // the frame at 960 is drawn as 1000.
    const int at = m_elapsed + m_frameInterval >= duration ? duration : m_elapsed;
    title->DrawOnFrame(temporary, temporary, at);
  }
  if (IClipEffect* effect = GetEffect()) effect->Apply(temporary, *frame, m_elapsed);
  else BlitImage(*frame, nullptr, temporary, nullptr);
  if (produced) *produced = static_cast<int>(frame->GetImageSize());
  m_elapsed += m_frameInterval;
  return 1;
}

int CStillElement::Close() {
  m_elapsed = 0;
  if (IClipTitle* title = GetTitle()) title->ReleaseCache();
  if (IClipEffect* effect = GetEffect()) effect->End();
  return 1;
}

int CStillElement::GetFrameSize(int* width, int* height) {
  const bool sized = m_ownFormat.width != 0 && m_ownFormat.height != 0;
  if (width) *width = sized ? static_cast<int>(m_ownFormat.width) : 240;
  if (height) *height = sized ? static_cast<int>(m_ownFormat.height) : 320;
  return 1;
}

int CStillElement::GetCurrentFrame(CBaseImage* image) {
  if (image == nullptr) return -1;
  RenderFrame(image, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
  // RenderFrame has moved the clock on; stepping back lets the next call draw this same frame
  // again.
  m_elapsed -= m_frameInterval;
  return 1;
}

int CStillElement::GetAspectRatio(int* numerator, int* denominator) {
  if (numerator) *numerator = 0;
  if (denominator) *denominator = 0;
  return 1;
}

CTextClip::CTextClip() = default;

CTextClip::~CTextClip() = default;

CImageBuffer* CTextClip::LoadBackgroundImage() {
  // The clip owns the image, so a pointer returned earlier dies with the next load.
  m_background = LoadBmpFile(m_backgroundPath.c_str(), -1, nullptr);
  return m_background.get();
}
