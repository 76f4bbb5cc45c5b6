// The message board's windows offscreen over a store fed by the fake
// service with file:/// fixture pages: what each browser shows (its
// location and the elements of the shown document), the news paged with
// "<" and ">", the feature view, the merge notice, a page opened after the
// run, and the solution page's merged page with its image made absolute.

#include "internet/messageboard/promotion_pages.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "internet/browser/ie_browser.h"
#include "internet/messageboard/message_store.h"
#include "internet/messageboard/tests/fake_message_service.h"
#include "testing/test_support.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace {

// The store's worker reads the service and writes its pages on a thread of
// its own; on a machine loaded by parallel suites that has taken over five
// seconds. The wait ends as soon as the worker does.
constexpr int kPagesStoreIdleLimitMs = 60000;

namespace fs = std::filesystem;
using corvala::testing::MakeTempDir;

constexpr int kLoadBoundMs = 20000;

class PromotionPagesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu", 1);
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  }
  void SetUp() override {
    folder = MakeTempDir("promotion");
    Write("CorvalaDefault.htm", "<html><body><table id=\"default\"><tr><td>Default</td></tr></table></body></html>");
    for (const char* name : {"n1", "n2", "n3"}) {
      Write(std::string(name) + ".htm", std::string("<html><body><table id=\"") + name + "\"></table></body></html>");
    }
    Write("feature.htm",
          "<html><body><p>before</p><table id=\"feature\"><tr><td><img src=\"pic.gif\"></td></tr></table>"
          "after</body></html>");
    service = std::make_shared<CFakeService>();
    ASSERT_TRUE(sheet.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 400, 420}));
  }
  void TearDown() override { sheet.DestroyWindow(); }

  void Write(const std::string& name, const std::string& text) { std::ofstream(folder / name) << text; }
  std::string Path(const std::string& name) const { return (folder / name).string(); }
  std::string FileUrl(const std::string& name) const { return "file://" + Path(name); }
  void GiveNews() {
    service->lists["news"] = {{FileUrl("n1.htm"), "1"}, {FileUrl("n2.htm"), "2"}, {FileUrl("n3.htm"), "3"}};
    service->lists["solution"] = {{FileUrl("feature.htm"), "s"}};
    service->lists["feature"] = {{FileUrl("feature.htm"), "f"}};
  }
  std::unique_ptr<CMessageStore> MergedStore() {
    auto store = std::make_unique<CMessageStore>(service, folder.string());
    store->StartMerge(0, 7);
    EXPECT_TRUE(store->WaitIdle(kPagesStoreIdleLimitMs));
    return store;
  }
  std::unique_ptr<CPromotionMessagePage> OpenPanel(CMessageStore* store) {
    auto panel = std::make_unique<CPromotionMessagePage>(store, Path("CorvalaDefault.htm"));
    EXPECT_TRUE(panel->Create(&sheet, WS_CHILD | WS_VISIBLE, RECT{0, 0, 220, 400}, IDD_PROMOTION_MESSAGE));
    return panel;
  }
  // Waits until the browser shows the file, then the values of the
  // attribute of the tag in its document.
  static bool Shows(CCorvalaIEBrowser* browser, const std::string& path) {
    return PumpUntil([&] { return browser->GetLocationURL() == "file://" + path; }, kLoadBoundMs);
  }
  static std::vector<std::string> Values(CCorvalaIEBrowser* browser, const char* tag, const char* attribute) {
    std::vector<std::string> values;
    // The document may be the one before the load finished: asked again.
    PumpUntil(
        [&] {
          CComPtr<IHtmlDocument> document = browser->GetDocument();
          values.clear();
          return document && SUCCEEDED(document->GetAttributeValues(tag, attribute, &values)) && !values.empty();
        },
        kLoadBoundMs);
    return values;
  }
  static bool Enabled(CPromotionMessagePage& panel, UINT id) { return panel.GetButton(id)->IsWindowEnabled() != FALSE; }
  // As the user's click: nothing on a disabled button.
  static void Click(CPromotionMessagePage& panel, UINT id) { panel.GetButton(id)->Click(); }

  fs::path folder;
  std::shared_ptr<CFakeService> service;
  CWindow sheet;
};

TEST_F(PromotionPagesTest, WithoutMessagesThePanelKeepsItsDefaultPage) {
  // No store at all, and a store of a run without a service.
  CMessageStore empty(nullptr, folder.string());
  empty.StartMerge(0, 7);
  ASSERT_TRUE(empty.WaitIdle(kPagesStoreIdleLimitMs));
  for (CMessageStore* store : {static_cast<CMessageStore*>(nullptr), &empty}) {
    auto panel = OpenPanel(store);
    ASSERT_TRUE(Shows(panel->GetBrowser(), Path("CorvalaDefault.htm")));
    EXPECT_EQ(Values(panel->GetBrowser(), "table", "id"), std::vector<std::string>{"default"});
    EXPECT_EQ(panel->GetButton(IDC_PROMOTION_SWITCH)->GetWindowText(), "Add-On Pack List");
    EXPECT_FALSE(Enabled(*panel, IDC_PROMOTION_SWITCH));
    EXPECT_FALSE(Enabled(*panel, IDC_PROMOTION_PREVIOUS));
    EXPECT_FALSE(Enabled(*panel, IDC_PROMOTION_NEXT));
    // Even sent directly, the switch does nothing without a message to
    // show and ">" stays where it is.
    panel->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDC_PROMOTION_NEXT), BN_CLICKED), 0);
    if (!store) panel->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDC_PROMOTION_SWITCH), BN_CLICKED), 0);
    EXPECT_TRUE(panel->IsNewsMode());
    EXPECT_EQ(panel->GetIndex(), 0);
  }
}

TEST_F(PromotionPagesTest, NewsArePagedAndTheFeatureViewShowsTheMergedPage) {
  GiveNews();
  std::unique_ptr<CMessageStore> store = MergedStore();
  // Opened after the run: the first news at once.
  auto panel = OpenPanel(store.get());
  ASSERT_TRUE(Shows(panel->GetBrowser(), Path("n1.htm")));
  EXPECT_EQ(panel->GetCount(), 3);
  EXPECT_TRUE(Enabled(*panel, IDC_PROMOTION_SWITCH));
  EXPECT_FALSE(Enabled(*panel, IDC_PROMOTION_PREVIOUS));
  EXPECT_TRUE(Enabled(*panel, IDC_PROMOTION_NEXT));
  EXPECT_EQ(panel->GetButton(IDC_PROMOTION_SWITCH)->GetWindowText(), "Add-On Pack List");

  // ">" fetches the second and the third; it is disabled at the third.
  struct Step {
    UINT button;
    const char* shown;
    int index;
    int furthest;
    bool previous;
    bool next;
  } steps[] = {
      {IDC_PROMOTION_NEXT, "n2.htm", 1, 1, true, true},
      {IDC_PROMOTION_NEXT, "n3.htm", 2, 2, true, false},
      // "<" goes back in the browser's history, ">" forward without a fetch.
      {IDC_PROMOTION_PREVIOUS, "n2.htm", 1, 2, true, true},
      {IDC_PROMOTION_NEXT, "n3.htm", 2, 2, true, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.shown) + " index " + std::to_string(step.index));
    Click(*panel, step.button);
    ASSERT_TRUE(Shows(panel->GetBrowser(), Path(step.shown)));
    EXPECT_EQ(panel->GetIndex(), step.index);
    EXPECT_EQ(panel->GetFurthest(), step.furthest);
    EXPECT_EQ(Enabled(*panel, IDC_PROMOTION_PREVIOUS), step.previous);
    EXPECT_EQ(Enabled(*panel, IDC_PROMOTION_NEXT), step.next);
  }
  // ">" at the last message (sent though disabled) tries the next one and
  // stays.
  panel->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDC_PROMOTION_NEXT), BN_CLICKED), 0);
  EXPECT_EQ(panel->GetIndex(), 2);
  EXPECT_EQ(panel->GetFurthest(), 2);

  // The feature view: the merged page, its table's image made absolute.
  Click(*panel, IDC_PROMOTION_SWITCH);
  ASSERT_TRUE(Shows(panel->GetBrowser(), Path("FeatureMergeTemp.html")));
  EXPECT_FALSE(panel->IsNewsMode());
  EXPECT_EQ(panel->GetButton(IDC_PROMOTION_SWITCH)->GetWindowText(), "Message Board");
  EXPECT_EQ(panel->GetIndex(), 0);
  EXPECT_EQ(panel->GetCount(), 1);
  EXPECT_FALSE(Enabled(*panel, IDC_PROMOTION_NEXT));
  EXPECT_EQ(Values(panel->GetBrowser(), "table", "id"), std::vector<std::string>{"feature"});
  EXPECT_EQ(Values(panel->GetBrowser(), "img", "src"), std::vector<std::string>{folder.string() + "/pic.gif"});
  // And back to the news, from the first.
  Click(*panel, IDC_PROMOTION_SWITCH);
  ASSERT_TRUE(Shows(panel->GetBrowser(), Path("n1.htm")));
  EXPECT_EQ(panel->GetButton(IDC_PROMOTION_SWITCH)->GetWindowText(), "Add-On Pack List");
  EXPECT_EQ(panel->GetFurthest(), 0);
}

TEST_F(PromotionPagesTest, APageOpenBeforeTheRunShowsTheMessagesWhenTold) {
  GiveNews();
  CMessageStore store(service, folder.string());
  auto panel = OpenPanel(&store);
  ASSERT_TRUE(Shows(panel->GetBrowser(), Path("CorvalaDefault.htm")));
  EXPECT_FALSE(Enabled(*panel, IDC_PROMOTION_SWITCH));
  store.StartMerge(0, 7);
  ASSERT_TRUE(Shows(panel->GetBrowser(), Path("n1.htm")));
  EXPECT_EQ(panel->GetCount(), 3);
  EXPECT_TRUE(Enabled(*panel, IDC_PROMOTION_SWITCH));
  EXPECT_TRUE(Enabled(*panel, IDC_PROMOTION_NEXT));
  // A closed page leaves the store: a later run tells nobody gone.
  panel->DestroyWindow();
  store.StartMerge(0, 7);
  EXPECT_TRUE(store.WaitIdle(kPagesStoreIdleLimitMs));
  PumpPending();
}

TEST_F(PromotionPagesTest, TheSolutionPageShowsTheMergedSolutions) {
  GiveNews();
  CMessageStore store(service, folder.string());
  Write("Default_cross_Promotion.htm", "<html><body><table id=\"cross\"></table></body></html>");
  CPromotionSolutionPage page(&store, Path("Default_cross_Promotion.htm"));
  CPropertySheet options(0, "Options");
  options.AddPage(&page);
  ASSERT_TRUE(options.CreateModeless());
  EXPECT_EQ(page.GetTitle(), "Solution Center");
  ASSERT_TRUE(page.GetBrowser()->GetSafeHwnd());
  ASSERT_TRUE(Shows(page.GetBrowser(), Path("Default_cross_Promotion.htm")));
  EXPECT_EQ(page.GetCount(), 0);
  // Told at the run's end: the merged page, whose image names the
  // message's folder.
  store.StartMerge(0, 7);
  ASSERT_TRUE(Shows(page.GetBrowser(), Path("SolutionMergeTemp.html")));
  EXPECT_EQ(Values(page.GetBrowser(), "img", "src"), std::vector<std::string>{folder.string() + "/pic.gif"});
  options.DestroyWindow();
}

TEST(MessageBrowserAddressTest, LocalFilesAreShownByTheirPath) {
  EXPECT_EQ(MessageBrowserAddress("file:///C:\\Msg\\a.htm"), "/Msg/a.htm");
  EXPECT_EQ(MessageBrowserAddress("file:///home/u/a.htm"), "/home/u/a.htm");
  EXPECT_EQ(MessageBrowserAddress("http://h/a.htm"), "http://h/a.htm");
}

}  // namespace
