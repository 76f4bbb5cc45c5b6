/*
 * Builds the two import pages from tables and runs them over one shared record. CWizardSheet::Init
 * copies the settings into the record and gives both pages a raw pointer to it; a click or
 * keystroke then writes straight into the record through MaskOf or FieldOf. The pointers must be
 * set before the page windows are made, because OnInitDialog reads the values once to fill the
 * controls. Group widths are measured twice from the dialog font, first to size the page and later
 * to place the groups.
 */
#include "app/sheets/import_options_sheet.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>

#include "app/app_settings.h"
#include "platform/win/trace_file.h"
#include "library/media_library.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"

namespace {

constexpr int kBoxHeight = 16;
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

struct Group {
  const char* caption;
  ImportMask mask;
  int left;
  int width;
};
// The order must follow ImportMask, because widths, places and row counters are indexed with the
// mask's numeric value: kVideo is 1 and finds the second entry. The widths are minimums that
// GroupWidths may raise.
constexpr std::array<Group, 4> kGroups = {{
    {"Image File", ImportMask::kPicture, 7, 95},
    {"Video File", ImportMask::kVideo, 109, 140},
    {"Audio File", ImportMask::kAudio, 256, 70},
    {"Document File", ImportMask::kDocument, 333, 90},
}};
// Between two groups; around a group's caption (its indent and the frame's
// gap); around a box's text (the indent, the box and the right margin).
constexpr int kGroupGap = 7;
constexpr int kGroupCaptionRoom = 24;
// The 8 and the 4 are the insets OnInitDialog gives a box inside its group, so a change there must
// be made here too.
constexpr int kBoxTextRoom = 8 + 18 + 4 + 2;

struct LimitEdit {
  UINT control;
  int group;  // 0 pictures, 1 videos, 2 audio
  const char* label;
};
// The position in this table is also the index into m_edits, and within a group it decides the
// column: Width comes first and lands at the left, Height to its right.
constexpr LimitEdit kLimitEdits[] = {
    {IDC_LIMIT_PICTURE_WIDTH, 0, "Width"},
    {IDC_LIMIT_PICTURE_HEIGHT, 0, "Height"},
    {IDC_LIMIT_VIDEO_WIDTH, 1, "Width"},
    {IDC_LIMIT_VIDEO_HEIGHT, 1, "Height"},
    {IDC_LIMIT_AUDIO_DURATION, 2, "Duration"},
};
constexpr const char* kLimitGroups[] = {
    "Do not import photos with sizes smaller than:",
    "Do not import video files with sizes smaller than:",
    "Do not import audio files with duration shorter than:",
};

}  // namespace

// A bit must be unique within its mask, and the order within a group is the order of the rows. The
// numbers 1336 and 1337 also name edits of the limit page; that works because the two pages look
// controls up among their own children.
const std::array<FileTypeBox, 24> kFileTypeBoxes = {{
    {1315, "BMP", ImportMask::kPicture, 1},
    {1313, "JPG", ImportMask::kPicture, 2},
    {1318, "GIF", ImportMask::kPicture, 4},
    {1317, "TIF", ImportMask::kPicture, 8},
    {1314, "PNG", ImportMask::kPicture, 16},
    {1319, "TGA", ImportMask::kPicture, 32},
    {1316, "PCX", ImportMask::kPicture, 64},
    {1320, "MPEG File(MPG,DAT)", ImportMask::kVideo, 1},
    {1322, "AVI", ImportMask::kVideo, 2},
    {1321, "ASF", ImportMask::kVideo, 4},
    {1323, "Quick Time File(MOV,QT) ", ImportMask::kVideo, 8},
    {1340, "WMV", ImportMask::kVideo, 16},
    {1363, "DVR-MS", ImportMask::kVideo, 32},
    {1325, "MP3", ImportMask::kAudio, 1},
    {1326, "WAV", ImportMask::kAudio, 2},
    {1327, "WMA", ImportMask::kAudio, 4},
    {1328, "DOC", ImportMask::kDocument, 1},
    {1336, "XLS", ImportMask::kDocument, 2},
    {1337, "PPT", ImportMask::kDocument, 4},
    {1331, "MDB", ImportMask::kDocument, 8},
    {1332, "MPP", ImportMask::kDocument, 16},
    {1333, "VSD", ImportMask::kDocument, 32},
    {1334, "TXT", ImportMask::kDocument, 64},
    {1335, "PDF", ImportMask::kDocument, 128},
}};

// Skips white space, takes one optional sign and reads digits up to the first other character, so
// " -12px" gives -12 and "px" or an empty text gives 0. Values outside 32 bits are clamped instead
// of wrapping.
std::int32_t ParseLeadingNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  // Digits are still consumed after the value stops growing. The last step taken starts from at
  // most 2147483647, so the value stays below 21474836480 and cannot overflow a long long.
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    // Far past the 32-bit range the value stays where it is.
    if (value <= std::numeric_limits<std::int32_t>::max()) value = value * 10 + (text[i] - '0');
  }
  // The sign is applied before the clamping, so "-2147483648" keeps its exact value while
  // "2147483648" becomes 2147483647.
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

namespace {

// Each group as wide as its caption and its boxes' texts need in the font
// (at least its design width), so that no file type shows cut.
std::array<int, 4> GroupWidths(const LOGFONT& logFont) {
  std::array<int, 4> widths{};
  std::unique_ptr<CDC> dc = CDC::CreateScreenDC();
  std::unique_ptr<CFont> font = CFont::CreateFontIndirect(logFont);
  if (dc && font) dc->SelectObject(font.get());
  // Without a screen DC the texts count as 0 wide, and the design widths then win in both loops
  // below.
  const auto extent = [&dc](const char* text) { return dc ? static_cast<int>(dc->GetTextExtent(text).cx) : 0; };
  for (std::size_t g = 0; g < kGroups.size(); ++g) {
    widths[g] = std::max(kGroups[g].width, extent(kGroups[g].caption) + kGroupCaptionRoom);
  }
  for (const FileTypeBox& box : kFileTypeBoxes) {
    int& width = widths[static_cast<std::size_t>(box.mask)];
    // A text 130 pixels wide needs 130 + 32 = 162, which widens the video group from its 140; a
    // text of 50 needs 82 and changes nothing there.
    width = std::max(width, extent(box.text) + kBoxTextRoom);
  }
  return widths;
}

// The width the groups take side by side from the design's left edge,
// with the same margin at the right.
int GroupsWidth(const std::array<int, 4>& widths) {
  // With the design widths this is 2 * 7 + 3 * 7 + 95 + 140 + 70 + 90 = 430, exactly the design
  // width of the page, so the page grows only when a group does.
  int total = 2 * kGroups.front().left + static_cast<int>(kGroups.size() - 1) * kGroupGap;
  for (int width : widths) total += width;
  return total;
}

}  // namespace

// ---- CImportOptionPage -------------------------------------------------------------------------

CImportOptionPage::CImportOptionPage() : CPropertyPage(IDD_IMPORT_FILE_TYPE, "File Type", SIZE{430, 168}) {
  // Wider than the design when the dialog font needs it for the texts.
  SetDialogSize(SIZE{std::max<LONG>(GetDialogSize().cx, GroupsWidth(GroupWidths(GetDialogFont()))),
                     GetDialogSize().cy});
}

// The window is destroyed here, while the controls and this class's overrides still exist; by the
// time the base destructor runs they are gone.
CImportOptionPage::~CImportOptionPage() { DestroyWindow(); }

// Gives a pointer into the shared record, so writing through it is the edit itself. Null until
// SetOptions has been called; the callers check for that.
std::int32_t* CImportOptionPage::MaskOf(ImportMask mask) const {
  if (!m_options) return nullptr;
  switch (mask) {
    case ImportMask::kPicture: return &m_options->PictureType;
    case ImportMask::kVideo: return &m_options->VideoType;
    case ImportMask::kAudio: return &m_options->AudioType;
    case ImportMask::kDocument: return &m_options->DocumentType;
  }
  return nullptr;
}

std::array<std::pair<int, int>, 4> CImportOptionPage::PlaceGroups() const {
  std::array<int, 4> widths = GroupWidths(GetDialogFont());
  // The page grew to what its font needs when it was made; should the
  // groups still need more (a larger font given later), the widest gives
  // way and its texts end in "...".
  const int over = GroupsWidth(widths) - GetDialogSize().cx;
  // If the groups need 470 on a page of 430, the widest drops by 40, say from 180 to 140. It is
  // not cut below the first group's design width of 95.
  if (over > 0) {
    int& widest = *std::max_element(widths.begin(), widths.end());
    widest = std::max(kGroups.front().width, widest - over);
  }
  std::array<std::pair<int, int>, 4> places{};
  int left = kGroups.front().left;
  for (std::size_t g = 0; g < kGroups.size(); ++g) {
    places[g] = {left, widths[g]};
    // With design widths the first group starts at 7 and the second at 7 + 95 + 7 = 109.
    left += widths[g] + kGroupGap;
  }
  return places;
}

// Makes the four frames first and then the 24 boxes, which together fill the 28 slots of
// m_controls exactly; a new file type or group needs a larger array.
BOOL CImportOptionPage::OnInitDialog() {
  std::size_t made = 0;
  const std::array<std::pair<int, int>, 4> places = PlaceGroups();
  for (std::size_t g = 0; g < kGroups.size(); ++g) {
    const Group& group = kGroups[g];
    const auto [left, width] = places[g];
    int count = 0;
    for (const FileTypeBox& box : kFileTypeBoxes) count += box.mask == group.mask ? 1 : 0;
    auto frame = std::make_unique<CButton>();
    // The height follows the number of boxes: seven picture types give a bottom of 24 + 7 * 16 =
    // 136, four pixels below the last box, which ends at 132.
    frame->Create(this, kChild | BS_GROUPBOX, RECT{left, 4, left + width, 24 + count * kBoxHeight}, 0, group.caption);
    m_controls[made++] = std::move(frame);
  }
  // The next free row of each group, so the boxes of different groups could be mixed in the table
  // without leaving gaps.
  int row[4] = {0, 0, 0, 0};
  for (const FileTypeBox& box : kFileTypeBoxes) {
    const auto g = static_cast<std::size_t>(box.mask);
    const auto [left, width] = places[g];
    const int top = 20 + row[g]++ * kBoxHeight;
    auto button = std::make_unique<CButton>();
    button->Create(this, kChild | WS_TABSTOP | BS_AUTOCHECKBOX, RECT{left + 8, top, left + width - 4, top + kBoxHeight},
                   box.control, box.text);
    const std::int32_t* mask = MaskOf(box.mask);
    // A VideoType of 6 checks AVI (2) and ASF (4) and leaves the others clear. Without a record
    // the box is unchecked.
    button->SetCheck(mask && (*mask & box.bit) != 0 ? TRUE : FALSE);
    // Audio and document files are not imported by type choice: their
    // boxes only show the bits.
    if (box.mask == ImportMask::kAudio || box.mask == ImportMask::kDocument) button->EnableWindow(FALSE);
    m_controls[made++] = std::move(button);
  }
  return TRUE;
}

// Copies a clicked box into its bit of the record. An automatic check box has already flipped when
// its command arrives, so GetCheck gives the new state.
BOOL CImportOptionPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  for (const FileTypeBox& box : kFileTypeBoxes) {
    if (box.control != id) continue;
    auto* button = dynamic_cast<CButton*>(GetDlgItem(id));
    std::int32_t* mask = MaskOf(box.mask);
    if (!button || !mask) return TRUE;
    // Only this box's bit changes: clearing GIF (4) in a PictureType of 5 leaves 1, and bits that
    // belong to no box survive.
    if (button->GetCheck()) {
      *mask |= box.bit;
    } else {
      *mask &= ~box.bit;
    }
    return TRUE;
  }
  return CPropertyPage::OnCommand(wParam, lParam);
}

// ---- CImportLimitOptionPage -------------------------------------------------------------------

CImportLimitOptionPage::CImportLimitOptionPage() : CPropertyPage(IDD_IMPORT_LIMIT, "Import Limit", SIZE{430, 168}) {}

CImportLimitOptionPage::~CImportLimitOptionPage() { DestroyWindow(); }

// Null means either that no record is set or that the control is not one of the limit edits;
// OnCommand uses this to tell its own edits from other controls.
std::int32_t* CImportLimitOptionPage::FieldOf(UINT control) const {
  if (!m_options) return nullptr;
  switch (control) {
    case IDC_LIMIT_PICTURE_WIDTH: return &m_options->MinPictureWidth;
    case IDC_LIMIT_PICTURE_HEIGHT: return &m_options->MinPictureHeight;
    case IDC_LIMIT_VIDEO_WIDTH: return &m_options->MinVideoWidth;
    case IDC_LIMIT_VIDEO_HEIGHT: return &m_options->MinVideoHeight;
    case IDC_LIMIT_AUDIO_DURATION: return &m_options->MinAudioDuration;
    default: return nullptr;
  }
}

CEdit* CImportLimitOptionPage::GetEdit(UINT control) const {
  return dynamic_cast<CEdit*>(GetDlgItem(control));
}

// Lays out a heading, three frames, five label and edit pairs and the unit text. The labels use 1
// + 3 + 5 + 1 = 10 slots of m_labels, and the edits fill m_edits.
BOOL CImportLimitOptionPage::OnInitDialog() {
  std::size_t label = 0;
  auto heading = std::make_unique<CStaticText>();
  heading->Create(this, kChild, RECT{7, 4, 420, 20}, 0,
                  "Set minimum size or minimum duration for photos, movies and music.");
  m_labels[label++] = std::move(heading);
  for (int g = 0; g < 3; ++g) {
    auto frame = std::make_unique<CButton>();
    // Frames are 42 high and start 46 apart, at 24, 70 and 116.
    const int top = 24 + g * 46;
    frame->Create(this, kChild | BS_GROUPBOX, RECT{7, top, 420, top + 42}, 0, kLimitGroups[g]);
    m_labels[label++] = std::move(frame);
  }
  int column[3] = {0, 0, 0};
  for (std::size_t i = 0; i < std::size(kLimitEdits); ++i) {
    const LimitEdit& limit = kLimitEdits[i];
    const int top = 24 + limit.group * 46 + 16;
    // The first edit of a group has its label at 17, the second at 167.
    const int left = 17 + column[limit.group]++ * 150;
    auto text = std::make_unique<CStaticText>();
    text->Create(this, kChild, RECT{left, top + 3, left + 50, top + 19}, 0, limit.label);
    m_labels[label++] = std::move(text);
    auto edit = std::make_unique<CEdit>();
    edit->Create(this, kChild | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, RECT{left + 55, top, left + 120, top + 20},
                 limit.control);
    const std::int32_t* field = FieldOf(limit.control);
    char value[16];
    std::snprintf(value, sizeof value, "%d", field ? *field : 0);
    // If setting the text sends EN_CHANGE, OnCommand parses the same number back, so filling the
    // edits does not alter the record.
    edit->SetText(value);
    m_edits[i] = std::move(edit);
  }
  auto seconds = std::make_unique<CStaticText>();
  // Placed five pixels right of the duration edit, which ends at 17 + 120 = 137, and level with
  // its label.
  seconds->Create(this, kChild, RECT{142, 24 + 2 * 46 + 19, 220, 24 + 2 * 46 + 35}, 0, "(Seconds)");
  m_labels[label++] = std::move(seconds);
  // The duration is shown, not edited.
  if (CEdit* duration = GetEdit(IDC_LIMIT_AUDIO_DURATION)) duration->EnableWindow(FALSE);
  return TRUE;
}

BOOL CImportLimitOptionPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  // The record follows the text at each change, so half-typed input counts too: an emptied edit or
  // a lone "-" stores 0 until digits follow.
  if (HIWORD(wParam) == EN_CHANGE) {
    std::int32_t* field = FieldOf(LOWORD(wParam));
    CEdit* edit = GetEdit(LOWORD(wParam));
    if (field && edit) *field = ParseLeadingNumber(edit->GetText());
    if (field) return TRUE;
  }
  return CPropertyPage::OnCommand(wParam, lParam);
}

// ---- CWizardSheet ------------------------------------------------------------------------------

CWizardSheet::CWizardSheet(std::string_view title, CAppSettings& settings, CMediaLibrary* library, int firstPage)
    : CPropertySheet(0, title), m_settings(settings), m_library(library) {
  SetStartPage(firstPage);
  Init();
}

// Closes the window while the pages and the record still exist. m_options is declared last and so
// is freed first, although both pages hold its pointer.
CWizardSheet::~CWizardSheet() { DestroyWindow(); }

// The constructor already calls this. A second call would replace the record and add both pages
// again.
void CWizardSheet::Init() {
  m_options = std::make_unique<ImportOptions>();
  LoadOptions();
  AddPage(&m_fileTypePage);
  AddPage(&m_limitPage);
  m_fileTypePage.SetOptions(m_options.get());
  m_limitPage.SetOptions(m_options.get());
  // The library gets the saved limits as soon as the sheet is made, so they are in force even when
  // the user cancels.
  HandLimitsToLibrary();
}

// A new import setting needs its line here and in StoreOptions; with one missing, the edit is lost
// or the stored value is overwritten with the record's default.
void CWizardSheet::LoadOptions() {
  ImportOptions& o = *m_options;
  o.PictureType = m_settings.PictureType;
  o.VideoType = m_settings.VideoType;
  o.AudioType = m_settings.AudioType;
  o.DocumentType = m_settings.DocumentType;
  o.MinPictureWidth = m_settings.MinPictureWidth;
  o.MinPictureHeight = m_settings.MinPictureHeight;
  o.MinVideoWidth = m_settings.MinVideoWidth;
  o.MinVideoHeight = m_settings.MinVideoHeight;
  o.MinAudioDuration = m_settings.MinAudioDuration;
}

void CWizardSheet::StoreOptions() {
  const ImportOptions& o = *m_options;
  m_settings.PictureType = o.PictureType;
  m_settings.VideoType = o.VideoType;
  m_settings.AudioType = o.AudioType;
  m_settings.DocumentType = o.DocumentType;
  m_settings.MinPictureWidth = o.MinPictureWidth;
  m_settings.MinPictureHeight = o.MinPictureHeight;
  m_settings.MinVideoWidth = o.MinVideoWidth;
  m_settings.MinVideoHeight = o.MinVideoHeight;
  m_settings.MinAudioDuration = o.MinAudioDuration;
}

// Passes on the limits but not the type masks.
void CWizardSheet::HandLimitsToLibrary() {
  if (!m_library) return;
  const ImportOptions& o = *m_options;
  m_library->SetImportMinimums(o.MinPictureWidth, o.MinPictureHeight, o.MinVideoWidth, o.MinVideoHeight,
                               o.MinAudioDuration);
}

// The record must be stored before Save, which writes the settings out. A failed save is only
// traced: the settings in memory and the library's limits still take the new values for this run.
void CWizardSheet::ApplyImportOptions() {
  StoreOptions();
  if (!m_settings.Save()) WriteTrace(0, "The settings could not be saved\n");
  HandLimitsToLibrary();
}
