// The DVD-VR manager at the editing tables' limit: a manager of 1,998 cells
// (999 VOBs, two entry points per cell, two playlists of 600 cells each)
// parsed, then edited as a copy does — every third chapter deleted from the
// last to the first, the deletions applied, the file serialized — starting
// each time from a fresh copy of the parsed manager. Prints the median of
// the runs; no outside tool edits these files, so there is no reference.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "libs/copyengine/dvdvr/tests/vr_fixture.h"
#include "libs/copyengine/dvdvr/vr_manager.h"

namespace {

vrfx::Volume LargeVolume() {
  vrfx::Volume v;
  v.stillTable = false;
  for (int i = 0; i < 999; ++i) {
    vrfx::Vob vob;
    vob.vobus = {200, 200, 100};
    vob.timeEntries = 4;
    v.vobs.push_back(vob);
  }
  for (int p = 0; p < 18; ++p) {
    vrfx::Program program;
    program.text = "Recording";
    for (int c = 0; c < 111; ++c) {
      vrfx::Cell cell;
      cell.number = static_cast<std::uint16_t>((p * 111 + c) / 2 + 1);
      cell.start = 0;
      cell.end = 900000;
      cell.entries = {{0, 0, ""}, {0x40, 450000, "Scene"}};
      program.cells.push_back(cell);
    }
    v.programs.push_back(program);
  }
  for (int l = 0; l < 2; ++l) {
    vrfx::Playlist playlist;
    playlist.text = "Playlist";
    vrfx::Program program;
    for (int c = 0; c < 600; ++c) {
      vrfx::Cell cell;
      cell.number = static_cast<std::uint16_t>((l * 300 + c) % 999 + 1);
      cell.end = 900000;
      program.cells.push_back(cell);
    }
    playlist.programs = {program};
    v.playlists.push_back(playlist);
  }
  return v;
}

}  // namespace

int main() {
  const vrfx::Built built = vrfx::Build(LargeVolume());
  CVrManager source;
  if (source.Parse(built.bytes.data(), built.bytes.size()) != 1 || source.GetTotalCellCount() != 1998) {
    std::fprintf(stderr, "the bench manager did not parse\n");
    return 1;
  }
  std::vector<double> runs;
  std::size_t written = 0;
  for (int run = 0; run < 15; ++run) {
    const auto start = std::chrono::steady_clock::now();
    CVrManager working;
    working.CopyFrom(source);
    int chapter = 0;
    for (int p = source.GetProgramCount(); p >= 1; --p)
      for (int c = source.GetCellCount(p); c >= 1; --c)
        for (int e = 2; e >= 1; --e)
          if (++chapter % 3 == 0) working.DeleteChapter(p, c, e, 1);
    working.ApplyDeletions(1);
    runs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    written = working.GetFileImage().size();
  }
  std::sort(runs.begin(), runs.end());
  std::printf("DVD-VR manager of %zu bytes, 1,998 cells: edit and serialize %.2f ms (median of %zu), %zu bytes written\n",
              built.bytes.size(), runs[runs.size() / 2], runs.size(), written);
  return 0;
}
