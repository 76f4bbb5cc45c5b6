/*
 * Shows the properties of one media on four pages and writes back the texts the user changed on
 * the Caption page. The sheet hands the media to its pages before any window is made, and each
 * page fills itself in OnInitDialog. On OK the sheet copies the Caption boxes into that page, and
 * ShowMediaProperties applies the differences to the library after the dialog has ended, telling
 * the host what to refresh.
 */
#include "browser/dialogs/properties/media_property_sheet.h"

#include <exception>

#include "browser/dialogs/properties/keyword_list.h"
#include "imaging/core/stream.h"
#include "platform/win/trace_file.h"
#include "library/items/image_item.h"
#include "library/media_id.h"
#include "library/media_library.h"
#include "library/storage/media_kind.h"
#include "library/storage/media_table.h"
#include "library/storage/tag_table.h"
#include "platform/ui/controls/edit.h"
#include "platform/win/text.h"
#include "skin/controls/date_time_edit.h"
#include "skin/pages/skin_resources.h"

namespace {

constexpr SIZE kPageSize{380, 270};
constexpr int kLabelWidth = 110;
constexpr int kRowHeight = 22;
constexpr int kRowGap = 10;
constexpr int kCaptionLimit = 255;
constexpr UINT kNoMetadata = 12720;
// The Exif text shown at most (cut at a UTF-8 boundary): far more than a
// picture's tags need, small enough for one static.
constexpr std::size_t kExifTextLimit = 64 * 1024;

// Gives -1 when there is no library or tag table. Callers need no check of their own: FieldText
// turns a negative field into an empty text, and SetTagFieldText refuses it.
int SlotField(const CMediaLibrary* library, int slot) {
  const CTagTable* tags = library != nullptr ? library->GetTagTable() : nullptr;
  return tags != nullptr ? tags->GetFieldIndexBySlot(slot) : -1;
}

}  // namespace

// ---- the page base ---------------------------------------------------------------------

CMediaPropertyPage::CMediaPropertyPage(UINT templateId, std::string_view title, CMediaLibrary* library)
    : CPropertyPage(templateId, title, kPageSize), m_library(library) {}

CMediaPropertyPage::~CMediaPropertyPage() { DestroyWindow(); }

// Gives null for an id that MakeBoxes was not asked for, and for every id before MakeBoxes has
// run.
CEdit* CMediaPropertyPage::GetBox(UINT id) const {
  for (const auto& [boxId, edit] : m_boxes) {
    if (boxId == id) return edit;
  }
  return nullptr;
}

// Lays the rows out from top to bottom. A single line takes 22 plus a gap of 10, so rows start at
// 12, 44, 76 and so on; a multiline box is 66 high. The Caption page's last box thus runs from 140
// to 206, inside the page height of 270.
void CMediaPropertyPage::MakeBoxes(const std::vector<BoxSpec>& boxes) {
  m_controls.clear();
  // m_boxes holds plain pointers to edits that m_controls owns, so both are emptied together;
  // otherwise GetBox could return a destroyed edit.
  m_boxes.clear();
  int top = 12;
  for (const BoxSpec& spec : boxes) {
    const int height = spec.multiline ? kRowHeight * 3 : kRowHeight;
    auto label = std::make_unique<CStaticText>();
    label->Create(this, WS_CHILD | WS_VISIBLE, RECT{12, top + 3, 12 + kLabelWidth, top + 19}, 0, spec.label);
    m_controls.push_back(std::move(label));
    std::unique_ptr<CEdit> edit;
    // 1293 is the Time box of the Caption page, the one box here that needs a date and time edit.
    if (spec.id == 1293) {
      edit = std::make_unique<CDateTimeEdit>();
    } else {
      edit = std::make_unique<CEdit>();
    }
    DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
    if (!spec.editable) style |= ES_READONLY;
    edit->Create(this, style, RECT{12 + kLabelWidth, top, kPageSize.cx - 12, top + height}, spec.id, "");
    m_boxes.emplace_back(spec.id, edit.get());
    m_controls.push_back(std::move(edit));
    top += height + kRowGap;
  }
}

std::string CMediaPropertyPage::FieldText(int field, int form) const {
  // With no library, no media or no such field the box stays empty, the same as for a field
  // without a text.
  if (m_library == nullptr || m_media < 0 || field < 0) return {};
  return m_library->GetFieldText(m_media, field, form).value_or("");
}

// ---- File Information ----------------------------------------------------------------------

CMediaFileInformationPage::CMediaFileInformationPage(CMediaLibrary* library)
    : CMediaPropertyPage(IDD_MEDIA_FILE_INFORMATION, "File Information", library) {}

BOOL CMediaFileInformationPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  // The sixth box is labelled "Description:" in every language of the page
  // but shows the resolution.
  MakeBoxes({{1292, "File Path:", false, false},
             {1345, "File Name:", false, false},
             {1346, "File Size:", false, false},
             {1347, "Created:", false, false},
             {1348, "Modified:", false, false},
             {1270, "Description:", false, false}});
  if (m_media < 0) return TRUE;
  const struct {
    UINT id;
    int field;
  } fields[] = {{1292, 257}, {1345, 256}, {1346, 258}, {1347, kFieldCreated}, {1348, kFieldModified},
                {1270, kFieldResolution}};
  // GetBox's result is used unchecked, so an id in this table must also be in the MakeBoxes list
  // above.
  for (const auto& f : fields) GetBox(f.id)->SetText(FieldText(f.field, 0));
  return TRUE;
}

// ---- Photo Details -------------------------------------------------------------------------

CMediaBriefMetaPage::CMediaBriefMetaPage(CMediaLibrary* library)
    : CMediaPropertyPage(IDD_MEDIA_BRIEF_META, "Photo Details", library) {}

BOOL CMediaBriefMetaPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  MakeBoxes({{1301, "Camera Model:", false, false},
             {1298, "Focal Length:", false, false},
             {1299, "Exposure Time:", false, false},
             {1300, "Flash:", false, false},
             {1296, "FNumber:", false, false},
             {1270, "ISO Speed:", false, false}});
  if (m_media < 0) return TRUE;
  const struct {
    UINT id;
    int slot;
  } fields[] = {{1301, kSlotCameraModel}, {1298, kSlotFocalLength}, {1299, kSlotExposureTime},
                {1300, kSlotFlash},       {1296, kSlotFNumber},     {1270, kSlotIsoSpeed}};
  // These fields are found through their tag slots, unlike the fixed field numbers of the File
  // Information page.
  for (const auto& f : fields) GetBox(f.id)->SetText(FieldText(SlotField(m_library, f.slot), 0));
  return TRUE;
}

// ---- Caption -------------------------------------------------------------------------------

CMediaCaptionPage::CMediaCaptionPage(CMediaLibrary* library)
    : CMediaPropertyPage(IDD_MEDIA_CAPTION, "Caption", library) {}

BOOL CMediaCaptionPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  MakeBoxes({{1297, "Caption:", true, false},
             {1293, "Time:", false, false},
             {1294, "Film Roll:", true, false},
             {1295, "CD Label:", false, false},
             {1296, "Description:", true, true}});
  for (const auto& [id, edit] : m_boxes) edit->SetLimitText(kCaptionLimit);
  if (m_media < 0) return TRUE;
  m_first[kCaption] = FieldText(kFieldCaption, 0);
  m_first[kTime] = FieldText(kFieldTime, 2);
  m_first[kFilmRoll] = FieldText(SlotField(m_library, kSlotFilmRoll), 0);
  m_first[kDescription] = FieldText(kFieldDescription, 0);
  // Boxes and texts are paired by position, so this order must match the indexes kCaption, kTime,
  // kFilmRoll and kDescription, and the same list in ReadCurrentTexts.
  const UINT ids[4] = {1297, 1293, 1294, 1296};
  for (int i = 0; i < 4; ++i) {
    GetBox(ids[i])->SetText(m_first[static_cast<std::size_t>(i)]);
    // Both copies start equal, so ApplyChanges finds nothing to write unless ReadCurrentTexts
    // brings in a different text.
    m_current[static_cast<std::size_t>(i)] = m_first[static_cast<std::size_t>(i)];
  }
  // The CD label is display only and has no place in m_first or m_current.
  GetBox(1295)->SetText(FieldText(SlotField(m_library, kSlotCdLabel), 0));
  return TRUE;
}

void CMediaCaptionPage::ReadCurrentTexts() {
  // Without a window there are no boxes to read, and m_current keeps what it had.
  if (GetSafeHwnd() == nullptr) return;
  const UINT ids[4] = {1297, 1293, 1294, 1296};
  for (int i = 0; i < 4; ++i) {
    if (CEdit* box = GetBox(ids[i])) m_current[static_cast<std::size_t>(i)] = box->GetText();
  }
}

void CMediaCaptionPage::SetTextField(int field, const std::string& text, IMediaPropertyHost& host) {
  // A plain text is stored with -1 as its value index; a tag field does the reverse and passes an
  // index with a null text. The library is changed before the host is told, so that a refresh can
  // read the new text. ApplyChanges has already checked m_library and m_media.
  m_library->SetFieldValue(RecordIndexOf(m_media), field, -1, text.c_str());
  host.RefreshTreeAfterFieldChange(field, m_media);
  host.ShowTagField(field, -1);
}

bool CMediaCaptionPage::SetTagFieldText(int field, const std::string& text, IMediaPropertyHost& host) {
  if (m_library == nullptr || field < 0) return false;
  const int index = RecordIndexOf(m_media);
  const std::string name = NormalizeKeywordList(text);
  int value = -1;
  // An empty or blank text skips the lookup and leaves the value at -1, which takes the film roll
  // off the media.
  if (!name.empty()) {
    // The lookup uses the normalized name, so "b&a" finds an existing "a & b" instead of adding a
    // second value.
    value = m_library->GetTagTable()->FindTagValue(field, name, -1);
    if (value < 0) {
      value = m_library->AddTagValue(field, -1, -1, name);
      if (value < 0) {
        // The media keeps the film roll it has: clearing it would lose a
        // value the user never asked to remove.
        WriteTrace(0, "The tag value \"%s\" cannot be added to field %d\n", name.c_str(), field);
        return false;
      }
      // The host's tree gets a new entry just for a value added here; one that was found is not
      // inserted again.
      host.InsertTagTreeValue(field, value);
    }
  }
  m_library->SetFieldValue(index, field, value, nullptr);
  if (value >= 0) m_library->GetMediaTable()->SetMark(index, 1);
  host.RefreshTreeAfterFieldChange(field, m_media);
  host.ShowTagField(field, value);
  return true;
}

bool CMediaCaptionPage::ApplyChanges(IMediaPropertyHost& host) {
  if (m_library == nullptr || m_media < 0) return true;
  bool ok = true;
  // Caption, film roll and description are compared with what the page first showed, and unchanged
  // ones are not written. Time is left out because its box is read-only.
  if (m_current[kCaption] != m_first[kCaption]) SetTextField(kFieldCaption, m_current[kCaption], host);
  if (m_current[kFilmRoll] != m_first[kFilmRoll]) {
    // A failure here does not stop the description from being written; it is reported through the
    // return value.
    ok = SetTagFieldText(SlotField(m_library, kSlotFilmRoll), m_current[kFilmRoll], host);
  }
  if (m_current[kDescription] != m_first[kDescription]) {
    SetTextField(kFieldDescription, m_current[kDescription], host);
  }
  return ok;
}

// ---- Detail Metadata -----------------------------------------------------------------------

CMediaCompleteMetaPage::CMediaCompleteMetaPage(CMediaLibrary* library)
    : CMediaPropertyPage(IDD_MEDIA_COMPLETE_META, "Detail Metadata", library) {}

std::string CMediaCompleteMetaPage::ReadExifText(CMediaLibrary& library, std::int32_t id, std::size_t limit) {
  std::string path;
  std::int32_t kind = -1;
  // The kind is checked first, so that no item is created and no file opened for a media that is
  // not a picture.
  if (library.GetMediaPathAndKind(id, &path, &kind) < 0 || kind != kMediaKindPicture) return {};
  std::unique_ptr<CMediaItem> item = library.CreateItem(id);
  auto* picture = dynamic_cast<CImageItem*>(item.get());
  if (picture == nullptr) return {};
  std::string text;
  try {
    CWin32FileStream stream(picture->GetPath(), 0);
    // A file that cannot be opened, a picture without Exif text and a caught exception all end as
    // an empty text, so the page has one case to handle.
    if (stream.GetHandle() < 0 || !picture->GetExifText(stream, &text)) return {};
  } catch (const std::exception& error) {
    WriteTrace(0, "The Exif text of %s cannot be read: %s\n", path.c_str(), error.what());
    return {};
  }
  return CutUtf8(std::move(text), limit);
}

BOOL CMediaCompleteMetaPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  m_controls.clear();
  auto text = std::make_unique<CStaticText>();
  text->Create(this, WS_CHILD | WS_VISIBLE, RECT{12, 12, kPageSize.cx - 12, kPageSize.cy - 12}, IDC_META_TEXT, "");
  // Taken before the move below, which leaves `text` empty while m_controls owns the control.
  CStaticText* shown = text.get();
  m_controls.push_back(std::move(text));
  if (m_media < 0 || m_library == nullptr) return TRUE;
  m_text = ReadExifText(*m_library, m_media, kExifTextLimit);
  // Covers whatever made ReadExifText return nothing, so the page is not left blank for a media.
  if (m_text.empty()) m_text = LoadSkinText(kNoMetadata);
  shown->SetWindowText(m_text);
  return TRUE;
}

// ---- the sheet -----------------------------------------------------------------------------

CMediaPropertyInfoSheet::CMediaPropertyInfoSheet(std::string_view caption, CMediaLibrary* library,
                                                 std::int32_t media, int firstPage)
    : CPropertySheet(0, caption), m_brief(library), m_caption(library), m_complete(library), m_fileInfo(library) {
  // The pages must know their media before their windows are made, because OnInitDialog reads it.
  // The start page is set afterwards, when there are pages for its index to refer to.
  AddPages(media);
  SetStartPage(firstPage);
}

// This body runs before the members are destroyed, so the windows go while the page objects still
// exist.
CMediaPropertyInfoSheet::~CMediaPropertyInfoSheet() { DestroyWindow(); }

void CMediaPropertyInfoSheet::AddPages(std::int32_t media) {
  // This order gives the page indexes: 0 is File Information, 1 Photo Details, 2 Caption and 3
  // Detail Metadata. The sheet is given pointers to its own members, so it must not be copied or
  // moved.
  CMediaPropertyPage* pages[] = {&m_fileInfo, &m_brief, &m_caption, &m_complete};
  for (CMediaPropertyPage* page : pages) {
    page->SetMedia(media);
    AddPage(page);
  }
}

void CMediaPropertyInfoSheet::OnOK() {
  // The texts must be copied while the boxes still have windows: ApplyChanges runs after DoModal
  // has returned and works from m_current alone.
  m_caption.ReadCurrentTexts();
  CPropertySheet::OnOK();
}

INT_PTR ShowMediaProperties(CMediaLibrary& library, std::int32_t media, IMediaPropertyHost& host, CWindow* parent) {
  CMediaPropertyInfoSheet sheet(LoadSkinText(12677), &library, media, 0);
  const INT_PTR result = sheet.DoModal(parent);
  // Any result other than IDOK leaves the library untouched. The caller gets the dialog's result,
  // not that of ApplyChanges, whose failed film roll shows up in the trace.
  if (result == IDOK) sheet.GetCaptionPage().ApplyChanges(host);
  return result;
}
