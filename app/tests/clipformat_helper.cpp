// Prints the clipboard format numbers that this process registered for the
// program's three formats, one per line, so that a test can compare them
// with its own.

#include <cstdio>

#include "app/global_tables.h"

int main() {
  using namespace corvala::globals;
  std::printf("%u\n%u\n%u\n", static_cast<unsigned>(CorvalaCollectionFormat), static_cast<unsigned>(QuillonStoryFormat),
              static_cast<unsigned>(QuillonAlbumFormat));
  return 0;
}
