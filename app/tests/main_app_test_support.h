#pragma once
// Support of the application-object tests that start a real library: a
// quiet system and main window, and a private place to start in.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app_system.h"
#include "app/main_app.h"
#include "app/main_frame_host.h"
#include "platform/win/message_box.h"
#include "testing/scoped_env.h"
#include "testing/test_support.h"

namespace corvala::testing {

class CQuietAppSystem : public IAppSystem {
 public:
  bool OleInitialize() override { return true; }
  int GetDisplayBitsPerPixel() override { return 32; }
  bool ChangeDisplayBitsPerPixel(int) override { return true; }
  DWORD SetThreadExecutionState(DWORD flags) override { return flags; }
  bool IsSleepInhibited() override { return false; }
  bool GetScreenSaverActive() override { return false; }
  void SetScreenSaverActive(bool) override {}
};

class CQuietMainFrame : public IMainFrame {
 public:
  bool Create(const RECT&, DWORD) override { return true; }
  HWND GetHwnd() const override { return reinterpret_cast<HWND>(0x77); }
  void ShowAtStart() override {}
  void BeginTaskMode() override {}
  void EndTaskMode() override {}
  void SetMenuHotKeys(bool) override {}
  bool ReportScan(int, int, int, CBaseImage*, const std::string&, int) override { return false; }
};

class CQuietMainFrames : public IMainFrameFactory {
 public:
  std::unique_ptr<IMainFrame> CreateMainFrame(const std::string&) override {
    return std::make_unique<CQuietMainFrame>();
  }
};

// A start-up place of the test's own: data, configuration and temp folders
// under a fresh temp folder, a program folder holding the default
// configuration, and message boxes written to the log ("box <text>",
// answered OK) while it lives.
class CAppStartPlace {
 public:
  CAppStartPlace(const std::string& name, std::vector<std::string>& log)
      : m_root(MakeTempDir(name)),
        m_data("XDG_DATA_HOME", (m_root / "data").string()),
        m_config("XDG_CONFIG_HOME", (m_root / "config").string()),
        m_temp("TMPDIR", (m_root / "tmp").string()) {
    namespace fs = std::filesystem;
    fs::create_directories(m_root / "tmp");
    const fs::path program = m_root / "program";
    fs::create_directories(program / "Config");
    for (const auto& entry : fs::directory_iterator(CORVALA_DEFAULT_CONFIG_DIR)) {
      const auto file = entry.path().filename();
      fs::copy_file(entry.path(), file == "Quibtask.xml" ? program / file : program / "Config" / file);
    }
    m_previousBox = SetMessageBoxHandler([&log](HWND, const std::string& text, const std::string&, UINT) {
      log.push_back("box " + text);
      return IDOK;
    });
  }
  ~CAppStartPlace() { SetMessageBoxHandler(m_previousBox); }
  CAppStartPlace(const CAppStartPlace&) = delete;
  CAppStartPlace& operator=(const CAppStartPlace&) = delete;

  const std::filesystem::path& Root() const { return m_root; }
  // Services with the quiet system and main windows and the program folder.
  CMainApp::Services Services() {
    CMainApp::Services services;
    services.system = &m_system;
    services.frames = &m_frames;
    services.programFolder = (m_root / "program").string();
    return services;
  }

 private:
  std::filesystem::path m_root;
  CScopedEnv m_data, m_config, m_temp;
  CQuietAppSystem m_system;
  CQuietMainFrames m_frames;
  MessageBoxHandler m_previousBox;
};

}  // namespace corvala::testing
