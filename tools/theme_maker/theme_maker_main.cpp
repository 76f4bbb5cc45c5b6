// theme_maker PROGRAM_DIR [--stamp FILE]: writes the default DVD menu themes
// into PROGRAM_DIR/Theme/<category>/*.qmt, then (when asked) the stamp file
// that tells the build they are written.

#include <cstdio>
#include <fstream>
#include <string>

#include "tools/theme_maker/default_themes.h"

int main(int argc, char** argv) {
  if (argc != 2 && !(argc == 4 && std::string(argv[2]) == "--stamp")) {
    std::fprintf(stderr, "usage: theme_maker PROGRAM_DIR [--stamp FILE]\n");
    return 2;
  }
  std::string error;
  if (!WriteDefaultThemes(argv[1], error)) {
    std::fprintf(stderr, "theme_maker: %s\n", error.c_str());
    return 1;
  }
  if (argc == 4) {
    std::ofstream stamp(argv[3], std::ios::trunc);
    stamp << "default themes written\n";
    if (!stamp) {
      std::fprintf(stderr, "theme_maker: cannot write %s\n", argv[3]);
      return 1;
    }
  }
  return 0;
}
