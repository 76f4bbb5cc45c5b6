/*
 * Drives the wizard's two pages, whose controls come from tables of names that the skin places.
 * Button commands reach each page's OnCommand, which changes the page itself or calls
 * ShowSecondPage or Close on the wizard. On the second page a tree selection passes through
 * WindowProc to ShowFolder, which refreshes the path, the preview and the three scan choices.
 * OnScanChoice and OnTreeClick go the other way and write a folder's state to the media detection
 * manager at once, while the tree's item data serves as the state to read back.
 */
#include "app/wizard/wizard_pages.h"

#include <cstring>

#include "app/wizard/startup_wizard.h"
#include "import/detect/media_detect_manager.h"
#include "imaging/display/font_text.h"
#include "import/dialogs/dir_tree_ctrl.h"
#include "imaging/model/base_image.h"
#include "library/helpers/library_pictures.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "resources/strings/string_table.h"
#include "skin/controls/image_static.h"
#include "skin/package/skin_requests.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"

namespace {

constexpr UINT IDS_RECOMMENDED = 12712;
constexpr UINT IDS_ADVANCED = 12713;
constexpr UINT IDS_OK = 12714;
constexpr UINT IDS_NEXT = 12452;
constexpr UINT IDS_CANCEL = 12388;
constexpr UINT IDS_SCAN_ONCE = 12716;
constexpr UINT IDS_SCAN_MONITOR = 12717;
constexpr UINT IDS_DONT_SCAN = 12718;
constexpr UINT IDS_OPTION = 12719;
constexpr UINT IDS_BACK = 12451;
constexpr UINT IDS_PREVIEW = 12178;
constexpr UINT IDS_WELCOME_TIP = 24462;
constexpr UINT IDS_WELCOME_TITLE = 24463;
constexpr UINT IDS_SELECT_FOLDERS = 24466;

constexpr UINT kTreeId = 1;
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kTitleColour = RGB(255, 231, 131);
constexpr COLORREF kCaptionColour = RGB(70, 84, 147);
// The choices' captions lie right of their ring.
constexpr std::int32_t kChoiceCaptionX = 28;
constexpr std::int32_t kScanCaptionX = 22;

// Turns the unsigned command and string ids into signed values for the tables; the largest one
// passed is 12719, far below the limit.
constexpr std::int32_t Id(UINT id) { return static_cast<std::int32_t>(id); }

// The names are used again as plain strings in GetButton and FindRect, so a name changed here must
// change there too; a failed lookup silently skips the styling or the text. Next starts with the
// OK caption because Recommended is chosen at the start.
const GraphControlRow kFirstControls[] = {
    {"Info", 3},
    {"Rect_Title", 4},
    {"Rect_Tip", 4},
    {"Recommended", 0, Id(ID_WIZARD_RECOMMENDED), -1, Id(IDS_RECOMMENDED), kChoiceCaptionX, -1},
    {"Advanced", 0, Id(ID_WIZARD_ADVANCED), -1, Id(IDS_ADVANCED), kChoiceCaptionX, -1},
    {"Next", 0, Id(ID_WIZARD_NEXT), -1, Id(IDS_OK), -1, -1},
    {"Cancel", 0, Id(ID_WIZARD_CANCEL_FIRST), -1, Id(IDS_CANCEL), -1, -1},
    {},
};

// Finish carries the OK caption; its name and its command id are what tell it apart.
const GraphControlRow kSecondControls[] = {
    {"Info", 3},
    {"Rect_Title", 4},
    {"Rect_Path", 4},
    {"Rect_Tree", 4},
    {"ScanOnce", 0, Id(ID_WIZARD_SCAN_ONCE), -1, Id(IDS_SCAN_ONCE), kScanCaptionX, -1},
    {"ScanMonitor", 0, Id(ID_WIZARD_SCAN_MONITOR), -1, Id(IDS_SCAN_MONITOR), kScanCaptionX, -1},
    {"DontScan", 0, Id(ID_WIZARD_DONT_SCAN), -1, Id(IDS_DONT_SCAN), kScanCaptionX, -1},
    {"Rect_PreviewTitle", 4},
    {"Rect_Preview", 4},
    {"Option", 0, Id(ID_WIZARD_OPTION), -1, Id(IDS_OPTION), -1, -1},
    {"Back", 0, Id(ID_WIZARD_BACK), -1, Id(IDS_BACK), -1, -1},
    {"Finish", 0, Id(ID_WIZARD_FINISH), -1, Id(IDS_OK), -1, -1},
    {"Cancel", 0, Id(ID_WIZARD_CANCEL_SECOND), -1, Id(IDS_CANCEL), -1, -1},
    {},
};

// The heights passed here are negative, which in a LOGFONT means the height of the characters
// without the internal leading; a positive value would mean the whole cell and give smaller
// letters.
LOGFONT TextFont(LONG height) {
  LOGFONT font{};
  InitLogFont(&font, height, 0, 1, 0, 0, 6, 0, "Tahoma");
  return font;
}

LOGFONT CaptionFont() {
  LOGFONT font{};
  InitLogFont(&font, -11, 700, DEFAULT_CHARSET, 0, 0, 6, 0, "Tahoma");
  return font;
}

// The rectangle is taken by value because DrawText gets a pointer to it. DT_NOPREFIX keeps an
// ampersand in a folder name, as in "Rock & Pop", from being swallowed as a shortcut mark. A null
// font draws with the one already selected, and a replaced font is selected again at the end.
void DrawPageText(CDC& dc, CFont* font, COLORREF colour, const std::string& text, RECT rect, UINT format) {
  CFont* previous = font ? dc.SelectObject(font) : nullptr;
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(colour);
  dc.DrawText(text, &rect, format | DT_NOPREFIX);
  if (previous) dc.SelectObject(previous);
}

void StylePushButton(CGraphButton* button) {
  // GetButton gives null for a button that the skin lacks, so styling passes over it.
  if (!button) return;
  button->SetCaptionFont(CaptionFont(), FALSE);
  button->SetTextColor(kCaptionColour, TRUE);
}

void StyleChoice(CGraphButton* button, bool wrap) {
  if (!button) return;
  if (wrap) button->SetWordWrap(TRUE);
  button->SetTextColor(kWhite, TRUE);
}

// Tab on a page goes to the focus ring's window (when one is set).
bool SendFocusRingKey(CWindow& page, UINT vk) {
  // Tab counts as handled even when no ring window is set, so it does not reach the page's default
  // key handling.
  if (vk != VK_TAB) return false;
  if (HWND owner = GetGraphFocusManager().GetOwnerWindow()) {
    ::SendMessage(owner, WM_FOCUS_RING, vk, reinterpret_cast<LPARAM>(&page));
  }
  return true;
}

// The page is registered before its controls, and the controls are added in Tab order: first the
// extra window, if there is one, then the named buttons. The extra window has no layout element
// and passes null for it. Names without a button are left out of the ring.
void RegisterPageFocus(CGraphWnd& page, std::initializer_list<const char*> names, CWindow* first) {
  CGraphFocusManager& focus = GetGraphFocusManager();
  focus.RegisterPage(&page, TRUE, -1);
  if (first) focus.AddControl(&page, first, nullptr, -1);
  for (const char* name : names) {
    CGraphElement* element = page.GetLayout().FindButtonElement(name);
    if (CWindow* button = page.GetLayout().FindButton(name)) focus.AddControl(&page, button, element, -1);
  }
}

}  // namespace

// ---- CWizardFirst -------------------------------------------------------------------------------

CWizardFirst::CWizardFirst(CStartupWizard& wizard)
    : CGraphWnd(kWizardFirstSection, kFirstControls),
      m_wizard(wizard),
      m_textFont(CFont::CreateFontIndirect(TextFont(-11))),
      m_titleFont(CFont::CreateFontIndirect(TextFont(-14))) {}

// Destroys the window while the fonts and the other members are still there for any last message.
CWizardFirst::~CWizardFirst() { DestroyWindow(); }

// Null both for an unknown name and for a control that is not a CGraphButton, so callers test the
// result.
CGraphButton* CWizardFirst::GetButton(const char* name) const {
  return dynamic_cast<CGraphButton*>(GetLayout().FindButton(name));
}

int CWizardFirst::OnCreate(const CREATESTRUCT& create) {
  // The base class comes first: the buttons styled below are looked up in the layout it sets up.
  if (CGraphWnd::OnCreate(create) == -1) return -1;
  StyleChoice(GetButton("Recommended"), true);
  StyleChoice(GetButton("Advanced"), true);
  StylePushButton(GetButton("Next"));
  StylePushButton(GetButton("Cancel"));
  Choose(true);
  SetFocus();
  return 0;
}

void CWizardFirst::RegisterFocus() {
  RegisterPageFocus(*this, {"Recommended", "Advanced", "Next", "Cancel"}, nullptr);
}

void CWizardFirst::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  if (!SendFocusRingKey(*this, vk)) CGraphWnd::OnKeyDown(vk, repeat, flags);
}

// Makes the page itself the focused entry with no control chosen, so the next Tab goes to its
// first control.
void CWizardFirst::OnSetFocus(CWindow* oldFocus) {
  CGraphWnd::OnSetFocus(oldFocus);
  GetGraphFocusManager().SetFocusControl(this, nullptr);
}

void CWizardFirst::OnPaint(CDC& dc) {
  // The skin is drawn first, since the texts lie on top of it with a transparent background.
  CGraphWnd::OnPaint(dc);
  RECT title{}, tip{};
  if (GetLayout().FindRect("Rect_Title", &title)) {
    DrawPageText(dc, m_titleFont.get(), kTitleColour, LoadResString(IDS_WELCOME_TITLE), title,
                 DT_LEFT | DT_SINGLELINE | DT_VCENTER);
  }
  if (GetLayout().FindRect("Rect_Tip", &tip)) {
    DrawPageText(dc, m_textFont.get(), kWhite, LoadResString(IDS_WELCOME_TIP), tip, DT_LEFT | DT_WORDBREAK);
  }
}

// Sets both buttons each time, so pressing the chosen one again leaves it checked. The caption
// announces what Next will do: OK closes the wizard with the defaults, Next leads to the second
// page.
void CWizardFirst::Choose(bool recommended) {
  if (CGraphButton* button = GetButton("Recommended")) button->SetCheck(recommended ? TRUE : FALSE);
  if (CGraphButton* button = GetButton("Advanced")) button->SetCheck(recommended ? FALSE : TRUE);
  if (CGraphButton* next = GetButton("Next")) next->SetCaption(LoadResString(recommended ? IDS_OK : IDS_NEXT), TRUE);
}

BOOL CWizardFirst::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case ID_WIZARD_RECOMMENDED: Choose(true); return TRUE;
    case ID_WIZARD_ADVANCED: Choose(false); return TRUE;
    case ID_WIZARD_NEXT: {
      CGraphButton* recommended = GetButton("Recommended");
      // Falls back to the recommended set-up when the choice button or the second page could not
      // be made, so Next still leads somewhere.
      if (!recommended || recommended->GetCheck() || !m_wizard.GetSecondPage()) {
        m_wizard.Close(WizardOutcome::kRecommended);
      } else {
        m_wizard.ShowSecondPage(true);
      }
      return TRUE;
    }
    // Close destroys this page's window while the handler is running; the page object stays alive
    // in the wizard, and nothing but the return follows.
    case ID_WIZARD_CANCEL_FIRST: m_wizard.Close(WizardOutcome::kCancelled); return TRUE;
    default: return CGraphWnd::OnCommand(wParam, lParam);
  }
}

// ---- CWizardSecond ------------------------------------------------------------------------------

CWizardSecond::CWizardSecond(CStartupWizard& wizard)
    : CGraphWnd(kWizardSecondSection, kSecondControls),
      m_wizard(wizard),
      m_textFont(CFont::CreateFontIndirect(TextFont(-11))) {}

CWizardSecond::~CWizardSecond() { DestroyWindow(); }

CGraphButton* CWizardSecond::GetButton(const char* name) const {
  return dynamic_cast<CGraphButton*>(GetLayout().FindButton(name));
}

int CWizardSecond::OnCreate(const CREATESTRUCT& create) {
  if (CGraphWnd::OnCreate(create) == -1) return -1;
  for (const char* name : {"ScanOnce", "ScanMonitor", "DontScan"}) StyleChoice(GetButton(name), false);
  for (const char* name : {"Option", "Back", "Finish", "Cancel"}) StylePushButton(GetButton(name));
  RECT tree{};
  // The three places are required. A skin without one of them makes creation fail, and the wizard
  // then carries on with the first page alone.
  if (!GetLayout().FindRect("Rect_Preview", &m_previewRect) || !GetLayout().FindRect("Rect_Path", &m_pathRect) ||
      !GetLayout().FindRect("Rect_Tree", &tree)) {
    return -1;
  }
  CMediaDetectManager& manager = *m_wizard.GetServices().manager;
  // Made before the tree, because selecting a folder can call ShowFolder at once, and that uses
  // the preview without testing it for null.
  m_preview = std::make_unique<CImageStatic>();
  m_preview->SetBkColor(RGB(26, 29, 34));
  // The thumbnail fills the rectangle itself.
  m_preview->SetFrame(FALSE);
  if (!m_preview->Create(this, WS_CHILD | WS_VISIBLE, m_previewRect, 0)) return -1;
  m_tree = std::make_unique<CDirTreeCtrl>(manager);
  // TVS_SHOWSELALWAYS keeps the selected folder marked while the focus is on a button, so the user
  // sees which folder a scan choice applies to.
  if (!m_tree->Create(this,
                      WS_CHILD | WS_VISIBLE | WS_TABSTOP | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_DISABLEDRAGDROP |
                          TVS_SHOWSELALWAYS,
                      tree, kTreeId)) {
    return -1;
  }
  m_tree->Init();
  m_tree->SelectPath(manager.GetTreeSelPath());
  // Fills the page even if the selection above sent no change notification; after one it merely
  // repeats the same work.
  if (const HTREEITEM selected = m_tree->GetSelectedItem()) ShowFolder(selected);
  return 0;
}

// Needs the window to exist, since the tree made in OnCreate is put at the head of the Tab order.
void CWizardSecond::RegisterFocus() {
  RegisterPageFocus(*this, {"ScanOnce", "ScanMonitor", "DontScan", "Option", "Back", "Finish", "Cancel"},
                    m_tree.get());
}

void CWizardSecond::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  if (!SendFocusRingKey(*this, vk)) CGraphWnd::OnKeyDown(vk, repeat, flags);
}

void CWizardSecond::OnSetFocus(CWindow* oldFocus) {
  CGraphWnd::OnSetFocus(oldFocus);
  GetGraphFocusManager().SetFocusControl(this, nullptr);
}

void CWizardSecond::ShowFolder(HTREEITEM item) {
  if (!item || !m_tree) return;
  m_shownPath = m_tree->GetItemPath(item);
  // The path is not a control but is drawn by OnPaint, so its strip has to be marked for
  // repainting.
  InvalidateRect(&m_pathRect);
  // The first media file's thumbnail at the preview's size; a folder
  // without media drops the previous preview.
  std::unique_ptr<CBaseImage> thumbnail;
  const std::string first = CDirTreeCtrl::FindFirstMediaFile(m_shownPath);
  // Without a library, or without a media file in the folder, the thumbnail stays null and the
  // preview is emptied.
  if (CMediaLibrary* library = m_wizard.GetServices().library; library != nullptr && !first.empty()) {
    thumbnail = GetMediaThumbnail(*library, first.c_str(), m_previewRect.Width(), m_previewRect.Height());
  }
  // release gives up the thumbnail here, so from this call on the control holds it.
  m_preview->SetImage(thumbnail.release(), TRUE);
  const std::uint8_t state = DecodeState(static_cast<std::uint8_t>(m_tree->GetItemData(item)));
  // Whatever decodes to neither kScanOnce nor kScanWatch shows as DontScan, so exactly one choice
  // is checked.
  const char* checked = state == kScanOnce ? "ScanOnce" : state == kScanWatch ? "ScanMonitor" : "DontScan";
  for (const char* name : {"ScanOnce", "ScanMonitor", "DontScan"}) {
    if (CGraphButton* button = GetButton(name)) button->SetCheck(std::strcmp(name, checked) == 0 ? TRUE : FALSE);
  }
}

void CWizardSecond::OnPaint(CDC& dc) {
  CGraphWnd::OnPaint(dc);
  RECT title{}, previewTitle{};
  if (GetLayout().FindRect("Rect_Title", &title)) {
    DrawPageText(dc, m_textFont.get(), kWhite, LoadResString(IDS_SELECT_FOLDERS), title, DT_LEFT | DT_WORDBREAK);
  }
  if (GetLayout().FindRect("Rect_PreviewTitle", &previewTitle)) {
    DrawPageText(dc, m_textFont.get(), kWhite, LoadResString(IDS_PREVIEW), previewTitle,
                 DT_LEFT | DT_SINGLELINE | DT_VCENTER);
  }
  // Uses the rectangle stored by OnCreate, the same one ShowFolder invalidates. A path too long
  // for it ends in an ellipsis.
  DrawPageText(dc, m_textFont.get(), kWhite, m_shownPath, m_pathRect,
               DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
}

// The buttons follow the press even when no folder is selected; only the state change needs a
// selected item.
void CWizardSecond::OnScanChoice(UINT id) {
  const char* chosen = id == ID_WIZARD_SCAN_ONCE ? "ScanOnce" : id == ID_WIZARD_SCAN_MONITOR ? "ScanMonitor" : "DontScan";
  for (const char* name : {"ScanOnce", "ScanMonitor", "DontScan"}) {
    if (CGraphButton* button = GetButton(name)) button->SetCheck(std::strcmp(name, chosen) == 0 ? TRUE : FALSE);
  }
  const HTREEITEM item = m_tree ? m_tree->GetSelectedItem() : nullptr;
  if (!item) return;
  const std::uint8_t state = id == ID_WIZARD_SCAN_ONCE ? kScanOnce : id == ID_WIZARD_SCAN_MONITOR ? kScanWatch : kScanNone;
  // Compares the stored byte and not the decoded state, so a mark that merely decodes to the
  // chosen state is still written. An unchanged state ends here and spares the manager the work.
  if (state == static_cast<std::uint8_t>(m_tree->GetItemData(item))) return;
  m_wizard.GetServices().manager->SetFolderState(item, state, m_tree->GetFolderTree());
}

// Handles clicks on the state picture, which takes up the first kStateImageWidth pixels of the
// item's text rectangle. With text.left at 40 the hit range starts at 40 and ends just before 40 +
// kStateImageWidth. Clicks on the name or beside an item change no state.
void CWizardSecond::OnTreeClick() {
  const POINT point = m_tree->GetLastClickPoint();
  const HTREEITEM item = m_tree->HitTest(point);
  if (!item) return;
  RECT text{};
  if (!m_tree->GetItemRect(item, &text, TRUE)) return;
  const bool onPicture = point.x >= text.left && point.x < text.left + CDirTreeCtrl::kStateImageWidth &&
                         point.y >= text.top && point.y < text.bottom;
  if (!onPicture) return;
  const std::uint8_t state = DecodeState(static_cast<std::uint8_t>(m_tree->GetItemData(item)));
  // Two steps only: an unmarked folder becomes scan once, and a folder scanned once or watched
  // becomes unmarked. Watching can be chosen by the ScanMonitor button alone.
  m_wizard.GetServices().manager->SetFolderState(item, state == kScanNone ? kScanOnce : kScanNone,
                                                 m_tree->GetFolderTree());
  // A changed state is not a changed selection, so no notification would bring the choice buttons
  // up to date.
  ShowFolder(item);
}

BOOL CWizardSecond::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  switch (id) {
    case ID_WIZARD_SCAN_ONCE:
    case ID_WIZARD_SCAN_MONITOR:
    case ID_WIZARD_DONT_SCAN: OnScanChoice(id); return TRUE;
    case ID_WIZARD_OPTION:
      // An empty function leaves the button without effect, yet the command still counts as
      // handled. The parent passed is the wizard's window and not this page.
      if (const auto& run = m_wizard.GetServices().runImportOptions) run(&m_wizard, LoadResString(IDS_OPTION));
      return TRUE;
    // Leaves the states and the selection as they are, so coming back shows the page unchanged.
    case ID_WIZARD_BACK: m_wizard.ShowSecondPage(false); return TRUE;
    case ID_WIZARD_FINISH: m_wizard.Close(WizardOutcome::kFinished); return TRUE;
    case ID_WIZARD_CANCEL_SECOND: m_wizard.Close(WizardOutcome::kCancelled); return TRUE;
    default: return CGraphWnd::OnCommand(wParam, lParam);
  }
}

LRESULT CWizardSecond::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Selection and click notices arrive from the tree with its control id in wParam; m_tree is null
  // until OnCreate has made it.
  if (message == WM_NOTIFY && wParam == kTreeId && m_tree) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header->code == TVN_SELCHANGED) {
      // NMTREEVIEW begins with an NMHDR, so lParam may be read as the larger type once the code
      // has shown which notice it is.
      ShowFolder(reinterpret_cast<const NMTREEVIEW*>(lParam)->itemNew.hItem);
      return 0;
    }
    if (header->code == NM_CLICK) {
      OnTreeClick();
      // Zero lets the tree go on with its own handling of the click, such as selecting the folder.
      return 0;
    }
  }
  return CGraphWnd::WindowProc(message, wParam, lParam);
}
