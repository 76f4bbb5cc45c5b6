/*
 * Creates, lays out, paints and tears down the write page around the burn controllers. OnCreate
 * places the child controls by the skin layout's rectangles, then gives the two controllers raw
 * pointers to them, so controls are made before the controller that uses them and destroyed after
 * it. It also measures distances to the Output button, which OnSize and GetFreeSpaceRect add to
 * the button's current top so that the bottom rows follow it. Without a burn manager the page
 * still opens, but m_output and m_writeOptions stay null, so each use of them is tested first.
 */
#include "burning/pages/write_page.h"

#include "browser/collection/collection_messages.h"
#include "burning/jobs/burn_manager.h"
#include "burning/manager/output/output_device_ctrl.h"
#include "burning/manager/output/write_option_ctrl.h"
#include "burning/manager/views/burn_manager_wnd.h"
#include "burning/pages/file_date_page.h"
#include "burning/pages/file_system_page.h"
#include "burning/pages/write_page_host.h"
#include "burning/pages/write_page_table.h"
#include "burning/space_bar.h"
#include "imaging/core/my_error.h"
#include "platform/win/trace_file.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "platform/ui/window/messages.h"
#include "resources/strings/string_table.h"
#include "skin/controls/graph_combo.h"
#include "skin/package/wui_package.h"
#include "skin/pages/graph_button.h"

namespace {

constexpr int kComboListHeight = 400;
// Together with ES_NUMBER this limits typing to 0 to 99, or an empty field.
constexpr int kCopiesDigits = 2;
constexpr COLORREF kButtonCaptionColour = RGB(70, 84, 147);
// Entry i places m_combos[i]. Entry 0 also sets the item height of all four combos, so a skin
// without it gets none of them.
constexpr const char* kComboRects[4] = {"Rect_MethodCombo", "Rect_SpeedCombo", "Rect_DeviceCombo", "Rect_TypeCombo"};

// The captions of the options, each in its rectangle.
constexpr WriteCaption kCaptions[] = {
    {"Rect_Action", 12460}, {"Rect_WriteOp", 12461}, {"Rect_Method", 12462},
    {"Rect_Speed", 12463},  {"Rect_Copy", 12464},    {"Rect_List", 12465},
};

}  // namespace

// A null table falls back to the one built from the kind. The host is kept by reference and has to
// live as long as the page uses it. The three fonts serve OnPaint; the child controls get theirs
// through WritePageFont.
CWritePage::CWritePage(const WritePageKind& kind, IWritePageHost& host, const GraphControlRow* table)
    : CGraphWnd(kind.section, table ? table : WritePageControlTable(kind)),
      m_kind(kind),
      m_host(host),
      m_normalFont(CFont::CreateFontIndirect(WritePageFont(-11, 0))),
      m_boldFont(CFont::CreateFontIndirect(WritePageFont(-12, FW_BOLD))),
      m_sizeFont(CFont::CreateFontIndirect(WritePageFont(-9, 0))),
      m_captionColour(RGB(0, 0, 0)),
      m_titleColour(RGB(0, 0, 0)) {}

CWritePage::~CWritePage() {
  // The controllers hold the controls: they go first.
  m_output.reset();
  m_writeOptions.reset();
  // Each window is destroyed while its object still exists, because destruction sends messages to
  // it. The handle test skips a combo that a failed creation left without a window.
  for (auto& combo : m_combos) {
    if (combo && combo->GetSafeHwnd()) combo->DestroyWindow();
    combo.reset();
  }
  if (m_copies && m_copies->GetSafeHwnd()) m_copies->DestroyWindow();
  m_copies.reset();
  if (m_bar && m_bar->GetSafeHwnd()) m_bar->DestroyWindow();
  m_bar.reset();
  // The file system page was given this pointer in CreateViews and still exists here, as the
  // sub-pages are cleared last. Resetting it first keeps it from pointing at destroyed views.
  if (CFileSystemPage* fileSystem = GetFileSystemPage()) fileSystem->SetBurnManagerWnd(nullptr);
  if (m_views && m_views->GetSafeHwnd()) m_views->DestroyWindow();
  m_views.reset();
  // Child windows go with the page's window, then their objects.
  DestroyWindow();
  m_subPages.clear();
}

// ---- IWriteSubPageParent ---------------------------------------------------------------

CBurnProject* CWritePage::GetWriteProject() {
  CBurnManager* manager = m_host.GetBurnManager();
  return manager ? manager->GetBurnProject() : nullptr;
}

// Answers false when the manager or its device list is missing.
bool CWritePage::IsBluRayRecorder() {
  CBurnManager* manager = m_host.GetBurnManager();
  CBurnDeviceManager* devices = manager ? manager->GetDevices() : nullptr;
  return devices && devices->IsBluRayDrive(devices->GetCurrentRecorder());
}

// ---- lookups ---------------------------------------------------------------------------

CGraphButton* CWritePage::GetButton(const char* name) const {
  // The cast gives null for a button of another class as well as for a null lookup, so callers
  // need one test.
  return dynamic_cast<CGraphButton*>(GetLayout().FindButton(name));
}

// An entry can be found and still hold no window, because CreateSubPages keeps tabs whose sub-page
// could not be made. Callers test the window separately.
CWritePage::SubPage* CWritePage::FindSubPage(WriteTab tab) {
  for (SubPage& page : m_subPages) {
    if (page.spec.tab == tab) return &page;
  }
  return nullptr;
}

const CWritePage::SubPage* CWritePage::FindSubPage(WriteTab tab) const {
  for (const SubPage& page : m_subPages) {
    if (page.spec.tab == tab) return &page;
  }
  return nullptr;
}

CGraphWnd* CWritePage::GetSubPage(WriteTab tab) const {
  const SubPage* page = FindSubPage(tab);
  return page ? page->window.get() : nullptr;
}

// Null when the kind has no such tab, when its window was not made, or when the tab holds another
// class.
CFileDatePage* CWritePage::GetDatePage() const {
  return dynamic_cast<CFileDatePage*>(GetSubPage(WriteTab::kDate));
}

CFileSystemPage* CWritePage::GetFileSystemPage() const {
  return dynamic_cast<CFileSystemPage*>(GetSubPage(WriteTab::kFileSystem));
}

// Measured again at each call, so it gives the button's present place. OnCreate fails without the
// button, so the fallback 0 never enters a stored offset.
int CWritePage::OutputTop() const {
  CGraphButton* output = GetButton("Output");
  return output ? ChildRectInParent(output).top : 0;
}

// ---- creation --------------------------------------------------------------------------

int CWritePage::OnCreate(const CREATESTRUCT& create) {
  if (CGraphWnd::OnCreate(create) < 0) return -1;
  // The MPV and audio CD pages keep the recorder and disc type combos and
  // the space bar at their distance to Output: it is measured first.
  const bool byOutput = m_kind.comboOffsetRect != nullptr;
  if (byOutput && !GetButton("Output")) return -1;
  if (!CreateCombo(0, kComboRects[0], m_kind.methodCombo) || !CreateCombo(1, kComboRects[1], m_kind.speedCombo)) {
    return -1;
  }
  if (!byOutput &&
      (!CreateCombo(2, kComboRects[2], m_kind.recorderCombo) || !CreateCombo(3, kComboRects[3], m_kind.typeCombo))) {
    return -1;
  }
  // CreateWriteOptions takes pointers to the first two combos and the copies edit, so these must
  // exist by now. The recorder and type combos can come later, as CreateOutputDevice is the one
  // that needs them.
  if (!CreateSubPages() || !CreateCopiesEdit() || !CreateWriteOptions()) return -1;
  if (byOutput) {
    if (!CreateCombo(2, kComboRects[2], m_kind.recorderCombo) || !CreateCombo(3, kComboRects[3], m_kind.typeCombo)) {
      return -1;
    }
    RECT offsetRect{};
    if (!GetLayout().FindRect(m_kind.comboOffsetRect, &offsetRect)) return -1;
    // With the offset rectangle at 500 and Output at 520 this is -20, and OnSize keeps both combos
    // 20 pixels above the button.
    m_comboOffset = offsetRect.top - OutputTop();
  }
  if (!CreateSpaceBar()) return -1;
  if (byOutput) {
    RECT progress{};
    // The result needs no test: CreateSpaceBar has just failed if the rectangle is missing.
    GetLayout().FindRect("Rect_Progress", &progress);
    m_barOffset = progress.top - OutputTop();
  }
  CGraphButton* output = GetButton("Output");
  RECT size{};
  if (!output || !GetLayout().FindRect("Rect_Size", &size)) return -1;
  m_sizeOffset = size.top - OutputTop();
  // The output controller comes last because it takes the recorder and type combos and the space
  // bar, and draws the free space at once.
  if (!CreateViews() || !CreateOutputDevice()) return -1;
  // Sub-pages are created without WS_VISIBLE, so this first selection is what brings one up.
  SelectTab(WriteTab::kGeneral);
  for (const char* name : {"Back", "Output", "Cancel"}) {
    if (CGraphButton* button = GetButton(name)) {
      button->SetCaptionFont(WritePageFont(-11, FW_BOLD), FALSE);
      button->SetTextColor(kButtonCaptionColour, TRUE);
    }
  }
  // Reaches OnSelectionChanged through WindowProc with a count of 0, which disables Delete until a
  // nonzero count arrives.
  if (m_kind.deleteStartsDisabled) SendMessage(WM_COLLECTION_SELCHANGE, 0, 0);
  return 0;
}

bool CWritePage::CreateCombo(int index, const char* rectName, int id) {
  RECT rect{};
  RECT method{};
  if (!GetLayout().FindRect(rectName, &rect) || !GetLayout().FindRect(kComboRects[0], &method)) return false;
  auto combo = std::make_unique<CGraphCombo>(id);
  combo->SetBackFlag(1);
  combo->LoadImages(GetSkinFolder(), "combobox");
  // The combo keeps the skin's rectangle and drops its list below it.
  if (!combo->CreateAt(this,
                       WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED |
                           CBS_HASSTRINGS,
                       rect, static_cast<UINT>(id))) {
    return false;
  }
  combo->SetDroppedReach(kComboListHeight);
  combo->SetFont(WritePageFont(-11, 0));
  // A method rectangle 22 pixels high gives items of 16. All four combos use it, whatever the
  // height of their own rectangle.
  combo->SetItemHeight(method.bottom - method.top - 6);
  combo->SetColors(RGB(0, 0, 0), RGB(255, 255, 255), RGB(0, 0, 0));
  // Stored only after success, so a failed combo leaves its slot null.
  m_combos[index] = std::move(combo);
  return true;
}

bool CWritePage::CreateSubPages() {
  RECT info{};
  if (!GetLayout().FindRect("Rect_Info", &info)) return false;
  for (int i = 0; i < m_kind.tabCount; ++i) {
    const WriteTabSpec& spec = m_kind.tabs[i];
    CBurnProject* project = GetWriteProject();
    SubPage page{spec, nullptr};
    try {
      // Without a project no sub-page is made, but the tabs are still recorded.
      if (spec.ops.make && project) page.window = spec.ops.make(*project);
    } catch (const EMyError& error) {
      // A tab whose skin section cannot be read is left out; the page and
      // its other tabs work.
      WriteTrace(0, "A write page tab is left out: %s\n", error.what());
    }
    // A sub-page that cannot be made is left out; its tab shows nothing.
    if (page.window && !page.window->CreateAt(this, WS_CHILD | WS_CLIPCHILDREN, info.left, info.top, -1, -1)) {
      page.window.reset();
    }
    // The entry is added with or without a window, since SelectTab finds the tab's button through
    // it.
    m_subPages.push_back(std::move(page));
  }
  return true;
}

bool CWritePage::CreateCopiesEdit() {
  RECT rect{};
  if (!GetLayout().FindRect("Rect_CopyEdit", &rect)) return false;
  m_copies = std::make_unique<CWritePageEdit>();
  if (!m_copies->CreateAt(this, WS_CHILD | WS_VISIBLE | ES_NUMBER, rect, static_cast<UINT>(m_kind.copies))) {
    return false;
  }
  m_copies->SetLimitText(kCopiesDigits);
  m_copies->SetFont(WritePageFont(-11, 0));
  return true;
}

bool CWritePage::CreateWriteOptions() {
  WriteOptionControls controls;
  controls.finalize = GetButton("Finalize");
  controls.write = GetButton("Write");
  controls.simulation = GetButton("Simulation");
  controls.addCopy = GetButton("AddCopy");
  controls.minusCopy = GetButton("MinusCopy");
  // All five buttons are required, even when there is no burn manager to control.
  if (!controls.finalize || !controls.write || !controls.simulation || !controls.addCopy || !controls.minusCopy) {
    return false;
  }
  controls.method = m_combos[0].get();
  controls.speed = m_combos[1].get();
  controls.copies = m_copies.get();
  CBurnManager* manager = m_host.GetBurnManager();
  if (!manager) return true;
  m_writeOptions = std::make_unique<CWriteOptionCtrl>(*manager, controls);
  // The host sees the controller before the methods are listed, so what it sets is in place for
  // the first fill.
  m_host.PrepareWriteOptions(*m_writeOptions);
  m_writeOptions->FillMethodCombo();
  return true;
}

bool CWritePage::CreateSpaceBar() {
  RECT rect{};
  if (!GetLayout().FindRect("Rect_Progress", &rect)) return false;
  m_bar = std::make_unique<CSpaceBar>();
  if (!m_bar->Create(this, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, 0)) return false;
  m_bar->LoadBitmaps(GetSkinFolder());
  m_bar->InitLabelFont();
  return true;
}

bool CWritePage::CreateViews() {
  RECT story{};
  if (!GetLayout().FindRect("StoryRect", &story)) return false;
  m_views = std::make_unique<CBurnManagerWnd>();
  m_views->SetOwnerPage(this);
  // The maker ignores its argument and gives the manager's current project, or null without a
  // manager. It captures the page, which outlives the views.
  m_views->SetProjectMaker([this](int) { return GetWriteProject(); });
  m_host.PrepareBurnManagerWnd(*m_views);
  if (!m_views->Create(this, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, &story)) return false;
  m_views->SetProjectType(m_kind.projectType);
  m_views->ShowViews(1);
  m_views->MoveWindow(story, TRUE);
  if (CFileSystemPage* fileSystem = GetFileSystemPage()) fileSystem->SetBurnManagerWnd(m_views.get());
  // The space between the views and Output in the skin, which OnSize preserves while stretching
  // the views.
  m_storyGap = OutputTop() - story.bottom;
  return true;
}

bool CWritePage::CreateOutputDevice() {
  CGraphButton* output = GetButton("Output");
  if (!output) return false;
  CBurnManager* manager = m_host.GetBurnManager();
  // A missing manager is not a failure: the page opens without free-space text or recorder
  // handling.
  if (!manager) return true;
  m_output = std::make_unique<COutputDeviceCtrl>(*manager, m_combos[2].get(), m_combos[3].get(), m_bar.get(), output);
  m_output->FillRecorderCombo();
  m_output->DrawFreeSpace();
  return true;
}

void CWritePage::StartTask() {
  if (m_views) m_views->ShowViews(1);
  if (m_output) m_output->RefillDiscTypeCombo();
  UpdateSummary();
  // The flag that reloads the list after a removal also decides whether it is loaded here.
  if (m_kind.removalReloadsFileList) ReloadFileList();
  if (CFileSystemPage* fileSystem = GetFileSystemPage(); fileSystem && fileSystem->GetController()) {
    fileSystem->GetController()->LoadFromProject();
  }
  if (m_writeOptions) m_writeOptions->FillSpeedCombo();
}

// ---- layout and painting ---------------------------------------------------------------

void CWritePage::OnSize(UINT type, int cx, int cy) {
  CGraphWnd::OnSize(type, cx, cy);
  // Growth against the skin's design size: a width of 900 on a design of 800 gives 100. The
  // sub-pages move right by dx; dy moves the bottom row of kinds without a comboOffsetRect.
  const int dx = cx - GetLayout().GetDesignWidth();
  const int dy = cy - GetLayout().GetDesignHeight();
  const int outputTop = OutputTop();
  const char* rects[3] = {"Rect_DeviceCombo", "Rect_TypeCombo", "Rect_Progress"};
  CWindow* windows[3] = {m_combos[2].get(), m_combos[3].get(), m_bar.get()};
  for (int i = 0; i < 3; ++i) {
    RECT rect{};
    // Passes over a control that is not made yet or whose rectangle the skin lacks.
    if (!windows[i] || !windows[i]->GetSafeHwnd() || !GetLayout().FindRect(rects[i], &rect)) continue;
    if (m_kind.comboOffsetRect) {
      const int top = outputTop + (i < 2 ? m_comboOffset : m_barOffset);
      // A combo keeps the height of its present window, while the bar takes the height of its skin
      // rectangle.
      const int height = i < 2 ? ChildRectInParent(windows[i]).bottom - ChildRectInParent(windows[i]).top
                               : rect.bottom - rect.top;
      windows[i]->MoveWindow(rect.left, top, rect.right - rect.left, height, TRUE);
    } else {
      windows[i]->SetWindowPos(nullptr, rect.left, rect.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
  }
  RECT story{};
  if (m_views && m_views->GetSafeHwnd() && GetLayout().FindRect("StoryRect", &story)) {
    // With Output at 580, a gap of 20 and a story top of 100, the views become 460 high. They take
    // the full page width and are shown here too.
    m_views->SetWindowPos(nullptr, 0, story.top, cx, (outputTop - m_storyGap) - story.top,
                          SWP_SHOWWINDOW | SWP_NOZORDER);
  }
  RECT info{};
  if (GetLayout().FindRect("Rect_Info", &info)) {
    for (SubPage& page : m_subPages) {
      if (page.window && page.window->GetSafeHwnd()) {
        page.window->SetWindowPos(nullptr, info.left + dx, info.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
      }
    }
  }
}

// Keeps the skin's left, right and height and moves only the top. A rectangle at 510 with Output
// at 520 stores -10, so with Output at 580 the text starts at 570. Empty when the skin lacks the
// rectangle.
RECT CWritePage::GetFreeSpaceRect() const {
  RECT size{};
  if (!GetLayout().FindRect("Rect_Size", &size)) return size;
  const int height = size.bottom - size.top;
  size.top = OutputTop() + m_sizeOffset;
  size.bottom = size.top + height;
  return size;
}

void CWritePage::OnPaint(CDC& dc) {
  CGraphWnd::OnPaint(dc);
  m_painted.clear();
  CFont* previous = m_boldFont ? dc.SelectObject(m_boldFont.get()) : nullptr;
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(m_titleColour);
  // Draws one caption and records its text, so m_painted holds only what was really drawn.
  auto draw = [&](const WriteCaption& caption) {
    if (!DrawWriteCaptions(dc, GetLayout(), &caption, 1)) return false;
    m_painted.push_back(LoadResString(caption.text));
    return true;
  };
  bool go = draw(WriteCaption{"Rect_Title", m_kind.title});
  if (go && m_normalFont) dc.SelectObject(m_normalFont.get());
  dc.SetTextColor(m_captionColour);
  // Once a caption fails, go stays false and the remaining captions and the free-space text are
  // skipped.
  for (const WriteCaption& caption : kCaptions) go = go && draw(caption);
  RECT size{};
  if (go && m_output && GetButton("Output") && GetLayout().FindRect("Rect_Size", &size)) {
    if (m_sizeFont) dc.SelectObject(m_sizeFont.get());
    RECT free = GetFreeSpaceRect();
    dc.DrawText(m_output->GetFreeSpaceText(), &free, DT_SINGLELINE | DT_VCENTER);
    m_painted.push_back(m_output->GetFreeSpaceText());
  }
  if (m_boldFont) dc.SelectObject(previous);
}
