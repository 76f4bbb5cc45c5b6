/*
 * Builds the tab's window from a control table, lays a label edit and a controller over it, and
 * turns window commands into controller calls. An index from 0 to 7 stands for the same button in
 * kButtonNames, in OnCreate's array and in OnCommand's id list and switch, so these must change
 * together. Until OnCreate has found a project there is no controller, and button clicks are
 * dropped. Changes of the file systems travel back through CViewsRefresh to the burn manager
 * window, which can be set before or after creation.
 */
#include "burning/pages/file_system_page.h"

#include <vector>

#include "burning/manager/output/file_system_option_ctrl.h"
#include "burning/manager/views/burn_manager_wnd.h"
#include "burning/pages/write_sub_page.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "skin/controls/graph_edit.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"

namespace {

constexpr int kLabelLimit = 15;
constexpr COLORREF kFileSystemCaptionColour = RGB(0, 0, 0);
constexpr const char* kButtonNames[8] = {"ISO", "UDF", "Joliet", "UDF10", "UDF15", "UDF20", "Mode1", "Mode2"};
// The tab order of the buttons.
constexpr const char* kFocusOrder[8] = {"ISO", "Joliet", "UDF", "UDF10", "UDF15", "UDF20", "Mode1", "Mode2"};

// Keeps one table per id block for the life of the program and finds it again by the id in row 4,
// the "ISO" row. Inserting a row above it breaks that lookup, and two pages with the same ISO id
// would share a table. Growth of the outer vector moves the inner ones without moving their rows,
// so pointers handed out earlier stay valid.
const GraphControlRow* FileSystemTable(const FileSystemPageIds& ids) {
  static std::vector<std::vector<GraphControlRow>> tables;
  for (const auto& table : tables) {
    if (table.size() > 4 && table[4].controlId == ids.iso) return table.data();
  }
  tables.emplace_back();
  return MakeGraphControlTable(tables.back(), {
                                                  {"Info", 3, 0, 0, 0, 0, 0},
                                                  {"Rect_Volume", 4, 0, 0, 0, 0, 0},
                                                  {"Rect_VolumeEdit", 4, 0, 0, 0, 0, 0},
                                                  {"Rect_FileSystem", 4, 0, 0, 0, 0, 0},
                                                  {"ISO", 0, ids.iso, -1, 12483, 20, -1},
                                                  {"Joliet", 0, ids.joliet, -1, 12484, 20, -1},
                                                  {"UDF", 0, ids.udf, -1, 12485, 20, -1},
                                                  {"UDF10", 0, ids.udf10, -1, 12486, 20, -1},
                                                  {"UDF15", 0, ids.udf15, -1, 12487, 20, -1},
                                                  {"UDF20", 0, ids.udf20, -1, 12488, 20, -1},
                                                  {"Rect_PhysicalFormat", 4, 0, 0, 0, 0, 0},
                                                  {"Mode1", 0, ids.mode1, -1, 12489, 20, -1},
                                                  {"Mode2", 0, ids.mode2, -1, 12490, 20, -1},
                                              });
}

}  // namespace

// The label edit: each typed character goes through the controller's key
// filter, which passes it on (upper-cased under ISO 9660 alone) or drops
// it; what the filter sends on is typed.
class CFileSystemPage::CLabelEdit : public CWritePageEdit {
 public:
  explicit CLabelEdit(CFileSystemPage& page) : m_page(page) {}
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // The filter may send characters back to this edit while it runs. m_filtering lets those
    // through to the base class; without it they would enter the filter again. A nonzero result
    // means the filter has dealt with the key, so the typed message is swallowed. With no
    // controller, typing is unfiltered.
    if (message == WM_CHAR && !m_filtering && m_page.m_ctrl) {
      MSG typed{};
      typed.hwnd = GetSafeHwnd();
      typed.message = message;
      typed.wParam = wParam;
      typed.lParam = lParam;
      m_filtering = true;
      const int handled = m_page.m_ctrl->FilterVolumeLabelKey(typed);
      m_filtering = false;
      if (handled) return 0;
    }
    return CWritePageEdit::WindowProc(message, wParam, lParam);
  }

 private:
  CFileSystemPage& m_page;
  bool m_filtering = false;
};

// After a change of the file systems the views show the new names.
class CFileSystemPage::CViewsRefresh : public IFileSystemRefresh {
 public:
  // Holds a plain reference, so the window must outlive this object or be detached first with
  // SetBurnManagerWnd(nullptr).
  explicit CViewsRefresh(CBurnManagerWnd& window) : m_window(window) {}
  void RefreshAfterFileSystemChange(bool) override {
    if (m_window.GetSafeHwnd()) m_window.RefreshShownView();
  }

 private:
  CBurnManagerWnd& m_window;
};

CFileSystemPage::CFileSystemPage(const FileSystemPageIds& ids)
    : CGraphWnd(ids.section, FileSystemTable(ids)),
      m_ids(ids),
      m_normalFont(CFont::CreateFontIndirect(WritePageFont(-11, 0))),
      m_boldFont(CFont::CreateFontIndirect(WritePageFont(-12, FW_BOLD))) {}

// The controller goes before the label it points to. A kill-focus command sent while the label's
// window is being destroyed then finds m_ctrl null and applies nothing to the project.
CFileSystemPage::~CFileSystemPage() {
  if (m_ctrl) m_ctrl->SetRefresh(nullptr);
  m_ctrl.reset();
  if (m_label && m_label->GetSafeHwnd()) m_label->DestroyWindow();
  m_label.reset();
  DestroyWindow();
}

// The controller holds a raw pointer to the refresh object, and assigning m_refresh deletes the
// old one, so the pointer is cleared first and set again afterwards. Before creation the object
// just waits in m_refresh until OnCreate hands it over.
void CFileSystemPage::SetBurnManagerWnd(CBurnManagerWnd* window) {
  if (m_ctrl) m_ctrl->SetRefresh(nullptr);
  m_refresh = window ? std::make_unique<CViewsRefresh>(*window) : nullptr;
  if (m_ctrl) m_ctrl->SetRefresh(m_refresh.get());
}

// Returns -1 when the skin lacks the label's rectangle or one of the eight buttons. A missing
// parent or project is no failure: the page is still created, but without a controller.
int CFileSystemPage::OnCreate(const CREATESTRUCT& create) {
  if (CGraphWnd::OnCreate(create) < 0) return -1;
  RECT edit{};
  if (!GetLayout().FindRect("Rect_VolumeEdit", &edit)) return -1;
  m_label = std::make_unique<CLabelEdit>(*this);
  if (!m_label->CreateAt(this, WS_CHILD | WS_VISIBLE, edit, static_cast<UINT>(m_ids.label))) return -1;
  m_label->SetLimitText(kLabelLimit);
  m_label->SetFont(WritePageFont(-11, 0));
  CGraphButton* buttons[8] = {};
  for (int i = 0; i < 8; ++i) {
    buttons[i] = dynamic_cast<CGraphButton*>(GetLayout().FindButton(kButtonNames[i]));
    if (!buttons[i]) return -1;
  }
  IWriteSubPageParent* parent = WriteSubPageParentOf(*this);
  CBurnProject* project = parent ? parent->GetWriteProject() : nullptr;
  if (!project) return 0;
  // Filled by name because the button order here is ISO, UDF, Joliet, while the id table and the
  // tab order put Joliet second.
  FileSystemButtons set;
  set.iso = buttons[0];
  set.udf = buttons[1];
  set.joliet = buttons[2];
  set.udf102 = buttons[3];
  set.udf15 = buttons[4];
  set.udf20 = buttons[5];
  set.mode1 = buttons[6];
  set.mode2 = buttons[7];
  // The recorder type is asked of the parent at each call instead of being stored, so the parent
  // must outlive the controller.
  m_ctrl = std::make_unique<CFileSystemOptionCtrl>(
      *project, [parent] { return parent->IsBluRayRecorder(); }, set, m_label.get());
  m_ctrl->SetRefresh(m_refresh.get());
  m_ctrl->LoadFromProject();
  return 0;
}

// Draws the two section captions in bold, then the volume caption in the normal font if the first
// two were drawn. SelectObject returns the font the DC arrived with, and that one is put back at
// the end.
void CFileSystemPage::OnPaint(CDC& dc) {
  CGraphWnd::OnPaint(dc);
  CFont* previous = m_boldFont ? dc.SelectObject(m_boldFont.get()) : nullptr;
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(kFileSystemCaptionColour);
  const WriteCaption sections[] = {{"Rect_FileSystem", 12458}, {"Rect_PhysicalFormat", 12481}};
  if (DrawWriteCaptions(dc, GetLayout(), sections, 2)) {
    if (m_normalFont) dc.SelectObject(m_normalFont.get());
    const WriteCaption volume{"Rect_Volume", 12482};
    DrawWriteCaptions(dc, GetLayout(), &volume, 1);
  }
  if (m_boldFont) dc.SelectObject(previous);
}

BOOL CFileSystemPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = static_cast<int>(LOWORD(wParam));
  if (id == m_ids.label) {
    // The label is applied when the focus leaves it, not at each keystroke. Its other
    // notifications are taken without effect.
    if (HIWORD(wParam) == kEditKillFocus && m_ctrl) m_ctrl->Apply();
    return TRUE;
  }
  const int ids[8] = {m_ids.iso, m_ids.udf, m_ids.joliet, m_ids.udf10, m_ids.udf15, m_ids.udf20, m_ids.mode1, m_ids.mode2};
  int index = -1;
  // Turns the command id into the button index. On the MPV page id 9032 matches ids[2], so index 2
  // looks up "Joliet" and calls OnJolietClicked. An id that matches none leaves -1 and goes to the
  // base class.
  for (int i = 0; i < 8; ++i) {
    if (ids[i] == id) index = i;
  }
  if (index < 0) return CGraphWnd::OnCommand(wParam, lParam);
  // A locked choice (UDF of a bootable disc, ISO and UDF of an imported
  // session) takes no command, from wherever it comes.
  auto* button = dynamic_cast<CGraphButton*>(GetLayout().FindButton(kButtonNames[index]));
  if (!m_ctrl || !button || !button->IsEnabled()) return TRUE;
  switch (index) {
    case 0: m_ctrl->OnIsoClicked(); break;
    case 1: m_ctrl->OnUdfClicked(); break;
    case 2: m_ctrl->OnJolietClicked(); break;
    case 3: m_ctrl->SelectUdfVersion(10); break;
    case 4: m_ctrl->SelectUdfVersion(15); break;
    case 5: m_ctrl->SelectUdfVersion(20); break;
    case 6: m_ctrl->SelectMode(0); break;
    default: m_ctrl->SelectMode(1); break;
  }
  return TRUE;
}

// Tab order is the order of the AddControl calls: the label first, then kFocusOrder. Controls
// without a window are left out.
void CFileSystemPage::RegisterFocus() {
  CGraphFocusManager& focus = GetGraphFocusManager();
  focus.RegisterPage(this, TRUE);
  if (m_label && m_label->GetSafeHwnd()) focus.AddControl(this, m_label.get(), m_label.get());
  for (const char* name : kFocusOrder) {
    CWindow* button = GetLayout().FindButton(name);
    if (button && button->GetSafeHwnd()) focus.AddControl(this, button, GetLayout().FindButtonElement(name));
  }
}

// The ids are given by position in the order of FileSystemPageIds: ISO, UDF, Joliet, the three UDF
// versions, the two modes, then the label. Here the label's id is 9040 and does not follow on from
// 9037, so ids cannot be worked out from the first one.
CCreateMPVFileSystem::CCreateMPVFileSystem()
    : CFileSystemPage({"CreateMPVFileSystem", 9030, 9031, 9032, 9033, 9034, 9035, 9036, 9037, 9040}) {}
CCreateMP3FileSystem::CCreateMP3FileSystem()
    : CFileSystemPage({"CreateMP3FileSystem", 9175, 9176, 9177, 9178, 9179, 9180, 9181, 9182, 9183}) {}
CCreateDataCDFileSystem::CCreateDataCDFileSystem()
    : CFileSystemPage({"CreateDataCDFileSystem", 9280, 9281, 9282, 9283, 9284, 9285, 9286, 9287, 9288}) {}
CCreateBootableCDFileSystem::CCreateBootableCDFileSystem()
    : CFileSystemPage({"CreateBootableCDFileSystem", 9330, 9331, 9332, 9333, 9334, 9335, 9336, 9337, 9338}) {}
CCreateWMAFileSystem::CCreateWMAFileSystem()
    : CFileSystemPage({"CreateWMAFileSystem", 9380, 9381, 9382, 9383, 9384, 9385, 9386, 9387, 9388}) {}
CCreateEnhanceFileSystem::CCreateEnhanceFileSystem()
    : CFileSystemPage({"CreateEnhanceFileSystem", 9430, 9431, 9432, 9433, 9434, 9435, 9436, 9437, 9438}) {}
CCreateMixModeCDFileSystem::CCreateMixModeCDFileSystem()
    : CFileSystemPage({"CreateMixModeCDFileSystem", 9480, 9481, 9482, 9483, 9484, 9485, 9486, 9487, 9488}) {}
