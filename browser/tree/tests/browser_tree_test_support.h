#pragma once
// Shared pieces of the left tree tests: a recording host over a real
// library in the private test folder, the packed default skin and the
// program's texts, and a small library of generated pictures and two
// videos in two folders.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "browser/tree/browser_host.h"
#include "library/items/media_item.h"
#include "library/media_library.h"
#include "library/storage/media_file_info.h"
#include "library/storage/media_kind.h"
#include "library/storage/media_table.h"
#include "library/tests/add_test_support.h"
#include "library/tree/media_tree.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "platform/win/time.h"
#include "resources/strings/string_table.h"
#include "skin/package/wui_package.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/skin_resources.h"
#include "testing/test_support.h"

namespace browser_test {

class FakeHost : public IBrowserHost {
 public:
  CMediaLibrary* GetMediaLibrary() override { return library; }
  bool ShowsHiddenMedia() const override { return showHidden; }
  int GetCurrentModule() const override { return module; }
  std::string GetUserDataFolder() const override { return dataFolder; }
  void RefreshMediaTree(int mode) override { log.push_back("tree " + std::to_string(mode)); }
  void RefreshMediaPane() override { log.push_back("pane"); }
  void RefreshMediaView() override { log.push_back("view"); }
  void LoadItemThumbnail(CMediaItem& item) override {
    if (library) library->GetItemThumbnail(item, 0);
  }
  bool IsDesktopSearchView() const override { return desktopSearch; }
  std::string GetLastSearchText() const override { return searchText; }
  void OpenWebSearchSite() override { log.push_back("web search"); }
  void DetectVideoScenes(std::int32_t media) override { log.push_back("scenes " + std::to_string(media)); }
  void SetDragFlag(BrowserDragKind kind, bool set) override {
    flags[static_cast<int>(kind)] = set;
    log.push_back(std::string(set ? "set " : "clear ") + std::to_string(static_cast<int>(kind)));
  }
  bool IsDragFlagSet(BrowserDragKind kind) const override { return flags[static_cast<int>(kind)]; }
  void PauseMediaDetection(bool pause) override { log.push_back(pause ? "pause" : "resume"); }
  void StopScan() override { log.push_back("stop scan"); }
  void StartMediaDetection() override { log.push_back("start"); }
  void HideLeftPane() override { log.push_back("hide left"); }

  int Count(const std::string& entry) const {
    int n = 0;
    for (const std::string& e : log) n += e == entry ? 1 : 0;
    return n;
  }

  CMediaLibrary* library = nullptr;
  bool showHidden = false;
  bool desktopSearch = false;
  std::string searchText;
  int module = 0;
  std::string dataFolder;
  std::vector<std::string> log;
  std::array<bool, 3> flags{};
};

// The packed default skin and the program's texts.
inline void UseDefaultSkin() {
  SetSkinFolder(CORVALA_UI_DIR);
  FlushWuiPackageCache();
  SetSkinTextLoader(&LoadResStringInto);
  InstallGraphButtonMakers();
}

inline FILETIME DateTime(int year, int month, int day) {
  SYSTEMTIME time{};
  time.wYear = static_cast<WORD>(year);
  time.wMonth = static_cast<WORD>(month);
  time.wDay = static_cast<WORD>(day);
  time.wHour = 12;
  FILETIME file{};
  SystemTimeToFileTime(&time, &file);
  return file;
}

// A library of pictures in two folders and two videos, every record under
// the root until a test groups them.
class TreeLibrary {
 public:
  struct Media {
    std::string folder;
    std::string name;
    bool video;
    FILETIME time;
  };

  TreeLibrary() : m_library(m_folder.Make()) {
    if (!m_library) return;
    m_library->SetFilter(0);
  }

  CMediaLibrary* Get() const { return m_library.get(); }
  const corvala::testing::CLibraryFolder& Folder() const { return m_folder; }

  // Adds the media (pictures are real JPEG files; videos records of a
  // video kind with the video file type); returns their indexes.
  std::vector<int> Add(const std::vector<Media>& media) {
    std::vector<int> indexes;
    for (const Media& m : media) {
      const std::string path = m.video ? m_folder.Media(m.folder + "/" + m.name)
                                       : m_folder.Jpeg(m.folder + "/" + m.name, Spec(indexes.size()));
      CMediaFileInfo info(path);
      info.m_time = m.time;
      info.m_created = m.time;
      info.m_modified = m.time;
      info.m_width = 320;
      info.m_height = 240;
      const int index =
          m_library->GetMediaTable()->AddRecord(m.video ? kMediaKindVideo : kMediaKindPicture, info, nullptr);
      if (m.video) m_library->ApplyFileTypeTag(256, index);
      // The folder as one Folder value of its own name.
      const int folder = Field(kSlotFolder);
      int value = m_library->GetTagTable()->FindTagValue(folder, m.folder, -1);
      if (value < 0) value = m_library->AddTagValue(folder, -1, -1, m.folder);
      m_library->SetFieldValue(index, folder, value, nullptr);
      indexes.push_back(index);
    }
    m_library->GetMediaTree()->Rebuild();
    m_library->SetModified();
    return indexes;
  }

  int Field(int slot) const { return m_library->GetTagTable()->GetFieldIndexBySlot(slot); }

 private:
  static corvala::testing::CExifJpegSpec Spec(std::size_t n) {
    corvala::testing::CExifJpegSpec spec;
    spec.width = 64;
    spec.height = 48;
    spec.seed = static_cast<std::uint32_t>(n + 1);
    return spec;
  }

  corvala::testing::CLibraryFolder m_folder;
  std::unique_ptr<CMediaLibrary> m_library;
};

}  // namespace browser_test
