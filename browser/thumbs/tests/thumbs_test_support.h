#pragma once
// Shared pieces of the thumbnail view's tests: a host that records what the
// view asks of the application, a recording shell launcher and wallpaper
// setter, the library set-up and one-colour pictures of the grid view tests,
// and a fixture of such pictures in a real library shown by a grid view
// offscreen.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "browser/thumbs/media_item_list.h"
#include "browser/thumbs/thumbnail_cell.h"
#include "browser/thumbs/thumbnail_layout.h"
#include "browser/thumbs/thumbnail_loader.h"
#include "browser/thumbs/thumbnail_view.h"
#include "browser/tree/tests/browser_tree_test_support.h"
#include "imaging/codecs/image_files.h"
#include "imaging/codecs/jpeg_codec.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_fill.h"
#include "imaging/model/tests/pixel_probe.h"
#include "platform/shell/shell_launcher.h"
#include "platform/shell/wallpaper_setter.h"
#include "platform/ui/display/display_screen.h"
#include "platform/win/message_box.h"
#include "platform/win/tests/message_box_recorder.h"

namespace thumbs_test {

class RecordingHost : public browser_test::FakeHost {
 public:
  void ShowPreviewPage(std::int32_t media, int kind) override {
    log.push_back("preview " + std::to_string(media) + " " + std::to_string(kind));
  }
  void OpenAudioBar(std::int32_t media, int index, bool play) override {
    log.push_back("audio " + std::to_string(media) + " " + std::to_string(index) + " " + (play ? "1" : "0"));
  }
  void StopAudioBar() override { log.push_back("audio stop"); }
  void ShowFullScreen(std::int32_t media, int kind, int slideShow) override {
    log.push_back("full " + std::to_string(media) + " " + std::to_string(kind) + " " + std::to_string(slideShow));
  }
  void RequestReconnect(std::int32_t media) override { log.push_back("reconnect " + std::to_string(media)); }
  bool IsInModalLoop() const override { return modal; }
  void DropFiles(const std::vector<std::string>& paths) override {
    for (const std::string& path : paths) log.push_back("import " + path);
  }
  bool AreTagIconsShown() const override { return tagIcons; }
  void ToggleTagIcons() override { log.push_back("tag icons"); }
  void EditPicture(std::int32_t media) override { log.push_back("edit " + std::to_string(media)); }
  void OpenVideoScenes(int flag) override { log.push_back("scenes " + std::to_string(flag)); }
  bool DeleteMediaItems(const std::vector<std::int32_t>& ids, bool deleteFiles) override {
    std::string entry = std::string("delete") + (deleteFiles ? " files" : "");
    for (const std::int32_t id : ids) entry += " " + std::to_string(id);
    log.push_back(entry);
    return true;
  }
  void SetMediaFieldValue(std::int32_t media, int field, int value) override {
    log.push_back("field " + std::to_string(media) + " " + std::to_string(field) + " " + std::to_string(value));
  }
  void RefreshTreeAfterFieldChange(int field, std::int32_t media) override {
    log.push_back("refresh field " + std::to_string(field) + " " + std::to_string(media));
  }

  bool modal = false;
  bool tagIcons = false;
};

class RecordingLauncher : public IShellLauncher {
 public:
  int Open(const std::string& path, const std::string& folder) override {
    opened.push_back(path + " in " + folder);
    return result;
  }
  bool ShowInFolder(const std::string& path) override {
    shown.push_back(path);
    return true;
  }
  std::vector<std::string> opened;
  std::vector<std::string> shown;
  int result = kShellOpenOk;
};

class RecordingWallpaper : public IWallpaperSetter {
 public:
  bool SetWallpaper(const std::string& path, int style) override {
    calls.push_back(path + " " + std::to_string(style));
    return true;
  }
  std::vector<std::string> calls;
};

// Message boxes answered at once with `answer`, their texts kept.
class MessageRecorder {
 public:
  explicit MessageRecorder(int answer = IDOK) : m_recorder(texts, [answer](UINT) { return answer; }) {}
  std::vector<std::string> texts;

 private:
  CMessageBoxRecorder m_recorder;
};

// A parent window that keeps the commands and messages its view sends up.
class RecordingParent : public CWindow {
 public:
  std::vector<std::string> log;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_COMMAND) log.push_back("command " + std::to_string(LOWORD(wParam)));
    if (message == kPreviewNextMessage) log.push_back("next " + std::to_string(wParam));
    return CWindow::WindowProc(message, wParam, lParam);
  }
};

using imaging_test::Rgb;

// Cells of 100 x 80 with an 80 x 60 box at (10, 10).
inline constexpr char kSmallCellLayout[] =
    "[thumbnail00]\nWidth=100\nHeight=80\nThumbPosX=10\nThumbPosY=10\nThumbWidth=80\nThumbHeight=60\n";

// The default skin, a fresh display and the folder's library showing every
// kind, reached by the host.
inline std::unique_ptr<CMediaLibrary> OpenViewLibrary(corvala::testing::CLibraryFolder& folder,
                                                      browser_test::FakeHost& host) {
  browser_test::UseDefaultSkin();
  ResetDisplayScreen();
  std::unique_ptr<CMediaLibrary> library = folder.Make();
  if (library) {
    library->SetFilter(0);
    host.library = library.get();
  }
  return library;
}

// A picture file of one colour, w x h, in the folder's media and its record
// of the kind (a record of another kind over the same kind of file). A name
// of no picture type gets a small file that is no picture.
inline std::int32_t AddColourMedia(corvala::testing::CLibraryFolder& folder, CMediaLibrary& library,
                                   const std::string& name, int kind, Rgb colour, int w, int h) {
  const std::string path = folder.Media(name);
  CImageBuffer image(w, h, 24);
  FillImageRect(image, 0, 0, w, h, static_cast<DWORD>((colour.r << 16) | (colour.g << 8) | colour.b));
  const std::string extension = std::filesystem::path(name).extension().string();
  if (extension == ".jpg") {
    EXPECT_TRUE(SaveJpegFile(image, path.c_str(), 95, nullptr));
  } else if (extension == ".png" || extension == ".gif" || extension == ".bmp" || extension == ".tga" ||
             extension == ".pcx") {
    EXPECT_TRUE(SaveImageFile(path.c_str(), image, 90));
  } else {
    std::ofstream(path) << "data";
  }
  CMediaFileInfo info(path);
  info.m_width = static_cast<std::uint16_t>(w);
  info.m_height = static_cast<std::uint16_t>(h);
  return library.GetMediaTable()->AddRecord(kind, info, nullptr);
}

class ThumbsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    m_library = OpenViewLibrary(m_folder, m_host);
    ASSERT_NE(m_library, nullptr);
    m_layoutPath = (m_folder.Folder() / "layout.cfg").string();
    std::ofstream(m_layoutPath) << kSmallCellLayout;
    m_previousLauncher = SetShellLauncher(&m_launcher);
    m_previousWallpaper = SetWallpaperSetter(&m_wallpaper);
  }
  void TearDown() override {
    m_view.reset();
    m_parent.reset();
    StopThumbnailLoader();
    ResetDisplayScreen();
    SetShellLauncher(m_previousLauncher);
    SetWallpaperSetter(m_previousWallpaper);
  }

  // A picture file of one colour and its record (kind and extension may be
  // changed: a record of another kind over the same kind of file).
  std::int32_t AddMedia(const std::string& name, int kind = kMediaKindPicture, Rgb colour = {90, 120, 200},
                        int w = 200, int h = 150) {
    return AddColourMedia(m_folder, *m_library, name, kind, colour, w, h);
  }
  std::vector<std::int32_t> AddPictures(int n) {
    std::vector<std::int32_t> ids;
    for (int i = 0; i < n; ++i) ids.push_back(AddMedia("p" + std::to_string(i) + ".jpg", kMediaKindPicture, {90, 90, 90}, 40, 30));
    return ids;
  }

  // The view w x h over the ids (optionally grouped: key and count).
  void Open(std::vector<std::int32_t> ids, const std::vector<std::pair<int, int>>& groups = {}, int w = 430,
            int h = 300) {
    m_layout = std::make_unique<CThumbnailLayout>(m_layoutPath, "thumbnail", 0);
    m_layout->Read();
    m_list = std::make_unique<CMediaItemList>(*m_layout, m_library.get());
    std::unique_ptr<CGroupList> list;
    if (!groups.empty()) {
      list = std::make_unique<CGroupList>(4, true);
      for (const auto& [key, count] : groups) {
        auto record = std::make_unique<CGroupRecord>();
        record->m_node = key;
        record->m_count = count;
        record->m_title = "Group " + std::to_string(key);
        list->SetAtGrow(record.release(), -1);
      }
    }
    m_list->SetIds(std::move(ids), std::move(list));
    m_parent = std::make_unique<RecordingParent>();
    ASSERT_TRUE(m_parent->Create(nullptr, WS_POPUP, RECT{0, 0, w, h}));
    m_view = std::make_unique<CThumbnailGridView>(m_host, 0x00FFFFFF);
    m_view->SetItemList(m_list.get());
    ASSERT_TRUE(m_view->Create(m_parent.get(), WS_CHILD | WS_VISIBLE, RECT{0, 0, w, h}, 1));
    m_view->UpdateScrollBars();
    m_view->RestoreScroll(1, 0);
  }

  // The centre of an item's picture in client coordinates (visible items).
  POINT CentreOf(int index) {
    const int at = index - m_view->GetFirstVisibleIndex();
    const RECT r = m_view->GetVisibleCells().at(static_cast<std::size_t>(at))->GetThumbnailRect(false);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  void Send(UINT message, UINT flags, POINT p) {
    m_view->SendMessage(message, flags, MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
  }
  void Click(int index, UINT keys = 0) {
    const POINT p = CentreOf(index);
    Send(WM_LBUTTONDOWN, MK_LBUTTON | keys, p);
    Send(WM_LBUTTONUP, keys, p);
  }
  void Key(UINT vk) { m_view->SendMessage(WM_KEYDOWN, vk, 0); }
  std::vector<int> Selected() const {
    std::vector<int> indexes;
    for (int i = 0; i < m_list->GetCount(); ++i) {
      if (m_list->IsSelectedAt(i)) indexes.push_back(i);
    }
    return indexes;
  }
  void Select(const std::vector<int>& indexes) {
    m_list->ClearMarks();
    for (const int i : indexes) m_list->SetMark(m_list->GetAt(i), true);
    m_view->ResetAnchor();
  }
  int Position() { return m_view->GetVerticalPosition(); }

  corvala::testing::CLibraryFolder m_folder;
  std::unique_ptr<CMediaLibrary> m_library;
  RecordingHost m_host;
  RecordingLauncher m_launcher;
  RecordingWallpaper m_wallpaper;
  IShellLauncher* m_previousLauncher = nullptr;
  IWallpaperSetter* m_previousWallpaper = nullptr;
  std::string m_layoutPath;
  std::unique_ptr<CThumbnailLayout> m_layout;
  std::unique_ptr<CMediaItemList> m_list;
  std::unique_ptr<RecordingParent> m_parent;
  std::unique_ptr<CThumbnailGridView> m_view;
};

}  // namespace thumbs_test
