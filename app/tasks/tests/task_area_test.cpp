// The task area and its task menus on the packed default skin, offscreen:
// the buttons of a module's task runs and where they go, the commands, the
// menus' items, size and place, hover text and choice, and the sibling
// tools from the registry stand-in.

#include "app/tasks/task_area.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/task_config.h"
#include "app/tasks/task_area_host.h"
#include "app/tasks/task_groups.h"
#include "app/tasks/task_menu.h"
#include "imaging/model/image_buffer.h"
#include "platform/registry/registry.h"
#include "platform/win/message_box.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "resources/strings/string_table.h"
#include "skin/package/wui_package.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/skin_resources.h"
#include "skin/pages/transparent_graph_button.h"
#include "testing/test_support.h"

namespace {

// Records what the task area asks of its host and carries none of it out, so a test reads the
// outcome from these public lists. The area works on the object it is given, so changes a test
// makes to tasks or messenger reach an area that already exists.
class FakeTaskHost : public ITaskAreaHost {
 public:
  std::vector<std::int32_t> QueryTasks(std::int32_t mask) const override { return tasks.QueryByMainType(mask); }
  void StartTask(int type) override { started.push_back(type); }
  bool FindMessenger() override { return messenger; }
  void SearchPageMedia() override { ++searches; }
  void ShowMessage(UINT id) override { messages.push_back(id); }
  std::string GetUIFolder() const override { return CORVALA_UI_DIR; }
  std::string GetProgramFolder() const override { return programFolder; }
  // The launcher notes the path and reports success, so no program runs. It captures this, so it
  // must not be called after the host is gone.
  CSiblingTools::Launcher GetToolLauncher() override {
    return [this](const std::string& file) {
      launched.push_back(file);
      return true;
    };
  }

  TaskList tasks;
  bool messenger = false;
  std::vector<int> started;
  std::vector<UINT> messages;
  int searches = 0;
  // The disc tool's path is built on this folder: the Utility test expects
  // /opt/corvala/Wexmoor/Quennet.exe.
  std::string programFolder = "/opt/corvala";
  std::vector<std::string> launched;
};

// Builds the task file's text from pairs of task id and main type, keeping order and duplicates,
// as both decide what the area shows. The pair {33, 1} becomes a Task element with Id 33, Type 1
// and MainType 1.
std::string TaskXml(const std::vector<std::pair<int, int>>& tasks) {
  std::string xml = "<QuibConfig><Quibtask>";
  for (const auto& [id, mainType] : tasks) {
    xml += "<Task Id=\"" + std::to_string(id) + "\" Type=\"1\" MainType=\"" + std::to_string(mainType) + "\"/>";
  }
  return xml + "</Quibtask></QuibConfig>";
}

class TaskAreaTest : public ::testing::Test {
 protected:
  // The skin folder has to be set before package.Open(), since the package is a member and so is
  // constructed before this runs.
  void SetUp() override {
    SetSkinFolder(CORVALA_UI_DIR);
    FlushWuiPackageCache();
    SetSkinTextLoader(&LoadResStringInto);
    SetGraphToolTipControl(nullptr, &LoadResStringInto);
    ASSERT_EQ(package.Open(), 1);
    parent = std::make_unique<CWindow>();
    // The parent starts at y 300 and the area 200 below that, which leaves room for the menus that
    // open upwards. A button at y 1 of the area has its top at 501 on the screen, so its menu ends
    // at 499.
    ASSERT_TRUE(parent->Create(nullptr, WS_POPUP, RECT{0, 300, 900, 800}));
    parent->ShowWindow(SW_SHOW);
  }
  void TearDown() override {
    // The child area goes before its parent window, and the messages left over from both are
    // pumped out before the next test. The registry tree goes last, so that the next test finds no
    // tool installed.
    area.reset();
    parent.reset();
    PumpPending();
    corvala::registry::WriteString(HKEY_LOCAL_MACHINE, "Software\\Brannock\\TALLYRA2.5", "Path", "");
    RegDeleteTree(HKEY_LOCAL_MACHINE, "Software\\Brannock");
  }

  // The default skin's strip: 788 x 120.
  void Make(const std::vector<std::pair<int, int>>& tasks, int width = 788) {
    // Loads the tasks and creates the area, 120 high, but builds no buttons: each test calls
    // BuildButtons with the mask it wants. An ASSERT that fails in here ends this function and not
    // the calling test.
    ASSERT_TRUE(host.tasks.LoadXml(TaskXml(tasks)));
    area = std::make_unique<CTaskArea>(&package, host);
    const RECT rect{0, 200, width, 320};
    ASSERT_TRUE(area->Create(parent.get(), WS_CHILD | WS_VISIBLE, &rect));
  }
  // Sent and not posted, so the area's handler has returned before the next line of the test runs.
  void Command(UINT id) { area->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0); }
  // Gives command id and left edge of each button in the order of GetButtons, which is not the
  // order from left to right: Utility keeps its list position though it stands at the right. It
  // also checks that each button's top is at 1.
  std::vector<std::pair<unsigned, int>> Placed() const {
    std::vector<std::pair<unsigned, int>> placed;
    for (const auto& button : area->GetButtons()) {
      RECT rect{};
      GetChildRectInParent(button.get(), &rect);
      EXPECT_EQ(rect.top, 1);
      placed.emplace_back(static_cast<unsigned>(button->GetControlId()), rect.left);
    }
    return placed;
  }

  CWuiPackage package{"main_tervel"};
  // Declared before the area, so it is destroyed after it; the area uses this host for as long as
  // it lives.
  FakeTaskHost host;
  std::unique_ptr<CWindow> parent;
  std::unique_ptr<CTaskArea> area;
};

TEST_F(TaskAreaTest, OneButtonPerRunOfAGroupWithUtilityAtTheRight) {
  // Create, Print, Create again (not adjacent), Utility, E-mail, Advanced,
  // a group outside the table, and a task of another module.
  Make({{33, 1}, {64, 1}, {34, 1}, {97, 1}, {224, 1}, {195, 1}, {8, 1}, {160, 2}});
  area->BuildButtons(1);
  // Buttons step by 105 pixels from 10. Utility takes no step, so E-mail follows Print and the
  // second Create at 325 and not at 430, while Utility stands at 788 - 105 = 683. Task 8 belongs
  // to no group and gets no button; task 160 has main type 2, which the mask 1 leaves out.
  const std::vector<std::pair<unsigned, int>> expected = {
      {ID_TASK_CREATE_MENU, 10}, {ID_TASK_PRINT, 115},        {ID_TASK_CREATE_MENU, 220},
      {ID_TASK_UTILITY_MENU, 683}, {ID_TASK_EMAIL, 325}, {ID_TASK_ADVANCED_MENU, 430}};
  EXPECT_EQ(Placed(), expected);
  // In the strip every button, caption included, lies inside the area and
  // none covers another.
  RECT client{};
  area->GetClientRect(&client);
  std::vector<RECT> rects;
  for (const auto& button : area->GetButtons()) {
    RECT rect{};
    GetChildRectInParent(button.get(), &rect);
    EXPECT_GE(rect.left, client.left);
    EXPECT_LE(rect.right, client.right);
    EXPECT_LE(rect.bottom, client.bottom);
    // The caption is drawn at an offset within the button, so it must start above the button's
    // lower edge to be visible.
    EXPECT_LT(button->GetTextOffset().y, rect.Height());
    // Each button is compared with those before it. Two spans are apart when one ends at or before
    // the start of the other; a rectangle's right edge is exclusive, so touching buttons pass.
    for (const RECT& other : rects) EXPECT_TRUE(rect.right <= other.left || other.right <= rect.left);
    rects.push_back(rect);
  }
  ASSERT_NE(area->GetUtilityButton(), nullptr);
  EXPECT_EQ(area->GetUtilityButton()->GetCaption(), "Utility");
  EXPECT_EQ(area->GetButtons()[0]->GetTextOffset().y, 38);
  EXPECT_EQ(area->GetButtons()[0]->GetTextOffset().x, -1);
  EXPECT_NE(area->GetButtons()[0]->GetBackImage(), nullptr);
  EXPECT_EQ(area->GetSearchMediaButton(), nullptr);

  // A module without tasks empties the area.
  area->BuildButtons(64);
  // The earlier buttons are dropped even though nothing replaces them, and the Utility pointer is
  // cleared with them. The mask is still kept, so the area knows its module although that has no
  // tasks.
  EXPECT_TRUE(area->GetButtons().empty());
  EXPECT_EQ(area->GetUtilityButton(), nullptr);
  EXPECT_EQ(area->GetModuleMask(), 64);
}

TEST_F(TaskAreaTest, UtilityAndSearchMediaEndInsideTheTaskAreaAndUtilityFollowsTheRightEdge) {
  // No two neighbours share a group, so the nine tasks give nine buttons; Print and E-mail appear
  // twice because their second tasks come after other groups.
  Make({{64, 32}, {224, 32}, {33, 32}, {160, 32}, {195, 32}, {65, 32}, {225, 32}, {128, 32}, {98, 32}}, 900);
  area->BuildButtons(32);
  // "TaskArea" is 788 wide, the window 900: Search Media (x 745) and
  // Utility (x 795) would reach past the area and end one pixel inside it
  // instead.
  const std::vector<std::pair<unsigned, int>> expected = {
      {ID_TASK_PRINT, 10},         {ID_TASK_EMAIL, 115},        {ID_TASK_CREATE_MENU, 220},
      {ID_TASK_PHOTO_SHARING, 325}, {ID_TASK_ADVANCED_MENU, 430}, {ID_TASK_PRINT, 535},
      {ID_TASK_EMAIL, 640},        {ID_TASK_SEARCH_MEDIA, 687}, {ID_TASK_UTILITY_MENU, 687}};
  // Search Media would follow at 640 + 105 = 745 and Utility at 900 - 105 = 795. With a width of
  // 100 both are pulled back to 788 - 1 - 100 = 687.
  EXPECT_EQ(Placed(), expected);
  area->MoveWindow(0, 200, 950, 120);
  RECT rect{};
  GetChildRectInParent(area->GetUtilityButton(), &rect);
  // Utility moves by the change in width, 687 + 50 = 737, and is not placed afresh at 950 - 105.
  // The ordinary buttons keep their distance from the left edge.
  EXPECT_EQ(rect.left, 737);
  GetChildRectInParent(area->FindButton(ID_TASK_PRINT), &rect);
  EXPECT_EQ(rect.left, 10);

  // Search Media and Utility are switched by separate calls.
  area->EnableSubControl(false);
  EXPECT_FALSE(area->GetSearchMediaButton()->IsWindowEnabled());
  area->EnableUtilityButton(false);
  EXPECT_FALSE(area->GetUtilityButton()->IsWindowEnabled());
}

TEST_F(TaskAreaTest, UtilityKeepsItsPlaceAtTheRightWhenTheButtonsAreBuiltAgainOnAWiderArea) {
  // Made at the skin's width, widened (the frame maximised), then the
  // buttons built again (a task ended, a module switched): Utility stays
  // 105 pixels from the right edge through the rebuild and later resizes.
  Make({{33, 1}, {97, 1}});
  area->BuildButtons(1);
  // Asks the area for the button on every call, because BuildButtons replaces the buttons and a
  // pointer kept from before would be stale.
  const auto utilityLeft = [this] {
    RECT rect{};
    GetChildRectInParent(area->GetUtilityButton(), &rect);
    return static_cast<int>(rect.left);
  };
  ASSERT_NE(area->GetUtilityButton(), nullptr);
  EXPECT_EQ(utilityLeft(), 683);
  area->MoveWindow(0, 200, 1000, 120);
  EXPECT_EQ(utilityLeft(), 895);
  area->BuildButtons(1);
  ASSERT_NE(area->GetUtilityButton(), nullptr);
  // The rebuild must use the area's present width, 1000 - 105 = 895. Starting again from the
  // skin's 788 would put the button at 683, and the later resizes would then carry that error
  // along.
  EXPECT_EQ(utilityLeft(), 895);
  area->MoveWindow(0, 200, 1100, 120);
  EXPECT_EQ(utilityLeft(), 995);
  area->MoveWindow(0, 200, 788, 120);
  // Shrinking takes back exactly what widening added: 995 - 312 = 683.
  EXPECT_EQ(utilityLeft(), 683);
}

TEST_F(TaskAreaTest, CommandsStartTasksOrAskForTheMessenger) {
  // The file lists a Print task alone, yet the commands below start other tasks too: a command is
  // mapped to its task without regard to the buttons shown.
  Make({{64, 1}});
  area->BuildButtons(1);
  Command(ID_TASK_PRINT);
  Command(ID_TASK_EMAIL);
  Command(ID_TASK_PHOTO_SHARING);
  // Without the messenger, photo sharing asks for its installation and starts nothing. That is why
  // 160 stands only once in the list of started tasks below, from the second attempt.
  EXPECT_EQ(host.messages, std::vector<UINT>{IDS_INSTALL_MESSENGER});
  host.messenger = true;
  Command(ID_TASK_PHOTO_SHARING);
  Command(2100);
  Command(2109);
  Command(2105);
  Command(2133);
  Command(ID_TASK_SEARCH_MEDIA);
  // Command ids do not run in step with task ids: 2100 starts 36, 2109 starts 37, 2105 starts 194
  // and 2133 starts 199. Search Media goes to the host's search and adds no task.
  EXPECT_EQ(host.started, (std::vector<int>{64, 224, 160, 36, 37, 194, 199}));
  EXPECT_EQ(host.searches, 1);
}

TEST_F(TaskAreaTest, MenuListsItsGroupsTasksAboveItsButtonAtMostFifteen) {
  std::vector<std::pair<int, int>> tasks = {{33, 1}, {36, 1}, {64, 1}, {34, 1}, {198, 1}, {199, 1}};
  Make(tasks);
  area->BuildButtons(1);
  Command(ID_TASK_CREATE_MENU);
  CTaskMenu* menu = area->GetMenu();
  ASSERT_NE(menu, nullptr);
  // The menu takes its group's tasks from the whole list and not from one run: 34 is included
  // although Print stands between it and 36.
  ASSERT_EQ(menu->GetItemCount(), 3);
  // The items keep the file's order, 33, 36, 34, which gives the commands 2101, 2100, 2102.
  EXPECT_EQ(menu->GetItemCommand(0), 2101u);
  EXPECT_EQ(menu->GetItemCommand(1), 2100u);
  EXPECT_EQ(menu->GetItemCommand(2), 2102u);
  const int width = menu->GetMenuWidth();
  const int design = menu->GetDesignRect().bottom - menu->GetDesignRect().top;
  // The design height already holds one item of 24 pixels, and each item takes 25 with its gap.
  // Three items add 75 - 24 = 51.
  EXPECT_EQ(menu->GetMenuHeight(), design + 25 * 3 - 24);
  RECT button{};
  area->GetButtons()[0]->GetWindowRect(&button);
  RECT placed{};
  menu->GetWindowRect(&placed);
  EXPECT_EQ(placed.left, button.left);
  EXPECT_EQ(placed.right, button.left + width);
  // The menu opens upwards, its left edge on the button's and its lower edge 2 pixels above the
  // button.
  EXPECT_EQ(placed.bottom, button.top - 2);
  EXPECT_EQ(placed.top, button.top - 2 - menu->GetMenuHeight());
  // Item buttons with the icon, the caption after it.
  ASSERT_NE(menu->GetItemButton(0), nullptr);
  EXPECT_EQ(menu->GetItemButton(0)->GetCaption(), "Audio CD");
  // The caption starts after the icon: 22 pixels and a gap of 8.
  EXPECT_EQ(menu->GetItemButton(0)->GetTextOffset().x, 22 + 8);
  RECT first{};
  RECT second{};
  GetChildRectInParent(menu->GetItemButton(0), &first);
  GetChildRectInParent(menu->GetItemButton(1), &second);
  EXPECT_EQ(second.top, first.bottom + 1);

  // The info text follows the item under the mouse.
  EXPECT_EQ(menu->GetInfoText(), "Please select an operation to proceed.");
  RECT item{};
  menu->GetItemButton(1)->GetWindowRect(&item);
  // UpdateHover takes screen coordinates, so the point is derived from the item's window
  // rectangle. The second call uses a point outside the items, which must clear the hover.
  menu->UpdateHover(POINT{item.left + 5, item.top + 5});
  EXPECT_EQ(menu->GetHoveredItem(), 1);
  EXPECT_EQ(menu->GetInfoText(), LoadResString(12089));
  menu->UpdateHover(POINT{item.left - 50, item.top - 500});
  EXPECT_EQ(menu->GetHoveredItem(), -1);

  // Choosing an item closes the menu and starts its task.
  menu->SendMessage(WM_COMMAND, MAKEWPARAM(2101, 0), 0);
  // Pumps until both effects have shown, as neither need be complete when SendMessage returns.
  ASSERT_TRUE(PumpUntil([&] { return menu->IsClosed() && !host.started.empty(); }));
  EXPECT_EQ(host.started, std::vector<int>{33});

  // The Advanced menu of a file listing its tasks many times: 15 at most,
  // a task listed twice is shown twice.
  area.reset();
  // A fresh list, so that the tasks loaded before cannot mix with the new ones. The area was
  // dropped first because it uses this host.
  host.tasks = TaskList();
  tasks.clear();
  // Twenty entries, 193 and 198 in turn, of which fifteen are shown. The third item repeats the
  // first command, so duplicates are not folded together.
  for (int i = 0; i < 10; ++i) tasks.insert(tasks.end(), {{193, 1}, {198, 1}});
  Make(tasks);
  area->BuildButtons(1);
  Command(ID_TASK_ADVANCED_MENU);
  ASSERT_NE(area->GetMenu(), nullptr);
  EXPECT_EQ(area->GetMenu()->GetItemCount(), kTaskMenuMaxItems);
  EXPECT_EQ(area->GetMenu()->GetItemCommand(0), 2104u);
  EXPECT_EQ(area->GetMenu()->GetItemCommand(1), 2132u);
  EXPECT_EQ(area->GetMenu()->GetItemCommand(2), 2104u);

  // Esc closes it.
  area->GetMenu()->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
  // The area still hands out the menu after it has closed, so its state is read from IsClosed and
  // not from a null pointer.
  EXPECT_TRUE(PumpUntil([&] { return area->GetMenu()->IsClosed(); }));
}

TEST_F(TaskAreaTest, UtilityMenuListsInstalledToolsAndStartsThemByTheirRegistryPath) {
  // Six utility tasks are listed, but the menu shows those whose tool is present, so its item
  // count depends on the registry and not on this list alone.
  Make({{97, 1}, {98, 1}, {99, 1}, {100, 1}, {101, 1}, {102, 1}});
  area->BuildButtons(1);
  Command(ID_TASK_UTILITY_MENU);
  ASSERT_NE(area->GetMenu(), nullptr);
  // Nothing installed: only the disc tool beside the program.
  ASSERT_EQ(area->GetMenu()->GetItemCount(), 1);
  EXPECT_EQ(area->GetMenu()->GetItemCommand(0), 2161u);
  RECT button{};
  area->GetUtilityButton()->GetWindowRect(&button);
  RECT placed{};
  area->GetMenu()->GetWindowRect(&placed);
  // This menu is aligned with the right edge of its button, unlike the Create menu, which shares
  // the left edge.
  EXPECT_EQ(placed.right, button.right);

  // A path value longer than 260 bytes is read whole.
  const std::string longPath = "/opt/" + std::string(300, 'x') + "/tollerby";
  ASSERT_EQ(corvala::registry::WriteString(HKEY_LOCAL_MACHINE, "Software\\Brannock\\TALLYRA2.5", "Path", longPath),
            ERROR_SUCCESS);
  // The value is PATH here and Path above; the registry compares value names without regard to
  // case.
  ASSERT_EQ(corvala::registry::WriteString(HKEY_LOCAL_MACHINE, "Software\\Brannock\\Feldane", "PATH", "/opt/feldane"),
            ERROR_SUCCESS);
  // The open menu is closed and a new one opened, since the tools are looked up anew for it: one
  // item before, three now.
  area->GetMenu()->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
  PumpUntil([&] { return area->GetMenu()->IsClosed(); });
  Command(ID_TASK_UTILITY_MENU);
  ASSERT_EQ(area->GetMenu()->GetItemCount(), 3);
  EXPECT_EQ(area->GetMenu()->GetItemCommand(0), 2160u);
  EXPECT_EQ(area->GetMenu()->GetItemCommand(1), 2161u);
  EXPECT_EQ(area->GetMenu()->GetItemCommand(2), 2164u);

  Command(2160);
  Command(2161);
  Command(2164);
  Command(2162);  // not installed: nothing
  Command(2165);  // never
  const std::vector<std::string> expected = {longPath + "/Tollerby.exe", "/opt/corvala/Wexmoor/Quennet.exe",
                                             "/opt/feldane/Feldane.exe"};
  // A tool's path is its registry folder, or the program's folder for the disc tool, with its file
  // appended. The two commands that launch nothing leave no entry, and tools bypass StartTask.
  EXPECT_EQ(host.launched, expected);
  EXPECT_TRUE(host.started.empty());
}

// The task area's notices are titled with the program's title.
TEST(TaskAreaNoticeTest, TheNoticeCarriesTheProgramsTitle) {
  std::vector<std::string> titles;
  // The handler takes the place of the real message box, keeps the caption and answers OK, so the
  // test does not wait for a user.
  const MessageBoxHandler previous = SetMessageBoxHandler(
      [&titles](HWND, const std::string&, const std::string& caption, UINT) {
        titles.push_back(caption);
        return IDOK;
      });
  FakeTaskHost host;
  // Named through the base class, because the override in FakeTaskHost would merely record the id.
  host.ITaskAreaHost::ShowMessage(15031);
  // Put back before the test ends, as the handler refers to the local titles.
  SetMessageBoxHandler(previous);
  EXPECT_EQ(titles, std::vector<std::string>{"Tervel RodEdu Reriro"});
}

TEST(SiblingToolsTest, AMissingFileStartsNothing) {
  CSiblingTools tools(corvala::testing::MakeTempDir("tools").string());
  // IsPresent takes a task id and StartTool a command id. Task 98, the disc tool, counts as
  // present without a registry entry, but starting it by 2161 fails because its file is not in the
  // empty folder. 2000 is no tool's command.
  EXPECT_TRUE(tools.IsPresent(98));
  EXPECT_FALSE(tools.IsPresent(102));
  EXPECT_FALSE(tools.StartTool(2161));
  EXPECT_FALSE(tools.StartTool(2000));
}

}  // namespace
