#include "playback/engine/video_clip.h"

#include "library/items/media_item_factory.h"

namespace {

// The element interface of a video item; the item itself when it has none
// (a null interface makes every forwarded call fail softly below).
IMediaElement* ElementOf(CMediaItem* item) { return dynamic_cast<IMediaElement*>(item); }

class CNoElement : public IMediaElement {
 public:
  int GetDuration() override { return 0; }
  int Seek(int) override { return 0; }
  int GetFrameInterval() override { return 0; }
  int GetAudioRate() override { return 0; }
  int SetOutputFormat(int, const COutputPreset*, int, int, int*, int*) override { return 0; }
  int GetOutputFormat(COutputPreset*) override { return 0; }
  int Prepare(int, int, int, int) override { return 0; }
  int GetPosition() override { return 0; }
  int RenderVideo(CBaseImage*, int*, BYTE*, int*, int*, int*) override { return -1; }
  int Close() override { return 1; }
  int GetFrameSize(int* width, int* height) override {
    if (width) *width = 0;
    if (height) *height = 0;
    return 0;
  }
  int GetClassCode() override { return 1; }
  int RenderNextFrame(int, CBaseImage*) override { return -1; }
  int GetAspect(int* x, int* y) override {
    if (x) *x = 0;
    if (y) *y = 0;
    return 0;
  }
};

// One instance serves all clips without an item, which works because it holds no state and is not
// owned by the clips.
CNoElement& NoElement() {
  static CNoElement none;
  return none;
}

}  // namespace

CVideoClip::CVideoClip(const std::string& path, int startMs, int durationMs)
    : CVideoClip(CreateMediaItem(path, startMs, durationMs, 1)) {}

// The base class is initialised before m_item, so the element is looked up while `item` still
// holds the object; the move that follows changes the owner but not the address.
CVideoClip::CVideoClip(std::unique_ptr<CMediaItem> item)
    : CItemElement(ElementOf(item.get()) ? ElementOf(item.get()) : &NoElement()), m_item(std::move(item)) {
  kind = kKindVideoClip;
  m_video = dynamic_cast<CMpegItem*>(m_item.get());
}

CVideoClip::~CVideoClip() {
  // The destructor body runs before the members are destroyed, so m_item still keeps the item
  // alive here.
  if (m_video) m_video->Close();
}

void CVideoClip::GetInfo(std::string* path, int* startMs, int* lengthMs, int* mediaId, int* width, int* height,
                         double* frameRate, int* streamChannels, int* audioRate, int* bits, int* channels) {
  COutputPreset format{};
  if (m_video) m_video->GetOutputFormat(&format);
  if (path) *path = m_item ? m_item->GetPath() : std::string();
  if (startMs) *startMs = m_item ? m_item->m_info.m_start : 0;
  if (lengthMs) *lengthMs = m_item ? m_item->m_info.m_length : 0;
  if (mediaId) *mediaId = m_item ? m_item->m_mediaId : -1;
  if (width) *width = static_cast<int>(format.width);
  if (height) *height = static_cast<int>(format.height);
  if (frameRate) *frameRate = format.frameRate;
  if (streamChannels) *streamChannels = format.streamChannels;
  if (audioRate) *audioRate = format.audioRate;
  if (bits) *bits = format.bits;
  if (channels) *channels = format.channels;
}

int CVideoClip::Seek(int ms) { return GetItem()->Seek(ms - start); }

int CVideoClip::Open(int mode, const COutputPreset* format, int startMs, int lengthMs, int* outStart,
                     int* outLength) {
  const int trimIn = m_item ? m_item->m_info.m_start : 0;
  int fileStart = 0;
  // From timeline time to file time: with a trim-in of 2000 and the clip at 5000, a startMs of
  // 6000 gives 3000 in the file. The start handed back has the trim-in taken off, so 3000 is
  // reported as 1000 into the clip.
  const int result = GetItem()->SetOutputFormat(mode, format, trimIn + startMs - start, lengthMs, &fileStart, outLength);
  if (outStart) *outStart = fileStart - trimIn;
  return result;
}

int CVideoClip::Start(int mode, int timeMs, int playMode, int flag) {
  // A time before the clip begins is taken as its beginning.
  return GetItem()->Prepare(mode, timeMs > start ? timeMs - start : 0, playMode, flag);
}

void CVideoClip::SetEffect(std::unique_ptr<IClipEffect> effect) {
  if (m_video) m_video->SetEffect(std::move(effect));
  // The state follows what the item really holds, so a null effect, or a clip without a video
  // item, gives -1. SetTitle does the same.
  effectState = m_video && m_video->GetEffect() ? 1 : -1;
}

IClipEffect* CVideoClip::GetEffect() { return m_video ? m_video->GetEffect() : nullptr; }

void CVideoClip::RemoveEffect() {
  if (m_video) m_video->RemoveEffect();
  effectState = -1;
}

void CVideoClip::SetTitle(std::unique_ptr<IClipTitle> title) {
  if (m_video) m_video->SetTitle(std::move(title));
  titleState = m_video && m_video->GetTitle() ? 1 : -1;
}

IClipTitle* CVideoClip::GetTitle() { return m_video ? m_video->GetTitle() : nullptr; }

void CVideoClip::RemoveTitle() {
  if (m_video) m_video->RemoveTitle();
  titleState = -1;
}

int CVideoClip::GetMediaId() { return m_item ? m_item->m_mediaId : -1; }

const char* CVideoClip::GetFilePath() { return m_item ? m_item->GetPath().c_str() : nullptr; }

void CVideoClip::SetTrim(int inMs, int lengthMs) {
  if (!m_video) return;
  const int old = m_video->m_info.m_start;
  m_video->m_info.m_start = inMs;
  m_video->m_info.m_length = lengthMs;
  m_video->m_info.m_duration = lengthMs;
  // Tells whether the latest call moved the trim-in; repeating the same start clears it again. The
  // reader is reset just for a moved start, so a change of length alone leaves it as it is.
  m_trimChanged = inMs != old;
  if (m_trimChanged) m_video->ResetReader();
}
