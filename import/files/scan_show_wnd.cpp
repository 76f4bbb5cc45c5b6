#include "import/files/scan_show_wnd.h"

#include <utility>

#include "imaging/core/my_error.h"
#include "imaging/display/font_text.h"
#include "imaging/model/base_image.h"
#include "imaging/model/image_copy.h"
#include "platform/win/trace_file.h"
#include "import/files/scan_progress_host.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "platform/win/sync.h"
#include "resources/strings/string_table.h"
#include "skin/controls/image_static.h"
#include "skin/package/skin_requests.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"

namespace {

const GraphControlRow kScanShowControls[] = {
    {"Top", 3},
    {"Hide", 0, static_cast<std::int32_t>(ID_SCANSHOW_HIDE), static_cast<std::int32_t>(IDS_SCANSHOW_HIDE_TIP), 0, 0, 0},
    {"Rect_Info", 4},
    {"Rect_Title", 4},
    {"Center", 3},
    {"Rect_ScanFileNumber", 4},
    {"Rect_TotalMediaNumber", 4},
    {"Rect_Preview", 4},
    {"Bottom", 3},
    {"Rect_CurFileName", 4},
    {"Stop", 0, static_cast<std::int32_t>(ID_SCANSHOW_STOP), -1, static_cast<std::int32_t>(IDS_SCANSHOW_STOP), -1, -1},
    {},
};

// The application's caption font of skinned buttons: bold, 11 pixels.
constexpr LONG kButtonCaptionHeight = 11;
constexpr LONG kBold = 700;
constexpr BYTE kFontQuality = CLEARTYPE_NATURAL_QUALITY;

LOGFONT MakeLogFont(LONG height, LONG weight) {
  LOGFONT font{};
  InitLogFont(&font, height, weight, DEFAULT_CHARSET, 0, 0, kFontQuality, 0, "Tahoma");
  return font;
}

// The format with its "%d" replaced by the number (the texts come from the
// string table, so they are never used as printf formats).
std::string FormatCount(const std::string& format, int count) {
  std::string text = format;
  const std::size_t at = text.find("%d");
  if (at != std::string::npos) text.replace(at, 2, std::to_string(count));
  return text;
}

}  // namespace

// Holds "MutexTips" for one scope when it was had within the wait. An
// abandoned mutex (its owner ended while holding it) is owned all the same:
// what it guards here belongs to this process.
class CScanShowWnd::CTipsLock {
 public:
  explicit CTipsLock(CNamedMutex* mutex) : m_mutex(mutex) {
    if (m_mutex == nullptr) return;
    const DWORD result = m_mutex->Wait(kScanShowTipsWaitMs);
    m_owned = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
  }
  ~CTipsLock() {
    if (m_owned) m_mutex->Release();
  }
  CTipsLock(const CTipsLock&) = delete;
  CTipsLock& operator=(const CTipsLock&) = delete;
  bool Owns() const { return m_owned; }

 private:
  CNamedMutex* m_mutex;
  bool m_owned = false;
};

CScanShowWnd::CScanShowWnd(IScanProgressHost* host)
    : CGraphWnd(kScanShowSection, kScanShowControls),
      m_host(host),
      m_titleLogFont(MakeLogFont(13, kBold)),
      m_textLogFont(MakeLogFont(12, 0)),
      m_titleFont(CFont::CreateFontIndirect(m_titleLogFont)),
      m_textFont(CFont::CreateFontIndirect(m_textLogFont)),
      m_title(LoadResString(IDS_SCANSHOW_TITLE)),
      m_fileCountFormat(LoadResString(IDS_SCANSHOW_FILE_COUNT)),
      m_totalFormat(LoadResString(IDS_SCANSHOW_TOTAL)),
      m_tips(CNamedMutex::Create(kScanShowTipsMutex, false)) {
  if (!m_tips) WriteTrace(0, "The scan panel's mutex %s cannot be made; its updates are dropped\n", kScanShowTipsMutex);
}

CScanShowWnd::~CScanShowWnd() {
  DestroyWindow();
  m_preview.reset();
}

int CScanShowWnd::OnCreate(const CREATESTRUCT& create) {
  if (CGraphWnd::OnCreate(create) == -1) return -1;
  if (CGraphButton* stop = GetStopButton()) {
    if (stop->GetCaption().empty()) stop->SetCaption(LoadResString(IDS_SCANSHOW_STOP), FALSE);
    stop->SetCaptionFont(MakeLogFont(kButtonCaptionHeight, kBold), FALSE);
    stop->SetTextColor(kScanShowStopCaptionColour, TRUE);
  }
  RECT place{};
  if (!GetLayout().FindRect("Rect_Preview", &place)) return -1;
  m_preview = std::make_unique<CImageStatic>();
  m_preview->SetFrameWidth(kScanShowPreviewFrame);
  m_preview->SetBkColor(kScanShowPreviewBack);
  const RECT rect{place.left, place.top, place.left + kScanShowPreviewWidth, place.top + kScanShowPreviewHeight};
  if (!m_preview->Create(this, WS_CHILD | WS_VISIBLE, rect, 0)) {
    m_preview.reset();
    return -1;
  }
  m_handle.store(GetSafeHwnd());
  return 0;
}

void CScanShowWnd::OnDestroy() {
  m_handle.store(nullptr);
  CGraphWnd::OnDestroy();
}

CGraphButton* CScanShowWnd::GetHideButton() const {
  return dynamic_cast<CGraphButton*>(GetLayout().FindButton("Hide"));
}

CGraphButton* CScanShowWnd::GetStopButton() const {
  return dynamic_cast<CGraphButton*>(GetLayout().FindButton("Stop"));
}

void CScanShowWnd::RegisterFocus() {
  CGraphFocusManager& focus = GetGraphFocusManager();
  // One panel shows at a time: each new one takes the slot of the one
  // before (gone by now), so the focus table does not grow with every scan.
  static int slot = -1;
  slot = focus.RegisterPage(this, TRUE, slot);
  for (const char* name : {"Hide", "Stop"}) {
    CGraphElement* element = GetLayout().FindButtonElement(name);
    if (CWindow* button = GetLayout().FindButton(name)) focus.AddControl(this, button, element, -1);
  }
}

// ---- updates ------------------------------------------------------------------------------------

bool CScanShowWnd::SetFileNumber(const std::string& folder, int count) {
  {
    CTipsLock lock(m_tips.get());
    if (!lock.Owns()) return false;
    m_fileCountText = FormatCount(m_fileCountFormat, count);
    m_currentName = folder;
  }
  InvalidateElement("Rect_ScanFileNumber");
  InvalidateElement("Rect_CurFileName");
  UpdateWindow();
  return true;
}

bool CScanShowWnd::SetTotalMediaNumber(int /*index*/, int count, int /*reserved*/, CBaseImage* thumbnail,
                                       const std::string& /*path*/, int /*faces*/) {
  // The thumbnail belongs to the adding thread for the call only: the panel
  // keeps a copy of its own.
  std::unique_ptr<CBaseImage> copy = thumbnail ? CloneImage(thumbnail) : nullptr;
  {
    CTipsLock lock(m_tips.get());
    if (!lock.Owns()) return false;
    m_totalText = FormatCount(m_totalFormat, count);
    m_pendingThumbnail = std::move(copy);
    m_thumbnailChanged = true;
  }
  // The UI thread draws; from any thread the window is asked by handle, so
  // a window that is gone is never touched.
  const HWND hwnd = m_handle.load();
  if (hwnd != nullptr) ::PostMessage(hwnd, WM_SKIN_REDRAW, 0, 0);
  return true;
}

void CScanShowWnd::TakePendingThumbnail() {
  std::unique_ptr<CBaseImage> picture;
  bool changed = false;
  {
    CTipsLock lock(m_tips.get());
    if (!lock.Owns()) return;
    changed = m_thumbnailChanged;
    m_thumbnailChanged = false;
    picture = std::move(m_pendingThumbnail);
  }
  if (!changed || !m_preview) return;
  // The preview owns the copy from here on.
  m_preview->SetImage(picture.release(), TRUE);
}

std::string CScanShowWnd::GetFileCountText() const {
  CTipsLock lock(m_tips.get());
  return m_fileCountText;
}

std::string CScanShowWnd::GetCurrentName() const {
  CTipsLock lock(m_tips.get());
  return m_currentName;
}

std::string CScanShowWnd::GetTotalText() const {
  CTipsLock lock(m_tips.get());
  return m_totalText;
}

void CScanShowWnd::InvalidateElement(const char* name) {
  RECT rect{};
  if (GetSafeHwnd() && GetLayout().FindRect(name, &rect)) InvalidateRect(&rect, FALSE);
}

LRESULT CScanShowWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SKIN_REDRAW) {
    TakePendingThumbnail();
    InvalidateElement("Rect_TotalMediaNumber");
    return 0;
  }
  return CGraphWnd::WindowProc(message, wParam, lParam);
}

// ---- painting and commands ----------------------------------------------------------------------

void CScanShowWnd::OnPaint(CDC& dc) {
  GetLayout().Paint(this);
  std::string fileCount;
  std::string currentName;
  std::string total;
  {
    CTipsLock lock(m_tips.get());
    if (!lock.Owns()) return;
    fileCount = m_fileCountText;
    currentName = m_currentName;
    total = m_totalText;
  }
  dc.SetBkMode(TRANSPARENT);
  RECT rect{};
  if (!GetLayout().FindRect("Rect_Title", &rect)) return;
  CFont* oldFont = dc.SelectObject(m_titleFont.get());
  dc.SetTextColor(kScanShowTitleColour);
  dc.DrawText(m_title, &rect, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  dc.SelectObject(m_textFont.get());
  dc.SetTextColor(kScanShowTextColour);
  const struct {
    const char* name;
    const std::string& text;
    COLORREF back;
    UINT extra;
  } texts[] = {
      {"Rect_ScanFileNumber", fileCount, kScanShowFileCountBack, 0},
      {"Rect_TotalMediaNumber", total, kScanShowTotalBack, 0},
      {"Rect_CurFileName", currentName, kScanShowCurrentNameBack, DT_PATH_ELLIPSIS},
  };
  for (const auto& text : texts) {
    if (!GetLayout().FindRect(text.name, &rect)) break;
    dc.FillSolidRect(rect, text.back);
    dc.DrawText(text.text, &rect, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | text.extra);
  }
  if (oldFont != nullptr) dc.SelectObject(oldFont);
}

BOOL CScanShowWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  if (id != ID_SCANSHOW_STOP && id != ID_SCANSHOW_HIDE) return CGraphWnd::OnCommand(wParam, lParam);
  // Stopping waits for the worker while messages are handled, and the end
  // of the scan may retire this panel meanwhile: the host keeps it until
  // the command returns.
  ++m_commandDepth;
  if (id == ID_SCANSHOW_STOP) {
    if (m_host != nullptr) m_host->StopScan();
  } else {
    ToggleFold();
  }
  --m_commandDepth;
  return TRUE;
}

void CScanShowWnd::ToggleFold() {
  CGraphGroup* top = GetLayout().FindGroup("Top");
  CGraphButton* hide = GetHideButton();
  if (top == nullptr || hide == nullptr || m_host == nullptr || GetParent() == nullptr) return;
  const int full = GetLayout().GetDesignHeight();
  const int folded = top->GetHeight();
  if (!hide->GetCheck()) {
    m_host->HideScanProgress(full, folded);
  } else {
    m_host->HideScanProgress(folded, full);
  }
  hide->SetCheck(hide->GetCheck() ? FALSE : TRUE);
}
