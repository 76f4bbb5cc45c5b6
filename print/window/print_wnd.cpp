/*
 * Runs the print page, from choosing printer, layout and counts to sending the pages out. OnCreate
 * places the child controls in the skin's rectangles and selects the saved layout mode. After that
 * OnCommand receives the clicks and passes layout, crop and orientation on to OnModeCommand. The
 * printer helper, the picture size, the layout mode and the check marks of the buttons are the
 * shared state, which the panels and edits reach through this window. A change is stored there
 * first and the preview is refreshed afterwards, since it builds its pages from these values.
 * PrintPages finally gives the preview a printer DC to draw on.
 */
#include "print/window/print_wnd.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "idl/messages.h"
#include "imaging/core/my_error.h"
#include "platform/win/trace_file.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "platform/ui/gdi/system_colours.h"
#include "platform/win/message_box.h"
#include "print/views/album_thumbnail_view.h"
#include "print/window/art_album_control.h"
#include "print/window/print_count_edits.h"
#include "print/window/print_settings_panels.h"
#include "print/window/print_window_host.h"
#include "resources/strings/app_title.h"
#include "resources/strings/string_table.h"
#include "skin/controls/graph_combo.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/graph_element.h"

namespace {

const GraphControlRow* PrintPageTable() {
  static std::vector<GraphControlRow> table;
  return MakeGraphControlTable(table, {
    {"ToolBar", 3, 0, 0, 0, 0, 0},
    {"Rect_Info", 4, 0, 0, 0, 0, 0},
    {"Rect_ArtTool", 4, 0, 0, 0, 0, 0},
    {"SettingPanel", 3, 0, 0, 0, 0, 0},
    {"Rect_Printer", 4, 0, 0, 0, 0, 0},
    {"Rect_PrinterCombo", 4, 0, 0, 0, 0, 0},
    {"Option", 0, kPrintOption, 0, 12169, -1, -1},
    {"Rect_Direction", 4, 0, 0, 0, 0, 0},
    {"Portrait", 0, kPrintPortrait, 0, 12170, 20, -1},
    {"Landscape", 0, kPrintLandscape, 0, 12171, 20, -1},
    {"Rect_Copies", 4, 0, 0, 0, 0, 0},
    {"Rect_CopiesEditor", 4, 0, 0, 0, 0, 0},
    {"CopyAdd", 0, kPrintCopyAdd, 0, 0, 0, 0},
    {"CopyMinus", 0, kPrintCopyMinus, 0, 0, 0, 0},
    {"LeftMargin", 3, 0, 0, 0, 0, 0},
    {"RightMargin", 3, 0, 0, 0, 0, 0},
    {"SettingPanel2", 3, 0, 0, 0, 0, 0},
    {"Rect_Layout", 4, 0, 0, 0, 0, 0},
    {"Single", 0, kPrintSingle, 0, 12172, 20, -1},
    {"Contact", 0, kPrintContact, 0, 12173, 20, -1},
    {"ArtAlbum", 0, kPrintArtAlbum, 0, 12174, 20, -1},
    {"Rect_SizeSettingWnd", 4, 0, 0, 0, 0, 0},
    {"CropToMatch", 0, kPrintCropToMatch, 0, 12175, 20, -1},
    {"Rect_NumberPerImage", 4, 0, 0, 0, 0, 0},
    {"Rect_PerImageEditor", 4, 0, 0, 0, 0, 0},
    {"NumberAdd", 0, kPrintNumberAdd, 0, 0, 0, 0},
    {"NumberMinus", 0, kPrintNumberMinus, 0, 0, 0, 0},
    {"ShowInfo", 0, kPrintShowInfo, 0, 12313, 20, -1},
    {"Bottom", 3, 0, 0, 0, 0, 0},
    {"Back", 0, kPrintBack, 0, 12451, -1, -1},
    {"Print", 0, kPrintPrint, 0, 12176, -1, -1},
    {"Cancel", 0, kPrintCancel, 0, 12177, -1, -1},
    {"PreviewRect", 4, 0, 0, 0, 0, 0},
  });
}

// The two parallel tables of the mode buttons.
constexpr UINT kPrintModeCommands[3] = {kPrintSingle, kPrintContact, kPrintArtAlbum};
// Index i ties this table to kPrintModeCommands and to the button names in SelectMode, so the
// three must keep the same order: Single 2, Contact 1, ArtAlbum 0.
constexpr int kPrintModes[3] = {2, 1, 0};

LOGFONT PrintFont(int height, int weight) {
  LOGFONT font{};
  font.lfHeight = height;
  font.lfWeight = weight;
  std::snprintf(font.lfFaceName, sizeof(font.lfFaceName), "%s", "Tahoma");
  return font;
}

// The application's caption look of text buttons.
constexpr COLORREF kPrintCaptionColor = RGB(70, 84, 147);

// Labels of the settings column, by rectangle.
struct PrintLabel {
  const char* rect;
  UINT text;
};
// OnPaint draws these in this order, moved along with the settings column.
constexpr PrintLabel kPrintLabels[] = {
    {"Rect_Printer", IDS_PRINT_PRINTER_LABEL}, {"Rect_Direction", IDS_PRINT_DIRECTION_LABEL},
    {"Rect_Copies", IDS_PRINT_COPIES_LABEL},   {"Rect_Layout", IDS_PRINT_LAYOUT_LABEL},
    {"Rect_NumberPerImage", IDS_PRINT_PER_IMAGE_LABEL},
};

}  // namespace

// Mode 1 gives kPrintContact. A number that is in neither table falls back to Single, so a bad
// saved mode still opens a valid layout.
UINT PrintModeCommand(int mode) {
  UINT command = kPrintSingle;
  for (int i = 0; i < 3; ++i) {
    if (kPrintModes[i] == mode) command = kPrintModeCommands[i];
  }
  return command;
}

// The host is held by reference and must outlive the window. The album host and the collection are
// plain pointers that this class does not delete.
CPrintWnd::CPrintWnd(IPrintWindowHost& host, IAlbumHost* albumHost, CCollectionList* collection)
    : CGraphWnd(kPrintSection, PrintPageTable()), m_host(host), m_albumHost(albumHost), m_collection(collection) {}

// The children go before the window itself because they point back at it: the edits through
// SetOwner, the panels through their parent, the preview through its constructor argument. The
// combo and the edits have their windows destroyed explicitly; the panels do that in their own
// destructors.
CPrintWnd::~CPrintWnd() {
  if (m_printers && m_printers->GetSafeHwnd() != nullptr) m_printers->DestroyWindow();
  m_printers.reset();
  m_labelFont.reset();
  m_headingFont.reset();
  if (m_copies && m_copies->GetSafeHwnd() != nullptr) m_copies->DestroyWindow();
  m_copies.reset();
  if (m_perImage && m_perImage->GetSafeHwnd() != nullptr) m_perImage->DestroyWindow();
  m_perImage.reset();
  m_collection = nullptr;
  m_artControl.reset();
  m_single.reset();
  m_contact.reset();
  m_art.reset();
  m_preview.reset();
  DestroyWindow();
}

// Returns -1 so that OnCreate can trace the missing element and abandon the creation in one
// statement.
int CPrintWnd::CreationFails(const char* element) {
  WriteTrace(0, "The print window cannot be made: the skin has no \"%s\"\n", element);
  return -1;
}

// Null when the skin has no such element or it is not a button. The helpers below accept that, so
// a skin may leave a button out.
CGraphButton* CPrintWnd::GetButton(const char* name) const {
  return dynamic_cast<CGraphButton*>(GetLayout().FindButton(name));
}

// The check mark is where crop, info line and orientation choices are kept on this page; a missing
// button reads as off.
bool CPrintWnd::IsChecked(const char* name) const {
  const CGraphButton* button = GetButton(name);
  return button != nullptr && button->GetCheck();
}

void CPrintWnd::SetChecked(const char* name, bool on) {
  if (CGraphButton* button = GetButton(name)) {
    button->SetCheck(on ? TRUE : FALSE);
    button->Invalidate(FALSE);
  }
}

void CPrintWnd::EnableButton(const char* name, bool on) {
  if (CGraphButton* button = GetButton(name)) button->SetEnabled(on ? TRUE : FALSE, TRUE);
}

void CPrintWnd::ShowMessage(const std::string& text) { MessageBox(GetSafeHwnd(), text, kAppTitle, MB_OK); }

// Runs one call on the preview and turns missing user data into a message. Other exceptions pass
// through to the caller.
template <class Call>
void CPrintWnd::Guarded(Call call) {
  try {
    call();
  } catch (const EMyUserDataError& error) {
    // layout.cfg is gone and could not be restored: said once, pages kept.
    ShowMessage(error.what());
  }
}

// ---- creation -------------------------------------------------------------------------------

int CPrintWnd::OnCreate(const CREATESTRUCT& create) {
  if (CGraphWnd::OnCreate(create) < 0) return -1;
  CGraphLayout& layout = GetLayout();
  m_labelFont = CFont::CreateFontIndirect(PrintFont(-11, FW_NORMAL));
  m_headingFont = CFont::CreateFontIndirect(PrintFont(-12, FW_BOLD));

  CGraphGroup* margin = layout.FindGroup("RightMargin");
  if (margin == nullptr) return CreationFails("RightMargin");
  margin->SetAnchor(kAnchorRight | kAnchorCentreY);

  RECT combo{};
  if (!layout.FindRect("Rect_PrinterCombo", &combo)) return CreationFails("Rect_PrinterCombo");
  m_printers = std::make_unique<CGraphCombo>(static_cast<int>(kPrintPrinterCombo));
  m_printers->SetBackFlag(1);
  m_printers->LoadImages({}, "combobox");
  // The combo drops its own list below it: the window keeps the skin's
  // rectangle.
  if (!m_printers->CreateAt(this,
                            WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | CBS_HASSTRINGS | CBS_OWNERDRAWFIXED |
                                CBS_DROPDOWNLIST,
                            combo, kPrintPrinterCombo)) {
    return CreationFails("Rect_PrinterCombo");
  }
  m_printers->SetFont(PrintFont(-11, FW_NORMAL));
  m_printers->SetColors(RGB(0, 0, 0), RGB(255, 255, 255), RGB(0, 0, 0));
  m_printers->SetDroppedWidth("");
  FillPrinterCombo();
  // No refresh is asked for, as the preview does not exist yet.
  SelectOrientation(m_printer.IsPortrait() ? kPrintPortrait : kPrintLandscape, false);

  RECT art{};
  if (!layout.FindRect("Rect_ArtTool", &art)) return CreationFails("Rect_ArtTool");
  m_artControl = std::make_unique<CArtAlbumControl>();
  // Made without WS_VISIBLE, like the three panels below, so it stays hidden until SelectMode
  // shows it.
  if (!m_artControl->CreateAt(this, WS_CHILD, art.left, art.top, 0, 0)) return CreationFails("Rect_ArtTool");

  RECT size{};
  if (!layout.FindRect("Rect_SizeSettingWnd", &size)) return CreationFails("Rect_SizeSettingWnd");
  // The three panels share one rectangle, and SelectMode shows one of them at a time.
  m_single = std::make_unique<CPrintSinglePanel>();
  m_contact = std::make_unique<CPrintContactPanel>();
  m_art = std::make_unique<CPrintArtPanel>();
  if (!m_single->CreateAt(this, WS_CHILD, size.left, size.top, 0, 0) ||
      !m_contact->CreateAt(this, WS_CHILD, size.left, size.top, 0, 0) ||
      !m_art->CreateAt(this, WS_CHILD, size.left, size.top, 0, 0)) {
    return CreationFails("Rect_SizeSettingWnd");
  }

  RECT copies{};
  if (!layout.FindRect("Rect_CopiesEditor", &copies)) return CreationFails("Rect_CopiesEditor");
  m_copies = std::make_unique<CCopiesEdit>();
  if (!m_copies->CreateAt(this, WS_CHILD | WS_VISIBLE, copies, kPrintCopiesEdit)) {
    return CreationFails("Rect_CopiesEditor");
  }
  m_copies->SetOwner(this);
  // Set silently, so filling the box does not write a copy count of 1 into the printer settings.
  m_copies->SetValue(1, 1);

  RECT perImage{};
  if (!layout.FindRect("Rect_PerImageEditor", &perImage)) return CreationFails("Rect_PerImageEditor");
  m_perImage = std::make_unique<CPrintsPerImageEdit>();
  if (!m_perImage->CreateAt(this, WS_CHILD | WS_VISIBLE, perImage, kPrintPerImageEdit)) {
    return CreationFails("Rect_PerImageEditor");
  }
  m_perImage->SetOwner(this);
  // Silence matters here: a notification would run SelectMode for the contact layout in the middle
  // of creation.
  m_perImage->SetValue(1, 1);
  m_perImage->EnableWindow(FALSE);

  // Kept at its design size. OnSize adds the window's growth to this rectangle each time, so
  // repeated sizing does not accumulate.
  if (!layout.FindRect("PreviewRect", &m_previewRect)) return CreationFails("PreviewRect");
  m_preview = std::make_unique<CPrintPreview>(this, m_previewRect.left, m_previewRect.top, m_previewRect.right,
                                              m_previewRect.bottom, m_collection, m_albumHost);

  // Has to follow the making of the panels, edits and preview, since it shows, enables or
  // refreshes them.
  SelectMode(PrintModeCommand(m_layoutMode), 1);

  for (const char* name : {"Back", "Print", "Cancel", "Option"}) {
    if (CGraphButton* button = GetButton(name)) {
      button->SetCaptionFont(PrintFont(-11, FW_BOLD), FALSE);
      button->SetTextColor(kPrintCaptionColor, TRUE);
    }
  }
  if (CGraphButton* print = GetButton("Print")) print->SetFocus();
  return 0;
}

// ---- modes ------------------------------------------------------------------------------------

void CPrintWnd::SelectSavedMode() {
  SelectMode(PrintModeCommand(m_layoutMode), 1);
  // Comes second because it reads the check mark of Contact, which SelectMode has just set.
  UpdateControls();
}

void CPrintWnd::EnablePerImage(bool on) {
  if (!m_perImage) return;
  // The colour is changed together with the enabled state so that a disabled number also looks
  // grey.
  m_perImage->SetTextColor(on ? kPrintNumberColor : GetSysColor(COLOR_GRAYTEXT));
  m_perImage->EnableWindow(on ? TRUE : FALSE);
}

// Sets up the controls for a layout, then checks its button, stores the mode and rebuilds the
// pages. Any command other than kPrintSingle and kPrintContact is treated as the art album. The
// count given to the preview stays 1 outside the contact layout.
void CPrintWnd::SelectMode(int command, int fromCollection) {
  int count = 1;
  if (command == kPrintSingle) {
    EnablePerImage(false);
    for (const char* name : {"NumberAdd", "NumberMinus", "ShowInfo"}) EnableButton(name, false);
    ShowAndEnable(m_single.get(), true);
    // Entering Single puts the picture size back to the first preset. This does not rebuild
    // anything; the refresh at the end does.
    if (m_single) m_single->SelectFirstSize();
    ShowAndEnable(m_contact.get(), false);
    ShowAndEnable(m_art.get(), false);
  } else if (command == kPrintContact) {
    EnablePerImage(true);
    for (const char* name : {"NumberAdd", "NumberMinus", "ShowInfo"}) EnableButton(name, true);
    count = m_perImage ? m_perImage->GetValue() : 1;
    ShowAndEnable(m_contact.get(), true);
    ShowAndEnable(m_single.get(), false);
    ShowAndEnable(m_art.get(), false);
  }
  if (command == kPrintSingle || command == kPrintContact) {
    if (m_artControl && m_artControl->GetSafeHwnd() != nullptr) m_artControl->ShowWindow(SW_HIDE);
  } else {
    EnablePerImage(false);
    for (const char* name : {"NumberAdd", "NumberMinus", "ShowInfo"}) EnableButton(name, false);
    if (m_artControl && m_artControl->GetSafeHwnd() != nullptr) m_artControl->ShowWindow(SW_SHOW);
    ShowAndEnable(m_art.get(), true);
    ShowAndEnable(m_single.get(), false);
    ShowAndEnable(m_contact.get(), false);
  }
  const int crop = IsCropToMatch();
  const char* names[3] = {"Single", "Contact", "ArtAlbum"};
  // The same fallback as in the branches above, so that the checked button agrees with the panel
  // shown.
  const UINT chosen = command == kPrintSingle || command == kPrintContact ? static_cast<UINT>(command) : kPrintArtAlbum;
  for (int i = 0; i < 3; ++i) {
    if (kPrintModeCommands[i] != chosen) {
      SetChecked(names[i], false);
      continue;
    }
    SetChecked(names[i], true);
    // Stored outside the guarded call: if the refresh fails for missing user data, the buttons and
    // the mode already agree on the new layout.
    m_layoutMode = kPrintModes[i];
    if (m_preview) Guarded([&] { m_preview->Refresh(m_layoutMode, crop, count, fromCollection); });
  }
}

void CPrintWnd::OnModeCommand(UINT command) {
  switch (command) {
    case kPrintContact:
      // Done here and not in SelectMode, because OnPrintsPerImageChanged also goes through
      // SelectMode and must keep the size the user picked.
      if (m_contact) m_contact->SelectFirstSize();
      SelectMode(static_cast<int>(command), 0);
      break;
    case kPrintSingle:
    case kPrintArtAlbum: SelectMode(static_cast<int>(command), 0); break;
    case kPrintCropToMatch: ToggleCropToMatch(); break;
    case kPrintOption: PrinterSetup(); break;
    case kPrintPortrait:
    case kPrintLandscape: SelectOrientation(command, true); break;
    default: break;
  }
}

void CPrintWnd::ToggleCropToMatch() {
  const bool on = !IsChecked("CropToMatch");
  SetChecked("CropToMatch", on);
  if (m_preview && m_preview->GetView()) {
    // Cropping needs no new pages, just a redraw. With no view yet the check mark alone changes,
    // and the next refresh passes it on.
    m_preview->SetCropToMatch(on ? 1 : 0);
    m_preview->GetView()->Redraw();
  }
}

void CPrintWnd::OnToggleShowInfo() {
  SetChecked("ShowInfo", !IsChecked("ShowInfo"));
  // Without pictures the button still toggles, but the preview is left alone.
  if (m_preview && m_hasPictures) Guarded([&] { m_preview->ToggleInfoLine(); });
}

void CPrintWnd::RefreshPreview() {
  // The layout is read from the check marks and uses the numbers of kPrintModes.
  const int mode = IsChecked("ArtAlbum") ? 0 : IsChecked("Contact") ? 1 : 2;
  // m_hasPictures is brought up to date by UpdateControls, so call that first when the collection
  // has changed.
  if (!m_preview || !m_hasPictures || m_preview->GetView() == nullptr) return;
  Guarded([&] { m_preview->Refresh(mode, IsCropToMatch(), GetPrintsPerImage(), 0); });
  // The view is fetched again and not held across the refresh.
  if (CAlbumThumbnailView* view = m_preview->GetView()) view->RefreshLayout(1, 0);
}

void CPrintWnd::UpdateControls() {
  // The answer is cached for RefreshPreview and OnToggleShowInfo, which test it before they touch
  // the preview.
  m_hasPictures = m_preview ? m_preview->HasPictures() : 0;
  const bool on = m_hasPictures != 0;
  if (m_copies) {
    // The number per picture needs both pictures and the contact layout; the copies need pictures
    // alone.
    EnablePerImage(on && IsChecked("Contact"));
    EnableButton("NumberAdd", on && IsChecked("Contact"));
    EnableButton("NumberMinus", on && IsChecked("Contact"));
    m_copies->SetTextColor(on ? kPrintNumberColor : GetSysColor(COLOR_GRAYTEXT));
    m_copies->EnableWindow(on ? TRUE : FALSE);
    EnableButton("CopyAdd", on);
    EnableButton("CopyMinus", on);
  }
  if (m_printers) m_printers->EnableWindow(on ? TRUE : FALSE);
  // Back and Cancel are left out of the list so that the user can still leave a page without
  // pictures.
  for (const char* name : {"Option", "Single", "Contact", "ArtAlbum", "CropToMatch", "Portrait", "Landscape", "Print"}) {
    EnableButton(name, on);
  }
  EnableButton("ShowInfo", on && IsChecked("Contact"));
}

// ---- sizes and counts --------------------------------------------------------------------------

void CPrintWnd::SetPictureSize(int width, int height) {
  // Just stores the size, in printer pixels; the caller refreshes the preview. Zero by zero is
  // valid and comes from Fit To Page.
  m_pictureWidth = width;
  m_pictureHeight = height;
}

SIZE CPrintWnd::GetPrintableSize() const {
  return SIZE{m_printer.GetMeasure(kMeasurePrintableWidth), m_printer.GetMeasure(kMeasurePrintableHeight)};
}

void CPrintWnd::GetPageSizeInches(double* width, double* height) const {
  const SIZE size = GetPrintableSize();
  // The lower bound of 1 prevents a division by zero when the printer reports no resolution. As an
  // example, 4800 pixels at 600 dpi make 8 inches.
  if (width) *width = static_cast<double>(size.cx) / std::max(1, m_printer.GetMeasure(kMeasureDpiX));
  if (height) *height = static_cast<double>(size.cy) / std::max(1, m_printer.GetMeasure(kMeasureDpiY));
}

void CPrintWnd::GetPageGeometry(PrintPageGeometry* geometry) {
  if (geometry == nullptr) return;
  // Read from the printer at each call, so a new printer or orientation shows up without any
  // cached copy to update.
  geometry->printableWidth = m_printer.GetMeasure(kMeasurePrintableWidth);
  geometry->printableHeight = m_printer.GetMeasure(kMeasurePrintableHeight);
  geometry->physicalWidth = m_printer.GetMeasure(kMeasurePhysicalWidth);
  geometry->physicalHeight = m_printer.GetMeasure(kMeasurePhysicalHeight);
  geometry->offsetX = m_printer.GetMeasure(kMeasureOffsetX);
  geometry->offsetY = m_printer.GetMeasure(kMeasureOffsetY);
  geometry->pictureWidth = m_pictureWidth;
  geometry->pictureHeight = m_pictureHeight;
}

// One print per picture is assumed until the edit exists.
int CPrintWnd::GetPrintsPerImage() const { return m_perImage ? m_perImage->GetValue() : 1; }

int CPrintWnd::IsCropToMatch() const { return IsChecked("CropToMatch") ? 1 : 0; }

// Both the edits and StepCount go through here, so typing and the plus and minus buttons obey the
// same limits.
int CPrintWnd::ClampCount(int value) const { return std::clamp(value, m_smallestCount, m_largestCount); }

void CPrintWnd::OnCopiesChanged() {
  // Copies affect the printer settings alone, so the pages are not rebuilt.
  if (m_copies) m_printer.SetCopies(m_copies->GetValue());
}

// The edit and its buttons are enabled in the contact layout, so this selects the layout already
// shown and rebuilds it with the new count.
void CPrintWnd::OnPrintsPerImageChanged() { SelectMode(kPrintContact, 0); }

void CPrintWnd::StepCount(bool copies, int step) {
  // The cast gives both branches a common type, as the two edit classes are unrelated except
  // through their base.
  CPrintCountEdit* edit = copies ? static_cast<CPrintCountEdit*>(m_copies.get()) : m_perImage.get();
  if (edit == nullptr) return;
  // Not silent, so the edit's Notify carries the change on. At the upper limit of 99, a step up
  // gives 100, which is clamped back to 99.
  edit->SetValue(ClampCount(edit->GetValue() + step), 0);
}

std::string CPrintWnd::GetUserDataFolder() { return m_host.GetUserDataFolder(); }

std::string CPrintWnd::GetConfigFolder() { return m_host.GetConfigFolder(); }

// ---- printers ------------------------------------------------------------------------------------

void CPrintWnd::FillPrinterCombo() {
  if (!m_printers) return;
  const std::vector<PRINTER_INFO_2A>* table = nullptr;
  const int count = m_printer.GetPrinters(&table);
  // The items are rebuilt when the number of printers differs; the selection below is set in
  // either case.
  if (m_printers->GetCount() != count) {
    m_printers->ResetContent();
    std::string longest;
    for (const PRINTER_INFO_2A& printer : *table) {
      m_printers->AddItem(nullptr, printer.pPrinterName);
      // The longest name is picked by its number of characters, and the drop-down list is sized to
      // it.
      if (printer.pPrinterName.size() > longest.size()) longest = printer.pPrinterName;
    }
    m_printers->SetDroppedWidth(longest);
  }
  m_printers->SetCurSel(m_printer.GetCurrentPrinter());
}

void CPrintWnd::OnSelectPrinter() {
  if (!m_printers) return;
  const int selection = m_printers->GetCurSel();
  // A negative index means that nothing is selected, so there is no name to look up.
  if (selection < 0) return;
  m_printer.SelectPrinter(m_printers->GetLBText(selection));
  RefreshPreview();
}

void CPrintWnd::SelectOrientation(UINT command, bool refresh) {
  const char* name = command == kPrintPortrait ? "Portrait" : "Landscape";
  const char* other = command == kPrintPortrait ? "Landscape" : "Portrait";
  // The checked button counts as the current orientation, so choosing it again neither reaches the
  // printer nor rebuilds the pages.
  if (IsChecked(name)) return;
  SetChecked(name, true);
  SetChecked(other, false);
  // The printer is changed before the refresh, which measures the page anew.
  m_printer.SetOrientation(command == kPrintPortrait ? 1 : 0);
  if (refresh) RefreshPreview();
}

void CPrintWnd::PrinterSetup() {
  // When the setup reports no change, everything stays as it was.
  if (!m_printer.PrinterSetup(GetSafeHwnd())) return;
  // The setup may have chosen another printer, so the combo is brought in line with it.
  FillPrinterCombo();
  // The buttons follow the new DEVMODE; the orientation is the printer's
  // already, so only the buttons change here.
  const bool portrait = m_printer.IsPortrait() != 0;
  SetChecked("Portrait", portrait);
  SetChecked("Landscape", !portrait);
  // Not silent, so the clamped number also goes back to the printer: 150 copies set in the dialog
  // become 99 in the box and in the settings.
  if (m_copies) m_copies->SetValue(ClampCount(m_printer.GetCopies()), 0);
  RefreshPreview();
}

void CPrintWnd::PrintPages() {
  std::unique_ptr<CDC> dc = m_printer.CreatePrinterDC();
  // Without a DC there is nothing to print on, and the function ends without a message.
  if (!dc || !m_preview) return;
  const SIZE size = GetPrintableSize();
  const int copies = m_printer.GetCopies();
  // Mode 2, the single layout, takes the direct path; contact sheets and art albums take the
  // other.
  const int result = m_layoutMode == 2 ? m_preview->PrintAlbumPagesDirect(dc.get(), size.cx, size.cy, copies)
                                       : m_preview->PrintAlbumPages(dc.get(), size.cx, size.cy, copies);
  // The DC is released before any message box, so the printer is not held while the user reads it.
  dc.reset();
  if (result == 0 && !m_preview->WasCancelled()) {
    // One message for any failure but the user's cancel; pages and
    // settings stay.
    std::string printer = m_printer.GetCurrentPrinterName();
    // The name used internally for the PDF printer is replaced by a text meant for the user.
    if (printer == kPdfPrinterName) printer = LoadResString(IDS_PRINT_PDF_PRINTER);
    const std::string format = LoadResString(IDS_PRINT_FAILED);
    // Room for the format, the name put into it and the closing zero; snprintf is given the size
    // and would cut off anything longer.
    std::vector<char> text(format.size() + printer.size() + 1);
    std::snprintf(text.data(), text.size(), format.c_str(), printer.c_str());
    ShowMessage(text.data());
  }
}

// ---- messages ----------------------------------------------------------------------------------

BOOL CPrintWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  const UINT code = HIWORD(wParam);
  switch (id) {
    case kPrintPrint: PrintPages(); return TRUE;
    case kPrintCancel:
      // The host closes this page after the command has returned, so the window is still valid on
      // the way out.
      if (m_host.HasMainFrame()) m_host.CancelTask();
      return TRUE;
    case kPrintBack:
      if (m_host.HasMainFrame()) m_host.PopTaskPage();
      return TRUE;
    case kPrintCopyAdd: StepCount(true, 1); return TRUE;
    case kPrintCopyMinus: StepCount(true, -1); return TRUE;
    case kPrintNumberAdd: StepCount(false, 1); return TRUE;
    case kPrintNumberMinus: StepCount(false, -1); return TRUE;
    case kPrintShowInfo: OnToggleShowInfo(); return TRUE;
    case kPrintPrinterCombo:
      // Sent when the user accepts an entry. Other combo notifications, such as opening the list,
      // are swallowed without effect.
      if (code == CBN_SELENDOK) OnSelectPrinter();
      return TRUE;
    default: break;
  }
  // Relies on the command numbers from kPrintSingle to kPrintLandscape forming one block;
  // OnModeCommand ignores any it does not know.
  if (id >= kPrintSingle && id <= kPrintLandscape) {
    OnModeCommand(id);
    return TRUE;
  }
  return CGraphWnd::OnCommand(wParam, lParam);
}

LRESULT CPrintWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ALBUM_PAGE_CHANGED) {
    RECT info{};
    // Just the page counter is repainted, as a page turn changes nothing else that this window
    // draws.
    if (GetLayout().FindRect("Rect_Info", &info)) InvalidateRect(&info, TRUE);
    return 0;
  }
  return CGraphWnd::WindowProc(message, wParam, lParam);
}

std::string CPrintWnd::GetPageInfoText() const {
  CAlbumThumbnailView* view = m_preview ? m_preview->GetView() : nullptr;
  // Empty while there is no view, which is a valid text to draw.
  return view != nullptr ? view->GetPageCounterText() : std::string();
}

void CPrintWnd::OnPaint(CDC& dc) {
  CGraphWnd::OnPaint(dc);
  dc.SetBkMode(TRANSPARENT);
  if (m_labelFont) dc.SelectObject(m_labelFont.get());
  dc.SetTextColor(m_labelColor);
  RECT client{};
  GetClientRect(&client);
  // How much wider the window is than the skin's design: 200 for a design of 1000 in a window of
  // 1200. The settings column keeps its distance from the right edge, so its labels move by this
  // amount.
  const int dx = (client.right - client.left) - (GetDesignRect().right - GetDesignRect().left);
  for (const PrintLabel& label : kPrintLabels) {
    RECT rect{};
    if (!GetLayout().FindRect(label.rect, &rect)) break;
    rect.left += dx;
    rect.right += dx;
    dc.DrawText(LoadResString(label.text), &rect, DT_VCENTER | DT_SINGLELINE);
  }
  RECT info{};
  // The page counter stays at the skin's place and is not moved by dx.
  if (GetLayout().FindRect("Rect_Info", &info) && m_preview && m_preview->GetView()) {
    if (m_headingFont) dc.SelectObject(m_headingFont.get());
    dc.SetTextColor(m_textColor);
    dc.DrawText(GetPageInfoText(), &info, DT_VCENTER | DT_SINGLELINE);
  }
}

void CPrintWnd::OnSize(UINT type, int cx, int cy) {
  CGraphWnd::OnSize(type, cx, cy);
  const RECT design = GetDesignRect();
  const int dx = cx - (design.right - design.left);
  const int dy = cy - (design.bottom - design.top);
  // Each child is placed from its skin rectangle plus dx, the same shift OnPaint gives the labels,
  // so controls and labels stay together.
  auto move = [&](CWindow* window, const char* rectName) { MoveChildRightBy(window, rectName, dx); };
  move(m_printers.get(), "Rect_PrinterCombo");
  move(m_single.get(), "Rect_SizeSettingWnd");
  move(m_contact.get(), "Rect_SizeSettingWnd");
  move(m_art.get(), "Rect_SizeSettingWnd");
  move(m_copies.get(), "Rect_CopiesEditor");
  move(m_perImage.get(), "Rect_PerImageEditor");
  move(m_artControl.get(), "Rect_ArtTool");
  if (m_preview) {
    // The left and top edges stay fixed, and the preview takes up all the growth in width and
    // height.
    const RECT preview{m_previewRect.left, m_previewRect.top, m_previewRect.right + dx, m_previewRect.bottom + dy};
    if (CAlbumThumbnailView* view = m_preview->GetView(); view != nullptr && view->GetSafeHwnd() != nullptr) {
      const RECT now = ChildRectInParent(view);
      // The view keeps its present corner and just changes its size.
      view->MoveWindow(now.left, now.top, preview.right - preview.left, preview.bottom - preview.top, TRUE);
    }
    // The preview learns the new rectangle even when it has no view at the moment.
    m_preview->SetPreviewRect(preview);
  }
}

void CPrintWnd::RegisterFocus() {
  // The art control and the two size panels register as focus pages of their own, separate from
  // this window's page.
  if (m_artControl && m_artControl->GetSafeHwnd() != nullptr) m_artControl->RegisterFocus();
  CGraphFocusManager& focus = GetGraphFocusManager();
  focus.RegisterPage(this, TRUE);
  auto add = [&](CWindow* window, CGraphElement* element) {
    // Controls whose window was not made are left out, so a focus change cannot land on them.
    if (window != nullptr && window->GetSafeHwnd() != nullptr) focus.AddControl(this, window, element);
  };
  auto addButton = [&](const char* name) {
    if (CGraphButton* button = GetButton(name)) add(button, button);
  };
  add(m_printers.get(), m_printers.get());
  for (const char* name : {"Option", "Portrait", "Landscape"}) addButton(name);
  add(m_copies.get(), m_copies.get());
  for (const char* name : {"CopyAdd", "CopyMinus", "Single", "Contact"}) addButton(name);
  add(m_perImage.get(), m_perImage.get());
  for (const char* name : {"NumberAdd", "NumberMinus", "ArtAlbum", "CropToMatch", "ShowInfo", "Back", "Print",
                           "Cancel"}) {
    addButton(name);
  }
  if (m_single && m_single->GetSafeHwnd() != nullptr) m_single->RegisterFocus();
  if (m_contact && m_contact->GetSafeHwnd() != nullptr) m_contact->RegisterFocus();
}
