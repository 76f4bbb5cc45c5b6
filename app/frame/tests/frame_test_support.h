#pragma once
// Shared pieces of the main frame tests: the packed default skin and the
// string table, panes that record what the container and the frame ask of
// them, and a message box that answers from a script.

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/frame/frame_host.h"
#include "app/frame/placeholder_pane.h"
#include "testing/build_paths.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "platform/win/message_box.h"
#include "resources/strings/string_table.h"
#include "skin/package/wui_package.h"
#include "skin/pages/skin_resources.h"

namespace frame_test {

// What a pane was asked.
struct PaneLog {
  int shownAgain = 0;
  int stopAllDevices = 0;
  int showLeftButton = 0;
  int hideLeftButton = 0;
  int openAudioBar = 0;
  int closeAudioBar = 0;
  int focusView = 0;
  int paneLayout = -1;
  int searchByPicture = -1;
  int taskMask = -1;
  // Capture state and what was stopped.
  bool dvRecording = false;
  bool tvRecording = false;
  bool snapshot = false;
  int stoppedDV = 0;
  int stoppedTV = 0;
  int stoppedSnapshot = 0;
};

class RecordingPane : public CPlaceholderPane {
 public:
  RecordingPane(ModulePaneId id, CWuiPackage* package, PaneLog& log)
      : CPlaceholderPane(id, package), m_log(log) {}
  RecordingPane(ModulePaneId id, PaneLog& log) : CPlaceholderPane(id), m_log(log) {}

  void ShowLeftButton() override {
    ++m_log.showLeftButton;
    CPlaceholderPane::ShowLeftButton();
  }
  void HideLeftButton() override {
    ++m_log.hideLeftButton;
    CPlaceholderPane::HideLeftButton();
  }
  void OnModuleShownAgain() override { ++m_log.shownAgain; }
  void OpenAudioBar() override { ++m_log.openAudioBar; }
  void CloseAudioBar() override { ++m_log.closeAudioBar; }
  void EnableSearchByPicture(bool enable) override { m_log.searchByPicture = enable ? 1 : 0; }
  void SetPaneLayout(int layout) override { m_log.paneLayout = layout; }
  void FocusView() override { ++m_log.focusView; }
  bool IsDVRecording() const override { return m_log.dvRecording; }
  bool IsTVRecording() const override { return m_log.tvRecording; }
  bool IsContinuousSnapshot() const override { return m_log.snapshot; }
  void StopDVRecording() override {
    ++m_log.stoppedDV;
    m_log.dvRecording = false;
  }
  void StopTVRecording() override {
    ++m_log.stoppedTV;
    m_log.tvRecording = false;
  }
  void StopContinuousSnapshot() override {
    ++m_log.stoppedSnapshot;
    m_log.snapshot = false;
  }
  void StopAllDevices() override { ++m_log.stopAllDevices; }
  void BuildTaskButtons(int mask) override {
    m_log.taskMask = mask;
    CPlaceholderPane::BuildTaskButtons(mask);
  }

 private:
  PaneLog& m_log;
};

class RecordingFactory : public IModulePaneFactory {
 public:
  std::unique_ptr<CModulePane> CreatePane(ModulePaneId id, CWuiPackage* package) override {
    ++created[id];
    PaneLog& log = logs[id];
    if (IsModulePaneOnFramePackage(id)) return std::make_unique<RecordingPane>(id, package, log);
    return std::make_unique<RecordingPane>(id, log);
  }
  std::map<ModulePaneId, int> created;
  std::map<ModulePaneId, PaneLog> logs;
};

// Message boxes answered from a script (IDOK when it runs out); the texts
// shown and the boxes' titles are kept.
class ScriptedMessageBoxes {
 public:
  ScriptedMessageBoxes() {
    m_previous = SetMessageBoxHandler([this](HWND, const std::string& text, const std::string& caption, UINT) {
      shown.push_back(text);
      titles.push_back(caption);
      if (answers.empty()) return IDOK;
      const int answer = answers.front();
      answers.pop_front();
      return answer;
    });
  }
  ~ScriptedMessageBoxes() { SetMessageBoxHandler(m_previous); }
  std::deque<int> answers;
  std::vector<std::string> shown;
  std::vector<std::string> titles;

 private:
  MessageBoxHandler m_previous;
};

// The packed default skin and the program's texts.
inline void UseDefaultSkin() {
  SetSkinFolder(CORVALA_UI_DIR);
  FlushWuiPackageCache();
  SetSkinTextLoader(&LoadResStringInto);
}

}  // namespace frame_test
