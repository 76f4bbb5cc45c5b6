/*
 * Hosts the player control and stands between it, the device window and the full-screen presenter.
 * Control events arrive in OnControlEvent, update the cached position, chapter and stream values,
 * and go on to whichever target Target() picks; media keys take a similar route through
 * OnAppCommand. CreatePlayer has to succeed before OpenSource can start a disc. The cursor timer
 * is shared by OnSize, the mouse-move event and OnTimer, and m_cursorHidden records whether this
 * window still has a hide to undo.
 */
#include "capture/dvd/popup_playback_wnd.h"

#include <QGuiApplication>
#include <QScreen>

#include "capture/base/optical_drive_list.h"
#include "platform/ui/window/messages.h"
#include "platform/ui/window/show_cursor.h"

namespace {

// Reads an argument as a long whatever integer type the event used; a missing argument or another
// type gives 0.
long PlaybackArgLong(const std::vector<CComVariant>& args, std::size_t i) {
  if (i >= args.size()) return 0;
  switch (args[i].vt) {
    case VT_I4: return args[i].lVal;
    case VT_UI4: return static_cast<long>(args[i].ulVal);
    case VT_I8: return static_cast<long>(args[i].llVal);
    case VT_BOOL: return args[i].boolVal != 0 ? 1 : 0;
    default: return 0;
  }
}

}  // namespace

CPopUpPlayBackBK::CPopUpPlayBackBK(IDvdPlaybackOwner* owner, DvdPlaybackServices services)
    : m_owner(owner), m_services(std::move(services)) {
  m_screenSize = [] {
    // Without a primary screen the size is 0 x 0, which OnSize does not take for full screen.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize size = screen != nullptr ? screen->geometry().size() : QSize(0, 0);
    return SIZE{size.width(), size.height()};
  };
  m_cursorPos = [] { return GetCursorPos(); };
}

CPopUpPlayBackBK::~CPopUpPlayBackBK() {
  // The sink is this object, so it is detached before the members start to go.
  if (m_player) m_player->SetEventSink(nullptr);
  // The display count outlives this window, so a hide still in force has to be undone here.
  if (m_cursorHidden) ShowCursorAgain();
}

IDvdPlaybackTarget* CPopUpPlayBackBK::Target() {
  // While a presenter is set, its bar is the target even when that is null; there is no fallback
  // to the owner. Callers therefore test the result.
  if (m_presenter != nullptr) return m_presenter->GetDvdBar();
  return m_owner;
}

void CPopUpPlayBackBK::CreatePlayer(CComPtr<IDravionX> control) {
  if (m_player) return;
  auto player = std::make_unique<CDravionX>();
  RECT client{};
  GetClientRect(&client);
  const DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN;
  const BOOL made = control ? player->Create(std::move(control), "DvdPlayBack", style, client, this, kDvdPlayerControlId)
                            : player->Create("DvdPlayBack", style, client, this, kDvdPlayerControlId);
  // A failed creation leaves m_player null, so a later call can try again.
  if (!made) return;
  player->ShowWindow(SW_HIDE);
  player->SetEventSink(this);
  // Ownership is settled before the raw pointer is handed out. The drive list and the owner only
  // borrow it, and the control is enabled once both have it.
  m_player = std::move(player);
  if (m_services.driveList != nullptr) m_services.driveList->SetPlayer(m_player.get());
  if (m_owner != nullptr) m_owner->SetPlayer(m_player.get());
  m_player->EnablePlayer(TRUE);
}

BOOL CPopUpPlayBackBK::OpenSource(const std::string& path) {
  // The path is kept even when there is no control or the source turns out not to be playable.
  m_sourcePath = path;
  if (m_player && !path.empty()) {
    const int kind = m_player->CheckSource(path);
    switch (kind) {
      case 0: case 1: case 6: case 7: case 8: case 9: case 10: case 12:
        // A disc still playing or paused is stopped before its path is replaced.
        if (m_player->GetStatus(kDxStatusPlayState) != kDxStopped) m_player->Stop();
        m_player->SetSourcePath(path);
        m_player->OpenDisc();
        m_player->Play();
        break;
      default:
        // Nothing playable there: the tree's item for it goes.
        if (m_services.removeSelectedDvdItem) m_services.removeSelectedDvdItem();
        break;
    }
  }
  // Runs in every case, so the buttons are refreshed after a refused source too.
  SourceChanged(FALSE);
  return TRUE;
}

void CPopUpPlayBackBK::Play() {
  if (m_owner != nullptr) m_owner->PlaySource();
  if (IDvdPlaybackTarget* target = Target()) target->UpdateButtons(FALSE);
}

void CPopUpPlayBackBK::SourceChanged(BOOL forget) {
  if (forget) m_sourcePath.clear();
  if (IDvdPlaybackTarget* target = Target()) target->UpdateButtons(forget);
}

void CPopUpPlayBackBK::SetPresenter(IDvdFullScreenPresenter* presenter) {
  m_presenter = presenter;
  // SetFolderSource reaches the bar only while a presenter is set, so a value set earlier is
  // handed over here. Ejecting makes no sense for a folder, hence the negation.
  if (m_presenter != nullptr && m_presenter->GetDvdBar() != nullptr)
    m_presenter->GetDvdBar()->SetEjectEnabled(!m_folderSource);
}

void CPopUpPlayBackBK::ExitFullScreen() {
  if (m_presenter == nullptr) return;
  m_presenter->Restore();
  // Cleared before the owner refreshes, so that Target() and IsFullScreen already answer for the
  // windowed state.
  m_presenter = nullptr;
  if (m_owner != nullptr) {
    m_owner->RefreshPosition();
    m_owner->UpdateButtons(FALSE);
  }
}

void CPopUpPlayBackBK::ToggleFullScreen() {
  if (m_presenter != nullptr) {
    ExitFullScreen();
  } else if (m_owner != nullptr) {
    m_owner->EnterFullScreen();
  }
}

void CPopUpPlayBackBK::GetPosition(long* elapsed, long* total) const {
  if (elapsed != nullptr) *elapsed = m_elapsed;
  if (total != nullptr) *total = m_total;
}

void CPopUpPlayBackBK::SetFolderSource(bool folder) {
  m_folderSource = folder;
  if (m_presenter != nullptr && m_presenter->GetDvdBar() != nullptr)
    m_presenter->GetDvdBar()->SetEjectEnabled(!folder);
}

void CPopUpPlayBackBK::OnControlEvent(int id, const std::vector<CComVariant>& args) {
  IDvdPlaybackTarget* target = Target();
  switch (id) {
    case kDxEventChapter:
      m_chapter = static_cast<int>(PlaybackArgLong(args, 0));
      // The preferred languages are tried at each chapter until each took once.
      if (m_audioPending && m_owner != nullptr) m_audioPending = !m_owner->ApplyPreferredAudio();
      if (m_subtitlePending && m_owner != nullptr) m_subtitlePending = !m_owner->ApplyPreferredSubtitle();
      if (target != nullptr) target->OnChapterChanged(m_chapter);
      break;
    case kDxEventTime:
      m_elapsed = PlaybackArgLong(args, 0);
      m_total = PlaybackArgLong(args, 1);
      if (m_owner != nullptr) m_owner->SetDuration(m_total);
      if (target != nullptr) target->OnTimeChanged(m_elapsed, m_total);
      break;
    case kDxEventSubtitle:
      // Stored one higher than the event's value: 0 becomes entry 1, and -1 becomes entry 0.
      m_subtitleEntry = static_cast<int>(PlaybackArgLong(args, 0)) + 1;
      break;
    case kDxEventAudioStream:
      m_audioStream = static_cast<int>(PlaybackArgLong(args, 0));
      break;
    case kDxEventActivity:
      if (m_presenter != nullptr) {
        if (IDvdFullScreenBar* bar = m_presenter->GetDvdBar()) bar->ShowBar();
      } else if (m_owner != nullptr && m_owner->IsTitlePaneVisible()) {
        // Toggled only when visible, so activity on the picture closes the pane and does not open
        // it.
        m_owner->ToggleTitlePane();
      }
      break;
    case kDxEventPlayState:
      // "No source" comes only when the control gave up reading the disc.
      if (PlaybackArgLong(args, 0) == kDxNoSource && m_owner != nullptr) m_owner->OnDiscUnreadable();
      if (target != nullptr) target->UpdateButtons(FALSE);
      break;
    case kDxEventFullScreen:
      ToggleFullScreen();
      break;
    case kDxEventVolume:
      if (target != nullptr) target->OnVolumeChanged(PlaybackArgLong(args, 0));
      break;
    case kDxEventMute:
      // Only the low byte is passed on: 0x101 arrives as 1.
      if (target != nullptr) target->OnMuteChanged(static_cast<int>(PlaybackArgLong(args, 0) & 0xFF));
      break;
    case kDxEventMouseMove:
      if (m_presenter != nullptr) {
        if (m_cursorHidden) ShowCursorAgain();
        // Setting the same timer id again restarts the wait, so the cursor stays while the mouse
        // keeps moving.
        SetTimer(kDvdCursorTimer, kDvdCursorHideMs);
      }
      break;
    default:
      break;  // the other events are received and ignored
  }
}

BOOL CPopUpPlayBackBK::OnAppCommand(LPARAM lParam) {
  // The command is in the high word, whose top four bits name the input device and are masked off:
  // 0x8005 gives 5.
  const int command = static_cast<int>((static_cast<DWORD>(lParam) >> 16) & 0xFFF);
  IDvdPlaybackTarget* target = Target();
  switch (command) {
    case APPCOMMAND_VOLUME_MUTE:
      if (target != nullptr) target->ToggleMute();
      return TRUE;
    case APPCOMMAND_VOLUME_DOWN:
      if (target != nullptr) target->StepVolume(false);
      return TRUE;
    case APPCOMMAND_VOLUME_UP:
      if (target != nullptr) target->StepVolume(true);
      return TRUE;
    case APPCOMMAND_MEDIA_NEXTTRACK:
      if (target != nullptr) target->NextChapter();
      return TRUE;
    case APPCOMMAND_MEDIA_PREVIOUSTRACK:
      if (target != nullptr) target->PreviousChapter();
      return TRUE;
    case APPCOMMAND_MEDIA_STOP:
      if (target != nullptr) target->Stop();
      return TRUE;
    case APPCOMMAND_MEDIA_PLAY_PAUSE: {
      // Without a control the state is -1. Pausing happens only for kDxPlaying; a stopped or
      // paused disc goes to Play.
      const long state = m_player ? m_player->GetStatus(kDxStatusPlayState) : -1;
      if (state != kDxPlaying) {
        Play();
      } else if (target != nullptr) {
        target->Pause();
      }
      return TRUE;
    }
    case APPCOMMAND_MEDIA_PLAY:
      Play();
      return TRUE;
    case APPCOMMAND_MEDIA_PAUSE:
      if (target != nullptr) target->Pause();
      return TRUE;
    case APPCOMMAND_MEDIA_FAST_FORWARD:
      if (target != nullptr) target->StepForward();
      return TRUE;
    case APPCOMMAND_MEDIA_REWIND:
      if (target != nullptr) target->StepReverse();
      return TRUE;
    default:
      return FALSE;
  }
}

LRESULT CPopUpPlayBackBK::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ERASEBKGND) return TRUE;  // the control covers the whole client area
  if (message == WM_APPCOMMAND) return OnAppCommand(lParam);
  if (message == WM_CONTEXTMENU && m_owner != nullptr) {
    m_owner->ShowContextMenu(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    return 0;
  }
  // The owner is offered the key as a digit first and as a menu key only if it declines; a key
  // refused twice goes on to the base class.
  if (message == WM_KEYDOWN && m_owner != nullptr &&
      (m_owner->OnDigitKey(static_cast<UINT>(wParam)) || m_owner->OnMenuKey(static_cast<UINT>(wParam)))) {
    return 0;
  }
  return CWindow::WindowProc(message, wParam, lParam);
}

void CPopUpPlayBackBK::OnSize(UINT type, int cx, int cy) {
  CWindow::OnSize(type, cx, cy);
  if (cx != 0 && cy != 0 && m_player && m_player->GetSafeHwnd() != nullptr) m_player->MoveWindow(0, 0, cx, cy, TRUE);
  const SIZE screen = m_screenSize ? m_screenSize() : SIZE{0, 0};
  // Full screen is recognised by size alone, for example 1920 x 1080 on a screen of that size,
  // without asking the presenter. The cx test keeps an unknown 0 x 0 screen from matching an empty
  // window.
  if (cx == screen.cx && cy == screen.cy && cx != 0) {
    SetTimer(kDvdCursorTimer, kDvdCursorHideMs);
  } else {
    KillTimer(kDvdCursorTimer);
    if (m_cursorHidden) ShowCursorAgain();
  }
}

void CPopUpPlayBackBK::OnMove(int x, int y) {
  CWindow::OnMove(x, y);
  // A child window gets no move message of its own when its parent moves, so the control is told
  // here.
  if (m_player && m_player->GetSafeHwnd() != nullptr)
    m_player->SendMessage(WM_MOVE, static_cast<WPARAM>(x), static_cast<LPARAM>(y));
}

void CPopUpPlayBackBK::OnTimer(UINT_PTR id) {
  if (id != kDvdCursorTimer) {
    CWindow::OnTimer(id);
    return;
  }
  // This return and the one below leave the timer running, so the check is repeated at the next
  // tick instead of being given up.
  if (m_menuOpen) return;
  if (m_presenter != nullptr) {
    if (IDvdFullScreenBar* bar = m_presenter->GetDvdBar()) {
      const RECT r = bar->GetBarScreenRect();
      const POINT p = m_cursorPos ? m_cursorPos() : POINT{-1, -1};
      // Right and bottom are exclusive: for a bar from 0 to 100, x = 99 is on it and x = 100 is
      // not.
      if ((p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) || bar->IsDialogOpen()) return;
    }
  }
  KillTimer(kDvdCursorTimer);
  HideCursorNow();
}

void CPopUpPlayBackBK::ShowCursorAgain() {
  // Up until the display count is 0 or more (other hiders may count too).
  // Only a cursor this window hid is shown, so the count never drifts up.
  for (int i = 0; i < 1000 && ::ShowCursor(TRUE) < 0; ++i) {
  }
  m_cursorHidden = false;
}

// ShowCursor returns the new display count, and the cursor disappears below 0: from a count of 1,
// two calls pass through 0 to -1. The limit of 1000 ends the loop if the count does not fall.
void CPopUpPlayBackBK::HideCursorNow() {
  for (int i = 0; i < 1000 && ::ShowCursor(FALSE) >= 0; ++i) {
  }
  m_cursorHidden = true;
}
