/*
 * Turns a click on a size button into the print window's picture size. OnCommand passes a command
 * of the panel's range to OnSizeCommand, which checks it against the page, gets the pixels from
 * ComputePictureSize, stores them in the window, moves the check mark and has the preview rebuilt.
 * The single and contact panels share all of this and differ in their constructor arguments. The
 * command's distance from m_firstCommand indexes the button names, the preset sizes and the
 * captions, so those arrays must keep the same order. The art panel just paints its texts.
 */
#include "print/window/print_settings_panels.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "browser/dialogs/picture_size_dlg.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "platform/win/message_box.h"
#include "print/window/print_wnd.h"
#include "resources/strings/app_title.h"
#include "resources/strings/string_table.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"

namespace {

LOGFONT PanelFont(int height, int weight) {
  LOGFONT font{};
  // A negative height asks GDI for a character height, not a cell height.
  font.lfHeight = height;
  font.lfWeight = weight;
  std::snprintf(font.lfFaceName, sizeof(font.lfFaceName), "%s", "Tahoma");
  return font;
}

// The rows are not in command order: "5x7" is the second button here, but its command 2173 makes
// it row 3 of kPrintSizeButtons. Code that needs a size goes by the command.
const GraphControlRow* ContactPanelTable() {
  static std::vector<GraphControlRow> table;
  return MakeGraphControlTable(table, {
    {"Setting", 3, 0, 0, 0, 0, 0},
    {"Rect_Title", 4, 0, 0, 0, 0, 0},
    {"21x28", 0, 2170, 0, 12780, 20, 1},
    {"5x7", 0, 2173, 0, 12783, 20, 1},
    {"35x5", 0, 2171, 0, 12781, 20, 1},
    {"8x10", 0, 2174, 0, 12784, 20, 1},
    {"4x6", 0, 2172, 0, 12782, 20, 1},
    {"Customize", 0, 2175, 0, 12322, 20, 1},
  });
}

const GraphControlRow* SinglePanelTable() {
  static std::vector<GraphControlRow> table;
  return MakeGraphControlTable(table, {
    {"Setting", 3, 0, 0, 0, 0, 0},
    {"Rect_Title", 4, 0, 0, 0, 0, 0},
    {"21x28", 0, 2160, 0, 12780, 20, 1},
    {"5x7", 0, 2163, 0, 12783, 20, 1},
    {"35x5", 0, 2161, 0, 12781, 20, 1},
    {"8x10", 0, 2164, 0, 12784, 20, 1},
    {"4x6", 0, 2162, 0, 12782, 20, 1},
    {"Customize", 0, 2165, 0, 12322, 20, 1},
    {"FitToPage", 0, 2166, 0, 12323, 20, 1},
  });
}

const GraphControlRow* ArtPanelTable() {
  static std::vector<GraphControlRow> table;
  return MakeGraphControlTable(table, {
    {"Setting", 3, 0, 0, 0, 0, 0},
    {"Rect_Title", 4, 0, 0, 0, 0, 0},
    {"Rect_Info", 4, 0, 0, 0, 0, 0},
  });
}

// Inches, so it absorbs rounding in the page size, which is worked out from pixels and dpi.
constexpr double kPrintFitTolerance = 0.0001;
constexpr UINT IDS_SINGLE_SIZE_TITLE = 12324;
constexpr UINT IDS_CONTACT_SIZE_TITLE = 12325;
constexpr UINT IDS_ART_SIZE_TITLE = 12326;
constexpr UINT IDS_ART_HINT = 12327;

}  // namespace

// The longer sides may be equal, the shorter ones may not: 5 x 7 fits a page of 8 x 10, while 8 x
// 10 does not, since 8 is not below 7.9999.
bool PrintSizeFits(double w, double h, double pw, double ph) {
  return std::max(w, h) < std::max(pw, ph) + kPrintFitTolerance &&
         std::min(w, h) < std::min(pw, ph) - kPrintFitTolerance;
}

// ---- the size panels ------------------------------------------------------------------------

CPrintSizePanel::CPrintSizePanel(const char* section, UINT firstCommand, int buttonCount, int mode, UINT titleId)
    : CGraphWnd(section, firstCommand == kPrintSingleFirstSize ? SinglePanelTable() : ContactPanelTable()),
      m_firstCommand(firstCommand),
      m_buttonCount(buttonCount),
      m_mode(mode),
      m_titleId(titleId) {}

// Destroying the window here lets its last messages find the fonts and the other members still in
// place.
CPrintSizePanel::~CPrintSizePanel() { DestroyWindow(); }

// The mode passed here and by the contact panel is the number the preview's Refresh expects for
// that layout.
CPrintSinglePanel::CPrintSinglePanel()
    : CPrintSizePanel("PrintSingle", kPrintSingleFirstSize, 7, 2, IDS_SINGLE_SIZE_TITLE) {}

CPrintContactPanel::CPrintContactPanel()
    : CPrintSizePanel("PrintContact", kPrintContactFirstSize, 6, 1, IDS_CONTACT_SIZE_TITLE) {}

CPrintWnd* CPrintSizePanel::Owner() const { return dynamic_cast<CPrintWnd*>(GetParent()); }

int CPrintSizePanel::OnCreate(const CREATESTRUCT& create) {
  if (CGraphWnd::OnCreate(create) < 0) return -1;
  m_titleFont = CFont::CreateFontIndirect(PanelFont(-11, FW_BOLD));
  m_captionFont = CFont::CreateFontIndirect(PanelFont(-10, FW_NORMAL));
  for (int i = 0; i < m_buttonCount; ++i) {
    auto* button = dynamic_cast<CGraphButton*>(GetLayout().FindButton(kPrintSizeButtons[i]));
    // A button the skin lacks is passed over and the panel still comes up.
    if (button == nullptr) continue;
    button->SetCaptionFont(PanelFont(-10, FW_NORMAL), FALSE);
    // Rows 5 and 6, Customize and Fit To Page, lie past the end of kPrintPresetCaptions.
    if (i < kPrintPresetCount) button->SetCaption(LoadResString(kPrintPresetCaptions[i]), TRUE);
  }
  SelectFirstSize();
  return 0;
}

int CPrintSizePanel::GetCheckedIndex() const {
  for (int i = 0; i < m_buttonCount; ++i) {
    auto* button = dynamic_cast<CGraphButton*>(GetLayout().FindButton(kPrintSizeButtons[i]));
    if (button != nullptr && button->GetCheck()) return i;
  }
  return -1;
}

// An index outside the rows, such as -1, switches all the buttons off.
void CPrintSizePanel::CheckOnly(int index) {
  for (int i = 0; i < m_buttonCount; ++i) {
    auto* button = dynamic_cast<CGraphButton*>(GetLayout().FindButton(kPrintSizeButtons[i]));
    if (button == nullptr) continue;
    button->SetCheck(i == index ? TRUE : FALSE);
    button->Invalidate(FALSE);
  }
}

void CPrintSizePanel::SelectFirstSize() {
  CPrintWnd* owner = Owner();
  if (owner == nullptr) return;
  const CPrinterHelper& printer = owner->GetPrinterHelper();
  // Each axis uses its own resolution, as a printer's two may differ.
  owner->SetPictureSize(static_cast<int>(printer.GetMeasure(kMeasureDpiX) * kPrintPresetWidths[0]),
                        static_cast<int>(printer.GetMeasure(kMeasureDpiY) * kPrintPresetHeights[0]));
  CheckOnly(0);
}

int CPrintSizePanel::ComputePictureSize(UINT command, int* width, int* height) {
  CPrintWnd* owner = Owner();
  // A command below the range wraps around as unsigned and turns negative in the cast, so the test
  // for k < 0 catches it. In the contact panel 2173 gives 3.
  const int k = static_cast<int>(command - m_firstCommand);
  if (owner == nullptr || k < 0 || k >= m_buttonCount) return 0;
  const CPrinterHelper& printer = owner->GetPrinterHelper();
  const int dpiX = printer.GetMeasure(kMeasureDpiX), dpiY = printer.GetMeasure(kMeasureDpiY);
  if (k < kPrintPresetCount) {
    *width = static_cast<int>(dpiX * kPrintPresetWidths[k]);
    *height = static_cast<int>(dpiY * kPrintPresetHeights[k]);
    // At 600 x 300 dpi, 3.5 x 5 inches has become 2100 x 1500 pixels.
    return 1;
  }
  if (k == kPrintCustomIndex) {
    double pageWidth = 0, pageHeight = 0;
    owner->GetPageSizeInches(&pageWidth, &pageHeight);
    CPictureSizeDlg dialog(pageWidth, pageHeight, m_customWidth, m_customHeight, true);
    // Returning 0 on cancel makes OnSizeCommand stop before it touches the size or the check mark.
    if (dialog.DoModal(this) != IDOK) return 0;
    // The entered size is kept in inches, so it is offered again next time and still holds after a
    // change of printer.
    dialog.GetSize(&m_customWidth, &m_customHeight);
    *width = static_cast<int>(dpiX * m_customWidth);
    *height = static_cast<int>(dpiY * m_customHeight);
    return 1;
  }
  *width = 0;
  *height = 0;
  // Fit To Page counts as a size that was set, although both values are zero.
  return 1;
}

int CPrintSizePanel::OnSizeCommand(UINT command) {
  CPrintWnd* owner = Owner();
  const int k = static_cast<int>(command - m_firstCommand);
  if (owner == nullptr || k < 0 || k >= m_buttonCount) return 0;
  double pageWidth = 0, pageHeight = 0;
  owner->GetPageSizeInches(&pageWidth, &pageHeight);
  if (k < kPrintPresetCount) {
    // The refusal comes before anything is stored, so the earlier size and its button stay in
    // force.
    if (!PrintSizeFits(kPrintPresetWidths[k], kPrintPresetHeights[k], pageWidth, pageHeight)) {
      MessageBox(GetSafeHwnd(), LoadResString(IDS_PRINT_SIZE_TOO_LARGE), kAppTitle, MB_OK | MB_ICONINFORMATION);
      return 0;
    }
  } else if (k == kPrintCustomIndex) {
    // Width is compared with width and height with height, without turning the picture. This runs
    // before the dialog opens, so a size left over from a larger page is not offered again.
    if (m_customWidth > pageWidth || m_customHeight > pageHeight) {
      m_customWidth = kPrintDefaultCustomWidth;
      m_customHeight = kPrintDefaultCustomHeight;
    }
  }
  int width = 0, height = 0;
  if (!ComputePictureSize(command, &width, &height)) return 0;
  // The size must be in the window before the refresh, because GetPageGeometry hands it out from
  // there.
  owner->SetPictureSize(width, height);
  CheckOnly(k);
  if (CPrintPreview* preview = owner->GetPreview()) {
    preview->Refresh(m_mode, owner->IsCropToMatch(), owner->GetPrintsPerImage(), 0);
  }
  return 1;
}

BOOL CPrintSizePanel::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  if (id >= m_firstCommand && id < m_firstCommand + static_cast<UINT>(m_buttonCount)) {
    OnSizeCommand(id);
    // The command counts as handled even when the size was refused or the dialog cancelled.
    return TRUE;
  }
  return CGraphWnd::OnCommand(wParam, lParam);
}

void CPrintSizePanel::OnPaint(CDC& dc) {
  CGraphWnd::OnPaint(dc);
  RECT title{};
  if (!GetLayout().FindRect("Rect_Title", &title)) return;
  dc.SetBkMode(TRANSPARENT);
  if (m_titleFont) dc.SelectObject(m_titleFont.get());
  dc.SetTextColor(RGB(0, 0, 0));
  dc.DrawText(LoadResString(m_titleId), &title, DT_VCENTER | DT_SINGLELINE);
}

void CPrintSizePanel::RegisterFocus() {
  CGraphFocusManager& focus = GetGraphFocusManager();
  focus.RegisterPage(this, TRUE);
  // Control-table order.
  for (const char* name : {"21x28", "5x7", "35x5", "8x10", "4x6", "Customize", "FitToPage"}) {
    // One list serves both panels: the contact panel has no "FitToPage", so the lookup finds
    // nothing and the name is skipped.
    auto* button = dynamic_cast<CGraphButton*>(GetLayout().FindButton(name));
    if (button != nullptr && button->GetSafeHwnd() != nullptr) focus.AddControl(this, button, button);
  }
}

// ---- the art album hint ---------------------------------------------------------------------

CPrintArtPanel::CPrintArtPanel()
    : CGraphWnd("PrintArt", ArtPanelTable()),
      m_titleFont(CFont::CreateFontIndirect(PanelFont(-11, FW_BOLD))),
      m_textFont(CFont::CreateFontIndirect(PanelFont(-11, FW_NORMAL))) {}

CPrintArtPanel::~CPrintArtPanel() { DestroyWindow(); }

void CPrintArtPanel::OnPaint(CDC& dc) {
  CGraphWnd::OnPaint(dc);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(RGB(0, 0, 0));
  RECT rect{};
  if (GetLayout().FindRect("Rect_Title", &rect)) {
    dc.SelectObject(m_titleFont.get());
    dc.DrawText(LoadResString(IDS_ART_SIZE_TITLE), &rect, DT_VCENTER | DT_SINGLELINE);
  }
  if (GetLayout().FindRect("Rect_Info", &rect)) {
    dc.SelectObject(m_textFont.get());
    // The hint wraps within its rectangle, unlike the one-line title.
    dc.DrawText(LoadResString(IDS_ART_HINT), &rect, DT_WORDBREAK);
  }
}
