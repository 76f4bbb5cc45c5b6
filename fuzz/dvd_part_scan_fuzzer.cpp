// A remultiplexed DVD part read for its VOBUs, then laid out as a title
// (chapters from the input's first byte) with every NAV pack filled and
// the information files built. A part that scans must come out whole: its
// VOBUs in order inside it, covering it exactly, their reference ends
// inside them, the cells' sectors inside the title VOB
// (AddressSanitizer watches the pack walks and the fills).

#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "components/authoring/dvd_part_scan.h"
#include "components/authoring/dvd_title_set.h"

namespace {

std::string FuzzPartPath() {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/dvd_part_scan_" + std::to_string(::getpid()) + ".mpg";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t chapters = data[0];
  const std::string path = FuzzPartPath();
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  const bool written = std::fwrite(data + 1, 1, size - 1, file) == size - 1;
  if (std::fclose(file) != 0 || !written) return 0;
  SScannedPart part;
  std::string error;
  const bool scanned = ScanDvdPart(path, (chapters & 1) ? 25.0 : 30000.0 / 1001, nullptr, &part, &error);
  std::remove(path.c_str());
  if (!scanned) {
    if (error.empty()) std::abort();
    return 0;
  }
  if (part.vobus.empty() || part.sectors != (size - 1) / 2048 || part.vobus.front().sector != 0) std::abort();
  std::uint32_t covered = 0;
  for (const SScannedVobu& vobu : part.vobus) {
    if (vobu.sector != covered || vobu.sectors == 0) std::abort();
    for (std::uint32_t end : vobu.referenceEnds) {
      if (end >= vobu.sectors) std::abort();
    }
    covered += vobu.sectors;
  }
  if (covered != part.sectors) std::abort();

  SDvdTitleSetInput input;
  input.ntsc = (chapters & 1) == 0;
  input.withMenu = (chapters & 2) != 0;
  input.parts.push_back(part);
  std::vector<std::int64_t> frames = {0};
  for (int k = 1; k <= chapters / 4; ++k) frames.push_back(k * 7);
  input.chapterFrames.push_back(frames);
  input.frameRates.push_back(input.ntsc ? 30000.0 / 1001 : 25.0);
  input.titleParts.push_back({0});
  CDvdTitleSet set;
  if (!set.Plan(input, &error)) return 0;
  for (const SDvdCell& cell : set.Cells()) {
    if (cell.firstSector > cell.lastVobuStart || cell.lastVobuStart > cell.lastSector ||
        cell.lastSector >= set.TitleVobSectors()) {
      std::abort();
    }
  }
  std::vector<std::uint8_t> pack(2048);
  for (std::size_t v = 0; v < part.vobus.size(); ++v) {
    const std::size_t at = 1 + std::size_t{part.vobus[v].sector} * 2048;
    pack.assign(data + at, data + at + 2048);
    set.FillNavPack(0, v, pack.data());
  }
  const std::vector<std::uint8_t> vts = set.BuildVtsIfo();
  const std::uint32_t vmgSectors = set.VmgIfoSectors();
  const std::vector<std::uint8_t> vmg = set.BuildVmgIfo(2 * vmgSectors, 2 * vmgSectors);
  if (vts.empty() || vts.size() % 2048 != 0 || vmg.size() != std::size_t{vmgSectors} * 2048) std::abort();
  return 0;
}
