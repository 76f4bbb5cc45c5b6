#pragma once
// CSlideShowWnd: the window a slide show plays in, inside the picture pane
// (a hidden child over the picture) or full screen (a pop-up of the
// screen's size). It owns the show's driver, gives it the media ids, starts
// and stops it, turns keys and clicks into steps, follows the shown element
// with a 200 ms timer (the owner's strip selects the item), and edits the
// picture time and the effect switch.
//
// Keys: Space, Page Up, Page Down, Right and Down next; Left and Up back;
// Home the first, End the last; Esc (full screen only) leaves full screen.
// Left click next, right click back. Over a full-screen show a mouse move of
// more than 5 pixels from the last point that showed them (over this show)
// brings back the tool bars.
//
// A show whose pictures and videos together would last longer than the
// timeline holds tells the user so in a message box: the items beyond it
// are left out of the show, and a picture time that would pass it is not
// taken (the show plays on at the time it had).
//
// UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/window/window.h"
#include "viewers/picture/slide_show_window.h"
#include "viewers/slideshow/slide_show_driver.h"

class CMediaLibrary;
class CPlayerWindow;
struct PlayerServices;

// The settings of the show (the application's record; changed in place).
struct SSlideShowSettings {
  int* pictureTime = nullptr;  // ms per picture
  int* transition = nullptr;   // 1: transitions
  int* effect = nullptr;       // 1: effects
  int* text = nullptr;         // 1: captions
};

inline constexpr UINT_PTR kSlideShowIndexTimer = 1;
inline constexpr UINT kSlideShowIndexTimerMs = 200;
inline constexpr int kSlideShowLongestPictureTime = 99000;
inline constexpr int kSlideShowToolBarMove = 5;

class CSlideShowWnd : public CWindow, public ISlideShowWindow {
 public:
  // The media come from `library` (looked up each time: the library may
  // change while the program runs); the music list from `musicListPath`.
  CSlideShowWnd(std::function<CMediaLibrary*()> library, SSlideShowSettings settings, std::string musicListPath,
                MusicProbe probe = nullptr, SlideShowMusicPlayerMaker musicPlayers = nullptr);
  ~CSlideShowWnd() override;

  // ISlideShowWindow.
  bool Create(CWindow* parent, const RECT* rect) override;
  CWindow* GetWindow() override { return this; }
  void SetOwner(ISlideShowOwner* owner) override { m_owner = owner; }
  void SetItems(std::vector<std::int32_t> ids, bool fullScreen) override;
  bool Prepare() override;
  void ApplySettings() override;
  void StartAt(int index) override;
  void Stop(bool rewind) override;
  void JumpTo(int index) override;
  void ChangeTime(bool longer) override;
  void GetTimeButtonState(bool* decrease, bool* increase) const override;
  void EffectSwitch() override;
  void ResetEffectSwitched() override { m_effectSwitched = false; }
  void PausePlayback() override;
  void ResumePlayback() override;
  void PauseMusic() override;
  void StopMusic() override;
  bool RunSettingsDialog(CWindow* parent) override;

  CSlideShowDriver* GetDriver() const { return m_driver.get(); }
  bool IsFullScreen() const { return m_fullScreen; }
  bool IsPlaying() const { return m_timerId != 0; }
  bool IsEffectSwitched() const { return m_effectSwitched; }
  int GetLastIndex() const { return m_lastIndex; }
  const std::vector<std::int32_t>& GetItems() const { return m_ids; }
  // The services the show's player runs on (tests put in their own).
  using ServicesMaker = std::function<PlayerServices(std::shared_ptr<CPlayerWindow>)>;
  void SetPlayerServicesMaker(ServicesMaker maker) { m_servicesMaker = std::move(maker); }
  // The dialog run by RunSettingsDialog (tests answer it).
  using DialogRunner = std::function<bool(CWindow* parent, CSlideShowDriver& driver, SSlideShowSettings settings)>;
  void SetDialogRunner(DialogRunner runner) { m_dialogRunner = std::move(runner); }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  void OnDestroy() override;
  void OnPaint(CDC& dc) override;
  BOOL OnEraseBkgnd(CDC& dc) override;
  void OnTimer(UINT_PTR id) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnRButtonDown(UINT flags, POINT point) override;
  void OnMouseMove(UINT flags, POINT point) override;
  void OnSize(UINT type, int cx, int cy) override;

 private:
  int Setting(int* field, int fallback) const { return field != nullptr ? *field : fallback; }

  std::unique_ptr<CSlideShowDriver> m_driver;
  std::function<CMediaLibrary*()> m_library;
  SSlideShowSettings m_settings;
  bool m_fullScreen = false;
  CWindow* m_parent = nullptr;
  ISlideShowOwner* m_owner = nullptr;
  std::vector<std::int32_t> m_ids;
  int m_lastIndex = 0;
  UINT_PTR m_timerId = 0;
  bool m_effectSwitched = false;
  std::shared_ptr<CPlayerWindow> m_playerWindow;
  // Where the mouse last brought the tool bars back over this show.
  POINT m_toolBarPoint{-100, -100};
  ServicesMaker m_servicesMaker;
  DialogRunner m_dialogRunner;
};
