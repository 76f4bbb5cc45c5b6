#pragma once
// CMediaClip: a library picture on the timeline (kind 2). It is the
// picture's media item and a timeline element at once; the picture is
// loaded lazily, fitted into the frame, on the first frame after Start or
// Seek, and shows black when it cannot be loaded or the clip is fixed.
// Before Start gives it a size it reports 240 wide and 320 high. It takes
// no stream copy (Open with mode 1 fails). CPictureClip adds an auxiliary
// object of the storyboard's.

#include <memory>
#include <string>

#include "imaging/model/image_buffer.h"
#include "library/items/image_item.h"
#include "playback/engine/clip_auxiliary.h"
#include "playback/engine/timeline_element.h"

class CMediaClip : public CImageItem, public CTimelineElement {
 public:
  explicit CMediaClip(const std::string& path);
  ~CMediaClip() override;

  // The item's path and stored values; each output is optional.
  void GetInfo(std::string* path, int* width, int* height, int* mediaId, std::int64_t* fileSize);
  int GetElapsed() const { return m_elapsed; }

  int Seek(int ms) override;
  int GetFrameInterval() override { return m_frameInterval; }
  int GetAudioRate() override { return 44100; }
  int Open(int mode, const COutputPreset* format, int startMs, int lengthMs, int* outStart,
           int* outLength) override;
  int GetOutputFormat(COutputPreset* format) override;
  int Start(int mode, int timeMs, int playMode, int flag) override;
  int Update() override { return m_mode; }
  int RenderFrame(CBaseImage* frame, int* produced, BYTE* audio, int audioCapacity, int* audioBytes, int* reserved,
                  int* timeMs, int* unchanged, int* interval) override;
  int Close() override;
  int GetFrameSize(int* width, int* height) override;
  int GetClassCode() override { return kClassStill; }
  int GetCurrentFrame(CBaseImage* image) override;
  int GetAspectRatio(int* numerator, int* denominator) override;
  int IsStill() override { return 1; }
  int GetMediaId() override { return m_mediaId; }
  const char* GetFilePath() override { return GetPath().c_str(); }
  // The interval a project file stores with the clip.
  void SetFrameInterval(int ms) { m_frameInterval = ms; }

 private:
  void MakeCachedImage(int width, int height);

  int m_renderState = -1;
  int m_playMode = 0;
  std::unique_ptr<CImageBuffer> m_cached;
  int m_frameInterval = 40;
  int m_mode = 2;
  COutputPreset m_ownFormat{};
  COutputPreset m_outputFormat{};
  int m_loadFlag = 0;
  int m_elapsed = 0;
};

class CPictureClip : public CMediaClip {
 public:
  explicit CPictureClip(const std::string& path) : CMediaClip(path) {}
  void SetAuxiliary(std::unique_ptr<CClipAuxiliary> auxiliary) { m_auxiliary = std::move(auxiliary); }
  CClipAuxiliary* GetAuxiliary() const { return m_auxiliary.get(); }

 private:
  std::unique_ptr<CClipAuxiliary> m_auxiliary;
};
