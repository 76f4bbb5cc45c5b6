// Corvala: entry point. Runs the program: the application object's
// start-up, which shows the main window, the event loop until the main
// window is closed, and the application's exit.

#include <cstdio>
#include <cstring>

#include "app/app_version.h"
#include "app/frame/program_run.h"

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("Corvala %s\n", GetProgramVersion());
    return 0;
  }
  return RunProgram(argc, argv, ProgramOptions{});
}
