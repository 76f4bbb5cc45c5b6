// The HighMAT structure files as the tests read them back: the input goes
// through the reader of CONTENTS.HMT, of a playlist file, of MENU.HMT and
// of TEXT.HMT. Every read stays inside the input; what a reader accepts
// must hold together: names within their tables, group links in order.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "libs/discformats/pellorin/tests/hmt_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pellorin::readback;
  const std::vector<std::uint8_t> bytes(data, data + size);
  std::string error;
  SContents contents;
  if (ReadContents(bytes, contents, error)) {
    for (const SNamed& folder : contents.folders) {
      if (folder.number > contents.folders.size()) std::abort();
    }
  }
  SPlaylist playlist;
  if (ReadPlaylist(bytes, playlist, error)) {
    for (std::size_t i = 1; i < playlist.groups.size(); ++i) {
      if (playlist.groups[i].offset <= playlist.groups[i - 1].offset) std::abort();
    }
  }
  SMenu menu;
  if (ReadMenu(bytes, menu, error) && menu.blocks.empty()) std::abort();
  SText text;
  if (ReadText(bytes, text, error) && text.groupNames.size() != text.groupCount) std::abort();
  return 0;
}
