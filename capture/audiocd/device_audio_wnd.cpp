/*
 * Runs the audio CD page: its transport commands, seek bar, volume bar, ripping and ejecting.
 * LoadDisc ties the page to the selected drive, and PlayTrack makes a new player for each track it
 * starts. From then on the timer moves the seek bar and the clock, and either the timer or the
 * player's notice leads to OnTrackEnd, which starts the next track. Play state, timer, seek bar
 * and button picture are separate pieces of state, so each transport method has to bring them into
 * step itself. The mixer code does nothing unless the mixer opened in OnCreate.
 */
#include "capture/audiocd/device_audio_wnd.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "capture/audiocd/audio_cd_host.h"
#include "capture/audiocd/audio_cd_names.h"
#include "capture/audiocd/cd_audio_player.h"
#include "capture/audiocd/rip_audio_dlg.h"
#include "capture/base/optical_drive_list.h"
#include "components/audio/audio_mixer.h"
#include "components/optical/burn_engine.h"
#include "platform/win/trace_file.h"
#include "platform/ui/controls/scroll_bars.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "platform/ui/window/messages.h"
#include "skin/controls/graph_scroll_bar.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"

namespace {

// The table is static so that its rows outlive this call and the window can go on using them. The
// second value of a row matches how the page looks it up later: 0 for buttons, 2 for scroll bars
// and 4 for plain rectangles.
const GraphControlRow* DeviceAudioTable() {
  static std::vector<GraphControlRow> table;
  InstallGraphScrollBarMaker();
  return MakeGraphControlTable(table, {
      {"DeviceAudio", 3, 0, 0, 0, 0, 0},
      {"Control", 3, 0, 0, 0, 0, 0},
      {"Scroll_Play", 2, static_cast<std::int32_t>(kAudioCdSeekBar), 0, 0, 0, 0},
      {"PreviewAudioPlayPause", 0, static_cast<std::int32_t>(kAudioCdPlayPause),
       static_cast<std::int32_t>(kAudioCdPlayTip), 0, 0, 0},
      {"Stop", 0, static_cast<std::int32_t>(kAudioCdStop), 0, 0, 0, 0},
      {"GoTop", 0, static_cast<std::int32_t>(kAudioCdPrevious), 0, 0, 0, 0},
      {"GoEnd", 0, static_cast<std::int32_t>(kAudioCdNext), 0, 0, 0, 0},
      {"Rip", 0, static_cast<std::int32_t>(kAudioCdRip), 0, 0, 0, 0},
      {"Eject", 0, static_cast<std::int32_t>(kAudioCdEject), 0, 0, 0, 0},
      {"Audio", 0, static_cast<std::int32_t>(kAudioCdMute), 0, 0, 0, 0},
      {"Scroll_AudioControl", 2, static_cast<std::int32_t>(kAudioCdVolumeBar), 0, 0, 0, 0},
      {"Rect_Name", 4, 0, 0, 0, 0, 0},
      {"Rect_Time", 4, 0, 0, 0, 0, 0},
      {"ViewRect", 4, 0, 0, 0, 0, 0},
  });
}

// A negative height asks for the character height rather than the cell height. The structure
// starts zeroed and the copy stops one byte short, so the face name stays terminated.
LOGFONT DeviceAudioFont() {
  LOGFONT font{};
  font.lfHeight = -10;
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfQuality = CLEARTYPE_NATURAL_QUALITY;
  std::strncpy(font.lfFaceName, "Tahoma", sizeof font.lfFaceName - 1);
  return font;
}

// These buttons act on a player, so they stay disabled from LoadDisc until PlayTrack has run.
constexpr const char* kDeviceAudioTransport[] = {"Stop", "GoTop", "GoEnd"};

}  // namespace

// The code of an item is its position in the freshly read list plus one: the third drive gets the
// category code + 3. A code is therefore valid only until the drives are refreshed in another
// order.
std::vector<AudioCdTreeItem> ListAudioCdTreeItems(COpticalDriveList& drives) {
  std::vector<AudioCdTreeItem> items;
  drives.Refresh();
  for (std::size_t i = 0; i < drives.Entries().size(); ++i) {
    items.push_back({drives.Entries()[i].text, kAudioCdCategoryCode + 1 + static_cast<std::uint32_t>(i)});
  }
  return items;
}

CDeviceAudioWnd::CDeviceAudioWnd(IAudioCdHost& host, COpticalDriveList* drives)
    : CGraphWnd(kSection, DeviceAudioTable()), m_host(host), m_drives(drives) {}

// The window goes first, while this class's overrides and members still exist, because destroying
// it runs OnDestroy, which uses m_player. The children and the mixer are released after that.
CDeviceAudioWnd::~CDeviceAudioWnd() {
  DestroyWindow();
  m_player.reset();
  m_list.reset();
  m_showLeft.reset();
  m_mixer.reset();
}

// WS_CLIPCHILDREN keeps the background fill in OnPaint from drawing over the track list.
BOOL CDeviceAudioWnd::CreateIn(CWindow* parent, const RECT& rect) {
  return Create(parent, WS_CHILD | WS_CLIPCHILDREN, &rect);
}

BOOL CDeviceAudioWnd::CreateIn(CWindow* parent) {
  const SIZE size = GetDesignSize();
  return CreateIn(parent, RECT{0, 0, size.cx, size.cy});
}

SIZE CDeviceAudioWnd::GetDesignSize() const {
  const RECT& design = GetDesignRect();
  return SIZE{design.Width(), design.Height()};
}

// The visibility test also proves that m_list exists, so it must stay ahead of the call through
// it.
bool CDeviceAudioWnd::RouteAppCommand(WPARAM wParam, LPARAM lParam) {
  if (!IsMediaKeyTargetVisible()) return false;
  return m_list->OnAppCommand(wParam, lParam) != 0;
}

void CDeviceAudioWnd::StopForSession() {
  if (m_list && m_list->IsRipping()) m_list->AbortRip();
  StopPlayback();
}

// Null without a drive list, so callers have to test the result or pass it on as null.
IBurnDiscEngine* CDeviceAudioWnd::Engine() const { return m_drives != nullptr ? m_drives->GetEngine() : nullptr; }

// Gives null both for a name the layout lacks and for an element of another type, which is why
// callers test it before use.
CGraphButton* CDeviceAudioWnd::GetButton(const char* name) const {
  return dynamic_cast<CGraphButton*>(GetLayout().FindButton(name));
}

void CDeviceAudioWnd::EnableTransport(bool enabled) {
  for (const char* name : kDeviceAudioTransport) {
    if (CGraphButton* button = GetButton(name)) button->SetEnabled(enabled ? TRUE : FALSE, TRUE);
  }
}

// ---- creation, size, painting ----------------------------------------------------------------------

int CDeviceAudioWnd::OnCreate(const CREATESTRUCT& create) {
  // A result of -1 makes the creation of the window fail. The order below matters: the mixer opens
  // before its volume is read, and the layout rectangles are found before the list is made from
  // one of them.
  if (CGraphWnd::OnCreate(create) < 0) return -1;
  CGraphLayout& layout = GetLayout();
  const auto bar = [&](UINT id) {
    return dynamic_cast<CGraphScrollBar*>(layout.FindElementById(static_cast<std::int32_t>(id)));
  };
  m_seekBar = bar(kAudioCdSeekBar);
  m_volumeBar = bar(kAudioCdVolumeBar);
  // The bar stays disabled until a track plays, because without a player there is nothing to seek
  // in.
  if (m_seekBar != nullptr) {
    m_seekBar->SetDrawFlags(5);
    m_seekBar->SetRange(0, 500, FALSE);
    m_seekBar->SetPos(0, FALSE);
    m_seekBar->EnableWindow(FALSE);
  }
  m_mixer = std::make_unique<CAudioMixer>();
  m_mixerOpen = m_mixer->Open(GetSafeHwnd(), MIXERLINE_COMPONENTTYPE_DST_SPEAKERS);
  if (m_volumeBar != nullptr) {
    m_volumeBar->SetDrawFlags(5);
    m_volumeBar->SetRange(0, 100, FALSE);
  }
  ReadMixerVolume();
  // The page starts unmuted, and WriteMute carries that to the mixer if it opened.
  m_mute = 0;
  WriteMute();

  RECT client{};
  GetClientRect(&client);
  // The client size at creation is the base against which OnSize measures growth.
  m_designSize = SIZE{client.right - client.left, client.bottom - client.top};
  // A left edge of -1 marks a rectangle the skin does not have. Painting, sizing and invalidating
  // all test for it and skip that text.
  if (!layout.FindRect("Rect_Name", &m_nameDesign)) m_nameDesign = RECT{-1, -1, -1, -1};
  if (!layout.FindRect("Rect_Time", &m_timeDesign)) m_timeDesign = RECT{-1, -1, -1, -1};
  m_nameRect = m_nameDesign;
  m_timeRect = m_timeDesign;
  m_font = CFont::CreateFontIndirect(DeviceAudioFont());

  if (!layout.FindRect("ViewRect", &m_viewDesign)) m_viewDesign = RECT{-1, -1, -1, -1};
  const RECT design = GetDesignRect();
  RECT view = m_viewDesign;
  view.right += m_designSize.cx - design.Width();
  view.bottom += m_designSize.cy - design.Height();
  m_list = std::make_unique<CAudioCDListView>(m_host);
  if (!m_list->Create(this, WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_EDITLABELS,
                      view, kAudioCdList)) {
    WriteTrace(0, "The audio CD window cannot make its track list\n");
    return -1;
  }
  m_list->Init();
  m_list->SetOwner(this);
  m_list->SetEngine(Engine());
  EnableTransport(false);
  return 0;
}

void CDeviceAudioWnd::OnDestroy() {
  // Timer and player end while the window handle is still valid, since the player posts its notice
  // to this window.
  KillTimer(kAudioCdTimer);
  m_player.reset();
  CGraphWnd::OnDestroy();
}

void CDeviceAudioWnd::OnSize(UINT type, int cx, int cy) {
  CGraphWnd::OnSize(type, cx, cy);
  // The growth since creation. With a client 500 wide at creation and 560 now, dx is 60: the name
  // field becomes 60 wider, while the time field keeps its width and moves 60 to the right.
  const int dx = cx - m_designSize.cx;
  const int dy = cy - m_designSize.cy;
  if (m_list && m_list->GetSafeHwnd() != nullptr) {
    m_list->MoveWindow(m_viewDesign.left, m_viewDesign.top, m_viewDesign.Width() + dx, m_viewDesign.Height() + dy,
                       TRUE);
  }
  if (m_nameDesign.left >= 0) {
    m_nameRect = RECT{m_nameDesign.left, m_nameDesign.top + dy, m_nameDesign.right + dx, m_nameDesign.bottom + dy};
  }
  if (m_timeDesign.left >= 0) {
    m_timeRect =
        RECT{m_timeDesign.left + dx, m_timeDesign.top + dy, m_timeDesign.right + dx, m_timeDesign.bottom + dy};
  }
}

void CDeviceAudioWnd::OnPaint(CDC& dc) {
  // The page's picture covers its design height; in a taller pane the
  // margins beside the list below it take the page's colour.
  FillWithGroupEdgeColour(dc, "DeviceAudio");
  CGraphWnd::OnPaint(dc);
  CFont* old = m_font ? dc.SelectObject(m_font.get()) : nullptr;
  const int mode = dc.SetBkMode(TRANSPARENT);
  const COLORREF colour = dc.SetTextColor(RGB(0, 0, 0));
  // DT_NOPREFIX shows an ampersand in a title as it is; otherwise it would vanish and underline
  // the next character.
  const UINT format = DT_SINGLELINE | DT_END_ELLIPSIS | DT_VCENTER | DT_NOPREFIX;
  if (m_nameRect.left >= 0) {
    RECT name = m_nameRect;
    dc.DrawText(m_trackName, &name, format);
  }
  if (m_timeRect.left >= 0) {
    RECT time = m_timeRect;
    dc.DrawText(m_timeText, &time, format);
  }
  // The context gets its former colour, mode and font back, so that m_font is not left selected in
  // it.
  dc.SetTextColor(colour);
  dc.SetBkMode(mode);
  if (old != nullptr) dc.SelectObject(old);
}

void CDeviceAudioWnd::OnShowWindow(BOOL show, UINT status) {
  CGraphWnd::OnShowWindow(show, status);
  // Runs for showing and for hiding alike. Hide relies on this, as it does not set the play state
  // itself.
  m_playState = kAudioCdStopped;
  UpdatePlayButton();
}

void CDeviceAudioWnd::RegisterFocus() {
  CGraphFocusManager& focus = GetGraphFocusManager();
  focus.RegisterPage(this, TRUE);
  // The ShowLeft button exists only after ShowLeftButton has made it, so it is registered only
  // when its window is there.
  if (m_showLeft && m_showLeft->GetSafeHwnd() != nullptr) focus.AddControl(this, m_showLeft.get(), m_showLeft.get());
  if (m_list) focus.RegisterPage(m_list.get(), FALSE);
  if (m_seekBar != nullptr) focus.AddControl(this, m_seekBar, m_seekBar);
  for (const char* name : {"PreviewAudioPlayPause", "Stop", "GoTop", "GoEnd", "Rip", "Eject", "Audio"}) {
    if (CWindow* button = GetLayout().FindButton(name)) focus.AddControl(this, button, GetLayout().FindButtonElement(name));
  }
  if (m_volumeBar != nullptr) focus.AddControl(this, m_volumeBar, m_volumeBar);
}

bool CDeviceAudioWnd::IsMediaKeyTargetVisible() const {
  return m_list && m_list->GetSafeHwnd() != nullptr && m_list->IsWindowVisible();
}

void CDeviceAudioWnd::ShowLeftButton() {
  // The button is made on the first call and only shown again on later ones. HideLeftButton keeps
  // the object, so image and tool tip load once.
  if (m_showLeft && m_showLeft->GetSafeHwnd() != nullptr) {
    m_showLeft->ShowWindow(SW_SHOW);
    m_showLeft->EnableWindow(TRUE);
    return;
  }
  if (GetSafeHwnd() == nullptr) return;
  m_showLeft = std::make_unique<CGraphButton>(static_cast<int>(kAudioCdShowLeft));
  m_showLeft->LoadImages({}, "ShowLeft");
  m_showLeft->SetToolTip(static_cast<int>(kAudioCdShowLeftTip));
  m_showLeft->CreateAt(this, 10, 0);
}

void CDeviceAudioWnd::HideLeftButton() {
  if (!m_showLeft || m_showLeft->GetSafeHwnd() == nullptr) return;
  m_showLeft->ShowWindow(SW_HIDE);
  m_showLeft->EnableWindow(FALSE);
}

// ---- disc, player, time ----------------------------------------------------------------------------

void CDeviceAudioWnd::SetTimeText(int minutes, int seconds) {
  // The hour field is fixed at 0 and minutes do not roll over: 75 minutes and 3 seconds give
  // "00:75:03". The player reports -1 when it is not open, and that is shown as 0.
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", 0, std::max(0, minutes), std::max(0, seconds));
  m_timeText = text;
  if (GetSafeHwnd() != nullptr && m_timeRect.left >= 0) InvalidateRect(&m_timeRect, TRUE);
}

void CDeviceAudioWnd::LoadDisc() {
  // The player of the former disc is released before the list reads the drive. m_drive,
  // m_currentTrack and the title are then set afresh, so nothing of the old disc stays on show.
  if (m_player) {
    m_player.reset();
    SetTimeText(0, 0);
    KillTimer(kAudioCdTimer);
  }
  m_playState = kAudioCdStopped;
  m_currentTrack = 0;
  m_trackName.clear();
  if (GetSafeHwnd() != nullptr && m_nameRect.left >= 0) InvalidateRect(&m_nameRect, TRUE);
  UpdatePlayButton();
  m_drive = m_drives != nullptr ? m_drives->GetCurrentUnit() : 0;
  if (m_list) {
    m_list->SetEngine(Engine());
    // Without any optical drive the list says so; a drive without a
    // readable disc is not ready (message 15420).
    if (m_drive == 0 && (m_drives == nullptr || m_drives->GetDriveCount() == 0)) {
      m_list->ShowNoDrive();
    } else {
      m_list->LoadDisc(m_drive);
    }
  }
  EnableTransport(false);
  if (m_seekBar != nullptr) {
    m_seekBar->SetRange(0, 100, FALSE);
    m_seekBar->SetPos(0, TRUE);
    m_seekBar->EnableWindow(FALSE);
  }
  m_mute = 0;
  WriteMute();
}

// Seconds are the unit of the seek bar, so 3:25 gives 205. An unknown length (-1) becomes 0, which
// OnTimer takes as no known end.
int CDeviceAudioWnd::TrackLengthSeconds() const {
  if (!m_player) return 0;
  int minutes = 0;
  int seconds = 0;
  m_player->GetTrackLength(m_currentTrack, &minutes, &seconds);
  return minutes < 0 ? 0 : minutes * 60 + seconds;
}

void CDeviceAudioWnd::PlayTrack(int track) {
  // The old player goes before the new one is made, so the two never hold the drive at once.
  m_player.reset();
  m_player = std::make_unique<CCDAudioPlayer>(Engine(), m_drive, track, GetSafeHwnd());
  // Set before the range is computed, because TrackLengthSeconds asks for the length of
  // m_currentTrack.
  m_currentTrack = track;
  if (m_player->Open() != 0) {
    if (m_seekBar != nullptr) {
      // One step of the bar is one second: a track of 4:10 gets the range 0 to 250, and a bar
      // position can go straight to the player as seconds.
      m_seekBar->SetRange(0, TrackLengthSeconds(), FALSE);
      m_seekBar->SetPos(0, TRUE);
    }
    if (m_player->Play(1, -1) != 0) {
      m_playState = kAudioCdPlaying;
      if (m_list) m_list->GetTrackTitle(&m_trackName, track);
      if (GetSafeHwnd() != nullptr && m_nameRect.left >= 0) InvalidateRect(&m_nameRect, TRUE);
      // The timer starts only once play has begun; it drives the clock, the seek bar and the check
      // for the track's end.
      SetTimer(kAudioCdTimer, kAudioCdTimerMs);
      if (m_seekBar != nullptr) m_seekBar->EnableWindow(TRUE);
    }
  }
  UpdatePlayButton();
  EnableTransport(true);
}

void CDeviceAudioWnd::UpdatePlayButton() {
  CGraphButton* button = GetButton("PreviewAudioPlayPause");
  if (button == nullptr) return;
  // Both conditions count: once the player is gone the button shows play, whatever m_playState
  // still says. The tool tip names what a click will do, not the current state.
  const bool playing = m_player && m_playState == kAudioCdPlaying;
  button->SetCheck(playing ? TRUE : FALSE);
  button->SetToolTip(static_cast<int>(playing ? kAudioCdPauseTip : kAudioCdPlayTip));
}

void CDeviceAudioWnd::UpdateTrackTitle() {
  // Asks for the title of the track in the player, which need not be the one selected in the list.
  if (m_list) m_list->GetTrackTitle(&m_trackName, m_currentTrack);
  if (GetSafeHwnd() != nullptr && m_nameRect.left >= 0) InvalidateRect(&m_nameRect, TRUE);
}

// ---- transport -------------------------------------------------------------------------------------

void CDeviceAudioWnd::PauseOnly() {
  bool paused = false;
  // GetState is false when nothing plays and sets `paused` for a play already paused. Both cases
  // end here, so a repeated pause changes nothing.
  if (!m_player || !m_player->GetState(&paused) || paused) return;
  m_player->Pause();
  KillTimer(kAudioCdTimer);
  m_playState = kAudioCdPaused;
  UpdatePlayButton();
}

void CDeviceAudioWnd::PlayOnly() {
  bool paused = false;
  // A track that is already running is left alone, so a repeated play command does not restart it.
  if (m_player && m_player->GetState(&paused) && !paused) return;
  if (!m_list) return;
  const int track = m_list->GetSelectedTrack(&m_trackName);
  if (track <= 0) return;
  // The same track goes on from its position, another one gets a new player. With track 2 paused
  // at 1:10, play resumes at 1:10 while 2 is selected, but starts track 5 from its beginning if 5
  // is selected.
  if (m_player && m_player->GetTrack() == track) {
    if (m_player->Play(0, -1) != 0) {
      if (m_seekBar != nullptr) m_seekBar->EnableWindow(TRUE);
      SetTimer(kAudioCdTimer, kAudioCdTimerMs);
      m_playState = kAudioCdPlaying;
    }
  } else {
    PlayTrack(track);
  }
  UpdatePlayButton();
}

void CDeviceAudioWnd::PlayOrPause() {
  bool paused = false;
  if (m_player && m_player->GetState(&paused) && !paused) {
    PauseOnly();
    return;
  }
  PlayOnly();
}

void CDeviceAudioWnd::Stop() {
  // The player is stopped but kept, so its device stays open for the next play. StopPlayback and
  // Hide release it instead.
  if (m_player) m_player->Stop();
  if (m_seekBar != nullptr) m_seekBar->SetPos(0, TRUE);
  SetTimeText(0, 0);
  KillTimer(kAudioCdTimer);
  m_playState = kAudioCdStopped;
  UpdatePlayButton();
  if (m_seekBar != nullptr) m_seekBar->EnableWindow(FALSE);
}

void CDeviceAudioWnd::NextTrack() { StepTrack(true); }

void CDeviceAudioWnd::PreviousTrack() { StepTrack(false); }

// Moves the selection one track on (wrapping at the ends); a playing disc
// plays the new track, otherwise the player rests at its start.
void CDeviceAudioWnd::StepTrack(bool forward) {
  if (!m_list) return;
  m_list->SelectAdjacentTrack(forward);
  if (!m_player) return;
  std::string title;
  const int track = m_list->GetSelectedTrack(&title);
  // m_playState decides here, so a paused disc does not start playing when the track is changed.
  if (m_playState == kAudioCdPlaying) {
    KillTimer(kAudioCdTimer);
    PlayTrack(track);
    return;
  }
  m_player->Stop();
  if (m_seekBar != nullptr) m_seekBar->SetPos(0, TRUE);
  // Stop goes back to the start of the disc, so this seek puts the player at the start of its own
  // track. The player keeps that track number; PlayOnly notices that the selection differs and
  // makes a new player.
  m_player->SeekTo(m_player->GetTrack(), 0, 0, 0);
  SetTimeText(0, 0);
  UpdatePlayButton();
}

// Starts the selected track from its beginning even if it is already playing, unlike PlayOnly.
void CDeviceAudioWnd::PlaySelected() {
  if (!m_list) return;
  std::string title;
  const int track = m_list->GetSelectedTrack(&title);
  if (track > 0) PlayTrack(track);
}

void CDeviceAudioWnd::OnTrackEnd() {
  // Stopped first so that no further tick reports the same end again. The selection moves on and
  // wraps, so play continues from the last track to the first until something stops it.
  KillTimer(kAudioCdTimer);
  if (!m_list) return;
  m_list->SelectAdjacentTrack(true);
  std::string title;
  const int track = m_list->GetSelectedTrack(&title);
  if (track > 0) PlayTrack(track);
}

void CDeviceAudioWnd::OnTimer(UINT_PTR id) {
  if (id != kAudioCdTimer) {
    CGraphWnd::OnTimer(id);
    return;
  }
  // A tick already in the message queue can arrive after KillTimer, when the player is gone.
  if (!m_player) {
    KillTimer(kAudioCdTimer);
    return;
  }
  const int minutes = m_player->GetPositionMinutes();
  const int seconds = m_player->GetPositionSeconds();
  const int position = minutes * 60 + seconds;
  if (m_seekBar != nullptr) m_seekBar->SetPos(position, TRUE);
  SetTimeText(minutes, seconds);
  const int length = TrackLengthSeconds();
  // An unknown length is 0, and without the first test each such track would end at its first
  // tick. OnTrackEnd comes last because it replaces m_player.
  if (length > 0 && position >= length) OnTrackEnd();
}

// Releases the player, and with it the device, then takes back the mute so that leaving the module
// does not leave the speakers silent.
void CDeviceAudioWnd::StopPlayback() {
  m_player.reset();
  KillTimer(kAudioCdTimer);
  if (m_seekBar != nullptr) m_seekBar->SetPos(0, TRUE);
  SetTimeText(0, 0);
  m_playState = kAudioCdStopped;
  UpdatePlayButton();
  if (m_mixerOpen) {
    m_mute = 0;
    WriteMute();
    if (CGraphButton* mute = GetButton("Audio")) mute->SetCheck(FALSE);
  }
}

// Does the work of StopPlayback and hides the window. The play state and the play button follow
// from OnShowWindow.
void CDeviceAudioWnd::Hide() {
  m_player.reset();
  KillTimer(kAudioCdTimer);
  if (m_seekBar != nullptr) m_seekBar->SetPos(0, TRUE);
  SetTimeText(0, 0);
  if (m_mixerOpen) {
    m_mute = 0;
    WriteMute();
    if (CGraphButton* mute = GetButton("Audio")) mute->SetCheck(FALSE);
  }
  if (GetSafeHwnd() != nullptr) ShowWindow(SW_HIDE);
}

// ---- seek bar, volume, mute ------------------------------------------------------------------------

void CDeviceAudioWnd::OnHScroll(UINT code, HWND bar) {
  if (m_seekBar != nullptr && bar == m_seekBar->GetSafeHwnd()) {
    if (!m_player) return;
    const int p = m_seekBar->GetPos();
    const int length = TrackLengthSeconds();
    // Without a running play each movement of the bar seeks at once and nothing starts. Position
    // 125 seeks to 2:05, and the clock shows the same.
    if (m_playState != kAudioCdPlaying) {
      if (p != length) {
        KillTimer(kAudioCdTimer);
        m_player->SeekTo(m_currentTrack, p / 60, p % 60, 0);
        SetTimeText(p / 60, p % 60);
      }
      return;
    }
    // During play only the release of the thumb or the end of the scroll counts, so a drag does
    // not restart the disc at each step.
    if (code != SB_THUMBPOSITION && code != SB_ENDSCROLL) return;
    m_player->Stop();
    // Dragging to the end counts as having played the track, so the next one starts.
    if (p >= length) {
      OnTrackEnd();
      return;
    }
    // The timer rests during the seek, so that no tick puts the bar back to the old position.
    KillTimer(kAudioCdTimer);
    m_player->SeekTo(m_currentTrack, p / 60, p % 60, 0);
    m_player->Play(0, p);
    SetTimer(kAudioCdTimer, kAudioCdTimerMs);
    return;
  }
  if (m_volumeBar != nullptr && bar == m_volumeBar->GetSafeHwnd()) {
    if (!m_mixerOpen) return;
    m_volume = m_volumeBar->GetPos();
    // The host chooses between the system's master volume and the mixer line opened by this
    // window. Each volume and mute method makes the same choice, so reads and writes stay on the
    // same control.
    if (m_host.UsesMasterVolume()) {
      CAudioMixer::SetMasterVolume(m_volume);
    } else {
      m_mixer->SetVolume(m_volume, m_volume);
    }
  }
}

void CDeviceAudioWnd::ReadMixerVolume() {
  if (!m_mixerOpen) return;
  if (m_host.UsesMasterVolume()) {
    int volume = m_volume;
    // A failed read keeps the last known volume.
    if (CAudioMixer::GetMasterVolume(&volume) == MMSYSERR_NOERROR) m_volume = volume;
  } else {
    int left = m_volume;
    int right = m_volume;
    m_mixer->GetVolume(&left, &right);
    // The page has a single level and takes the left channel for it. The next write sets both
    // channels: from 40 left and 70 right, a step of 5 gives 45 on both.
    m_volume = left;
  }
  if (m_volumeBar != nullptr) m_volumeBar->SetPos(m_volume, TRUE);
}

void CDeviceAudioWnd::WriteMute() {
  if (!m_mixerOpen) return;
  if (m_host.UsesMasterVolume()) {
    CAudioMixer::SetMasterMute(m_mute);
  } else {
    m_mixer->SetMute(m_mute);
  }
}

void CDeviceAudioWnd::ToggleMute() {
  if (!m_mixerOpen) return;
  // Any nonzero mute value counts as on, so the result is always 0 or 1.
  m_mute = m_mute != 0 ? 0 : 1;
  WriteMute();
  if (CGraphButton* mute = GetButton("Audio")) mute->SetCheck(m_mute != 0 ? TRUE : FALSE);
}

void CDeviceAudioWnd::StepVolume(int delta) {
  if (!m_mixerOpen) return;
  // Reads the level first, as another program may have changed it since. The sum is held within 0
  // to 100: 98 with a step of 5 gives 100.
  ReadMixerVolume();
  m_volume = std::clamp(m_volume + delta, 0, 100);
  if (m_host.UsesMasterVolume()) {
    CAudioMixer::SetMasterVolume(m_volume);
  } else {
    m_mixer->SetVolume(m_volume, m_volume);
  }
  if (m_volumeBar != nullptr) m_volumeBar->SetPos(m_volume, TRUE);
}

void CDeviceAudioWnd::OnMixerChange(LPARAM control) {
  if (!m_mixerOpen) return;
  // With the master volume the control number is not compared; volume and mute are both read again
  // on each notice.
  if (m_host.UsesMasterVolume()) {
    int mute = m_mute;
    if (CAudioMixer::GetMasterMute(&mute) == MMSYSERR_NOERROR) m_mute = mute;
    ReadMixerVolume();
    if (CGraphButton* button = GetButton("Audio")) button->SetCheck(m_mute != 0 ? TRUE : FALSE);
    return;
  }
  // On the mixer line the number tells which control changed, and notices for other controls are
  // ignored.
  if (control == m_mixer->GetVolumeControlId()) {
    ReadMixerVolume();
  } else if (control == m_mixer->GetMuteControlId()) {
    m_mute = m_mixer->GetMute();
    if (CGraphButton* button = GetButton("Audio")) button->SetCheck(m_mute != 0 ? TRUE : FALSE);
  }
}

// ---- eject and rip ---------------------------------------------------------------------------------

void CDeviceAudioWnd::Eject() {
  // Play ends before the tray is opened. Listeners first hear that the volume is about to go, and
  // that it has gone only after the tray call succeeded; if it fails, the player is kept.
  if (m_player) m_player->Stop();
  if (m_seekBar != nullptr) m_seekBar->SetPos(0, TRUE);
  SetTimeText(0, 0);
  KillTimer(kAudioCdTimer);
  m_playState = kAudioCdStopped;
  UpdatePlayButton();
  DEV_BROADCAST_VOLUME volume;
  volume.dbcv_size = 20;
  // One bit for each drive letter, with A as bit 0: drive E gives 1 << 4, or 16. Any value outside
  // A to Z gives 0.
  volume.dbcv_unitmask = m_drive >= 'A' && m_drive <= 'Z' ? 1u << (m_drive - 'A') : 0;
  volume.dbcv_flags = DBTF_MEDIA;
  m_host.BroadcastDeviceChange(kAudioCdRemovePending, volume);
  IBurnDiscEngine* engine = Engine();
  if (engine != nullptr && SUCCEEDED(engine->Tray(m_drive, 1))) {
    // The device of the old disc goes with it.
    m_player.reset();
    m_host.BroadcastDeviceChange(DBT_DEVICEREMOVECOMPLETE, volume);
  }
}

// Makes `base` itself; the dated path it returns is created by Rip. The calls with an error code
// report a failure there instead of throwing, and the callback lets the name be checked against
// paths that already exist.
std::string CDeviceAudioWnd::MakeDatedFolder(const std::string& base) {
  std::error_code error;
  std::filesystem::create_directories(base, error);
  const AudioCdDate date = m_host.LocalDate();
  return AudioCdDatedFolder(base, date.year, date.month, date.day, [](const std::string& path) {
    std::error_code exists;
    return std::filesystem::exists(path, exists);
  });
}

void CDeviceAudioWnd::Rip() {
  // The player is brought to rest before the list reads the same disc for the rip.
  if (m_player) {
    if (m_playState == kAudioCdPlaying || m_playState == kAudioCdPaused) {
      m_player->Stop();
    } else {
      m_player->SeekTo(m_currentTrack, 0, 0, 0);
    }
  }
  m_playState = kAudioCdStopped;
  UpdatePlayButton();
  if (m_seekBar != nullptr) m_seekBar->SetPos(0, TRUE);
  SetTimeText(0, 0);
  KillTimer(kAudioCdTimer);
  if (!m_list) return;
  // 0 leaves the choice to the list's selection. Without a selection the track last played is
  // ripped, and if none has been played since LoadDisc, nothing happens.
  int track = 0;
  if (!m_list->HasSelection()) {
    track = m_currentTrack;
    if (track < 1) return;
  }
  const AudioCdSettings settings = m_host.ReadSettings();
  if (settings.showRipUI != 0) {
    CRipAudioDlg dialog(m_host);
    // Cancel ends the rip before anything is written. The folder from the dialog is used as it
    // stands, while the path without a dialog gets a dated folder below the capture folder.
    if (dialog.DoModal(this) != IDOK) return;
    m_list->RipTracks(dialog.GetFolder(), dialog.GetFormat(), track);
    return;
  }
  const std::string folder = MakeDatedFolder(settings.captureAudioPath);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  m_list->RipTracks(folder, settings.ripFormat, track);
}

// ---- messages --------------------------------------------------------------------------------------

BOOL CDeviceAudioWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  // Only the low word, the command's number, is looked at; the notification code in the high word
  // is ignored.
  switch (LOWORD(wParam)) {
    case kAudioCdPlayPause:
      PlayOrPause();
      return TRUE;
    case kAudioCdStop:
      Stop();
      return TRUE;
    case kAudioCdPrevious:
      PreviousTrack();
      return TRUE;
    case kAudioCdNext:
      NextTrack();
      return TRUE;
    case kAudioCdRip:
      Rip();
      return TRUE;
    case kAudioCdUnused:
      return TRUE;
    case kAudioCdEject:
      Eject();
      return TRUE;
    case kAudioCdMute:
      ToggleMute();
      return TRUE;
    case kAudioCdShowLeft:
      // The host gets the first chance to show the left pane. If it declines, the parent window
      // receives the request as a button click under its own command number.
      if (!m_host.ShowLeftPane()) {
        if (CWindow* parent = GetParent()) {
          parent->SendMessage(WM_COMMAND, MAKEWPARAM(kAudioCdPaneShowLeft, BN_CLICKED), 0);
        }
      }
      return TRUE;
    default:
      return CGraphWnd::OnCommand(wParam, lParam);
  }
}

LRESULT CDeviceAudioWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_HSCROLL:
      OnHScroll(LOWORD(wParam), reinterpret_cast<HWND>(lParam));
      // Goes on to the base class as well, unlike the two notices below, which end here.
      break;
    case MM_MCINOTIFY:
      // Only the notice of the player that plays now: an older player's
      // end (its track already left by the timer) moves nothing.
      if (wParam == MCI_NOTIFY_SUCCESSFUL && m_player && static_cast<UINT>(lParam) == m_player->GetDeviceId()) {
        OnTrackEnd();
      }
      return 0;
    case MM_MIXM_CONTROL_CHANGE:
      // lParam is the number of the mixer control that changed.
      OnMixerChange(lParam);
      return 0;
    default:
      break;
  }
  return CGraphWnd::WindowProc(message, wParam, lParam);
}
