/*
 * Runs the control strip that comes up at the bottom of the screen while a DVD plays full screen.
 * SetFocusWnd supplies the playback window and its player control, and until a player is there the
 * commands and refreshes do nothing. Button and slider actions go to the control, and the bar then
 * reads the control's state back and redraws its buttons, sliders and texts from it through
 * UpdateButtons. ShowBar places the strip and arms a timer; ticks with the cursor off the bar
 * slide it out, while an open dialog holds it in place.
 */
#include "capture/dvd/dvd_fullscreen_bar.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/ui/controls/menu.h"
#include "platform/ui/controls/scroll_bars.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "platform/ui/window/messages.h"
#include "resources/strings/string_table.h"
#include "skin/controls/graph_scroll_bar.h"
#include "skin/pages/graph_button.h"

namespace {

// Same number as in the DeviceDVDPlayPause row of the table, so PlayLook gives the button back the
// tip it started with.
constexpr UINT kDvdBarPlayTip = 12308;
constexpr UINT kDvdBarPauseTip = 24416;
constexpr UINT kDvdBarChapterString = 24431;

// The names are lookup keys: GetButton and FindRect use the same strings, so a renamed row
// silently loses its button updates, and a missing Rect_Time, Rect_Title or Rect_Chapter makes
// OnCreate fail. The table is static because the layout is built from the returned pointer.
const GraphControlRow* DvdFullScreenBarTable() {
  static std::vector<GraphControlRow> table;
  InstallGraphScrollBarMaker();
  const auto id = [](UINT v) { return static_cast<std::int32_t>(v); };
  return MakeGraphControlTable(table, {
      {"Control", 3, 0, 0, 0, 0, 0},
      {"Back", 0, id(kDvdBarBack), -1, 12435, -1, -1},
      {"Rect_Info", 4, 0, 0, 0, 0, 0},
      {"Rect_Time", 4, 0, 0, 0, 0, 0},
      {"Rect_Title", 4, 0, 0, 0, 0, 0},
      {"Rect_Chapter", 4, 0, 0, 0, 0, 0},
      {"Scroll_Play", 2, id(kDvdBarTimeSlider), 0, 0, 0, 0},
      {"DeviceDVDPlayPause", 0, id(kDvdBarPlayPause), 12308, 0, 0, 0},
      {"Stop", 0, id(kDvdBarStop), 12309, 0, 0, 0},
      {"FB", 0, id(kDvdBarFastBackward), 12767, 0, 0, 0},
      {"Speed", 0, id(kDvdBarSpeed), 12769, 0, 0, 0},
      {"FF", 0, id(kDvdBarFastForward), 12768, 0, 0, 0},
      {"PrevChapter", 0, id(kDvdBarPrevChapter), 12770, 0, 0, 0},
      {"ChapterList", 0, id(kDvdBarChapterList), 12772, 0, 0, 0},
      {"NextChapter", 0, id(kDvdBarNextChapter), 12771, 0, 0, 0},
      {"DiscMenu", 0, id(kDvdBarDiscMenu), 12773, 0, 0, 0},
      {"SnapShot", 0, id(kDvdBarSnapShot), 12421, 0, 0, 0},
      {"Setting", 0, id(kDvdBarSetting), 12774, 0, 0, 0},
      {"Eject", 0, id(kDvdBarEject), 12417, 0, 0, 0},
      {"Audio", 0, id(kDvdBarAudio), 12305, 0, 0, 0},
      {"Scroll_AudioControl", 2, id(kDvdBarVolumeSlider), 0, 0, 0, 0},
      {"ViewRect", 4, 0, 0, 0, 0, 0},
  });
}

// The negative height asks for characters 11 units high rather than a cell of that height. The
// zeroed struct and the copy limit of one less than the array keep the face name terminated.
LOGFONT DvdFullScreenBarFont() {
  LOGFONT font{};
  font.lfHeight = -11;
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfQuality = 6;
  std::strncpy(font.lfFaceName, "Tahoma", sizeof font.lfFaceName - 1);
  return font;
}

RECT DvdBarOffsetRect(const RECT& r, int dx, int dy) { return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

// The cast matches the int conversion in the formats, which may hold only one such conversion: 7
// gives "07" with "%02d" and "007" with "%03d". Longer results are cut to 31 characters.
std::string DvdBarFormat(const char* format, long value) {
  char text[32];
  std::snprintf(text, sizeof text, format, static_cast<int>(value));
  return text;
}

// Shifts as unsigned so that a negative value is read bit by bit: 0x300 has bits 8 and 9 set and
// bit 7 clear, and -1 has them all set.
bool DvdBarBit(long bits, int bit) { return ((static_cast<unsigned long>(bits) >> bit) & 1UL) != 0; }

}  // namespace

// Screen size, cursor position and the pause between slide steps are held as callables, and these
// are their defaults. Without a primary screen the size is 0 by 0. The slide pause sleeps on the
// calling thread, so SlideOut blocks the UI while it runs.
CDVDFullScreenBar::CDVDFullScreenBar(DvdBarServices services)
    : CGraphWnd(kSection, DvdFullScreenBarTable()), m_services(std::move(services)) {
  m_screenSize = [] {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize size = screen != nullptr ? screen->geometry().size() : QSize(0, 0);
    return SIZE{size.width(), size.height()};
  };
  m_cursorPos = [] { return GetCursorPos(); };
  m_slideWait = [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); };
}

// The window is destroyed here, while this class's members and overrides still exist; once the
// base destructor runs, messages would no longer reach them.
CDVDFullScreenBar::~CDVDFullScreenBar() { DestroyWindow(); }

SIZE CDVDFullScreenBar::GetDesignSize() const {
  const RECT& design = GetDesignRect();
  return SIZE{design.Width(), design.Height()};
}

// Spans the full screen width and keeps the design height: on a 1920 by 1080 screen a design 60
// high gives the rectangle from (0, 1020) to (1920, 1080).
BOOL CDVDFullScreenBar::CreateAtBottom(CWindow* owner) {
  const SIZE screen = m_screenSize();
  const SIZE design = GetDesignSize();
  const RECT rect{0, screen.cy - design.cy, screen.cx, screen.cy};
  return Create(owner, WS_POPUP, &rect);
}

// Null when the layout has no such element or it is not a CGraphButton; callers have to test for
// that.
CGraphButton* CDVDFullScreenBar::GetButton(const char* name) const {
  return dynamic_cast<CGraphButton*>(GetLayout().FindButton(name));
}

int CDVDFullScreenBar::OnCreate(const CREATESTRUCT& create) {
  if (CGraphWnd::OnCreate(create) < 0) return -1;
  CGraphLayout& layout = GetLayout();
  const auto slider = [&](UINT id) {
    return dynamic_cast<CGraphScrollBar*>(layout.FindElementById(static_cast<std::int32_t>(id)));
  };
  m_timeSlider = slider(kDvdBarTimeSlider);
  m_volumeSlider = slider(kDvdBarVolumeSlider);
  if (m_timeSlider != nullptr) {
    m_timeSlider->SetDrawFlags(5);
    // A provisional range; OnTimeChanged replaces the upper end with the title's total time.
    m_timeSlider->SetRange(0, 100, FALSE);
  }
  if (m_volumeSlider != nullptr) {
    m_volumeSlider->SetDrawFlags(5);
    m_volumeSlider->SetRange(0, 16, FALSE);
  }
  // The design rectangles are kept unchanged as the base for OnSize. Returning -1 from here makes
  // the window's creation fail.
  if (!layout.FindRect("Rect_Time", &m_timeDesign) || !layout.FindRect("Rect_Title", &m_titleDesign) ||
      !layout.FindRect("Rect_Chapter", &m_chapterDesign)) {
    return -1;
  }
  m_timeRect = m_timeDesign;
  m_titleRect = m_titleDesign;
  m_chapterRect = m_chapterDesign;
  m_font = CFont::CreateFontIndirect(DvdFullScreenBarFont());
  // Both calls return at once when no player is set yet; SetFocusWnd repeats them when it brings
  // one.
  RefreshPosition();
  UpdateButtons(FALSE);
  return 0;
}

// Moves the three text rectangles by the difference from the design size without stretching them:
// a bar 200 wider than its design shifts them 200 to the right. Starting from the design
// rectangles each time keeps repeated resizing from adding up.
void CDVDFullScreenBar::OnSize(UINT type, int cx, int cy) {
  CGraphWnd::OnSize(type, cx, cy);
  const SIZE design = GetDesignSize();
  const int dx = cx - design.cx;
  const int dy = cy - design.cy;
  m_timeRect = DvdBarOffsetRect(m_timeDesign, dx, dy);
  m_titleRect = DvdBarOffsetRect(m_titleDesign, dx, dy);
  m_chapterRect = DvdBarOffsetRect(m_chapterDesign, dx, dy);
}

void CDVDFullScreenBar::OnPaint(CDC& dc) {
  // The base paints first, so the texts lie on top of the skin.
  CGraphWnd::OnPaint(dc);
  CFont* old = m_font ? dc.SelectObject(m_font.get()) : nullptr;
  const int mode = dc.SetBkMode(TRANSPARENT);
  const UINT format = 0x8005;  // centred both ways, cut with an ellipsis
  const std::pair<const std::string*, RECT> texts[] = {
      {&m_timeText, m_timeRect}, {&m_titleText, m_titleRect}, {&m_chapterText, m_chapterRect}};
  for (const auto& [text, rect] : texts) {
    if (text->empty()) continue;
    // DrawText takes a pointer it may write through, so it gets a copy.
    RECT r = rect;
    dc.DrawText(*text, &r, format);
  }
  // The caller's device context gets its background mode and font back; the font must not stay
  // selected, since the bar owns it.
  dc.SetBkMode(mode);
  if (old != nullptr) dc.SelectObject(old);
}

// Null only detaches the playback window and leaves m_player as it was. Otherwise the keyboard
// focus goes to the playback window, and the player is taken over before the refreshes, which need
// it.
void CDVDFullScreenBar::SetFocusWnd(CPopUpPlayBackBK* playback) {
  m_playback = playback;
  if (playback == nullptr) return;
  if (playback->GetSafeHwnd() != nullptr) playback->SetFocus();
  if (playback->GetPlayer() != nullptr) m_player = playback->GetPlayer();
  RefreshPosition();
  UpdateButtons(FALSE);
}

// ---- texts, sliders, buttons -----------------------------------------------------------------------

void CDVDFullScreenBar::SetTexts(long elapsed, int title, int chapter) {
  m_timeText = FormatDvdTime(elapsed);
  m_titleText = DvdBarFormat("%02d", title);
  m_chapterText = DvdBarFormat("%03d", chapter);
  if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
}

// Acts only on a real change. UpdateButtons runs with each time report, so buttons already in the
// right state are left alone.
void CDVDFullScreenBar::Enable(const char* name, bool enabled) {
  CGraphButton* button = GetButton(name);
  if (button == nullptr) return;
  if ((button->IsWindowEnabled() != FALSE) != enabled) button->SetEnabled(enabled ? TRUE : FALSE, TRUE);
}

// Turns the button from pause back to play. One that already shows play is left untouched,
// including whether it is enabled, so callers that need a certain enabled state set it afterwards.
void CDVDFullScreenBar::PlayLook() {
  CGraphButton* button = GetButton("DeviceDVDPlayPause");
  if (button == nullptr) return;
  if (button->GetCheck() != FALSE) {
    button->SetCheck(FALSE);
    button->SetToolTip(static_cast<int>(kDvdBarPlayTip));
    Enable("DeviceDVDPlayPause", true);
  }
}

// Sorts the play state into three cases: -1 or 4 means nothing is playing, 0 means playing, and
// other values, such as the paused state 3, only change the play button and leave the rest as it
// was. With `forget` TRUE the source is not examined, and play and eject go grey.
void CDVDFullScreenBar::UpdateButtons(BOOL forget) {
  if (m_player == nullptr) return;
  const long state = m_player->GetStatus(kDvdItemPlayState);
  if (state == -1 || state == 4) {
    PlayLook();
    bool play = false;
    bool eject = false;
    const std::string path = m_playback != nullptr ? m_playback->GetSourcePath() : std::string();
    if (!forget && !path.empty()) {
      // The source kind decides play and eject separately: kinds 8, 9 and 10 can be played but not
      // ejected, and a kind in neither list disables both buttons.
      const short kind = m_player->CheckSource(path);
      play = kind == 0 || kind == 1 || kind == 6 || kind == 7 || kind == 12 || kind == 8 || kind == 9 || kind == 10;
      eject = kind == 0 || kind == 1 || kind == 6 || kind == 7 || kind == 12;
    }
    // Comes after PlayLook, which may just have enabled the button.
    Enable("DeviceDVDPlayPause", play);
    Enable("Eject", eject);
    if (m_timeSlider != nullptr) {
      m_timeSlider->SetPos(0, TRUE);
      m_timeSlider->EnableWindow(FALSE);
    }
    SetTexts(0, 0, 0);
    for (const char* name : {"Stop", "FB", "Speed", "FF", "PrevChapter", "ChapterList", "NextChapter", "DiscMenu",
                             "SnapShot"}) {
      Enable(name, false);
    }
    return;
  }
  if (state != 0) {
    PlayLook();
    return;
  }
  const long bits = m_player->GetStatus(kDvdItemPermitted);
  const bool inMenu = m_player->GetStatus(kDvdItemMenu) > 0;
  // In a disc menu, or at chapter 0 of source kind 1, there is nothing to pause, so the button
  // shows play and the time slider goes to the start although the state is 0.
  if (inMenu || (m_player->GetSourceKind() == 1 && m_player->GetStatus(kDvdItemChapter) == 0)) {
    PlayLook();
    if (m_timeSlider != nullptr) m_timeSlider->SetPos(0, TRUE);
  } else if (CGraphButton* button = GetButton("DeviceDVDPlayPause")) {
    if (button->GetCheck() == FALSE) {
      button->SetCheck(TRUE);
      button->SetToolTip(static_cast<int>(kDvdBarPauseTip));
    }
    // Each bit of the permitted mask allows one operation. A mask of 0x300, with bits 8 and 9 set,
    // enables FF, FB and Speed but leaves pause, the chapter steps and DiscMenu grey.
    Enable("DeviceDVDPlayPause", DvdBarBit(bits, 19));
  }
  if (m_timeSlider != nullptr) m_timeSlider->EnableWindow(TRUE);
  Enable("Stop", true);
  Enable("FB", DvdBarBit(bits, 9));
  Enable("Speed", DvdBarBit(bits, 9));
  Enable("FF", DvdBarBit(bits, 8));
  Enable("PrevChapter", DvdBarBit(bits, 6));
  Enable("ChapterList", m_player->GetChapterCount() > 0);
  Enable("NextChapter", DvdBarBit(bits, 7));
  Enable("DiscMenu", DvdBarBit(bits, 11));
  Enable("SnapShot", true);
}

void CDVDFullScreenBar::OnTimeChanged(long elapsed, long total) {
  // While the user drags, reports from playback must not pull the thumb or the time text away.
  if (m_dragging) return;
  m_timeText = FormatDvdTime(elapsed);
  if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
  if (m_timeSlider != nullptr) {
    if (total != 0) {
      m_timeSlider->EnableWindow(TRUE);
      // The range is set before the position, so that the position is measured against the new
      // title length. An elapsed time of 0 leaves the thumb where it is.
      m_timeSlider->SetRange(0, static_cast<int>(total), FALSE);
      if (elapsed != 0) m_timeSlider->SetPos(static_cast<int>(elapsed), TRUE);
    } else {
      m_timeSlider->SetPos(0, TRUE);
      m_timeSlider->EnableWindow(FALSE);
    }
  }
  UpdateButtons(FALSE);
}

void CDVDFullScreenBar::OnChapterChanged(int chapter) {
  m_chapterText = DvdBarFormat("%03d", chapter);
  // A chapter change can come with a new title, so the title is read from the control again.
  if (m_player != nullptr) m_titleText = DvdBarFormat("%02d", m_player->GetStatus(kDvdItemTitle));
  if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
  UpdateButtons(FALSE);
}

void CDVDFullScreenBar::OnVolumeChanged(long volume) {
  if (m_volumeSlider != nullptr) m_volumeSlider->SetPos(static_cast<int>(volume), TRUE);
}

void CDVDFullScreenBar::OnMuteChanged(int mute) {
  CGraphButton* button = GetButton("Audio");
  if (button != nullptr && button->GetCheck() != mute) button->SetCheck(mute);
}

// Reads everything from the control and the playback window instead of waiting for events. Eject
// is set after OnTimeChanged because the UpdateButtons call inside that may set it too; here only
// a folder source greys it.
void CDVDFullScreenBar::RefreshPosition() {
  if (m_player == nullptr || m_playback == nullptr) return;
  long elapsed = 0;
  long total = 0;
  m_playback->GetPosition(&elapsed, &total);
  OnTimeChanged(elapsed, total);
  RefreshTitleChapter();
  SetEjectEnabled(!m_playback->IsFolderSource());
  const long mute = m_player->GetStatus(kDvdItemMute);
  // -1 means the control has no mute state to report, so the button keeps its look.
  if (mute != -1) OnMuteChanged(static_cast<int>(mute));
  OnVolumeChanged(m_player->GetVolume());
}

void CDVDFullScreenBar::RefreshTitleChapter() {
  if (m_player == nullptr) return;
  m_titleText = DvdBarFormat("%02d", m_player->GetStatus(kDvdItemTitle));
  m_chapterText = DvdBarFormat("%03d", m_player->GetStatus(kDvdItemChapter));
  if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
}

void CDVDFullScreenBar::SetEjectEnabled(bool enabled) { Enable("Eject", enabled); }

// ---- commands --------------------------------------------------------------------------------------

void CDVDFullScreenBar::ToggleMute() {
  if (m_player == nullptr) return;
  m_player->ToggleMute();
  const long mute = m_player->GetStatus(kDvdItemMute);
  if (mute != -1) OnMuteChanged(static_cast<int>(mute));
}

void CDVDFullScreenBar::StepVolume(bool up) {
  if (m_player == nullptr) return;
  const long volume = m_player->GetVolume() + (up ? 1 : -1);
  m_player->SetVolume(volume);
  OnVolumeChanged(volume);
}

void CDVDFullScreenBar::NextChapter() {
  if (m_player == nullptr) return;
  m_player->NextChapter();
  UpdateButtons(FALSE);
}

void CDVDFullScreenBar::PreviousChapter() {
  if (m_player == nullptr) return;
  m_player->PreviousChapter();
  UpdateButtons(FALSE);
}

void CDVDFullScreenBar::Stop() {
  if (m_player == nullptr) return;
  m_player->Stop();
  UpdateButtons(FALSE);
}

void CDVDFullScreenBar::Pause() {
  if (m_player == nullptr) return;
  m_player->Pause();
  UpdateButtons(FALSE);
}

// Needs a player: it does not test for one, and its callers do so first. Speeds are in
// thousandths, so 2000 is twice normal speed.
void CDVDFullScreenBar::SetSpeed(long speed) {
  m_speed = speed;
  m_player->SetPlaySpeed(speed);
  UpdateButtons(FALSE);
}

void CDVDFullScreenBar::StepForward() {
  if (m_player == nullptr) return;
  // Steps from the speed the control reports rather than from m_speed, so the next step fits what
  // is really playing.
  SetSpeed(DvdNextForwardSpeed(m_player->GetStatus(kDvdItemSpeed)));
}

void CDVDFullScreenBar::StepReverse() {
  if (m_player == nullptr) return;
  SetSpeed(DvdNextReverseSpeed(m_player->GetStatus(kDvdItemSpeed)));
}

// The button's top right corner in screen coordinates, as TrackPopupMenu needs. The button must
// exist; both menu functions check that before calling.
POINT CDVDFullScreenBar::MenuPointOf(const char* name) const {
  CGraphButton* button = GetButton(name);
  RECT rect{};
  button->GetWindowRect(&rect);
  return POINT{rect.right, rect.top};
}

void CDVDFullScreenBar::ShowSpeedMenu() {
  if (m_player == nullptr || GetButton("Speed") == nullptr) return;
  CMenu menu;
  menu.CreatePopupMenu();
  const long current = m_player->GetStatus(kDvdItemSpeed);
  for (int i = 0; i < 12; ++i) {
    const UINT id = kDvdSpeedMenuBase + static_cast<UINT>(i);
    menu.AppendMenu(MF_STRING, id, std::to_string(kDvdSpeedTable[i]));
    // The table holds whole factors and the control reports thousandths, hence the multiplication:
    // an entry of 2 is ticked at a speed of 2000.
    if (kDvdSpeedTable[i] * 1000L == current) menu.CheckMenuItem(id, MF_BYCOMMAND | MF_CHECKED);
  }
  const POINT at = MenuPointOf("Speed");
  // The chosen id comes back here rather than as a command, so that no
  // item can reach one of the bar's buttons.
  const UINT chosen = static_cast<UINT>(menu.TrackPopupMenu(TPM_RIGHTBUTTON | TPM_RETURNCMD, at.x, at.y, this));
  // Dismissing the menu gives 0, which falls below the range and does nothing.
  if (chosen >= kDvdSpeedMenuBase && chosen < kDvdSpeedMenuBase + 12) OnSpeedCommand(chosen);
}

// Checks the range again because the id becomes an index into the twelve-entry speed table.
void CDVDFullScreenBar::OnSpeedCommand(UINT id) {
  if (m_player == nullptr || id < kDvdSpeedMenuBase || id >= kDvdSpeedMenuBase + 12) return;
  SetSpeed(kDvdSpeedTable[id - kDvdSpeedMenuBase] * 1000L);
}

void CDVDFullScreenBar::ShowChapterMenu() {
  if (m_player == nullptr || GetButton("ChapterList") == nullptr) return;
  CMenu menu;
  menu.CreatePopupMenu();
  const short count = m_player->GetChapterCount();
  const std::string format = LoadResString(kDvdBarChapterString);
  for (int j = 0; j < count; ++j) {
    // Items count from 0 and chapters from 1, so item 0 reads as chapter 1. The resource string is
    // used as the format and may hold one int conversion only.
    menu.AppendMenu(MF_STRING, kDvdBarChapterMenuBase + static_cast<UINT>(j), DvdBarFormat(format.c_str(), j + 1));
  }
  const long chapter = m_player->GetStatus(kDvdItemChapter);
  // Ticks the current chapter: chapter 1 has id 4000. This and the subtraction in OnChapterCommand
  // fit only a menu base of 4000, so the three must change together.
  menu.CheckMenuItem(static_cast<UINT>(chapter + 3999), MF_BYCOMMAND | MF_CHECKED);
  const POINT at = MenuPointOf("ChapterList");
  const UINT chosen = static_cast<UINT>(menu.TrackPopupMenu(TPM_RIGHTBUTTON | TPM_RETURNCMD, at.x, at.y, this));
  if (chosen >= kDvdBarChapterMenuBase && chosen < kDvdBarChapterMenuBase + static_cast<UINT>(count)) {
    OnChapterCommand(chosen);
  }
}

// Inverse of the numbering in ShowChapterMenu: id 4004 plays chapter 5.
void CDVDFullScreenBar::OnChapterCommand(UINT id) {
  if (m_player == nullptr) return;
  m_player->PlayChapter(static_cast<short>(id - 3999));
}

// Saves the picture, then asks the control for the file name and passes it to the library. Without
// a folder service the folder is empty, and an empty file name adds nothing to the library.
void CDVDFullScreenBar::TakeSnapshot() {
  if (m_player == nullptr) return;
  const std::string folder = m_services.snapshotFolder ? m_services.snapshotFolder() : std::string();
  try {
    m_player->SaveSnapshot(folder);
  } catch (const EDispatchError&) {
    // Refused (no picture yet, or the file cannot be written): told, and
    // the disc plays on; the bar stays while the box is up.
    if (!m_services.message) throw;
    SuspendAutoHide();
    m_services.message(DvdSnapshotRefusedText(folder));
    ResumeAutoHide();
    return;
  }
  const std::string file = m_player->GetSnapshotFileName();
  if (!file.empty() && m_services.addToLibrary) m_services.addToLibrary(file);
}

// Stops the timer and also sets the flag that makes IsCursorOver answer true, so a tick that still
// arrives, or a timer armed again by ShowBar, cannot slide the bar out under a dialog. It is a
// flag and not a count: the first ResumeAutoHide ends the suspension, even a nested one.
void CDVDFullScreenBar::SuspendAutoHide() {
  m_dialogOpen = true;
  KillHideTimer();
}

// Starts a full new interval, so the bar does not vanish the moment the dialog closes.
void CDVDFullScreenBar::ResumeAutoHide() {
  ArmHideTimer();
  m_dialogOpen = false;
}

BOOL CDVDFullScreenBar::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  if (m_player == nullptr) return CGraphWnd::OnCommand(wParam, lParam);
  switch (id) {
    case kDvdBarBack:
      if (m_playback != nullptr) m_playback->ExitFullScreen();
      return TRUE;
    case kDvdBarPlayPause: {
      // The check mark means playing. Pausing goes straight to the control, while playing goes
      // through the playback window.
      CGraphButton* button = GetButton("DeviceDVDPlayPause");
      if (button != nullptr && button->GetCheck() != FALSE) {
        Pause();
      } else if (m_playback != nullptr) {
        m_playback->Play();
      }
      return TRUE;
    }
    case kDvdBarStop: Stop(); return TRUE;
    case kDvdBarFastBackward: StepReverse(); return TRUE;
    case kDvdBarSpeed: ShowSpeedMenu(); return TRUE;
    case kDvdBarFastForward: StepForward(); return TRUE;
    case kDvdBarPrevChapter: PreviousChapter(); return TRUE;
    case kDvdBarChapterList: ShowChapterMenu(); return TRUE;
    case kDvdBarNextChapter: NextChapter(); return TRUE;
    case kDvdBarDiscMenu:
      m_player->ShowMenu(2);
      RefreshTitleChapter();
      return TRUE;
    case kDvdBarSnapShot:
      // The dialog is optional. When it is wanted, only OK takes the picture; otherwise the
      // picture is taken at once.
      if (m_services.showSnapUI && m_services.showSnapUI()) {
        SuspendAutoHide();
        const bool ok = m_services.runSnapshotDialog && m_services.runSnapshotDialog();
        if (ok) TakeSnapshot();
        ResumeAutoHide();
      } else {
        TakeSnapshot();
      }
      return TRUE;
    case kDvdBarSetting:
      SuspendAutoHide();
      if (m_services.runConfigurationDialog) m_services.runConfigurationDialog(m_player);
      ResumeAutoHide();
      return TRUE;
    case kDvdBarEject:
      // The bar does not ask which kind of drive holds the source.
      Enable("Eject", false);
      m_player->Eject();
      // In a stopped state this looks at the source again and may enable Eject; while playing,
      // UpdateButtons does not touch Eject and it stays grey.
      UpdateButtons(FALSE);
      return TRUE;
    case kDvdBarAudio: ToggleMute(); return TRUE;
    default: break;
  }
  return CGraphWnd::OnCommand(wParam, lParam);
}

// Any scroll code from the time slider counts as dragging and only updates the time text; the seek
// waits for SB_ENDSCROLL, so the disc does not jump at every thumb move. The volume slider has no
// such wait and acts on each code.
void CDVDFullScreenBar::OnHScroll(UINT code, HWND from) {
  if (m_timeSlider != nullptr && from == m_timeSlider->GetSafeHwnd()) {
    m_dragging = true;
    m_timeText = FormatDvdTime(m_timeSlider->GetPos());
    if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
    if (m_player != nullptr && code == SB_ENDSCROLL) {
      // The state is read before the seek, because PlayAtTime may change it; a disc that was
      // paused (3) is paused again at the new place.
      const long state = m_player->GetStatus(kDvdItemPlayState);
      m_player->PlayAtTime(m_timeSlider->GetPos());
      if (state == 3) m_player->Pause();
      // Cleared last, so time reports that arrive during the seek are still ignored.
      m_dragging = false;
    }
    return;
  }
  if (m_volumeSlider != nullptr && from == m_volumeSlider->GetSafeHwnd() && m_player != nullptr) {
    m_player->SetVolume(m_volumeSlider->GetPos());
  }
}

LRESULT CDVDFullScreenBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_HSCROLL) {
    OnHScroll(LOWORD(wParam), reinterpret_cast<HWND>(lParam));
    // Default processing follows.
  }
  return CGraphWnd::WindowProc(message, wParam, lParam);
}

// ---- showing and sliding out -----------------------------------------------------------------------

void CDVDFullScreenBar::ArmHideTimer() {
  if (GetSafeHwnd() != nullptr) SetTimer(kDvdBarHideTimer, kDvdBarHideMs);
  m_hideTimerArmed = true;
}

void CDVDFullScreenBar::KillHideTimer() {
  if (GetSafeHwnd() != nullptr) KillTimer(kDvdBarHideTimer);
  m_hideTimerArmed = false;
}

RECT CDVDFullScreenBar::GetBarScreenRect() {
  RECT rect{};
  if (GetSafeHwnd() != nullptr) GetWindowRect(&rect);
  return rect;
}

// Left and top edges count as inside, right and bottom do not: on a bar from 0 to 1920, x = 1919
// is over it and 1920 is not. Without a window the rectangle is empty and the answer is false,
// unless a dialog is open.
bool CDVDFullScreenBar::IsCursorOver() {
  if (m_dialogOpen) return true;
  const RECT rect = GetBarScreenRect();
  const POINT p = m_cursorPos();
  return p.x >= rect.left && p.x < rect.right && p.y >= rect.top && p.y < rect.bottom;
}

void CDVDFullScreenBar::ShowBar() {
  if (GetSafeHwnd() == nullptr) return;
  // An interval left from an earlier showing must not end just after the bar appears.
  KillHideTimer();
  const SIZE screen = m_screenSize();
  const SIZE design = GetDesignSize();
  // The window layer has no always-on-top band: the top of the z-order is
  // the highest place there is.
  SetWindowPos(HWND_TOP, 0, screen.cy - design.cy, screen.cx, design.cy, SWP_SHOWWINDOW);
  SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  ArmHideTimer();
}

// Moves the bar down 5 pixels a step and leaves it below the screen edge, not hidden; ShowBar puts
// it back. The loop runs until n is 0 or just below, so no strip stays visible: height 60 ends at
// n = 0, height 62 at n = -3. Focus then returns to the playback window.
void CDVDFullScreenBar::SlideOut() {
  const SIZE screen = m_screenSize();
  const SIZE design = GetDesignSize();
  for (int n = design.cy; n > -5; n -= 5) {
    SetWindowPos(HWND_TOP, 0, screen.cy - n, 0, 0, SWP_NOSIZE);
    m_slideWait();
  }
  if (m_playback != nullptr && m_playback->GetSafeHwnd() != nullptr) m_playback->SetFocus();
}

void CDVDFullScreenBar::OnTimer(UINT_PTR id) {
  if (id != kDvdBarHideTimer) {
    CGraphWnd::OnTimer(id);
    return;
  }
  // The timer keeps running while the cursor is over the bar, so the next tick asks again.
  if (IsCursorOver()) return;
  // Stopped before the slide, so that one showing ends in one slide.
  KillHideTimer();
  SlideOut();
}
