// The shell items' context menu: its commands for items with and without
// paths, help texts, opening and showing through a recording launcher, the
// clipboard's file list, the trash with its confirmation and a failure that
// names the file, and Properties through a fake file manager on a private
// bus, then the program's own box.

#include "platform/shell/view/item_context_menu.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QThread>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/shell/shell_launcher.h"
#include "platform/shell/shell_namespace.h"
#include "platform/shell/shell_pidl.h"
#include "platform/shell/view/shell_view_objects.h"
#include "platform/ui/controls/menu.h"
#include "platform/ui/transfer/clipboard.h"
#include "platform/ui/transfer/drop_files.h"
#include "platform/win/message_box.h"
#include "testing/private_bus.h"
#include "testing/scoped_env.h"
#include "testing/test_support.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace {

namespace fs = std::filesystem;

// Takes the place of the program's launcher, so that no test starts a real program. Its answers
// are fixed; the tests judge the calls it records.
class RecordingLauncher : public IShellLauncher {
 public:
  int Open(const std::string& path, const std::string& folder) override {
    // Joined with "|" so that one comparison checks both arguments: photo.jpg in /tmp/a becomes
    // "/tmp/a/photo.jpg|/tmp/a".
    opened.push_back(path + "|" + folder);
    return 42;
  }
  bool ShowInFolder(const std::string& path) override {
    shown.push_back(path);
    return true;
  }
  std::vector<std::string> opened;
  std::vector<std::string> shown;
};

struct Box {
  std::string text;
  std::string caption;
  UINT type = 0;
};

// Gives each test a new folder with two small files. The launcher and the message box handler are
// set through global functions, so both are swapped in SetUp and put back in TearDown.
class ItemMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallShellViewObjects();
    m_dir = corvala::testing::MakeTempDir("itemmenu");
    std::ofstream(m_dir / "photo.jpg") << "jpeg";
    // Four bytes without a line end; the Properties test expects "Size: 4 bytes" for this file.
    std::ofstream(m_dir / "note.txt") << "text";
    m_previousLauncher = SetShellLauncher(&m_launcher);
    // The handler reads m_answer at the time of the call, so a test can change the reply between
    // two commands.
    m_previousBox = SetMessageBoxHandler([this](HWND, const std::string& text, const std::string& caption, UINT type) {
      m_boxes.push_back({text, caption, type});
      return m_answer;
    });
  }
  void TearDown() override {
    // Both replacements point into this fixture, so they must be out of use before it is
    // destroyed.
    SetShellLauncher(m_previousLauncher);
    SetMessageBoxHandler(m_previousBox);
    fs::remove_all(m_dir);
  }

  // The menu of items of the folder, through the namespace.
  IContextMenu* MenuOf(const std::vector<std::string>& names) {
    CShellPidl folder(m_dir.string(), nullptr);
    CShellFolderPtr bound;
    if (!bound.FromPath(folder)) return nullptr;
    std::vector<CShellPidl> items;
    std::vector<LPCITEMIDLIST> relative;
    // The vector is filled completely before the next loop takes pointers from its elements;
    // growing it afterwards could move the elements.
    for (const std::string& name : names) items.emplace_back((m_dir / name).string(), nullptr);
    for (const CShellPidl& item : items) relative.push_back(item.GetLastItem());
    void* out = nullptr;
    if (bound.Folder()->GetUIObjectOf(nullptr, static_cast<UINT>(relative.size()), relative.data(), IID_IContextMenu,
                                      nullptr, &out) != S_OK) {
      return nullptr;
    }
    // The caller owns this reference and must call Release. The folder and the item lists end with
    // this function, while the tests go on using the menu.
    return static_cast<IContextMenu*>(out);
  }

  // The offset counts from the menu's first command, not from the menu ids: Properties is 4 here
  // although its id in the popup is 104.
  HRESULT Invoke(IContextMenu* menu, UINT offset) {
    CMINVOKECOMMANDINFO info;
    info.cbSize = kCmInvokeCommandInfoSize;
    info.lpVerb = MakeIntResource(offset);
    info.nShow = 1;
    return menu->InvokeCommand(&info);
  }

  fs::path m_dir;
  RecordingLauncher m_launcher;
  IShellLauncher* m_previousLauncher = nullptr;
  MessageBoxHandler m_previousBox;
  std::vector<Box> m_boxes;
  // Confirmations are accepted unless a test sets another answer.
  int m_answer = IDYES;
};

std::vector<std::string> Texts(const CMenu& menu) {
  std::vector<std::string> texts;
  for (int i = 0; i < menu.GetMenuItemCount(); ++i) texts.push_back(menu.GetMenuString(static_cast<UINT>(i), MF_BYPOSITION));
  return texts;
}

TEST_F(ItemMenuTest, CommandsOfItemsWithAndWithoutPathsWithHelpTexts) {
  IContextMenu* menu = MenuOf({"photo.jpg"});
  ASSERT_NE(menu, nullptr);
  CMenu popup;
  popup.CreatePopupMenu();
  // The low word of the result is the number of ids used: 100 to 104 gives 5.
  EXPECT_EQ(menu->QueryContextMenu(&popup, 0, 100, 200, 0) & 0xFFFF, 5);
  EXPECT_EQ(Texts(popup),
            (std::vector<std::string>{"Open", "Show in File Manager", "Copy", "Move to Trash", "Properties"}));
  EXPECT_EQ(popup.GetMenuItemID(4), 104u);
  char help[MAX_PATH] = {};
  ASSERT_EQ(menu->GetCommandString(4, GCS_HELPTEXTA, nullptr, help, MAX_PATH), S_OK);
  EXPECT_STREQ(help, "Shows the properties of the selected items.");
  WCHAR wide[MAX_PATH] = {};
  // The wide text goes through the same char pointer, hence the cast; the length is still given in
  // characters, not bytes.
  ASSERT_EQ(menu->GetCommandString(0, GCS_HELPTEXTW, nullptr, reinterpret_cast<char*>(wide), MAX_PATH), S_OK);
  EXPECT_EQ(std::u16string(wide), u"Opens the selected items with their programs.");
  EXPECT_NE(menu->GetCommandString(9, GCS_HELPTEXTA, nullptr, help, MAX_PATH), S_OK);
  // A range too small for all of them takes what fits.
  CMenu small;
  small.CreatePopupMenu();
  // Both ends of the range count, so 100 to 101 has room for two commands.
  EXPECT_EQ(menu->QueryContextMenu(&small, 0, 100, 101, 0) & 0xFFFF, 2);
  menu->Release();

  // My Computer has no path: Properties alone.
  CShellFolderPtr desktop;
  ASSERT_TRUE(desktop.FromPath(CShellPidl(CSIDL_DESKTOP, nullptr)));
  const CShellPidl computer(CSIDL_DRIVES, nullptr);
  // The full list can serve as the relative one because My Computer lies directly under the
  // desktop.
  LPCITEMIDLIST items[] = {computer.Get()};
  void* out = nullptr;
  ASSERT_EQ(desktop.Folder()->GetUIObjectOf(nullptr, 1, items, IID_IContextMenu, nullptr, &out), S_OK);
  auto* pathless = static_cast<IContextMenu*>(out);
  CMenu only;
  only.CreatePopupMenu();
  EXPECT_EQ(pathless->QueryContextMenu(&only, 0, 10000, 11000, 0) & 0xFFFF, 1);
  EXPECT_EQ(Texts(only), (std::vector<std::string>{"Properties"}));
  // Offsets follow the commands this menu has: Properties is 0 here, but 4 in a menu of files.
  ASSERT_EQ(Invoke(pathless, 0), S_OK);
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0].caption, kPropertiesCaption);
  pathless->Release();
}

TEST_F(ItemMenuTest, OpenShowAndCopy) {
  IContextMenu* menu = MenuOf({"photo.jpg", "note.txt"});
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(Invoke(menu, 0), S_OK);
  EXPECT_EQ(m_launcher.opened, (std::vector<std::string>{(m_dir / "photo.jpg").string() + "|" + m_dir.string(),
                                                          (m_dir / "note.txt").string() + "|" + m_dir.string()}));
  ASSERT_EQ(Invoke(menu, 1), S_OK);
  // Two items are selected, yet only the first is shown.
  EXPECT_EQ(m_launcher.shown, (std::vector<std::string>{(m_dir / "photo.jpg").string()}));
  ASSERT_EQ(Invoke(menu, 2), S_OK);
  COleDataObject clipboard;
  ASSERT_TRUE(clipboard.AttachClipboard());
  ASSERT_TRUE(clipboard.IsDataAvailable(CF_HDROP));
  const std::vector<BYTE> block = clipboard.GetGlobalData(CF_HDROP);
  // The index 0xFFFFFFFF asks for the number of files instead of a path.
  ASSERT_EQ(DragQueryFile(block, 0xFFFFFFFF, nullptr), 2u);
  std::string path;
  DragQueryFile(block, 1, &path);
  EXPECT_EQ(path, (m_dir / "note.txt").string());
  // A verb by name works as well; an unknown offset is refused.
  CMINVOKECOMMANDINFO info;
  info.cbSize = kCmInvokeCommandInfoSize;
  info.lpVerb = "show";
  EXPECT_EQ(menu->InvokeCommand(&info), S_OK);
  EXPECT_EQ(m_launcher.shown.size(), 2u);
  EXPECT_EQ(Invoke(menu, 7), E_INVALIDARG);
  // The verb is still "show", which worked above, so the size alone causes the refusal.
  info.cbSize = 8;
  EXPECT_EQ(menu->InvokeCommand(&info), E_INVALIDARG);
  menu->Release();
}

TEST_F(ItemMenuTest, MoveToTrashAsksFirstAndNamesAFileThatFails) {
  if (!corvala::testing::HaveTool("gio")) GTEST_SKIP() << "gio is not installed";
  IContextMenu* menu = MenuOf({"photo.jpg"});
  ASSERT_NE(menu, nullptr);
  m_answer = IDNO;
  // Declining the question is not an error: the command returns S_OK and the file stays.
  ASSERT_EQ(Invoke(menu, 3), S_OK);
  EXPECT_TRUE(fs::exists(m_dir / "photo.jpg"));
  m_answer = IDYES;
  ASSERT_EQ(Invoke(menu, 3), S_OK);
  EXPECT_FALSE(fs::exists(m_dir / "photo.jpg"));
  // The private home's trash holds the file and its .trashinfo.
  const fs::path trash = fs::path(std::getenv("XDG_DATA_HOME")) / "Trash";
  EXPECT_TRUE(fs::exists(trash / "files" / "photo.jpg"));
  EXPECT_TRUE(fs::exists(trash / "info" / "photo.jpg.trashinfo"));
  // One question for each call so far, the declined one and the accepted one; the successful move
  // adds no box of its own.
  ASSERT_EQ(m_boxes.size(), 2u);
  EXPECT_EQ(m_boxes[1].caption, kTrashCaption);
  EXPECT_NE(m_boxes[1].text.find("photo.jpg"), std::string::npos);
  // The same item again: it is gone, and the failure names it.
  EXPECT_EQ(Invoke(menu, 3), E_FAIL);
  // The third call adds a question at index 2 and the failure at index 3.
  ASSERT_EQ(m_boxes.size(), 4u);
  EXPECT_NE(m_boxes[3].text.find((m_dir / "photo.jpg").string()), std::string::npos);
  EXPECT_EQ(m_boxes[3].type & MB_ICONMASK, MB_ICONERROR);
  menu->Release();
  // TearDown removes only m_dir, so the trash has to be emptied here.
  fs::remove_all(trash);
}

// A file manager on the bus that records ShowItemProperties.
class FakeFileManager : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    // Returning false leaves a message for another interface unhandled.
    if (message.interface() != QLatin1String("org.freedesktop.FileManager1")) return false;
    std::lock_guard lock(m_mutex);
    // Stored as the member name, a space and the URIs joined by commas. With no arguments value(0)
    // is an invalid variant, which gives an empty list.
    m_calls.push_back(message.member().toStdString() + " " +
                      message.arguments().value(0).toStringList().join(QLatin1Char(',')).toStdString());
    // Sent after the call is recorded, so the record exists by the time the blocked caller goes
    // on.
    connection.send(message.createReply());
    return true;
  }
  std::vector<std::string> Calls() {
    std::lock_guard lock(m_mutex);
    return m_calls;
  }

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_calls;
};

// The fake's connection and object live on a thread of their own, so that
// the program's blocking call on the UI thread finds it answering.
class FakeFileManagerThread : public QThread {
 public:
  explicit FakeFileManagerThread(std::string address) : m_address(std::move(address)) {}
  void run() override {
    // Declared outside the inner block so that it outlives the connection handle that serves it.
    FakeFileManager fake;
    {
      QDBusConnection service =
          QDBusConnection::connectToBus(QString::fromStdString(m_address), QStringLiteral("fake-file-manager"));
      // The object is registered before the service name, so whoever finds the name also finds the
      // object. The first step that fails stops the chain.
      m_ok = service.isConnected() &&
             service.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), &fake) &&
             service.registerService(QStringLiteral("org.freedesktop.FileManager1"));
      m_fake = &fake;
      // Set after m_ok, and on failure too, so the waiting test wakes up either way and then
      // checks the result.
      m_ready = true;
      // The event loop delivers the bus calls and runs until quit().
      exec();
      // Copied out because the fake is destroyed when run() returns.
      m_calls = fake.Calls();
      m_finished.store(true, std::memory_order_release);
      service.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
      service.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    }
    // The connection closes only when no handle refers to it any more, which is why the block
    // above ends first.
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-file-manager"));
  }
  std::atomic<bool> m_ready{false};
  std::atomic<bool> m_ok{false};
  // Set once m_calls is written. QThread::wait joins the thread inside Qt,
  // which the thread sanitizer does not see; this orders the read after it.
  std::atomic<bool> m_finished{false};
  FakeFileManager* m_fake = nullptr;
  std::vector<std::string> m_calls;

 private:
  std::string m_address;
};

TEST_F(ItemMenuTest, PropertiesGoToTheFileManagerThenToTheProgramsOwnBox) {
  corvala::testing::CPrivateBus bus;
  std::string why;
  if (!bus.Start(&why)) GTEST_SKIP() << "no private bus: " << why;
  // Points the program's session bus at the private one for the rest of this test, before any
  // command is invoked.
  corvala::testing::CScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.Address());
  IContextMenu* menu = MenuOf({"note.txt"});
  ASSERT_NE(menu, nullptr);
  FakeFileManagerThread thread(bus.Address());
  thread.start();
  // Waits while the UI thread's events keep running.
  ASSERT_TRUE(PumpUntil([&] { return thread.m_ready.load(); }));
  ASSERT_TRUE(thread.m_ok);
  ASSERT_EQ(Invoke(menu, 4), S_OK);
  EXPECT_TRUE(m_boxes.empty());
  // The fake has to be gone from the bus before the second Properties call, which must find no one
  // to answer.
  thread.quit();
  thread.wait();
  ASSERT_TRUE(thread.m_finished.load(std::memory_order_acquire));
  EXPECT_EQ(thread.m_calls, (std::vector<std::string>{"ShowItemProperties file://" + (m_dir / "note.txt").string()}));

  // No file manager answers now: the program's own box.
  ASSERT_EQ(Invoke(menu, 4), S_OK);
  // The list was empty after the first call, so this box comes from the second one.
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0].caption, kPropertiesCaption);
  EXPECT_NE(m_boxes[0].text.find("Name: note.txt"), std::string::npos);
  EXPECT_NE(m_boxes[0].text.find("Size: 4 bytes"), std::string::npos);
  EXPECT_NE(m_boxes[0].text.find("Location: " + m_dir.string()), std::string::npos);
  menu->Release();
}

}  // namespace
