#pragma once
// CStillElement: a text card of its own (kind 4): a solid blue background
// (red 0, green 0, blue 200) with the card's title over it and its effect
// applied to the whole. CTextClip adds a background picture path and the
// picture loaded from it.

#include <memory>
#include <string>

#include "imaging/model/image_buffer.h"
#include "playback/engine/timeline_element.h"

class CStillElement : public CTimelineElement {
 public:
  CStillElement();
  ~CStillElement() override;

  int GetElapsed() const { return m_elapsed; }

  int Seek(int ms) override;
  int GetFrameInterval() override { return m_frameInterval; }
  // The interval a project file stores with the card.
  void SetFrameInterval(int ms) { m_frameInterval = ms; }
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
  int GetClassCode() override { return kClassText; }
  int GetCurrentFrame(CBaseImage* image) override;
  int GetAspectRatio(int* numerator, int* denominator) override;
  int IsStill() override { return 1; }

 protected:
  int m_elapsed = 0;
  COutputPreset m_ownFormat{};
  int m_mode = 0;
  int m_frameInterval = 40;
};

class CTextClip : public CStillElement {
 public:
  CTextClip();
  ~CTextClip() override;

  void SetBackgroundPath(const std::string& path) { m_backgroundPath = path; }
  const std::string& GetBackgroundPath() const { return m_backgroundPath; }
  // Loads the BMP file at the stored path; the image, or null.
  CImageBuffer* LoadBackgroundImage();

 private:
  std::string m_backgroundPath;
  std::unique_ptr<CImageBuffer> m_background;
};
