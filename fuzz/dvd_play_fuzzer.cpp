// The DVD player on a disc folder whose information files are the input:
// the first byte chooses how they are laid down (IFO files only, IFO files
// with equal BUP copies, empty IFO files with the input as the BUP copies,
// or IFO files with BUP copies of other bytes, which the reader would
// take by itself were it to find fault with an IFO the player accepts);
// then records of a 16-bit length and the bytes follow, the first
// VIDEO_TS.IFO, the next VTS_01_0.IFO to VTS_03_0.IFO. The VOBs are fixed:
// every sector a navigation pack, so that the navigation can read any
// cell the files name. The player opens the folder (its check of the
// information first) and runs every operation the control offers; a disc
// it accepts is then played by the navigation as the player's reading
// thread plays it (every title, chapters, time search, menus and their
// buttons, blocks read after each step), single-threaded so that a run
// repeats exactly. The navigation runs in the player's reader process, as
// in the program: a disc that makes it crash or hang ends the reader, and
// nothing may crash, hang or leak in this process. That reader is kept
// from input to input (each disc opened in it anew, which closes the one
// before) and started again only after one ended: starting a sanitized
// reader cost more than playing a disc in it.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "components/dvd/dvd_navigation.h"
#include "components/dvd/dvd_player.h"
#include "components/dvd/dvd_source_kind.h"
#include "components/dvd/tests/dvd_fuzz_disc.h"

namespace {

namespace dvdfs = std::filesystem;

dvdfs::path DvdPlayFuzzRoot() {
  const char* tmp = std::getenv("TMPDIR");
  return dvdfs::path(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") / ("dvd_play_" + std::to_string(::getpid()));
}

// The folder of this process: the fixed VOBs made once, the information
// files replaced for every input.
dvdfs::path DvdPlayFolder() {
  static const dvdfs::path folder = [] {
    const dvdfs::path disc = DvdPlayFuzzRoot() / "disc";
    dvd_fuzz_disc::MakeDiscFolder(disc);
    return disc;
  }();
  return folder;
}

// The reader the navigation plays the discs in: kept while it has not
// failed, started anew for the next disc once it has.
CDvdNavigation& PlayNavigation() {
  static std::unique_ptr<CDvdNavigation> nav;
  if (nav == nullptr || nav->Failed()) nav = std::make_unique<CDvdNavigation>(10000);
  return *nav;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const dvdfs::path disc = DvdPlayFolder();
  if (!dvd_fuzz_disc::LayInput(disc, data, size)) return 0;

  // The check of the information, which the player's Open runs first on
  // the same files: a disc it refuses, the player refuses without asking
  // the navigation, so the check is run once for it instead of twice.
  std::string path;
  if (!PrepareDvdNavigation(disc.string(), DvdWorkFolder(), &path, nullptr)) return 0;

  // The player: its check, then every operation of the control that asks
  // the navigation (no reading thread: the blocks are read below).
  dvd_fuzz_disc::DrivePlayer(disc.string());

  // The navigation playing the disc as the player reads it.
  dvd_fuzz_disc::PlayDisc(PlayNavigation(), path, 96);
  return 0;
}
