/*
 * Stands in for the slide-show window by turning calls into short text entries in a vector the
 * test owns, so a test can compare their exact order, such as "stop" before "start 5". GetWindow,
 * SetOwner and GetTimeButtonState leave no entry. ScopedFakeSlideShows hands
 * SetSlideShowWindowMaker a maker that builds such shows, and puts the earlier maker back when it
 * goes. The vector must outlive the shows, which keep only a pointer to it.
 */
#pragma once
// A slide-show window for the viewer tests: a plain child window that
// records every call made on it.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/window/window.h"
#include "viewers/picture/slide_show_window.h"

namespace viewer_test {

class FakeSlideShow : public ISlideShowWindow {
 public:
  explicit FakeSlideShow(std::vector<std::string>* log) : m_log(log) {}

  bool Create(CWindow* parent, const RECT* rect) override {
    Log(rect != nullptr ? "create child" : "create screen");
    // With a rectangle the show is a child inside the parent; without one it is a popup over the
    // area GetScreenRectOf gives for the parent.
    if (rect != nullptr) return m_window.Create(parent, WS_CHILD, *rect) != FALSE;
    return m_window.Create(parent, WS_POPUP, GetScreenRectOf(parent)) != FALSE;
  }
  CWindow* GetWindow() override { return &m_window; }
  void SetOwner(ISlideShowOwner* owner) override { this->owner = owner; }
  void SetItems(std::vector<std::int32_t> ids, bool fullScreen) override {
    Log("items " + std::to_string(ids.size()) + (fullScreen ? " full screen" : ""));
  }
  bool Prepare() override {
    Log("prepare");
    return prepares;
  }
  void ApplySettings() override { Log("settings"); }
  void StartAt(int index) override { Log("start " + std::to_string(index)); }
  void Stop(bool rewind) override { Log(rewind ? "stop rewind" : "stop"); }
  void JumpTo(int index) override { Log("jump " + std::to_string(index)); }
  void ChangeTime(bool longer) override { Log(longer ? "longer" : "shorter"); }
  void GetTimeButtonState(bool* decrease, bool* increase) const override {
    *decrease = true;
    *increase = false;
  }
  void EffectSwitch() override { Log("effect"); }
  void ResetEffectSwitched() override { Log("effect reset"); }
  void PausePlayback() override { Log("pause"); }
  void ResumePlayback() override { Log("resume"); }
  void PauseMusic() override { Log("pause music"); }
  void StopMusic() override { Log("stop music"); }
  bool RunSettingsDialog(CWindow* /*parent*/) override {
    Log("settings dialog");
    return true;
  }

  ISlideShowOwner* owner = nullptr;
  bool prepares = true;

 private:
  void Log(const std::string& entry) {
    if (m_log != nullptr) m_log->push_back(entry);
  }

  std::vector<std::string>* m_log;
  CWindow m_window;
};

// Installs a maker of fake shows that log into `log` for one scope; the
// last one made stays reachable.
class ScopedFakeSlideShows {
 public:
  explicit ScopedFakeSlideShows(std::vector<std::string>* log) {
    // The maker captures this object and reads prepares anew for each show, so set it before the
    // show is made, or change it through last afterwards. The maker's caller owns the show: last
    // is a plain pointer and dangles once that show is destroyed.
    m_previous = SetSlideShowWindowMaker([this, log]() -> std::unique_ptr<ISlideShowWindow> {
      auto show = std::make_unique<FakeSlideShow>(log);
      show->prepares = prepares;
      last = show.get();
      return show;
    });
  }
  ~ScopedFakeSlideShows() { SetSlideShowWindowMaker(std::move(m_previous)); }
  ScopedFakeSlideShows(const ScopedFakeSlideShows&) = delete;
  ScopedFakeSlideShows& operator=(const ScopedFakeSlideShows&) = delete;

  FakeSlideShow* last = nullptr;
  bool prepares = true;

 private:
  SlideShowWindowMaker m_previous;
};

}  // namespace viewer_test
