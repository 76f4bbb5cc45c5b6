// The DVD-VR data files read as the DVD-VR copy reads them: a disc folder
// with the input's manager file and recording, through DiscControl and
// CVroReader. The first two bytes give the manager's length, the manager
// follows, the rest is VR_MOVIE.VRO (and VR_STILL.VRO; VR_AUDIO.VRO when
// the length's top bit is set). The kept movie and still ranges of a
// manager that parses are read in the copy's 128-sector pieces until one
// comes short; then reads at offsets the input gives. Every read answers at
// most what was asked, never past the file, and the file's own bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "components/discdevices/disc_control.h"
#include "fuzz/misc_fuzz_seeds.h"
#include "libs/copyengine/dvdvr/engine/vro_reader.h"
#include "libs/copyengine/dvdvr/vr_bytes.h"
#include "libs/copyengine/dvdvr/vr_layout.h"
#include "libs/copyengine/dvdvr/vr_manager.h"
#include "platform/com/bstr.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kChunkBytes = 128 * kVrSector;

void Check(bool condition) {
  if (!condition) std::abort();
}

// A read of `bytes` at `offset` must answer the file's bytes there.
void CheckRead(CVroReader& reader, const std::uint8_t* file, std::size_t fileSize, std::uint64_t offset,
               std::uint32_t bytes, std::vector<std::uint8_t>& buffer) {
  buffer.assign(bytes + 1, 0xA5);
  const std::uint32_t read = reader.Read(offset, bytes, buffer.data());
  Check(read <= bytes && buffer[bytes] == 0xA5);
  if (offset >= fileSize) {
    Check(read == 0);
    return;
  }
  Check(read <= fileSize - offset);
  Check(read == 0 || std::memcmp(buffer.data(), file + offset, read) == 0);
}

void ReadRanges(CVroReader& reader, const std::vector<VrSourceRange>& ranges, const std::uint8_t* file,
                std::size_t fileSize, std::vector<std::uint8_t>& buffer) {
  int pieces = 0;
  for (const VrSourceRange& range : ranges) {
    std::uint64_t first = range.firstSector, sectors = range.sectors;
    while (sectors > 0 && pieces++ < 64) {
      const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(128, sectors));
      const std::uint32_t bytes = n * static_cast<std::uint32_t>(kVrSector);
      if (first > UINT64_MAX / kVrSector) return;
      CheckRead(reader, file, fileSize, first * kVrSector, bytes, buffer);
      if (first * kVrSector + bytes > fileSize) return;  // the copy fails here
      first += n;
      sectors -= n;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const bool audio = (data[0] & 0x80) != 0;
  const std::size_t managerSize = std::min<std::size_t>((data[0] & 0x7F) << 8 | data[1], size - 2);
  const std::uint8_t* manager = data + 2;
  const std::uint8_t* vro = manager + managerSize;
  const std::size_t vroSize = size - 2 - managerSize;

  const fs::path root = corvala::fuzz::ScratchDir() / "disc";
  std::error_code ec;
  fs::remove_all(root, ec);
  fs::create_directories(root / "DVD_RTAV", ec);
  if (ec) std::abort();
  const fs::path folder = root / "DVD_RTAV";
  if (!corvala::fuzz::WriteFileBytes(folder / "VR_MANGR.IFO", manager, managerSize) ||
      !corvala::fuzz::WriteFileBytes(folder / "VR_MOVIE.VRO", vro, vroSize) ||
      !corvala::fuzz::WriteFileBytes(folder / "VR_STILL.VRO", vro, vroSize) ||
      (audio && !corvala::fuzz::WriteFileBytes(folder / "VR_AUDIO.VRO", vro, vroSize))) {
    std::abort();
  }

  CComPtr<IDiscControl> disc;
  if (FAILED(CDiscControl::Create(IID_OF<IDiscControl>(), reinterpret_cast<void**>(&disc.p)))) std::abort();
  Check(SUCCEEDED(disc->Open(CComBSTR(root.string().c_str()), 0)));
  CVroReader readers[3];
  std::vector<std::uint8_t> buffer;
  for (int kind = 0; kind < 3; ++kind) {
    const bool present = kind < 2 || audio;
    Check(readers[kind].Open(disc, static_cast<VroKind>(kind)) == present);
    Check(!readers[kind].Open(disc, static_cast<VroKind>(kind)));
    Check(readers[kind].Size() == (present ? vroSize : 0));
    if (!present) {
      std::uint8_t byte = 0;
      Check(readers[kind].Read(0, 1, &byte) == 0);
    }
  }

  CVrManager parsed;
  if (parsed.Parse(manager, managerSize) == 1) {
    ReadRanges(readers[0], VrKeptMovieRanges(parsed, parsed), vro, vroSize, buffer);
    ReadRanges(readers[1], VrKeptStillRanges(parsed, parsed), vro, vroSize, buffer);
  }
  // Reads at offsets and of lengths taken from the recording's first bytes.
  for (std::size_t at = 0; at + 6 <= std::min<std::size_t>(vroSize, 48); at += 6) {
    const std::uint64_t offset = static_cast<std::uint64_t>(vro[at]) << 8 | vro[at + 1] |
                                 (vro[at + 2] & 0x80 ? std::uint64_t{vro[at + 2]} << 40 : 0);
    const std::uint32_t bytes = (static_cast<std::uint32_t>(vro[at + 3]) << 8 | vro[at + 4]) * (1 + vro[at + 5] % 4);
    CheckRead(readers[at / 6 % (audio ? 3 : 2)], vro, vroSize, offset, bytes, buffer);
  }
  CheckRead(readers[0], vro, vroSize, vroSize, 1, buffer);
  CheckRead(readers[0], vro, vroSize, UINT64_MAX - 1, kChunkBytes, buffer);
  return 0;
}
