/*
 * Runs the audio preview bar: it opens a library piece in one of two players and lets buttons,
 * media keys, the seek slider and a typed time control it, with volume and mute going to the
 * mixer. User actions first change m_state, and the player is then made to follow. Progress comes
 * back as WM_PLAYER_NOTIFY through WindowProc to OnProgress, which moves the slider and, at the
 * end of a piece, starts the timer that asks the parent window for the next one. The player holds
 * a raw pointer to m_item, so it must be released before the item.
 */
#include "viewers/audio/audio_bar_wnd.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "components/audio/audio_mixer.h"
#include "idl/messages.h"
#include "platform/win/trace_file.h"
#include "library/helpers/media_links.h"
#include "library/items/media_item.h"
#include "library/items/media_item_factory.h"
#include "library/media_library.h"
#include "library/storage/tag_table.h"
#include "platform/ui/controls/scroll_bars.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "platform/ui/window/messages.h"
#include "platform/ui/window/pending_messages.h"
#include "playback/player/player_window.h"
#include "playback/players/dshow_audio_player.h"
#include "playback/players/wm_audio_player.h"
#include "skin/controls/graph_scroll_bar.h"
#include "skin/controls/time_code_edit.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"

namespace {

// The time display's colours and the title's font.
constexpr COLORREF kAudioBarTimeBack = RGB(171, 210, 251);
constexpr COLORREF kAudioBarTimeText = RGB(82, 82, 82);
// A negative height asks for the character height rather than the cell height, which would include
// the internal leading.
constexpr LONG kAudioBarTitleHeight = -10;
constexpr LONG kAudioBarTimeFontHeight = -11;
// The time display starts this much left of "Rect_Time".
constexpr int kAudioBarTimeShift = 8;
// One press of a volume key moves the volume by this much on the slider's scale of 0 to 100.
constexpr int kAudioBarVolumeStep = 10;

// Media keys (WM_APPCOMMAND).
constexpr int kAudioKeyMute = 8;
constexpr int kAudioKeyVolumeDown = 9;
constexpr int kAudioKeyVolumeUp = 10;
constexpr int kAudioKeyNext = 11;
constexpr int kAudioKeyPrevious = 12;
constexpr int kAudioKeyStop = 13;
constexpr int kAudioKeyPlayPause = 14;
constexpr int kAudioKeyPlay = 46;
constexpr int kAudioKeyPause = 47;

// The vector is static because the rows must outlive this call: the constructor hands the pointer
// to the base class. The scroll bar maker is installed here so that it is in place before the
// window creates the table's two sliders.
const GraphControlRow* AudioBarTable() {
  static std::vector<GraphControlRow> table;
  InstallGraphScrollBarMaker();
  return MakeGraphControlTable(table, {
    {"Control", 3, 0, 0, 0, 0, 0},
    {"Rect_Time", 4, 0, 0, 0, 0, 0},
    {"Scroll_Play", 2, static_cast<std::int32_t>(kAudioBarSeekSlider), 0, 0, 0, 0},
    {"Audio", 0, static_cast<std::int32_t>(kAudioBarMute), 12305, 0, 0, 0},
    {"PreviewAudioPlayPause", 0, static_cast<std::int32_t>(kAudioBarPlayPause),
     static_cast<std::int32_t>(kAudioBarPlayTip), 0, 0, 0},
    {"Stop", 0, static_cast<std::int32_t>(kAudioBarStop), 12309, 0, 0, 0},
    {"GoTop", 0, static_cast<std::int32_t>(kAudioBarPrevious), 24411, 0, 0, 0},
    {"GoEnd", 0, static_cast<std::int32_t>(kAudioBarNext), 24412, 0, 0, 0},
    {"Rect_Title", 4, 0, 0, 0, 0, 0},
    {"Scroll_AudioControl", 2, static_cast<std::int32_t>(kAudioBarVolumeSlider), 0, 0, 0, 0},
    {"PreviewRect", 4, 0, 0, 0, 0, 0},
  });
}

LOGFONT AudioBarFont(LONG height) {
  LOGFONT font{};
  font.lfHeight = height;
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfQuality = CLEARTYPE_NATURAL_QUALITY;
  // The structure was zeroed above, so copying one character less than the array holds leaves the
  // name terminated.
  std::strncpy(font.lfFaceName, "Tahoma", sizeof font.lfFaceName - 1);
  return font;
}

}  // namespace

CAudioBarWnd::CAudioBarWnd(IAudioBarHost& host) : CGraphWnd("AudioBar", AudioBarTable()), m_host(host) {}

CAudioBarWnd::~CAudioBarWnd() {
  // Destroyed here and not in the base class's destructor, so that OnDestroy still reaches this
  // class's version while the player, the state and the tool-tip scope it uses are alive.
  DestroyWindow();
  // The player's threads end before the item they read.
  m_player.reset();
  m_item.reset();
  m_timeDisplay.reset();
  m_mixer.reset();
}

// Null when the skin has no such button or the control found is of another type; callers have to
// test for it.
CGraphButton* CAudioBarWnd::GetButton(const char* name) const {
  return dynamic_cast<CGraphButton*>(GetLayout().FindButton(name));
}

void CAudioBarWnd::EnableButton(const char* name, bool enabled) {
  if (CGraphButton* button = GetButton(name)) button->SetEnabled(enabled ? TRUE : FALSE, TRUE);
}

// ---- creation and layout ------------------------------------------------------------------------

int CAudioBarWnd::OnCreate(const CREATESTRUCT& create) {
  // The bar's own tool-tip control serves every skin button while it lives.
  m_toolTip = std::make_unique<CToolTipCtrl>();
  m_toolTipScope = std::make_unique<CGraphToolTipScope>(m_toolTip.get());
  if (CGraphWnd::OnCreate(create) < 0) return -1;
  CGraphLayout& layout = GetLayout();

  m_seekSlider = dynamic_cast<CGraphScrollBar*>(layout.FindElementById(static_cast<std::int32_t>(kAudioBarSeekSlider)));
  if (m_seekSlider != nullptr) {
    m_seekSlider->SetDrawFlags(5);
    // A provisional range; Open replaces it with one made from the piece's length.
    m_seekSlider->SetRange(0, 500, FALSE);
    m_seekSlider->SetPos(0, FALSE);
    // Seeking stays off until a piece has really started, see EnableSeeking.
    m_seekSlider->EnableWindow(FALSE);
  }

  m_mixer = std::make_unique<CAudioMixer>();
  // The bar's window is passed so that changes made elsewhere arrive as MM_MIXM_CONTROL_CHANGE. A
  // mixer that does not open is no reason to fail: m_mixerOpen then turns the volume and mute
  // methods into near no-ops.
  m_mixerOpen = m_mixer->Open(GetSafeHwnd(), MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT);
  m_volumeSlider =
      dynamic_cast<CGraphScrollBar*>(layout.FindElementById(static_cast<std::int32_t>(kAudioBarVolumeSlider)));
  if (m_volumeSlider != nullptr) {
    m_volumeSlider->SetDrawFlags(5);
    m_volumeSlider->SetRange(0, 100, FALSE);
  }
  // Comes after the volume slider has its range, since it sets the slider's position.
  ReadMixer();

  // Unlike the sliders and buttons, which a skin may lack, the title and time rectangles are
  // required: creation fails without them.
  if (!layout.FindRect("Rect_Title", &m_designTitleRect)) {
    WriteTrace(0, "The music bar cannot be made: the skin has no \"Rect_Title\"\n");
    return -1;
  }
  m_titleRect = m_designTitleRect;
  m_titleFont = CFont::CreateFontIndirect(AudioBarFont(kAudioBarTitleHeight));

  RECT time{};
  if (!layout.FindRect("Rect_Time", &time)) {
    WriteTrace(0, "The music bar cannot be made: the skin has no \"Rect_Time\"\n");
    return -1;
  }
  // Only the left edge moves, so the display also gets 8 wider: a rectangle from 100 to 160
  // becomes 92 to 160.
  time.left -= kAudioBarTimeShift;
  m_timeDisplay = std::make_unique<CTimeCodeEdit>();
  m_timeDisplay->SetBkColor(kAudioBarTimeBack);
  m_timeDisplay->SetTextColor(kAudioBarTimeText);
  m_timeDisplay->SetFont(AudioBarFont(kAudioBarTimeFontHeight));
  // The callback holds a bare this pointer, which works because the bar owns the display and
  // releases it in its own destructor.
  m_timeDisplay->SetValidateCallback([this](CWindow*, int tested, int) { return OnTimeTyped(tested); });
  if (!m_timeDisplay->Create(this, time, WS_CHILD | WS_VISIBLE, kAudioBarTimeDisplay, FALSE)) {
    WriteTrace(0, "The music bar cannot be made: its time display does not fit \"Rect_Time\"\n");
    return -1;
  }
  m_timeDisplay->EnableWindow(FALSE);
  // Kept with the shift already applied, in design coordinates; OnSize works out each later
  // position from it.
  m_timePos = POINT{time.left, time.top};

  // Play/Pause works without a player, as it then opens the selection. The other three buttons
  // wait for a piece.
  EnableButton("PreviewAudioPlayPause", true);
  for (const char* name : {"Stop", "GoTop", "GoEnd"}) EnableButton(name, false);
  return 0;
}

void CAudioBarWnd::OnDestroy() {
  KillTimer(kAudioBarNextTimer);
  // The player is stopped while the window that receives its notices still exists. One that is
  // already stopped is left alone.
  if (m_player && m_state.GetPlayState() != kAudioBarStopped) m_player->Stop(TRUE);
  // The skin buttons get the tool-tip control they had before the bar.
  m_toolTipScope.reset();
  CGraphWnd::OnDestroy();
}

void CAudioBarWnd::OnSize(UINT type, int cx, int cy) {
  CGraphWnd::OnSize(type, cx, cy);
  const RECT design = GetDesignRect();
  const int width = design.Width();
  const int height = design.Height();
  // The title keeps its left and top edges and stretches with the window. With a design width of
  // 600, a design right edge of 400 and a new width of 800, the right edge becomes 800 + 400 - 600
  // = 600.
  m_titleRect = RECT{m_designTitleRect.left, m_designTitleRect.top, cx + m_designTitleRect.right - width,
                     cy + m_designTitleRect.bottom - height};
  // A size message can come before the display has been created. The display keeps its size and
  // moves with the right and bottom edges.
  if (m_timeDisplay && m_timeDisplay->GetSafeHwnd() != nullptr) {
    const RECT now = ChildRectInParent(m_timeDisplay.get());
    m_timeDisplay->MoveWindow(cx + m_timePos.x - width, cy + m_timePos.y - height, now.Width(), now.Height(), TRUE);
  }
}

void CAudioBarWnd::OnPaint(CDC& dc) {
  CGraphWnd::OnPaint(dc);
  if (m_title.empty()) return;
  // Font, background mode and text colour are all put back at the end, because the device context
  // belongs to the caller.
  CFont* old = m_titleFont ? dc.SelectObject(m_titleFont.get()) : nullptr;
  const int mode = dc.SetBkMode(TRANSPARENT);
  const COLORREF colour = dc.SetTextColor(m_titleColour);
  RECT rect = m_titleRect;
  // DT_NOPREFIX keeps an ampersand in a caption visible instead of making it an underline mark; a
  // title too long for the rectangle ends in an ellipsis.
  dc.DrawText(m_title, &rect, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
  dc.SetTextColor(colour);
  dc.SetBkMode(mode);
  if (old != nullptr) dc.SelectObject(old);
}

// Registers the page first and then its controls from the seek slider to the volume slider,
// leaving out those the skin lacks. A button is given as its window plus its layout element,
// whereas a slider is both in one object.
void CAudioBarWnd::RegisterFocus() {
  CGraphFocusManager& focus = GetGraphFocusManager();
  focus.RegisterPage(this, TRUE);
  if (m_seekSlider != nullptr) focus.AddControl(this, m_seekSlider, m_seekSlider);
  for (const char* name : {"PreviewAudioPlayPause", "Stop", "GoTop", "GoEnd", "Audio"}) {
    if (CWindow* button = GetLayout().FindButton(name)) {
      focus.AddControl(this, button, GetLayout().FindButtonElement(name));
    }
  }
  if (m_volumeSlider != nullptr) focus.AddControl(this, m_volumeSlider, m_volumeSlider);
}

// ---- opening ----------------------------------------------------------------------------------------

std::unique_ptr<CDShowAudioPlayer> CAudioBarWnd::MakePlayer(CMediaItem* item, bool windowsMedia) {
  // A maker that has been set replaces the choice below completely, but still gets the bar's
  // window and the wanted kind.
  if (m_playerMaker) return m_playerMaker(item, GetSafeHwnd(), windowsMedia);
  // No display window: the music picture is not shown, only the progress
  // comes to the bar.
  auto window = std::make_shared<CPlayerWindow>(nullptr, GetSafeHwnd());
  if (windowsMedia) return std::make_unique<CWMAudioPlayer>(item, MakeProgramPlayerServices(window));
  return std::make_unique<CDShowAudioPlayer>(item, MakeProgramPlayerServices(window));
}

// Leaves m_state, m_title and m_mediaId as they are, so a caller that needs a certain play state
// has to set it itself.
void CAudioBarWnd::FreePlayer() {
  m_player.reset();
  m_item.reset();
}

// Replaces the current piece: the old player is stopped and freed, the new path checked, then item
// and player are made and, unless held, started. Returns 1 once a player is ready, even if its
// Play failed, and 0 when there is none; by then the old piece is gone in either case.
int CAudioBarWnd::Open(std::int32_t media, int /*ignored*/, int hold) {
  // A pending request for the next piece would otherwise fire shortly afterwards and replace the
  // piece opened here.
  KillTimer(kAudioBarNextTimer);
  if (m_player) {
    // The player's own report is taken over, since it decides below whether the player still has
    // to be stopped.
    m_state.SetPlayState(m_player->GetState());
  } else {
    for (const char* name : {"PreviewAudioPlayPause", "Stop", "GoTop", "GoEnd"}) EnableButton(name, true);
  }
  if (m_state.GetPlayState() != kAudioBarStopped && m_player) m_player->Stop(TRUE);
  FreePlayer();
  // Whatever the old player posted is about the old piece.
  RemovePendingMessages(GetSafeHwnd(), WM_PLAYER_NOTIFY);
  // Remembered before anything can fail, so that IdToPlay can offer this piece again after an
  // unsuccessful open.
  m_mediaId = media;

  CMediaLibrary* library = m_host.GetMediaLibrary();
  const std::string* stored = library != nullptr ? library->GetMediaPath(media) : nullptr;
  const std::string path = stored != nullptr ? *stored : std::string();
  // An empty path is passed as null. Any result other than 0 ends the open, and the main window is
  // told which entry is concerned.
  if (library == nullptr || CheckMediaLink(*library, media, path.empty() ? nullptr : path.c_str()) != 0) {
    if (CWindow* main = m_host.GetMainWindow(); main != nullptr && main->GetSafeHwnd() != nullptr) {
      main->SendMessage(WM_LIBRARY_UPDATED, static_cast<WPARAM>(static_cast<std::uint32_t>(media)), 0);
    }
    return 0;
  }

  // Set before the item and player are made, so the caption shows even for a piece that cannot be
  // played. Without a caption the title is empty and OnPaint draws none.
  m_title = library->GetFieldText(media, kFieldCaption, 0).value_or(std::string());
  InvalidateRect(&m_titleRect, TRUE);

  m_item = CreateMediaItem(path, 0, 0, 1);
  if (!m_item) return 0;
  m_item->m_mediaId = media;
  library->GetItemThumbnail(*m_item, 1);

  const bool windowsMedia = UsesWindowsMediaPlayer(path, m_protectionReader);
  // Recorded because OnSeekScroll treats the two kinds of player differently.
  m_playerKind = windowsMedia ? kAudioBarWindowsMediaPlayer : kAudioBarGraphPlayer;
  m_player = MakePlayer(m_item.get(), windowsMedia);
  if (!m_player || !m_player->SetOutputSize(0, 0, FALSE)) {
    // The title stays; nothing plays.
    FreePlayer();
    return 0;
  }

  // With the hold argument set and a pause or stop by the user on record, the piece is only
  // loaded. The slider below still gets the new range.
  if (m_state.ShouldStartOnOpen(hold != 0)) {
    CWindow* main = m_host.GetMainWindow();
    // A disabled window takes no mouse or keyboard input, so none reaches the main window while
    // Play runs. Each path from here must get to the matching enable call, or the program stays
    // locked.
    if (main != nullptr && main->GetSafeHwnd() != nullptr) main->EnableWindow(FALSE);
    const bool played = m_player->Play() != 0;
    m_state.OnStarted(played);
    EnableSeeking(played);
    // Play/Pause is left out on purpose: after a failed start it stays usable for another try.
    for (const char* name : {"Stop", "GoTop", "GoEnd"}) EnableButton(name, played);
    UpdatePlayButton();
    if (main != nullptr && main->GetSafeHwnd() != nullptr) main->EnableWindow(TRUE);
  }

  if (m_seekSlider != nullptr) {
    // The range depends on the new player's length: 10 s give 10000 / 25 - 1 = 399 as the last
    // step.
    m_seekSlider->SetRange(0, AudioSeekBarMax(LengthMs()), FALSE);
    m_seekSlider->SetPos(0, TRUE);
  }
  return 1;
}

int CAudioBarWnd::LengthMs() const { return m_player ? m_player->GetLength() : 0; }

void CAudioBarWnd::EnableSeeking(bool enabled) {
  if (m_seekSlider != nullptr) m_seekSlider->EnableWindow(enabled ? TRUE : FALSE);
  if (m_timeDisplay && m_timeDisplay->GetSafeHwnd() != nullptr) m_timeDisplay->EnableWindow(enabled ? TRUE : FALSE);
}

// ---- playing ----------------------------------------------------------------------------------------

std::int32_t CAudioBarWnd::IdToPlay() {
  // The selection in the library goes before the piece opened last. If the result is still -1,
  // callers turn to the parent through AskNeighbour.
  const std::int32_t selected = m_host.GetFirstValidSelectedId();
  return selected != -1 ? selected : m_mediaId;
}

// Passes -1 for the previous piece, 1 for the next, and 0 when a piece has ended or there is
// nothing to play. SendMessage returns only after the parent has handled the request, so the bar
// may already hold another player by then.
void CAudioBarWnd::AskNeighbour(int which) {
  if (CWindow* parent = GetParent()) {
    // Widening through a signed type keeps -1 readable as -1 in a 64-bit WPARAM.
    parent->SendMessage(WM_AUDIO_PREVIEW_NEXT, static_cast<WPARAM>(static_cast<std::intptr_t>(which)), 0);
  }
}

void CAudioBarWnd::PlayPause() {
  // Without a player TogglePlayPause always answers kOpenSelection, so the two cases that use
  // m_player need no null test.
  switch (m_state.TogglePlayPause(m_player != nullptr)) {
    case CAudioBarState::EToggle::kOpenSelection: {
      const std::int32_t id = IdToPlay();
      if (id == -1) {
        AskNeighbour(0);
        return;
      }
      // A hold argument of 0 makes the piece start whatever the held flag says.
      Open(id, 0, 0);
      break;
    }
    case CAudioBarState::EToggle::kPlay:
      m_player->Play();
      break;
    case CAudioBarState::EToggle::kPause:
      m_player->Pause();
      break;
  }
  UpdatePlayButton();
}

// Keeps the player and its item. As the state is now stopped, the next Play/Pause opens a piece
// anew instead of resuming this one.
void CAudioBarWnd::Stop() {
  if (m_player) {
    m_state.OnStop();
    m_player->Stop(TRUE);
    EnableSeeking(false);
  }
  UpdatePlayButton();
}

// The checked button stands for playing and carries the pause tip. Check and tip are touched only
// when they change, so calling this after every action is cheap; with no player or a length of 0
// the button stays as it is.
void CAudioBarWnd::UpdatePlayButton() {
  if (!m_player || !m_item || LengthMs() == 0) return;
  CGraphButton* button = GetButton("PreviewAudioPlayPause");
  if (button == nullptr) return;
  if (m_state.GetPlayState() == kAudioBarPlaying) {
    if (!button->GetCheck()) {
      button->SetCheck(TRUE);
      button->SetToolTip(static_cast<int>(kAudioBarPauseTip));
    }
  } else if (button->GetCheck()) {
    button->SetCheck(FALSE);
    button->SetToolTip(static_cast<int>(kAudioBarPlayTip));
  }
}

void CAudioBarWnd::OnProgress(unsigned positionMs, int stepMs) {
  // While the user drags the slider, notices are dropped, or they would pull it away from the
  // mouse.
  if (m_seekSlider == nullptr || !m_item || m_seeking) return;
  const int length = LengthMs();
  // Read before the call below, which itself sets the state to stopped when the piece has ended.
  const bool playing = m_state.GetPlayState() == kAudioBarPlaying;
  const CAudioBarState::CProgress progress =
      m_state.OnProgress(static_cast<std::int64_t>(positionMs), stepMs, static_cast<std::int64_t>(length));
  m_seekSlider->SetPos(progress.sliderStep, TRUE);
  if (progress.ended && playing && m_player) {
    // Stopped as by the user's Stop, but not held: the next piece starts.
    m_player->Stop(TRUE);
    EnableSeeking(false);
    UpdatePlayButton();
    // The next piece is asked for by timer, thus after this handler has returned; asking directly
    // could lead to Open freeing the player in the middle of its own notice.
    SetTimer(kAudioBarNextTimer, kAudioBarNextDelayMs);
  }
  if (m_timeDisplay && m_timeDisplay->GetSafeHwnd() != nullptr) {
    m_timeDisplay->SetTimeMs(static_cast<int>(positionMs), FALSE);
  }
}

void CAudioBarWnd::OnTimer(UINT_PTR id) {
  if (id != kAudioBarNextTimer) {
    CGraphWnd::OnTimer(id);
    return;
  }
  // Windows timers repeat until killed; this makes it fire once.
  KillTimer(kAudioBarNextTimer);
  AskNeighbour(0);
  UpdatePlayButton();
}

void CAudioBarWnd::SeekToSlider() {
  // Step 400 stands for 400 * 25 = 10000 ms. The caller must have checked the player and the
  // slider.
  const int target = static_cast<int>(m_seekSlider->GetPos() * kAudioBarMsPerStep);
  // No seek is made when the player stands exactly one frame interval past the target. The sum is
  // formed in 64 bits so that it cannot overflow.
  if (static_cast<long long>(target) + m_player->GetFrameInterval() != static_cast<long long>(m_player->GetPosition())) {
    m_player->Seek(target, TRUE);
  }
}

void CAudioBarWnd::OnSeekScroll(int code) {
  if (!m_player || m_seekSlider == nullptr) return;
  // Paused or stopped, every scroll message seeks at once, as there is no running sound to
  // disturb.
  if (m_state.GetPlayState() != kAudioBarPlaying) {
    m_seeking = false;
    SeekToSlider();
    return;
  }
  // During playback a drag only raises m_seeking, which silences OnProgress; the seek itself waits
  // for the message that ends the movement.
  if (code != SB_THUMBPOSITION && code != SB_ENDSCROLL) {
    m_seeking = true;
    return;
  }
  // Raised again here because a movement can end without any earlier message having set it.
  m_seeking = true;
  if (m_playerKind == kAudioBarWindowsMediaPlayer) {
    SeekToSlider();
    m_seeking = false;
    return;
  }
  // The graph player: stopped where it is, its stale notices dropped, so
  // that none moves the slider back, then sought and played on.
  m_player->Stop(FALSE);
  m_state.SetPlayState(kAudioBarStopped);
  RemovePendingMessages(GetSafeHwnd(), WM_PLAYER_NOTIFY);
  SeekToSlider();
  m_seeking = false;
  // Pretends a pause so that PlayPause takes its resume path, setting the state to playing and
  // calling Play. From the stopped state it would open the selection from the start instead.
  m_state.SetPlayState(kAudioBarPaused);
  PlayPause();
}

int CAudioBarWnd::OnTimeTyped(int timeMs) {
  // The length itself is refused: for a 60000 ms piece 59999 is taken and 60000 is not. Without a
  // player every time is refused.
  if (!AcceptTypedAudioTime(m_player != nullptr, timeMs, LengthMs())) return 0;
  m_player->Seek(timeMs, TRUE);
  // Only a playing piece goes on after the seek; a paused one stays paused at the new place.
  if (m_state.GetPlayState() == kAudioBarPlaying) m_player->Play();
  UpdatePlayButton();
  return 1;
}

// ---- volume and mute --------------------------------------------------------------------------------

void CAudioBarWnd::ReadMixer() {
  if (!m_mixerOpen) return;
  if (m_host.UsesMasterVolume()) {
    // The calls write into copies, so a failed one leaves the last known value in the member.
    int volume = m_volume;
    int mute = m_mute;
    if (CAudioMixer::GetMasterVolume(&volume) == MMSYSERR_NOERROR) m_volume = volume;
    if (CAudioMixer::GetMasterMute(&mute) == MMSYSERR_NOERROR) m_mute = mute;
  } else {
    // Both channels into the one value: the right one stands.
    m_mixer->GetVolume(&m_volume, &m_volume);
    m_mute = m_mixer->GetMute();
  }
  if (m_volumeSlider != nullptr) m_volumeSlider->SetPos(m_volume, TRUE);
  if (CGraphButton* mute = GetButton("Audio")) mute->SetCheck(m_mute != 0 ? TRUE : FALSE);
}

void CAudioBarWnd::OnVolumeScroll() {
  if (m_volumeSlider == nullptr) return;
  m_volume = m_volumeSlider->GetPos();
  if (!m_mixerOpen) return;
  if (m_host.UsesMasterVolume()) {
    CAudioMixer::SetMasterVolume(m_volume);
  } else {
    // Both channels get the one value, which levels any difference between left and right.
    m_mixer->SetVolume(m_volume, m_volume);
  }
}

void CAudioBarWnd::ToggleMute() {
  if (!m_mixerOpen) return;
  // Any value other than 0 counts as muted, and the result is exactly 0 or 1.
  m_mute = m_mute != 0 ? 0 : 1;
  if (m_host.UsesMasterVolume()) {
    CAudioMixer::SetMasterMute(m_mute);
  } else {
    m_mixer->SetMute(m_mute);
  }
  if (CGraphButton* mute = GetButton("Audio")) mute->SetCheck(m_mute != 0 ? TRUE : FALSE);
}

void CAudioBarWnd::OnMixerChange(LPARAM control) {
  if (!m_mixerOpen) return;
  // For the master volume the notice's control id is not looked at; volume and mute are simply
  // both read again.
  if (m_host.UsesMasterVolume()) {
    ReadMixer();
    return;
  }
  const int volumeId = m_mixer->GetVolumeControlId();
  const int muteId = m_mixer->GetMuteControlId();
  // Needs both controls. The test also keeps an id of -1 from matching a control that is not
  // there.
  if (volumeId == -1 || muteId == -1) return;
  const int id = static_cast<int>(control);
  if (id == volumeId) {
    int left = m_volume;
    int right = m_volume;
    m_mixer->GetVolume(&left, &right);
    m_volume = left;
    if (m_volumeSlider != nullptr) m_volumeSlider->SetPos(m_volume, TRUE);
  } else if (id == muteId) {
    m_mute = m_mixer->GetMute();
    if (CGraphButton* mute = GetButton("Audio")) mute->SetCheck(m_mute != 0 ? TRUE : FALSE);
  }
}

// Reads the volume afresh before stepping, so that changes made by other programs count. The
// locals start with the last known volume in case the read leaves them alone.
void CAudioBarWnd::StepVolume(int delta) {
  if (!m_mixerOpen) return;
  // The wave line's volume, also where the slider shows the master one.
  int left = m_volume;
  int right = m_volume;
  m_mixer->GetVolume(&left, &right);
  // Clamped to the slider's range: 95 plus 10 gives 100, and 5 minus 10 gives 0.
  m_volume = std::clamp(right + delta, 0, 100);
  m_mixer->SetVolume(m_volume, m_volume);
  if (m_volumeSlider != nullptr) m_volumeSlider->SetPos(m_volume, TRUE);
}

// ---- messages ---------------------------------------------------------------------------------------

int CAudioBarWnd::OnAppCommand(WPARAM /*wParam*/, LPARAM lParam) {
  // The command sits in the low 12 bits of the high word, below the bits for the device:
  // 0x800E0000 gives 0x800E, masked 0x00E, which is 14, play/pause. The method returns 1 for a
  // command it dealt with.
  const int command = static_cast<int>((static_cast<DWORD>(lParam) >> 16) & 0xFFF);
  switch (command) {
    case kAudioKeyMute:
      ToggleMute();
      return 1;
    case kAudioKeyVolumeDown:
      StepVolume(-kAudioBarVolumeStep);
      return 1;
    case kAudioKeyVolumeUp:
      StepVolume(kAudioBarVolumeStep);
      return 1;
    case kAudioKeyNext:
      AskNeighbour(1);
      return 1;
    case kAudioKeyPrevious:
      AskNeighbour(-1);
      return 1;
    case kAudioKeyStop:
      Stop();
      return 1;
    case kAudioKeyPlayPause:
      PlayPause();
      return 1;
    // Unlike play/pause this key never pauses: a playing piece is left alone, a paused one
    // resumes, and a stopped one is opened again.
    case kAudioKeyPlay: {
      if (!m_player) {
        PlayPause();
        return 1;
      }
      const int state = m_state.GetPlayState();
      if (state == kAudioBarPlaying) return 1;
      if (state == kAudioBarPaused) {
        m_state.TogglePlayPause(true);
        m_player->Play();
        UpdatePlayButton();
        return 1;
      }
      // Called for its effect only: passing false forces the stopped state and clears the held
      // flag, and the answer is always kOpenSelection.
      m_state.TogglePlayPause(false);
      const std::int32_t id = IdToPlay();
      if (id == -1) {
        AskNeighbour(0);
        UpdatePlayButton();
        return 0;
      }
      Open(id, 0, 0);
      UpdatePlayButton();
      return 1;
    }
    case kAudioKeyPause:
      // OnPauseKey refuses unless a piece is playing, so a second press does not resume. The key
      // counts as handled in any case.
      if (m_player && m_state.OnPauseKey()) {
        m_player->Pause();
        UpdatePlayButton();
      }
      return 1;
    default:
      return 0;
  }
}

BOOL CAudioBarWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case kAudioBarMute:
      ToggleMute();
      return TRUE;
    case kAudioBarPlayPause:
      PlayPause();
      return TRUE;
    case kAudioBarStop:
      Stop();
      return TRUE;
    case kAudioBarPrevious:
      AskNeighbour(-1);
      // The parent may have opened another piece during the call, so the button is brought in line
      // afterwards.
      UpdatePlayButton();
      return TRUE;
    case kAudioBarNext:
      AskNeighbour(1);
      UpdatePlayButton();
      return TRUE;
    default:
      return CGraphWnd::OnCommand(wParam, lParam);
  }
}

LRESULT CAudioBarWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_HSCROLL: {
      // Both sliders report through this one message; the window handle in lParam tells them
      // apart, and any other sender goes to the base class.
      const HWND from = reinterpret_cast<HWND>(lParam);
      if (m_seekSlider != nullptr && from == m_seekSlider->GetSafeHwnd()) {
        OnSeekScroll(LOWORD(wParam));
        return 0;
      }
      if (m_volumeSlider != nullptr && from == m_volumeSlider->GetSafeHwnd()) {
        OnVolumeScroll();
        return 0;
      }
      break;
    }
    case WM_PLAYER_NOTIFY:
      // wParam carries the position and lParam the step, both in milliseconds.
      OnProgress(static_cast<unsigned>(wParam), static_cast<int>(lParam));
      return 0;
    case MM_MIXM_CONTROL_CHANGE:
      OnMixerChange(lParam);
      return 0;
    default:
      break;
  }
  return CGraphWnd::WindowProc(message, wParam, lParam);
}
