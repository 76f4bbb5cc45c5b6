// Corvala: entry point. Until the application shell exists the program only
// reports its version and the folders it uses.

#include <cstdio>
#include <cstring>

#include "platform/win/module_path.h"

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("Corvala %s\n", CORVALA_VERSION);
    return 0;
  }
  std::printf("Program folder: %s\n", GetProgramFolder().c_str());
  std::printf("User data folder: %s\n", GetUserDataFolder().c_str());
  return 0;
}
