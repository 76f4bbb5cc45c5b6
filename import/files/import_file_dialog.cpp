#include "import/files/import_file_dialog.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>

#include "import/detect/path_rule.h"
#include "imaging/settings/text_split.h"
#include "library/helpers/folder_scan.h"
#include "library/helpers/supported_extensions.h"
#include "library/storage/media_kind.h"
#include "imaging/settings/special_folders.h"
#include "platform/registry/registry.h"
#include "platform/ui/dialogs/dialog.h"
#include "skin/controls/graph_static.h"
#include "skin/controls/image_static.h"
#include "skin/pages/skin_resources.h"

namespace {

constexpr UINT kAllSupportedFiles = 12116;
constexpr UINT kGetMediaText = 12117;
constexpr UINT kPreviewText = 12118;
constexpr UINT kFileInfoText = 12119;
constexpr UINT kTooManyFiles = 12120;
constexpr UINT kSelectedCount = 12121;
constexpr UINT kMusicFiles = 13009;
constexpr UINT kPictureFiles = 13010;
constexpr UINT kVideoFiles = 13011;
constexpr UINT kDocumentFiles = 13013;

// Column layout beside the list (pixels).
constexpr int kColumnGap = 12;
constexpr int kPreviewMinListHeight = 197;
constexpr SIZE kButtonSize{100, 25};
constexpr SIZE kPreviewSize{96, 96};
constexpr SIZE kPreviewLabelSize{80, 16};
constexpr SIZE kInfoLabelSize{120, 48};
// The list gives up the room the column needs: the gap, its widest control
// and a margin. The file list reaches the dialog's right edge, so a
// smaller room would put the column's texts and button past that edge.
constexpr int kColumnMargin = 8;
constexpr int kColumnReserve =
    kColumnGap + std::max({kInfoLabelSize.cx, kButtonSize.cx, kPreviewLabelSize.cx, kPreviewSize.cx + 6}) +
    kColumnMargin;

// Paths that the chosen list's 260-byte blocks cannot hold are left out.
constexpr std::size_t kMaxPathBytes = 259;

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// Whether the library makes a media of the file: a picture, video, music
// or document extension (any case).
bool IsImportableFile(std::string_view path) {
  static const std::vector<std::string> extensions = GetMediaKindExtensions(-1);
  const std::size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos || dot + 1 >= name.size()) return false;
  const std::string extension = LowerAscii(name.substr(dot + 1));
  return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

bool IsDirectory(const std::string& path) {
  struct stat info{};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (!name.empty() && name[0] == '/') return name;  // a full path typed in the box
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// The dialog's title: the name of the command that opens it.
constexpr const char kDialogTitle[] = "Import From File or Folders";
// Where the folder of the last import is kept (registry, current user).
constexpr const char kLastFolderKey[] = "Software\\Brannock\\Tervel RodEdu Reriro\\Import";
constexpr const char kLastFolderValue[] = "LastFolder";

// The type list: every kind the library makes media of, then each kind.
std::vector<OpenFileNameFilter> MakeFilters() {
  const std::pair<int, UINT> kinds[] = {{-1, kAllSupportedFiles},
                                        {kMediaKindPicture, kPictureFiles},
                                        {kMediaKindVideo, kVideoFiles},
                                        {kMediaKindAudio, kMusicFiles},
                                        {kMediaKindDocument, kDocumentFiles}};
  std::vector<OpenFileNameFilter> filters;
  for (const auto& [kind, text] : kinds) {
    OpenFileNameFilter filter;
    filter.description = LoadSkinText(text);
    for (const std::string& extension : GetMediaKindExtensions(kind)) filter.patterns.push_back("*." + extension);
    filters.push_back(std::move(filter));
  }
  return filters;
}

FileDialogOptions MakeOptions(const char* initialFolder) {
  FileDialogOptions options;
  options.caption = kDialogTitle;
  options.initialFolder = initialFolder != nullptr && initialFolder[0] != 0 ? initialFolder
                                                                            : CImportFileDialog::GetStartFolder();
  options.multiSelect = true;
  options.filters = MakeFilters();
  return options;
}

}  // namespace

std::string CImportFileDialog::GetStartFolder() {
  if (std::optional<std::string> last = corvala::registry::ReadString(HKEY_CURRENT_USER, kLastFolderKey,
                                                                      kLastFolderValue)) {
    if (!last->empty() && IsDirectory(*last)) return *last;
  }
  std::string pictures;
  if (GetShellFolderPath(kShellFolderMyPictures, &pictures, false) && IsDirectory(pictures)) return pictures;
  const char* home = std::getenv("HOME");
  return home != nullptr && IsDirectory(home) ? std::string(home) : std::string("/");
}

void CImportFileDialog::RememberFolder() {
  const std::string folder = GetFolderPath();
  if (!folder.empty()) corvala::registry::WriteString(HKEY_CURRENT_USER, kLastFolderKey, kLastFolderValue, folder);
}

CImportFileDialog::CImportFileDialog(CWindow* parent, const char* initialFolder)
    : CFileDialogBase(MakeOptions(initialFolder)), m_parent(parent) {}

CImportFileDialog::~CImportFileDialog() { DestroyWindow(); }

void CImportFileDialog::SetDialogFont(const LOGFONT& font) { m_font = std::make_unique<LOGFONT>(font); }

BOOL CImportFileDialog::OnInitDialog() {
  CFileDialogBase::OnInitDialog();
  m_listWidth = 0;
  m_previewShown = true;
  m_takenByGetMedia = false;
  // Placed by the first WM_SIZE.
  m_getMedia = std::make_unique<CButton>();
  m_getMedia->Create(this, WS_CHILD | WS_VISIBLE, RECT{0, 0, kButtonSize.cx, kButtonSize.cy}, IDC_GET_MEDIA,
                     LoadSkinText(kGetMediaText));
  m_preview = std::make_unique<CImageStatic>();
  m_preview->Create(this, WS_CHILD | WS_VISIBLE, RECT{0, 0, kPreviewSize.cx, kPreviewSize.cy}, 0, "");
  m_preview->SetFrameWidth(2);
  m_previewLabel = std::make_unique<CGraphStatic>();
  m_previewLabel->Create(this, WS_CHILD | WS_VISIBLE, RECT{0, 0, kPreviewLabelSize.cx, kPreviewLabelSize.cy}, 0,
                         "");
  m_previewLabel->SetText(LoadSkinText(kPreviewText));
  m_infoLabel = std::make_unique<CGraphStatic>();
  m_infoLabel->Create(this, WS_CHILD | WS_VISIBLE, RECT{0, 0, kInfoLabelSize.cx, kInfoLabelSize.cy}, 0, "");
  m_infoLabel->SetText(LoadSkinText(kFileInfoText), DT_LEFT | DT_WORDBREAK);
  if (m_font) {
    m_getMedia->SetFont(*m_font);
    m_previewLabel->SetFont(*m_font);
    m_infoLabel->SetFont(*m_font);
  }
  UpdateButtons();
  return TRUE;
}

void CImportFileDialog::OnSize(UINT type, int cx, int cy) {
  CFileDialogBase::OnSize(type, cx, cy);
  if (!m_getMedia || !m_getMedia->GetSafeHwnd()) return;
  RECT list{};
  if (!GetListRect(&list)) return;
  if (m_listWidth == 0) {
    // Fixed once: the room beside the list is the column's for good.
    m_listWidth = std::max(1, static_cast<int>(list.right - list.left) - kColumnReserve);
  }
  if (list.bottom - list.top < kPreviewMinListHeight) m_previewShown = false;
  SetListWidth(m_listWidth);
  GetListRect(&list);
  const int x = static_cast<int>(list.left) + m_listWidth + kColumnGap;
  const int bottom = static_cast<int>(list.bottom);
  if (m_previewShown) {
    m_previewLabel->MoveWindow(x, bottom - 197, kPreviewLabelSize.cx, kPreviewLabelSize.cy);
    m_preview->MoveWindow(x + 6, bottom - 181, kPreviewSize.cx, kPreviewSize.cy);
    m_infoLabel->MoveWindow(x, bottom - 83, kInfoLabelSize.cx, kInfoLabelSize.cy);
  } else {
    m_infoLabel->MoveWindow(x, bottom - 76, kInfoLabelSize.cx, kInfoLabelSize.cy);
    m_previewLabel->EnableWindow(FALSE);
    m_previewLabel->ShowWindow(SW_HIDE);
    m_preview->ShowWindow(SW_HIDE);
  }
  m_getMedia->MoveWindow(x, bottom - kButtonSize.cy, kButtonSize.cx, kButtonSize.cy);
}

void CImportFileDialog::UpdateButtons() {
  if (!m_getMedia || !m_getMedia->GetSafeHwnd()) return;
  // Something chosen: items selected in the list, or names typed in the
  // box (a typed path may name a folder anywhere).
  const bool chosen = !GetFolderPath().empty() && (!GetSelectedItems().empty() || !GetFileName().empty());
  m_getMedia->EnableWindow(chosen ? TRUE : FALSE);
  EnableOpenButton(chosen ? TRUE : FALSE);
}

std::vector<std::string> CImportFileDialog::TypedNames() const {
  std::vector<std::string> names;
  const std::string text = GetFileNameText();
  if (text.find('"') != std::string::npos) {
    if (std::unique_ptr<CStringList> words = SplitSearchWords(text)) {
      for (int i = 0; i < words->GetUpper(); ++i) {
        if (const std::string* word = words->GetAt(i)) names.push_back(*word);
      }
    }
  } else {
    names.push_back(GetFileName());
  }
  names.erase(std::remove(names.begin(), names.end(), std::string()), names.end());
  return names;
}

void CImportFileDialog::CollectSelection(CPathList* list, std::string* firstPath, const std::string* preferred) {
  const bool collecting = firstPath == nullptr;
  m_fileCount = 0;
  m_folderCount = 0;
  const std::string folder = GetFolderPath();
  if (folder.empty()) return;
  // Each folder is walked once, however it was chosen (selected in the
  // list, typed in the box, or both).
  std::vector<std::string> walked;
  const auto takeFolder = [&](const std::string& path) {
    if (std::any_of(walked.begin(), walked.end(), [&](const std::string& done) { return IsSamePath(done, path); })) {
      return;
    }
    walked.push_back(path);
    if (collecting && list) ScanFolderForFiles(path, &IsImportableFile, list, &m_leftOut);
    ++m_folderCount;
  };
  int files = 0;
  int selected = 0;
  for (const std::string& name : GetSelectedItems()) {
    ++selected;
    const std::string path = JoinPath(folder, name);
    if (path.size() > kMaxPathBytes) continue;
    if (IsDirectory(path)) {
      takeFolder(path);
    } else if (++files > kSelectionWalkLimit) {
      break;
    }
  }
  if (files == 0 && selected > 0) {
    // Folders alone chosen in the list: the name box names nothing. While
    // the user types in the box, the list follows the typed names (a name
    // half typed matches nothing yet): what is typed stays.
    if (m_folderCount > 0 && !IsFileNameBoxFocused()) SetFileNameText("");
    return;
  }
  // The selected files as the box names them, or the names typed there
  // with nothing selected. A typed name may be a folder (a full path or one
  // below the shown folder): every file below it is taken as from a folder
  // selected in the list.
  for (const std::string& name : TypedNames()) {
    const std::string path = JoinPath(folder, name);
    if (path.size() > kMaxPathBytes) continue;
    if (IsDirectory(path)) {
      takeFolder(path);
      continue;
    }
    if (collecting && list) list->SetAtGrow(new std::string(path), -1);
    if (firstPath) {
      if (preferred && !preferred->empty() && IsSamePath(path, *preferred)) {
        *firstPath = path;
      } else if (firstPath->empty()) {
        *firstPath = path;
      }
    }
    ++m_fileCount;
  }
}

void CImportFileDialog::UpdateSelectionInfo() {
  if (!m_infoLabel || !m_infoLabel->GetSafeHwnd()) return;
  const std::string shown = m_preview->GetImageName();
  std::string first;
  CollectSelection(nullptr, &first, &shown);
  std::string info;
  if (m_fileCount <= kFolderFileLimit) {
    const std::string format = LoadSkinText(kSelectedCount);
    char buffer[300];
    std::snprintf(buffer, sizeof buffer, format.c_str(), m_folderCount + m_fileCount);
    info = buffer;
  } else {
    info = LoadSkinText(kTooManyFiles);
  }
  m_infoLabel->SetText(info);
  if (!m_previewShown) return;
  m_previewLabel->ShowWindow(m_fileCount >= 1 ? SW_SHOW : SW_HIDE);
  if (!IsSamePath(first, shown)) m_preview->SetImageName(first, TRUE);
}

void CImportFileDialog::OnFileNameChange() {
  UpdateButtons();
  UpdateSelectionInfo();
}

void CImportFileDialog::OnFolderChange() {
  UpdateButtons();
  UpdateSelectionInfo();
}

void CImportFileDialog::OnGetMedia() {
  if (!m_chosen) m_chosen = std::make_unique<CPathList>(500, true);
  m_leftOut.clear();
  CollectSelection(m_chosen.get(), nullptr, nullptr);
  m_chosenFolders = m_folderCount;
  RememberFolder();
  // Closed as if cancelled, but the list stays and is imported.
  m_takenByGetMedia = true;
  PostMessage(WM_CLOSE);
}

BOOL CImportFileDialog::OnFileNameOK() {
  // One folder typed in the box with nothing selected in the list is
  // entered, as Open enters one selected folder.
  const std::vector<std::string> typed = TypedNames();
  if (typed.size() == 1 && GetSelectedItems().empty()) {
    const std::string path = JoinPath(GetFolderPath(), typed.front());
    if (IsDirectory(path)) {
      SetFileNameText("");
      SetFolderPath(path);
      return TRUE;
    }
  }
  if (!m_chosen) m_chosen = std::make_unique<CPathList>(500, true);
  m_leftOut.clear();
  CollectSelection(m_chosen.get(), nullptr, nullptr);
  m_chosenFolders = m_folderCount;
  RememberFolder();
  return FALSE;
}

void CImportFileDialog::OnCancel() {
  m_chosen.reset();
  m_leftOut.clear();
  m_chosenFolders = 0;
  CFileDialogBase::OnCancel();
}

void CImportFileDialog::OnClose() {
  if (m_takenByGetMedia) {
    EndDialog(IDCANCEL);
    return;
  }
  CFileDialogBase::OnClose();
}

BOOL CImportFileDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == IDC_GET_MEDIA) {
    OnGetMedia();
    return TRUE;
  }
  return CFileDialogBase::OnCommand(wParam, lParam);
}
