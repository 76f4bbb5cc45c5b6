/*
 * Runs the program's main window: it builds the skinned frame and its panes, switches between the
 * modules, and handles sizing, dragging, commands and closing. OnCreate leads to CreateParts,
 * which needs the layout made in the constructor and fails unless both the module container and
 * the task area exist. The first paint starts a short timer, and that timer runs
 * StartMediaDetection once for the slower rest of start-up. Module buttons, menu commands and
 * accelerator keys meet in OnCommand, from where the module switches rearrange the container, the
 * task buttons and the current module number. OnDestroy and the destructor both set m_ending and
 * stop detection before the parts go.
 */
#include "app/frame/main_frame.h"

#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <filesystem>

#include "app/frame/frame_geometry.h"
#include "app/frame/frame_scan_progress.h"
#include "app/frame/frame_wait_cursor.h"
#include "browser/thumbs/thumbnail_loader.h"
#include "app/frame/main_menu.h"
#include "app/frame/module_container.h"
#include "app/frame/pane_hooks.h"
#include "browser/collection/collection_container.h"
#include "import/detect/media_detect_manager.h"
#include "import/files/file_import_host.h"
#include "import/files/file_importer.h"
#include "import/files/folder_change_importer.h"
#include "import/files/scan_progress_panel.h"
#include "imaging/codecs/image_files.h"
#include "imaging/core/my_error.h"
#include "imaging/display/font_text.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_copy.h"
#include "library/items/audio_item.h"
#include "platform/session/system_events.h"
#include "playback/players/dshow_audio_player.h"
#include "platform/ui/window/keyboard_hook.h"
#include "platform/ui/gdi/region.h"
#include "platform/win/message_box.h"
#include "resources/strings/app_title.h"
#include "resources/strings/string_table.h"
#include "skin/controls/graph_menu_bar.h"
#include "skin/controls/graph_split_wnd.h"
#include "skin/controls/menu_xp.h"
#include "skin/package/skin_requests.h"
#include "skin/package/wui_package.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/graph_layout.h"

namespace {

// The frame's control table.
const GraphControlRow kMainFrameControls[] = {
    {"Top", 3},
    {"Minimize", 0, static_cast<std::int32_t>(ID_FRAME_MINIMIZE), static_cast<std::int32_t>(IDS_TIP_MINIMIZE)},
    {"Maximize", 0, static_cast<std::int32_t>(ID_FRAME_MAXIMIZE), static_cast<std::int32_t>(IDS_TIP_MAXIMIZE)},
    {"Close", 0, static_cast<std::int32_t>(ID_FRAME_CLOSE), static_cast<std::int32_t>(IDS_TIP_CLOSE)},
    {"Logo", 0, static_cast<std::int32_t>(ID_FRAME_LOGO), 0},
    {"MenuArea", 3},
    {"TabArea", 3},
    {"Margin1", 3},
    {"Margin2", 3},
    {"TaskBottom", 3},
    {"TaskRect", 4},
    {"MediaRect", 4},
    {"TaskTop", 3},
    {},
};


// Each row ties a module's bit to its button picture, command and caption string. The bit is the
// key that GetModuleOrder's list is looked up by; the command has to lie between ID_MODULE_PHOTO
// and ID_MODULE_CAPTURE for OnCommand to treat it as a module switch.
constexpr ModuleButtonInfo kModuleButtons[] = {
    {kModuleBitPhoto, "BtnPicture", ID_MODULE_PHOTO, 24449},
    {kModuleBitVideo, "BtnVideo", ID_MODULE_VIDEO, 12056},
    {kModuleBitMusic, "BtnMusic", ID_MODULE_MUSIC, 12057},
    {kModuleBitDocument, "BtnDocument", ID_MODULE_DOCUMENT, 12058},
    {kModuleBitData, "BtnData", ID_MODULE_DATA, 12060},
    {kModuleBitInternet, "BtnInternet", ID_MODULE_INTERNET, 15001},
    {kModuleBitCapture, "BtnDevice", ID_MODULE_CAPTURE, 24448},
};

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
// A COLORREF holds blue in the high byte and red in the low one, so 0xAE6930 is red 48, green 105,
// blue 174.
constexpr COLORREF kMenuBarHighlight = 0xAE6930;
constexpr COLORREF kMenuBackground = 0xF2F2F2;
constexpr COLORREF kMenuSelection = 0xC56A31;
// The menu bar control's style, as the toolbar-based bar had it.
constexpr DWORD kMenuBarStyle = 0x52009804;
// Library view modes of the media pane's layouts.
constexpr int kPaneLayoutPictures = 0;
constexpr int kPaneLayoutMusic = 2;
constexpr int kPaneLayoutDocuments = 3;
// The media tree's refresh mode after a module change.
constexpr int kTreeRefreshMode = 3;

LOGFONT FrameFont(LONG weight) {
  LOGFONT font{};
  InitLogFont(&font, -11, weight, 0, 0, 0, 0, 0, "Tahoma");
  return font;
}

Qt::CursorShape ShapeOf(ZoneCursor cursor) {
  switch (cursor) {
    case ZoneCursor::kNorthWestSouthEast: return Qt::SizeFDiagCursor;
    case ZoneCursor::kNorthSouth: return Qt::SizeVerCursor;
    case ZoneCursor::kNorthEastSouthWest: return Qt::SizeBDiagCursor;
    case ZoneCursor::kWestEast: return Qt::SizeHorCursor;
    // kArrow leaves the switch and shares the final return with any value that has no case.
    case ZoneCursor::kArrow: break;
  }
  return Qt::ArrowCursor;
}

}  // namespace

// The horizontal split bar between the module container above and the
// task area below.
class CMainSplitWnd : public CGraphSplitWnd {
 public:
  explicit CMainSplitWnd(CWindow* parent) : CGraphSplitWnd(parent, kSplitHorizontalSection, kSplitBarControls) {}
};

// Qt keeps override cursors on a stack, so every construction needs its matching destruction.
// Nested objects work: the normal cursor returns when the outermost one goes, also after an early
// return or an exception.
CFrameWaitCursor::CFrameWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
CFrameWaitCursor::~CFrameWaitCursor() { QApplication::restoreOverrideCursor(); }

// The result points into the static table and needs no freeing; a bit without a row gives null,
// which callers must check.
const ModuleButtonInfo* FindModuleButtonInfo(std::int32_t bit) {
  for (const ModuleButtonInfo& info : kModuleButtons) {
    if (info.bit == bit) return &info;
  }
  return nullptr;
}

// ---- construction ---------------------------------------------------------------------

CMainFrame::CMainFrame(std::string_view skinSection, IFrameHost& host, IModulePaneFactory& panes)
    : m_section(skinSection), m_host(host), m_paneFactory(panes) {
  InstallGraphButtonMakers();
  CreateImporters();
  try {
    m_layout = std::make_unique<CGraphLayout>(m_section, kMainFrameControls);
  } catch (const EMyError&) {
    // Creation reports it (message 12000) and fails.
    m_layout.reset();
  }
}

CMainFrame::~CMainFrame() {
  // No scan outlives the panes it reports to.
  m_ending = true;
  // m_ending is already set here, so a folder-change timer that still fires is stopped in OnTimer
  // and not served.
  StopMediaDetection();
  StopSystemEvents();
  // Task pages and the single page, the collection container, then the
  // task area, the module container, the split window and the tool-tip
  // control.
  for (auto& page : m_taskPages) page.reset();
  m_singlePage.reset();
  m_collection.reset();
  m_taskArea.reset();
  m_container.reset();
  m_mainSplit.reset();
  // The window goes after the panes that were created in it. Module buttons and menu bar objects
  // are released only afterwards.
  DestroyWindow();
  m_moduleButtons.clear();
  m_menuBar.reset();
  // The skin holds a plain pointer to the tool-tip control, so it is withdrawn before the control
  // is freed, and only if it is still this frame's.
  if (GetGraphToolTipControl() == m_toolTip.get()) SetGraphToolTipControl(nullptr, {});
  m_toolTip.reset();
  // The task area and the module container were created over this package, so it is freed after
  // them. The layout is null when the constructor could not load it.
  if (m_layout) m_layout->FreePackage();
}

BOOL CMainFrame::CreateFrame(const RECT& rect, DWORD style) {
  // Creating the window runs CreateMenuBar, which loads the main menu, so the menu is registered
  // first.
  RegisterMainMenu();
  // WS_CHILD is masked out because the frame is a top-level window with no parent.
  return Create(nullptr, style & ~WS_CHILD, rect, 0, kMainFrameTitle);
}

int CMainFrame::OnCreate(const CREATESTRUCT& create) {
  if (CWindow::OnCreate(create) == -1) return -1;
  try {
    // The constructor swallowed the layout's load error; throwing here sends that case through the
    // same message as errors raised while the parts are created.
    if (!m_layout) throw EMyUIError();
    return CreateParts();
  } catch (const EMyError&) {
    ::MessageBox(nullptr, LoadResString(IDS_INTERFACE_ERROR), kAppTitle, MB_OK | MB_ICONERROR);
    // Returning -1 from OnCreate makes the window's creation fail.
    return -1;
  }
}

// Builds the parts in dependency order and returns 0, or -1 when the container or the task area is
// missing. The menu bar, the module buttons, the split bar and the corner pictures are optional,
// so later code tests for them.
int CMainFrame::CreateParts() {
  // The music players' picture lies in the UI folder.
  SetMusicBigThumbnailPath((std::filesystem::path(GetSkinFolder()) / "musicBigThumbnail.jp").string());
  if (QWidget* widget = GetWidget()) widget->setMinimumSize(kFrameMinWidth, kFrameMinHeight);

  // The audio items' music picture, which carries each file's name.
  SetMusicThumbnailPath((std::filesystem::path(GetSkinFolder()) / "musicThumbnail.jp").string().c_str());

  // Tool tips of every skinned button, texts from the string table.
  m_toolTip = std::make_unique<CToolTipCtrl>();
  // Installed before the layout makes its controls, so the tool-tip control is in place when the
  // first buttons appear.
  SetGraphToolTipControl(m_toolTip.get(), &LoadResStringInto);

  m_layout->CreateControls(this);
  CWuiPackage* package = m_layout->GetPackage();

  // The task area over the frame's package, at its design place.
  m_taskArea = m_paneFactory.CreatePane(ModulePaneId::kTaskArea, package);
  if (m_taskArea && m_taskArea->Create(this, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, nullptr)) {
    RECT rect{};
    m_taskArea->GetClientRect(&rect);
    // The height is read straight after creation, before any resize of the frame can change it.
    m_taskAreaHeight = rect.Height();
  } else {
    // A pane whose window could not be made is dropped, so later null checks are enough and the
    // test further down ends creation.
    m_taskArea.reset();
  }

  // The module container: the media rectangle, its left edge at Margin1's
  // right edge and its top at Margin1's top.
  RECT media{};
  RECT margin{};
  if (m_layout->FindRect("MediaRect", &media) && m_layout->FindRect("Margin1", &margin)) {
    auto container = std::make_unique<CModuleContainer>(package, m_host, m_paneFactory);
    const RECT rect{margin.right, margin.top, media.right, media.bottom};
    if (container->Create(this, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, &rect)) {
      // The request goes through the frame, not straight to the container, so the scan progress
      // display is moved along too.
      container->SetShowLeftHandler([this] { ShowLeftPane(TRUE); });
      // The member is set only once the window exists; a failed Create leaves it null.
      m_container = std::move(container);
    }
  }

  CreateModuleButtons();
  CreateMenuBar();
  if (!m_container || !m_taskArea) return -1;
  CreateScanProgressHost();

  // The bar between the container above and the task area below, moving
  // up and down, disabled; the task area keeps its height when the frame
  // is resized.
  RECT bar{};
  if (m_layout->FindRect("TaskTop", &bar)) {
    auto split = std::make_unique<CMainSplitWnd>(this);
    RECT containerRect{};
    RECT taskRect{};
    // Both rectangles are taken in the frame's coordinates, and only their heights are used for
    // the split.
    GetChildRectInParent(m_container.get(), &containerRect);
    GetChildRectInParent(m_taskArea.get(), &taskRect);
    if (split->SetPanes(this, FALSE, TRUE, m_container.get(), m_taskArea.get(), bar.left, bar.top, bar.Width(),
                        containerRect.Height(), taskRect.Height())) {
      // A disabled bar cannot be dragged by the user; OnSize still moves it through ResizeTo.
      split->EnableWindow(FALSE);
      m_mainSplit = std::move(split);
    }
  }

  LoadCornerRegions();
  // The thumbnails show the tag icons the kept setting asks for from the
  // first paint on.
  m_host.ReloadTagIcons();
  // Keys of the accelerator table while the frame is the active window.
  m_keyHook = InstallKeyboardHook([this](const KeyboardHookEvent& event) {
    // Key releases are ignored, and so are keys pressed while another popup of the frame, such as
    // a dialog, is the active one. Returning false lets the key go on to its normal target.
    if (!event.down || !GetSafeHwnd() || !IsLastActivePopup(*this)) return false;
    if (event.vk == VK_ESCAPE && !event.altHeld && m_singlePage && m_singlePageLeavesOnEscape) {
      // The page goes once the key's own handling is over.
      PostMessage(WM_KEYDOWN, VK_ESCAPE, 0);
      // Returning true swallows the key press, so the focused control does not see Escape as well;
      // the posted message brings it to OnKeyDown later.
      return true;
    }
    const UINT command = TranslateFrameAccelerator(event.vk, event.altHeld);
    if (command == 0) return false;
    // Posted and not sent, so the command runs after the hook has returned; it may open dialogs or
    // close pages.
    PostMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(command), 0), 0);
    return true;
  });
  // The focus manager is shared, so OnDestroy takes this window out again if it is still the
  // owner.
  GetGraphFocusManager().SetOwnerWindow(GetSafeHwnd());
  StartSystemEvents();
  return 0;
}

// Places one button per module side by side, from Margin1's right edge at the top of TabArea. If
// the skin lacks either rectangle there are no module buttons, and creation of the frame goes on.
void CMainFrame::CreateModuleButtons() {
  RECT margin{};
  RECT tabs{};
  if (!m_layout->FindRect("Margin1", &margin) || !m_layout->FindRect("TabArea", &tabs)) return;
  m_moduleOrder = m_host.GetModuleOrder();
  int x = margin.right;
  const int y = tabs.top;
  for (std::int32_t bit : m_moduleOrder) {
    const ModuleButtonInfo* info = FindModuleButtonInfo(bit);
    // A bit that the table does not know is skipped without leaving a gap.
    if (!info) continue;
    auto button = std::make_unique<CGraphButton>(static_cast<int>(info->command));
    button->LoadImages({}, info->skinName);
    button->SetCaption(LoadResString(info->caption), FALSE);
    button->SetTextOffset(-1, 32);
    button->SetCaptionFont(FrameFont(700), FALSE);
    button->SetTextColor(kWhite, FALSE);
    // A button that cannot be created is dropped and x stays put, so the next one takes its place.
    if (!button->CreateAt(this, x, y)) continue;
    // With a start at 200 and buttons 60 wide, the positions are 200, 260 and 320. The minimum of
    // 1 keeps x moving even when a button reports no width.
    x += std::max(button->GetWidth(), 1);
    m_moduleButtons.push_back(std::move(button));
  }
}

void CMainFrame::CreateMenuBar() {
  CGraphGroup* group = m_layout->FindGroup("MenuArea");
  if (!group) return;
  const RECT area = group->GetRect();
  // The bar is 400 wide and inset by 5 and 1 from the group. A group at 10, 30 with height 25
  // gives the rectangle 15, 31 to 415, 55, which is 24 high.
  const RECT rect{area.left + 5, area.top + 1, area.left + 405, area.top + area.Height()};
  // The bar lies over the group's picture there, at the screen's depth.
  std::unique_ptr<CImageBuffer> background;
  const int depth = GetWidget() && GetWidget()->screen() ? GetWidget()->screen()->depth() : 32;
  // At any other screen depth the frame gets no menu bar at all; m_menuBar stays null.
  if (depth != 24 && depth != 32) return;
  if (CImageBuffer* picture = group->GetPicture()) {
    background = std::make_unique<CImageBuffer>(rect.Width(), rect.Height(), depth);
    // The same inset in the picture's own coordinates, so the copied piece lines up with what the
    // group paints around the bar.
    const RECT source{5, 1, 5 + rect.Width(), 1 + rect.Height()};
    // A picture too small for the piece, or a failed copy, costs only the background; the bar is
    // still created.
    if (source.right > picture->GetWidth() || source.bottom > picture->GetHeight() ||
        !BlitImageAt(*background, 0, 0, *picture, &source)) {
      background.reset();
    }
  }
  m_menuBar = std::make_unique<CGraphMenuBar>();
  if (!m_menuBar->Create(this, kMenuBarStyle, rect)) {
    m_menuBar.reset();
    return;
  }
  if (background) m_menuBar->SetBackground(std::move(background));
  m_menuBar->SetTextColors(kWhite, kWhite);
  m_menuBar->SetBkColor(kMenuBarHighlight);
  m_menuBar->SetFont(FrameFont(400));
  auto menu = std::make_unique<CMenuXP>();
  const LOGFONT menuFont = FrameFont(400);
  // When the menu cannot be loaded the bar stays, but without a menu or mnemonics.
  if (menu->LoadMenuBar(IDR_MAIN_MENU, 0, kMenuBackground, kMenuSelection, kMenuBackground, &menuFont)) {
    m_menuBar->SetMenu(std::move(menu));
    const UINT keys[] = {'F', 'E', 'V', 'T', 'H'};
    // The letters are matched to the menus by position, so their order must follow the top-level
    // menus of the main menu.
    for (int i = 0; i < 5; ++i) m_menuBar->SetMnemonic(i, keys[i]);
  }
}

void CMainFrame::LoadCornerRegions() {
  // Gives null when the picture cannot be loaded; the size is then left untouched. The right
  // corner passes no size, since BuildFrameRegion is only given the left one's.
  const auto load = [](const char* name, SIZE* size) -> std::unique_ptr<CRgn> {
    const std::string path = ResolveSkinFilePath(std::string(name) + ".pn");
    std::unique_ptr<CImageBuffer> picture = LoadPngAlphaImage(path.c_str());
    if (!picture) return nullptr;
    if (size) *size = SIZE{picture->GetWidth(), picture->GetHeight()};
    return CornerRegion(*picture);
  };
  m_corner1 = load(kMainCornerLeftPicture, &m_corner1Size);
  m_corner2 = load(kMainCornerRightPicture, nullptr);
  RECT client{};
  GetClientRect(&client);
  // Applied once here because the frame already has its size; later changes come through OnSize.
  UpdateWindowRegion(client.Width(), client.Height());
}

// Width and height are the client size, as both callers pass it. The member keeps the region alive
// after it has been given to the window.
void CMainFrame::UpdateWindowRegion(int width, int height) {
  m_region = BuildFrameRegion(m_corner1.get(), m_corner1Size, m_corner2.get(), width, height);
  if (GetSafeHwnd()) SetWindowRgn(m_region.get(), TRUE);
}

void CMainFrame::OnDestroy() {
  CWindow::OnDestroy();
  // No system event reaches a window that is going.
  StopSystemEvents();
  // The scan stops, watching ends and the manager goes with the window.
  m_ending = true;
  StopMediaDetection();
  StopThumbnailLoader();
  // The hook's callback uses this frame, so it must be removed before the frame goes. Zero stands
  // for no hook, and clearing the handle prevents a second removal.
  if (m_keyHook) RemoveKeyboardHook(m_keyHook);
  m_keyHook = 0;
  // The window can be destroyed between the first paint and the deferred start, while this timer
  // is still pending.
  KillTimer(kDeferredStartTimer);
  if (GetGraphFocusManager().GetOwnerWindow() == GetSafeHwnd()) GetGraphFocusManager().SetOwnerWindow(nullptr);
  // The window lets go of its region before the object behind it is freed.
  SetWindowRgn(nullptr, FALSE);
  m_region.reset();
  if (m_quitOnDestroy) QCoreApplication::quit();
}

// ---- painting and geometry -----------------------------------------------------------------

void CMainFrame::OnPaint(CDC&) {
  if (m_layout) m_layout->Paint(this);
  if (!m_painted) {
    // The rest of start-up runs once the window has been painted and the
    // event loop runs.
    m_painted = true;
    // m_painted stays true, so later paints never set the timer again; m_deferredStarted covers a
    // start that has already happened by another path.
    if (!m_deferredStarted) SetTimer(kDeferredStartTimer, 1);
  }
}

// Erasing is left out because OnPaint draws the layout; a fill before it would show as flicker.
BOOL CMainFrame::OnEraseBkgnd(CDC&) { return FALSE; }

void CMainFrame::OnTimer(UINT_PTR id) {
  if (id == kDeferredStartTimer) {
    // The timer would repeat, so it is killed before the start-up work, which can take long or run
    // an event loop of its own.
    KillTimer(kDeferredStartTimer);
    StartMediaDetection();
    return;
  }
  if (id == kFolderChangeTimer) {
    if (m_ending) {
      KillTimer(kFolderChangeTimer);
    } else {
      m_folderChanges->OnTimer();
    }
    return;
  }
  // Timers of the system events get their turn before the base class.
  if (OnSystemTimer(id)) return;
  CWindow::OnTimer(id);
}

void CMainFrame::OnSize(UINT type, int cx, int cy) {
  CWindow::OnSize(type, cx, cy);
  // A minimised window has no useful size, so the layout, the split and the region keep their last
  // one.
  if (type == SIZE_MINIMIZED) return;
  // The window system reports a real maximised state, which replaces the one the frame keeps for
  // itself.
  if (type == SIZE_MAXIMIZED) m_placedMaximized = false;
  if (m_layout) m_layout->Resize(cx, cy);
  if (m_mainSplit) m_mainSplit->ResizeTo(cx, cy);
  PlaceTaskPages();
  if (m_corner1 || m_corner2) UpdateWindowRegion(cx, cy);
  Invalidate(FALSE);
}

void CMainFrame::OnMove(int x, int y) {
  // The Capture module's device windows follow with their video overlays;
  // none of them shows video yet.
  CWindow::OnMove(x, y);
}

BOOL CMainFrame::IsMaximized() const {
  const QWidget* widget = GetWidget();
  // True for Qt's maximised state or for the frame's own, set when Maximize had to place the
  // window by hand.
  return widget && (widget->isMaximized() || m_placedMaximized) ? TRUE : FALSE;
}

void CMainFrame::Maximize() {
  if (!IsMaximized()) {
    // Saved only from the normal state; a second Maximize would otherwise overwrite the rectangle
    // that Restore needs with the maximised one.
    GetWindowRect(&m_normalRect);
    m_hasNormalRect = true;
  }
  ShowWindow(SW_MAXIMIZE);
  QWidget* widget = GetWidget();
  const QScreen* screen = widget && widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
  if (widget && screen && widget->geometry() != screen->availableGeometry()) {
    // Without a window manager nobody else gives the window the work area
    // (placing it ends the window system's maximised state, so the frame
    // keeps its own).
    const QRect area = screen->availableGeometry();
    MoveWindow(area.x(), area.y(), area.width(), area.height(), TRUE);
    // Set last, since OnSize clears the flag when it sees SIZE_MAXIMIZED. If Qt still reports the
    // window as maximised after the move, the flag is not needed.
    m_placedMaximized = !widget->isMaximized();
  }
}

void CMainFrame::Restore() {
  m_placedMaximized = false;
  ShowWindow(SW_RESTORE);
  // The saved rectangle is used once. Without one, for example when the window system did the
  // maximising, the window takes whatever place SW_RESTORE gives it.
  if (m_hasNormalRect) {
    MoveWindow(m_normalRect, TRUE);
    m_hasNormalRect = false;
  }
}

void CMainFrame::ToggleMaximize() {
  // Read before the change, because Maximize and Restore alter what IsMaximized answers; the
  // button update below needs the same value.
  const bool maximise = !IsMaximized();
  if (maximise) {
    Maximize();
  } else {
    Restore();
  }
  if (m_layout) {
    if (auto* button = dynamic_cast<CGraphButton*>(m_layout->FindButtonElement("Maximize"))) {
      button->SetCheck(maximise ? TRUE : FALSE);
      // The tip names what the next click will do, so a maximised frame offers to restore down.
      button->SetToolTip(static_cast<int>(maximise ? IDS_TIP_RESTORE_DOWN : IDS_TIP_MAXIMIZE));
    }
  }
}

// Gives the full screen size, not the work area, as the limit for resizing; with no screen at all
// it falls back to the frame's minimum size.
SIZE CMainFrame::ScreenSize() const {
  const QWidget* widget = GetWidget();
  const QScreen* screen = widget && widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
  if (!screen) return SIZE{kFrameMinWidth, kFrameMinHeight};
  return SIZE{screen->geometry().width(), screen->geometry().height()};
}

void CMainFrame::UpdateZoneCursor(int zone) {
  if (QWidget* widget = GetWidget()) widget->setCursor(ShapeOf(CursorOfZone(zone)));
}

void CMainFrame::OnLButtonDown(UINT flags, POINT point) {
  RECT client{};
  GetClientRect(&client);
  const int zone = HitTestResizeZone(point, client.Width(), client.Height(), IsMaximized() != FALSE);
  m_pressPoint = point;
  // Kept in screen coordinates: client coordinates shift when the window itself moves under the
  // mouse, and the distances would be wrong.
  ClientToScreen(&m_pressPoint);
  GetWindowRect(&m_pressRect);
  if (zone != kNoResizeZone) {
    m_zone = zone;
    SetCapture();
    return;
  }
  // A maximised frame is not dragged, so the press goes to the base class.
  if (IsMaximized()) {
    CWindow::OnLButtonDown(flags, point);
    return;
  }
  // Anywhere else the window is dragged: by the window manager when it
  // can, else by following the mouse.
  QWidget* widget = GetWidget();
  // When the system takes over the move, m_moving stays false and no mouse capture is needed. The
  // offscreen platform has no window manager and follows the mouse instead.
  if (widget && widget->windowHandle() && QGuiApplication::platformName() != "offscreen" &&
      widget->windowHandle()->startSystemMove()) {
    return;
  }
  m_moving = true;
  SetCapture();
}

void CMainFrame::OnMouseMove(UINT flags, POINT point) {
  // With no drag under way, the move only picks the cursor for the zone under the mouse.
  if (m_zone == kNoResizeZone && !m_moving) {
    RECT client{};
    GetClientRect(&client);
    UpdateZoneCursor(HitTestResizeZone(point, client.Width(), client.Height(), IsMaximized() != FALSE));
    CWindow::OnMouseMove(flags, point);
    return;
  }
  POINT screen = point;
  ClientToScreen(&screen);
  // Distances are measured from the press and applied to the rectangle of that time, so errors do
  // not add up. Pressed at 500, 300 and now at 530, 290 gives 30 and -10; a window that stood at
  // 100, 80 goes to 130, 70.
  const int dx = screen.x - m_pressPoint.x;
  const int dy = screen.y - m_pressPoint.y;
  if (m_moving) {
    MoveWindow(m_pressRect.left + dx, m_pressRect.top + dy, m_pressRect.Width(), m_pressRect.Height(), TRUE);
    return;
  }
  const RECT rect = ResizeFrameRect(m_zone, m_pressRect, dx, dy, ScreenSize());
  MoveWindow(rect, TRUE);
}

void CMainFrame::EndResize() {
  // Read before the state is cleared, so that capture is released only after a real drag. The
  // state is reset before ReleaseCapture because losing capture calls OnCaptureChanged.
  const bool active = m_zone != kNoResizeZone || m_moving;
  m_zone = kNoResizeZone;
  m_moving = false;
  if (active && ::GetCapture() == this) ReleaseCapture();
}

void CMainFrame::OnLButtonUp(UINT flags, POINT point) {
  EndResize();
  CWindow::OnLButtonUp(flags, point);
}

void CMainFrame::OnCaptureChanged(CWindow* newCapture) {
  // Another window taking the capture ends the drag, since the button's release may not arrive
  // here.
  if (newCapture != this) {
    m_zone = kNoResizeZone;
    m_moving = false;
  }
  CWindow::OnCaptureChanged(newCapture);
}

void CMainFrame::OnLButtonDblClk(UINT flags, POINT point) {
  if (m_layout) {
    if (CGraphGroup* top = m_layout->FindGroup("Top")) {
      RECT client{};
      GetClientRect(&client);
      // The band runs from the Top group's left edge to the frame's right edge, whatever the
      // group's own width. Right and bottom are exclusive: for a band from 0 with height 30, y =
      // 29 toggles and y = 30 does not.
      const RECT band{top->GetX(), top->GetY(), client.right, top->GetY() + top->GetHeight()};
      if (point.x >= band.left && point.x < band.right && point.y >= band.top && point.y < band.bottom) {
        ToggleMaximize();
        return;
      }
    }
  }
  CWindow::OnLButtonDblClk(flags, point);
}

// ---- closing ------------------------------------------------------------------------------------

void CMainFrame::CloseForEnd() {
  // Must be set before the message is handled: StopCaptureForSwitch then stops a recording without
  // asking, so nobody has to answer a question.
  m_endRequested = true;
  PostMessage(WM_CLOSE);
}

void CMainFrame::OnClose() {
  // Cancel in the recording question keeps the program open, and nothing has been stopped at that
  // point.
  if (!StopCaptureForSwitch(TRUE)) return;
  // Closing is ignored while a modal dialog is open or the frame is disabled.
  if (QApplication::activeModalWidget() != nullptr || !IsWindowEnabled()) return;
  // The host is told while the window, its panes and the menu bar still exist.
  m_host.OnFrameClosing();
  if (m_menuBar && m_menuBar->GetSafeHwnd()) m_menuBar->DestroyWindow();
  m_menuBar.reset();
  CWindow::OnClose();
}

// ---- commands ------------------------------------------------------------------------------------

BOOL CMainFrame::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  switch (id) {
    case ID_FRAME_MINIMIZE: ShowWindow(SW_MINIMIZE); return TRUE;
    case ID_FRAME_MAXIMIZE: ToggleMaximize(); return TRUE;
    case ID_FRAME_CLOSE:
    case ID_APP_EXIT: SendMessage(WM_CLOSE); return TRUE;
    case ID_FRAME_HELP: ::MessageBox(GetSafeHwnd(), "Help", kAppTitle, MB_OK); return TRUE;
    // Taken here and answered with nothing, so a click on the logo goes no further.
    case ID_FRAME_LOGO: return TRUE;
    case ID_FRAME_TOGGLE_SEARCH: OnToggleSearch(); return TRUE;
    case kDvdPlaybackCommand:
      // The task area's DVD playback: the Capture module's DVD category.
      SwitchToCaptureModule();
      SelectDVDCategory();
      return TRUE;
    default: break;
  }
  // Checked by range, so module commands have to stay consecutive; the menu range is tried only
  // after them.
  if (id >= ID_MODULE_PHOTO && id <= ID_MODULE_CAPTURE) {
    OnModuleCommand(id);
    return TRUE;
  }
  if (id >= kFirstMenuCommand && id <= kLastMenuCommand) {
    OnCommandRange(id);
    return TRUE;
  }
  return CWindow::OnCommand(wParam, lParam);
}

void CMainFrame::OnToggleSearch() {
  if (CModulePane* media = m_container ? m_container->GetMediaPane() : nullptr) media->ToggleSearchPanel();
}

void CMainFrame::CloseSearch() {
  if (CModulePane* media = m_container ? m_container->GetMediaPane() : nullptr) media->CloseSearchPanel();
}

void CMainFrame::ShowLeftPane(BOOL show) {
  // Without a container there is no pane to show or hide, and only the progress display is brought
  // up to date.
  if (m_container) m_container->ShowLeftPane(show);
  FollowScanProgress();
}

void CMainFrame::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  // Escape (taken by the keyboard hook) leaves a page that stands in for a
  // viewer.
  if (vk == VK_ESCAPE && m_singlePage && m_singlePageLeavesOnEscape) {
    CloseSinglePage();
    return;
  }
  CWindow::OnKeyDown(vk, repeat, flags);
}

LRESULT CMainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_FOCUS_RING) {
    // Tab moves the focus ring on, Shift+Tab back; other keys are ignored.
    if (wParam == VK_TAB) {
      // GetKeyState gives a negative value while the key is down.
      if (GetKeyState(VK_SHIFT) < 0) {
        GetGraphFocusManager().FocusPrevious(TRUE);
      } else {
        GetGraphFocusManager().FocusNext(TRUE);
      }
    }
    return 0;
  }
  switch (message) {
    case WM_INITMENUPOPUP:
      // Item states are refreshed only for popups of the menu bar; the message counts as handled
      // for other popups too.
      if (IsMenuBarPopup(reinterpret_cast<CMenu*>(wParam))) UpdateMenuItems();
      return 0;
    case WM_DEVICECHANGE: return OnDeviceChange(wParam, lParam);
    case WM_POWERBROADCAST: return OnPowerBroadcast(wParam);
    case WM_QUERYENDSESSION: return OnQueryEndSession();
    case WM_DISPLAYCHANGE: return OnDisplayChange(wParam);
    case WM_ACTIVATEAPP: return OnActivateApp(wParam);
    case WM_WTSSESSION_CHANGE: return OnSessionChange();
    case WM_APPCOMMAND: return OnAppCommand(wParam, lParam);
    default: break;
  }
  // Private messages report through `handled` whether they were taken, because their result can be
  // any value, 0 included. Those not taken fall through to the base class.
  if (message >= WM_USER) {
    bool handled = false;
    const LRESULT result = OnPrivateMessage(message, wParam, lParam, &handled);
    if (handled) return result;
  }
  return CWindow::WindowProc(message, wParam, lParam);
}

// ---- modules ------------------------------------------------------------------------------------------

CGraphButton* CMainFrame::GetModuleButton(UINT commandId) const {
  for (const auto& button : m_moduleButtons) {
    if (static_cast<UINT>(button->GetControlId()) == commandId) return button.get();
  }
  return nullptr;
}

// Works like a radio group: the button with this command is checked and every other one unchecked.
// A command without a button leaves all of them unchecked.
void CMainFrame::CheckModuleButton(UINT commandId) {
  for (const auto& button : m_moduleButtons) {
    const bool checked = static_cast<UINT>(button->GetControlId()) == commandId;
    button->SetCheck(checked ? TRUE : FALSE);
    button->SetTextColor(checked ? kBlack : kWhite, TRUE);
  }
}

// Asks before running capture work is cut off and returns IDOK without a question when there is
// none. A DV or TV recording takes precedence over continuous snapshots in the wording, and TV is
// queried only when the host supports it.
int CMainFrame::ConfirmLeaveCapture(BOOL closing) {
  CModulePane* devices = m_container ? m_container->GetCaptureRightPane() : nullptr;
  if (!devices) return IDOK;
  UINT text = 0;
  if (devices->IsDVRecording() || (m_host.SupportsTVFunctions() && devices->IsTVRecording())) {
    text = closing ? IDS_CLOSE_STOPS_RECORDING : IDS_SWITCH_STOPS_RECORDING;
  } else if (devices->IsContinuousSnapshot()) {
    text = closing ? IDS_CLOSE_STOPS_SNAPSHOT : IDS_SWITCH_STOPS_SNAPSHOT;
  }
  if (text == 0) return IDOK;
  return ::MessageBox(GetSafeHwnd(), LoadResString(text), kAppTitle, MB_OKCANCEL);
}

BOOL CMainFrame::StopCaptureForSwitch(BOOL closing) {
  // Capture work is only checked in the Capture module; leaving any other module is allowed at
  // once.
  if (!IsModule(kModuleCapture)) return TRUE;
  // With m_endRequested set, the question is skipped and the work below is still stopped.
  if (!m_endRequested && ConfirmLeaveCapture(closing) == IDCANCEL) return FALSE;
  CModulePane* devices = m_container ? m_container->GetCaptureRightPane() : nullptr;
  if (!devices) return TRUE;
  // Stops the first running activity in the same order as ConfirmLeaveCapture names it, so the one
  // stopped is the one the user was asked about.
  if (devices->IsDVRecording()) {
    devices->StopDVRecording();
  } else if (m_host.SupportsTVFunctions() && devices->IsTVRecording()) {
    devices->StopTVRecording();
  } else if (devices->IsContinuousSnapshot()) {
    devices->StopContinuousSnapshot();
  }
  return TRUE;
}

void CMainFrame::OnModuleCommand(UINT command) {
  // The current module's button leaves the pages shown over it.
  if (IsModule(static_cast<int>(command - ID_MODULE_PHOTO))) {
    // A click on the current module's button never reloads the module.
    if (ArePagesShown()) CloseAllTaskPages();
    return;
  }
  // Entering Capture cannot interrupt capture work, so StopCaptureForSwitch is not needed on this
  // path.
  if (command == ID_MODULE_CAPTURE) {
    SwitchToCaptureModule();
    return;
  }
  if (!StopCaptureForSwitch(FALSE)) return;
  // The module number is the command's distance from ID_MODULE_PHOTO, so module constants and
  // command ids must keep the same order.
  SwitchToModule(static_cast<int>(command - ID_MODULE_PHOTO));
}

// Common switch for the four library modules, which differ in filter, pane layout and task
// buttons. It does nothing when the module is already current or the container is missing, so
// repeated calls are harmless.
void CMainFrame::SwitchToLibraryModule(int module, UINT command, int filter, int paneLayout, std::int32_t mask) {
  if (IsModule(module) || !m_container) return;
  CFrameWaitCursor wait;
  CheckModuleButton(command);
  m_host.SetCurrentModule(module);
  CloseAllTaskPages();
  CModulePane* media = m_container->GetMediaPane();
  // Only Music uses the audio bar; every other module closes it on entry.
  if (media && module != kModuleMusic) media->CloseAudioBar();
  // Hidden while the layout, filter and tree change, so the steps in between are not seen.
  m_container->ShowWindow(SW_HIDE);
  m_container->ShowLibraryLayout();
  if (media) media->EnableSearchByPicture(module == kModulePhoto);
  // The filter must be set before the refresh, or the tree would be built for the module being
  // left.
  m_host.SetLibraryFilter(filter);
  m_host.RefreshMediaTree(kTreeRefreshMode);
  if (media) {
    media->SetPaneLayout(paneLayout);
    // Opened after the music layout is in place.
    if (module == kModuleMusic) media->OpenAudioBar();
  }
  if (m_taskArea) m_taskArea->BuildTaskButtons(mask);
  m_container->ShowWindow(SW_SHOW);
  // The view takes the focus only after the container is shown, since a hidden window cannot hold
  // it.
  if (media) media->FocusView();
  FollowScanProgress();
}

void CMainFrame::SwitchToPhotoModule() {
  SwitchToLibraryModule(kModulePhoto, ID_MODULE_PHOTO, 1, kPaneLayoutPictures, kModuleBitPhoto);
}
void CMainFrame::SwitchToVideoModule() {
  // Videos share the picture layout; only the filter, the button and the task buttons differ from
  // Photo.
  SwitchToLibraryModule(kModuleVideo, ID_MODULE_VIDEO, 2, kPaneLayoutPictures, kModuleBitVideo);
}
void CMainFrame::SwitchToMusicModule() {
  SwitchToLibraryModule(kModuleMusic, ID_MODULE_MUSIC, 3, kPaneLayoutMusic, kModuleBitMusic);
}
void CMainFrame::SwitchToDocumentModule() {
  SwitchToLibraryModule(kModuleDocument, ID_MODULE_DOCUMENT, 4, kPaneLayoutDocuments, kModuleBitDocument);
}

// Takes no library filter and refreshes no tree, unlike the library modules; it changes the
// container's layout and the task buttons.
void CMainFrame::SwitchToDataModule() {
  if (IsModule(kModuleData) || !m_container) return;
  CFrameWaitCursor wait;
  m_host.SetCurrentModule(kModuleData);
  CloseAllTaskPages();
  CheckModuleButton(ID_MODULE_DATA);
  if (CModulePane* media = m_container->GetMediaPane()) media->CloseAudioBar();
  m_container->ShowDataLayout();
  if (m_taskArea) m_taskArea->BuildTaskButtons(kModuleBitData);
  FollowScanProgress();
}

void CMainFrame::SwitchToInternetModule() {
  if (IsModule(kModuleInternet) || !m_container) return;
  CFrameWaitCursor wait;
  CheckModuleButton(ID_MODULE_INTERNET);
  CloseAllTaskPages();
  if (CModulePane* media = m_container->GetMediaPane()) media->CloseAudioBar();
  if (m_taskArea) m_taskArea->BuildTaskButtons(kModuleBitInternet);
  m_container->ShowInternetLayout();
  // The module number changes after the layout is shown, so code that asks for it during the
  // switch still sees the module being left.
  m_host.SetCurrentModule(kModuleInternet);
  FollowScanProgress();
}

void CMainFrame::SwitchToCaptureModule() {
  // Already being in Capture is a plain return, so the DVD command can call this without closing
  // the pages that are shown.
  if (IsModule(kModuleCapture) || !m_container) return;
  CFrameWaitCursor wait;
  CloseAllTaskPages();
  CheckModuleButton(ID_MODULE_CAPTURE);
  if (CModulePane* media = m_container->GetMediaPane()) media->CloseAudioBar();
  m_container->ShowDeviceLayout();
  m_host.SetCurrentModule(kModuleCapture);
  if (m_taskArea) m_taskArea->BuildTaskButtons(kModuleBitCapture);
  FollowScanProgress();
}

void CMainFrame::SelectDVDCategory() {
  // Has an effect only once Capture is the current module, which is why callers switch first.
  if (!IsModule(kModuleCapture) || !m_container) return;
  if (CModulePane* left = m_container->GetPane(ModulePaneId::kCaptureLeft)) left->SelectDVDCategory();
}

LRESULT CMainFrame::SendToWebCamera(UINT message, WPARAM wParam, LPARAM lParam) {
  CModulePane* devicesPane = m_container ? m_container->GetCaptureRightPane() : nullptr;
  ICaptureDevices* devices = devicesPane ? devicesPane->GetCaptureDevices() : nullptr;
  // Without a capture pane or its devices the message is dropped and the answer is 0.
  return devices ? devices->SendToWebCamera(message, wParam, lParam) : 0;
}

void CMainFrame::SwitchToModule(int module) {
  switch (module) {
    case kModulePhoto: SwitchToPhotoModule(); break;
    case kModuleVideo: SwitchToVideoModule(); break;
    case kModuleMusic: SwitchToMusicModule(); break;
    case kModuleDocument: SwitchToDocumentModule(); break;
    case kModuleData: SwitchToDataModule(); break;
    case kModuleInternet: SwitchToInternetModule(); break;
    case kModuleCapture: SwitchToCaptureModule(); break;
    default: break;
  }
}

// ---- the deferred start ------------------------------------------------------------------------------

void CMainFrame::StartMediaDetection() {
  // Keeps the start-up work to a single run even if this is called again.
  if (m_deferredStarted) return;
  m_deferredStarted = true;
  ++m_deferredStarts;
  // Media detection: the settings file, then the start-up sync of the
  // watched folders, at whose end watching starts.
  if (CMediaDetectManager* manager = m_host.CreateMediaDetectManager()) manager->LoadConfig(true, true);
  // The files of the command line go with a DVD start (they came with it).
  std::unique_ptr<std::vector<std::string>> files = std::move(m_pendingFiles);
  // The pending files were moved out above in either case, so a DVD start lets them go unimported
  // when this method ends.
  if (m_pendingDvd) {
    // DVD playback in the Capture module, and nothing else.
    m_pendingDvd = FALSE;
    SwitchToCaptureModule();
    SelectDVDCategory();
  } else {
    // The module switch comes first because it closes all task pages; done later, it would close
    // the task that a pending project opens.
    SwitchToCaptureModule();
    if (!m_pendingProjectPath.empty()) OpenPendingProject();
    if (files && !files->empty()) m_import->ImportFileList(files.get());
    m_host.RunStartupWizard(this);
  }
  // Set only after all start-up steps have returned, the wizard included.
  m_ready = TRUE;
}

void CMainFrame::OpenPendingProject() {
  const std::string path = std::move(m_pendingProjectPath);
  // A string that was moved from may hold anything, so it is cleared explicitly; the project is
  // then not opened a second time.
  m_pendingProjectPath.clear();
  StartDvdVideoTask();
  // A result of 0 leaves the task open without the storyboard view.
  if (m_host.OpenCollectionFile(path) != 0) ShowStoryboardInCollection();
  Invalidate(FALSE);
}
