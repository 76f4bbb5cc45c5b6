/*
 * Adds a side panel to an open-file dialog and ties it to a locator object. Entering a folder runs
 * the locator's search, whose result fills the matched preview, its label and the name box and
 * sets a list item to focus; accepting a name checks its extension and hands the path back to the
 * locator. The locator is not owned and may be null, which skips the search and the check.
 * SetSearcher must come before RunModal for the missing file's name to show, because OnInitDialog
 * reads it once.
 */
#include "import/dialogs/media_locator_dialog.h"

#include "imaging/model/base_image.h"
#include "import/detect/path_rule.h"
#include "platform/win/message_box.h"
#include "platform/win/text.h"
#include "skin/controls/graph_static.h"
#include "skin/controls/image_static.h"
#include "skin/pages/skin_resources.h"

namespace {

constexpr UINT kExtensionMismatch = 12673;
constexpr UINT kOriginalFile = 12674;
constexpr UINT kMatchedFile = 12675;
constexpr int kPanelGap = 20;

std::string LastPathComponent(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The extension of the last component, without the dot; "" when none.
std::string ExtensionOf(const std::string& path) {
  const std::string name = LastPathComponent(path);
  // Searched in the last component, so a dot in a folder name does not count: "Clip.AVI" gives
  // "avi", "v1.2/clip" gives "".
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : ToLowerAscii(name.substr(dot + 1));
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  // An absolute name, such as a full path typed into the name box, replaces the folder.
  if (!name.empty() && name[0] == '/') return name;
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

FileDialogOptions MakeOptions(const char* initialFolder, const char* filter) {
  FileDialogOptions options;
  options.initialFolder = initialFolder ? initialFolder : "";
  const std::string pattern = filter && *filter ? filter : "*.*";
  // "*.*" names every file, with an extension or without.
  options.filters.push_back(OpenFileNameFilter{pattern, {pattern == "*.*" ? std::string("*") : pattern}});
  return options;
}

}  // namespace

CEFileDialog::CEFileDialog(CWindow* parent, bool, const char*, const char* initialFolder, const char* filter)
    : CFileDialogBase(MakeOptions(initialFolder, filter)), m_parent(parent) {}

// Destroys the window while the previews, labels and missing image it uses still exist; members
// are gone by the time the base destructor runs.
CEFileDialog::~CEFileDialog() { DestroyWindow(); }

// Works before and after the window exists: without a preview yet, the image is kept and
// OnInitDialog shows it. The preview gets a plain pointer, the dialog keeps ownership.
void CEFileDialog::SetMissingImage(std::unique_ptr<CBaseImage> image) {
  m_missingImage = std::move(image);
  if (m_missingPreview) m_missingPreview->SetImage(m_missingImage.get(), FALSE);
  if (m_matchedPreview) m_matchedPreview->SetImageName("", TRUE);
}

void CEFileDialog::SetLabelFont(const LOGFONT& font) {
  // Kept as a copy for the labels that OnInitDialog creates later; existing ones change at once.
  m_labelFont = std::make_unique<LOGFONT>(font);
  for (auto& label : m_labels) {
    if (label) label->SetFont(font);
  }
}

BOOL CEFileDialog::OnInitDialog() {
  CFileDialogBase::OnInitDialog();
  // Zero makes the next OnSize measure the list anew.
  m_listWidth = 0;
  m_pendingFocus.clear();
  m_missingPreview = std::make_unique<CImageStatic>();
  m_missingPreview->Create(this, WS_CHILD | WS_VISIBLE, RECT{0, 0, kPreviewSize, kPreviewSize}, 0, "");
  m_matchedPreview = std::make_unique<CImageStatic>();
  m_matchedPreview->Create(this, WS_CHILD | WS_VISIBLE, RECT{0, 0, kPreviewSize, kPreviewSize}, 0, "");
  if (m_missingImage) m_missingPreview->SetImage(m_missingImage.get(), FALSE);
  const std::string texts[4] = {LoadSkinText(kOriginalFile),
                                m_searcher ? LastPathComponent(m_searcher->GetFormerPath()) : std::string(),
                                LoadSkinText(kMatchedFile), std::string()};
  for (int i = 0; i < 4; ++i) {
    m_labels[i] = std::make_unique<CGraphStatic>();
    m_labels[i]->Create(this, WS_CHILD | WS_VISIBLE, RECT{0, 0, kLabelSize.cx, kLabelSize.cy}, 0, "");
    m_labels[i]->SetText(texts[i]);
    if (m_labelFont) m_labels[i]->SetFont(*m_labelFont);
  }
  return TRUE;
}

void CEFileDialog::OnSize(UINT type, int cx, int cy) {
  CFileDialogBase::OnSize(type, cx, cy);
  // Sizing can happen before OnInitDialog has made the panel; there is nothing to place then.
  if (!m_matchedPreview || !m_matchedPreview->GetSafeHwnd()) return;
  RECT list{};
  if (!GetListRect(&list)) return;
  // Fixed at the first layout and reused, so the list keeps its width when the dialog is resized.
  // A 500-pixel list becomes 500 - 150 = 350; with its left edge at 10 the panel starts at 10 +
  // 350 + 20 = 380.
  if (m_listWidth == 0) m_listWidth = std::max(1, static_cast<int>(list.right - list.left) - kPanelReserve);
  SetListWidth(m_listWidth);
  GetListRect(&list);
  const int x = static_cast<int>(list.left) + m_listWidth + kPanelGap;
  int y = static_cast<int>(list.top);
  // Moves a control without resizing it: the client rectangle starts at 0,0, so its right and
  // bottom are the width and height.
  const auto place = [](CWindow& window, int left, int top) {
    RECT rect{};
    window.GetClientRect(&rect);
    window.MoveWindow(left, top, rect.right, rect.bottom);
  };
  place(*m_labels[0], x, y);
  place(*m_missingPreview, x + 15, y + 16);
  y += 16 + kPreviewSize;
  CWindow* lower[] = {m_labels[1].get(), m_labels[2].get(), m_matchedPreview.get(), m_labels[3].get()};
  // With the list's top at 40, y is now 40 + 16 + 96 = 152, so a client height below 345 hides the
  // whole matched group instead of cutting it off.
  if (cy - y < kLowerHalfHeight) {
    for (CWindow* window : lower) window->ShowWindow(SW_HIDE);
    return;
  }
  place(*m_labels[1], x, y);
  place(*m_labels[2], x, y + 26);
  place(*m_matchedPreview, x + 15, y + 26 + 12);
  place(*m_labels[3], x, y + 26 + 12 + 104);
  for (CWindow* window : lower) window->ShowWindow(SW_SHOW);
}

void CEFileDialog::OnFileNameChange() {
  if (!m_matchedPreview) return;
  const std::string name = GetFileName();
  m_matchedPreview->SetImageName(name.empty() ? std::string() : JoinPath(GetFolderPath(), name), TRUE);
}

void CEFileDialog::OnFolderChange() {
  // Cleared before the search, so a name left from the previous folder is not focused in the new
  // one. If the search fails, the preview, label and name box keep their contents.
  m_pendingFocus.clear();
  if (!m_searcher || !m_matchedPreview) return;
  const std::string folder = GetFolderPath();
  if (m_searcher->SearchFolder(folder) < 0) return;
  const std::string matched = m_searcher->GetMatchedPath();
  m_matchedPreview->SetImageName(matched, TRUE);
  m_labels[3]->SetText(LastPathComponent(matched));
  // The part below the folder, without a leading separator.
  std::string relative = matched;
  if (IsPathInFolder(matched, folder) && !IsSamePath(matched, folder)) {
    relative = matched.substr(std::string(TrimTrailingSeparators(folder)).size());
    while (!relative.empty() && (relative[0] == '/' || relative[0] == '\\')) relative.erase(0, 1);
  }
  SetFileNameText(relative);
  // For the folder "/mnt/data" and the match "/mnt/data/2019/trip/a.avi", the name box gets
  // "2019/trip/a.avi" and "2019" is focused. A match directly in the folder has no separator left,
  // so the file's own name is used.
  m_pendingFocus = relative.substr(0, relative.find_first_of("/\\"));
  FocusPending();
}

void CEFileDialog::OnFolderLoaded() { FocusPending(); }

void CEFileDialog::FocusPending() {
  if (m_pendingFocus.empty()) return;
  const int index = FindListItem(m_pendingFocus);
  if (index < 0) return;  // not read yet: again once the folder is loaded
  FocusListItem(index);
  // Cleared once done, so a later load does not pull the focus back.
  m_pendingFocus.clear();
}

BOOL CEFileDialog::OnFileNameOK() {
  const std::string name = GetFileName();
  if (m_searcher) {
    // TRUE refuses the name and keeps the dialog open. The comparison ignores case, so "A.AVI" can
    // replace "a.avi".
    if (ExtensionOf(name) != ExtensionOf(m_searcher->GetFormerPath())) {
      ::MessageBox(GetSafeHwnd(), LoadSkinText(kExtensionMismatch), GetWindowText(), MB_OK);
      return TRUE;
    }
    // Replaces the path the search found with the one the user accepted, which may differ.
    m_searcher->SetMatchedPath(JoinPath(GetFolderPath(), name));
  }
  return FALSE;
}

// The dialog's own Cancel ends it.
void CEFileDialog::OnCancel() {}
