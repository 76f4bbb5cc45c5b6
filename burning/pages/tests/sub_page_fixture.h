#pragma once
// A window that hosts a File System or Date tab as a write page does: it
// hands the tab the project and says whether the recorder is a Blu-ray
// drive.

#include <gtest/gtest.h>

#include <memory>

#include "burning/pages/write_sub_page.h"
#include "burning/project/burn_project.h"
#include "platform/ui/window/window.h"
#include "resources/strings/string_table.h"
#include "skin/package/wui_package.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/skin_resources.h"
#include "testing/build_paths.h"
#include "testing/ui/gui_test_environment.h"

class SubPageParent : public CWindow, public IWriteSubPageParent {
 public:
  CBurnProject* GetWriteProject() override { return project; }
  bool IsBluRayRecorder() override { return bluRay; }
  CBurnProject* project = nullptr;
  bool bluRay = false;
};

class SubPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSkinFolder(CORVALA_UI_DIR);
    SetSkinTextLoader(&LoadResStringInto);
    InstallGraphButtonMakers();
    NewProject(130);
    ASSERT_TRUE(parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 500, 300}));
  }
  // A fresh project of the kind (data 130, bootable 7, ...).
  void NewProject(int kind) {
    project = std::make_unique<CBurnProject>();
    project->SetKind(kind, "Audio");
    parent.project = project.get();
  }
  // Creates the tab in the parent as the write page does.
  template <class Page>
  std::unique_ptr<Page> Make() {
    auto page = std::make_unique<Page>();
    EXPECT_TRUE(page->CreateAt(&parent, WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0, -1, -1));
    return page;
  }

  std::unique_ptr<CBurnProject> project;
  SubPageParent parent;
};
