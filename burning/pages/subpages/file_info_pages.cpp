/*
 * Shows the texts of one file at a time and writes them back into the project's MPV or HighMAT
 * document. Picking another file first stores the edits under the file shown so far, then loads
 * the new one; SaveToProject stores the last one shown. Both pages therefore remember which entry
 * the edits belong to, as the list's own selection has already moved when the change is reported.
 * The MPV page keeps document indexes as item values in its list, while the HighMAT page uses the
 * list position itself.
 */
#include "burning/pages/subpages/file_info_pages.h"

#include <vector>

#include "burning/pages/subpages/sub_page_support.h"
#include "burning/project/audio_track_item.h"
#include "burning/project/burn_project.h"
#include "burning/project/highmat_document.h"
#include "burning/project/mpv_document.h"
#include "imaging/model/image_buffer.h"
#include "platform/ui/controls/edit.h"
#include "platform/win/module_path.h"
#include "skin/controls/graph_combo.h"
#include "skin/controls/graph_edit.h"
#include "skin/pages/focus_manager.h"

namespace {

constexpr DWORD kEditStyle = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL;

// Control type 3 goes to names that begin with "Info", and type 4 to the rest. So "Info2" becomes
// 3 and "Rect_Title" becomes 4.
const GraphControlRow* TableOf(std::vector<GraphControlRow>& table, const std::vector<const char*>& names) {
  std::vector<GraphControlSpec> rows;
  for (const char* name : names) {
    const bool group = std::string_view(name).rfind("Info", 0) == 0;
    rows.push_back({name, group ? 3 : 4, 0, 0, 0, 0, 0});
  }
  return MakeSubPageTable(table, rows);
}

const GraphControlRow* MpvTable() {
  static std::vector<GraphControlRow> table;
  return TableOf(table, {"Info", "Rect_FileNameCombo", "Rect_FileName", "Rect_Title", "Rect_TitleEdit",
                         "Rect_Creator", "Rect_CreatorEdit", "Rect_Format", "Rect_FormatEdit", "Rect_Time",
                         "Rect_TimeEdit", "Rect_Modify", "Rect_ModifyEdit", "Rect_Description",
                         "Rect_DescriptionEdit"});
}

// The names are lookup keys, so odd spellings such as "Rect_Lyrice" must stay the same here, in
// the labels, in the edit rectangles and in the skin.
const GraphControlRow* HighMatTable() {
  static std::vector<GraphControlRow> table;
  return TableOf(table, {"Info", "Rect_FileNameCombo", "Rect_FileName", "Rect_Title", "Rect_TitleEdit",
                         "Rect_Artist", "Rect_ArtistEdit", "Rect_Composer", "Rect_ComposerEdit", "Rect_Album",
                         "Rect_AlbumEdit", "Rect_Genre", "Rect_GenreEdit", "Info2", "Rect_Lyrice",
                         "Rect_LyriceEdit", "Rect_CopyRight", "Rect_CopyRightEdit", "Rect_ArtistAlbum",
                         "Rect_ArtistAlbumEdit"});
}

const std::vector<SubPageLabel> kMpvLabels = {
    {"Rect_FileName", 12474}, {"Rect_Title", 12475}, {"Rect_Creator", 12476},    {"Rect_Format", 12477},
    {"Rect_Time", 12478},     {"Rect_Modify", 12479}, {"Rect_Description", 12480},
};
const std::vector<SubPageLabel> kHighMatLabels = {
    {"Rect_FileName", 12474}, {"Rect_Title", 12475},     {"Rect_Artist", 12700},
    {"Rect_Composer", 12701}, {"Rect_Album", 12702},     {"Rect_Genre", 12703},
    {"Rect_Lyrice", 12704},   {"Rect_CopyRight", 12705}, {"Rect_ArtistAlbum", 12706},
};

// The edits' rectangles, in the order of the pages' Edit enums.
constexpr const char* kMpvEditRects[] = {"Rect_TitleEdit", "Rect_CreatorEdit", "Rect_FormatEdit",
                                         "Rect_TimeEdit",  "Rect_ModifyEdit",  "Rect_DescriptionEdit"};
constexpr const char* kHighMatEditRects[] = {"Rect_TitleEdit", "Rect_ArtistEdit", "Rect_ComposerEdit",
                                             "Rect_AlbumEdit", "Rect_GenreEdit",  "Rect_LyriceEdit",
                                             "Rect_CopyRightEdit", "Rect_ArtistAlbumEdit"};

// Destroys the window before the object that wraps it, and copes with slots left empty by a failed
// creation.
template <std::size_t N>
void DestroyAll(std::array<std::unique_ptr<CGraphEdit>, N>& edits) {
  for (auto& edit : edits) {
    if (edit && edit->GetSafeHwnd() != nullptr) edit->DestroyWindow();
    edit.reset();
  }
}

// Makes the edit of `rect` (false when the skin lacks the rectangle).
bool MakeEdit(CGraphWnd& page, const char* rect, DWORD extraStyle, const LOGFONT& font,
              std::unique_ptr<CGraphEdit>* edit) {
  RECT at{};
  if (!page.GetLayout().FindRect(rect, &at)) return false;
  *edit = std::make_unique<CGraphEdit>();
  // On failure the object is already in *edit but has no window. That is why the helpers below
  // test the handle as well as the pointer.
  if (!(*edit)->CreateAt(&page, kEditStyle | extraStyle, at, 0)) return false;
  (*edit)->SetFont(font);
  return true;
}

// A missing edit reads as an empty text, so storing after a partial creation would write empty
// fields.
std::string TextOf(const std::unique_ptr<CGraphEdit>& edit) {
  return edit && edit->GetSafeHwnd() != nullptr ? edit->GetText() : std::string();
}

void SetTextOf(const std::unique_ptr<CGraphEdit>& edit, const std::string& text) {
  if (edit && edit->GetSafeHwnd() != nullptr) edit->SetText(text);
}

// Null means that the skin lacks the rectangle or that the combo could not be made; both callers
// then fail the creation.
std::unique_ptr<CGraphCombo> MakeFileList(CGraphWnd& page, UINT id, int fontHeight) {
  RECT rect{};
  if (!page.GetLayout().FindRect("Rect_FileNameCombo", &rect)) return nullptr;
  return MakeSubPageCombo(&page, rect, id, SubPageFont(fontHeight, 0));
}

// Tab order is the list, then the edits in array order, whatever order they were created in.
template <typename Edits>
void RegisterAll(CGraphWnd& page, CGraphCombo* list, const Edits& edits) {
  CGraphFocusManager& focus = GetGraphFocusManager();
  focus.RegisterPage(&page, TRUE);
  if (list != nullptr && list->GetSafeHwnd() != nullptr) focus.AddControl(&page, list, list);
  for (const auto& edit : edits) {
    if (edit && edit->GetSafeHwnd() != nullptr) focus.AddControl(&page, edit.get(), edit.get());
  }
}

}  // namespace

// ---- MPV --------------------------------------------------------------------------------------

CCreateMPVFileInfo::CCreateMPVFileInfo(CBurnProject& project)
    : CGraphWnd("CreateMPVFileInfo", MpvTable()), m_project(project), m_font(SubPageFont(-11, 0)) {}

// The list and the edits are children of the page's window, so they go before it.
CCreateMPVFileInfo::~CCreateMPVFileInfo() {
  if (m_fileList && m_fileList->GetSafeHwnd() != nullptr) m_fileList->DestroyWindow();
  m_fileList.reset();
  DestroyAll(m_edits);
  DestroyWindow();
}

CGraphEdit* CCreateMPVFileInfo::GetEdit(int edit) const {
  return edit >= 0 && edit < kEditCount ? m_edits[static_cast<std::size_t>(edit)].get() : nullptr;
}

int CCreateMPVFileInfo::OnCreate(const CREATESTRUCT& create) {
  if (CGraphWnd::OnCreate(create) < 0) return -1;
  m_fileList = MakeFileList(*this, kFileListId, -11);
  if (!m_fileList) return -1;
  for (int i = 0; i < kEditCount; ++i) {
    if (!MakeEdit(*this, kMpvEditRects[i], 0, m_font, &m_edits[static_cast<std::size_t>(i)])) return -1;
  }
  // Filling needs the list and the edits, so it comes after they have been made.
  FillFileList();
  return 0;
}

// An index that is negative or unknown to the document, or a project without an MPV document,
// leaves the edits as they were.
void CCreateMPVFileInfo::ShowItem(int index) {
  auto* document = dynamic_cast<CMpvDocument*>(m_project.GetMpvDocument());
  const CMpvItem* item = document != nullptr && index >= 0 ? document->GetItem(static_cast<std::uint32_t>(index))
                                                           : nullptr;
  if (item == nullptr) return;
  SetTextOf(m_edits[kTitle], item->title.ToUtf8());
  SetTextOf(m_edits[kCreator], item->creator.ToUtf8());
  SetTextOf(m_edits[kFormat], item->format.ToUtf8());
  SetTextOf(m_edits[kTime], item->createdTime.ToUtf8());
  SetTextOf(m_edits[kModified], item->modifiedTime.ToUtf8());
  SetTextOf(m_edits[kDescription], item->description.ToUtf8());
}

// Adds one entry per document file, with an empty name where the item is null. The item's index is
// stored with the entry at the position AddItem returned, so the link holds even if the list does
// not keep the order of insertion. With no files the edits are blanked instead.
void CCreateMPVFileInfo::FillFileList() {
  auto* document = dynamic_cast<CMpvDocument*>(m_project.GetMpvDocument());
  const int count = document != nullptr ? document->GetFileCount() : 0;
  if (m_fileList) {
    for (int i = 0; i < count; ++i) {
      const CMpvItem* item = document->GetItem(static_cast<std::uint32_t>(i));
      const int entry = m_fileList->AddItem(nullptr, item != nullptr ? item->discName : std::string());
      m_fileList->SetItemValue(entry, i);
    }
  }
  if (count > 0) {
    ShowItem(0);
    if (m_fileList) m_fileList->SetCurSel(0);
    m_shownEntry = 0;
  } else {
    for (const auto& edit : m_edits) SetTextOf(edit, {});
  }
}

// Returns false, having stored nothing, when there is no document or list, or when the shown entry
// or its item index is out of range. With an empty list every entry number is out of range, so
// blank edits cannot overwrite an item.
bool CCreateMPVFileInfo::StoreShown() {
  std::string texts[kEditCount];
  for (int i = 0; i < kEditCount; ++i) texts[i] = TextOf(m_edits[static_cast<std::size_t>(i)]);
  auto* document = dynamic_cast<CMpvDocument*>(m_project.GetMpvDocument());
  if (document == nullptr || !m_fileList || m_shownEntry < 0 || m_shownEntry >= m_fileList->GetCount()) return false;
  const std::int32_t item = m_fileList->GetItemValue(m_shownEntry);
  if (item < 0 || item >= document->GetFileCount()) return false;
  CComBSTR creator(texts[kCreator]), description(texts[kDescription]), title(texts[kTitle]),
      format(texts[kFormat]), created(texts[kTime]), modified(texts[kModified]);
  // The argument order differs from the order of the edits on the page. As the six strings have
  // the same type, a swap would compile and store texts in the wrong fields.
  document->SetItemInfo(item, creator, description, title, format, created, modified);
  return true;
}

// With entry 0 shown and entry 2 picked, the edits are stored in the item of entry 0, the item of
// entry 2 is loaded, and m_shownEntry becomes 2. Loading first would overwrite what was typed. If
// storing fails, the edits and m_shownEntry stay unchanged.
void CCreateMPVFileInfo::OnFileSelChange() {
  if (!StoreShown()) return;
  const int selection = m_fileList->GetCurSel();
  if (selection < 0 || selection >= m_fileList->GetCount()) return;
  ShowItem(m_fileList->GetItemValue(selection));
  m_shownEntry = selection;
}

void CCreateMPVFileInfo::SaveToProject() { StoreShown(); }

// Does not store the edits first: typed text is replaced by the first item's, so a caller that
// wants to keep it must call SaveToProject before this. The list is emptied first because
// FillFileList only appends.
void CCreateMPVFileInfo::ReloadFileList() {
  if (m_fileList) m_fileList->ResetContent();
  FillFileList();
}

// Other notifications from the list go to the base class.
BOOL CCreateMPVFileInfo::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == kFileListId && HIWORD(wParam) == CBN_SELCHANGE) {
    OnFileSelChange();
    return TRUE;
  }
  return CGraphWnd::OnCommand(wParam, lParam);
}

void CCreateMPVFileInfo::OnPaint(CDC& dc) {
  CGraphWnd::OnPaint(dc);
  DrawSubPageLabels(dc, GetLayout(), m_font, m_labelColour, kMpvLabels);
}

void CCreateMPVFileInfo::RegisterFocus() { RegisterAll(*this, m_fileList.get(), m_edits); }

// ---- HighMAT ----------------------------------------------------------------------------------

CCreateHighMATFileInfo::CCreateHighMATFileInfo(CBurnProject& project)
    : CGraphWnd("CreateHighMATFileInfo", HighMatTable()), m_project(project), m_font(SubPageFont(-11, 0)) {}

CCreateHighMATFileInfo::~CCreateHighMATFileInfo() {
  if (m_fileList && m_fileList->GetSafeHwnd() != nullptr) m_fileList->DestroyWindow();
  m_fileList.reset();
  DestroyAll(m_edits);
  DestroyWindow();
}

CGraphEdit* CCreateHighMATFileInfo::GetEdit(int edit) const {
  return edit >= 0 && edit < kEditCount ? m_edits[static_cast<std::size_t>(edit)].get() : nullptr;
}

// Returns -1 at the first control that cannot be made; the destructor then clears up the ones that
// exist.
int CCreateHighMATFileInfo::OnCreate(const CREATESTRUCT& create) {
  if (CGraphWnd::OnCreate(create) < 0) return -1;
  m_fileList = MakeFileList(*this, kFileListId, -12);
  if (!m_fileList) return -1;
  // Lyrics last, as the only multi-line edit.
  for (int i : {kTitle, kArtist, kComposer, kAlbum, kGenre, kCopyright, kArtistAlbum, kLyrics}) {
    // The loop sets the order of creation only. Each edit still goes into the slot of its enum
    // value, so the rectangle names and the tab order are not affected.
    const DWORD extra = i == kLyrics ? ES_MULTILINE : 0;
    if (!MakeEdit(*this, kHighMatEditRects[i], extra, m_font, &m_edits[static_cast<std::size_t>(i)])) return -1;
  }
  FillFileList();
  return 0;
}

void CCreateHighMATFileInfo::ShowItem(int index) {
  auto* document = dynamic_cast<CHighMATDocument*>(m_project.GetHighMatDocument());
  const CAudioTrackItem* item =
      document != nullptr && index >= 0 ? document->GetFile(static_cast<std::size_t>(index)) : nullptr;
  if (item == nullptr) return;
  SetTextOf(m_edits[kTitle], item->title);
  SetTextOf(m_edits[kArtist], item->artist);
  // The Composer edit shows the record's date field and the lyrics edit its note field. StoreShown
  // uses the same pairs, and the two methods must stay in step or a text would move to another
  // field on each change of file.
  SetTextOf(m_edits[kComposer], item->date);
  SetTextOf(m_edits[kAlbum], item->album);
  SetTextOf(m_edits[kGenre], item->genre);
  SetTextOf(m_edits[kLyrics], item->note);
  SetTextOf(m_edits[kCopyright], item->copyright);
  SetTextOf(m_edits[kArtistAlbum], item->albumArtist);
}

// Stores no item values: the position in the list serves as the document index, so the list must
// keep the order in which entries are added.
void CCreateHighMATFileInfo::FillFileList() {
  auto* document = dynamic_cast<CHighMATDocument*>(m_project.GetHighMatDocument());
  const int count = document != nullptr ? document->GetFileCount() : 0;
  if (count <= 0) {
    for (const auto& edit : m_edits) SetTextOf(edit, {});
    return;
  }
  if (m_fileList) {
    for (int i = 0; i < count; ++i) {
      const CAudioTrackItem* item = document->GetFile(static_cast<std::size_t>(i));
      // The list shows just the file name from the disc path. A null item still gets an empty
      // entry, since skipping it would shift the later positions against the document.
      m_fileList->AddItem(nullptr, item != nullptr ? std::string(PathFileName(item->discPath)) : std::string());
    }
    m_fileList->SetCurSel(0);
  }
  m_shownItem = 0;
  ShowItem(0);
}

// Collects the eight texts in a fresh record, whose other members keep their defaults, and passes
// it on with the index of the shown file. Without a document, or with a negative index, the record
// is dropped.
void CCreateHighMATFileInfo::StoreShown() {
  CAudioTrackItem record;
  record.title = TextOf(m_edits[kTitle]);
  record.artist = TextOf(m_edits[kArtist]);
  record.date = TextOf(m_edits[kComposer]);
  record.album = TextOf(m_edits[kAlbum]);
  record.genre = TextOf(m_edits[kGenre]);
  record.note = TextOf(m_edits[kLyrics]);
  record.copyright = TextOf(m_edits[kCopyright]);
  record.albumArtist = TextOf(m_edits[kArtistAlbum]);
  auto* document = dynamic_cast<CHighMATDocument*>(m_project.GetHighMatDocument());
  if (document != nullptr && m_shownItem >= 0) {
    document->SetItemTexts(static_cast<std::size_t>(m_shownItem), std::move(record));
  }
}

// Stores under the old m_shownItem before moving it. The move happens whether or not anything was
// stored, unlike on the MPV page. A negative selection leaves the old texts in the edits, and the
// next StoreShown then writes nothing.
void CCreateHighMATFileInfo::OnFileSelChange() {
  StoreShown();
  m_shownItem = m_fileList ? m_fileList->GetCurSel() : -1;
  ShowItem(m_shownItem);
}

void CCreateHighMATFileInfo::SaveToProject() { StoreShown(); }

// Unsaved typing is lost here as well, because the first file is loaded over it without a call to
// StoreShown.
void CCreateHighMATFileInfo::ReloadFileList() {
  if (m_fileList) m_fileList->ResetContent();
  FillFileList();
}

BOOL CCreateHighMATFileInfo::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == kFileListId && HIWORD(wParam) == CBN_SELCHANGE) {
    OnFileSelChange();
    return TRUE;
  }
  return CGraphWnd::OnCommand(wParam, lParam);
}

void CCreateHighMATFileInfo::OnPaint(CDC& dc) {
  CGraphWnd::OnPaint(dc);
  DrawSubPageLabels(dc, GetLayout(), m_font, m_labelColour, kHighMatLabels);
}

void CCreateHighMATFileInfo::RegisterFocus() { RegisterAll(*this, m_fileList.get(), m_edits); }
