// VTS_nn_0.IFO through the copy engine's title set model: parsed, every
// query asked, chapters and streams dropped, VOBUs planned, recorded two
// sectors shorter, cells remapped, NAV-free rebuild whole and in windows.
// Without a selection a rebuilt file must parse again and rebuild to the
// same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dvdformat/ifo/vts_ifo.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void AskEverything(CVtsIfo& vts) {
  for (int t = 0; t <= vts.GetTitleCount() + 1 && t < 100; ++t) {
    for (int c = 0; c <= vts.GetChapterCount(t) + 1 && c < 100; ++c) {
      vts.GetChapterDuration(t, c);
      vts.GetChapterSectorCount(t, c);
      vts.GetChapterFirstSector(t, c);
      vts.GetChapterPgc(t, c, 1);
    }
    for (int s = 0; s <= 9; ++s) vts.IsAudioStreamPresent(t, s);
    for (int s = 0; s <= 33; s += 3) vts.IsSubpictureStreamPresent(t, s);
    vts.GetTitleDuration(t);
    vts.GetTitleSectorCount(t);
    vts.IsTitleKept(t);
    const int dropped = vts.GetDroppedStreamCount(false, t);
    for (int k = 0; k <= dropped + 1; ++k) {
      std::uint8_t id, sub, lb, ps;
      vts.GetDroppedStreamId(false, t, k, &id, &sub, &lb, &ps);
    }
  }
  std::uint8_t attributes[768];
  vts.GetAttributes(attributes);
  vts.FindTitleOfCell(1, 1);
  vts.GetMenuVobSectorCount();
  vts.GetTitleVobSectorCount();
  vts.HasKeptChapter();
}

std::size_t BuildAndCheckWindow(CVtsIfo& vts, std::vector<std::uint8_t>& built) {
  const std::size_t n = vts.Build(built.data());
  if (n == 0) return 0;
  Check(n % 2048 == 0);
  std::vector<std::uint8_t> window(2048);
  const std::size_t got = vts.ReadBuilt(n / 2, window.size(), window.data());
  Check(got == std::min<std::size_t>(window.size(), n - n / 2));
  Check(std::memcmp(window.data(), built.data() + n / 2, got) == 0);
  return n;
}

// Build copies exactly the bytes it answers, so the buffers of the largest
// file are made once for the process (a fresh zero-filled 512 KiB buffer
// per input cost more than the model's own work).
std::vector<std::uint8_t>& BuildBuffer(int which) {
  static std::vector<std::uint8_t> buffers[2] = {std::vector<std::uint8_t>(kIfoBuildSize),
                                                 std::vector<std::uint8_t>(kIfoBuildSize)};
  return buffers[which];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CVtsIfo vts;
  if (!vts.Parse(data, size, (size & 1) != 0)) return 0;
  AskEverything(vts);
  std::vector<std::uint8_t>& built = BuildBuffer(0);
  const std::size_t n = BuildAndCheckWindow(vts, built);
  if (n != 0) {
    CVtsIfo again;
    Check(again.Parse(built.data(), n, (size & 1) != 0));
    std::vector<std::uint8_t>& second = BuildBuffer(1);
    Check(again.Build(second.data()) == n && std::memcmp(second.data(), built.data(), n) == 0);
  }
  // A selection and a recorded copy.
  vts.SetChapterDropped(1, 2, true);
  vts.SetAudioStreamDropped(1, 1, true);
  vts.SetSubpictureStreamDropped(1, 1, true);
  AskEverything(vts);
  vts.MarkDroppedVobus();
  vts.GetSectorCount(true);
  const CVobuAdmap& vobus = vts.Domain(false).vobus;
  const std::size_t count = std::min<std::size_t>(vobus.GetNewCount(), 20000);
  for (std::size_t i = 1; i <= count; ++i) {
    const std::uint32_t planned = vobus.GetNew(i);
    vts.AddSectorMapping(false, static_cast<std::uint32_t>(i), planned - 2 * static_cast<std::uint32_t>(i - 1));
  }
  vts.AddSectorMapping(false, static_cast<std::uint32_t>(count + 1), vts.GetTitleVobSectorCount());
  std::uint32_t first = 0, last = 100;
  std::uint16_t vob;
  std::uint8_t cell;
  vts.MapSourceRange(&first, &last, &vob, &cell);
  vts.RemapCells(false);
  vts.RemoveMenus();
  BuildAndCheckWindow(vts, built);
  return 0;
}
