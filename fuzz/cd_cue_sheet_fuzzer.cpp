// The cue sheet of a CD image as the CD player opens it: the first input
// byte gives the size of the image's data file (0-15 raw sectors, plus a
// few stray bytes for odd values), the rest is the text of image.cue next
// to it. A sheet that opens has a first track of at least 1 and at least
// one track; the queries answer only for the tracks the sheet has, and a
// track's range starts at a sector of the disc.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "components/optical/cd_audio_device.h"

namespace {

namespace cuefs = std::filesystem;

constexpr std::size_t kCueFuzzSectorBytes = 2352;

cuefs::path CueSheetFuzzFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return cuefs::path(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") / ("cd_cue_sheet_" + std::to_string(::getpid()));
}

}  // namespace

// libcdio keeps a copy of a name from some damaged sheets it refuses; that
// leak is the library's own, not the player's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libcdio.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t binBytes = (data[0] & 0x0F) * kCueFuzzSectorBytes + (data[0] >> 4);
  const cuefs::path folder = CueSheetFuzzFolder();
  std::error_code ec;
  cuefs::create_directories(folder, ec);
  {
    // Every file name a sheet is likely to name: the sheet's own stem in
    // both cases and the usual "image.bin".
    const std::vector<char> sectors(binBytes, '\x5A');
    for (const char* name : {"image.bin", "IMAGE.BIN", "image.wav", "a.bin"}) {
      std::ofstream bin(folder / name, std::ios::binary | std::ios::trunc);
      bin.write(sectors.data(), static_cast<std::streamsize>(sectors.size()));
    }
    std::ofstream cue(folder / "image.cue", std::ios::binary | std::ios::trunc);
    cue.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }

  CCdAudioDevice device;
  if (device.Open((folder / "image.cue").string(), true, 7)) {
    const int first = device.FirstTrack();
    const int count = device.TrackCount();
    if (first < 1 || count < 1 || first + count - 1 > 99) std::abort();
    for (int track = first - 1; track <= first + count; ++track) {
      const bool inside = track >= first && track < first + count;
      std::int64_t start = -1;
      std::int64_t sectors = -1;
      const bool ranged = device.TrackRange(track, &start, &sectors);
      if (!inside && (ranged || device.IsAudioTrack(track))) std::abort();
      if (ranged && start < 0) std::abort();
      if (inside) device.IsAudioTrack(track);
    }
    device.Seek(-5);
    if (device.Position() != 0) std::abort();
    device.Close();
    if (device.IsOpen()) std::abort();
  }
  cuefs::remove_all(folder, ec);
  return 0;
}
