/*
 * Runs the DVD page: a skinned child window whose buttons, two sliders and three text fields drive
 * a disc player held here by a plain pointer. The player belongs to a separate playback window,
 * which reports it through SetPlayer and later calls back with time, chapter, volume and mute
 * changes. Commands travel from OnCommand to the player, and UpdateButtons then reads the player's
 * state back to set the controls. Picture and title pane are top-level windows, so FollowPage must
 * place, show and hide them whenever the page, the wanted flags or full screen change. Starting
 * takes two steps: StartPlaybackSoon sets a timer, and its tick picks the source and opens it.
 */
#include "capture/dvd/dvd_device_wnd.h"

#include <QWidget>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "capture/base/optical_drive_list.h"
#include "capture/dvd/dvd_context_menu.h"
#include "capture/dvd/dvd_title_pane.h"
#include "capture/dvd/page_follower.h"
#include "platform/win/trace_file.h"
#include "platform/shell/shell_namespace.h"
#include "platform/ui/controls/menu.h"
#include "platform/ui/controls/scroll_bars.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "platform/ui/window/messages.h"
#include "resources/strings/string_table.h"
#include "skin/controls/graph_scroll_bar.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"

namespace {

constexpr UINT kDvdPlayTip = 12308;
constexpr UINT kDvdPauseTip = 24416;
constexpr UINT kDvdShowPaneTip = 12764;
constexpr UINT kDvdHidePaneTip = 12765;
constexpr UINT kDvdShowLeftTip = 12735;
constexpr UINT kDvdChapterTextId = 24431;
constexpr UINT kDvdWrongFolderText = 19001;
constexpr UINT kDvdNotADriveText = 19002;
// Said when the player gave up reading a disc (its reader ended on it).
constexpr const char* kDvdUnreadableText =
    "The disc could not be read: it may be damaged. Playback has stopped.";
// Play states as GetStatus(kDvdItemPlayState) returns them. UpdateButtons also takes 0 as playing,
// and -1 the same way as stopped.
constexpr long kDvdStopped = 4;
constexpr long kDvdPaused = 3;

// The vector is static so that it outlives the call that hands its rows to the base constructor.
// The names are the keys that GetButton and FindRect look up as plain strings, so a renamed row is
// missed at run time and not by the compiler. Rows of type 2 are fetched as scroll bars, and those
// of type 4 that the page reads are fetched as rectangles.
const GraphControlRow* DvdDeviceTable() {
  static std::vector<GraphControlRow> table;
  InstallGraphScrollBarMaker();
  auto id = [](UINT v) { return static_cast<std::int32_t>(v); };
  return MakeGraphControlTable(table, {
    {"Top", 3, 0, 0, 0, 0, 0},
    {"SelectSource", 0, id(kDvdSelectSource), 12763, 0, 0, 0},
    {"ShowHideTitlePane", 0, id(kDvdTitlePaneButton), 12764, 0, 0, 0},
    {"FullScreen", 0, id(kDvdFullScreen), 12766, 0, 0, 0},
    {"LeftMargin", 3, 0, 0, 0, 0, 0},
    {"RightMargin", 3, 0, 0, 0, 0, 0},
    {"Control", 3, 0, 0, 0, 0, 0},
    {"Rect_Info", 4, 0, 0, 0, 0, 0},
    {"Rect_Time", 4, 0, 0, 0, 0, 0},
    {"Rect_Title", 4, 0, 0, 0, 0, 0},
    {"Rect_Chapter", 4, 0, 0, 0, 0, 0},
    {"Scroll_Play", 2, id(kDvdTimeSlider), 0, 0, 0, 0},
    {"DeviceDVDPlayPause", 0, id(kDvdPlayPause), 12308, 0, 0, 0},
    {"Stop", 0, id(kDvdStop), 12309, 0, 0, 0},
    {"FB", 0, id(kDvdFastBackward), 12767, 0, 0, 0},
    {"Speed", 0, id(kDvdSpeed), 12769, 0, 0, 0},
    {"FF", 0, id(kDvdFastForward), 12768, 0, 0, 0},
    {"PrevChapter", 0, id(kDvdPrevChapter), 12770, 0, 0, 0},
    {"ChapterList", 0, id(kDvdChapterList), 12772, 0, 0, 0},
    {"NextChapter", 0, id(kDvdNextChapter), 12771, 0, 0, 0},
    {"DiscMenu", 0, id(kDvdDiscMenu), 12773, 0, 0, 0},
    {"SnapShot", 0, id(kDvdSnapShot), 12421, 0, 0, 0},
    {"Setting", 0, id(kDvdSetting), 12774, 0, 0, 0},
    {"Eject", 0, id(kDvdEject), 12417, 0, 0, 0},
    {"Audio", 0, id(kDvdAudio), 12305, 0, 0, 0},
    {"Scroll_AudioControl", 2, id(kDvdVolumeSlider), 0, 0, 0, 0},
    {"ViewRect", 4, 0, 0, 0, 0, 0},
  });
}

// Kinds returned by CheckSource that can be both played and ejected. UpdateButtons leaves Eject
// off for the folder kinds below, which can only be played.
bool IsDvdDiscKind(int kind) {
  return kind == 0 || kind == 1 || kind == 6 || kind == 7 || kind == 12;
}
bool IsDvdFolderKind(int kind) {
  return kind >= 8 && kind <= 10;
}

// Compares without regard to case, one character at a time. The size test comes first because
// std::equal would otherwise read past the end of a shorter b. Nothing is normalised, so a
// trailing separator makes two paths differ. The language lookups use it for names as well.
bool SameDvdPath(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

RECT DvdMoved(const RECT& r, int dx, int dy) {
  return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

}  // namespace

// Cuts a stream name at its first bracket and trims blanks: " English (AC3)" gives "English". With
// no bracket, find returns npos and substr keeps the whole name. A name that is blank before the
// bracket gives an empty string, which the callers skip.
std::string DvdStreamLanguage(const std::string& name) {
  std::string text = name.substr(0, name.find('('));
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

CDeviceDVDWnd::CDeviceDVDWnd(DvdDeviceServices services)
    : CGraphWnd(kSection, DvdDeviceTable()), m_services(std::move(services)) {}

// The follower goes first because its callback runs FollowPage, which uses the pane and the
// playback window. DestroyWindow is called here, while the object is still a CDeviceDVDWnd: once a
// base destructor runs, overrides of this class are no longer reached. OnDestroy therefore has to
// cope with members that are already null.
CDeviceDVDWnd::~CDeviceDVDWnd() {
  // The pane and the playback window (with the control) go before the page.
  m_follower.reset();
  m_titlePane.reset();
  m_showLeft.reset();
  m_playback.reset();
  DestroyWindow();
}

BOOL CDeviceDVDWnd::CreateIn(CWindow* parent) {
  return Create(parent, WS_CHILD | WS_CLIPCHILDREN, nullptr);
}

// Gives null both when the skin has no such button and when the element is of another class, so
// callers test the result.
CGraphButton* CDeviceDVDWnd::GetButton(const char* name) const {
  return dynamic_cast<CGraphButton*>(GetLayout().FindButton(name));
}

// UpdateButtons runs on each time report, so SetEnabled is called only when the state really
// changes. Comparing with FALSE first turns the BOOL into a clean bool.
void CDeviceDVDWnd::EnableButton(const char* name, bool enabled) {
  CGraphButton* button = GetButton(name);
  if (button == nullptr) return;
  if ((button->IsWindowEnabled() != FALSE) != enabled) button->SetEnabled(enabled ? TRUE : FALSE, TRUE);
}

// ---- creation and layout ------------------------------------------------------------------------

int CDeviceDVDWnd::OnCreate(const CREATESTRUCT& create) {
  // A return of -1 from here makes the creation of the window fail. The sliders may be missing
  // from the skin, and their users test for null; the four rectangles may not, since painting and
  // placing the picture depend on them.
  if (CGraphWnd::OnCreate(create) < 0) return -1;
  CGraphLayout& layout = GetLayout();
  m_timeSlider = dynamic_cast<CGraphScrollBar*>(layout.FindElementById(static_cast<std::int32_t>(kDvdTimeSlider)));
  if (m_timeSlider != nullptr) {
    m_timeSlider->SetDrawFlags(5);
    // The range is provisional: OnTimeChanged replaces it with the title's total as soon as one is
    // known.
    m_timeSlider->SetRange(0, 100, FALSE);
  }
  m_volumeSlider = dynamic_cast<CGraphScrollBar*>(layout.FindElementById(static_cast<std::int32_t>(kDvdVolumeSlider)));
  if (m_volumeSlider != nullptr) {
    m_volumeSlider->SetDrawFlags(5);
    // Volume runs from 0 to 16, the same limits that StepVolume clamps to.
    m_volumeSlider->SetRange(0, 16, FALSE);
  }
  for (auto [name, rect] : {std::pair{"Rect_Time", &m_skinTimeRect}, std::pair{"Rect_Title", &m_skinTitleRect},
                            std::pair{"Rect_Chapter", &m_skinChapterRect}, std::pair{"ViewRect", &m_viewRect}}) {
    if (!layout.FindRect(name, rect)) {
      WriteTrace(0, "The DVD page cannot be made: the skin has no \"%s\"\n", name);
      return -1;
    }
  }
  // The m_skin rectangles keep the design position for good. OnSize works out the current ones
  // from them each time, so shifts do not add up over several resizes.
  m_timeRect = m_skinTimeRect;
  m_titleRect = m_skinTitleRect;
  m_chapterRect = m_skinChapterRect;

  LOGFONT font{};
  // A negative height asks for the character height, here 11 pixels, and not for the cell height
  // with its leading.
  font.lfHeight = -11;
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfQuality = CLEARTYPE_NATURAL_QUALITY;
  // The copy stops one byte short of the array, and the zeroed LOGFONT supplies the terminator.
  std::strncpy(font.lfFaceName, "Tahoma", sizeof font.lfFaceName - 1);
  m_font = CFont::CreateFontIndirect(font);

  DvdPlaybackServices playback;
  playback.driveList = m_services.driveList;
  playback.removeSelectedDvdItem = m_services.removeSelectedDvdItem;
  m_playback = std::make_unique<CPopUpPlayBackBK>(this, std::move(playback));
  // A popup is placed in screen coordinates, hence ScreenViewRect and not m_viewRect.
  if (!m_playback->Create(this, WS_POPUP, ScreenViewRect(), 0, "DVDBackWnd")) {
    WriteTrace(0, "The DVD page cannot be made: its playback window failed\n");
    return -1;
  }
  // The playback window is a top-level window over the page's video
  // rectangle. As a tool window of the main window, a window manager keeps
  // it above the main window: a plain top-level window went below the main
  // window whenever that was raised (a click on the page, the folder
  // dialog closing), and the picture could not be seen.
  if (QWidget* widget = m_playback->GetWidget()) widget->setWindowFlag(Qt::Tool, true);
  // Being top-level, it is neither hidden nor clipped with the page: it
  // follows what of the page the user can see (another module or a task
  // over the page, the main window minimised).
  m_follower = std::make_unique<CPageFollower>(GetWidget(), [this] { FollowPage(); });
  UpdateButtons(FALSE);
  return 0;
}

// Timers and follower stop before the windows they act on go away. Both popups are destroyed
// explicitly, ahead of the base class's own clean-up. The tests for null matter when the
// destructor has already released them.
void CDeviceDVDWnd::OnDestroy() {
  if (m_numberTimer != 0) KillTimer(kDvdNumberTimer);
  m_numberTimer = 0;
  KillTimer(kDvdStartTimer);
  m_follower.reset();
  if (m_titlePane) m_titlePane->DestroyWindow();
  if (m_playback) m_playback->DestroyWindow();
  CGraphWnd::OnDestroy();
}

// The control goes straight to the playback window, and m_player is set only through SetPlayer. If
// no player has been reported by then, UpdateButtons returns without touching the page.
void CDeviceDVDWnd::CreatePlayer(CComPtr<IDravionX> control) {
  if (m_playback) m_playback->CreatePlayer(std::move(control));
  UpdateButtons(FALSE);
}

// Turns the client rectangle of the picture into screen coordinates. Before the page has a window
// there is nothing to convert with, and the client values come back unchanged.
RECT CDeviceDVDWnd::ScreenViewRect() const {
  RECT rect = m_viewRect;
  if (GetSafeHwnd() != nullptr) ClientToScreen(&rect);
  return rect;
}

// The three texts keep their distance from the lower right corner, while the video area keeps its
// upper left corner and grows. With a design of 800 x 600 and a window of 1000 x 700, dx is 200
// and dy is 100: the texts move by that much, and the view's right and bottom edges move out by
// the same. A window smaller than the design gives negative values and shrinks the view.
void CDeviceDVDWnd::OnSize(UINT type, int cx, int cy) {
  CGraphWnd::OnSize(type, cx, cy);
  const RECT design = GetDesignRect();
  const int dx = cx - (design.right - design.left);
  const int dy = cy - (design.bottom - design.top);
  m_timeRect = DvdMoved(m_skinTimeRect, dx, dy);
  m_titleRect = DvdMoved(m_skinTitleRect, dx, dy);
  m_chapterRect = DvdMoved(m_skinChapterRect, dx, dy);
  // The growth is added to the layout's rectangle and not to m_viewRect, which already contains
  // the growth of the previous size.
  RECT view{};
  if (!GetLayout().FindRect("ViewRect", &view)) return;
  view.right += dx;
  view.bottom += dy;
  m_viewRect = view;
  if (m_playback && m_playback->GetSafeHwnd() != nullptr) {
    const RECT screen = ScreenViewRect();
    m_playback->MoveWindow(screen.left, screen.top, screen.right - screen.left, screen.bottom - screen.top, TRUE);
  }
  FollowPage();
}

// A child window moves with its parent, but the popup over it does not, so the picture is put at
// its new screen position by hand.
void CDeviceDVDWnd::OnMove(int x, int y) {
  CGraphWnd::OnMove(x, y);
  const RECT screen = ScreenViewRect();
  if (m_playback && m_playback->GetSafeHwnd() != nullptr) {
    m_playback->MoveWindow(screen.left, screen.top, screen.right - screen.left, screen.bottom - screen.top, TRUE);
  }
  FollowPage();
}

// The one place that decides whether the picture and the pane are on screen. Other methods set
// m_pictureWanted, m_paneWanted or m_inFullScreen and then call here; a flag changed without that
// call has no effect until the next move, size or follower notice.
void CDeviceDVDWnd::FollowPage() {
  QWidget* page = GetWidget();
  if (page == nullptr) return;
  const QRect view(m_viewRect.left, m_viewRect.top, m_viewRect.right - m_viewRect.left,
                   m_viewRect.bottom - m_viewRect.top);
  // In full screen the picture's window is the presenter's; the pane, which
  // belongs to the page's video rectangle, stays hidden meanwhile.
  const bool fullScreen = m_inFullScreen || (m_playback && m_playback->IsFullScreen());
  // Stays false in full screen, where the picture's window is left alone, so the pane is not
  // raised there either.
  bool pictureRaised = false;
  if (m_playback && m_playback->GetSafeHwnd() != nullptr && !fullScreen) {
    pictureRaised = ShowOverPage(*m_playback, page, view, m_pictureWanted);
  }
  if (m_titlePane && m_titlePane->GetSafeHwnd() != nullptr) {
    // The pane sits against the right edge of the view and is never wider than it. For a view at x
    // 10 that is 640 wide and a pane designed for 200, the pane starts at 10 + 640 - 200 = 450; in
    // a view 150 wide it covers the full width.
    const int width = std::min(m_titlePane->GetDesignWidth(), static_cast<int>(view.width()));
    const QRect pane(view.x() + view.width() - width, view.y(), width, view.height());
    const bool paneRaised = ShowOverPage(*m_titlePane, page, pane, m_paneWanted && !fullScreen);
    // The pane lies over the picture: when the picture's window came up
    // above it, the pane goes over it again.
    if (pictureRaised && !paneRaised && m_titlePane->IsWindowVisible()) {
      if (QWidget* widget = m_titlePane->GetWidget()) widget->raise();
    }
  }
}

// The base paints first so that the texts land on top of the skin. Font and background mode are
// put back at the end, because the DC is the caller's and must not keep m_font selected.
void CDeviceDVDWnd::OnPaint(CDC& dc) {
  CGraphWnd::OnPaint(dc);
  CFont* old = m_font ? dc.SelectObject(m_font.get()) : nullptr;
  const int mode = dc.SetBkMode(TRANSPARENT);
  for (auto [text, rect] : {std::pair{&m_timeText, m_timeRect}, std::pair{&m_titleText, m_titleRect},
                            std::pair{&m_chapterText, m_chapterRect}}) {
    if (text->empty()) continue;
    // DrawText takes a pointer to a rectangle it may change, so it gets a copy.
    RECT r = rect;
    dc.DrawText(*text, &r, DT_CENTER | DT_VCENTER | DT_END_ELLIPSIS);
  }
  dc.SetBkMode(mode);
  if (old != nullptr) dc.SelectObject(old);
}

// The background is erased as well: the texts are drawn transparently, and old digits would
// otherwise show through the new ones.
void CDeviceDVDWnd::InvalidateTexts() {
  if (GetSafeHwnd() == nullptr) return;
  InvalidateRect(&m_timeRect, TRUE);
  InvalidateRect(&m_titleRect, TRUE);
  InvalidateRect(&m_chapterRect, TRUE);
}

// Controls are added in a fixed sequence: the show-left button, the time slider, the player
// buttons, then the volume slider. Missing ones are skipped. The show-left button is created on
// demand, so it takes part only if it exists when this runs. The source, title pane and full
// screen buttons are not in the list.
void CDeviceDVDWnd::RegisterFocus() {
  CGraphFocusManager& focus = GetGraphFocusManager();
  focus.RegisterPage(this, TRUE);
  if (m_showLeft && m_showLeft->GetSafeHwnd() != nullptr) focus.AddControl(this, m_showLeft.get(), m_showLeft.get());
  if (m_timeSlider != nullptr) focus.AddControl(this, m_timeSlider, m_timeSlider);
  for (const char* name : {"DeviceDVDPlayPause", "Stop", "FB", "Speed", "FF", "PrevChapter", "ChapterList",
                           "NextChapter", "DiscMenu", "SnapShot", "Setting", "Eject", "Audio"}) {
    if (CWindow* button = GetLayout().FindButton(name)) focus.AddControl(this, button, GetLayout().FindButtonElement(name));
  }
  if (m_volumeSlider != nullptr) focus.AddControl(this, m_volumeSlider, m_volumeSlider);
}

// ---- host operations ----------------------------------------------------------------------------

void CDeviceDVDWnd::ShowLeftButton() {
  // The button is made once and then reused: HideLeftButton hides and disables it without
  // destroying it. Both steps have to be undone here.
  if (m_showLeft && m_showLeft->GetSafeHwnd() != nullptr) {
    m_showLeft->ShowWindow(SW_SHOW);
    m_showLeft->EnableWindow(TRUE);
    return;
  }
  if (GetSafeHwnd() == nullptr) return;
  m_showLeft = std::make_unique<CGraphButton>(static_cast<int>(kDvdShowLeft));
  m_showLeft->LoadImages({}, "ShowLeft");
  m_showLeft->SetToolTip(static_cast<int>(kDvdShowLeftTip));
  m_showLeft->CreateAt(this, 10, 0);
}

void CDeviceDVDWnd::HideLeftButton() {
  if (!m_showLeft || m_showLeft->GetSafeHwnd() == nullptr) return;
  m_showLeft->ShowWindow(SW_HIDE);
  m_showLeft->EnableWindow(FALSE);
}

// The start is put off to a timer tick, which OnTimer turns into a single call of StartFromSource.
// Setting the same timer id again restarts the wait, so calls in quick succession lead to one
// start.
void CDeviceDVDWnd::StartPlaybackSoon() {
  if (m_player != nullptr && m_player->GetSafeHwnd() != nullptr) m_player->ShowWindow(SW_SHOW);
  m_pictureWanted = true;
  FollowPage();
  if (GetSafeHwnd() != nullptr) SetTimer(kDvdStartTimer, kDvdStartMs);
}

// Brings the page back and resumes only if the player still holds the page's own source. In that
// case the source is checked again, since the disc may have been changed meanwhile; when it is no
// longer playable, the host is asked to select the DVD node.
void CDeviceDVDWnd::ShowPlayer() {
  if (m_player == nullptr) return;
  if (m_player->GetSafeHwnd() != nullptr) m_player->ShowWindow(SW_SHOW);
  m_pictureWanted = true;
  if (GetSafeHwnd() != nullptr) ShowWindow(SW_SHOW);
  // Runs after the page is shown, because the picture follows what can be seen of the page.
  FollowPage();
  if (SameDvdPath(m_player->GetSourcePath(), m_sourcePath)) {
    const int kind = m_player->CheckSource(m_sourcePath);
    if (IsDvdDiscKind(kind) || IsDvdFolderKind(kind)) {
      m_player->Play();
    } else if (m_services.selectDvdNode) {
      m_services.selectDvdNode();
    }
  }
  UpdateButtons(FALSE);
}

// Stops the disc, hides the picture, lifts a mute and closes the pane. The wanted flag is cleared
// before ToggleTitlePane, whose call to FollowPage would otherwise bring the picture back.
void CDeviceDVDWnd::HidePlayer() {
  if (m_player == nullptr) return;
  if (m_player->GetStatus(kDvdItemPlayState) != kDvdStopped) m_player->Stop();
  if (m_player->GetSafeHwnd() != nullptr) m_player->ShowWindow(SW_HIDE);
  m_pictureWanted = false;
  if (m_playback && m_playback->GetSafeHwnd() != nullptr) m_playback->ShowWindow(SW_HIDE);
  const long mute = m_player->GetStatus(kDvdItemMute);
  // The value -1 is no mute state, as in RefreshPosition and ToggleMute. Toggling on it could turn
  // the sound off.
  if (mute != 0 && mute != -1) {
    m_player->ToggleMute();
    CGraphButton* audio = GetButton("Audio");
    if (audio != nullptr && audio->GetCheck() == static_cast<BOOL>(mute)) audio->SetCheck(FALSE);
  }
  if (IsTitlePaneVisible()) ToggleTitlePane();
  if (GetSafeHwnd() != nullptr) ShowWindow(SW_HIDE);
}

void CDeviceDVDWnd::Stop() {
  if (m_player == nullptr) return;
  m_player->Stop();
  UpdateButtons(FALSE);
}

// True for each state except stopped, so a paused disc counts too.
bool CDeviceDVDWnd::IsPlaying() {
  return m_player != nullptr && m_player->GetStatus(kDvdItemPlayState) != kDvdStopped;
}

// Tells whether the playback window exists and is visible, whether or not it fills the screen.
// EnterFullScreen needs that as its condition.
bool CDeviceDVDWnd::IsFullScreenVisible() const {
  return m_playback && m_playback->GetSafeHwnd() != nullptr && m_playback->IsWindowVisible();
}

// The texts are read back at once, without waiting for a chapter notice.
void CDeviceDVDWnd::ShowDiscMenu() {
  if (m_player == nullptr) return;
  m_player->ShowMenu(2);
  RefreshTitleChapter();
}

void CDeviceDVDWnd::ExitFullScreen() {
  if (m_playback) m_playback->ExitFullScreen();
}

// The flag decides what StartFromSource opens: the chosen folder or the current entry of the drive
// list. A folder has nothing to eject, so the button goes off with it.
void CDeviceDVDWnd::SetFolderSource(bool folder) {
  m_folderSource = folder;
  EnableButton("Eject", !folder);
  if (m_playback) m_playback->SetFolderSource(folder);
}

// A handler from the host replaces the built-in menu completely. Otherwise the menu gets lambdas
// that read the page's members when they are called, so a folder chosen from the menu is seen at
// once. They capture this and are meant to last no longer than the local menu object.
void CDeviceDVDWnd::ShowContextMenu(int x, int y) {
  if (m_services.contextMenu) {
    m_services.contextMenu(x, y);
    return;
  }
  if (m_player == nullptr) return;
  DvdContextMenuHost host;
  host.owner = this;
  host.player = m_player;
  host.playback = m_playback.get();
  host.target = this;
  host.sourcePath = [this] { return m_sourcePath; };
  host.titleLengthMs = [this] { return static_cast<int>(m_titleLengthMs); };
  host.chooseDvdFolder = [this] { ChooseDvdFolder(); };
  host.runTimeSeek = m_services.runTimeSeek;
  CDvdContextMenu menu(std::move(host));
  menu.ShowContextMenu(x, y);
  // The chosen command may have changed the play state.
  if (GetSafeHwnd() != nullptr) UpdateButtons(FALSE);
}

// Moves within the disc's menu leave the play state alone, so the buttons are refreshed only after
// Enter, which may start a title.
void CDeviceDVDWnd::HandleMenuKey(UINT key) {
  if (m_player == nullptr) return;
  switch (key) {
    case VK_RETURN:
      m_player->MenuSelect();
      UpdateButtons(FALSE);
      break;
    case VK_LEFT: m_player->MenuLeft(); break;
    case VK_UP: m_player->MenuUp(); break;
    case VK_RIGHT: m_player->MenuRight(); break;
    case VK_DOWN: m_player->MenuDown(); break;
    default: break;
  }
}

void CDeviceDVDWnd::CallControl102(long a, long b) {
  if (m_player != nullptr) m_player->CallControl102(a, b);
}

// The old timer is stopped in either case. With restart set, the wait begins afresh, so it counts
// from the last digit and not from the first.
void CDeviceDVDWnd::SetNumberEntryTimer(bool restart) {
  if (m_numberTimer != 0 && GetSafeHwnd() != nullptr) KillTimer(kDvdNumberTimer);
  m_numberTimer = 0;
  if (restart && GetSafeHwnd() != nullptr) m_numberTimer = SetTimer(kDvdNumberTimer, kDvdNumberMs);
}

// The timer is stopped first because it would go on ticking. The value is capped at 32767 before
// the cast, since PlayChapter takes a short: an entry of 40000 becomes 32767 and not a negative
// number. The entry is cleared even when there is no player, so old digits cannot join the next
// number.
void CDeviceDVDWnd::FinishNumberEntry() {
  SetNumberEntryTimer(false);
  if (m_player != nullptr && m_numberEntry.GetDigitCount() > 0) {
    m_player->PlayChapter(static_cast<short>(std::min(m_numberEntry.GetEnteredValue(), 32767)));
  }
  m_numberEntry.Reset();
}

// Windows timers repeat until they are killed. Both of the page's timers are used for one tick, so
// each branch ends its own; unknown ids belong to the base class.
void CDeviceDVDWnd::OnTimer(UINT_PTR id) {
  if (id == kDvdStartTimer) {
    KillTimer(kDvdStartTimer);
    StartFromSource();
  } else if (id == kDvdNumberTimer) {
    FinishNumberEntry();
  } else {
    CGraphWnd::OnTimer(id);
  }
}

// ---- what the playback window calls ----------------------------------------------------------

void CDeviceDVDWnd::SetPlayer(CDravionX* player) {
  // Null is accepted and detaches the player. Methods that call through m_player test it first,
  // and new ones have to do the same.
  m_player = player;
  if (m_player != nullptr && m_volumeSlider != nullptr) m_volumeSlider->SetPos(m_player->GetVolume(), TRUE);
}

// The source is settled at the moment of starting. Without a drive list or a current entry the
// path becomes empty, and it is still passed on to the playback window.
void CDeviceDVDWnd::StartFromSource() {
  if (m_folderSource) {
    m_sourcePath = m_chosenFolder;
  } else {
    const CDVDDriveList::Entry* entry = m_services.driveList ? m_services.driveList->FindCurrent() : nullptr;
    m_sourcePath = entry ? entry->name : std::string();
  }
  // Closing the pane here means that its next opening goes through ToggleTitlePane, which fills
  // the tree again for the new source.
  if (IsTitlePaneVisible()) ToggleTitlePane();
  if (m_playback) m_playback->OpenSource(m_sourcePath);
}

// The path is set and the disc opened only from the stopped state, in that order. From pause it
// goes straight to Play, so the disc is not opened again.
void CDeviceDVDWnd::PlaySource() {
  if (m_player == nullptr || m_sourcePath.empty()) return;
  if (m_player->GetStatus(kDvdItemPlayState) == kDvdStopped) {
    m_player->SetSourcePath(m_sourcePath);
    m_player->OpenDisc();
  }
  m_player->Play();
}

void CDeviceDVDWnd::Pause() {
  if (m_player == nullptr) return;
  m_player->Pause();
  UpdateButtons(FALSE);
}

// A checked button shows Pause and an unchecked one shows Play. When it already shows Play nothing
// happens, not even the enabling at the end, so a state set elsewhere is kept.
void CDeviceDVDWnd::PlayLook() {
  CGraphButton* play = GetButton("DeviceDVDPlayPause");
  if (play == nullptr || !play->GetCheck()) return;
  play->SetCheck(FALSE);
  play->SetToolTip(static_cast<int>(kDvdPlayTip));
  EnableButton("DeviceDVDPlayPause", true);
}

void CDeviceDVDWnd::SetZeroTexts() {
  m_timeText = FormatDvdTime(0);
  SetTitleText(0);
  SetChapterText(0);
  InvalidateTexts();
}

// Pads to two digits, so title 3 reads "03"; chapters get three, so chapter 7 reads "007". Longer
// numbers are not cut.
void CDeviceDVDWnd::SetTitleText(long title) {
  char text[32];
  std::snprintf(text, sizeof text, "%02ld", title);
  m_titleText = text;
}

void CDeviceDVDWnd::SetChapterText(long chapter) {
  char text[32];
  std::snprintf(text, sizeof text, "%03ld", chapter);
  m_chapterText = text;
}

// Sets the controls from the player's state, in three cases: stopped or unknown, playing (0), and
// anything else, such as paused. It is called after commands and on each time report, so it has to
// be cheap to repeat. A true forget drops the source path while stopped, which keeps Play and
// Eject off until a new source is set.
void CDeviceDVDWnd::UpdateButtons(BOOL forget) {
  if (m_player == nullptr) return;
  const long state = m_player->GetStatus(kDvdItemPlayState);
  if (state == -1 || state == kDvdStopped) {
    PlayLook();
    bool play = false;
    bool eject = false;
    if (forget) {
      m_sourcePath.clear();
    } else if (!m_sourcePath.empty()) {
      // A disc of kind 1 turns on both Play and Eject; a folder of kind 8 turns on Play alone.
      const int kind = m_player->CheckSource(m_sourcePath);
      play = IsDvdDiscKind(kind) || IsDvdFolderKind(kind);
      eject = IsDvdDiscKind(kind);
    }
    EnableButton("DeviceDVDPlayPause", play);
    EnableButton("Eject", eject);
    // The slider is disabled as well as reset, because there is no title to seek in.
    if (m_timeSlider != nullptr) {
      m_timeSlider->SetPos(0, TRUE);
      m_timeSlider->EnableWindow(FALSE);
    }
    SetZeroTexts();
    for (const char* name : {"Stop", "FB", "Speed", "FF", "PrevChapter", "ChapterList", "NextChapter", "DiscMenu",
                             "SnapShot"}) {
      EnableButton(name, false);
    }
  } else if (state != 0) {
    // Paused or in another such state, the play button changes its look and the other player
    // buttons keep what they had while playing.
    PlayLook();
  } else {
    // The player reports what the disc currently permits as a bit mask, and bit(n) reads one flag
    // of it. The shift binds tighter than the &, so a mask of 0x300 has bits 8 and 9 set: FF, FB
    // and Speed are on, while PrevChapter, on bit 6, is off.
    const unsigned long allowed = static_cast<unsigned long>(m_player->GetStatus(kDvdItemPermitted));
    auto bit = [allowed](int n) { return (allowed >> n & 1UL) != 0; };
    const bool menu = m_player->GetStatus(kDvdItemMenu) > 0;
    // In a disc menu the button shows Play although the state is playing. A click then reaches
    // Play and not Pause in OnCommand, which goes by the button's check.
    if (menu || (m_player->GetSourceKind() == 1 && m_player->GetStatus(kDvdItemChapter) == 0)) {
      PlayLook();
      if (m_timeSlider != nullptr) m_timeSlider->SetPos(0, TRUE);
    } else if (CGraphButton* play = GetButton("DeviceDVDPlayPause")) {
      if (!play->GetCheck()) {
        play->SetCheck(TRUE);
        play->SetToolTip(static_cast<int>(kDvdPauseTip));
      }
      // Here the button stands for Pause, so bit 19 decides whether it can be used at the moment.
      EnableButton("DeviceDVDPlayPause", bit(19));
    }
    if (m_timeSlider != nullptr) m_timeSlider->EnableWindow(TRUE);
    EnableButton("Stop", true);
    EnableButton("FB", bit(9));
    EnableButton("Speed", bit(9));
    EnableButton("FF", bit(8));
    EnableButton("PrevChapter", bit(6));
    EnableButton("ChapterList", m_player->GetChapterCount() > 0);
    EnableButton("NextChapter", bit(7));
    EnableButton("DiscMenu", bit(11));
    EnableButton("SnapShot", true);
  }
  CGraphButton* paneButton = GetButton("ShowHideTitlePane");
  // The pane is closed before its button goes off, as the user could not close it with a disabled
  // button.
  if (m_player->GetTitleCount(FALSE) < 1) {
    if (paneButton != nullptr && paneButton->IsWindowEnabled()) {
      if (IsTitlePaneVisible()) ToggleTitlePane();
      EnableButton("ShowHideTitlePane", false);
    }
  } else {
    EnableButton("ShowHideTitlePane", true);
  }
}

// Reports are dropped while the user drags the thumb, which they would pull away. A total of 0
// means no length to seek in, so the slider goes to 0 and is disabled.
void CDeviceDVDWnd::OnTimeChanged(long elapsed, long total) {
  if (m_dragging) return;
  m_timeText = FormatDvdTime(elapsed);
  InvalidateTexts();
  if (m_timeSlider != nullptr) {
    if (total != 0) {
      // A new range puts the thumb at its start: the position is set again.
      const int kept = m_timeSlider->GetPos();
      m_timeSlider->EnableWindow(TRUE);
      m_timeSlider->SetRange(0, static_cast<int>(total), FALSE);
      // An elapsed time of 0 leaves the thumb where it was: with the thumb at 120 and a report of
      // 0, it is put back to 120.
      m_timeSlider->SetPos(elapsed != 0 ? static_cast<int>(elapsed) : kept, TRUE);
    } else {
      m_timeSlider->SetPos(0, TRUE);
      m_timeSlider->EnableWindow(FALSE);
    }
  }
  // Comes last because it may disable the slider enabled above, if the player has stopped in the
  // meantime.
  UpdateButtons(FALSE);
}

// The chapter comes from the notice and the title from the player, since a new chapter may belong
// to another title.
void CDeviceDVDWnd::OnChapterChanged(int chapter) {
  SetChapterText(chapter);
  if (m_player != nullptr) SetTitleText(m_player->GetStatus(kDvdItemTitle));
  InvalidateTexts();
  UpdateButtons(FALSE);
}

void CDeviceDVDWnd::RefreshTitleChapter() {
  if (m_player == nullptr) return;
  SetTitleText(m_player->GetStatus(kDvdItemTitle));
  SetChapterText(m_player->GetStatus(kDvdItemChapter));
  InvalidateTexts();
}

// Reads everything from the player in one go, for when single notices cannot be relied on to have
// set the page. Without a playback window both times stay 0, and OnTimeChanged resets the slider.
void CDeviceDVDWnd::RefreshPosition() {
  if (m_player == nullptr) return;
  long elapsed = 0;
  long total = 0;
  if (m_playback) m_playback->GetPosition(&elapsed, &total);
  OnTimeChanged(elapsed, total);
  RefreshTitleChapter();
  const long mute = m_player->GetStatus(kDvdItemMute);
  if (mute != -1) {
    if (CGraphButton* audio = GetButton("Audio")) audio->SetCheck(mute != 0 ? TRUE : FALSE);
  }
  if (m_volumeSlider != nullptr) m_volumeSlider->SetPos(m_player->GetVolume(), TRUE);
}

void CDeviceDVDWnd::OnVolumeChanged(long volume) {
  if (m_volumeSlider != nullptr) m_volumeSlider->SetPos(static_cast<int>(volume), TRUE);
}

void CDeviceDVDWnd::OnMuteChanged(int mute) {
  CGraphButton* audio = GetButton("Audio");
  if (audio != nullptr && audio->GetCheck() != static_cast<BOOL>(mute)) audio->SetCheck(mute != 0 ? TRUE : FALSE);
}

// The total comes in seconds and is kept in milliseconds for the context menu: 5400 becomes
// 5400000.
void CDeviceDVDWnd::SetDuration(long total) {
  m_titleLengthMs = total * 1000;
}

// ---- sliders -------------------------------------------------------------------------------------

void CDeviceDVDWnd::OnTimeScroll(UINT code) {
  // The flag makes OnTimeChanged ignore the player's reports until the drag ends. While dragging,
  // only the time text follows the thumb; the seek itself waits for SB_ENDSCROLL, so the disc is
  // not sent to each position passed on the way.
  m_dragging = true;
  const int position = m_timeSlider != nullptr ? m_timeSlider->GetPos() : 0;
  m_timeText = FormatDvdTime(position);
  InvalidateTexts();
  if (m_player != nullptr && code == SB_ENDSCROLL) {
    // The state is read before the seek, because PlayAtTime may set the disc playing and the pause
    // would no longer be known.
    const long state = m_player->GetStatus(kDvdItemPlayState);
    m_player->PlayAtTime(position);
    // A seek while paused stays paused.
    if (state == kDvdPaused) m_player->Pause();
    m_dragging = false;
  }
}

void CDeviceDVDWnd::OnVolumeScroll() {
  if (m_player != nullptr && m_volumeSlider != nullptr) m_player->SetVolume(m_volumeSlider->GetPos());
}

// ---- speeds, chapters, menus -----------------------------------------------------------------------

void CDeviceDVDWnd::StepForward() {
  // The next step is worked out from the speed the player reports and not from m_speed, so a
  // change made elsewhere, such as in a menu, is taken into account.
  if (m_player == nullptr) return;
  m_speed = DvdNextForwardSpeed(m_player->GetStatus(kDvdItemSpeed));
  m_player->SetPlaySpeed(m_speed);
  UpdateButtons(FALSE);
}

void CDeviceDVDWnd::StepReverse() {
  if (m_player == nullptr) return;
  m_speed = DvdNextReverseSpeed(m_player->GetStatus(kDvdItemSpeed));
  m_player->SetPlaySpeed(m_speed);
  UpdateButtons(FALSE);
}

void CDeviceDVDWnd::PreviousChapter() {
  if (m_player == nullptr) return;
  m_player->PreviousChapter();
  UpdateButtons(FALSE);
}

void CDeviceDVDWnd::NextChapter() {
  if (m_player == nullptr) return;
  m_player->NextChapter();
  UpdateButtons(FALSE);
}

// Opens the menu at the button's upper right corner and returns the chosen id. TPM_RETURNCMD makes
// the call return it and send no command; 0 means that nothing was chosen, which the callers'
// range checks reject.
UINT CDeviceDVDWnd::TrackMenu(CMenu& menu, CWindow* button) {
  RECT rect{};
  button->GetWindowRect(&rect);
  const POINT at{rect.right, rect.top};
  if (m_services.trackMenu) return m_services.trackMenu(menu, at, this);
  return static_cast<UINT>(menu.TrackPopupMenu(TPM_RIGHTBUTTON | TPM_RETURNCMD, at.x, at.y, this));
}

void CDeviceDVDWnd::ShowSpeedMenu() {
  CGraphButton* button = GetButton("Speed");
  if (button == nullptr) return;
  CMenu menu;
  menu.CreatePopupMenu();
  if (m_player != nullptr) {
    const long current = m_player->GetStatus(kDvdItemSpeed);
    for (int i = 0; i < 12; ++i) {
      // The player counts speed in thousandths, so a table value of 2 is ticked when the player
      // reports 2000.
      const UINT checked = kDvdSpeedTable[i] * 1000L == current ? MF_CHECKED : MF_UNCHECKED;
      menu.AppendMenu(MF_STRING | checked, kDvdSpeedMenuBase + static_cast<UINT>(i), std::to_string(kDvdSpeedTable[i]));
    }
  }
  // The menu's answer is handled here: its ids never reach the buttons'
  // commands.
  const UINT id = TrackMenu(menu, button);
  if (id >= kDvdSpeedMenuBase && id < kDvdSpeedMenuBase + 12) OnSpeedCommand(id);
}

void CDeviceDVDWnd::OnSpeedCommand(UINT id) {
  // The range test guards the index into the twelve table entries; ids also arrive here through
  // OnCommand.
  if (m_player == nullptr || id < kDvdSpeedMenuBase || id >= kDvdSpeedMenuBase + 12) return;
  m_speed = kDvdSpeedTable[id - kDvdSpeedMenuBase] * 1000L;
  m_player->SetPlaySpeed(m_speed);
  UpdateButtons(FALSE);
}

void CDeviceDVDWnd::ShowChapterMenu() {
  CGraphButton* button = GetButton("ChapterList");
  if (button == nullptr) return;
  CMenu menu;
  menu.CreatePopupMenu();
  int chapters = 0;
  if (m_player != nullptr) {
    chapters = m_player->GetChapterCount();
    const long current = m_player->GetStatus(kDvdItemChapter);
    // The loaded string serves as a printf format, so each translation must hold exactly one
    // placeholder for an int.
    const std::string format = LoadResString(kDvdChapterTextId);
    for (int j = 0; j < chapters; ++j) {
      char text[64];
      std::snprintf(text, sizeof text, format.c_str(), j + 1);
      const UINT checked = j + 1 == current ? MF_CHECKED : MF_UNCHECKED;
      // Ids start at base + 1, which makes the id minus the base the chapter number itself: the
      // entry for j = 4 has base + 5 and plays chapter 5.
      menu.AppendMenu(MF_STRING | checked, kDvdChapterMenuBase + 1 + static_cast<UINT>(j), text);
    }
  }
  // A title may have up to 999 chapters: their ids pass the buttons' ids,
  // so the choice is taken here and never goes out as a command.
  const UINT id = TrackMenu(menu, button);
  if (m_player != nullptr && id > kDvdChapterMenuBase && id <= kDvdChapterMenuBase + static_cast<UINT>(chapters)) {
    m_player->PlayChapter(static_cast<short>(id - kDvdChapterMenuBase));
    UpdateButtons(FALSE);
  }
}

// ---- languages ---------------------------------------------------------------------------------

BOOL CDeviceDVDWnd::ApplyPreferredAudio() {
  // The host gives the preferred language as an index, with a negative value for no preference,
  // and the player turns it into a name. That name is compared, ignoring case, with each stream's
  // name without its bracketed part, so "English" finds "english (AC3)". The first match is
  // selected. FALSE means that the stream was left as it was.
  if (m_player == nullptr) return FALSE;
  const int n = m_player->GetAudioStreamCount();
  if (n <= 0) return FALSE;
  const int index = m_services.audioLanguage ? m_services.audioLanguage() : -1;
  if (index < 0) return FALSE;
  const std::string wanted = m_player->GetAudioLanguageName(static_cast<short>(index));
  for (int i = 0; i < n; ++i) {
    const std::string language = DvdStreamLanguage(m_player->GetAudioStreamName(static_cast<short>(i)));
    if (!language.empty() && SameDvdPath(language, wanted)) {
      m_player->SelectAudioStream(static_cast<short>(i));
      return TRUE;
    }
  }
  return FALSE;
}

BOOL CDeviceDVDWnd::ApplyPreferredSubtitle() {
  // Works like ApplyPreferredAudio except for the index handed on: a match at list entry 2 selects
  // stream 1.
  if (m_player == nullptr) return FALSE;
  const int n = m_player->GetSubtitleStreamCount();
  if (n <= 0) return FALSE;
  const int index = m_services.subtitleLanguage ? m_services.subtitleLanguage() : -1;
  if (index < 0) return FALSE;
  const std::string wanted = m_player->GetSubtitleLanguageName(static_cast<short>(index));
  for (int i = 0; i < n; ++i) {
    const std::string language = DvdStreamLanguage(m_player->GetSubtitleStreamName(static_cast<short>(i)));
    if (!language.empty() && SameDvdPath(language, wanted)) {
      // The list's entry i is stream i - 1 (entry 0 is "Off").
      m_player->SelectSubtitleStream(static_cast<short>(i - 1));
      return TRUE;
    }
  }
  return FALSE;
}

// ---- title pane, full screen -------------------------------------------------------------------

bool CDeviceDVDWnd::IsTitlePaneVisible() {
  // Tells whether the pane is switched on, not whether it can be seen: FollowPage hides it in full
  // screen while m_paneWanted stays set.
  return m_paneWanted && m_titlePane && m_titlePane->GetSafeHwnd() != nullptr;
}

// Makes the pane's window without showing it; that is left to FollowPage. If the window cannot be
// made, the pointer is reset, so the next click tries again.
void CDeviceDVDWnd::CreateTitlePane() {
  m_titlePane = std::make_unique<CDVDTitlePane>();
  const RECT screen = ScreenViewRect();
  const int width = m_titlePane->GetDesignWidth();
  const RECT at{screen.right - width, screen.top, screen.right, screen.bottom};
  if (!m_titlePane->Create(this, WS_POPUP, &at)) {
    m_titlePane.reset();
    return;
  }
  // A top-level window over the page like the picture's window, and kept
  // above the main window by the window manager the same way; it follows
  // the page with the picture (FollowPage).
  if (QWidget* widget = m_titlePane->GetWidget()) widget->setWindowFlag(Qt::Tool, true);
  if (CDVDTitleTree* tree = m_titlePane->GetTree()) tree->SetPlayer(m_player);
}

// Switches the pane by its wanted flag. An existing pane has its tree filled again on opening,
// because the disc may have changed since. A new one skips this, having just been given the player
// by CreateTitlePane.
void CDeviceDVDWnd::ToggleTitlePane() {
  bool made = false;
  if (!m_titlePane) {
    CreateTitlePane();
    made = true;
    if (!m_titlePane) return;
  }
  CGraphButton* button = GetButton("ShowHideTitlePane");
  if (button == nullptr) return;
  if (!m_paneWanted) {
    if (!made) {
      if (CDVDTitleTree* tree = m_titlePane->GetTree()) tree->Fill();
    }
    m_paneWanted = true;
    button->SetCheck(TRUE);
    button->SetToolTip(static_cast<int>(kDvdHidePaneTip));
  } else {
    m_paneWanted = false;
    button->SetCheck(FALSE);
    button->SetToolTip(static_cast<int>(kDvdShowPaneTip));
  }
  FollowPage();
}

// The flag is set around the host's call, and FollowPage runs on both sides of it: first to take
// the pane off the screen, then to put picture and pane back over the page.
void CDeviceDVDWnd::EnterFullScreen() {
  if (!IsFullScreenVisible() || !m_services.runFullScreen) return;
  m_inFullScreen = true;
  FollowPage();
  m_services.runFullScreen(m_playback.get());
  m_inFullScreen = false;
  FollowPage();
}

// ---- source, eject, snapshot, mute ---------------------------------------------------------------

bool CDeviceDVDWnd::IsHardDiscFolder(const std::string& folder) const {
  // Anything that is neither an optical nor a removable drive passes. Without the driveType
  // service the type is unknown, and the folder is accepted.
  const UINT type = m_services.driveType ? m_services.driveType(folder) : kShellDriveUnknown;
  return type != kShellDriveCdrom && type != kShellDriveRemovable;
}

// The lambda lets the browser filter folders while the user chooses. A cancelled dialog gives an
// empty path and ends quietly, as does a path that does not exist; the error_code form of exists
// keeps file system errors from throwing.
void CDeviceDVDWnd::ChooseDvdFolder() {
  if (!m_services.browseDvdFolder) return;
  const std::string path =
      m_services.browseDvdFolder([this](const std::string& folder) { return IsHardDiscFolder(folder); });
  std::error_code error;
  if (path.empty() || !std::filesystem::exists(path, error)) return;
  if (m_player == nullptr) return;
  if (IsDvdFolderKind(m_player->CheckSource(path))) {
    // The folder is only remembered and reported here. Playing it takes SetFolderSource and a
    // later start.
    m_chosenFolder = path;
    if (m_services.addDvdFolder) m_services.addDvdFolder(path);
  } else if (m_services.message) {
    m_services.message(LoadResString(kDvdWrongFolderText));
  }
}

void CDeviceDVDWnd::EjectDisc() {
  if (m_player == nullptr) return;
  const std::string source = m_player->GetSourcePath();
  // Takes the drive from the path, so "D:\VIDEO_TS" gives "D:". The min keeps a shorter path
  // whole.
  const std::string drive = source.substr(0, std::min<std::size_t>(source.size(), 2));
  const UINT type = m_services.driveType ? m_services.driveType(drive) : kShellDriveUnknown;
  if (type == kShellDriveCdrom) {
    m_player->Eject();
    UpdateButtons(FALSE);
  } else if (m_services.message) {
    m_services.message(LoadResString(kDvdNotADriveText));
  }
}

void CDeviceDVDWnd::TakeSnapshot() {
  if (m_player == nullptr) return;
  const std::string folder = m_services.snapshotFolder ? m_services.snapshotFolder() : std::string();
  try {
    m_player->SaveSnapshot(folder);
  } catch (const EDispatchError&) {
    // The control refuses while it has no picture yet (just after Play) and
    // when the file cannot be written (a read-only or full folder): the
    // user is told, and the disc plays on.
    if (!m_services.message) throw;
    // SaveSnapshot has failed at this point, so the return keeps the code below from adding a file
    // name to the library.
    m_services.message(DvdSnapshotRefusedText(folder));
    return;
  }
  const std::string file = m_player->GetSnapshotFileName();
  if (!file.empty() && m_services.addToLibrary) m_services.addToLibrary(file);
}

void CDeviceDVDWnd::ToggleMute() {
  if (m_player == nullptr) return;
  m_player->ToggleMute();
  // The button follows the state read back from the player, not the click, so it stays right if
  // the toggle had no effect.
  const long mute = m_player->GetStatus(kDvdItemMute);
  if (mute != -1) {
    if (CGraphButton* audio = GetButton("Audio")) audio->SetCheck(mute != 0 ? TRUE : FALSE);
  }
}

// The clamp holds the volume at its ends: a step up from 16 gives 16 again, and a step down from 0
// gives 0.
void CDeviceDVDWnd::StepVolume(bool up) {
  if (m_player == nullptr) return;
  const long volume = std::clamp(m_player->GetVolume() + (up ? 1L : -1L), 0L, 16L);
  m_player->SetVolume(volume);
  if (m_volumeSlider != nullptr) m_volumeSlider->SetPos(static_cast<int>(volume), TRUE);
}

// ---- commands ------------------------------------------------------------------------------------

BOOL CDeviceDVDWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  switch (id) {
    case kDvdSelectSource: ChooseDvdFolder(); return TRUE;
    case kDvdTitlePaneButton: ToggleTitlePane(); return TRUE;
    case kDvdFullScreen: EnterFullScreen(); return TRUE;
    case kDvdPlayPause: {
      CGraphButton* play = GetButton("DeviceDVDPlayPause");
      // The look of the button decides: checked means it shows Pause. UpdateButtons keeps that
      // look in step with the player.
      if (play != nullptr && play->GetCheck()) {
        Pause();
      } else if (m_playback) {
        m_playback->Play();
      }
      return TRUE;
    }
    case kDvdStop: Stop(); return TRUE;
    case kDvdFastBackward: StepReverse(); return TRUE;
    case kDvdSpeed: ShowSpeedMenu(); return TRUE;
    case kDvdFastForward: StepForward(); return TRUE;
    case kDvdPrevChapter: PreviousChapter(); return TRUE;
    case kDvdChapterList: ShowChapterMenu(); return TRUE;
    case kDvdNextChapter: NextChapter(); return TRUE;
    case kDvdDiscMenu: ShowDiscMenu(); return TRUE;
    case kDvdSnapShot:
      // With the snapshot dialog switched on, a picture is taken only if the dialog is confirmed;
      // otherwise it is taken at once.
      if (m_services.showSnapUI && m_services.showSnapUI()) {
        if (m_services.runSnapshotDialog && m_services.runSnapshotDialog()) TakeSnapshot();
      } else {
        TakeSnapshot();
      }
      return TRUE;
    case kDvdSetting:
      if (m_services.runSettingsDialog && m_player != nullptr) m_services.runSettingsDialog(m_player);
      return TRUE;
    case kDvdEject: {
      CGraphButton* eject = GetButton("Eject");
      // Turned off before the eject, so that a second click finds it disabled. After an eject,
      // UpdateButtons decides anew whether it comes back.
      if (eject != nullptr && eject->IsWindowEnabled()) eject->SetEnabled(FALSE, TRUE);
      EjectDisc();
      return TRUE;
    }
    case kDvdAudio: ToggleMute(); return TRUE;
    case kDvdShowLeft:
      if (m_services.showLeftPane) m_services.showLeftPane();
      return TRUE;
    default:
      break;
  }
  // ShowSpeedMenu handles its own choices, so this serves speed ids that arrive as ordinary
  // commands.
  if (id >= kDvdSpeedMenuBase && id < kDvdSpeedMenuBase + 12) {
    OnSpeedCommand(id);
    return TRUE;
  }
  return CGraphWnd::OnCommand(wParam, lParam);
}

void CDeviceDVDWnd::OnDiscUnreadable() {
  // The buttons are brought up to date before the message goes out, so the page does not offer the
  // old controls while it is read.
  UpdateButtons(FALSE);
  if (m_services.message) m_services.message(kDvdUnreadableText);
}

bool CDeviceDVDWnd::OnDigitKey(UINT key) {
  // Accepts both the main row and the number pad, whose codes lie in separate ranges: '7' and
  // VK_NUMPAD0 + 7 both give 7. A false result tells WindowProc to pass the key on, which also
  // happens while there is no player.
  int digit = -1;
  if (key >= '0' && key <= '9') digit = static_cast<int>(key - '0');
  if (key >= VK_NUMPAD0 && key <= VK_NUMPAD0 + 9) digit = static_cast<int>(key - VK_NUMPAD0);
  if (digit < 0 || m_player == nullptr) return false;
  // Each digit gives the next one a second; then the chapter plays.
  m_numberEntry.AddDigit(digit);
  SetNumberEntryTimer(true);
  return true;
}

// Claims the arrow keys and Enter only while the disc shows a menu. Otherwise it returns false,
// which leaves them to the caller for other uses.
bool CDeviceDVDWnd::OnMenuKey(UINT key) {
  if (key != VK_RETURN && key != VK_LEFT && key != VK_UP && key != VK_RIGHT && key != VK_DOWN) return false;
  if (m_player == nullptr || m_player->GetStatus(kDvdItemMenu) <= 0) return false;
  HandleMenuKey(key);
  return true;
}

// A digit key ends here and does not reach the base class. Scroll messages are handled and then
// passed on as well. Both sliders send WM_HSCROLL, so the one meant is found from the window
// handle in lParam; without a window behind it the id is 0 and neither branch runs.
LRESULT CDeviceDVDWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN && OnDigitKey(static_cast<UINT>(wParam))) return 0;
  if (message == WM_HSCROLL) {
    CWindow* bar = CWindow::FromHandle(reinterpret_cast<HWND>(lParam));
    const UINT id = bar != nullptr ? bar->GetDlgCtrlID() : 0;
    if (id == kDvdTimeSlider) {
      OnTimeScroll(LOWORD(wParam));
    } else if (id == kDvdVolumeSlider) {
      OnVolumeScroll();
    }
  }
  return CGraphWnd::WindowProc(message, wParam, lParam);
}
