// The collection container offscreen on the packed default skin: the title
// bar's task names and its Load Project button (only in the DVD video task,
// kept at its design distance from the right and bottom edges), the body's
// content window by project type (the burn manager not handed its type
// again while a disc project is open), Add File, Delete and Load Project.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include "browser/collection/collection_container.h"
#include "browser/collection/collection_list.h"
#include "browser/collection/collection_thumbnail_view.h"
#include "browser/collection/tests/collection_test_host.h"
#include "imaging/display/font_text.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "platform/ui/transfer/drag_drop_driver.h"
#include "testing/build_paths.h"
#include "testing/ui/gui_test_environment.h"
#include "resources/strings/string_table.h"
#include "skin/pages/skin_resources.h"
#include "skin/controls/tests/control_test_support.h"
#include "skin/package/wui_package.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/graph_wnd.h"

namespace {

using collection_test::FakeHost;

// Pages that record what the container asks of them.
class RecordingPage : public CCollectionContentPage {
 public:
  RecordingPage(const char* section, std::vector<std::string>& log) : CCollectionContentPage(section), m_log(log) {}
  void SetProjectType(int type) override { m_log.push_back(GetSection() + " type " + std::to_string(type)); }
  void OnPasteItems(const std::vector<std::int32_t>& ids) override {
    m_log.push_back(GetSection() + " paste " + std::to_string(ids.size()));
  }
  void OnDeleteItems() override { m_log.push_back(GetSection() + " delete"); }
  void AddItems(const std::vector<std::int32_t>& ids) override {
    m_log.push_back(GetSection() + " add " + std::to_string(ids.size()));
  }
  void ClearViews() override { m_log.push_back(GetSection() + " clear"); }
  void ClearAll() override { m_log.push_back(GetSection() + " clear all"); }

 private:
  std::vector<std::string>& m_log;
};

class RecordingPages : public ICollectionPages {
 public:
  std::unique_ptr<CCollectionContentPage> CreatePage(CollectionPageKind kind) override {
    const char* section = kind == CollectionPageKind::kTaskPanel    ? "CollectionCommon"
                          : kind == CollectionPageKind::kBurnManager ? "BurnManagerWnd"
                                                                     : "ExportBkWnd";
    return std::make_unique<RecordingPage>(section, log);
  }
  void CopySelectionForDisc(int module) override { log.push_back("copy " + std::to_string(module)); }
  std::vector<std::string> log;
};

class CollectionContainerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSkinFolder(CORVALA_UI_DIR);
    SetSkinTextLoader(&LoadResStringInto);
    InstallGraphButtonMakers();
    ASSERT_TRUE(frame.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 600}));
  }
  void Make(int type) {
    host.context.type = type;
    container = std::make_unique<CCollectionCommonWnd>(host, pages);
    // Where task mode puts it: the task strip's place across the frame,
    // 270 high.
    ASSERT_TRUE(container->Create(&frame, WS_CHILD | WS_VISIBLE, RECT{6, 306, 794, 576}, 0));
  }
  std::string PaintedTitle() {
    container->GetTitleBar()->GetWidget()->grab();
    return container->GetTitleBar()->GetShownTitle();
  }
  void TearDown() override {
    container.reset();
    frame.DestroyWindow();
  }

  FakeHost host;
  RecordingPages pages;
  CWindow frame;
  std::unique_ptr<CCollectionCommonWnd> container;
  CDragDropDriver driver;
};

TEST_F(CollectionContainerTest, TaskNamesAndTheLoadProjectButton) {
  struct Case {
    int type;
    const char* title;
  };
  const Case cases[] = {{36, "Create Video Disc"}, {64, "Print"},    {-1, ""},          {33, "Create Audio CD"},
                        {160, "Zuzoz"},            {196, "Create HighMAT Disc"}, {224, "Email"}, {0, ""}};
  Make(36);
  CCollectionTitleBar* title = container->GetTitleBar();
  ASSERT_NE(title->GetLoadButton(), nullptr);
  // 38 pixels left of AddFile (146, 3), 28 x 23.
  EXPECT_EQ(title->GetLoadDesignRect().left, 108);
  EXPECT_EQ(title->GetLoadDesignRect().top, 3);
  RECT button{};
  title->GetLoadButton()->GetWindowRect(&button);
  EXPECT_EQ(button.Width(), 28);
  EXPECT_EQ(button.Height(), 23);
  // The title bar's design is 200 wide; across the strip the button keeps
  // its distance from the right edge.
  EXPECT_EQ(title->GetLoadRect().left, 788 - 200 + 108);
  container->MoveWindow(6, 306, 988, 270, TRUE);
  EXPECT_EQ(title->GetLoadRect().left, 988 - 200 + 108);
  EXPECT_EQ(title->GetLoadRect().top, 3);
  // The strip stacks the title bar, the body and the task panel, each
  // across the full width.
  auto in = [](CWindow* window) {
    RECT rect{};
    GetChildRectInParent(window, &rect);
    return rect;
  };
  ASSERT_NE(container->GetTaskPanel(), nullptr);
  const RECT bar = in(title);
  const RECT body = in(container->GetBody());
  const RECT panel = in(container->GetTaskPanel());
  EXPECT_EQ(bar.top, 0);
  EXPECT_EQ(bar.Width(), 988);
  EXPECT_EQ(body, (RECT{0, bar.bottom, 988, panel.top}));
  EXPECT_EQ(panel.bottom, 270);
  EXPECT_EQ(panel.Width(), 988);
  for (const Case& c : cases) {
    host.context.type = c.type;
    container->Refresh();
    EXPECT_EQ(PaintedTitle(), c.title) << c.type;
    EXPECT_EQ(title->GetLoadButton() != nullptr, c.type == 36) << c.type;
  }
}

// The columns and rows of the title bar's picture that hold the task
// name's ink (its blue, darker than the light band behind it), left of
// `limit`.
struct InkBox {
  int left = -1;
  int right = -1;
  int top = -1;
  int bottom = -1;
};

bool TitleInk(const QColor& c) { return c.blue() - c.red() > 30 && c.lightness() < 170; }

InkBox FindTitleInk(const QImage& image, int limit) {
  InkBox box;
  for (int x = 0; x < std::min(limit, image.width()); ++x) {
    for (int y = 0; y < image.height(); ++y) {
      if (!TitleInk(image.pixelColor(x, y))) continue;
      if (box.left < 0) box.left = x;
      box.right = x;
      box.top = box.top < 0 ? y : std::min(box.top, y);
      box.bottom = std::max(box.bottom, y);
    }
  }
  return box;
}

int TitleTextWidth(const std::string& text) {
  LOGFONT logFont{};
  InitLogFont(&logFont, -12, 700, 0, 0, 0, 6, 0, "Tahoma");
  std::unique_ptr<CDC> dc = CDC::CreateScreenDC();
  std::unique_ptr<CFont> font = CFont::CreateFontIndirect(logFont);
  dc->SelectObject(font.get());
  return static_cast<int>(dc->GetTextExtent(text).cx);
}

TEST_F(CollectionContainerTest, TheTaskNameUsesTheRoomBeforeTheButtonsAndEndsInDotsWhenItDoesNotFit) {
  // Across the strip: "Create Data Disc" is drawn whole, before Add File.
  Make(37);
  CCollectionTitleBar* title = container->GetTitleBar();
  RECT add{};
  GetChildRectInParent(title->GetLayout().FindButton("AddFile"), &add);
  QImage image = title->GetWidget()->grab().toImage();
  ASSERT_EQ(title->GetShownTitle(), "Create Data Disc");
  InkBox ink = FindTitleInk(image, image.width());
  ASSERT_GE(ink.left, 0);
  EXPECT_LT(ink.right, add.left);
  EXPECT_GE(ink.right - ink.left + 1, TitleTextWidth("Create Data Disc") - 3);

  // 200 wide in the DVD video task, the Load Project button leaves less
  // room than "Create Video Disc" needs: the name ends in "..." before the
  // button (the last columns hold only the dots, low on the line).
  host.context.type = 36;
  container->Refresh();
  container->MoveWindow(6, 306, 200, 270, TRUE);
  ASSERT_NE(title->GetLoadButton(), nullptr);
  RECT load{};
  GetChildRectInParent(title->GetLoadButton(), &load);
  image = title->GetWidget()->grab().toImage();
  ASSERT_EQ(title->GetShownTitle(), "Create Video Disc");
  ASSERT_GT(TitleTextWidth("Create Video Disc"), load.left - 6);
  ink = FindTitleInk(image, image.width());
  ASSERT_GE(ink.left, 0);
  EXPECT_LT(ink.right, load.left);
  EXPECT_GT(ink.right, load.left - 20);
  InkBox last = FindTitleInk(image.copy(ink.right - 1, 0, 2, image.height()), 2);
  ASSERT_GE(last.top, 0);
  const int height = ink.bottom - ink.top + 1;
  EXPECT_GT(last.top, ink.top + height / 2) << "the last columns hold more than the dots";
}

TEST_F(CollectionContainerTest, BodyShowsTheContentOfTheProjectType) {
  Make(64);
  CCollectionBodyWnd* body = container->GetBody();
  ASSERT_NE(body->GetThumbnailView(), nullptr);
  EXPECT_EQ(body->GetContent(), body->GetThumbnailView());
  EXPECT_EQ(body->GetThumbnailView()->GetMode(), 2);
  EXPECT_TRUE(body->GetThumbnailView()->IsWindowVisible());
  // The layout timer's expiry switches to the burn manager of a disc task.
  host.context.type = 195;
  container->Refresh();
  body->SendMessage(WM_TIMER, kCollectionLayoutTimer, 0);
  EXPECT_EQ(body->GetContent(), body->GetBurnManager());
  EXPECT_FALSE(body->GetThumbnailView()->IsWindowVisible());
  EXPECT_EQ(pages.log, (std::vector<std::string>{"BurnManagerWnd type 195"}));
  // With the disc project open the window only comes back.
  pages.SetDiscProjectOpen(true);
  body->SwitchToProjectType();
  EXPECT_EQ(pages.log.size(), 1u);
  host.context.type = 199;
  body->SwitchToProjectType();
  EXPECT_EQ(body->GetContent(), body->GetExportWindow());
  // No task: the content stays.
  host.context.type = -1;
  body->SwitchToProjectType();
  EXPECT_EQ(body->GetContent(), body->GetExportWindow());
  container->CloseProjectViews();
  EXPECT_FALSE(pages.IsDiscProjectOpen());
  EXPECT_EQ(pages.log.back(), "ExportBkWnd clear all");
}

TEST_F(CollectionContainerTest, AddFileAndDeleteShowTheirPicturesAndToolTips) {
  Make(64);
  CCollectionTitleBar* title = container->GetTitleBar();
  std::vector<QImage> pictures;
  const std::pair<const char*, const char*> buttons[] = {{"AddFile", "Add File"}, {"Delete", "Delete"}};
  for (const auto& [name, tip] : buttons) {
    auto* button = dynamic_cast<CGraphButton*>(title->GetLayout().FindButton(name));
    ASSERT_NE(button, nullptr) << name;
    ASSERT_GT(button->GetToolTipId(), 0) << name;
    EXPECT_EQ(LoadResString(static_cast<UINT>(button->GetToolTipId())), tip);
    button->EnableWindow(TRUE);
    const QImage image = button->GetWidget()->grab().toImage();
    int dark = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) dark += image.pixelColor(x, y).lightness() < 110 ? 1 : 0;
    }
    EXPECT_GT(dark, image.width() * image.height() / 20) << name;
    for (const QImage& other : pictures) EXPECT_NE(image, other) << name;
    pictures.push_back(image);
  }
}

TEST_F(CollectionContainerTest, AddFileAndDeleteGoToTheTasksWindow) {
  Make(64);
  host.media.Add(5, 0, "/m/five.jpg");
  host.media.Add(6, 0, "/m/six.jpg");
  host.librarySelection = {2, 5, 6};
  CCollectionTitleBar* title = container->GetTitleBar();
  title->SendMessage(WM_COMMAND, ID_COLLECTION_ADD_FILE, 0);
  CCollectionList& list = host.manager.GetFirstList();
  ASSERT_EQ(list.GetCount(), 2);
  EXPECT_EQ(host.deleteEnabled.back(), true);
  // Both new items are selected: Delete removes them.
  title->SendMessage(WM_COMMAND, ID_COLLECTION_DELETE, 0);
  EXPECT_EQ(list.GetCount(), 0);
  host.context.type = 193;
  title->SendMessage(WM_COMMAND, ID_COLLECTION_ADD_FILE, 0);
  title->SendMessage(WM_COMMAND, ID_COLLECTION_DELETE, 0);
  host.context.type = 224;
  container->GetBody()->SwitchToProjectType();
  title->SendMessage(WM_COMMAND, ID_COLLECTION_ADD_FILE, 0);
  EXPECT_EQ(pages.log, (std::vector<std::string>{"copy 0", "BurnManagerWnd paste 3", "BurnManagerWnd delete", "ExportBkWnd add 3"}));
  // The title bar's Delete follows the view.
  title->EnableDelete(false);
  EXPECT_FALSE(container->GetTitleBar()->GetLayout().FindButton("Delete")->IsWindowEnabled());
}

TEST_F(CollectionContainerTest, LoadProjectAsksOnlyOverANonEmptyCollection) {
  Make(36);
  CCollectionTitleBar* title = container->GetTitleBar();
  // Cancelled: nothing happens.
  title->SendMessage(WM_COMMAND, ID_COLLECTION_LOAD_PROJECT, 0);
  EXPECT_TRUE(host.opened.empty());
  // An empty collection opens the file without asking.
  host.chosenFile = "/w/story.mws";
  auto& story = static_cast<CMemoryStoryProject&>(host.manager.GetStoryProject());
  host.media.Add(7, 0, "/m/seven.jpg", 1000, 1, 640, 480, 0);
  story.Elements() = {{kStoryElementPicture, "/m/seven.jpg", 7}, {kStoryElementText, "", -1}};
  title->SendMessage(WM_COMMAND, ID_COLLECTION_LOAD_PROJECT, 0);
  EXPECT_EQ(host.opened, (std::vector<std::string>{"/w/story.mws"}));
  EXPECT_TRUE(host.prompts.empty());
  ASSERT_EQ(host.manager.GetFirstList().GetCount(), 1);
  EXPECT_EQ(host.manager.GetFirstList().GetAt(0)->storyIndex, 0);
  // Now it asks; No keeps the collection.
  host.questionAnswer = IDNO;
  title->SendMessage(WM_COMMAND, ID_COLLECTION_LOAD_PROJECT, 0);
  EXPECT_EQ(host.prompts, (std::vector<std::string>{"ask 17018"}));
  EXPECT_EQ(host.opened.size(), 1u);
}

}  // namespace
