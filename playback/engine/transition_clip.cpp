/*
 * Plays a transition as a timeline element of its own. Open takes the format and gets the
 * following clip running, Start sets the frame interval, and each RenderFrame blends the two
 * images the engine supplied and steps m_elapsed on by one interval. Seek sets m_elapsed from a
 * timeline time and moves both neighbouring clips to the same time.
 */
#include "playback/engine/transition_clip.h"

#include "imaging/model/image_buffer.h"
#include "imaging/pixels/blit.h"

CTransitionClip::CTransitionClip(int type) : m_type(type), m_transition(CreateTransition(type)) {}

CTransitionClip::~CTransitionClip() = default;

int CTransitionClip::Open(int mode, const COutputPreset* format, int, int, int*, int*) {
  if (mode == 1 || format == nullptr) return 0;
  m_format = *format;
  if (nextClip != nullptr) {
    int nextMode = 0;
    // Mode 0 is tried first and mode 2 when that fails; the clip is then started in the mode that
    // opened.
    if (nextClip->Open(0, &m_format, 0, -1, nullptr, nullptr) == 0) {
      nextMode = 2;
      if (nextClip->Open(2, &m_format, 0, -1, nullptr, nullptr) == 0) return 0;
    }
    if (nextClip->Start(nextMode, 0, 1, m_flag) == 0) return 0;
  }
  m_mode = 0;
  return 1;
}

int CTransitionClip::GetOutputFormat(COutputPreset* format) {
  if (format == nullptr) return 0;
  *format = m_format;
  format->sourceKind = kClassTransition;
  return 1;
}

int CTransitionClip::Start(int, int, int, int flag) {
  m_elapsed = 0;
  // A rate near zero would make the division below useless, so 25 takes its place and gives 40 ms.
  // A rate of 30 gives 33, the fraction being cut off.
  if (m_format.frameRate < 0.1) m_format.frameRate = 25.0;
  m_frameInterval = static_cast<int>(1000.0 / m_format.frameRate);
  m_flag = flag;
  return 1;
}

int CTransitionClip::Seek(int ms) {
  // The unsigned comparison also refuses times before the start. For 500 ms from 2500, 2499 gives
  // -1, which becomes huge and fails, while 3000 is still accepted.
  if (static_cast<unsigned>(ms - start) > static_cast<unsigned>(duration)) return 0;
  for (CTimelineElement* clip : {prevClip, nextClip}) {
    if (clip == nullptr) continue;
    COutputPreset format;
    if (clip->GetOutputFormat(&format) == 0 || clip->Seek(ms) == 0) return 0;
  }
  m_elapsed = ms - start;
  return 1;
}

int CTransitionClip::GetFrameSize(int* width, int* height) {
  COutputPreset format = m_format;
  if (prevClip != nullptr && prevClip->kind == kKindVideoClip) prevClip->GetOutputFormat(&format);
  else if (nextClip != nullptr && nextClip->kind == kKindVideoClip) nextClip->GetOutputFormat(&format);
  if (width) *width = static_cast<int>(format.width);
  if (height) *height = static_cast<int>(format.height);
  return 1;
}

int CTransitionClip::NextProgress() const {
  int span = duration - m_frameInterval;
  // A transition of one frame interval or less has one frame: the whole
  // change.
  if (span < 1) return 0x10000;
  // With 500 ms and a 40 ms interval the span is 460: 230 gives 0x8000, and 460 or later gives
  // 0x10000.
  const int elapsed = m_elapsed > span ? span : m_elapsed;
  return static_cast<int>(static_cast<double>(elapsed) / span * 0x10000);
}

int CTransitionClip::RenderFrame(CBaseImage* frame, int* produced, BYTE*, int, int* audioBytes, int*, int*, int*,
                                 int*) {
  int span = duration - m_frameInterval;
  if (span < 1) span = 1;
  if (m_elapsed > span) m_elapsed = span;
  if (m_transition && frame != nullptr && m_from != nullptr && m_to != nullptr)
    m_transition->Apply(m_from, m_to, frame, NextProgress());
  m_elapsed += m_frameInterval;
  if (produced) *produced = frame ? 1 : 0;
  if (audioBytes) *audioBytes = 0;
  return 1;
}

int CTransitionClip::GetCurrentFrame(CBaseImage* image) {
  if (image == nullptr) return -1;
  if (m_from == nullptr) return -1;
  CImageBuffer temporary(m_from->GetWidth(), m_from->GetHeight(), m_from->GetBitsPerPixel());
  // Blending transitions leave the fourth byte of a 32-bit pixel as the
  // frame held it: start from a cleared frame, not from whatever the
  // allocation held.
  temporary.Clear();
  RenderFrame(&temporary, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
  BlitImage(*image, nullptr, temporary, nullptr);
  // RenderFrame has stepped on by one interval; stepping back lets the next played frame come at
  // its proper progress.
  m_elapsed -= m_frameInterval;
  return 1;
}

int CTransitionClip::GetAspectRatio(int* numerator, int* denominator) {
  if (numerator) *numerator = 0;
  if (denominator) *denominator = 0;
  return 1;
}
