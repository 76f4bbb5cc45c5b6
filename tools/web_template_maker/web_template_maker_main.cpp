// web_template_maker: writes the program's web templates ("Theme.cfg" and
// the pictures and script the album pages use) into a folder.
//
//   web_template_maker <WebTemplate folder>

#include <cstdio>

#include "tools/web_template_maker/web_template_files.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: web_template_maker <folder>\n");
    return 2;
  }
  if (!WriteWebTemplateFolder(argv[1])) {
    std::fprintf(stderr, "web_template_maker: cannot write the templates into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
