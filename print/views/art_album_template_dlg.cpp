/*
 * Runs the dialog in which a user makes or changes an album template: name, background picture,
 * photo count and edge style. The constructor reads the slot table; OnInitDialog then builds the
 * controls and loads slot 0, and each later choice in the name list loads another slot through
 * LoadSlot. Background path, edge colour and slot number live in members, while name, count and
 * edge choices are read back from the controls. OnOK checks the input, builds the template with
 * one frame per photo, saves it and selects it in the host's template set.
 */
#include "print/views/art_album_template_dlg.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "browser/tags/icon_set.h"
#include "imaging/codecs/image_files.h"
#include "imaging/codecs/picture_orientation.h"
#include "imaging/model/base_image.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_convert.h"
#include "imaging/settings/path_helpers.h"
#include "library/media_library.h"
#include "library/tree/media_tree.h"
#include "platform/ui/controls/up_down_ctrl.h"
#include "platform/ui/dialogs/standard_dialogs.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/system_colours.h"
#include "platform/win/message_box.h"
#include "print/album/album_host.h"
#include "print/album/album_template.h"
#include "print/album/album_template_set.h"
#include "print/album/template_names.h"
#include "resources/strings/string_table.h"
#include "skin/controls/graph_combo.h"
#include "skin/controls/image_static.h"
#include "skin/pages/graph_text_button.h"
#include "skin/pages/skin_bitmap_painter.h"

namespace {

constexpr SIZE kDialogSize{380, 262};
constexpr char kDialogCaption[] = "Art Album Template";
// The framework's message of a number outside its range.
constexpr char kRangeMessage[] = "Please enter an integer between 1 and 9.";
constexpr std::size_t kNameMaxChars = 64;

// The controls' places in the dialog.
constexpr RECT kNameRect{90, 10, 268, 32};
constexpr RECT kImportRect{90, 42, 178, 64};
constexpr RECT kPreviewRect{196, 42, 368, 170};
constexpr RECT kCountRect{90, 76, 124, 98};
constexpr RECT kSpinRect{124, 76, 140, 98};
constexpr RECT kFrameCheckRect{12, 108, 180, 126};
constexpr RECT kShapeRect{90, 132, 186, 154};
constexpr RECT kSoftRect{90, 162, 176, 180};
constexpr RECT kColorRect{90, 186, 148, 204};
constexpr RECT kColorButtonRect{152, 184, 186, 206};
constexpr RECT kOkRect{196, 224, 278, 250};
constexpr RECT kCancelRect{286, 224, 368, 250};

// Strips leading spaces only. OnOK uses it just to see whether a name is blank: "   " gives an
// empty string.
std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first);
}

// The first characters of a UTF-8 text, never splitting one.
std::string FirstChars(const std::string& text, std::size_t count) {
  // The lead byte tells the length of a character: 0xC3 >> 5 is 6, so two bytes; 0xE2 >> 4 is 14,
  // so three. A byte that is no valid lead counts as one character, so the loop always advances.
  std::size_t i = 0, chars = 0;
  while (i < text.size() && chars < count) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const std::size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    i += length;
    ++chars;
  }
  // A sequence cut short at the end of the text can carry i past its size.
  return text.substr(0, std::min(i, text.size()));
}

}  // namespace

// ---- the photo count edit ---------------------------------------------------------------------

LRESULT CPhotoCountEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The edit handles the message first, so that ApplyLimits sees the text as it is after the key.
  const LRESULT result = CEdit::WindowProc(message, wParam, lParam);
  // Delete produces no WM_CHAR, so it has to be caught as a key press.
  const bool edited = message == WM_CHAR || message == WM_KILLFOCUS ||
                      (message == WM_KEYDOWN && (wParam == VK_BACK || wParam == VK_SPACE || wParam == VK_DELETE));
  if (edited) ApplyLimits();
  return result;
}

void CPhotoCountEdit::ApplyLimits() {
  if (m_owner == nullptr || GetSafeHwnd() == nullptr) return;
  // Empty text reads as 0 and so shows the minimum.
  const int value = std::atoi(GetText().c_str());
  const int clamped = m_owner->ClampPhotoCount(value);
  // The text is written only when the value changes, so "05" stays as typed while 5 is within the
  // limits.
  if (clamped != value) SetText(std::to_string(clamped));
}

// ---- the dialog ---------------------------------------------------------------------------------

CArtAlbumTemplateDlg::CArtAlbumTemplateDlg(ArtAlbumTemplateServices services)
    : CDialogBase(IDD_ART_ALBUM_TEMPLATE, kDialogCaption, kDialogSize),
      m_services(std::move(services)),
      m_editTemplate(std::make_unique<CAlbumTemplate>()) {
  std::fill(std::begin(m_customColors), std::end(m_customColors), 0xFFFFFF);
  // ConfigFile works from m_services, which the initializer list has filled by now; the parameter
  // itself has been moved from.
  m_slots = ReadUserTemplateSlots(ConfigFile());
}

CArtAlbumTemplateDlg::~CArtAlbumTemplateDlg() {
  // The window goes first, while the members that its messages may still reach exist.
  DestroyWindow();
  m_preview.reset();
  m_editTemplate.reset();
}

// An explicit file in the services wins over the path of the host's template set. With neither,
// the result is empty.
std::string CArtAlbumTemplateDlg::ConfigFile() const {
  if (!m_services.configFile.empty()) return m_services.configFile;
  CAlbumTemplateSet* set = m_services.host != nullptr ? m_services.host->GetAlbumConfig() : nullptr;
  return set != nullptr ? set->GetPath() : std::string();
}

// Null when the id has no control or the control is not a CButton; Checked then answers false and
// SetChecked does nothing.
CButton* CArtAlbumTemplateDlg::GetButton(UINT id) const { return dynamic_cast<CButton*>(GetDlgItem(id)); }

bool CArtAlbumTemplateDlg::Checked(UINT id) const {
  CButton* button = GetButton(id);
  return button != nullptr && button->GetCheck() != FALSE;
}

void CArtAlbumTemplateDlg::SetChecked(UINT id, bool checked) {
  if (CButton* button = GetButton(id)) button->SetCheck(checked ? TRUE : FALSE);
}

void CArtAlbumTemplateDlg::Enable(UINT id, bool enabled) {
  if (CWindow* control = GetDlgItem(id)) control->EnableWindow(enabled ? TRUE : FALSE);
}

void CArtAlbumTemplateDlg::Message(UINT stringId, UINT type) {
  MessageBox(GetSafeHwnd(), LoadResString(stringId), {}, MB_OK | type);
}

// Must run once, before anything that fills or reads the controls. Controls that the code works
// with directly get their own members; the labels, plain buttons and check boxes are kept alive in
// m_others and, where needed, found again by id.
void CArtAlbumTemplateDlg::MakeControls() {
  auto label = [this](const char* text, const RECT& rect) {
    auto control = std::make_unique<CStaticText>();
    control->Create(this, WS_CHILD | WS_VISIBLE, rect, 0, text);
    m_others.push_back(std::move(control));
  };
  auto button = [this](const char* text, DWORD style, const RECT& rect, UINT id) {
    auto control = std::make_unique<CButton>();
    control->Create(this, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, rect, id, text);
    m_others.push_back(std::move(control));
  };
  label("Name:", RECT{12, 14, 86, 30});
  label("Template", RECT{272, 14, 368, 30});
  label("Background:", RECT{12, 46, 86, 62});
  label("Photo number:", RECT{12, 80, 86, 96});
  label("Shape:", RECT{24, 136, 86, 152});
  label("Material:", RECT{24, 164, 86, 180});

  m_nameCombo = std::make_unique<CGraphCombo>(IDC_TEMPLATE_NAME);
  // CBS_DROPDOWN gives the list an edit field, so a new name can be typed. The shape list below is
  // CBS_DROPDOWNLIST and allows listed entries only.
  m_nameCombo->CreateAt(this, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWN | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                        kNameRect, IDC_TEMPLATE_NAME);
  if (CEdit* field = m_nameCombo->GetEdit()) field->SetLimitText(static_cast<int>(kNameMaxChars));
  button("Import...", BS_PUSHBUTTON, kImportRect, IDC_TEMPLATE_IMPORT);
  auto previewPlace = std::make_unique<CStaticText>();
  // Created without WS_VISIBLE: it only marks the place around which OnPaint draws the frame. The
  // visible picture is a separate control that MakePreview puts on the same rectangle.
  previewPlace->Create(this, WS_CHILD, kPreviewRect, IDC_TEMPLATE_PREVIEW, "");
  m_others.push_back(std::move(previewPlace));

  m_countEdit = std::make_unique<CPhotoCountEdit>();
  m_countEdit->Create(this, WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_NUMBER, kCountRect, IDC_TEMPLATE_PHOTO_COUNT);
  m_spin = std::make_unique<CUpDownCtrl>();
  m_spin->Create(this, WS_CHILD | WS_VISIBLE, kSpinRect, IDC_TEMPLATE_PHOTO_SPIN);

  button("Thumbnail frame", BS_AUTOCHECKBOX, kFrameCheckRect, IDC_TEMPLATE_THUMB_FRAME);
  m_shapeCombo = std::make_unique<CGraphCombo>(IDC_TEMPLATE_SHAPE);
  m_shapeCombo->CreateAt(this, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                         kShapeRect, IDC_TEMPLATE_SHAPE);
  button("Soft edge", BS_AUTOCHECKBOX, kSoftRect, IDC_TEMPLATE_SOFT_EDGE);
  button("Color", BS_AUTOCHECKBOX, kColorRect, IDC_TEMPLATE_COLOR);
  m_colorButton = std::make_unique<CGraphTextButton>(static_cast<int>(IDC_TEMPLATE_COLOR_BUTTON));
  m_colorButton->Create(this, "", WS_VISIBLE | WS_TABSTOP, kColorButtonRect, IDC_TEMPLATE_COLOR_BUTTON);
  m_colorButton->SetTextMode(FALSE);
  button("OK", BS_DEFPUSHBUTTON, kOkRect, IDOK);
  button("Cancel", BS_PUSHBUTTON, kCancelRect, IDCANCEL);
}

BOOL CArtAlbumTemplateDlg::OnInitDialog() {
  CDialogBase::OnInitDialog();
  MakeControls();
  FillNameCombo();
  m_nameCombo->SetCurSel(0);
  // m_slot, the list's selection and the loaded slot have to agree, because OnOK passes m_slot to
  // the save.
  m_slot = 0;
  LoadSlot(0);
  m_nameCombo->SetFocus();
  // FALSE tells the dialog manager that the focus is already set and must stay on the name.
  return FALSE;
}

// The position of an entry in the list is used as its slot number, so the entries must be added in
// the order they are returned.
void CArtAlbumTemplateDlg::FillNameCombo() {
  const std::string file = ConfigFile();
  const std::vector<std::string> entries = ListUserTemplateEntries(
      m_slots, [&file](int n) { return ReadUserTemplateName(file, n); }, LoadResString(IDS_TEMPLATE_USER_DEFINED));
  m_nameCombo->ResetContent();
  for (const std::string& entry : entries) m_nameCombo->AddItem(nullptr, entry);
}

// Creates the picture control on first use and does nothing afterwards, so every path that needs
// it can call this.
void CArtAlbumTemplateDlg::MakePreview() {
  if (m_preview) return;
  m_preview = std::make_unique<CImageStatic>();
  m_preview->SetFrameWidth(1);
  m_preview->SetFrame(TRUE);
  m_preview->SetBkColor(GetSysColor(COLOR_BTNFACE));
  m_preview->Create(this, WS_CHILD | WS_VISIBLE, kPreviewRect, 0, "");
}

void CArtAlbumTemplateDlg::ShowBackground(const std::string& path) {
  MakePreview();
  const RECT inner = m_preview->GetInnerRect();
  // The picture is loaded for the size of the control's inner area, with at least 1 x 1 asked for.
  // An empty path gives a null image.
  std::unique_ptr<CBaseImage> picture =
      path.empty() ? nullptr
                   : LoadUprightImageFile(path.c_str(), std::max<int>(1, inner.right - inner.left),
                                          std::max<int>(1, inner.bottom - inner.top), 32, true);
  // release() gives up ownership here, so the control has to take care of the picture from now on.
  m_preview->SetImage(picture.release(), TRUE);
  m_preview->Invalidate(FALSE);
}

void CArtAlbumTemplateDlg::ShowPhotoCount(int count) {
  // ApplyLimits does nothing while the edit has no owner, so the limits work on typed text only
  // once this has run.
  m_countEdit->SetOwner(this);
  m_countEdit->SetLimitText(2);
  m_countEdit->SetText(std::to_string(count));
  m_spin->SetRange(m_photoCountMin, m_photoCountMax);
  m_spin->SetBase(10);
  m_spin->SetPos(count);
}

// Takes the shape names from the services' callback if there is one, otherwise from the host's
// icon folder; with neither the list stays empty. The selection is lost, so callers set it again
// afterwards.
int CArtAlbumTemplateDlg::FillEdgeCombo() {
  std::vector<std::string> names;
  if (m_services.edgeShapes) {
    names = m_services.edgeShapes();
  } else if (m_services.host != nullptr) {
    const IconSet set = LoadIconSet(CombinePath(m_services.host->GetModuleFilePath(""), "Icons"), "Edge", false);
    // A null icon still adds an empty name, which keeps the positions in names equal to the shape
    // indexes.
    for (const auto& entry : set) names.push_back(entry ? entry->m_name : std::string());
  }
  m_shapeCombo->ResetContent();
  // Must be set before the loop and before any later conversion between list entries and shape
  // indexes, since both depend on the count.
  m_shapeCount = static_cast<int>(names.size());
  for (int entry = 0; entry < EdgeShapeEntryCount(m_shapeCount); ++entry) {
    const std::string& name = names[static_cast<std::size_t>(EdgeShapeIndexOfEntry(entry, m_shapeCount))];
    m_shapeCombo->AddItem(nullptr, TemplateDisplayName(name, [](int id) { return LoadResString(static_cast<UINT>(id)); }));
  }
  return m_shapeCount;
}

// Shows the template of slot n in the controls. A slot outside the listed user templates, or one
// that cannot be read, ends in ResetControls instead.
void CArtAlbumTemplateDlg::LoadSlot(int n) {
  std::unique_ptr<CAlbumTemplate> loaded;
  if (n >= 0 && n < kUserTemplateSlots && m_slots.HasListedUserTemplates() && n < m_slots.UserCount()) {
    // User templates follow one another from userDefineStart: with a start of 20, slot 2 is
    // template 22. OnOK computes the index in the same way.
    const int index = m_slots.userDefineStart + n;
    CAlbumTemplateSet* set = m_services.host != nullptr ? m_services.host->GetAlbumConfig() : nullptr;
    // The host's set serves only when it reads the same file as this dialog; otherwise the
    // template is read straight from ConfigFile.
    if (set != nullptr && set->GetPath() == ConfigFile()) {
      loaded = set->LoadTemplate(index);
    } else {
      loaded = std::make_unique<CAlbumTemplate>();
      if (loaded->Read(ConfigFile(), index) == 0) loaded.reset();
    }
  }
  if (!loaded) {
    ResetControls();
    return;
  }
  MakePreview();
  ShowBackground(loaded->Background);
  m_backgroundPath = loaded->Background;
  const int count = loaded->MediaNumber;
  if (count < 1) {
    // Nothing to lay out: the edge controls keep what they show.
    ShowPhotoCount(count);
    m_photoCount = count;
    Invalidate(FALSE);
    return;
  }
  // The count is at least 1 here, so only the upper limit is left to apply.
  m_photoCount = std::min(count, m_photoCountMax);
  ShowPhotoCount(m_photoCount);
  // The first frame stands for all, as OnOK gives every frame the same style and colour. A
  // template without frames counts as having no edge and leaves the colour as it was.
  const CAlbumFrame* first = loaded->GetFrame(0);
  const int style = first != nullptr ? first->edgeStyle : kEdgeStyleNone;
  // The template stores 0xRRGGBB, while the colour dialog and the button use the GDI order:
  // 0x2BD0FF becomes 0xFFD02B.
  if (first != nullptr) m_edgeColor = SwapRedBlue(static_cast<DWORD>(first->edgeColor) & 0xFFFFFF);
  m_colorButton->SetBackgroundColor(m_edgeColor);
  m_colorButton->Invalidate(FALSE);
  FillEdgeCombo();
  // The low byte of the style is the shape index. The list must be filled first, because the
  // conversion to an entry needs m_shapeCount.
  m_shapeCombo->SetCurSel(EdgeShapeEntryOfIndex(style & 0xFF, m_shapeCount));
  if ((style & kEdgeStyleSoft) != 0) {
    SetChecked(IDC_TEMPLATE_THUMB_FRAME, true);
    SetChecked(IDC_TEMPLATE_SOFT_EDGE, true);
    SetChecked(IDC_TEMPLATE_COLOR, false);
    Enable(IDC_TEMPLATE_SOFT_EDGE, true);
    Enable(IDC_TEMPLATE_COLOR, true);
    Enable(IDC_TEMPLATE_SHAPE, true);
    Enable(IDC_TEMPLATE_COLOR_BUTTON, false);
  } else {
    const bool frame = (style & kEdgeStyleNone) == 0;
    SetChecked(IDC_TEMPLATE_THUMB_FRAME, frame);
    SetChecked(IDC_TEMPLATE_SOFT_EDGE, false);
    // Color is checked even without a frame, so a material is already chosen when the user turns
    // the frame on.
    SetChecked(IDC_TEMPLATE_COLOR, true);
    Enable(IDC_TEMPLATE_SOFT_EDGE, frame);
    Enable(IDC_TEMPLATE_COLOR, frame);
    Enable(IDC_TEMPLATE_COLOR_BUTTON, frame);
    Enable(IDC_TEMPLATE_SHAPE, frame);
  }
  Invalidate(FALSE);
}

// Shows a slot that has no template to load: no frame, the first shape, and the edge colour and
// photo count as the members hold them.
void CArtAlbumTemplateDlg::ResetControls() {
  MakePreview();
  m_colorButton->SetBackgroundColor(m_edgeColor);
  m_colorButton->Invalidate(FALSE);
  ShowPhotoCount(m_photoCount);
  SetChecked(IDC_TEMPLATE_THUMB_FRAME, false);
  // Reads the check box just cleared, so it must follow that line; it disables all the edge
  // controls.
  OnThumbFrame();
  FillEdgeCombo();
  m_shapeCombo->SetCurSel(0);
}

int CArtAlbumTemplateDlg::GetEdgeStyleFromControls() const {
  // GetCurSel is negative without a selection; the first entry is taken then.
  const int entry = std::max(m_shapeCombo ? m_shapeCombo->GetCurSel() : 0, 0);
  return BuildUserEdgeStyle(Checked(IDC_TEMPLATE_THUMB_FRAME), Checked(IDC_TEMPLATE_COLOR),
                            Checked(IDC_TEMPLATE_SOFT_EDGE), EdgeShapeIndexOfEntry(entry, m_shapeCount));
}

// ---- the controls that depend on each other -----------------------------------------------------

void CArtAlbumTemplateDlg::EnableEdgeControls(bool frame, bool colour) {
  Enable(IDC_TEMPLATE_SOFT_EDGE, frame);
  Enable(IDC_TEMPLATE_COLOR, frame);
  Enable(IDC_TEMPLATE_SHAPE, frame);
  // Only the colour material uses a colour, so the button also stays disabled with a frame whose
  // edge is soft.
  Enable(IDC_TEMPLATE_COLOR_BUTTON, frame && colour);
}

void CArtAlbumTemplateDlg::OnThumbFrame() {
  EnableEdgeControls(Checked(IDC_TEMPLATE_THUMB_FRAME), Checked(IDC_TEMPLATE_COLOR));
}

// A BS_AUTOCHECKBOX has already toggled when its click arrives, so clicking a checked Color box
// shows up here as unchecked.
void CArtAlbumTemplateDlg::OnColor() {
  // The two materials are one choice: a click on either leaves exactly one
  // of them checked.
  if (!Checked(IDC_TEMPLATE_COLOR)) SetChecked(IDC_TEMPLATE_COLOR, true);
  SetChecked(IDC_TEMPLATE_SOFT_EDGE, false);
  Enable(IDC_TEMPLATE_COLOR_BUTTON, true);
  Enable(IDC_TEMPLATE_SHAPE, true);
}

// The counterpart of OnColor: checks its own box again if the click cleared it, clears the other,
// and disables the colour button.
void CArtAlbumTemplateDlg::OnSoftEdge() {
  if (!Checked(IDC_TEMPLATE_SOFT_EDGE)) SetChecked(IDC_TEMPLATE_SOFT_EDGE, true);
  SetChecked(IDC_TEMPLATE_COLOR, false);
  Enable(IDC_TEMPLATE_COLOR_BUTTON, false);
}

void CArtAlbumTemplateDlg::OnColorButton() {
  CHOOSECOLOR choose;
  choose.hwndOwner = GetSafeHwnd();
  choose.Flags = CC_RGBINIT | CC_ANYCOLOR;
  choose.lpCustColors = m_customColors;
  // CC_RGBINIT makes the colour dialog open on this value. A cancelled dialog leaves m_edgeColor
  // alone.
  choose.rgbResult = m_edgeColor;
  if (!ChooseColor(&choose)) return;
  m_edgeColor = choose.rgbResult;
  m_colorButton->SetBackgroundColor(m_edgeColor);
  m_colorButton->Invalidate(FALSE);
}

// Remembers the path of the chosen picture and previews it; the template receives the path only in
// OnOK. Cancelling keeps the earlier background.
void CArtAlbumTemplateDlg::OnImport() {
  OpenFileNameOptions options;
  options.owner = GetSafeHwnd();
  options.title = LoadResString(IDS_TEMPLATE_SELECT_IMAGE);
  options.filters = {{LoadResString(IDS_TEMPLATE_IMAGE_FILE), {"*.jpg"}}};
  options.fileMustExist = true;
  std::vector<std::string> paths;
  if (!ShowOpenFileNameDialog(options, paths) || paths.empty()) return;
  m_backgroundPath = paths.front().substr(0, 259);
  ShowBackground(m_backgroundPath);
}

// Steps from the text in the edit, which the user may have changed since the last step. The size
// of delta does not matter, only its sign: text 4 with a delta of 3 gives 5, held within the
// limits.
void CArtAlbumTemplateDlg::OnDeltaPos(int delta) {
  const std::string text = m_countEdit->GetText();
  const int value = std::atoi(text.c_str());
  // A number out of range is reported and left for the user to correct, without taking the step.
  if (value < m_photoCountMin || value > m_photoCountMax) {
    MessageBox(GetSafeHwnd(), kRangeMessage, {}, MB_OK | MB_ICONEXCLAMATION);
    m_countEdit->SetFocus();
    return;
  }
  m_photoCount = ClampPhotoCount(value + (delta < 1 ? -1 : 1));
  m_countEdit->SetText(std::to_string(m_photoCount));
}

// ---- commands ---------------------------------------------------------------------------------

BOOL CArtAlbumTemplateDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam), code = HIWORD(wParam);
  switch (id) {
    case IDC_TEMPLATE_NAME:
      // Only choosing an entry loads a slot. Typing in the field leaves m_slot and the other
      // controls alone, so a template can be given a new name.
      if (code == CBN_SELCHANGE) {
        m_slot = m_nameCombo->GetCurSel();
        LoadSlot(m_slot);
      }
      return TRUE;
    case IDC_TEMPLATE_SHAPE: return TRUE;
    case IDC_TEMPLATE_IMPORT: OnImport(); return TRUE;
    case IDC_TEMPLATE_COLOR_BUTTON: OnColorButton(); return TRUE;
    case IDC_TEMPLATE_COLOR: OnColor(); return TRUE;
    case IDC_TEMPLATE_SOFT_EDGE: OnSoftEdge(); return TRUE;
    case IDC_TEMPLATE_THUMB_FRAME: OnThumbFrame(); return TRUE;
    default: return CDialogBase::OnCommand(wParam, lParam);
  }
}

LRESULT CArtAlbumTemplateDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY && lParam != 0) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header->code == UDN_DELTAPOS && header->idFrom == IDC_TEMPLATE_PHOTO_SPIN) {
      // NMUPDOWN begins with an NMHDR, so the cast is valid once code and sender are checked.
      OnDeltaPos(reinterpret_cast<const NMUPDOWN*>(lParam)->iDelta);
      return 0;
    }
  }
  return CDialogBase::WindowProc(message, wParam, lParam);
}

// The frame is drawn after the base class has painted, or the background would cover it. Nothing
// is drawn before the preview control exists.
void CArtAlbumTemplateDlg::OnPaint(CDC& dc) {
  CDialogBase::OnPaint(dc);
  if (!m_preview) return;
  RECT place{};
  if (!GetDlgItemRect(IDC_TEMPLATE_PREVIEW, &place)) return;
  DrawGradientFrame(dc, place, kTemplatePreviewFrameWidth, kTemplatePreviewFrameInner, kTemplatePreviewFrameOuter,
                    false);
}

// Each failed check or save returns without EndDialog, so the dialog stays open with the user's
// input.
void CArtAlbumTemplateDlg::OnOK() {
  if (!m_editTemplate) return;
  // With an error code, is_regular_file returns false for a path it cannot query instead of
  // throwing.
  std::error_code error;
  if (m_backgroundPath.empty() || !std::filesystem::is_regular_file(m_backgroundPath, error)) {
    Message(IDS_TEMPLATE_NO_BACKGROUND, MB_ICONEXCLAMATION);
    return;
  }
  const std::string name = FirstChars(m_nameCombo->GetWindowText(), kNameMaxChars);
  // Only the test uses the trimmed text; the name is saved with its leading spaces.
  if (Trimmed(name).empty()) {
    Message(IDS_TEMPLATE_NO_NAME, 0);
    m_nameCombo->SetFocus();
    return;
  }
  CAlbumTemplate& t = *m_editTemplate;
  // After a failed save the template still holds its frames, so another OK has to start from none.
  t.frames.RemoveAll();
  t.SetName(name);
  t.SetBackground(m_backgroundPath);
  // Read from the edit, because typing a number does not update m_photoCount.
  t.MediaNumber = ClampPhotoCount(std::atoi(m_countEdit->GetText().c_str()));
  t.Width = kUserTemplateWidth;
  t.Height = kUserTemplateHeight;
  t.FieldNumber = 0;
  t.TextStyle = 0;
  const int style = GetEdgeStyleFromControls();
  for (int i = 0; i < t.MediaNumber; ++i) {
    auto frame = std::make_unique<CAlbumFrame>();
    frame->edgeStyle = style;
    // Back to the stored order, the reverse of LoadSlot: 0xFFD02B becomes 0x2BD0FF.
    frame->edgeColor = static_cast<std::int32_t>(SwapRedBlue(m_edgeColor) & 0xFFFFFF);
    frame->alignment = 1;
    // The cell depends on the total as well as on i, so MediaNumber must be final before the loop.
    frame->frameRect = UserTemplateGridCell(t.MediaNumber, i, kUserTemplateWidth, kUserTemplateHeight);
    frame->SetImageArea(1, 15);
    frame->LayoutTextLines(1, 15);
    t.frames.SetAtGrow(std::move(frame), -1);
  }
  UserTemplateSave save;
  if (!SaveUserTemplate(ConfigFile(), t, &m_slots, m_slot, &save)) {
    Message(IDS_TEMPLATE_SAVE_FAILED, MB_ICONEXCLAMATION);
    return;
  }
  if (CAlbumTemplateSet* set = m_services.host != nullptr ? m_services.host->GetAlbumConfig() : nullptr) {
    set->Reload();
    // Uses the slot reported by the save rather than m_slot. The set is reloaded first, so that it
    // knows the template this index refers to.
    set->CurrentTemplate = m_slots.userDefineStart + save.slot;
  }
  if (CMediaLibrary* library = m_services.host != nullptr ? m_services.host->GetMediaLibrary() : nullptr) {
    if (CMediaTree* tree = library->GetMediaTree()) tree->SetCurrentLayout(style);
  }
  EndDialog(IDOK);
}
