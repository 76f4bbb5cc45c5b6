/*
 * Plays one media file in a page with a picture area and a control bar below it. OnCreate makes
 * the item from the path and picks the player: the music player for audio, else the video file
 * player with a child window of its own, else a preview player over the item's element. If none
 * can be made, the page still opens, with m_player null. The player reports back by messages,
 * which WindowProc turns into the position text, the playing flag and a repaint.
 */
#include "viewers/video/video_play_page.h"

#include <algorithm>
#include <cstdio>

#include "components/media/haldor_video_framework.h"
#include "idl/messages.h"
#include "imaging/display/gdi_bridge.h"
#include "library/items/audio_item.h"
#include "library/items/media_element.h"
#include "library/items/media_item.h"
#include "library/items/media_item_factory.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/gdi_types.h"
#include "platform/ui/window/messages.h"
#include "playback/engine/item_element.h"
#include "playback/player/media_player.h"
#include "playback/player/player_window.h"
#include "playback/players/music_players.h"
#include "playback/players/haldor_video_player.h"

// Whole seconds, rounded down: 65500 ms of 130000 ms gives "1:05 / 2:10". Minutes do not roll over
// into hours, so an hour reads "60:00", and a duration of 0 or less reads "0:00".
std::string FormatPlayPosition(unsigned positionMs, int durationMs) {
  const unsigned position = positionMs / 1000;
  const unsigned duration = durationMs > 0 ? static_cast<unsigned>(durationMs) / 1000 : 0;
  char text[64];
  std::snprintf(text, sizeof text, "%u:%02u / %u:%02u", position / 60, position % 60, duration / 60, duration % 60);
  return text;
}

CVideoPlayPage::CVideoPlayPage(std::string path) : m_path(std::move(path)) {}

CVideoPlayPage::~CVideoPlayPage() {
  // The player's thread ends before the element and the item it reads.
  m_player.reset();
  // The order is spelled out because m_pictureWindow is declared after m_player: by default it
  // would go first, under a player that still draws into it.
  m_pictureWindow.reset();
  m_element.reset();
  m_item.reset();
}

// A client 480 high leaves a picture 448 high. In a window lower than the bar the picture is
// empty, not of negative height.
RECT CVideoPlayPage::GetPictureRect() const {
  RECT client{};
  GetClientRect(&client);
  client.bottom = std::max(client.top, client.bottom - kBarHeight);
  return client;
}

// Measured from the bottom edge, with 4 pixels free above and below: a client 480 high has the
// button from 452 to 476.
RECT CVideoPlayPage::GetButtonRect() const {
  RECT client{};
  GetClientRect(&client);
  return RECT{8, client.bottom - kBarHeight + 4, 80, client.bottom - 4};
}

// Only a failure of the base class stops the creation; a file that cannot be played still gives a
// page and the result 0.
int CVideoPlayPage::OnCreate(const CREATESTRUCT& create) {
  if (CWindow::OnCreate(create) != 0) return -1;
  m_item = CreateMediaItem(m_path, 0, 0, 0);
  // Audio ends here even if OpenMusic makes no player; the two other ways are not tried for it.
  if (auto* music = dynamic_cast<CAudioItem*>(m_item.get())) {
    OpenMusic(*music);
    return 0;
  }
  if (OpenVideoFilePlayer()) return 0;
  auto* element = dynamic_cast<IMediaElement*>(m_item.get());
  if (element == nullptr) return 0;
  m_element = std::make_unique<CItemElement>(element);
  m_window = std::make_shared<CPlayerWindow>(GetSafeHwnd(), GetSafeHwnd());
  const RECT picture = GetPictureRect();
  m_window->SetClientSize(picture.right - picture.left, picture.bottom - picture.top);
  m_player = std::make_unique<CMediaPlayer>(m_element.get(), 0, MakeProgramPlayerServices(m_window));
  // The duration is shown and playing starts only after the seek to the beginning has worked.
  if (m_player->Seek(0, TRUE) == 1) {
    m_duration = m_element->GetDuration();
    UpdatePositionText(0);
    TogglePlay();
  }
  return 0;
}

void CVideoPlayPage::OpenMusic(CAudioItem& music) {
  // The item measures its file and reads its tags (title, artist) first.
  if (music.MakeThumbnail(0, 0, 0, 0, 0, 0) != 1) return;
  m_window = std::make_shared<CPlayerWindow>(GetSafeHwnd(), GetSafeHwnd());
  const RECT picture = GetPictureRect();
  m_window->SetClientSize(picture.right - picture.left, picture.bottom - picture.top);
  m_player = CreateMusicPlayer(&music, MakeProgramPlayerServices(m_window));
  // Tells OnPaint to let the player paint without asking whether it is prepared.
  m_music = true;
  m_duration = music.GetDuration();
  UpdatePositionText(0);
  TogglePlay();
}

// Each false sends OnCreate on to the preview player. The members are set only after Open has
// worked, so a failed try leaves no half-made player behind.
bool CVideoPlayPage::OpenVideoFilePlayer() {
  if (!m_item || m_item->GetKind() != kMediaKindVideo) return false;
  // The clip: the whole file, measured as the library measures it.
  if (m_item->m_info.m_length <= 0 && m_item->MakeThumbnail(64, 48, 0, 0, 0, 0) == 0) return false;
  if (m_item->m_info.m_length <= 0) return false;
  RegisterHaldorVideoFrameworkClass();
  auto picture = std::make_unique<CWindow>();
  if (!picture->Create(this, WS_CHILD | WS_VISIBLE, GetPictureRect())) return false;
  picture->SetBackgroundColor(RGB(0, 0, 0));
  auto player = std::make_unique<CHaldorVideoPlayer>(m_item.get(), picture->GetSafeHwnd(), GetSafeHwnd(), 0);
  if (!player->Open()) {
    // The player goes first, as it was given the handle of the picture window.
    player.reset();
    picture->DestroyWindow();
    return false;
  }
  m_pictureWindow = std::move(picture);
  m_player = std::move(player);
  // The length counts units of 100 ns, 10000 to the millisecond: 50000000 becomes 5000 ms.
  m_duration = static_cast<int>(static_cast<CHaldorVideoPlayer*>(m_player.get())->GetLength() / 10000);
  UpdatePositionText(0);
  TogglePlay();
  return true;
}

void CVideoPlayPage::OnDestroy() {
  // Stopped while the window still exists, since the player holds its handle.
  if (m_player) m_player->Stop(FALSE);
  CWindow::OnDestroy();
}

void CVideoPlayPage::TogglePlay() {
  if (!m_player) return;
  if (m_playing) {
    m_player->Pause();
    m_playing = false;
  } else {
    // A Play that fails, or leaves the player in a state other than 0, keeps the button on "Play".
    m_playing = m_player->Play() == 1 && m_player->GetState() == 0;
  }
  InvalidateRect(nullptr, FALSE);
}

void CVideoPlayPage::StopPlaying() {
  if (m_player) m_player->Stop(FALSE);
  m_playing = false;
}

void CVideoPlayPage::UpdatePositionText(unsigned positionMs) {
  m_reported = positionMs;
  m_positionText = FormatPlayPosition(positionMs, m_duration);
}

LRESULT CVideoPlayPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PLAYER_PAINT) {
    InvalidateRect(nullptr, FALSE);
    return 0;
  }
  if (message == WM_PLAYER_NOTIFY) {
    const unsigned position = static_cast<unsigned>(wParam);
    const unsigned step = static_cast<unsigned>(lParam);
    // (0, 0) is a stop on nothing; position + step at the duration the end.
    const bool ended = (position == 0 && step == 0) ||
                       (m_duration > 0 && position + step >= static_cast<unsigned>(m_duration));
    if (ended && m_player && m_player->GetState() != 1) m_playing = false;
    // At the end the text shows the full duration, not the start of the last step: with a duration
    // of 5000, the notice (4960, 40) shows 5000. A stop on nothing, (0, 0), shows 0.
    UpdatePositionText(ended && step != 0 ? static_cast<unsigned>(m_duration) : position);
    InvalidateRect(nullptr, FALSE);
    return 0;
  }
  return CWindow::WindowProc(message, wParam, lParam);
}

// OnPaint covers the whole client area, so erasing first would only cause flicker.
BOOL CVideoPlayPage::OnEraseBkgnd(CDC& /*dc*/) { return TRUE; }

void CVideoPlayPage::OnPaint(CDC& dc) {
  RECT client{};
  GetClientRect(&client);
  const RECT picture = GetPictureRect();
  // With the video file player m_window is null: the video appears in the child window, and the
  // page just fills the area behind it.
  if (m_player && m_window && (m_music || m_player->IsPrepared())) {
    // The DC is lent for this one Paint and taken back right after, as it is valid only during
    // OnPaint.
    m_window->SetPaintDC(&dc);
    // Every paint of the page draws it whole, bands included.
    m_player->InvalidateBorders();
    m_player->Paint(nullptr, TRUE);
    m_window->SetPaintDC(nullptr);
  } else {
    FillDCRect(dc, 0, 0, picture.right, picture.bottom, 0);
  }
  const int barTop = picture.bottom;
  FillDCRect(dc, 0, barTop, client.right, client.bottom - barTop, 0x303030);
  const RECT button = GetButtonRect();
  FillDCRect(dc, button.left, button.top, button.right - button.left, button.bottom - button.top, 0x707070);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(RGB(255, 255, 255));
  RECT label = button;
  dc.DrawText(m_playing ? "Pause" : "Play", &label, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  dc.TextOut(button.right + 12, button.top + 4, m_positionText);
}

void CVideoPlayPage::OnSize(UINT type, int cx, int cy) {
  CWindow::OnSize(type, cx, cy);
  // Used by the music and preview players; the video file player has m_pictureWindow instead. The
  // height stops at 0 in a window lower than the bar.
  if (m_window) m_window->SetClientSize(cx, std::max(0, cy - kBarHeight));
  if (m_pictureWindow) {
    m_pictureWindow->MoveWindow(GetPictureRect());
    // Painted after the move, so that the picture fits the window's new size.
    if (m_player) m_player->Paint(nullptr, TRUE);
  }
  if (m_player) m_player->InvalidateBorders();
}

void CVideoPlayPage::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  if (vk == VK_SPACE) {
    TogglePlay();
    return;
  }
  CWindow::OnKeyDown(vk, repeat, flags);
}

void CVideoPlayPage::OnLButtonDown(UINT flags, POINT point) {
  const RECT button = GetButtonRect();
  if (point.x >= button.left && point.x < button.right && point.y >= button.top && point.y < button.bottom) {
    TogglePlay();
    return;
  }
  CWindow::OnLButtonDown(flags, point);
}
