// Corvala: entry point. Runs the application object's start-up and exit.
// The main window is not part of the program yet: start-up opens the
// library and reads the task configuration, then stops where the main
// window would be made, and the program exits cleanly.

#include <QApplication>

#include <cstdio>
#include <cstring>
#include <memory>

#include "app/library_progress_window.h"
#include "app/main_app.h"
#include "app/main_frame_host.h"
#include "app/platform_app_system.h"

namespace {

// Makes no main window; remembers that start-up got that far.
class CNoMainFrameFactory : public IMainFrameFactory {
 public:
  std::unique_ptr<IMainFrame> CreateMainFrame(const std::string& /*skinSection*/) override {
    m_asked = true;
    return nullptr;
  }
  bool WasAsked() const { return m_asked; }

 private:
  bool m_asked = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("Corvala %s\n", CORVALA_VERSION);
    return 0;
  }
  QApplication application(argc, argv);
  CPlatformAppSystem system;
  CNoMainFrameFactory frames;
  CMainApp::Services services;
  services.system = &system;
  services.frames = &frames;
  services.progressWindows = &MakeLibraryProgressWindow;
  CMainApp app(std::move(services));

  const BOOL started = app.InitInstance();
  // As after a message loop, exit runs whether start-up finished or not.
  const int exitCode = app.ExitInstance();
  if (started) return exitCode;
  if (frames.WasAsked()) {
    std::printf("Library opened in %s; the main window is not part of this build yet.\n",
                app.GetUserDataFolder().c_str());
    return exitCode;
  }
  return 1;
}
