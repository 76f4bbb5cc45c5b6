// The playing side of the timeline engine: opening, starting, seeking and
// rendering one output frame and its sound at a time.

#include "imaging/model/base_image.h"
#include "playback/engine/timeline_engine.h"

int CTimelineEngine::GetFrameInterval() {
  double rate = m_outputFormat.frameRate;
  if (rate <= 1.0) rate = 25.0;
  return 1000 / static_cast<int>(rate);
}

int CTimelineEngine::GetAudioRate() { return m_playMode == 1 ? m_outputFormat.audioRate : m_audioRate; }

int CTimelineEngine::Open(int, const COutputPreset* format, int, int, int*, int*) {
  if (format != nullptr) m_outputFormat = *format;
  return 1;
}

int CTimelineEngine::GetOutputFormat(COutputPreset* format) {
  if (format == nullptr) return 0;
  *format = m_outputFormat;
  return 1;
}

int CTimelineEngine::Seek(int) { return 0; }
int CTimelineEngine::Start(int, int, int, int) { return 0; }
int CTimelineEngine::Update() { return 0; }
int CTimelineEngine::RenderFrame(CBaseImage*, int*, BYTE*, int, int*, int*, int*, int*, int*) { return -1; }
int CTimelineEngine::Close() { return 1; }
int CTimelineEngine::GetFrameSize(int* width, int* height) {
  if (width) *width = static_cast<int>(m_outputFormat.width);
  if (height) *height = static_cast<int>(m_outputFormat.height);
  return 1;
}
int CTimelineEngine::GetCurrentFrame(CBaseImage* image) { return image == nullptr ? -1 : 0; }
int CTimelineEngine::GetAspectRatio(int* numerator, int* denominator) {
  if (numerator) *numerator = 0;
  if (denominator) *denominator = 0;
  return 0;
}
