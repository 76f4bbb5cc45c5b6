// Writes the AVI finish's header template (header.bin) to the path given.

#include <cstdio>

#include "storyboard/render/avi_finish.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: avi_header <header.bin>\n");
    return 2;
  }
  const auto bytes = MakeAviHeaderTemplate();
  FILE* file = std::fopen(argv[1], "wb");
  if (!file) return 1;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok ? 0 : 1;
}
