// A run as the view makes it: the program's outputting progress window
// takes the worker's steps, and the final notice reaches the view's window
// through the window layer's PostMessage, once.

#include <gtest/gtest.h>

#include "export/webalbum/tests/web_album_test_support.h"
#include "idl/messages.h"
#include "platform/ui/gdi/system_colours.h"
#include "platform/ui/window/window.h"
#include "testing/test_support.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "tools/web_template_maker/web_template_files.h"

using namespace webalbum_test;

namespace {

// Builds a two-picture album of type 2 with a real window as the notice target and a real progress
// window. The generator is set up, started and joined on the test's thread, which also pumps the
// event loop so that posted messages arrive. The window keeps the value of each completion notice
// for the final comparison. A separate test pins the offscreen screen size.
class ViewWindow : public CWindow {
 public:
  std::vector<LPARAM> notices;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_WEBALBUM_PROGRESS) {
      notices.push_back(lParam);
      return 0;
    }
    return CWindow::WindowProc(message, wParam, lParam);
  }
};

TEST(WebAlbumProgressWindowTest, TheOutputtingWindowFollowsTheRunAndTheViewHearsTheEnd) {
  corvala::testing::CLibraryFolder folder;
  auto library = folder.Make();
  ASSERT_NE(library, nullptr);
  const std::string picture = folder.Jpeg("p.jpg");
  CMediaLibrary::CAddMediaArgs args;
  args.path = picture;
  const int id = library->AddMedia(args);
  ASSERT_GE(id, 0);
  const fs::path templates = corvala::testing::MakeTempDir("webtemplates");
  ASSERT_TRUE(WriteWebTemplateFolder(templates.string()));

  ViewWindow view;
  ASSERT_TRUE(view.Create(nullptr, WS_POPUP, RECT{0, 0, 400, 300}, 0));
  auto progress = std::make_unique<COutputtingProgressWindow>(view.GetSafeHwnd());
  ASSERT_TRUE(progress->IsActive());

  CWebTemplate webTemplate;
  webTemplate.name = webTemplate.displayName = "Four Photos";
  webTemplate.type = 2;
  auto generator = CreateWebAlbumGenerator(webTemplate, view.GetSafeHwnd(), progress.get());
  generator->SetLibrary(library.get());
  generator->SetTemplateFolder(templates.string());
  const fs::path output = corvala::testing::MakeTempDir("webview");
  generator->SetOutputFolder(output.string());
  generator->SetProgressTexts({IDS_WEBALBUM_FILE_PROCESSING, IDS_WEBALBUM_PAGE_EXPORTING, 0, 0, 0});
  generator->SetTitle("Seen", LOGFONT{}, 0);
  // The title has to be set first because it names the album folder, and the thumbnails below are
  // written into that folder.
  ASSERT_TRUE(generator->PrepareOutputFolder());
  generator->SetPageCount(1);
  for (int i = 0; i < 2; ++i) {
    auto item = std::make_unique<CWebAlbumItem>();
    item->path = picture;
    item->mediaId = id;
    // Both items share one picture and one library id, so distinct thumbnail names keep the second
    // save from replacing the first.
    item->thumbName = "Thumb" + std::to_string(i) + ".jpg";
    generator->AddItem(std::move(item), i);
    CImageBuffer thumb(80, 60, 32);
    thumb.Clear();
    generator->SaveThumbnail(thumb, "Thumb" + std::to_string(i) + ".jpg");
  }
  generator->SetBackground(nullptr);
  generator->Start();
  // The notice is posted, not sent, so it is delivered only while this thread pumps messages.
  ASSERT_TRUE(PumpUntil([&] { return !view.notices.empty(); }));
  ASSERT_TRUE(generator->Join(60000));
  // The pictures step also ends at 2 of 2, so the caption check is what proves the pages step was
  // reached. The result of this wait is ignored because the expectations below report the actual
  // values.
  PumpUntil([&] { return progress->GetCurrent() == 2 && progress->GetTotal() == 2; });
  // The pages step's caption and its last position.
  EXPECT_EQ(progress->GetCaption(), "Web Page Exporting");
  EXPECT_EQ(progress->GetCurrent(), 2u);
  EXPECT_EQ(progress->GetTotal(), 2u);
  // Drains the queue so that a second notice would already be in the vector when it is compared.
  PumpPending();
  EXPECT_EQ(view.notices, std::vector<LPARAM>{kWebAlbumCompleted});
  EXPECT_TRUE(fs::exists(output / "Seen" / "index.html"));
  // The generator holds a raw pointer to the progress window, so it is destroyed first.
  generator.reset();
  progress.reset();
}

TEST(WebAlbumProgressWindowTest, TheScreenWidthComesFromTheWindowLayer) {
  // The generator reads the primary screen's width here when it is made;
  // offscreen the window layer reports an 800 x 600 screen.
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 600);
}

}  // namespace
