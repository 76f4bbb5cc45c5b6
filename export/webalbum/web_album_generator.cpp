#include "export/webalbum/web_album_generator.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "export/webalbum/film_album_generator.h"
#include "export/webalbum/html_text.h"
#include "export/webalbum/thumb_album_generator.h"
#include "idl/messages.h"
#include "imaging/codecs/image_files.h"
#include "imaging/codecs/jpeg_codec.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_copy.h"
#include "imaging/model/image_fill.h"
#include "imaging/model/image_geometry.h"
#include "imaging/pixels/blit.h"
#include "imaging/settings/path_helpers.h"
#include "library/items/media_item.h"
#include "library/media_library.h"
#include "platform/com/com_runtime.h"
#include "platform/ui/gdi/system_colours.h"
#include "platform/ui/window/window.h"
#include "platform/win/clock.h"
#include "platform/win/module_path.h"
#include "platform/win/text.h"
#include "resources/strings/string_table.h"
#include "skin/pages/progress_window.h"

namespace fs = std::filesystem;

namespace {

// The process-wide picture counter: runs through 0 to 50.
std::atomic<int> g_pictureCounter{0};
constexpr int kPictureCounterLast = 50;

// The album folder's path is cut to this many bytes.
constexpr std::size_t kAlbumFolderLimit = 230;

// The size assumed for the navigation buttons when "previous.jpg" cannot be
// read from the album's resources.
constexpr int kDefaultNavWidth = 97;
constexpr int kDefaultNavHeight = 42;

// Video kinds whose frame the frame source draws (MPEG, other video, WMV,
// ASF, QuickTime other than ".mov").
bool IsFramedVideoKind(int typeCode) {
  return (typeCode >= 256 && typeCode <= 259) || typeCode == 289;
}

bool IsAllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool IsNumberedPage(std::string_view name, std::string_view prefix) {
  constexpr std::string_view kExtension = ".html";
  if (name.size() <= kExtension.size() || name.substr(name.size() - kExtension.size()) != kExtension) return false;
  const std::string_view stem = name.substr(0, name.size() - kExtension.size());
  return stem.size() > prefix.size() && stem.substr(0, prefix.size()) == prefix && IsAllDigits(stem.substr(prefix.size()));
}

// The page names a generator writes: base<n>.html, image<n>.html,
// index.html and thumbnails.html (the last two in any case).
bool IsGeneratorPageName(std::string_view name) {
  return EqualsNoCase(name, "index.html") || EqualsNoCase(name, "thumbnails.html") || IsNumberedPage(name, "base") ||
         IsNumberedPage(name, "image");
}

// The names a run of the layout writes: a file of one of them that is not
// the generator's would be overwritten.
bool IsPageNameOfLayout(std::string_view name, int layout) {
  if (IsNumberedPage(name, "image")) return true;
  if (layout == kWebLayoutFrames) return EqualsNoCase(name, "index.html") || EqualsNoCase(name, "thumbnails.html");
  return IsNumberedPage(name, "base");
}

// Whether the page carries the generator's mark in its head.
bool IsGeneratorPage(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  char head[1024];
  in.read(head, sizeof head);
  return std::string_view(head, static_cast<std::size_t>(in.gcount())).find(kWebAlbumPageMark) != std::string_view::npos;
}

std::string Trimmed(std::string_view text) {
  const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

CWebAlbumGenerator::CWebAlbumGenerator(HWND notifyWindow, CProgressWindow* progress)
    : m_notifyWindow(notifyWindow),
      m_progress(progress),
      m_screenWidth(GetSystemMetrics(SM_CXSCREEN)),
      m_ticks([] { return GetTickCount(); }),
      m_post([](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        return ::PostMessage(hwnd, message, wParam, lParam);
      }),
      m_templateFolder(PathJoin(GetProgramFolder(), "WebTemplate")) {}

CWebAlbumGenerator::~CWebAlbumGenerator() {
  StopWorker();
}

void CWebAlbumGenerator::StopWorker() {
  if (m_thread.joinable()) {
    Cancel();
    // The worker looks at the stop flag after every picture and page, so
    // it ends soon; it uses this object, so it is always joined.
    if (!Join(60000)) {
      std::fprintf(stderr, "web album: the worker is slow to stop; waiting for it\n");
      m_thread.join();
    }
  }
}

void CWebAlbumGenerator::SetTemplate(const CWebTemplate* webTemplate) {
  m_template = webTemplate;
  m_styleName.clear();
  if (!webTemplate) return;
  switch (webTemplate->type) {
    case 0: m_layout = kWebLayoutPopup; break;
    case 1: m_layout = kWebLayoutSlide; break;
    case 2: m_layout = kWebLayoutFrames; break;
    default: break;
  }
  m_styleName = webTemplate->name;
  std::replace(m_styleName.begin(), m_styleName.end(), ' ', '-');
}

void CWebAlbumGenerator::SetOutputFolder(std::string_view folder) {
  m_outputFolder = std::string(folder);
}

void CWebAlbumGenerator::SetTitle(std::string_view title, const LOGFONT& font, COLORREF colour) {
  m_title = std::string(title);
  m_titleFont = font;
  m_titleColour = colour;
}

void CWebAlbumGenerator::SetCaptionFont(const LOGFONT& font, COLORREF colour) {
  m_captionFont = font;
  m_captionColour = colour;
}

void CWebAlbumGenerator::SetTitleRect(LONG left, LONG top, LONG right, LONG bottom) {
  m_titleRect = {left, top, right, bottom};
}

void CWebAlbumGenerator::SetPictureCounter(int value) {
  g_pictureCounter.store(value);
}

void CWebAlbumGenerator::SetFailure(UINT textId, std::initializer_list<std::string_view> values) {
  if (m_failure.empty()) m_failure = FillPlaceholders(LoadResString(textId), values);
}

bool CWebAlbumGenerator::PrepareOutputFolder() {
  m_prepared = false;
  std::string name = Trimmed(m_title);
  if (name.empty() && m_template) name = Trimmed(m_template->displayName);
  // The title names one folder inside the output folder: a separator, "."
  // or ".." would put the album (and the clean-up below) somewhere else.
  if (!IsSingleFolderName(name)) {
    SetFailure(IDS_WEBALBUM_BAD_TITLE, {name});
    return false;
  }
  // The album path is held to its limit by cutting the name, never the
  // output folder (a cut there would name another folder).
  const std::size_t base = PathJoin(m_outputFolder, "").size();
  const std::string cut = base < kAlbumFolderLimit ? CutUtf8(name, kAlbumFolderLimit - base) : std::string();
  if (!IsSingleFolderName(cut)) {
    SetFailure(IDS_WEBALBUM_FOLDER_FAILED, {PathJoin(m_outputFolder, name)});
    return false;
  }
  const std::string folder = PathJoin(m_outputFolder, cut);

  std::error_code error;
  if (fs::is_directory(folder, error)) {
    // Pages of an earlier run carry the mark: they go. A page of the same
    // name that is not the generator's is the user's: it stays, and the
    // run does not start rather than overwrite it.
    std::vector<fs::path> earlier;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
      std::error_code entryError;
      if (!entry.is_regular_file(entryError)) continue;
      const std::string fileName = entry.path().filename().string();
      if (!IsGeneratorPageName(fileName)) continue;
      if (IsGeneratorPage(entry.path())) {
        earlier.push_back(entry.path());
      } else if (IsPageNameOfLayout(fileName, m_layout)) {
        SetFailure(IDS_WEBALBUM_FOREIGN_PAGE, {folder, fileName});
        return false;
      }
    }
    for (const fs::path& page : earlier) {
      std::error_code entryError;
      fs::remove(page, entryError);
      if (entryError) {
        std::fprintf(stderr, "web album: cannot remove %s: %s\n", page.c_str(), entryError.message().c_str());
      }
    }
  } else if (!CreateFolderTree(folder)) {
    SetFailure(IDS_WEBALBUM_FOLDER_FAILED, {folder});
    return false;
  }
  m_outputFolder = folder;
  for (const char* sub : {"thumbnails", "Images", "Resources"}) {
    fs::create_directories(fs::path(folder) / sub, error);  // a failure shows as missing files
  }
  m_prepared = true;
  return true;
}

int CWebAlbumGenerator::AddItem(std::unique_ptr<CWebAlbumItem> item, int position) {
  const int count = static_cast<int>(m_items.size());
  if (!item || position < 0 || position > count) return 0;
  m_items.insert(m_items.begin() + position, std::move(item));
  return position;
}

bool CWebAlbumGenerator::SaveThumbnail(CBaseImage& image, std::string_view name) {
  if (m_thumbWidth == 0) {
    m_thumbWidth = image.GetWidth();
    m_thumbHeight = image.GetHeight();
  }
  const std::string path = PathJoin(PathJoin(m_outputFolder, "thumbnails"), name);
  if (SaveJpegFile(image, path.c_str(), m_quality, nullptr)) return true;
  SetFailure(IDS_WEBALBUM_FILE_FAILED, {path});
  return false;
}

bool CWebAlbumGenerator::SetBackground(CBaseImage* image) {
  if (image) {
    m_background = std::make_unique<CImageBuffer>(image->GetWidth(), image->GetHeight(), 32);
    if (!CopyImageData(*m_background, *image)) BlitImageAt(*m_background, 0, 0, *image, nullptr);
  } else {
    m_background = std::make_unique<CImageBuffer>(kDefaultWebBackWidth, kDefaultWebBackHeight, 32);
    FillImageRect(*m_background, 0, 0, kDefaultWebBackWidth, kDefaultWebBackHeight, 0xFFFFFF);
  }
  const std::string path = PathJoin(PathJoin(m_outputFolder, "Resources"), m_backgroundName);
  if (!SaveJpegFile(*m_background, path.c_str(), m_quality, nullptr)) SetFailure(IDS_WEBALBUM_FILE_FAILED, {path});
  m_backWidth = m_background->GetWidth();
  m_backHeight = m_background->GetHeight();
  if (m_layout == kWebLayoutPopup) {
    m_boxWidth = m_backWidth * 3 / 4;
    m_boxHeight = m_backHeight * 3 / 4;
  } else {
    m_boxWidth = m_backWidth;
    m_boxHeight = m_backHeight;
  }
  return true;
}

bool CWebAlbumGenerator::Start() {
  // One run per generator: a second Start, even after the first run was
  // joined, starts nothing.
  if (m_started) return true;
  m_started = true;
  {
    std::lock_guard lock(m_doneMutex);
    m_done = false;
  }
  m_thread = std::thread([this] { ThreadMain(); });
  return true;
}

bool CWebAlbumGenerator::Join(DWORD timeoutMs) {
  if (!m_thread.joinable()) return true;
  {
    std::unique_lock lock(m_doneMutex);
    if (!m_doneCondition.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_done; })) {
      return false;
    }
  }
  m_thread.join();
  return true;
}

void CWebAlbumGenerator::ThreadMain() {
  const HRESULT com = CoInitialize(nullptr);
  bool ok = false;
  // A thumbnail or the background that could not be saved during the
  // set-up ends the run before it writes anything.
  if (m_failure.empty()) {
    ok = Run();
    if (!ok && !m_failedPage.empty()) SetFailure(IDS_WEBALBUM_FILE_FAILED, {m_failedPage});
  }
  if (SUCCEEDED(com)) CoUninitialize();
  if (!ok) PostOutcome(kWebAlbumFailed);
  std::lock_guard lock(m_doneMutex);
  m_done = true;
  m_doneCondition.notify_all();
}

void CWebAlbumGenerator::PostOutcome(LPARAM outcome) {
  if (m_post) m_post(m_notifyWindow, WM_WEBALBUM_PROGRESS, 0, outcome);
}

bool CWebAlbumGenerator::ReportProgress(DWORD current, DWORD total) {
  if (m_stop.load()) return false;
  if (m_progress && !m_progress->SetPos(current, total)) return false;
  return !m_stop.load();
}

bool CWebAlbumGenerator::RunCommonStart(bool* cancelled) {
  *cancelled = false;
  // A folder that could not be made leaves nowhere to write.
  if (!m_prepared) return false;
  if (m_items.empty()) {
    SetFailure(IDS_WEBALBUM_NOTHING, {});
    return false;
  }
  switch (PictureStep()) {
    case 0: return true;
    case 2:
      PostOutcome(kWebAlbumCancelled);
      *cancelled = true;
      return true;
    default: return false;
  }
}

int CWebAlbumGenerator::PictureStep() {
  const DWORD count = static_cast<DWORD>(m_items.size());
  if (count == 0) return 1;
  m_madeNames.clear();
  if (m_progress) m_progress->Reset(CutUtf8(LoadResString(m_progressTexts[0]), 260));
  for (DWORD i = 0; i < count; ++i) {
    if (!ProcessPicture(*m_items[i])) return 1;
    if (!ReportProgress(i + 1, count)) return 2;
  }
  if (m_progress) m_progress->Reset(CutUtf8(LoadResString(m_progressTexts[1]), 260));
  if (!CopyResources()) return 1;
  ComputeNavigationRects();
  return 0;
}

bool CWebAlbumGenerator::ProcessPicture(CWebAlbumItem& item) {
  if (!m_library) return true;
  const int type = GetImageTypeFromName(item.path);
  const bool isPicture = type >= 0 && type <= 255;
  // The picture page shows the picture bigger than the base page shows its
  // thumbnail: the box grows to the item's frame where the template's box
  // (three quarters of the background in the pop-up layout) is smaller.
  const int boxWidth = std::max({1, m_boxWidth, static_cast<int>(item.rect.right - item.rect.left)});
  const int boxHeight = std::max({1, m_boxHeight, static_cast<int>(item.rect.bottom - item.rect.top)});

  std::unique_ptr<CImageBuffer> image;
  if (std::unique_ptr<CMediaItem> media = m_library->CreateItem(item.mediaId)) {
    if (isPicture) {
      const LONG width = media->m_info.m_width ? media->m_info.m_width : boxWidth;
      const LONG height = media->m_info.m_height ? media->m_info.m_height : boxHeight;
      RECT fitted{};
      FitSizeCentered(width, height, boxWidth, boxHeight, &fitted);
      auto picture = std::make_unique<CImageBuffer>(fitted.right - fitted.left, fitted.bottom - fitted.top, 32);
      if (picture->GetBits() &&
          LoadImageFileScaled(item.path.c_str(), *picture, picture->GetWidth(), picture->GetHeight(), -1, false)) {
        image = std::move(picture);
      }
    } else if (IsFramedVideoKind(media->GetTypeCode())) {
      auto frame = std::make_unique<CImageBuffer>(boxWidth, boxHeight, 32);
      frame->Clear();
      if (std::unique_ptr<CBaseImage> drawn = media->GetImage(boxWidth, boxHeight, 32, nullptr)) {
        // The frame fills the picture box, its aspect kept, black beside it.
        DrawImageScaledAt(*frame, *drawn, RECT{0, 0, boxWidth, boxHeight}, 0, true);
        image = std::move(frame);
      }
    }
  }
  if (!image) {
    image = std::make_unique<CImageBuffer>(boxWidth, boxHeight, 32);
    image->Clear();
  }
  const std::string path = PathJoin(PathJoin(m_outputFolder, "Images"), NextPictureName());
  if (!SaveJpegFile(*image, path.c_str(), m_quality, nullptr)) {
    SetFailure(IDS_WEBALBUM_PICTURE_FAILED, {item.path.empty() ? std::string_view("an empty album page") : item.path, path});
    return false;
  }
  item.path = path;
  return true;
}

std::string CWebAlbumGenerator::NextPictureName() {
  const std::string images = PathJoin(m_outputFolder, "Images");
  const auto taken = [&](const std::string& name) {
    std::error_code error;
    return std::find(m_madeNames.begin(), m_madeNames.end(), name) != m_madeNames.end() ||
           fs::exists(PathJoin(images, name), error);
  };
  // The tick and counter name of the design; a name already made in this
  // run or lying in "Images" would overwrite a picture, so it is skipped.
  std::string name;
  for (int attempt = 0; attempt <= kPictureCounterLast; ++attempt) {
    int counter = g_pictureCounter.load();
    if (counter > kPictureCounterLast) counter = 0;
    g_pictureCounter.store(counter + 1);
    name = std::to_string(m_ticks ? m_ticks() : GetTickCount()) + std::to_string(counter) + ".jpg";
    if (!taken(name)) break;
    name.clear();
  }
  // Every counter value of this tick is taken: a suffix keeps it apart.
  for (int suffix = 1; name.empty(); ++suffix) {
    std::string candidate = std::to_string(m_ticks ? m_ticks() : GetTickCount()) + "-" + std::to_string(suffix) + ".jpg";
    if (!taken(candidate)) name = std::move(candidate);
  }
  m_madeNames.push_back(name);
  return name;
}

bool CWebAlbumGenerator::CopyFolderFiles(const std::string& source, const std::string& destination) {
  std::error_code error;
  fs::directory_iterator it(source, error);
  if (error) {
    std::fprintf(stderr, "web album: no template folder %s: %s\n", source.c_str(), error.message().c_str());
    SetFailure(IDS_WEBALBUM_FILE_FAILED, {destination});
    return false;
  }
  for (const fs::directory_entry& entry : it) {
    std::error_code entryError;
    if (!entry.is_regular_file(entryError)) continue;
    const fs::path target = fs::path(destination) / entry.path().filename();
    fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing, entryError);
    if (entryError) {
      std::fprintf(stderr, "web album: copying %s failed: %s\n", entry.path().c_str(), entryError.message().c_str());
      SetFailure(IDS_WEBALBUM_FILE_FAILED, {target.string()});
      return false;
    }
  }
  return true;
}

bool CWebAlbumGenerator::CopyResources() {
  // The pages name these files: an album without them would not work.
  const std::string destination = PathJoin(m_outputFolder, "Resources");
  const std::string thumb = PathJoin(m_templateFolder, "style_thumb");
  if (m_style == 1) {
    if (!CopyFolderFiles(PathJoin(thumb, "Common"), destination)) return false;
    if (m_template && m_template->useStandard == 0) return CopyFolderFiles(PathJoin(thumb, m_styleName), destination);
    return true;
  }
  return CopyFolderFiles(PathJoin(m_templateFolder, "style_film"), destination);
}

void CWebAlbumGenerator::ComputeNavigationRects() {
  int w = kDefaultNavWidth;
  int h = kDefaultNavHeight;
  const std::string path = PathJoin(PathJoin(m_outputFolder, "Resources"), "previous.jpg");
  if (std::unique_ptr<CBaseImage> button = LoadImageFile(path.c_str(), -1, -1, 0, 32, false)) {
    w = button->GetWidth();
    h = button->GetHeight();
  }
  m_basePageNavRect = {m_backWidth - 2 * w - 50, 5, m_backWidth - w - 50, h + 5};
  m_imagePageNavRect = {m_boxWidth / 2 - w, m_boxHeight - h - 5, m_boxWidth / 2, m_boxHeight - 5};
}

std::unique_ptr<CWebAlbumGenerator> CreateWebAlbumGenerator(const CWebTemplate& webTemplate, HWND notifyWindow,
                                                            CProgressWindow* progress) {
  std::unique_ptr<CWebAlbumGenerator> generator;
  if (webTemplate.type >= 2) {
    generator = std::make_unique<CFilmAlbumGenerator>(notifyWindow, progress);
  } else {
    generator = std::make_unique<CThumbAlbumGenerator>(notifyWindow, progress);
  }
  generator->SetTemplate(&webTemplate);
  return generator;
}
