/*
 * Stands in for the panes and pages the frame talks to, so that a test can set what they answer
 * and read back what they were asked. HookFactory builds the pane fakes and hands them references
 * to its own state structs, counters and logs; CountingPages does the same for the task panel's
 * counter. Queries read that state at the moment of the call, so a test may change an answer while
 * the pane exists, and most commands only append a line to a list of calls. Because the fakes hold
 * references, the factory and the pages object must outlive what they create.
 */
#pragma once
// Fakes of what the frame's menu and system events reach: a media pane
// with its selection rules and commands, the Capture module's device
// windows, a Data right pane whose file list takes keys, the task panel of
// the collection container, a window that counts a message.

#include <memory>
#include <string>
#include <vector>

#include "app/frame/pane_hooks.h"
#include "app/frame/tests/frame_test_support.h"
#include "idl/messages.h"
#include "browser/collection/collection_container.h"
#include "platform/ui/window/messages.h"

namespace frame_test {

// The media pane's state and what it was asked to do.
struct MediaPaneState {
  // These fields are independent and nothing is derived from them: setting selection alone leaves
  // validSelection false and selectionCount 0, so a test sets each field its case depends on.
  bool selection = false;
  bool validSelection = false;
  bool canPreview = false;
  bool canMove = false;
  int selectionCount = 0;
  bool firstItem = false;
  int sortIndex = -1;
  int layout = 0;
  // Commands in the order they arrived, with numbers in decimal: SendKeyToView(VK_DELETE) adds
  // "key 46".
  std::vector<std::string> calls;
};

// Derives from both the pane and the menu interface; GetMediaPaneMenu returns the object itself,
// which is how a caller holding only a pane reaches the queries and commands below.
class FakeMediaPane : public RecordingPane, public IMediaPaneMenu {
 public:
  FakeMediaPane(ModulePaneId id, CWuiPackage* package, PaneLog& log, MediaPaneState& state)
      : RecordingPane(id, package, log), m_state(state) {}
  FakeMediaPane(ModulePaneId id, PaneLog& log, MediaPaneState& state) : RecordingPane(id, log), m_state(state) {}
  IMediaPaneMenu* GetMediaPaneMenu() override { return this; }

  bool HasSelection() const override { return m_state.selection; }
  bool HasValidSelection() const override { return m_state.validSelection; }
  bool CanPreviewSelection() const override { return m_state.canPreview; }
  bool CanMoveToNewAlbum() const override { return m_state.canMove; }
  int GetSelectionCount() const override { return m_state.selectionCount; }
  bool HasFirstItem() const override { return m_state.firstItem; }
  int GetSortIndex() const override { return m_state.sortIndex; }
  int GetCurrentLayout() const override { return m_state.layout; }
  void MoveSelectionToNewAlbum() override { m_state.calls.push_back("move"); }
  void UpdateThumbnails() override { m_state.calls.push_back("update"); }
  void OpenSelection() override { m_state.calls.push_back("open"); }
  void ShowProperties() override { m_state.calls.push_back("properties"); }
  void SetViewMode(int mode) override { m_state.calls.push_back("mode " + std::to_string(mode)); }
  void SortBy(UINT command) override { m_state.calls.push_back("sort " + std::to_string(command)); }
  void SendKeyToView(UINT vk) override { m_state.calls.push_back("key " + std::to_string(vk)); }
  void RefreshIfDirty() override { m_state.calls.push_back("refresh if dirty"); }
  void StopAudioBar() override { m_state.calls.push_back("stop audio"); }
  // Reports the key as handled whatever the state. The command is taken from the high word of
  // lParam, so 14 << 16 is recorded as "audio key 14".
  bool SendAppCommandToAudioBar(WPARAM, LPARAM lParam) override {
    m_state.calls.push_back("audio key " + std::to_string(GET_APPCOMMAND_LPARAM(lParam)));
    return true;
  }

 private:
  MediaPaneState& m_state;
};

// The Capture module's device windows.
struct DeviceState {
  bool webCamera = true;
  bool camcorder = true;
  bool snapshot = false;
  bool recording = false;
  // A device window is visible to take media keys.
  bool visibleWindow = false;
  std::vector<std::string> calls;
};

class FakeCapturePane : public RecordingPane, public ICaptureDevices {
 public:
  FakeCapturePane(ModulePaneId id, PaneLog& log, DeviceState& state) : RecordingPane(id, log), m_state(state) {}
  ICaptureDevices* GetCaptureDevices() override { return this; }
  // This and the snapshot query answer from DeviceState, overriding the PaneLog flags that
  // RecordingPane reads; setting dvRecording or snapshot in the log does not change this pane's
  // answers. IsTVRecording is not overridden and still follows the log.
  bool IsDVRecording() const override { return m_state.recording; }
  bool IsContinuousSnapshot() const override { return m_state.snapshot; }

  bool HasWebCamera() const override { return m_state.webCamera; }
  bool HasCamcorder() const override { return m_state.camcorder; }
  bool IsCamcorderRecording() const override { return m_state.recording; }
  void RebuildDeviceTree() override { m_state.calls.push_back("device tree"); }
  void SyncTunerChannel() override { m_state.calls.push_back("tuner channel"); }
  // Only records the request: recording and snapshot keep their values, so a test that needs them
  // to drop must clear them itself.
  void StopForSession(bool tv) override { m_state.calls.push_back(tv ? "stop tv" : "stop"); }
  bool RouteAppCommand(WPARAM, LPARAM lParam) override {
    // Without a visible window the key is declined and leaves no entry in calls, so a test can
    // tell a refused key from a handled one.
    if (!m_state.visibleWindow) return false;
    m_state.calls.push_back("device key " + std::to_string(GET_APPCOMMAND_LPARAM(lParam)));
    return true;
  }
  void RunVideoCaptureSettings() override { m_state.calls.push_back("video settings"); }
  void RunImageCaptureSettings() override { m_state.calls.push_back("image settings"); }

 private:
  DeviceState& m_state;
};

// A window that counts the messages of one kind it receives.
class CountingWindow : public CWindow {
 public:
  explicit CountingWindow(UINT message) : m_message(message) {}
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // A counted message ends here with result 1 and does not reach the base window's handling.
    // Both members grow together, so count equals wParams.size().
    if (message == m_message) {
      ++count;
      wParams.push_back(wParam);
      return 1;
    }
    return CWindow::WindowProc(message, wParam, lParam);
  }
  int count = 0;
  std::vector<WPARAM> wParams;

 private:
  UINT m_message;
};

// The Data module's panes: a right pane whose file list (a child window)
// handles Delete itself; a left pane whose folder tree rebuilds its drives.
class FakeDataRightPane : public RecordingPane {
 public:
  FakeDataRightPane(ModulePaneId id, PaneLog& log) : RecordingPane(id, log) {}
  int OnCreate(const CREATESTRUCT& create) override {
    // The base pane must exist before it can be the list's parent. If its creation fails, -1 is
    // passed on and fileList stays null.
    if (RecordingPane::OnCreate(create) == -1) return -1;
    fileList = std::make_unique<CountingWindow>(WM_KEYDOWN);
    fileList->Create(this, WS_CHILD | WS_VISIBLE, RECT{0, 0, 40, 40}, 1);
    return 0;
  }
  std::unique_ptr<CountingWindow> fileList;
};

class FakeDataLeftPane : public RecordingPane {
 public:
  FakeDataLeftPane(ModulePaneId id, PaneLog& log, int& rebuilds) : RecordingPane(id, log), m_rebuilds(rebuilds) {}
  void RefreshDriveList() override { ++m_rebuilds; }

 private:
  int& m_rebuilds;
};

// Replaces the panes that have a fake of their own and leaves the rest to RecordingFactory.
class HookFactory : public RecordingFactory {
 public:
  std::unique_ptr<CModulePane> CreatePane(ModulePaneId id, CWuiPackage* package) override {
    // References into a std::map stay valid when other entries are added, so a pane can keep this
    // one. Two panes created with the same id share one log.
    PaneLog& log = logs[id];
    switch (id) {
      case ModulePaneId::kLibraryRight:
        // Leaving the switch here gives a plain RecordingPane, for tests of a library pane without
        // the fake's menu interface. It is not counted yet, since the base method increments
        // created itself; the cases that return directly must do so on their own.
        if (!withMediaPane) break;
        ++created[id];
        if (IsModulePaneOnFramePackage(id)) return std::make_unique<FakeMediaPane>(id, package, log, media);
        return std::make_unique<FakeMediaPane>(id, log, media);
      case ModulePaneId::kCaptureRight:
        ++created[id];
        return std::make_unique<FakeCapturePane>(id, log, devices);
      case ModulePaneId::kDataRight:
        ++created[id];
        return std::make_unique<FakeDataRightPane>(id, log);
      case ModulePaneId::kDataLeft:
        ++created[id];
        return std::make_unique<FakeDataLeftPane>(id, log, driveListRebuilds);
      default: break;
    }
    return RecordingFactory::CreatePane(id, package);
  }
  bool withMediaPane = true;
  MediaPaneState media;
  DeviceState devices;
  int driveListRebuilds = 0;
};

// The task panel of the collection container counts WM_DISC_CHANGED.
class CountingTaskPanel : public CCollectionContentPage {
 public:
  explicit CountingTaskPanel(int& count) : CCollectionContentPage("CollectionCommon"), m_count(count) {}
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // Counted and answered with 1 before the real page sees it; other messages go through the
    // page's normal handling.
    if (message == WM_DISC_CHANGED) {
      ++m_count;
      return 1;
    }
    return CCollectionContentPage::WindowProc(message, wParam, lParam);
  }

 private:
  int& m_count;
};

// Swaps only the task panel for a counting one; other kinds come from the base class. discChanges
// lives here rather than in the panel, so it keeps its total when a panel is destroyed and sums
// over several.
class CountingPages : public ICollectionPages {
 public:
  std::unique_ptr<CCollectionContentPage> CreatePage(CollectionPageKind kind) override {
    if (kind == CollectionPageKind::kTaskPanel) return std::make_unique<CountingTaskPanel>(discChanges);
    return ICollectionPages::CreatePage(kind);
  }
  int discChanges = 0;
};

}  // namespace frame_test
