#pragma once
// CVideoClip: a video file on the timeline (kind 1), over the video media
// item it owns. Every contract operation goes to the item's element
// interface with times moved between the timeline and the file: the clip
// starts at `start` on the timeline and at its trim-in in the file. The
// item keeps the clip's effect and title.

#include <memory>
#include <string>

#include "library/items/mpeg_item.h"
#include "playback/engine/clip_auxiliary.h"
#include "playback/engine/item_element.h"

class CVideoClip : public CItemElement {
 public:
  // The item is made by CreateMediaItem (path, startMs, durationMs, 1); a
  // path that gives no video item leaves the clip without one (IsValid).
  CVideoClip(const std::string& path, int startMs, int durationMs);
  ~CVideoClip() override;

  bool IsValid() const { return m_video != nullptr; }
  CMpegItem* GetVideoItem() const { return m_video; }
  bool IsTrimChanged() const { return m_trimChanged; }
  void SetAuxiliary(std::unique_ptr<CClipAuxiliary> auxiliary) { m_auxiliary = std::move(auxiliary); }

  // Path, three stored values and the format; each output is optional.
  void GetInfo(std::string* path, int* startMs, int* lengthMs, int* mediaId, int* width, int* height,
               double* frameRate, int* streamChannels, int* audioRate, int* bits, int* channels);

  int Seek(int ms) override;
  int Open(int mode, const COutputPreset* format, int startMs, int lengthMs, int* outStart,
           int* outLength) override;
  int Start(int mode, int timeMs, int playMode, int flag) override;

  void SetEffect(std::unique_ptr<IClipEffect> effect) override;
  IClipEffect* GetEffect() override;
  void RemoveEffect() override;
  void SetTitle(std::unique_ptr<IClipTitle> title) override;
  IClipTitle* GetTitle() override;
  void RemoveTitle() override;
  int GetMediaId() override;
  const char* GetFilePath() override;
  void SetTrim(int inMs, int lengthMs) override;

 private:
  explicit CVideoClip(std::unique_ptr<CMediaItem> item);

  std::unique_ptr<CMediaItem> m_item;
  CMpegItem* m_video = nullptr;
  bool m_trimChanged = false;
  std::unique_ptr<CClipAuxiliary> m_auxiliary;
};
