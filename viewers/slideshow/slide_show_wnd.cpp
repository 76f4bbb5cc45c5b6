/*
 * Connects the window of a slide show to its driver: window messages become driver calls, and a
 * timer reports the driver's current element to the owner. The expected order is SetItems, Create,
 * Prepare, then StartAt, because Create reads the full-screen flag and Prepare needs both the ids
 * and the player window. A nonzero m_timerId is what marks the show as playing, and StartAt and
 * Stop both test it. Painting goes from the player's message through an invalidation to OnPaint,
 * which lends its DC to the player window. Picture time changes pass through the driver, which can
 * refuse them.
 */
#include "viewers/slideshow/slide_show_wnd.h"

#include <cstdlib>
#include <string>
#include <utility>

#include "idl/messages.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/window/messages.h"
#include "platform/win/message_box.h"
#include "playback/player/media_player.h"
#include "playback/player/player_window.h"
#include "viewers/slideshow/enjoy_setting_dialog.h"

CSlideShowWnd::CSlideShowWnd(std::function<CMediaLibrary*()> library, SSlideShowSettings settings,
                             std::string musicListPath, MusicProbe probe, SlideShowMusicPlayerMaker musicPlayers)
    : m_driver(std::make_unique<CSlideShowDriver>(std::move(musicListPath), std::move(probe), std::move(musicPlayers))),
      m_library(std::move(library)),
      m_settings(settings),
      m_servicesMaker(MakeProgramPlayerServices) {}

CSlideShowWnd::~CSlideShowWnd() {
  if (m_timerId != 0 && GetSafeHwnd() != nullptr) KillTimer(m_timerId);
  // Cleared before the window is destroyed: Stop, called from OnDestroy, then returns at once and
  // does not reach the driver that the next step deletes.
  m_timerId = 0;
  // The driver's player stops before the window it shows in goes.
  m_driver.reset();
  if (GetSafeHwnd() != nullptr) DestroyWindow();
}

bool CSlideShowWnd::Create(CWindow* parent, const RECT* rect) {
  m_parent = parent;
  const RECT screen = GetScreenRectOf(parent);
  BOOL made = FALSE;
  // A null rect gives a pop-up of the screen's size even when m_fullScreen is false.
  if (m_fullScreen || rect == nullptr) {
    made = CWindow::Create(parent, WS_POPUP, screen);
  } else {
    made = CWindow::Create(parent, WS_CHILD, *rect);
  }
  if (!made) return false;
  SetBackgroundColor(RGB(0, 0, 0));
  RECT client{};
  GetClientRect(&client);
  m_playerWindow = std::make_shared<CPlayerWindow>(GetSafeHwnd(), GetSafeHwnd());
  m_playerWindow->SetClientSize(static_cast<int>(client.right - client.left),
                                static_cast<int>(client.bottom - client.top));
  // The show renders at the size of its window: the screen's in full
  // screen, the picture pane's area inside it.
  m_driver->SetShowSize(static_cast<int>(client.right - client.left), static_cast<int>(client.bottom - client.top));
  return true;
}

void CSlideShowWnd::SetItems(std::vector<std::int32_t> ids, bool fullScreen) {
  m_fullScreen = fullScreen;
  m_ids = std::move(ids);
}

// False without ids or before Create has made the player window. The factory captures the window
// and the services maker by value, so it does not depend on this object's members when the driver
// calls it.
bool CSlideShowWnd::Prepare() {
  if (!m_driver || m_ids.empty() || !m_playerWindow) return false;
  CMediaLibrary* library = m_library ? m_library() : nullptr;
  std::shared_ptr<CPlayerWindow> window = m_playerWindow;
  ServicesMaker services = m_servicesMaker;
  const bool built = m_driver->BuildShow(library, m_ids, [window, services](CTimelineElement* engine) {
    return std::make_unique<CMediaPlayer>(engine, 2, services(window));
  });
  const int beyond = m_driver->GetItemsBeyondTimeline();
  if (beyond > 0) {
    const int items = static_cast<int>(m_ids.size());
    // The text gets the number of items kept and the total: with 10 items and 3 beyond the
    // timeline, 7 and 10. It is shown whether or not the build succeeded.
    MessageBox(GetSafeHwnd(), SlideShowItemsBeyondTimelineText(items - beyond, items), "", MB_OK | MB_ICONEXCLAMATION);
  }
  return built;
}

void CSlideShowWnd::ApplySettings() {
  const int pictureMs = Setting(m_settings.pictureTime, 5000);
  if (!m_driver->ApplySettings(Setting(m_settings.transition, 0) != 0, Setting(m_settings.effect, 1) != 0,
                               Setting(m_settings.text, 0) != 0, pictureMs)) {
    // The show plays on at the picture time it had.
    MessageBox(GetSafeHwnd(), SlideShowPictureTimeTooLongText(pictureMs, m_driver->GetElementCount()), "",
               MB_OK | MB_ICONEXCLAMATION);
  }
}

// Does nothing while a show is playing; JumpTo is the way to move then. m_lastIndex is set first
// so that the first timer tick does not report the starting element as a change.
void CSlideShowWnd::StartAt(int index) {
  if (m_timerId != 0) return;
  m_lastIndex = index;
  JumpTo(index);
  m_timerId = SetTimer(kSlideShowIndexTimer, kSlideShowIndexTimerMs);
  // Over the whole screen the show takes the keys (Esc, the steps).
  if (m_fullScreen && IsWindowVisible()) SetFocus();
}

// Returns early when nothing is playing, so a second Stop, such as the one from OnDestroy after
// Esc, has no effect.
void CSlideShowWnd::Stop(bool rewind) {
  if (m_timerId == 0) return;
  KillTimer(m_timerId);
  m_timerId = 0;
  m_driver->StopPlayback(rewind);
}

void CSlideShowWnd::JumpTo(int index) { m_driver->JumpTo(index); }

void CSlideShowWnd::GetTimeButtonState(bool* decrease, bool* increase) const {
  const int time = Setting(m_settings.pictureTime, 5000);
  const bool transitions = Setting(m_settings.transition, 0) != 0;
  if (increase != nullptr) *increase = time < kSlideShowLongestPictureTime;
  // The lower limit depends on transitions: at 3000 ms the time can still be decreased without
  // them, but not with them. ChangeTime applies the same lower limits.
  if (decrease != nullptr) *decrease = transitions ? time > 3000 : time > 1000;
}

void CSlideShowWnd::ChangeTime(bool longer) {
  if (m_settings.pictureTime == nullptr) return;
  int time = *m_settings.pictureTime;
  const bool transitions = Setting(m_settings.transition, 0) != 0;
  if (longer) {
    if (time > kSlideShowLongestPictureTime - 1) return;
    time += 1000;
  } else {
    if ((transitions && time <= 3000) || (!transitions && time <= 1000)) return;
    time -= 1000;
  }
  // The driver is asked before the setting is written, so a refused time leaves the stored value
  // and the show in agreement.
  if (!m_driver->SetPictureDuration(time, true)) {
    MessageBox(GetSafeHwnd(), SlideShowPictureTimeTooLongText(time, m_driver->GetElementCount()), "",
               MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  *m_settings.pictureTime = time;
}

// Toggles between the plain show and the one the settings describe. Playback is stopped before the
// show is changed, and the seek comes after it so that it lands in the changed show. The flag
// flips last, since it selects the branch.
void CSlideShowWnd::EffectSwitch() {
  m_driver->StopPlayback(false);
  if (!m_effectSwitched) {
    m_driver->ApplyPlainShow();
  } else {
    m_driver->ApplyFullShow(Setting(m_settings.transition, 0) != 0, Setting(m_settings.effect, 1) != 0,
                            Setting(m_settings.text, 0) != 0);
  }
  m_driver->SeekToElement(m_driver->GetReseekElement());
  m_effectSwitched = !m_effectSwitched;
}

void CSlideShowWnd::PausePlayback() { m_driver->PausePlayback(); }
void CSlideShowWnd::ResumePlayback() { m_driver->ResumePlayback(); }
void CSlideShowWnd::PauseMusic() { m_driver->PauseMusic(); }
void CSlideShowWnd::StopMusic() { m_driver->StopMusic(); }

bool CSlideShowWnd::RunSettingsDialog(CWindow* parent) {
  if (m_dialogRunner) return m_dialogRunner(parent, *m_driver, m_settings);
  CEnjoySettingDialog dialog(*m_driver, m_settings);
  return dialog.DoModal(parent) == IDOK;
}

LRESULT CSlideShowWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The player's request only marks the client area invalid; the drawing happens in OnPaint, where
  // there is a DC to lend.
  if (message == WM_PLAYER_PAINT) {
    InvalidateRect(nullptr, FALSE);
    return 0;
  }
  return CWindow::WindowProc(message, wParam, lParam);
}

void CSlideShowWnd::OnDestroy() {
  CWindow::OnDestroy();
  Stop(false);
  // A separate call because Stop does nothing when no show is playing. The driver is tested
  // because the destructor resets it before it destroys the window.
  if (m_driver) m_driver->StopMusic();
}

void CSlideShowWnd::OnPaint(CDC& dc) {
  if (!m_playerWindow || !m_driver || m_driver->GetPlayer() == nullptr) {
    CWindow::OnPaint(dc);
    return;
  }
  // The DC is lent only for this paint and taken back right after, so the player window keeps no
  // pointer to a DC whose paint is over.
  m_playerWindow->SetPaintDC(&dc);
  m_driver->Paint();
  m_playerWindow->SetPaintDC(nullptr);
}

// The player paints the whole client area.
BOOL CSlideShowWnd::OnEraseBkgnd(CDC& /*dc*/) { return FALSE; }

void CSlideShowWnd::OnTimer(UINT_PTR id) {
  if (id != kSlideShowIndexTimer || m_timerId == 0) {
    CWindow::OnTimer(id);
    return;
  }
  const int index = m_driver->GetCurrentIndex();
  // A negative index is not reported and m_lastIndex keeps its value, so the owner hears only of a
  // change to a real element.
  if (index < 0 || index == m_lastIndex) return;
  m_lastIndex = index;
  if (m_owner != nullptr) m_owner->SlideShown(index);
}

void CSlideShowWnd::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  switch (vk) {
    case VK_ESCAPE:
      if (m_fullScreen) {
        // The show stops before the owner is told, so the timer no longer runs while the owner
        // leaves full screen.
        Stop(false);
        if (m_owner != nullptr) m_owner->LeaveFullScreen();
      }
      break;
    case VK_SPACE:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_RIGHT:
    case VK_DOWN:
      m_driver->Next();
      break;
    case VK_END:
      m_driver->Last();
      break;
    case VK_HOME:
      m_driver->First();
      break;
    case VK_LEFT:
    case VK_UP:
      m_driver->Previous();
      break;
    default:
      break;
  }
  CWindow::OnKeyDown(vk, repeat, flags);
}

void CSlideShowWnd::OnLButtonDown(UINT flags, POINT point) {
  m_driver->Next();
  CWindow::OnLButtonDown(flags, point);
}

void CSlideShowWnd::OnRButtonDown(UINT flags, POINT point) {
  m_driver->Previous();
  CWindow::OnRButtonDown(flags, point);
}

void CSlideShowWnd::OnMouseMove(UINT flags, POINT point) {
  // Distance is measured per axis from the last point that counted, not from the previous move, so
  // slow movement adds up. From (50, 50), a move to (55, 55) does nothing and one to (56, 50)
  // shows the bars. The initial (-100, -100) lets the first move inside the window pass.
  if (m_fullScreen && m_owner != nullptr &&
      (std::abs(point.x - m_toolBarPoint.x) > kSlideShowToolBarMove ||
       std::abs(point.y - m_toolBarPoint.y) > kSlideShowToolBarMove)) {
    m_toolBarPoint = point;
    m_owner->ShowToolBars();
  }
  CWindow::OnMouseMove(flags, point);
}

void CSlideShowWnd::OnSize(UINT type, int cx, int cy) {
  // Both checks are needed because a size message can come while Create is still making the
  // window, before there is a player window or a player.
  if (m_playerWindow) m_playerWindow->SetClientSize(cx, cy);
  if (m_driver && m_driver->GetPlayer() != nullptr) m_driver->GetPlayer()->InvalidateBorders();
  CWindow::OnSize(type, cx, cy);
}
