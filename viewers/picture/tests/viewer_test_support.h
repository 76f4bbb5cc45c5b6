#pragma once
// Shared pieces of the picture viewer tests: the packed default skin and
// the program's texts, a recording viewer host over a real library in the
// private test folder, solid-colour pictures, and grabbing a window's
// pixels.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "library/media_library.h"
#include "library/storage/media_file_info.h"
#include "library/storage/media_kind.h"
#include "library/storage/media_table.h"
#include "library/tests/add_test_support.h"
#include "library/tree/media_tree.h"
#include "platform/ui/window/window.h"
#include "resources/strings/string_table.h"
#include "skin/package/wui_package.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/skin_resources.h"
#include "testing/build_paths.h"
#include "testing/test_support.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "viewers/viewer_host.h"

namespace viewer_test {

inline void UseDefaultSkin() {
  SetSkinFolder(CORVALA_UI_DIR);
  FlushWuiPackageCache();
  SetSkinTextLoader(&LoadResStringInto);
  InstallGraphButtonMakers();
}

// A JPEG of one colour.
inline bool WriteSolidJpeg(const std::string& path, int width, int height, QColor colour) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  return image.save(QString::fromStdString(path), "JPEG", 95);
}

// A library in the private test folder holding solid-colour pictures.
class PictureLibrary {
 public:
  PictureLibrary() : m_library(m_folder.Make()) {
    if (m_library) m_library->SetFilter(0);
  }

  CMediaLibrary* Get() const { return m_library.get(); }
  // The library written to its files and opened again from them, as at
  // the next start of the program; false when it does not open.
  bool Reopen() {
    if (!m_library || !m_library->Flush()) return false;
    m_library.reset();
    m_library = m_folder.Make();
    if (m_library) m_library->SetFilter(0);
    return m_library != nullptr;
  }
  std::string MediaPath(const std::string& name) const { return m_folder.Media(name); }

  // A picture file added to the library; its media id.
  std::int32_t Add(const std::string& name, int width, int height, QColor colour) {
    const std::string path = m_folder.Media(name);
    if (!WriteSolidJpeg(path, width, height, colour)) return -1;
    return AddFile(path, width, height);
  }
  std::int32_t AddFile(const std::string& path, int width, int height) {
    CMediaFileInfo info(path);
    info.m_width = width;
    info.m_height = height;
    const int index = m_library->GetMediaTable()->AddRecord(kMediaKindPicture, info, nullptr);
    m_library->GetMediaTree()->Rebuild();
    m_library->SetModified();
    return index;
  }

 private:
  corvala::testing::CLibraryFolder m_folder;
  std::unique_ptr<CMediaLibrary> m_library;
};

// A viewer host that records what it is asked.
class FakeViewerHost : public IViewerHost {
 public:
  CMediaLibrary* GetMediaLibrary() override { return library; }
  std::vector<std::int32_t> GetCurrentNodeMediaIds() override { return nodeIds; }
  CWindow* GetMainWindow() override { return mainWindow; }
  void RefreshMediaCell(std::int32_t media) override { log.push_back("cell " + std::to_string(media)); }
  void RefreshMediaTree(int mode) override { log.push_back("tree " + std::to_string(mode)); }
  bool DeleteMediaItems(const std::vector<std::int32_t>& ids, bool deleteFiles) override {
    log.push_back("delete " + std::to_string(ids.empty() ? -1 : ids[0]) + (deleteFiles ? " files" : ""));
    if (refuseDelete || library == nullptr) return false;
    library->RemoveMediaList(ids.data(), static_cast<int>(ids.size()), deleteFiles, false);
    return true;
  }
  void CloseSinglePage() override { log.push_back("close page"); }
  void OpenPictureEditor(std::int32_t media) override { log.push_back("edit " + std::to_string(media)); }
  void ShowPicturePane(std::int32_t media) override { log.push_back("preview " + std::to_string(media)); }
  void MoveTreeNode(std::int32_t media, std::int32_t other) override {
    log.push_back("move " + std::to_string(media) + " " + std::to_string(other));
  }
  void ClearMediaSelection() override { log.push_back("unselect"); }
  void SetFullScreenActive(bool active) override { log.push_back(active ? "full screen 1" : "full screen 0"); }

  bool Logged(const std::string& entry) const {
    for (const std::string& e : log) {
      if (e == entry) return true;
    }
    return false;
  }

  CMediaLibrary* library = nullptr;
  std::vector<std::int32_t> nodeIds;
  CWindow* mainWindow = nullptr;
  bool refuseDelete = false;
  std::vector<std::string> log;
};

// The window's pixels as shown.
inline QImage Grab(CWindow& window) {
  PumpPending();
  return window.GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

inline bool Near(QColor a, QColor b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace viewer_test
