/*
 * Runs the task panel's window: its buttons become calls on the host that push the next page, end
 * the task or abandon it. For disc tasks two one-shot timers put off the recorder work, and the
 * lists are then filled in a fixed order, because each step uses the result of the one before:
 * recorders, disc, sizes. The page pushed by OK is known by its handle alone, which is checked
 * before a disc change is passed on to it. Storyboard and write pages may be shown again instead
 * of made anew, so their openers look at the page actually on show.
 */
#include "app/tasks/common_area.h"

#include <QStringList>

#include "browser/collection/collection_messages.h"
#include "browser/collection/project_types.h"
#include "idl/messages.h"
#include "app/frame/frame_wait_cursor.h"
#include "app/tasks/task_fonts.h"
#include "app/tasks/task_menu.h"
#include "app/tasks/task_pages.h"
#include "app/tasks/task_panel_host.h"
#include "burning/burn_services.h"
#include "burning/space_bar.h"
#include "export/webalbum/web_page_wnd.h"
#include "imaging/core/my_error.h"
#include "imaging/model/image_buffer.h"
#include "platform/win/trace_file.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "platform/ui/print/print_system.h"
#include "platform/win/message_box.h"
#include "print/album/album_host.h"
#include "print/window/print_window_host.h"
#include "print/window/print_wnd.h"
#include "resources/strings/app_title.h"
#include "resources/strings/string_table.h"
#include "skin/controls/graph_combo.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"
#include "storyboard/editor/story_strip_view.h"
#include "storyboard/editor/storyboard_wnd.h"

namespace {

// The names are the keys for the later FindRect and FindButton calls, so a name changed here must
// change there too. The two button ids come back through OnCommand.
const GraphControlRow kPanelControls[] = {
    {"CommonArea", 3},
    {"Rect_DeviceCombo", 4},
    {"Rect_TypeCombo", 4},
    {"BtnOK", 0, static_cast<std::int32_t>(ID_TASK_PANEL_OK), 0, 12452, -1, -1},
    {"BtnCancel", 0, static_cast<std::int32_t>(ID_TASK_PANEL_CANCEL), 0, 12115, -1, -1},
    {"Rect_Size", 4},
    {"Rect_Progress", 4},
    {},
};

}  // namespace

void ITaskPanelHost::ShowMessage(UINT textId) {
  ::MessageBox(nullptr, LoadResString(textId), kAppTitle, MB_OK | MB_ICONINFORMATION);
}

// An empty result is what makes OnOK refuse the print task, so network connections are listed
// beside local printers.
std::vector<std::string> ITaskPanelHost::GetPrinters() const {
  std::vector<std::string> printers;
  for (const PRINTER_INFO_2A& printer : EnumPrinters(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS)) {
    printers.push_back(printer.pPrinterName);
  }
  return printers;
}

CCommonArea::CCommonArea(ITaskPanelHost& host, HWND* handle)
    : CCollectionContentPage(kTaskPanelSection, kPanelControls), m_host(host), m_handleOut(handle) {}

// The window goes while the object is still a CCommonArea. Left to the base destructor, the
// virtual OnDestroy would no longer reach the version here, and the timers and child windows would
// miss their clean-up.
CCommonArea::~CCommonArea() { DestroyWindow(); }

int CCommonArea::OnCreate(const CREATESTRUCT& create) {
  if (CCollectionContentPage::OnCreate(create) == -1) return -1;
  // The slot is written here and not cleared when the window goes, so its readers have to test the
  // handle with IsWindow.
  if (m_handleOut) *m_handleOut = GetSafeHwnd();
  CreateControls();
  for (const char* name : {"BtnOK", "BtnCancel"}) {
    if (auto* button = dynamic_cast<CGraphButton*>(GetLayout().FindButton(name))) {
      button->SetCaptionFont(TaskCaptionFont(), TRUE);
      button->SetTextColor(kTaskCaptionColour, TRUE);
    }
  }
  return 0;
}

// Only the child windows are destroyed here; the objects stay in their pointers until the panel
// itself is deleted. That is why other methods test GetSafeHwnd as well as the pointer.
void CCommonArea::OnDestroy() {
  KillTimer(kPanelFillTimer);
  KillTimer(kPanelRecorderTimer);
  if (m_recorders) m_recorders->DestroyWindow();
  if (m_types) m_types->DestroyWindow();
  if (m_bar) m_bar->DestroyWindow();
  CCollectionContentPage::OnDestroy();
}

// A page the frame has destroyed since gives null, so callers need not be told when a page goes.
HWND CCommonArea::GetCurrentTaskPage() const { return IsWindow(m_currentPage) ? m_currentPage : nullptr; }

void CCommonArea::Refresh() {
  CreateControls();
  if (IsDiscProjectType(m_host.GetProjectType())) {
    ShowDiscControls(true);
    // After a device change the container's body is disabled until the recorder timer has listed
    // the recorders again and read the disc, so the user can't work on it with old disc data.
    if (m_host.TakeDeviceChangeFlag()) {
      m_host.EnableContainerBody(false);
      SetTimer(kPanelRecorderTimer, kPanelTimerPeriod);
    }
  } else {
    ShowDiscControls(false);
  }
  Invalidate(FALSE);
}

void CCommonArea::ShowDiscControls(bool show) {
  const int command = show ? SW_SHOW : SW_HIDE;
  if (m_recorders && m_recorders->GetSafeHwnd()) m_recorders->ShowWindow(command);
  if (m_types && m_types->GetSafeHwnd()) m_types->ShowWindow(command);
  if (m_bar && m_bar->GetSafeHwnd()) m_bar->ShowWindow(command);
}

void CCommonArea::OnTimer(UINT_PTR id) {
  // Killing the timer first makes it fire once per SetTimer. The order below matters:
  // FillDeviceCombo selects a recorder, ReadDiscInfo reads the disc in it into m_type, and
  // FillDiscTypeCombo selects the row for m_type.
  if (id == kPanelFillTimer) {
    CFrameWaitCursor wait;
    KillTimer(kPanelFillTimer);
    FillDeviceCombo();
    const int type = m_host.GetProjectType();
    // These two types had the body disabled by CreateControls, which is undone here once the
    // recorders are listed.
    if (type == 37 || type == 197) {
      m_host.RestartLayoutTimer();
      m_host.EnableContainerBody(true);
    }
    ReadDiscInfo();
    FillDiscTypeCombo();
    return;
  }
  if (id == kPanelRecorderTimer) {
    CFrameWaitCursor wait;
    KillTimer(kPanelRecorderTimer);
    if (m_host.GetBurnServices()) {
      if (IBurnDeviceManager* devices = Devices()) devices->EnumRecorders();
      m_host.EnableContainerBody(true);
      ReadDiscInfo();
      FillDiscTypeCombo();
    }
    return;
  }
  CCollectionContentPage::OnTimer(id);
}

void CCommonArea::EndTask() {
  m_host.ClearCollection();
  m_host.EndTaskMode();
}

// Maps the project type to one of three actions: print, push a page, or end the task. Each early
// return leaves the task open on the panel, and m_currentPage changes only when a page was really
// taken or shown again.
void CCommonArea::OnOK() {
  if (!m_host.HasMainFrame()) return;
  // Sent, not posted, so the page on show has handled the message before the next step is built
  // from the project.
  if (HWND shown = m_host.GetShownTaskPage()) ::SendMessage(shown, WM_COLLECTION_SELCHANGE, 0, 0);
  const int type = m_host.GetProjectType();
  switch (GetTaskOkAction(type)) {
    case TaskOkAction::kPrint:
      if (m_host.GetPrinters().empty()) {
        m_host.ShowMessage(IDS_NO_PRINTER);
        return;
      }
      // Without a print host the case falls through and the print task gets the general page from
      // CreateTaskPage.
      if (IPrintWindowHost* printHost = m_host.GetPrintWindowHost()) {
        auto window = std::make_unique<CPrintWnd>(*printHost, GetAlbumHost(), m_host.GetCollectionList());
        // Only a page the frame took is remembered, and by its handle; the
        // window is reached through it again.
        HWND page = m_host.PushTaskPage(std::move(window), false);
        if (!page) return;
        m_currentPage = page;
        if (auto* print = dynamic_cast<CPrintWnd*>(CWindow::FromHandle(page))) print->SelectSavedMode();
        return;
      }
      [[fallthrough]];
    // The special pages are tried first: storyboard editor, web page view, write page. When the
    // host can't supply what one of them needs, control drops through to the general page at the
    // end, so a type with no special page and one whose host is lacking end up the same way.
    case TaskOkAction::kPushPage: {
      if (type == 36) {
        if (std::unique_ptr<CWindow> editor = m_host.CreateStoryboardEditor()) {
          OpenStoryboardEditor(std::move(editor));
          return;
        }
      }
      if (type == kProjectTypeWebAlbum) {
        if (IPrintWindowHost* pageHost = m_host.GetPrintWindowHost()) {
          // The view is not made without its web templates (Theme.cfg):
          // the task then stays where it is.
          HWND page = m_host.PushTaskPage(
              std::make_unique<CWebPageWnd>(*pageHost, GetAlbumHost(), m_host.GetCollectionList()), false);
          if (!page) return;
          m_currentPage = page;
          if (auto* view = dynamic_cast<CWebPageWnd*>(CWindow::FromHandle(page))) view->Reset();
          return;
        }
      }
      // A null from CreateWritePage is no failure: the disc type then goes on to the general page
      // below.
      if (IWritePageHost* writeHost = m_host.GetWritePageHost(); writeHost && IsDiscProjectType(type)) {
        if (std::unique_ptr<CWritePage> writePage = CreateWritePage(type, *writeHost)) {
          OpenWritePage(std::move(writePage));
          return;
        }
      }
      // Only a page the frame took is remembered, and by its handle.
      HWND page = m_host.PushTaskPage(CreateTaskPage(type), false);
      if (!page) return;
      m_currentPage = page;
      if (IsDiscProjectType(type)) {
        if (IBurnServices* burn = m_host.GetBurnServices(); burn && burn->GetManagerView()) {
          burn->GetManagerView()->ShowViews(1);
        }
      }
      return;
    }
    case TaskOkAction::kEndTask:
      // For these types the work runs before anything is closed. A false result returns with the
      // collection, the project views and task mode untouched, so the user can press OK again.
      if (type == 199 || type == 224 || type == 160) {
        if (!m_host.RunExportTask(type)) return;
        m_host.CloseProjectViews();
      }
      EndTask();
      return;
  }
}

void CCommonArea::OpenWritePage(std::unique_ptr<CWritePage> writePage) {
  // Only a page the frame took is remembered, and by its handle; from now
  // on it hears of every disc change.
  // A hidden write page (the user went Back) is shown again instead of the
  // new one; either way the page shown reads the project again.
  HWND page = m_host.PushTaskPage(std::move(writePage), true);
  // A null handle may mean that a hidden page was shown again, so the page now on show is taken
  // instead. The cast turns down a page of another kind, and m_currentPage then keeps its old
  // value.
  auto* shown = dynamic_cast<CWritePage*>(CWindow::FromHandle(page ? page : m_host.GetShownTaskPage()));
  if (!shown) return;
  m_currentPage = shown->GetSafeHwnd();
  if (IBurnServices* burn = m_host.GetBurnServices(); burn && burn->GetManagerView()) {
    burn->GetManagerView()->ShowViews(1);
  }
  // Comes after the handle is stored and the manager's views are shown, and runs for a new page
  // and a reshown one alike.
  shown->StartTask();
}

void CCommonArea::OpenStoryboardEditor(std::unique_ptr<CWindow> editor) {
  HWND page = nullptr;
  try {
    page = m_host.PushTaskPage(std::move(editor), true);
  } catch (const EMyUIError&) {
    // The skin lacks the editor's strip place: the task stays on the panel.
    WriteTrace(0, "The storyboard editor could not be made\n");
    return;
  }
  // A hidden editor (the user went Back) is shown again instead of the new
  // one; either way the editor shown reloads its strip from the project.
  if (page) m_currentPage = page;
  // The same lookup as for write pages: the pushed editor if there is one, otherwise the page on
  // show if it is an editor.
  auto* shown = dynamic_cast<CStoryboardWnd*>(CWindow::FromHandle(page ? page : m_host.GetShownTaskPage()));
  if (!shown) return;
  if (CStoryStripView* strip = shown->GetStripView()) strip->Reload();
  // Follows the reload, so that the button is judged by the strip's new content.
  shown->UpdateNextButton();
}

// Unlike OK's end of a task, this also closes the task pages. The handle is dropped after that,
// and the media view is refreshed last, when the collection is already empty.
void CCommonArea::OnCancel() {
  m_host.CloseProjectViews();
  EndTask();
  m_host.CloseTaskPages(true);
  m_currentPage = nullptr;
  m_host.RefreshMediaView();
}

// Picks the test by project type: disc tasks ask the project to check its content, while
// collection view and export tasks need at least one item. Any other type returns early and leaves
// the button as it is.
void CCommonArea::UpdateOkButton() {
  auto* ok = dynamic_cast<CGraphButton*>(GetLayout().FindButton("BtnOK"));
  if (!ok || !ok->GetSafeHwnd()) return;
  const int type = m_host.GetProjectType();
  bool enable = false;
  if (IsDiscProjectType(type)) {
    const IBurnProject* project = Project();
    enable = project && project->CheckContent() >= 0;
  } else if (IsCollectionViewProjectType(type)) {
    enable = m_host.GetCollectionItemCount() > 0;
  } else if (IsExportProjectType(type)) {
    enable = m_host.GetExportItemCount() > 0;
  } else {
    return;
  }
  // The button is touched only when its state has to change; this runs on idle, and setting it
  // each time would repaint it over and over.
  if ((ok->IsWindowEnabled() != FALSE) != enable) ok->SetEnabled(enable ? TRUE : FALSE, TRUE);
}

// The lists exist only once a disc task has made them, so they are added only when they have a
// window; the buttons are added for every task.
void CCommonArea::RegisterFocus() {
  CGraphFocusManager& focus = GetGraphFocusManager();
  focus.RegisterPage(this, TRUE);
  if (m_recorders && m_recorders->GetSafeHwnd()) focus.AddControl(this, m_recorders.get(), m_recorders.get());
  if (m_types && m_types->GetSafeHwnd()) focus.AddControl(this, m_types.get(), m_types.get());
  for (const char* name : {"BtnOK", "BtnCancel"}) {
    if (auto* button = dynamic_cast<CGraphButton*>(GetLayout().FindButton(name))) {
      focus.AddControl(this, button, button);
    }
  }
}

// Keeps the lists at a fixed distance from the bottom edge. With a design height of 100 and a
// window 130 high, dy is 30, so a list designed at top 40 is placed at 70, its size unchanged.
// Sizing that happens before the lists are made returns at once.
void CCommonArea::PlaceCombos(int height) {
  if (!m_recorders || !m_types || !m_recorders->GetSafeHwnd() || !m_types->GetSafeHwnd()) return;
  const int dy = height - GetLayout().GetDesignHeight();
  RECT rect{};
  if (GetLayout().FindRect("Rect_DeviceCombo", &rect)) {
    m_recorders->MoveWindow(rect.left, rect.top + dy, rect.right - rect.left, rect.bottom - rect.top);
  }
  if (GetLayout().FindRect("Rect_TypeCombo", &rect)) {
    m_types->MoveWindow(rect.left, rect.top + dy, rect.right - rect.left, rect.bottom - rect.top);
  }
}

void CCommonArea::OnSize(UINT type, int cx, int cy) {
  CCollectionContentPage::OnSize(type, cx, cy);
  PlaceCombos(cy);
}

void CCommonArea::OnPaint(CDC& dc) {
  CCollectionContentPage::OnPaint(dc);
  // The text is left over from an earlier disc task when the panel now serves another type;
  // without this it would still be painted.
  if (!IsDiscProjectType(m_host.GetProjectType())) m_sizeText.clear();
  RECT size{};
  if (m_sizeText.empty() || !GetLayout().FindRect("Rect_Size", &size)) return;
  if (m_bar && m_bar->GetSafeHwnd()) {
    RECT bar{};
    GetChildRectInParent(m_bar.get(), &bar);
    // The text starts at the bar's left edge, so the two line up wherever the bar is.
    size.left = bar.left;
  }
  std::unique_ptr<CFont> font = CFont::CreateFontIndirect(TaskTextFont(-9));
  CFont* previous = font ? dc.SelectObject(font.get()) : nullptr;
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(RGB(0, 0, 0));
  dc.DrawText(m_sizeText, &size, DT_SINGLELINE | DT_VCENTER);
  // The old font goes back before `font` is deleted at the end of the method, since a GDI font
  // must not be deleted while it is selected into a device context.
  if (font) dc.SelectObject(previous);
}

// The buttons are matched by id alone. The lists also need the CBN_SELCHANGE code, so their other
// notifications go to the base class.
BOOL CCommonArea::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  const UINT code = HIWORD(wParam);
  if (id == ID_TASK_PANEL_OK) {
    OnOK();
    return TRUE;
  }
  if (id == ID_TASK_PANEL_CANCEL) {
    OnCancel();
    return TRUE;
  }
  if (id == kRecorderComboId && code == CBN_SELCHANGE) {
    OnDeviceSelChange();
    return TRUE;
  }
  if (id == kDiscTypeComboId && code == CBN_SELCHANGE) {
    OnDiscTypeSelChange();
    return TRUE;
  }
  return CCollectionContentPage::OnCommand(wParam, lParam);
}

LRESULT CCommonArea::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DISC_CHANGED) {
    if (m_host.GetBurnServices()) {
      ReadDiscInfo();
      FillDiscTypeCombo();
      // Forwarded last, so that the page finds the shared size choice already updated for the new
      // disc.
      if (HWND page = GetCurrentTaskPage()) ::SendMessage(page, WM_DISC_CHANGED, wParam, lParam);
    }
    return 1;
  }
  // Refills the recorder list alone; the disc and the size list are not read again here.
  if (message == WM_TASKPANEL_UPDATE) {
    FillDeviceCombo();
    return 1;
  }
  return CCollectionContentPage::WindowProc(message, wParam, lParam);
}
