#pragma once
// ISlideShowWindow: the slide-show window as the picture pane and the
// full-screen presenter hold it. The slide show itself is built elsewhere
// and installs its maker; without a maker there is no slide-show window,
// and a show cannot be started (as for a show that cannot be built).
//
// UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/win/types.h"

class CWindow;

// What the running show reports to the window that shows it.
class ISlideShowOwner {
 public:
  virtual ~ISlideShowOwner() = default;
  // The show moved to the item at this index of its list.
  virtual void SlideShown(int index) = 0;
  // The mouse moved over a full-screen show: the tool bars come back.
  virtual void ShowToolBars() = 0;
  // The show asks to leave full screen (Esc on a full-screen show).
  virtual void LeaveFullScreen() = 0;
};

class ISlideShowWindow {
 public:
  virtual ~ISlideShowWindow() = default;

  // The window: a child in `rect` of the parent, or (null rect) a pop-up
  // over the whole screen owned by the parent. False when it cannot be
  // made.
  virtual bool Create(CWindow* parent, const RECT* rect) = 0;
  virtual CWindow* GetWindow() = 0;
  virtual void SetOwner(ISlideShowOwner* owner) = 0;
  // The media ids to show; fullScreen marks a full-screen show.
  virtual void SetItems(std::vector<std::int32_t> ids, bool fullScreen) = 0;
  // Builds the show; false when it cannot be built.
  virtual bool Prepare() = 0;
  virtual void ApplySettings() = 0;
  virtual void StartAt(int index) = 0;
  // Stops the show; with rewind it also goes back to its first slide.
  virtual void Stop(bool rewind) = 0;
  virtual void JumpTo(int index) = 0;
  // 1 longer, 0 shorter picture time.
  virtual void ChangeTime(bool longer) = 0;
  // Whether the picture time can be made shorter and longer.
  virtual void GetTimeButtonState(bool* decrease, bool* increase) const = 0;
  virtual void EffectSwitch() = 0;
  virtual void ResetEffectSwitched() = 0;
  // The driver's pause and music controls.
  virtual void PausePlayback() = 0;
  virtual void ResumePlayback() = 0;
  virtual void PauseMusic() = 0;
  virtual void StopMusic() = 0;
  // The settings dialog, modal over the parent; true when it ended with OK.
  virtual bool RunSettingsDialog(CWindow* parent) = 0;
};

using SlideShowWindowMaker = std::function<std::unique_ptr<ISlideShowWindow>()>;

// Installs the maker (an empty function removes it); returns the previous.
SlideShowWindowMaker SetSlideShowWindowMaker(SlideShowWindowMaker maker);
// A new slide-show window, or null when no maker is installed.
std::unique_ptr<ISlideShowWindow> MakeSlideShowWindow();
