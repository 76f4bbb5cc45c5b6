#pragma once
// CClipTitle: a title timed to its clip. The timeline calls it once per
// frame; it draws the renderer's title at the time into the clip, holding
// the last frames (those within one frame interval of the end) at the
// title's duration so that the closing state of every style is shown.

#include <memory>
#include <string>

#include "library/items/clip_services.h"
#include "platform/win/types.h"
#include "playback/titles/title_renderer.h"

class CBaseImage;

class CClipTitle : public IClipTitle {
 public:
  // A renderer of the style (0..36); duration and interval 0.
  explicit CClipTitle(int style);
  ~CClipTitle() override;

  // IClipTitle.
  void SetTiming(int durationMs, int frameIntervalMs) override;
  void DrawOnFrame(CBaseImage& source, CBaseImage& target, int ms) override;
  void ReleaseCache() override;

  // The source drawn through a temporary of its size at the destination's
  // depth, the title drawn on it at t = ms while ms + interval is below the
  // duration, else at the duration, and the result copied into the
  // destination. 0 when either image is null, else 1.
  int DrawOnFrame(CBaseImage* source, CBaseImage* target, int ms);
  // Whether the last draw rendered every line.
  bool LastDrawSucceeded() const { return m_lastDrawOk; }

  // Deletes the renderer; the forwarders then do nothing.
  void Destroy();
  CTitleRenderer* GetRenderer() { return m_renderer.get(); }

  int GetDuration() const { return m_duration; }
  int GetFrameInterval() const { return m_interval; }

  // Forwarders to the renderer. A null text is ignored.
  bool SetTextLine(const char* text, int index);
  const char* GetTextLine(int index) const;
  void SetTextColor(COLORREF color);
  COLORREF GetTextColor() const;
  void GetTextColor(COLORREF* color) const;
  void SetBackColor(COLORREF color);
  COLORREF GetBackColor() const;
  int GetStyle() const;
  void SetFontFamily(const std::string& family);
  std::string GetFontFamily() const;
  void SetFontStyle(int fontStyle);
  int GetFontStyle() const;
  void SetAlignment(int alignment);
  int GetAlignment() const;
  void SetFontSize(float size);
  float GetFontSize() const;

 private:
  std::unique_ptr<CTitleRenderer> m_renderer;
  int m_duration = 0;
  int m_interval = 0;
  bool m_lastDrawOk = true;
};
