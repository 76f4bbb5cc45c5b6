// The program's edge templates as the build draws them, and the edge menu.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "browser/tags/icon_set.h"
#include "imaging/model/image_buffer.h"
#include "platform/ui/controls/menu.h"
#include "platform/ui/window/window.h"
#include "print/album/edge_templates.h"
#include "print/album/template_names.h"
#include "testing/build_paths.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "testing/ui/menu_driver.h"

namespace edge_template_tests {

// Checks the edge templates of the program folder as records and pictures, through the renderer
// that draws with them, and in the popup menu that offers them. One index n ties these together:
// record n goes with picture n, row 18 + n of the name table, menu item n and command
// kEdgeMenuFirstCommand + n. The menu test also needs a live window and event loop, where
// CommandWindow collects the commands while PressKey feeds keys to the open menu.
TEST(EdgeTemplatesTest, TheShippedSetNamesEveryEdgeShape) {
  CProgramEdgeTemplates source(CORVALA_PROGRAM_FOLDER);
  const std::vector<EdgeRecord> records = source.LoadRecords();
  ASSERT_EQ(records.size(), 17u);
  std::set<int> kinds;
  const TemplateNameEntry* table = GetTemplateNameTable();
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].name, table[18 + i].keyName) << i;
    kinds.insert(records[i].kind);
    // The renderer draws a record whose amount its kind does not allow
    // without an edge.
    EXPECT_TRUE(EdgeAmountHolds(records[i])) << i << ": " << records[i].amount;
  }
  // Comparing sets works both ways: kinds 0, 1 and 512 must each occur among the records, and no
  // other kind may.
  EXPECT_EQ(kinds, (std::set<int>{0, 1, 512}));
  for (int n = 0; n < 17; ++n) {
    std::unique_ptr<CBaseImage> mask = source.LoadPicture(n, true);
    std::unique_ptr<CBaseImage> color = source.LoadPicture(n, false);
    ASSERT_NE(mask, nullptr) << n;
    ASSERT_NE(color, nullptr) << n;
    EXPECT_EQ(mask->GetBitsPerPixel(), 32);
    EXPECT_LT(mask->GetWidth(), mask->GetHeight()) << n;  // portrait
    // Grey: blue follows red; dark at the corner, light in the middle.
    auto* buffer = dynamic_cast<CImageBuffer*>(mask.get());
    ASSERT_NE(buffer, nullptr);
    const BYTE* corner = buffer->GetBits();
    // The halved width is cut to a whole pixel before the times 4, so the pointer lands on a blue
    // byte: a width of 75 gives 37 * 4 = 148, not 150.
    const BYTE* middle =
        buffer->GetBits() + (buffer->GetHeight() / 2) * buffer->GetPitch() + buffer->GetWidth() / 2 * 4;
    EXPECT_LT(corner[2], 20) << n;
    EXPECT_NEAR(corner[0], corner[2], 6) << n;
    EXPECT_GT(middle[2], 240) << n;
    EXPECT_NEAR(middle[0], middle[2], 6) << n;
  }
  // Valid indexes are 0 to 16; one past the end gives null.
  EXPECT_EQ(source.LoadPicture(17, true), nullptr);
}

TEST(EdgeTemplatesTest, MenuItemsCarryCommandIconAndShownName) {
  GraphPopupItems items = BuildEdgeMenuItems(CORVALA_PROGRAM_FOLDER);
  ASSERT_EQ(items.size(), 17u);
  EXPECT_EQ(items[0]->id, kEdgeMenuFirstCommand);
  EXPECT_EQ(items[16]->id, kEdgeMenuFirstCommand + 16);
  // Item 4 is row 18 + 4 = 22 of the name table, which has string id 17019 + 22 = 17041.
  EXPECT_EQ(items[4]->text, "Heart");
  ASSERT_NE(items[4]->picture, nullptr);
  EXPECT_EQ(items[4]->picture->GetWidth(), 32);
  EXPECT_TRUE(BuildEdgeMenuItems("/nonexistent").empty());
}

TEST(EdgeTemplatesTest, TheFirstShippedTemplateDrawsItsEdge) {
  // The renderer over the shipped templates draws a kind-0 edge without
  // falling back: the mask leaves the frame's corner to the page.
  std::unique_ptr<CFrameEdgeRenderer> renderer = MakeProgramEdgeRenderer(CORVALA_PROGRAM_FOLDER);
  const RgbChannels grey{50, 50, 50}, red{255, 0, 0};
  auto target = CImageBufferFilled(150, 200, 32, &grey);
  auto photo = CImageBufferFilled(150, 200, 32, &red);
  // The low byte of the style picks template 0; with none of the bits 0x100, 0x400 and 0x800 set,
  // the edge comes from the template's own pictures.
  renderer->DrawFramedPhoto(0x000, *target, RECT{0, 0, 150, 200}, *photo, 0, true, false);
  EXPECT_NE(renderer->GetTemplateMask(), nullptr);
  const BYTE* corner = target->GetBits();
  EXPECT_EQ(corner[2], 50);
  const BYTE* middle = target->GetBits() + 100 * target->GetPitch() + 75 * 4;
  EXPECT_GT(middle[2], 240);
  // Low green tells the red photo from the page, whose green is 50.
  EXPECT_LT(middle[1], 15);
}

TEST(EdgeTemplatesTest, TheThemeSetHasOneIconPerShippedTemplate) {
  const IconSet set = LoadIconSet(std::string(CORVALA_PROGRAM_FOLDER) + "/Icons", "Theme", false);
  // An assertion, since the loop below indexes four entries unchecked.
  ASSERT_EQ(set.size(), 4u);
  const char* names[] = {"One Photo", "Two Photos", "Four Photos", "Six Photos"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(set[static_cast<std::size_t>(i)]->m_name, names[i]);
    EXPECT_NE(set[static_cast<std::size_t>(i)]->m_image, nullptr);
  }
}

// A window that keeps the commands it is sent.
class CommandWindow : public CWindow {
 public:
  std::vector<WPARAM> commands;
  // Notes the command first, then passes each message on, so that the base class still does its
  // normal work.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_COMMAND) commands.push_back(wParam);
    return CWindow::WindowProc(message, wParam, lParam);
  }
};

// Sends the key straight to the first menu window and returns once it is handled, so the event can
// live on the stack. With no menu open it does nothing.
void PressKey(int key) {
  QWidget* target = GetMenuWindow(0) ? GetMenuWindow(0)->GetWidget() : nullptr;
  if (target == nullptr) return;
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &press);
}

TEST(EdgeTemplatesTest, TheEdgeMenuSendsTheChosenTemplatesCommand) {
  CommandWindow owner;
  ASSERT_TRUE(owner.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{50, 50, 450, 350}));
  owner.GetWidget()->activateWindow();
  PumpUntil([&] { return QApplication::activeWindow() == owner.GetWidget(); }, 3000);
  // The first Down lands on item 0, so five of them reach item 4. The steps are handed to the
  // driver before the menu opens.
  std::vector<std::function<void()>> steps(5, [] { PressKey(Qt::Key_Down); });
  steps.push_back([] { PressKey(Qt::Key_Return); });
  MenuDriver driver(steps);
  EXPECT_NE(ShowEdgeMenu(&owner, 60, 60, -1, CORVALA_PROGRAM_FOLDER, std::string(CORVALA_PROGRAM_FOLDER) + "/UI"), 0);
  PumpUntil([&] { return !owner.commands.empty(); });
  ASSERT_EQ(owner.commands.size(), 1u);
  // The low word of a WM_COMMAND wParam holds the command id.
  EXPECT_EQ(LOWORD(owner.commands[0]), kEdgeMenuFirstCommand + 4);
  owner.DestroyWindow();
}

}  // namespace edge_template_tests
