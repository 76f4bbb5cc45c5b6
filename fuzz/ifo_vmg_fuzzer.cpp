// VIDEO_TS.IFO through the copy engine's VMG model: parsed, every query
// asked, rebuilt whole and in windows, with the menus removed and with a
// generated menu. A rebuilt file must parse again and rebuild to the same
// bytes; a window must be the bytes of the whole.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dvdformat/ifo/vmg_ifo.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void AskEverything(CVmgIfo& vmg) {
  const int titles = vmg.GetTitleCount();
  for (int t = 0; t <= titles + 1 && t < 200; ++t) {
    vmg.GetTitleSetOfTitle(t);
    vmg.GetTitleInSet(t);
    vmg.GetAngleCount(t);
    vmg.GetChapterCount(t);
    vmg.GetTitleType(t);
  }
  for (int s = 0; s <= vmg.GetTitleSetCount() + 1 && s < 100; ++s) {
    vmg.FindTitle(s, 1);
    vmg.GetTitleSetStart(s);
  }
  vmg.GetVersion();
  vmg.GetVolumeCount();
  vmg.GetVolumeNumber();
  vmg.GetMenuVobStart();
  vmg.GetMenuVobSectorCount();
}

// Build copies exactly the bytes it answers into its buffer, so the buffers
// of the largest file are made once for the process: a new 512 KiB buffer
// per build, zero-filled and mapped afresh by the sanitizer's allocator,
// cost far more than the model's own work.
std::vector<std::uint8_t>& BuildBuffer(int which) {
  static std::vector<std::uint8_t> buffers[2] = {std::vector<std::uint8_t>(kIfoBuildSize),
                                                 std::vector<std::uint8_t>(kIfoBuildSize)};
  return buffers[which];
}

void BuildAndCheck(CVmgIfo& vmg, int firstPlay) {
  std::vector<std::uint8_t>& built = BuildBuffer(0);
  const std::size_t n = vmg.Build(built.data(), firstPlay);
  if (n == 0) return;
  Check(n % 2048 == 0 && vmg.GetSectorCount(true, firstPlay) == n / 2048);
  std::vector<std::uint8_t> window(4096);
  const std::size_t offset = n > 3000 ? n - 3000 : 0;
  const std::size_t got = vmg.ReadBuilt(offset, window.size(), window.data(), firstPlay);
  Check(got == std::min<std::size_t>(window.size(), n - offset));
  Check(std::memcmp(window.data(), built.data() + offset, got) == 0);
  CVmgIfo again;
  Check(again.Parse(built.data(), n));
  AskEverything(again);
  std::vector<std::uint8_t>& second = BuildBuffer(1);
  const std::size_t m = again.Build(second.data(), firstPlay);
  Check(m == n && std::memcmp(second.data(), built.data(), n) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CVmgIfo vmg;
  if (!vmg.Parse(data, size)) return 0;
  AskEverything(vmg);
  BuildAndCheck(vmg, 0);
  BuildAndCheck(vmg, 2);
  vmg.ClearTitleSetMenuAttributes(1);
  if (vmg.RemoveMenus()) BuildAndCheck(vmg, 1);
  vmg.EnableGeneratedMenu(1);
  vmg.AddMenuCell(1, 1, 0, 99);
  vmg.AddMenuVobu(0);
  vmg.AddMenuVobu(40);
  vmg.Build(BuildBuffer(0).data(), 0);
  return 0;
}
