/*
 * Adds a background picture for the disc menu to the shared summary tab. The path lives in
 * m_imagePath, which the constructor takes from the HighMAT document or from the default; OnBrowse
 * replaces it and passes it on to the document, the edit and the preview. The base class drives
 * the rest: its first summary calls MakePathEdit, and its paint loop calls OptionText,
 * PaintPreview and PaintTips. Text typed into the edit is not read back here, so only Browse
 * changes the picture.
 */
#include "burning/pages/subpages/highmat_general_page.h"

#include <QImage>

#include "burning/manager/dialogs/context_menu_edit.h"
#include "burning/project/burn_project.h"
#include "burning/project/highmat_document.h"
#include "platform/shell/shell_pidl.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "platform/win/message_box.h"
#include "resources/strings/string_table.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"

namespace {

// Runs while the base class is being constructed, before the page has any members, hence a free
// function with a static table.
const GraphControlRow* HighMatGeneralTable() {
  static std::vector<GraphControlRow> table;
  std::vector<GraphControlSpec> rows = CGeneralPage::CommonRows();
  rows.push_back({"Info2", 3, 0, 0, 0, 0, 0});
  rows.push_back({"Browse", 0, CCreateHighMATGeneral::kBrowseId, 0, 0, 0, 0});
  for (const char* name : {"Rect_BkImage", "Rect_BkImageEdit", "Rect_Preview", "Rect_Tips"}) {
    rows.push_back({name, 4, 0, 0, 0, 0, 0});
  }
  return MakeSubPageTable(table, rows);
}

// Gives null when the project's document is missing or of another class, so callers have to test
// the result.
CHighMATDocument* DocumentOf(CBurnProject& project) {
  return dynamic_cast<CHighMATDocument*>(project.GetHighMatDocument());
}

}  // namespace

CCreateHighMATGeneral::CCreateHighMATGeneral(CBurnProject& project, std::string programFolder)
    : CGeneralPage("CreateHighMATGeneral", HighMatGeneralTable(), project, kTypeText, kOrderHighMat),
      m_programFolder(std::move(programFolder)) {
  m_tipFont = SubPageFont(-11, 0);
  // Needs m_programFolder, which the initializer list has set by now. The default also stays when
  // the project has no HighMAT document.
  m_imagePath = GetDefaultImagePath();
  // The user's image stays: only a document without one gets the default.
  if (CHighMATDocument* document = DocumentOf(m_project)) {
    if (!document->GetBackgroundImage().empty()) {
      m_imagePath = document->GetBackgroundImage();
    } else {
      // Stored at once, so that page and document agree even if Browse is never used.
      document->SetBackgroundImage(m_imagePath);
    }
  }
}

// The edit goes before its parent window, and both go while the members still exist.
CCreateHighMATGeneral::~CCreateHighMATGeneral() {
  if (m_imageEdit && m_imageEdit->GetSafeHwnd() != nullptr) m_imageEdit->DestroyWindow();
  DestroyWindow();
}

std::string CCreateHighMATGeneral::GetDefaultImagePath() const {
  return PathJoin(PathJoin(m_programFolder, "HighMATBKImage"), "HighBK.jpg");
}

// Leaves m_imageEdit null when the skin lacks the rectangle, and an object without a window when
// creation fails. That is why the other methods test both the pointer and the handle.
void CCreateHighMATGeneral::MakePathEdit() {
  RECT rect{};
  if (!GetLayout().FindRect("Rect_BkImageEdit", &rect)) return;
  m_imageEdit = std::make_unique<CContextMenuEdit>();
  if (!m_imageEdit->CreateAt(this, WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, rect, 0)) return;
  m_imageEdit->SetFont(m_normalFont);
  m_imageEdit->SetWindowText(m_imagePath);
}

std::string CCreateHighMATGeneral::OptionText(DrawItem item) const {
  return item == kBkImage ? LoadResString(kBkImageText) : std::string();
}

BOOL CCreateHighMATGeneral::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == kBrowseId) {
    OnBrowse();
    return TRUE;
  }
  return CGeneralPage::OnCommand(wParam, lParam);
}

void CCreateHighMATGeneral::OnBrowse() {
  SubPageFileRequest request;
  request.filter = LoadResString(kFilterText);
  request.defaultExtension = "*.jpg";
  std::string path;
  if (!m_chooser || !m_chooser(request, &path)) return;
  if (CShellPidl(path, nullptr).GetPath().empty()) {
    MessageBox(GetSafeHwnd(), LoadResString(kRefusedText), {}, MB_OK | MB_ICONINFORMATION);
    return;
  }
  // An empty path that gets this far keeps the earlier picture, which is then handed on again.
  if (!path.empty()) m_imagePath = path;
  if (CHighMATDocument* document = DocumentOf(m_project)) document->SetBackgroundImage(m_imagePath);
  if (m_imageEdit && m_imageEdit->GetSafeHwnd() != nullptr) m_imageEdit->SetWindowText(m_imagePath);
  RECT preview{};
  // Erasing matters: PaintPreview draws nothing for a file it can't read, and the old picture
  // would otherwise stay.
  if (GetLayout().FindRect("Rect_Preview", &preview) && GetSafeHwnd() != nullptr) InvalidateRect(&preview, TRUE);
}

void CCreateHighMATGeneral::PaintPreview(CDC& dc, const RECT& rect) {
  // Read at every paint; the whole picture stretched to the rectangle.
  QImage image(QString::fromStdString(m_imagePath));
  if (image.isNull()) return;
  // Four bytes per pixel match the 32-bit DIB described below and leave no padding between rows.
  image = image.convertToFormat(QImage::Format_RGB32);
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = image.width();
  // A 1024 by 768 picture gets biHeight -768, while the source height passed to StretchDIBits
  // stays 768. A positive value would show it upside down.
  header.biHeight = -image.height();  // rows top-down
  header.biPlanes = 1;
  header.biBitCount = 32;
  const int oldMode = dc.SetStretchBltMode(HALFTONE);
  dc.StretchDIBits(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, 0, 0, image.width(),
                   image.height(), image.constBits(), header, {}, DIB_RGB_COLORS, SRCCOPY);
  dc.SetStretchBltMode(oldMode);
}

// Selects its own font and puts the caller's back before that font is deleted, since the paint
// loop goes on using the device context.
void CCreateHighMATGeneral::PaintTips(CDC& dc, const RECT& rect) {
  std::unique_ptr<CFont> tip = CFont::CreateFontIndirect(m_tipFont);
  CFont* old = tip ? dc.SelectObject(tip.get()) : nullptr;
  dc.SetTextColor(m_labelColour);
  RECT area = rect;
  dc.DrawText(LoadResString(kTipText), &area, DT_END_ELLIPSIS);
  if (old != nullptr) dc.SelectObject(old);
}

// The page is registered before its controls; an edit without a window or a button the skin lacks
// is left out.
void CCreateHighMATGeneral::RegisterFocus() {
  CGraphFocusManager& focus = GetGraphFocusManager();
  focus.RegisterPage(this, TRUE);
  if (m_imageEdit && m_imageEdit->GetSafeHwnd() != nullptr) focus.AddControl(this, m_imageEdit.get(), m_imageEdit.get());
  if (CWindow* button = GetLayout().FindButton("Browse")) {
    focus.AddControl(this, button, GetLayout().FindButtonElement("Browse"));
  }
}
