// The private message table's payload rules: a posted payload reaches its
// receiver, which owns it; a payload whose window does not exist or is gone
// before the message arrives is freed, never leaked.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "idl/messages.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "skin/grid/grid_cell.h"

namespace {

// The destructors of the counted payload types below add to this counter, from whichever thread
// frees the payload, so it is atomic. It is shared by the tests, and each test that counts sets it
// to zero first.
std::atomic<int> g_freed{0};

// The override shows that the base destructor is virtual, so freeing the object through a base
// pointer is counted as well.
struct CountedChange : MediaFolderChange {
  ~CountedChange() override { ++g_freed; }
};

class Receiver : public CWindow {
 public:
  std::vector<std::unique_ptr<MediaFolderChange>> changes;
  std::vector<std::unique_ptr<MessageText>> texts;
  std::vector<WPARAM> libraryForms;
  std::vector<std::unique_ptr<MediaIdList>> idLists;

  // Each payload case takes ownership out of the raw message parameter. WM_FREE_BUFFER carries its
  // payload in wParam, the two others in lParam, and reading the wrong one would lose the block.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      case WM_MEDIA_FOLDER_CHANGE:
        changes.push_back(TakeMessagePayload<MediaFolderChange>(lParam));
        return 0;
      case WM_FREE_BUFFER:
        texts.push_back(TakeMessagePayload<MessageText>(wParam));
        return 0;
      // Both vectors grow by one for each message, so the same index describes the same message. A
      // message without a list stores a null pointer.
      case WM_LIBRARY_UPDATED:
        libraryForms.push_back(wParam);
        idLists.push_back(TakeMessagePayload<MediaIdList>(lParam));
        return 0;
      default:
        return CWindow::WindowProc(message, wParam, lParam);
    }
  }
};

TEST(AppMessages, NumbersKeepTheirValues) {
  EXPECT_EQ(WM_DEVICE_NOTIFY, 0x464u);
  EXPECT_EQ(WM_GRID_CELL_CHANGED, WM_DEVICE_NOTIFY);  // the second user of 0x464
  EXPECT_EQ(WM_DOWNLOAD_NOTIFY, WM_DEVICE_NOTIFY);     // and the third
  EXPECT_EQ(WM_LIBRARY_UPDATED, 0x532u);
  EXPECT_EQ(WM_MEDIA_FOLDER_CHANGE, 0x591u);
  EXPECT_EQ(WM_DROP_DRAGENTER, 3000u);
  EXPECT_EQ(WM_DROP_DRAGLEAVE, 3004u);
  EXPECT_EQ(WM_DEVICE_ACTION, 0x2F02u);
}

TEST(AppMessages, PayloadsReachTheReceiverOrAreFreed) {
  g_freed = 0;
  Receiver receiver;
  ASSERT_TRUE(receiver.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
  const HWND hwnd = receiver.GetSafeHwnd();

  auto change = std::make_unique<CountedChange>();
  change->path = "/a/old.jpg";
  change->newPath = "/a/new.jpg";
  EXPECT_TRUE(PostPayloadMessage(hwnd, WM_MEDIA_FOLDER_CHANGE, MEDIA_FOLDER_RENAMED, std::move(change)));
  auto text = std::make_unique<MessageText>();
  text->text = "E:\\";
  EXPECT_TRUE(PostWParamPayloadMessage(hwnd, WM_FREE_BUFFER, std::move(text), 2));
  EXPECT_TRUE(PostLibraryCheckAll(hwnd));
  EXPECT_TRUE(PostLibraryUpdatedMedia(hwnd, 7));
  auto ids = std::make_unique<MediaIdList>();
  ids->ids = {3, 4, 5};
  EXPECT_TRUE(PostLibraryUpdatedList(hwnd, std::move(ids)));
  // The library messages are posted last, so once the third has arrived the change and the text
  // have been handled too.
  ASSERT_TRUE(PumpUntil([&] { return receiver.libraryForms.size() == 3; }));
  ASSERT_EQ(receiver.changes.size(), 1u);
  EXPECT_EQ(receiver.changes[0]->newPath, "/a/new.jpg");
  EXPECT_EQ(g_freed, 0);
  // The count was still 0 while the receiver held the payload; dropping its only owner makes it 1.
  receiver.changes.clear();
  EXPECT_EQ(g_freed, 1);
  ASSERT_EQ(receiver.texts.size(), 1u);
  EXPECT_EQ(receiver.texts[0]->text, "E:\\");
  // The wParam tells the three forms apart: the check-all constant, the media id 7, and 3 for the
  // list of three ids.
  EXPECT_EQ(receiver.libraryForms, (std::vector<WPARAM>{LIBRARY_UPDATED_CHECK_ALL, 7, 3}));
  EXPECT_EQ(receiver.idLists[0], nullptr);
  EXPECT_EQ(receiver.idLists[1], nullptr);
  ASSERT_NE(receiver.idLists[2], nullptr);
  EXPECT_EQ(receiver.idLists[2]->ids, (std::vector<std::int32_t>{3, 4, 5}));

  // Posted from worker threads, then the window goes before they arrive.
  std::vector<std::thread> workers;
  for (int t = 0; t < 3; ++t) {
    workers.emplace_back([hwnd] {
      for (int i = 0; i < 10; ++i) {
        PostPayloadMessage(hwnd, WM_MEDIA_FOLDER_CHANGE, MEDIA_FOLDER_ADDED, std::make_unique<CountedChange>());
      }
    });
  }
  // Joining first means that every post is made while the window still exists.
  for (auto& worker : workers) worker.join();
  receiver.DestroyWindow();
  PumpPending();
  // Three workers post ten payloads each, and the one freed earlier makes 31.
  EXPECT_EQ(g_freed, 31);

  // A window that is gone already: refused, payloads freed at once.
  EXPECT_FALSE(PostPayloadMessage(hwnd, WM_MEDIA_FOLDER_CHANGE, MEDIA_FOLDER_REMOVED, std::make_unique<CountedChange>()));
  EXPECT_EQ(g_freed, 32);
  struct CountedText : MessageText {
    ~CountedText() override { ++g_freed; }
  };
  EXPECT_FALSE(PostWParamPayloadMessage(hwnd, WM_FREE_BUFFER, std::make_unique<CountedText>(), 2));
  EXPECT_EQ(g_freed, 33);
}

TEST(AppMessages, AWParamPayloadQueuedForAWindowThatGoesIsFreed) {
  struct CountedText : MessageText {
    ~CountedText() override { ++g_freed; }
  };
  g_freed = 0;
  CWindow receiver;
  ASSERT_TRUE(receiver.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
  const HWND hwnd = receiver.GetSafeHwnd();
  // A plain CWindow has no case that takes these payloads, so both must be freed without a
  // receiver's help.
  for (UINT message : {WM_FREE_BUFFER, WM_OPEN_PROJECT_FILE}) {
    EXPECT_TRUE(PostWParamPayloadMessage(hwnd, message, std::make_unique<CountedText>(), 0));
  }
  receiver.DestroyWindow();
  PumpPending();
  EXPECT_EQ(g_freed, 2);
}

TEST(AppMessages, APayloadOfTheWrongKindIsFreedNotUsed) {
  g_freed = 0;
  auto* block = new CountedChange;
  // The cast to CMessagePayload* comes before the cast to an integer because the integer carries a
  // base pointer. The block is gone after this call, so the pointer must not be used again.
  EXPECT_EQ(TakeMessagePayload<MediaIdList>(reinterpret_cast<std::uintptr_t>(static_cast<CMessagePayload*>(block))),
            nullptr);
  EXPECT_EQ(g_freed, 1);
  EXPECT_EQ(TakeMessagePayload<MediaIdList>(0), nullptr);
}

}  // namespace
