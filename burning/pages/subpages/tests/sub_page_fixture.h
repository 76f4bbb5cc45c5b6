#pragma once
// What the sub-page tests share: the packed default skin and the string
// table, a parent window standing in for the write page, pages created in
// it at their design size, a temporary folder for the files a test makes,
// and the message boxes recorded instead of shown.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "burning/project/burn_project.h"
#include "burning/project/highmat_document.h"
#include "burning/project/mpv_document.h"
#include "platform/ui/window/window.h"
#include "platform/win/message_box.h"
#include "resources/strings/string_table.h"
#include "skin/package/wui_package.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/graph_wnd.h"
#include "skin/pages/skin_resources.h"
#include "testing/build_paths.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

class SubPageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SetSkinFolder(CORVALA_UI_DIR);
    FlushWuiPackageCache();
    SetSkinTextLoader(&LoadResStringInto);
    InstallGraphButtonMakers();
    // Button captions by id come from the string table, as in the program.
    SetGraphToolTipControl(nullptr, &LoadResStringInto);
    SetDocumentMaker(kBurnKindMpv, MakeMpvDocument);
    SetDocumentMaker(kBurnKindHighMat, MakeHighMatDocument);
  }
  static void TearDownTestSuite() {
    SetGraphToolTipControl(nullptr, {});
    SetDocumentMaker(kBurnKindMpv, nullptr);
    SetDocumentMaker(kBurnKindHighMat, nullptr);
  }

  void SetUp() override {
    ASSERT_TRUE(m_parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 420, 180}));
    m_dir = std::filesystem::temp_directory_path() /
            ("corvala-subpages-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir);
    m_previousBox = SetMessageBoxHandler([this](HWND, const std::string& text, const std::string&, UINT type) {
      m_boxes.push_back(text);
      m_boxTypes.push_back(type);
      return IDOK;
    });
  }
  void TearDown() override {
    SetMessageBoxHandler(m_previousBox);
    m_parent.DestroyWindow();
    std::filesystem::remove_all(m_dir);
  }

  // A project of the kind (with its document for MPV and HighMAT).
  static std::unique_ptr<CBurnProject> MakeProject(int kind) {
    auto project = std::make_unique<CBurnProject>();
    project->SetKind(kind, "");
    return project;
  }
  static CMpvDocument& Mpv(CBurnProject& project) { return *dynamic_cast<CMpvDocument*>(project.GetMpvDocument()); }
  static CHighMATDocument& HighMat(CBurnProject& project) {
    return *dynamic_cast<CHighMATDocument*>(project.GetHighMatDocument());
  }

  // The page created hidden-less at the parent's corner, at its design size.
  template <class Page>
  bool Create(Page& page) {
    if (!page.CreateAt(&m_parent, WS_CHILD | WS_VISIBLE, 0, 0, -1, -1)) return false;
    PumpPending();
    return true;
  }

  std::string Write(const std::string& name, const std::string& bytes) {
    const std::filesystem::path path = m_dir / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  // A JPEG of width x height, its left half `left`, its right half `right`.
  std::string Jpeg(const std::string& name, int width, int height, QColor left, QColor right) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(right);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width / 2; ++x) image.setPixelColor(x, y, left);
    }
    const std::filesystem::path path = m_dir / name;
    std::filesystem::create_directories(path.parent_path());
    EXPECT_TRUE(image.save(QString::fromStdString(path.string()), "JPG", 95));
    return path.string();
  }
  static QImage Grab(CWindow& window) {
    PumpPending();
    return window.GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }

  CWindow m_parent;
  std::filesystem::path m_dir;
  std::vector<std::string> m_boxes;
  std::vector<UINT> m_boxTypes;
  MessageBoxHandler m_previousBox;
};
