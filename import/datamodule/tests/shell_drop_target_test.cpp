// The shell drop target: each call of a drag reaches the registered window
// as a sent message with its arguments, the window's answers go back to the
// drag, and a window that handles none of the messages takes nothing.

#include "import/datamodule/shell_drop_target.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "idl/messages.h"
#include "platform/ui/transfer/drag_drop_driver.h"
#include "platform/ui/transfer/drop_files.h"
#include "platform/ui/window/window.h"

namespace {

// What one message carried, copied while it was handled.
struct ShellDropCall {
  UINT message = 0;
  bool hadInfo = false;
  bool hadData = false;
  // Starts at a value the tests don't expect. The messages should carry 0, so a record that was
  // not filled in fails the comparison.
  LPARAM lParam = -7;
  DWORD keyState = 0;
  DWORD dropEffect = 0;
  DWORD dropEffectList = 0;
  POINT point{};
  std::vector<std::string> files;
};

// A window that records the drop messages and answers from its settings.
class ShellDropRecordingWindow : public CWindow {
 public:
  // Copies what the message points at before answering, because the info and its data object
  // belong to the sender and are read just for the length of the call.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // The range test relies on the drop message numbers lying next to each other, with enter as
    // the lowest and leave as the highest.
    if (message < WM_DROP_DRAGENTER || message > WM_DROP_DRAGLEAVE) return CWindow::WindowProc(message, wParam, lParam);
    ShellDropCall call;
    call.message = message;
    call.lParam = lParam;
    // Drag leave comes with a wParam of 0, so the info may be null. The flags keep that apart from
    // an info whose fields happen to be 0.
    if (const auto* info = reinterpret_cast<const COleDropInfo*>(wParam)) {
      call.hadInfo = true;
      call.hadData = info->m_pDataObject != nullptr;
      call.keyState = info->m_dwKeyState;
      call.dropEffect = info->m_dropEffect;
      call.dropEffectList = info->m_dropEffectList;
      call.point = info->m_point;
      if (info->m_pDataObject && info->m_pDataObject->IsDataAvailable(CF_HDROP)) {
        // If the block can't be parsed, value_or falls back to the still empty list.
        call.files = ParseDropFiles(info->m_pDataObject->GetGlobalData(CF_HDROP)).value_or(call.files);
      }
    }
    calls.push_back(call);
    switch (message) {
      case WM_DROP_DRAGENTER:
      case WM_DROP_DRAGOVER: return dragAnswer;
      case WM_DROP_DROP: return dropAnswer;
      // The DWORD is widened without its sign: -1 is stored as 0xFFFFFFFF and leaves here as
      // 4294967295 where LRESULT has 64 bits. The receiver has to compare it as a 32-bit value to
      // recognise it.
      case WM_DROP_DROPEX: return static_cast<LRESULT>(dropExAnswer);
      default: return 0;
    }
  }

  DWORD dragAnswer = DROPEFFECT_COPY;
  BOOL dropAnswer = TRUE;
  // By default the extended drop passes the decision on, so WM_DROP_DROP follows and dropAnswer
  // counts.
  DWORD dropExAnswer = static_cast<DWORD>(-1);
  std::vector<ShellDropCall> calls;
};

// Pairs a window that answers the drop messages with a plain one that knows none of them. Each has
// its own target, and a test registers the one it needs.
class ShellDropTargetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(recording.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 200, 200}));
    ASSERT_TRUE(silent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 200, 200}));
  }
  void TearDown() override {
    // Both registrations end while their windows still exist. Revoking is done for both targets,
    // although a test registers just one.
    recordingTarget.Revoke();
    silentTarget.Revoke();
    recording.DestroyWindow();
    silent.DestroyWindow();
  }
  // Builds drag data in the form the driver takes: one clipboard format mapped to the bytes of a
  // file list.
  static std::map<CLIPFORMAT, std::vector<BYTE>> Files(const std::vector<std::string>& paths) {
    return {{CF_HDROP, BuildDropFiles(paths)}};
  }

  ShellDropRecordingWindow recording;
  CWindow silent;
  CShellDropTarget recordingTarget;
  CShellDropTarget silentTarget;
};

TEST(ShellDropInfo, DefaultsAndValues) {
  const COleDropInfo none;
  EXPECT_EQ(none.m_pDataObject, nullptr);
  EXPECT_EQ(none.m_dwKeyState, 0u);
  // The effect starts at -1 and not at 0, because 0 is DROPEFFECT_NONE and would read as a
  // refusal.
  EXPECT_EQ(none.m_dropEffect, static_cast<DWORD>(-1));
  EXPECT_EQ(none.m_dropEffectList, 0u);
  COleDataObject data;
  const COleDropInfo filled(&data, MK_LBUTTON, DROPEFFECT_COPY, DROPEFFECT_COPY | DROPEFFECT_MOVE, POINT{3, 4});
  EXPECT_EQ(filled.m_pDataObject, &data);
  EXPECT_EQ(filled.m_dwKeyState, static_cast<DWORD>(MK_LBUTTON));
  EXPECT_EQ(filled.m_dropEffect, DROPEFFECT_COPY);
  EXPECT_EQ(filled.m_dropEffectList, DROPEFFECT_COPY | DROPEFFECT_MOVE);
  EXPECT_EQ(filled.m_point.x, 3);
  EXPECT_EQ(filled.m_point.y, 4);
}

TEST_F(ShellDropTargetTest, EveryCallReachesTheWindowWithItsArguments) {
  ASSERT_TRUE(recordingTarget.Register(&recording));
  CDragDropDriver driver;
  // The result is the window's own dragAnswer, handed back through the target to the driver.
  EXPECT_EQ(driver.Enter(&recording, Files({"/home/u/a.jpg", "/home/u/b.png"}), POINT{5, 6}, MK_LBUTTON | MK_CONTROL),
            DROPEFFECT_COPY);
  EXPECT_EQ(driver.Over(POINT{7, 8}, MK_LBUTTON), DROPEFFECT_COPY);
  // The extended drop leaves the drop to WM_DROP_DROP, which takes it.
  EXPECT_EQ(driver.Drop(POINT{9, 10}), DROPEFFECT_COPY);

  struct Expected {
    UINT message;
    DWORD keyState;
    DWORD dropEffect;
    DWORD dropEffectList;
    POINT point;
  };
  // Three driver calls give five messages: one for enter, one for over and three for the drop. The
  // key state is 0 from the drop on, since Drop is given no keys. The drag messages carry no
  // effects, the extended drop carries both the effect and the list, and the plain drop carries
  // the effect with a list of 0.
  const std::vector<Expected> expected = {
      {WM_DROP_DRAGENTER, MK_LBUTTON | MK_CONTROL, 0, 0, {5, 6}},
      {WM_DROP_DRAGOVER, MK_LBUTTON, 0, 0, {7, 8}},
      // The drop asks once more what this point would take.
      {WM_DROP_DRAGOVER, 0, 0, 0, {9, 10}},
      {WM_DROP_DROPEX, 0, DROPEFFECT_COPY, DROPEFFECT_COPY, {9, 10}},
      {WM_DROP_DROP, 0, DROPEFFECT_COPY, 0, {9, 10}},
  };
  // Has to stop the test on a mismatch, because the loop below indexes calls by the length of
  // expected.
  ASSERT_EQ(recording.calls.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    const ShellDropCall& call = recording.calls[i];
    EXPECT_EQ(call.message, expected[i].message);
    EXPECT_TRUE(call.hadInfo);
    EXPECT_TRUE(call.hadData);
    EXPECT_EQ(call.lParam, 0);
    EXPECT_EQ(call.keyState, expected[i].keyState);
    EXPECT_EQ(call.dropEffect, expected[i].dropEffect);
    EXPECT_EQ(call.dropEffectList, expected[i].dropEffectList);
    EXPECT_EQ(call.point.x, expected[i].point.x);
    EXPECT_EQ(call.point.y, expected[i].point.y);
    EXPECT_EQ(call.files, (std::vector<std::string>{"/home/u/a.jpg", "/home/u/b.png"}));
  }
}

TEST_F(ShellDropTargetTest, TheWindowsAnswersDecideTheDrop) {
  ASSERT_TRUE(recordingTarget.Register(&recording));
  struct Case {
    const char* what;
    DWORD dropExAnswer;
    BOOL dropAnswer;
    DWORD effect;
    bool dropSent;
  };
  // An extended answer other than -1 is final. In the second case dropAnswer is TRUE, yet the
  // result is none, which shows that the plain drop was not asked. With -1 the plain drop decides,
  // and the effect then comes from what the drag allowed.
  const std::vector<Case> cases = {
      {"extended drop performs a move", DROPEFFECT_MOVE, FALSE, DROPEFFECT_MOVE, false},
      {"extended drop refuses", DROPEFFECT_NONE, TRUE, DROPEFFECT_NONE, false},
      {"left to the drop, taken as a move", static_cast<DWORD>(-1), TRUE, DROPEFFECT_MOVE, true},
      {"left to the drop, refused", static_cast<DWORD>(-1), FALSE, DROPEFFECT_NONE, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The window is shared by the cases, so the messages of the previous one have to go before
    // dropSent is worked out.
    recording.calls.clear();
    // Copy and move are both offered. A plain drop that answers TRUE then counts as a move, while
    // with copy alone, as in the test before, it counts as a copy.
    recording.dragAnswer = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    recording.dropExAnswer = c.dropExAnswer;
    recording.dropAnswer = c.dropAnswer;
    CDragDropDriver driver;
    driver.Enter(&recording, Files({"/tmp/x"}), POINT{1, 1});
    EXPECT_EQ(driver.Drop(POINT{2, 2}), c.effect);
    bool dropSent = false;
    for (const ShellDropCall& call : recording.calls) dropSent = dropSent || call.message == WM_DROP_DROP;
    EXPECT_EQ(dropSent, c.dropSent);
  }

  // A drag that goes away sends drag leave without an info.
  recording.calls.clear();
  CDragDropDriver driver;
  driver.Enter(&recording, Files({"/tmp/x"}), POINT{1, 1});
  driver.Leave();
  // Exactly enter and leave: a drag that goes away sends no drop message of either kind. The size
  // is asserted first because the next lines read the second record.
  ASSERT_EQ(recording.calls.size(), 2u);
  EXPECT_EQ(recording.calls[1].message, WM_DROP_DRAGLEAVE);
  // A window must check wParam for null before it reads the info, as the recording window does.
  EXPECT_FALSE(recording.calls[1].hadInfo);
  EXPECT_EQ(recording.calls[1].lParam, 0);
}

// The silent window is a bare CWindow. The drop messages reach its default handling, and the 0
// that comes back has to mean no effect at each stage of the drag.
TEST_F(ShellDropTargetTest, AWindowThatHandlesNothingTakesNothing) {
  ASSERT_TRUE(silentTarget.Register(&silent));
  CDragDropDriver driver;
  EXPECT_EQ(driver.Enter(&silent, Files({"/tmp/x"}), POINT{1, 1}), DROPEFFECT_NONE);
  EXPECT_EQ(driver.Over(POINT{2, 2}), DROPEFFECT_NONE);
  EXPECT_EQ(driver.Drop(POINT{3, 3}), DROPEFFECT_NONE);

  // Asked directly, the extended drop answers 0, not -1, so no drop follows.
  COleDataObject data;
  // The answer matters in both directions: -1 would invite the plain drop, while 0 is a final
  // refusal.
  EXPECT_EQ(silentTarget.OnDropEx(&silent, &data, DROPEFFECT_COPY, DROPEFFECT_COPY, POINT{1, 1}), 0u);
  EXPECT_FALSE(silentTarget.OnDrop(&silent, &data, DROPEFFECT_COPY, POINT{1, 1}));
  EXPECT_EQ(silentTarget.OnDragEnter(&silent, &data, MK_LBUTTON, POINT{1, 1}), 0u);
  // There is no result to check, so the call just has to return when the window ignores the
  // message.
  silentTarget.OnDragLeave(&silent);
  // Without a window nothing is sent and nothing taken.
  EXPECT_EQ(silentTarget.OnDragOver(nullptr, &data, MK_LBUTTON, POINT{1, 1}), 0u);
}

}  // namespace
