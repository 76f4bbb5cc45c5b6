#pragma once
// CSearchAnimation: the small animation that plays while a search waits to
// run, in the search panel's "Rect_Icon". It shows one frame of a strip of
// square frames laid side by side (the skin picture "MediaSearch", each
// frame as wide as the strip is high) and steps through them on a timer.
//
// Play(from, to, repeat): shows frame `from` and, when `to` differs, steps
// to `to` (-1: the last frame) and starts again at `from` while `repeat`
// (-1: without end) allows; Play(0, 0, 1) shows the first frame. Stop ends
// the stepping and keeps the frame shown. Without a strip nothing is drawn.
//
// UI thread only.

#include <memory>
#include <string_view>

#include "platform/ui/window/window.h"

class CImageBuffer;

constexpr UINT_PTR kSearchAnimationTimer = 1;
constexpr UINT kSearchAnimationPeriod = 100;

class CSearchAnimation : public CWindow {
 public:
  CSearchAnimation();
  ~CSearchAnimation() override;

  // Loads the strip (a skin picture name); false when there is none.
  bool Open(std::string_view pictureName);
  void Close();
  bool Play(int from, int to, int repeat);
  void Stop();

  bool IsPlaying() const { return m_playing; }
  int GetFrame() const { return m_frame; }
  int GetFrameCount() const;

 protected:
  void OnPaint(CDC& dc) override;
  void OnTimer(UINT_PTR id) override;
  void OnDestroy() override;

 private:
  std::unique_ptr<CImageBuffer> m_strip;
  int m_from = 0;
  int m_to = 0;
  int m_repeat = 0;
  int m_frame = 0;
  bool m_playing = false;
};
