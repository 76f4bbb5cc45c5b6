#pragma once
// The page builder's fixtures: a library of solid-colour pictures, a
// collection over them, an owner that hands a fixed page geometry over
// and, when asked, a parent window for the view.

#include <QColor>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "browser/collection/collection_item.h"
#include "browser/collection/collection_list.h"
#include "platform/ui/window/window.h"
#include "print/album/album_template_set.h"
#include "print/album/tests/album_draw_test_support.h"
#include "print/printing/print_preview.h"
#include "testing/build_paths.h"
#include "testing/test_support.h"

namespace print_test {

// The PDF printer's A4 page at 600 dpi.
inline PrintPageGeometry A4Portrait(int pictureWidth, int pictureHeight) {
  return PrintPageGeometry{4792, 6851, 4958, 7017, 83, 83, pictureWidth, pictureHeight};
}
inline PrintPageGeometry A4Landscape(int pictureWidth, int pictureHeight) {
  return PrintPageGeometry{6851, 4792, 7017, 4958, 83, 83, pictureWidth, pictureHeight};
}

class FakePreviewOwner : public IPrintPreviewOwner {
 public:
  void GetPageGeometry(PrintPageGeometry* g) override { *g = geometry; }
  void UpdateControls() override { ++updates; }
  void RefreshPreview() override {
    ++refreshes;
    if (preview != nullptr) preview->Refresh(mode, 0, count, 0);
  }
  CWindow* GetPreviewParent() override { return parent; }
  std::string GetUserDataFolder() override { return dataFolder; }
  std::string GetConfigFolder() override { return configFolder; }

  PrintPageGeometry geometry;
  CPrintPreview* preview = nullptr;
  CWindow* parent = nullptr;
  int mode = 1;
  int count = 1;
  int updates = 0;
  int refreshes = 0;
  std::string dataFolder = corvala::testing::MakeTempDir("print_data").string();
  std::string configFolder = std::string(CORVALA_PROGRAM_FOLDER) + "/Config";
};

// The shipped album templates (RoreDoz.cfg and its print variants) copied
// into a folder of the test's own, loaded as the library's template set.
class TemplateSetFixture {
 public:
  TemplateSetFixture() : folder(corvala::testing::MakeTempDir("templates")) {
    for (const char* name : {"RoreDoz.cfg", "RoreDoz_Prn.cfg", "RoreDoz_Prn2.cfg", "RoreDoz_PrnR.cfg",
                             "RoreDoz_Prn2R.cfg"}) {
      std::error_code error;
      std::filesystem::copy_file(std::string(CORVALA_PROGRAM_FOLDER) + "/Config/" + name, folder / name, error);
    }
    set = std::make_unique<CAlbumTemplateSet>((folder / "RoreDoz.cfg").string().c_str());
    set->Load();
  }
  std::filesystem::path folder;
  std::unique_ptr<CAlbumTemplateSet> set;
};

// The album fixture host with a template set.
class TemplateHost : public album_test::AlbumFixtureHost {
 public:
  CAlbumTemplateSet* GetAlbumConfig() override { return set; }
  CAlbumTemplateSet* set = nullptr;
};

class PrintFixture {
 public:
  // `count` pictures of distinct colours.
  void AddPictures(int count, int width = 64, int height = 48) {
    for (int i = 0; i < count; ++i) {
      const QColor colour = QColor::fromHsv((i * 360 / std::max(count, 1)) % 360, 255, 230);
      const std::int32_t id =
          host.AddPicture("p" + std::to_string(ids.size()) + ".jpg", width, height, colour);
      ids.push_back(id);
      colours.push_back(colour);
      CCollectionItem item;
      item.libraryId = id;
      item.kind = kCollectionKindPicture;
      collection.Append(item, false);
    }
  }

  TemplateHost host;
  CCollectionList collection{nullptr, nullptr};
  std::vector<std::int32_t> ids;
  std::vector<QColor> colours;
};

}  // namespace print_test
