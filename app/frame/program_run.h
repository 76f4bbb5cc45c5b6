#pragma once
// The program's run: the application object's start-up with the main
// frame, the event loop until the main window is gone, and exit. main()
// runs it; the program tests run it with a hook that drives the window.

#include <functional>
#include <optional>
#include <string>
#include <vector>

class CMainApp;
class CMainFrame;

struct ProgramOptions {
  // The folder of the program's files (UI, Config, Quibtask.xml); empty:
  // the folder of the running executable.
  std::string programFolder;
  // Called once start-up has shown the main window, before the event loop
  // runs.
  std::function<void(CMainApp& app, CMainFrame& frame)> onStarted;
  // The command line; unset: the arguments after the program's name that
  // Qt did not take.
  std::optional<std::vector<std::string>> arguments;
};

// The exit code: that of the application's exit, or 1 when start-up failed
// before the main window was made. A second instance hands its command line
// to the running one and ends with the application's exit code (0).
int RunProgram(int argc, char** argv, const ProgramOptions& options);
