/*
 * Drives the web album page: it creates the skinned controls and the album preview, keeps a
 * running estimate of the album's size and download time, and runs the export. Row numbers of the
 * template list, entries of `m_templates` and the album configuration's `CurrentTemplate` share
 * one index, which ties the list, the preview and the run together. Edits and commands change the
 * stored quality, title, colours or template, pass them to the preview and mostly end in
 * UpdateEstimate. StartRun hands the same state to a generator, AddRunItems draws the pages for it
 * on the UI thread, and the outcome comes back as a message to OnRunOutcome. OnCreate may stop
 * early with the window alive, so the other methods test the control pointers before use.
 */
#include "export/webalbum/web_page_wnd.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <vector>

#include "browser/tags/icon_set.h"
#include "export/webalbum/web_album_generator.h"
#include "export/webalbum/web_album_item.h"
#include "export/webalbum/web_album_preview.h"
#include "idl/messages.h"
#include "imaging/codecs/image_files.h"
#include "imaging/core/my_error.h"
#include "imaging/model/base_image.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_convert.h"
#include "imaging/settings/special_folders.h"
#include "platform/win/text.h"
#include "platform/win/trace_file.h"
#include "library/helpers/library_pictures.h"
#include "platform/shell/shell_launcher.h"
#include "platform/ui/controls/list_view_types.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/dialogs/standard_dialogs.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "platform/ui/gdi/system_colours.h"
#include "platform/ui/window/notify.h"
#include "platform/win/message_box.h"
#include "print/album/album_host.h"
#include "print/album/album_page.h"
#include "print/album/album_template.h"
#include "print/album/album_template_set.h"
#include "print/album/edge_templates.h"
#include "print/album/template_names.h"
#include "print/views/album_page_list_view.h"
#include "print/views/art_album_template_dlg.h"
#include "print/window/print_window_host.h"
#include "resources/strings/app_title.h"
#include "resources/strings/string_table.h"
#include "skin/controls/graph_combo.h"
#include "skin/controls/graph_list_ctrl.h"
#include "skin/controls/graph_static.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/graph_element.h"
#include "skin/pages/graph_text_button.h"
#include "skin/pages/progress_window.h"

namespace {

// The vector is static because the base class receives a pointer to the rows in the view's
// constructor. The row names are the same strings that the code below gives to FindRect, FindGroup
// and FindButton, so a name must be changed in both places.
const GraphControlRow* WebPageTable() {
  static std::vector<GraphControlRow> table;
  return MakeGraphControlTable(table, {
    {"View", 3, 0, 0, 0, 0, 0},
    {"SelectFrame", 0, kWebSelectFrame, 12381, 0, 0, 0},
    {"Delete", 0, kWebDelete, 12382, 0, 0, 0},
    {"Panel1", 3, 0, 0, 0, 0, 0},
    {"UserDefine", 0, kWebUserDefine, 0, 12383, -1, -1},
    {"Rect_TempTitle", 4, 0, 0, 0, 0, 0},
    {"Rect_TemplateList", 4, 0, 0, 0, 0, 0},
    {"Rect_JPGQuality", 4, 0, 0, 0, 0, 0},
    {"AddQuality", 0, kWebAddQuality, 0, 0, 0, 0},
    {"Rect_QualityEdit", 4, 0, 0, 0, 0, 0},
    {"MinusQuality", 0, kWebMinusQuality, 0, 0, 0, 0},
    {"Rect_SizeTitle", 4, 0, 0, 0, 0, 0},
    {"Rect_Size", 4, 0, 0, 0, 0, 0},
    {"Rect_TimeTitle", 4, 0, 0, 0, 0, 0},
    {"Rect_Time", 4, 0, 0, 0, 0, 0},
    {"Rect_Combo", 4, 0, 0, 0, 0, 0},
    {"LeftMargin", 3, 0, 0, 0, 0, 0},
    {"RightMargin", 3, 0, 0, 0, 0, 0},
    {"Panel2", 3, 0, 0, 0, 0, 0},
    {"Rect_TitleTitle", 4, 0, 0, 0, 0, 0},
    {"Rect_TitleEdit", 4, 0, 0, 0, 0, 0},
    {"Rect_TitleColor", 4, 0, 0, 0, 0, 0},
    {"Text", 0, kWebText, 0, 12385, 20, -1},
    {"Rect_TextColor", 4, 0, 0, 0, 0, 0},
    {"Rect_TitleBkColor", 4, 0, 0, 0, 0, 0},
    {"Rect_BkColor", 4, 0, 0, 0, 0, 0},
    {"Rect_Folder", 4, 0, 0, 0, 0, 0},
    {"BrowseFolder", 0, kWebBrowseFolder, 12386, 0, 0, 0},
    {"Rect_FolderEdit", 4, 0, 0, 0, 0, 0},
    {"Bottom", 3, 0, 0, 0, 0, 0},
    {"Back", 0, kWebBack, 0, 12451, -1, -1},
    {"Output", 0, kWebOutput, 0, 12387, -1, -1},
    {"Cancel", 0, kWebCancel, 0, 12388, -1, -1},
    {"PreviewRect", 4, 0, 0, 0, 0, 0},
  });
}

// A negative height asks Windows for that character height, a positive one for a cell height; both
// kinds are used below. The zeroed structure leaves the other fields at their defaults, and
// snprintf keeps the face name terminated.
LOGFONT TahomaFont(int height, int weight) {
  LOGFONT font{};
  font.lfHeight = height;
  font.lfWeight = weight;
  std::snprintf(font.lfFaceName, sizeof(font.lfFaceName), "%s", "Tahoma");
  return font;
}

// Labels painted over the skin, by rectangle.
struct WebLabel {
  // Name of a skin rectangle, looked up at each paint.
  const char* rect;
  UINT text;
};
// OnPaint stops at the first rectangle the skin lacks, so the order decides which labels still
// appear with an incomplete skin.
constexpr WebLabel kWebLabels[] = {
    {"Rect_TempTitle", 12389},  {"Rect_JPGQuality", 12390}, {"Rect_SizeTitle", 12391}, {"Rect_TimeTitle", 12392},
    {"Rect_TitleTitle", 12393}, {"Rect_TitleBkColor", 12394}, {"Rect_Folder", 12395},
};
// Entry i is the text for kWebLineSpeeds[i]; the two arrays must stay in the same order.
constexpr UINT kWebSpeedStrings[4] = {12396, 12397, 12398, 12399};

// Styles of the controls.
constexpr DWORD kTemplateListStyle = 0x50304905;
constexpr DWORD kFolderEditStyle = 0x50000880;
constexpr DWORD kQualityEditStyle = 0x50000000;
constexpr DWORD kTitleEditStyle = 0x50000080;
constexpr DWORD kSwatchStyle = 0x50000000;
constexpr DWORD kSpeedComboStyle = 0x50300613;
constexpr COLORREF kFolderEditBack = RGB(211, 224, 234);
constexpr COLORREF kStaticBack = RGB(220, 240, 254);
// How long the view waits for a finished run's worker to end.
constexpr DWORD kWorkerJoinMs = 10000;

// The template list: a click on a row tells the view as a list control
// would (LVN_ITEMCHANGED).
class CWebTemplateListCtrl : public CGraphListCtrl {
 public:
  explicit CWebTemplateListCtrl(int id) : CGraphListCtrl(id) {}

 protected:
  // The notification carries no row number: the view asks the list for its selected item when the
  // message arrives. A negative row is ignored.
  void OnCellClick(int row, int /*column*/) override {
    CWindow* parent = GetParent();
    if (parent == nullptr || row < 0) return;
    // The header may live on the stack because SendMessage returns only after the parent has
    // handled it; a posted message would leave a dangling pointer.
    NMHDR header;
    header.hwndFrom = GetSafeHwnd();
    header.idFrom = kWebTemplateList;
    header.code = LVN_ITEMCHANGED;
    parent->SendMessage(WM_NOTIFY, kWebTemplateList, reinterpret_cast<LPARAM>(&header));
  }
};

// Falls back to the root folder when the documents folder cannot be found or is empty. The path is
// only put together here; nothing is created on disk.
std::string DefaultOutputFolder() {
  std::string documents;
  if (GetShellFolderPath(kShellFolderMyDocuments, &documents, false) == 0 || documents.empty()) documents = "/";
  return (std::filesystem::path(documents) / kWebOutputFolderName).string();
}

}  // namespace

// ---- helpers of the estimate and the edits ---------------------------------------------------

int ClampWebQuality(const std::string& text) {
  // Text without leading digits parses as 0 and so becomes 1; "250" becomes 100 and "85x" becomes
  // 85. strtoll saturates on overflow and the clamp comes before the narrowing, so a very long
  // number still ends at 100.
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  return static_cast<int>(std::clamp<long long>(value, 1, 100));
}

// Adds 500 bytes before the division: 523 bytes show as "0 KB", 524 as "1 KB". UpdateEstimate
// computes its kilobytes with the same formula, so the time belongs to the size on screen; change
// both together.
std::string FormatWebSize(std::int64_t bytes) {
  char text[48];
  std::snprintf(text, sizeof(text), "%lld KB", static_cast<long long>((bytes + 500) / 1024));
  return text;
}

// By this formula the speed counts hundredths of a kilobyte per second: 500 KB at a speed of 400
// take 125 seconds. The result is at least 1, also for an empty album or a speed that is zero or
// negative.
int WebDownloadSeconds(std::int64_t kilobytes, int speed) {
  if (speed <= 0) return 1;
  const double seconds = static_cast<double>(kilobytes) * 100.0 / speed;
  // The limit is applied before the cast because converting a double beyond the int range is
  // undefined.
  const int whole = seconds > 2147483647.0 ? 2147483647 : static_cast<int>(seconds);
  return whole < 2 ? 1 : whole;
}

// Turns seconds into minutes and seconds through the translated text: 125 with "%d min %d sec"
// gives "2 min 5 sec".
std::string FormatWebTime(int seconds) {
  const std::string resource = LoadResString(IDS_WEB_ESTIMATED_TIME);
  const std::size_t percent = resource.find('%');
  // Whatever precedes the first percent sign of the resource is dropped. A resource without one is
  // replaced by the English pattern.
  std::string format = percent == std::string::npos ? "%d min %d sec" : resource.substr(percent);
  // Only "%d" fields are filled: any other directive of a translated text is
  // shown as it is.
  std::string text;
  // Counts the filled fields: the first takes the minutes, the second the remaining seconds, so a
  // translation has to keep that order. A third "%d" is copied as plain text.
  int field = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 'd' && field < 2) {
      text += std::to_string(field == 0 ? seconds / 60 : seconds % 60);
      ++field;
      // Steps over the 'd' that was just replaced.
      ++i;
    } else {
      text += format[i];
    }
  }
  return text;
}

// ---- the edits ----------------------------------------------------------------------------------

void CQualityEdit::Normalise() {
  // Brings the edit to a number from 1 to 100 after each change. Deleting the last digit therefore
  // leaves "1", and "007" turns into "7".
  const int value = ClampWebQuality(GetText());
  const std::string text = std::to_string(value);
  // The text is written only when it differs, but the caret goes to the end in either case.
  if (GetText() != text) SetText(text);
  SetSel(static_cast<int>(text.size()), static_cast<int>(text.size()));
  // Told last, because the owner reads the quality back from this edit.
  if (m_owner != nullptr) m_owner->OnQualityTyped();
}

// The base class handles the character first, so that Normalise sees the text with it included.
void CQualityEdit::OnChar(UINT ch, UINT repeat, UINT flags) {
  CGraphEdit::OnChar(ch, repeat, flags);
  Normalise();
}

void CQualityEdit::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  CGraphEdit::OnKeyDown(vk, repeat, flags);
  // Only these keys lead to Normalise from here. Arrow keys must stay out, since Normalise would
  // throw the caret back to the end.
  if (vk == VK_BACK || vk == VK_SPACE || vk == VK_DELETE) Normalise();
}

void CQualityEdit::OnKillFocus(CWindow* newFocus) {
  CGraphEdit::OnKillFocus(newFocus);
  // The focus can also be lost while the window is being destroyed; without a window handle there
  // is no text to normalise.
  if (GetSafeHwnd() != nullptr) Normalise();
}

// The base class runs first so that the view reads the title with the new character in it.
void CTitleEdit::OnChar(UINT ch, UINT repeat, UINT flags) {
  CGraphEdit::OnChar(ch, repeat, flags);
  if (m_owner != nullptr) m_owner->OnTitleEdited();
}

// Covers Delete and other editing keys that produce no character. Keys that change nothing also
// report; the view then just sets the same title again.
void CTitleEdit::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  CGraphEdit::OnKeyDown(vk, repeat, flags);
  if (m_owner != nullptr) m_owner->OnTitleEdited();
}

void CTitleEdit::OnKillFocus(CWindow* newFocus) {
  CGraphEdit::OnKillFocus(newFocus);
  // As in the quality edit, nothing is reported once the window handle is gone.
  if (m_owner != nullptr && GetSafeHwnd() != nullptr) m_owner->OnTitleEdited();
}

// ---- the view -----------------------------------------------------------------------------------

CWebPageWnd::CWebPageWnd(IPrintWindowHost& host, IAlbumHost* albumHost, CCollectionList* collection)
    : CGraphWnd(kWebPageSection, WebPageTable()), m_host(host), m_albumHost(albumHost), m_collection(collection) {
  // The colour dialog reads and writes this array, so it must be filled before the dialog first
  // opens.
  m_customColours.fill(RGB(255, 255, 255));
  m_outputFolder = DefaultOutputFolder();
}

CWebPageWnd::~CWebPageWnd() {
  // A run still going is cancelled and joined by the generator's destructor;
  // the progress window goes before the view it disables.
  m_generator.reset();
  m_progress.reset();
  m_preview.reset();
  // The controls go while their objects and the view still exist. An edit that loses the focus on
  // the way may still call the view, which copes because OnTitleEdited and UpdateEstimate test the
  // preview that was just reset. A new control member needs an entry here.
  for (CWindow* control : std::initializer_list<CWindow*>{
           m_sizeStatic.get(), m_timeStatic.get(), m_speedCombo.get(), m_templateList.get(), m_folderEdit.get(),
           m_captionSwatch.get(), m_pageSwatch.get(), m_titleSwatch.get(), m_titleEdit.get(), m_qualityEdit.get()}) {
    if (control != nullptr && control->GetSafeHwnd() != nullptr) control->DestroyWindow();
  }
  DestroyWindow();
}

// Returns -1 so that OnCreate can pass it straight on; a WM_CREATE handler that answers -1 makes
// Windows give up the window.
int CWebPageWnd::CreationFails(const char* element) {
  WriteTrace(0, "The web album view cannot be made: %s\n", element);
  return -1;
}

// Without an album host the folder is relative to the current directory.
std::string CWebPageWnd::GetTemplateFolder() const {
  return m_albumHost != nullptr ? m_albumHost->GetModuleFilePath("WebTemplate") : std::string("WebTemplate");
}

// Indexes below this count are built-in themes; from this count on they are the user's own
// templates, a difference AddRunItems relies on when it picks the background.
int CWebPageWnd::BuiltInTemplateCount() const { return static_cast<int>(m_themeNames.size()); }

// Answers 0 when there is no configuration, so a caller that must tell "none" from "first" has to
// use GetCurrentWebTemplate.
int CWebPageWnd::CurrentTemplateIndex() const {
  CAlbumTemplateSet* set = m_albumHost != nullptr ? m_albumHost->GetAlbumConfig() : nullptr;
  return set != nullptr ? set->CurrentTemplate : 0;
}

// Null when there is no configuration or its current index has no entry here; EnableOutput and
// StartRun both refuse to go on then. GetUpper() serves as a count throughout this code, so valid
// indexes lie below it.
const CWebTemplate* CWebPageWnd::GetCurrentWebTemplate() const {
  CAlbumTemplateSet* set = m_albumHost != nullptr ? m_albumHost->GetAlbumConfig() : nullptr;
  if (set == nullptr) return nullptr;
  const int index = set->CurrentTemplate;
  return index >= 0 && index < m_templates.GetUpper() ? m_templates.GetAt(index) : nullptr;
}

// Button 0 is the previous picture, any other value the next one. A template with `useStandard`
// takes "Common/previous.jpg"; otherwise a style "X" gives "X/XBack_normal.jpg". AdoptUserTemplate
// calls this with a half-filled template, so `useStandard` has to be set before.
std::string CWebPageWnd::GetNavigationImagePath(const CWebTemplate& webTemplate, int button) const {
  const std::filesystem::path folder = std::filesystem::path(GetTemplateFolder()) / "style_thumb";
  if (webTemplate.useStandard != 0) return (folder / "Common" / (button == 0 ? "previous.jpg" : "next.jpg")).string();
  const std::string style = WebStyleName(webTemplate);
  return (folder / style / (style + (button == 0 ? "Back_normal.jpg" : "Next_normal.jpg"))).string();
}

bool CWebPageWnd::LoadTemplates() {
  WebTemplateSources sources;
  const std::filesystem::path folder(GetTemplateFolder());
  sources.themeFile = (folder / "Theme.cfg").string();
  // The overload with an error code is used so that an unreadable path counts as missing instead
  // of throwing.
  std::error_code error;
  if (!std::filesystem::exists(sources.themeFile, error)) return false;
  // The theme names are copied here, which is why OnCreate has to collect them before it calls
  // LoadTemplates.
  sources.builtInNames = m_themeNames;
  CAlbumTemplateSet* set = m_albumHost != nullptr ? m_albumHost->GetAlbumConfig() : nullptr;
  // -1 stands for "no configuration", as distinct from a configuration with no templates.
  sources.albumTemplateCount = set != nullptr ? set->GetCount() : -1;
  sources.roreDozFile = (std::filesystem::path(m_host.GetUserDataFolder()) / "RoreDoz.cfg").string();
  // A template index the set does not hold, or a missing set, gives the width 0.
  sources.albumPageWidth = [set](int j) {
    const CAlbumTemplate* albumTemplate = set != nullptr ? set->GetTemplate(j) : nullptr;
    return albumTemplate != nullptr ? albumTemplate->Width : 0;
  };
  // Loads the whole picture just to learn its width; one that cannot be loaded counts as
  // kWebButtonFallbackWidth wide.
  auto widthOf = [](const std::filesystem::path& path) {
    std::unique_ptr<CBaseImage> image = LoadImageFile(path.string().c_str(), -1, -1, 0, 32, false);
    return image ? image->GetWidth() : kWebButtonFallbackWidth;
  };
  sources.previousWidth = widthOf(folder / "style_thumb" / "Common" / "previous.jpg");
  sources.nextWidth = widthOf(folder / "style_thumb" / "Common" / "next.jpg");
  return LoadWebTemplateList(sources, m_templates);
}

// Row i shows template i. OnTemplateRowChanged uses the row directly as a template index, so the
// list must not be sorted or compacted.
void CWebPageWnd::FillTemplateList() {
  if (!m_templateList) return;
  m_templateList->DeleteAllItems();
  for (int i = 0; i < m_templates.GetUpper(); ++i) {
    const CWebTemplate* webTemplate = m_templates.GetAt(i);
    // A null entry is passed over without moving the later ones to other rows.
    if (webTemplate == nullptr) continue;
    m_templateList->SetItemText(
        i, 0, TemplateDisplayName(webTemplate->displayName, [](int id) { return LoadResString(static_cast<UINT>(id)); }));
  }
}

// Two ways out are used on purpose of the caller to tell apart: -1 gives up the window, while 0
// keeps it with the remaining controls and the preview unmade. The order counts: theme names
// before the templates, controls before the preview, and the page list before the first estimate.
int CWebPageWnd::OnCreate(const CREATESTRUCT& create) {
  if (CGraphWnd::OnCreate(create) < 0) return -1;
  CGraphLayout& layout = GetLayout();
  m_labelFont = CFont::CreateFontIndirect(TahomaFont(-11, FW_NORMAL));

  CGraphGroup* margin = layout.FindGroup("RightMargin");
  if (margin == nullptr) return CreationFails("the skin has no \"RightMargin\"");
  margin->SetAnchor(9);

  if (m_albumHost != nullptr) {
    for (const auto& entry : LoadIconSet(m_albumHost->GetModuleFilePath("Icons"), "Theme", false)) {
      // An unreadable icon entry keeps its place as an empty name, so that the later names keep
      // their index.
      m_themeNames.push_back(entry ? entry->m_name : std::string());
    }
  }
  if (!LoadTemplates()) return CreationFails("WebTemplate/Theme.cfg is missing or lists no template");

  RECT rect{};
  // Leaves a window without list, edits or preview; the null tests in the other methods exist for
  // this case and the similar returns below.
  if (!layout.FindRect("Rect_TemplateList", &rect)) return 0;
  m_templateList = std::make_unique<CWebTemplateListCtrl>(kWebTemplateList);
  if (!m_templateList->CreateAt(this, kTemplateListStyle, rect, kWebTemplateList)) return 0;
  m_templateList->SetBkColor(m_listBack);
  m_templateList->SetTextColor(m_listText);
  // The vertical scroll bar's width is taken off, so the column still fits when the list scrolls.
  m_templateList->AddColumn("LAYOUT", (rect.right - rect.left) - GetSystemMetrics(SM_CXVSCROLL));
  FillTemplateList();

  if (!layout.FindRect("Rect_FolderEdit", &rect)) return 0;
  m_folderEdit = std::make_unique<CGraphEdit>();
  if (!m_folderEdit->CreateAt(this, kFolderEditStyle, rect, kWebFolderEdit)) return 0;
  m_folderEdit->SetLimitText(260);
  m_folderEdit->SetBkColor(kFolderEditBack);
  m_folderEdit->SetTextColor(RGB(0, 0, 0));
  m_folderEdit->SetFont(TahomaFont(-11, FW_NORMAL));
  // Display only: StartRun takes the folder from `m_outputFolder`, not from this edit.
  m_folderEdit->SetText(m_outputFolder);

  if (!layout.FindRect("Rect_QualityEdit", &rect)) return CreationFails("the skin has no \"Rect_QualityEdit\"");
  // The edit stays empty until SetQuality fills it at the end of OnCreate, when the preview
  // exists.
  m_qualityEdit = std::make_unique<CQualityEdit>(this);
  if (!m_qualityEdit->CreateAt(this, kQualityEditStyle, rect, kWebQualityEdit)) return -1;
  m_qualityEdit->SetFont(TahomaFont(-11, FW_NORMAL));

  if (!layout.FindRect("Rect_TitleEdit", &rect)) return 0;
  m_titleEdit = std::make_unique<CTitleEdit>(this);
  if (!m_titleEdit->CreateAt(this, kTitleEditStyle, rect, kWebTitleEdit)) return 0;
  m_titleEdit->SetLimitText(kWebTitleMaxChars);
  m_titleEdit->SetBkColor(RGB(255, 255, 255));
  m_titleEdit->SetTextColor(RGB(0, 0, 0));
  m_titleEdit->SetFont(TahomaFont(-11, FW_NORMAL));

  // Holds a pointer to the member that will own the button, so one loop can create all three in
  // place.
  struct Swatch {
    const char* rect;
    UINT id;
    std::unique_ptr<CGraphTextButton>* button;
    COLORREF colour;
  };
  // The control id doubles as the command id: OnCommand passes it to OnChooseColour, and GetSwatch
  // leads from it back to the button.
  for (const Swatch& swatch : {Swatch{"Rect_TextColor", kWebCaptionSwatch, &m_captionSwatch, m_captionColour},
                               Swatch{"Rect_BkColor", kWebPageSwatch, &m_pageSwatch, m_pageColour},
                               Swatch{"Rect_TitleColor", kWebTitleSwatch, &m_titleSwatch, m_titleColour}}) {
    if (!layout.FindRect(swatch.rect, &rect)) return 0;
    *swatch.button = std::make_unique<CGraphTextButton>(static_cast<int>(swatch.id));
    (*swatch.button)->SetBackgroundColor(swatch.colour);
    if (!(*swatch.button)->Create(this, "", kSwatchStyle, rect, swatch.id)) return 0;
  }

  if (!layout.FindRect("Rect_Combo", &rect)) return CreationFails("the skin has no \"Rect_Combo\"");
  m_speedCombo = std::make_unique<CGraphCombo>(static_cast<int>(kWebSpeedCombo));
  m_speedCombo->SetBackFlag(1);
  m_speedCombo->LoadImages({}, "combobox");
  if (!m_speedCombo->CreateAt(this, kSpeedComboStyle, rect, kWebSpeedCombo)) return -1;
  m_speedCombo->SetFont(TahomaFont(-11, FW_NORMAL));
  m_speedCombo->SetItemHeight(std::max<int>(1, (rect.bottom - rect.top) - 6));
  m_speedCombo->SetDroppedReach(400);
  // The speed is stored as the item's value under the index AddItem returned, so UpdateEstimate
  // never has to parse the translated text.
  for (int i = 0; i < 4; ++i) {
    const int index = m_speedCombo->AddItem(nullptr, LoadResString(kWebSpeedStrings[i]));
    m_speedCombo->SetItemValue(index, kWebLineSpeeds[static_cast<std::size_t>(i)]);
  }
  m_speedCombo->SetDroppedWidth(m_speedCombo->GetLBText(0));
  // A speed must be selected before SetQuality triggers the first estimate below.
  m_speedCombo->SetCurSel(0);

  struct StaticPlace {
    const char* rect;
    std::unique_ptr<CGraphStatic>* control;
    const char* text;
  };
  // These texts stay on screen until an estimate finds at least one picture or is forced.
  for (const StaticPlace& place : {StaticPlace{"Rect_Size", &m_sizeStatic, "0 KB"},
                                   StaticPlace{"Rect_Time", &m_timeStatic, "0 min 0 sec"}}) {
    if (!layout.FindRect(place.rect, &rect)) return 0;
    *place.control = std::make_unique<CGraphStatic>();
    if (!(*place.control)->CreateAt(this, rect)) return 0;
    (*place.control)->SetColors(RGB(0, 0, 0), kStaticBack);
    (*place.control)->SetFont(TahomaFont(-9, FW_NORMAL));
    (*place.control)->SetText(place.text);
  }

  // `m_previewRect` keeps the rectangle at the design size; OnSize derives each new rectangle from
  // it.
  if (!layout.FindRect("PreviewRect", &m_previewRect)) return CreationFails("the skin has no \"PreviewRect\"");
  try {
    m_preview = std::make_unique<CWebAlbumPreview>(this, m_albumHost, m_host.GetUserDataFolder(), m_previewRect.left,
                                                   m_previewRect.top, m_previewRect.right, m_previewRect.bottom,
                                                   m_collection);
  } catch (const EMyUserDataError& error) {
    // layout.cfg is gone from the user data folder: said, and no view.
    MessageBox(GetSafeHwnd(), error.what(), kAppTitle, MB_OK);
    return CreationFails("layout.cfg is missing from the user data folder");
  }

  const int current = CurrentTemplateIndex();
  m_templateList->SelectItem(current);
  SetTitleFromTemplate(current);
  // Makes the page list. UpdateEstimate returns without effect as long as there is none, so this
  // has to come before SetQuality.
  m_preview->Rebuild(0);
  SetQuality(m_quality);

  // A name the skin lacks, or whose button is of another class, is passed over by the cast.
  for (const char* name : {"Back", "Output", "Cancel", "UserDefine", "Text"}) {
    if (auto* button = dynamic_cast<CGraphButton*>(layout.FindButton(name))) {
      button->SetCaptionFont(TahomaFont(-11, FW_BOLD), FALSE);
    }
  }
  return 0;
}

// ---- the estimate --------------------------------------------------------------------------------

void CWebPageWnd::Reset() {
  // Builds the pages anew from the collection and reads their media ids at once, so that the
  // estimate starts from the new pages and not from cached ids. Does nothing before the preview
  // exists.
  if (!m_preview) return;
  m_preview->Rebuild(0);
  m_frameIds = m_preview->GetPageList() != nullptr ? m_preview->GetPageList()->GetFrameMediaIds(false) : MediaIdBuffer{};
  m_frameIdsCached = true;
  UpdateEstimate(false);
}

// The list of removed ids is not needed: the cache is dropped and the ids are read again from the
// pages. The estimate is forced because after the last picture has gone an unforced one would
// return early and leave the old size on screen.
void CWebPageWnd::RemoveMediaSize(const MediaIdBuffer& /*removed*/) {
  m_frameIds.clear();
  m_frameIdsCached = false;
  UpdateEstimate(true);
}

// Recomputes size, time and the state of the Output button. The quality edit is the source of
// `m_quality` here, so a caller that changes the quality has to write the edit first. `force`
// makes it run even without pictures, which gives "0 KB" and one second.
void CWebPageWnd::UpdateEstimate(bool force) {
  if (m_qualityEdit) m_quality = ClampWebQuality(m_qualityEdit->GetText());
  CAlbumPageList* pages = m_preview ? m_preview->GetPageList() : nullptr;
  if (pages == nullptr) return;
  // The ids are cached so that a change of quality or speed need not walk the pages again; whoever
  // changes the pages must clear the flag.
  if (!m_frameIdsCached) {
    m_frameIds = pages->GetFrameMediaIds(false);
    m_frameIdsCached = true;
  }
  // Element 0 of the buffer is the count and the ids follow from element 1: {2, 17, 23} means the
  // two media 17 and 23.
  const bool noIds = m_frameIds.empty() || m_frameIds[0] <= 0;
  if (!force && noIds) return;

  int width = 0;
  int height = 0;
  if (!m_preview->GetOutputSize(&width, &height)) width = height = 0;
  if (width <= 0) width = 800;
  if (height <= 0) height = 640;
  // A picture is estimated at three quarters of the page in each direction: a page of 800 x 640
  // gives 600 x 480.
  const int estimateWidth = width * 3 / 4;
  const int estimateHeight = height * 3 / 4;

  m_estimatedBytes = 0;
  CMediaLibrary* library = m_albumHost != nullptr ? m_albumHost->GetMediaLibrary() : nullptr;
  // The stored count is limited to what the buffer really holds. The test of `noIds` comes first
  // because size() - 1 would wrap around on an empty buffer.
  const std::size_t count = noIds ? 0 : std::min<std::size_t>(static_cast<std::size_t>(m_frameIds[0]), m_frameIds.size() - 1);
  // Starts at 1 to step over the count; without a library the sum stays 0.
  for (std::size_t i = 1; library != nullptr && i <= count; ++i) {
    m_estimatedBytes += EstimateExportSize(*library, m_frameIds[i], estimateWidth, estimateHeight, m_quality);
  }
  const std::int64_t kilobytes = (m_estimatedBytes + 500) / 1024;
  if (m_sizeStatic) m_sizeStatic->SetText(FormatWebSize(m_estimatedBytes));
  const int selection = m_speedCombo ? m_speedCombo->GetCurSel() : 0;
  // With no combo box or no selection the first line speed is used.
  const int speed = m_speedCombo && selection >= 0 ? m_speedCombo->GetItemValue(selection) : kWebLineSpeeds[0];
  if (m_timeStatic) m_timeStatic->SetText(FormatWebTime(WebDownloadSeconds(kilobytes, speed)));
  // Depends on the pages, not on the pictures, so an album of empty pages can still be written.
  EnableOutput(pages->GetPageCount() > 0);
}

void CWebPageWnd::EnableOutput(bool on) {
  // Without a current web template no generator class can be chosen.
  if (GetCurrentWebTemplate() == nullptr) on = false;
  // The state lives in the button's own element, which IsOutputEnabled reads back.
  if (auto* button = dynamic_cast<CGraphButton*>(GetLayout().FindButton("Output"))) {
    button->SetEnabled(on ? TRUE : FALSE, TRUE);
  }
}

bool CWebPageWnd::IsOutputEnabled() const {
  const CGraphElement* element = GetLayout().FindButtonElement("Output");
  return element != nullptr && element->IsEnabled();
}

std::string CWebPageWnd::GetSizeText() const { return m_sizeStatic ? m_sizeStatic->GetWindowText() : std::string(); }
std::string CWebPageWnd::GetTimeText() const { return m_timeStatic ? m_timeStatic->GetWindowText() : std::string(); }

// Null for an id that is no swatch, and also for a swatch OnCreate never reached.
CGraphTextButton* CWebPageWnd::GetSwatch(UINT id) const {
  switch (id) {
    case kWebCaptionSwatch: return m_captionSwatch.get();
    case kWebPageSwatch: return m_pageSwatch.get();
    case kWebTitleSwatch: return m_titleSwatch.get();
    default: return nullptr;
  }
}

// Limits the value itself, so the plus and minus commands can pass 101 or 0 without a check.
void CWebPageWnd::SetQuality(int quality) {
  m_quality = std::clamp(quality, 1, 100);
  if (m_qualityEdit) {
    const std::string text = std::to_string(m_quality);
    m_qualityEdit->SetText(text);
    m_qualityEdit->SetSel(static_cast<int>(text.size()), static_cast<int>(text.size()));
  }
  // Has to follow the SetText above: UpdateEstimate reads the quality back from the edit and would
  // otherwise restore the old value.
  UpdateEstimate(false);
}

// No quality is passed along; UpdateEstimate takes it from the edit and stores it.
void CWebPageWnd::OnQualityTyped() { UpdateEstimate(false); }

void CWebPageWnd::OnTitleEdited() {
  if (!m_titleEdit) return;
  std::string text = m_titleEdit->GetText();
  // Cuts by bytes of the string, not by displayed characters.
  if (text.size() > kWebTitleReadChars) text.resize(kWebTitleReadChars);
  m_titleText = text;
  if (m_preview) m_preview->SetTitleText(m_titleText);
}

// An index outside the list, or a template without a default title, empties the title. Only the
// member and the edit are changed; a caller that wants the preview to follow at once calls
// SetTitleText itself, as AdoptUserTemplate does.
void CWebPageWnd::SetTitleFromTemplate(int index) {
  const CWebTemplate* webTemplate = index >= 0 && index < m_templates.GetUpper() ? m_templates.GetAt(index) : nullptr;
  m_titleText = webTemplate != nullptr && webTemplate->hasDefTitle == 1 ? webTemplate->displayName : std::string();
  if (m_titleEdit) m_titleEdit->SetText(m_titleText);
}

// ---- painting and size ---------------------------------------------------------------------------

void CWebPageWnd::OnPaint(CDC& dc) {
  // The base class paints the skin first; the labels would vanish under it if drawn earlier.
  CGraphWnd::OnPaint(dc);
  dc.SetBkMode(TRANSPARENT);
  if (m_labelFont) dc.SelectObject(m_labelFont.get());
  dc.SetTextColor(m_labelColour);
  RECT client{};
  GetClientRect(&client);
  // How much wider the window is than its design size. With a design of 1000 pixels and a client
  // area of 1200, each label moves 200 pixels to the right and keeps its distance from the right
  // edge.
  const int dx = (client.right - client.left) - (GetDesignRect().right - GetDesignRect().left);
  for (const WebLabel& label : kWebLabels) {
    RECT rect{};
    if (!GetLayout().FindRect(label.rect, &rect)) break;
    rect.left += dx;
    rect.right += dx;
    dc.DrawText(LoadResString(label.text), &rect, DT_VCENTER | DT_SINGLELINE);
  }
}

void CWebPageWnd::OnSize(UINT type, int cx, int cy) {
  // The controls follow the right edge, while the preview keeps its top left corner and takes up
  // all the extra width and height.
  CGraphWnd::OnSize(type, cx, cy);
  const RECT design = GetDesignRect();
  const int dx = cx - (design.right - design.left);
  const int dy = cy - (design.bottom - design.top);
  auto move = [&](CWindow* window, const char* rectName) { MoveChildRightBy(window, rectName, dx); };
  move(m_templateList.get(), "Rect_TemplateList");
  move(m_folderEdit.get(), "Rect_FolderEdit");
  move(m_qualityEdit.get(), "Rect_QualityEdit");
  move(m_titleEdit.get(), "Rect_TitleEdit");
  move(m_captionSwatch.get(), "Rect_TextColor");
  move(m_pageSwatch.get(), "Rect_BkColor");
  move(m_titleSwatch.get(), "Rect_TitleColor");
  move(m_speedCombo.get(), "Rect_Combo");
  move(m_sizeStatic.get(), "Rect_Size");
  move(m_timeStatic.get(), "Rect_Time");
  if (m_preview) {
    // Computed from the design rectangle each time and not from the last size, so repeated
    // resizing adds up no error.
    const RECT preview{m_previewRect.left, m_previewRect.top, m_previewRect.right + dx, m_previewRect.bottom + dy};
    if (CAlbumPageListView* view = m_preview->GetPageView(); view != nullptr && view->GetSafeHwnd() != nullptr) {
      view->MoveWindow(preview.left, preview.top, preview.right - preview.left, preview.bottom - preview.top, TRUE);
    }
    // Stored even when the page view has no window yet, so that the preview knows its current
    // place.
    m_preview->SetRect(preview.left, preview.top, preview.right, preview.bottom);
  }
}

// Registers the page first and then its controls, one by one in the order of the calls below.
// Controls that were never created, or have no window, are left out.
void CWebPageWnd::RegisterFocus() {
  CGraphFocusManager& focus = GetGraphFocusManager();
  focus.RegisterPage(this, TRUE);
  auto add = [&](CWindow* control) {
    if (control != nullptr && control->GetSafeHwnd() != nullptr) focus.AddControl(this, control, nullptr);
  };
  auto button = [&](const char* name) {
    auto* window = dynamic_cast<CGraphButton*>(GetLayout().FindButton(name));
    if (window != nullptr && window->GetSafeHwnd() != nullptr) focus.AddControl(this, window, window);
  };
  button("SelectFrame");
  button("Delete");
  button("UserDefine");
  add(m_templateList.get());
  add(m_qualityEdit.get());
  button("AddQuality");
  button("MinusQuality");
  add(m_speedCombo.get());
  add(m_titleEdit.get());
  add(m_titleSwatch.get());
  button("Text");
  add(m_captionSwatch.get());
  add(m_pageSwatch.get());
  add(m_folderEdit.get());
  button("BrowseFolder");
  button("Back");
  button("Output");
  button("Cancel");
}

// ---- messages and commands -----------------------------------------------------------------------

LRESULT CWebPageWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // Sent when a run is over, whether by the worker or by StartRun after a cancelled preparation,
    // so both end in OnRunOutcome.
    case WM_WEBALBUM_PROGRESS:
      OnRunOutcome(lParam);
      return 0;
    case WM_PREVIEW_NOTIFY:
    case WM_LIST_NOTIFY: {
      // The row travels in wParam. The cast through INT_PTR keeps its sign, so that -1 is seen as
      // negative and rejected.
      const int row = static_cast<int>(static_cast<INT_PTR>(wParam));
      if (m_templateList && row >= 0 && row < m_templateList->GetItemCount()) {
        m_templateList->SelectItem(row);
        m_templateList->SetFocus();
      }
      return 0;
    }
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      // Only the template list's change is handled here; other notifications go on to the base
      // class.
      if (header != nullptr && header->idFrom == kWebTemplateList && header->code == LVN_ITEMCHANGED) {
        OnTemplateRowChanged();
        return 0;
      }
      break;
    }
    default:
      break;
  }
  return CGraphWnd::WindowProc(message, wParam, lParam);
}

BOOL CWebPageWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  const UINT code = HIWORD(wParam);
  // Commands that need pictures test this flag, yet still answer TRUE: with an empty preview they
  // count as handled and do nothing.
  const bool frames = m_preview && m_preview->HasFrames();
  switch (id) {
    case kWebSelectFrame: {
      RECT button{};
      // Gives screen coordinates for the menu. Without the button the rectangle stays zero and the
      // menu opens near the screen's corner.
      if (CWindow* window = GetLayout().FindButton("SelectFrame")) window->GetWindowRect(&button);
      if (m_albumHost != nullptr) {
        ShowEdgeMenu(this, button.left - 10, button.bottom, -1, m_albumHost->GetModuleFilePath(""),
                     m_albumHost->GetUIFolder());
      }
      return TRUE;
    }
    case kWebDelete:
      if (m_preview && m_preview->GetPageView() && m_preview->GetPageView()->GetSafeHwnd() != nullptr) {
        // Sends the page view the Delete key, so the button and the keyboard share one path,
        // including the report that reaches RemoveMediaSize.
        m_preview->GetPageView()->SendMessage(WM_KEYDOWN, VK_DELETE, 0);
      }
      return TRUE;
    case kWebUserDefine:
      if (frames) OnUserDefine();
      return TRUE;
    case kWebAddQuality:
    case kWebMinusQuality:
      // The step works from what the edit shows.
      if (m_qualityEdit) m_quality = ClampWebQuality(m_qualityEdit->GetText());
      // At 100 the plus button leaves 100 and at 1 the minus button leaves 1, thanks to the clamp
      // in SetQuality.
      SetQuality(m_quality + (id == kWebAddQuality ? 1 : -1));
      return TRUE;
    case kWebText:
      if (frames) m_preview->ToggleFileNameCaption();
      return TRUE;
    case kWebBrowseFolder:
      if (frames) OnBrowseFolder();
      return TRUE;
    case kWebOutput:
      StartRun();
      return TRUE;
    case kWebCancel:
      m_host.CancelTask();
      return TRUE;
    case kWebBack:
      m_host.PopTaskPage();
      return TRUE;
    case kWebCaptionSwatch:
    case kWebPageSwatch:
    case kWebTitleSwatch:
      if (frames) OnChooseColour(id);
      return TRUE;
    case kWebSpeedCombo:
      // A combo box sends other notification codes under the same id; only a changed selection
      // alters the time.
      if (code == CBN_SELCHANGE && frames) UpdateEstimate(true);
      return TRUE;
    default:
      break;
  }
  // The offset from the first command is the edge number given to the frames. The switch above is
  // asked first, so a new command id inside this range or the next one would take over a menu
  // entry.
  if (id >= kEdgeMenuFirstCommand && id < kEdgeMenuFirstCommand + 1000) {
    if (m_preview && m_preview->GetPageView()) {
      m_preview->GetPageView()->ApplyToSelectedFrames(static_cast<int>(id - kEdgeMenuFirstCommand));
    }
    return TRUE;
  }
  // The customise command is the last id of the range; the ids before it stand for template
  // indexes.
  if (id >= kWebTemplateFirst && id <= kWebCustomizeTheme) {
    OnTemplateCommand(id);
    return TRUE;
  }
  return CGraphWnd::OnCommand(wParam, lParam);
}

// Applies the template the id stands for: kWebTemplateFirst + 3 means index 3. For the customise
// command the dialog runs first and the index comes from the configuration; cancelling it changes
// nothing.
void CWebPageWnd::OnTemplateCommand(UINT id) {
  int index = static_cast<int>(id - kWebTemplateFirst);
  if (id == kWebCustomizeTheme) {
    ArtAlbumTemplateServices services;
    services.host = m_albumHost;
    CArtAlbumTemplateDlg dialog(services);
    if (dialog.DoModal(this) != IDOK) return;
    CAlbumTemplateSet* set = m_albumHost != nullptr ? m_albumHost->GetAlbumConfig() : nullptr;
    if (set == nullptr) return;
    index = set->CurrentTemplate;
    set->Reload();
  }
  if (m_preview) m_preview->ApplyTemplate(index);
  // The pages were built again, so the ids have to be read from them anew before the estimate.
  m_frameIdsCached = false;
  UpdateEstimate(false);
}

void CWebPageWnd::OnTemplateRowChanged() {
  if (!m_templateList) return;
  const int row = m_templateList->GetSelectedItem();
  // The comparison with the current template stops a second click on the same row from rebuilding
  // the pages. Applying a template makes its row the current one.
  if (row < 0 || !m_preview || !m_preview->HasFrames() || row == CurrentTemplateIndex()) return;
  SetTitleFromTemplate(row);
  OnTemplateCommand(kWebTemplateFirst + static_cast<UINT>(row));
}

// The work after the dialog sits in AdoptUserTemplate, which needs no dialog to run; cancelling
// skips it.
void CWebPageWnd::OnUserDefine() {
  ArtAlbumTemplateServices services;
  services.host = m_albumHost;
  CArtAlbumTemplateDlg dialog(services);
  if (dialog.DoModal(this) != IDOK) return;
  AdoptUserTemplate();
}

// Takes over the configuration's current template after the dialog: it adds a web template when
// the list has none at that index, updates the row, applies the template and sets its title.
void CWebPageWnd::AdoptUserTemplate() {
  CAlbumTemplateSet* set = m_albumHost != nullptr ? m_albumHost->GetAlbumConfig() : nullptr;
  if (set == nullptr) return;
  // Remembered before the reload, to find out below whether the selection has to move.
  const int before = m_templateList ? m_templateList->GetSelectedItem() : -1;
  set->Reload();
  const int index = set->CurrentTemplate;
  const CAlbumTemplate* albumTemplate = set->GetTemplate(index);
  const std::string name = albumTemplate != nullptr ? albumTemplate->Name : std::string();
  // Only an index beyond the known templates gets a new entry; an existing one is kept, and just
  // its row text is refreshed.
  if (index >= m_templates.GetUpper()) {
    auto user = std::make_unique<CWebTemplate>();
    user->name = name;
    user->displayName = name;
    user->type = 1;
    user->useStandard = 1;
    user->hasDefTitle = 1;
    const int width = albumTemplate != nullptr ? albumTemplate->Width : 0;
    auto widthOf = [](const std::string& path) {
      std::unique_ptr<CBaseImage> image = LoadImageFile(path.c_str(), -1, -1, 0, 32, false);
      return image ? image->GetWidth() : kWebButtonFallbackWidth;
    };
    // Both points are worked out from the page width and the width of the standard button picture,
    // which GetNavigationImagePath finds because `useStandard` is already set.
    user->back = StandardBackPoint(width, widthOf(GetNavigationImagePath(*user, 0)));
    user->next = StandardNextPoint(width, widthOf(GetNavigationImagePath(*user, 1)));
    // Stored at the configuration's own index, growing the list if needed, so that both keep the
    // same numbering.
    m_templates.SetAtGrow(std::move(user), index);
  }
  if (m_templateList) {
    m_templateList->SetItemText(index, 0, name);
    if (index != before) m_templateList->SelectItem(index);
  }
  OnTemplateCommand(kWebTemplateFirst + static_cast<UINT>(index));
  // Follows the new entry in `m_templates`, since the default title is read from there.
  SetTitleFromTemplate(index);
  if (m_preview) m_preview->SetTitleText(m_titleText);
}

// A cancelled dialog, an empty answer or a path that is no existing folder keeps the old output
// folder.
void CWebPageWnd::OnBrowseFolder() {
  std::string folder;
  if (!ShowBrowseForFolderDialog(GetSafeHwnd(), LoadResString(IDS_WEB_FOLDER_TITLE), m_outputFolder, folder)) return;
  std::error_code error;
  if (folder.empty() || !std::filesystem::is_directory(folder, error)) return;
  m_outputFolder = folder;
  if (m_folderEdit) m_folderEdit->SetText(m_outputFolder);
}

// One pointer picks the stored colour, so the dialog, the swatch and the preview all work on the
// same value. StartRun later gives these members to the generator.
void CWebPageWnd::OnChooseColour(UINT swatch) {
  COLORREF* colour = swatch == kWebCaptionSwatch ? &m_captionColour
                     : swatch == kWebPageSwatch  ? &m_pageColour
                                                 : &m_titleColour;
  CHOOSECOLOR choose;
  choose.hwndOwner = GetSafeHwnd();
  choose.rgbResult = *colour;
  // The member array outlives the dialog, so custom colours mixed once are offered again next
  // time.
  choose.lpCustColors = m_customColours.data();
  choose.Flags = CC_RGBINIT | CC_ANYCOLOR;
  // Cancelling leaves the stored colour and the swatch as they were.
  if (!ChooseColor(&choose)) return;
  *colour = choose.rgbResult;
  if (CGraphTextButton* button = GetSwatch(swatch)) {
    button->SetBackgroundColor(*colour);
    button->Invalidate(FALSE);
  }
  if (!m_preview) return;
  if (swatch == kWebCaptionSwatch) m_preview->SetCaptionColour(*colour);
  if (swatch == kWebPageSwatch) m_preview->SetBackgroundColour(*colour);
  if (swatch == kWebTitleSwatch) m_preview->SetTitleColour(*colour);
}

void CWebPageWnd::ShowMessage(UINT stringId) { ShowText(LoadResString(stringId)); }

void CWebPageWnd::ShowText(const std::string& text) { MessageBox(GetSafeHwnd(), text, kAppTitle, MB_OK); }

// ---- the run -------------------------------------------------------------------------------------

void CWebPageWnd::StartRun() {
  // Sets up a generator from the view's state, prepares the folder, adds the items on the UI
  // thread and only then starts the worker. Returns silently when there are no pages.
  CAlbumPageList* pages = m_preview ? m_preview->GetPageList() : nullptr;
  if (pages == nullptr || pages->GetPageCount() == 0) return;
  // Without a current web template no generator class can be chosen:
  // nothing starts.
  const CWebTemplate* webTemplate = GetCurrentWebTemplate();
  if (webTemplate == nullptr) return;

  m_progress.reset();
  // Made before the generator, which receives a plain pointer to it; the view stays the owner.
  m_progress = std::make_unique<COutputtingProgressWindow>(GetSafeHwnd());
  m_progress->SetCaptionId(IDS_WEB_CLIP_PROCESSING, TRUE);
  m_generator.reset();
  m_generator = CreateWebAlbumGenerator(*webTemplate, GetSafeHwnd(), m_progress.get());
  CWebAlbumGenerator& generator = *m_generator;
  generator.SetLibrary(m_albumHost != nullptr ? m_albumHost->GetMediaLibrary() : nullptr);
  generator.SetTemplateFolder(GetTemplateFolder());
  generator.SetOutputFolder(m_outputFolder);
  generator.SetPageColour(m_pageColour);
  generator.SetQuality(m_quality);
  generator.SetProgressTexts({IDS_WEBALBUM_FILE_PROCESSING, IDS_WEBALBUM_PAGE_EXPORTING, 0, 0, 0});
  // Read from the edit directly, so the run uses the text on screen even if it differs from
  // `m_titleText`.
  std::string title = m_titleEdit ? m_titleEdit->GetText() : m_titleText;
  if (title.size() > 259) title.resize(259);
  LOGFONT titleFont = TahomaFont(18, FW_NORMAL);
  titleFont.lfCharSet = DEFAULT_CHARSET;
  titleFont.lfQuality = 6;
  // The caption font is the title font with a smaller height; character set and quality carry
  // over.
  LOGFONT captionFont = titleFont;
  captionFont.lfHeight = 10;
  generator.SetTitle(title, titleFont, m_titleColour);
  generator.SetCaptionFont(captionFont, m_captionColour);
  // Comes after SetOutputFolder and SetTitle, because both go into the album folder, and before
  // AddRunItems, so that a failure is known before any page is drawn.
  if (!generator.PrepareOutputFolder()) {
    // The album folder cannot be made (a title a folder name cannot hold,
    // a page of the user's in the way): said in words, and the view is
    // usable again.
    const std::string failure = generator.GetFailure();
    // The reason was copied out of the generator before it is destroyed here. The progress window
    // goes before the message because it disables the view.
    m_progress.reset();
    m_generator.reset();
    if (failure.empty()) {
      ShowMessage(IDS_WEB_EXPORT_FAILED);
    } else {
      ShowText(failure);
    }
    return;
  }
  generator.SetPageCount(pages->GetPageCount());
  bool cancelled = false;
  // Adds every item before Start, so the worker never meets a list that is still growing.
  AddRunItems(generator, &cancelled);
  if (!cancelled) {
    generator.Start();
  } else {
    ::PostMessage(GetSafeHwnd(), WM_WEBALBUM_PROGRESS, 0, kWebAlbumCancelled);
  }
}

// Draws each page at the output size and turns its frames into numbered items with saved
// thumbnails. `n` counts items over all pages, empty pages included, and gives both the item's
// index and the thumbnail's name.
void CWebPageWnd::AddRunItems(CWebAlbumGenerator& generator, bool* cancelled) {
  CAlbumPageList& pages = *m_preview->GetPageList();
  CAlbumPageListView* view = m_preview->GetPageView();
  int outputWidth = 0;
  int outputHeight = 0;
  m_preview->GetOutputSize(&outputWidth, &outputHeight);
  // The constant has red in the low byte and is swapped to 0xE3EDF9 for the drawing code, which
  // expects the order the view's own colour has.
  const DWORD background = view != nullptr ? view->GetBackColor() : SwapRedBlue(kWebPreviewBackColor);
  const DWORD total = static_cast<DWORD>(pages.GetFrameCount());
  int n = 0;
  for (int i = 0; i < pages.GetPageCount(); ++i) {
    const CAlbumPageLayout* layout = pages.GetPage(i);
    if (layout == nullptr) continue;
    int pageWidth = 0;
    int pageHeight = 0;
    layout->GetPageSize(&pageWidth, &pageHeight);
    // Scaling works on a copy, so the layout shown in the preview keeps its size.
    CAlbumPageLayout copy(*layout);
    // A page 400 pixels wide with an output width of 800 gives 2.0. A page without a width is left
    // unscaled, which also avoids a division by zero.
    const double factor = pageWidth > 0 ? static_cast<double>(outputWidth) / pageWidth : 1.0;
    copy.Scale(factor, 0);
    // Built after the scaling, so that frame pictures and caption boxes come out in output pixels.
    CAlbumPage page(copy, background, m_albumHost);
    // An empty page still gets one item, marked by the media id -1, so that the page is not lost
    // from the album.
    if (copy.GetFrameCount() == 0) {
      auto item = std::make_unique<CWebAlbumItem>();
      item->emptyPage = 1;
      item->mediaId = -1;
      item->pageIndex = i;
      generator.AddItem(std::move(item), n);
      ++n;
    }
    for (int j = 0; j < copy.GetFrameCount(); ++j) {
      const std::string* path = page.GetFramePath(j);
      // A skipped frame uses up no number: if the second of three frames on the first page has no
      // path, the other two become Thumb0.jpg and Thumb1.jpg.
      if (path == nullptr || path->empty()) continue;
      RECT rect{};
      std::unique_ptr<CBaseImage> picture = page.DrawFrameImage(view != nullptr ? view->GetEdgeRenderer() : nullptr, j,
                                                                view != nullptr ? view->GetDisplay() : nullptr, &rect);
      if (!picture) continue;
      auto item = std::make_unique<CWebAlbumItem>();
      item->pageIndex = i;
      item->mediaId = copy.GetFrame(j)->mediaId;
      item->path = *path;
      item->rect = rect;
      item->thumbName = "Thumb" + std::to_string(n) + ".jpg";
      const CAlbumFrame* frame = copy.GetFrame(j);
      // Further caption lines are dropped, as an item holds at most kMaxCaptions.
      for (int line = 0; line < frame->GetLineCount() && line < CWebAlbumItem::kMaxCaptions; ++line) {
        RECT box{};
        std::string text;
        if (page.GetFrameCaption(j, line, &box, &text)) item->AddCaption(box, text);
      }
      generator.SaveThumbnail(*picture, item->thumbName);
      // Freed at once, so that only one drawn frame is held at a time.
      picture.reset();
      generator.AddItem(std::move(item), n);
      ++n;
    }
    // The first page alone supplies the background and the title box for the whole album.
    if (i == 0) {
      std::unique_ptr<CBaseImage> owned;
      CBaseImage* image = nullptr;
      // A user template takes the page's own background, which is not deleted here. For a built-in
      // theme the loaded picture belongs to `owned`, which keeps it alive until the end of this
      // block.
      if (CurrentTemplateIndex() >= BuiltInTemplateCount()) {
        image = page.LoadBackground(view != nullptr ? view->GetDisplay() : nullptr);
      } else {
        owned = page.LoadLayoutBackground();
        image = owned.get();
      }
      generator.SetBackground(image);
      if (const CAlbumTemplate* albumTemplate = copy.GetTemplate()) {
        // The template was fitted to the preview: its title box goes to the
        // output's pixels with the pages.
        const RECT title = ScaleRectAxis(albumTemplate->titleRect, factor, 0);
        generator.SetTitleRect(title.left, title.top, title.right, title.bottom);
      }
    }
    // Asked once per page, after its frames: a refusal from the progress window is the user's
    // cancel. Items added so far stay in the generator, which OnRunOutcome then destroys
    // unstarted.
    if (m_progress && !m_progress->SetPos(static_cast<DWORD>(n), total)) {
      *cancelled = true;
      return;
    }
  }
}

// Ends a run of any outcome. The generator is moved into a local first: a message box keeps
// handling messages, and a new run started meanwhile must not destroy the one still being read
// here.
void CWebPageWnd::OnRunOutcome(LPARAM outcome) {
  m_progress.reset();
  // The worker ends right after its notice; once joined, its reason of a
  // failure may be read.
  std::unique_ptr<CWebAlbumGenerator> generator = std::move(m_generator);
  // False when the worker has not ended within kWorkerJoinMs; its failure text is then left unread
  // and the general message is shown.
  const bool joined = generator != nullptr && generator->Join(kWorkerJoinMs);
  if (outcome == kWebAlbumCompleted && generator) {
    // The album is opened, and the user told where it is, and whether a
    // browser could be started to show it.
    const std::string entry = generator->GetIndexPath();
    const std::string folder = generator->GetOutputFolder();
    // Follows the ShellExecute convention, in which results above 32 mean success.
    if (GetShellLauncher().Open(entry, "") > 32) {
      ShowText(FillPlaceholders(LoadResString(IDS_WEB_ALBUM_WRITTEN), {folder}));
    } else {
      ShowText(FillPlaceholders(LoadResString(IDS_WEB_BROWSER_FAILED), {folder, entry}));
    }
  } else if (outcome == kWebAlbumCancelled) {
    ShowMessage(IDS_WEB_EXPORT_CANCELLED);
  } else if (outcome == kWebAlbumFailed) {
    const std::string failure = joined ? generator->GetFailure() : std::string();
    if (failure.empty()) {
      ShowMessage(IDS_WEB_EXPORT_FAILED);
    } else {
      ShowText(failure);
    }
  }
  // Destroyed only after the messages, as the paths and the failure text came from it.
  generator.reset();
  if (m_preview && m_preview->GetPageView() && m_preview->GetPageView()->GetSafeHwnd() != nullptr) {
    // Repaints the page view, if it has a window, once the messages are closed.
    m_preview->GetPageView()->Invalidate(FALSE);
  }
}
