// Mediatree.tre: the input's first byte gives the number of media in the
// library (0-15), the rest is written as the tree file and loaded. A damaged
// file must be refused (false) and leave the tree as it was; a file that
// loads must hold a sound tree (every walk ends, runs within the media
// order), save, load again and save to the same bytes, and stand a regroup,
// a removal and a placement of media.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "fuzz/misc_fuzz_seeds.h"
#include "library/storage/default_fields.h"
#include "library/storage/media_table.h"
#include "library/storage/tag_table.h"
#include "library/tree/media_tree.h"

namespace {

namespace fs = std::filesystem;
using corvala::fuzz::ScratchDir;
using corvala::fuzz::SeedBytes;

constexpr int kMaxMedia = 15;

FILETIME Day(int year, int month, int day) {
  SYSTEMTIME time{};
  time.wYear = static_cast<WORD>(year);
  time.wMonth = static_cast<WORD>(month);
  time.wDay = static_cast<WORD>(day);
  FILETIME result{};
  SystemTimeToFileTime(&time, &result);
  return result;
}

struct Library {
  explicit Library(const fs::path& folder, int mediaCount)
      : tags((folder / "Tag.tab").string()), table((folder / "Media.hmd").string(), nullptr) {
    CreateDefaultFields(tags);
    table.RebuildColumns(tags);
    const int location = tags.GetFieldIndexBySlot(kSlotLocation);
    const int europe = tags.FindOrAddValue("Europe", location, -1);
    const int france = tags.FindOrAddValue("France", location, europe);
    for (int i = 0; i < mediaCount; ++i) {
      CMediaFileInfo info("/m/" + std::to_string(i) + ".jpg");
      info.m_time = Day(2004 + i % 3, 1 + i % 12, 1 + i % 28);
      info.m_width = static_cast<std::uint16_t>(100 + 700 * i);
      info.m_height = static_cast<std::uint16_t>(3000 - 150 * i);
      table.AddRecord(0, info, nullptr);
      if (i % 3 != 2) {
        const int field = location;
        const std::uint16_t value = static_cast<std::uint16_t>(i % 3 == 0 ? europe : france);
        table.SetValues(i, 1, &field, &value);
      }
    }
  }
  CTagTable tags;
  CMediaTable table;
};

// Walks the whole tree the ways its users do; each walk must end.
void Walk(const CMediaTree& tree) {
  int steps = 0;
  for (int n = tree.FirstLeaf(); n >= 0 && steps <= 0x10000; n = tree.NextNode(n)) {
    ++steps;
    tree.GetNodePathText(n);
    tree.GetNodeKey(n);
    tree.CountVisibleMedia(n, true);
  }
  if (steps > 0x10000) std::abort();
  steps = 0;
  for (int n = 0; n >= 0 && steps <= 0x10000; n = tree.NextInOrder(n)) ++steps;
  if (steps > 0x10000) std::abort();
  tree.BuildGroupList(0);
}

void MakeSeeds(const std::function<void(const std::string&, const SeedBytes&)>& add) {
  const fs::path folder = ScratchDir() / "seeds";
  fs::create_directories(folder);
  const std::string path = (folder / kMediaTreeFileName).string();
  struct Seed {
    const char* name;
    int media;
    std::function<void(CMediaTree&, const CTagTable&)> group;
  };
  const Seed seeds[] = {
      {"flat", 3, [](CMediaTree&, const CTagTable&) {}},
      {"days", 6, [](CMediaTree& t, const CTagTable& tags) { t.RegroupNode(0, &tags, kFieldTime, false); }},
      {"months_sizes", 8,
       [](CMediaTree& t, const CTagTable& tags) {
         t.SetViewMode(kViewModeMonth);
         t.RegroupNode(0, &tags, kFieldTime, false);
         t.RegroupNode(t.GetNode(0)->m_firstChild, &tags, kFieldResolution, false);
       }},
      {"location", 7,
       [](CMediaTree& t, const CTagTable& tags) {
         t.RegroupNode(0, &tags, tags.GetFieldIndexBySlot(kSlotLocation), false);
       }},
  };
  for (const Seed& seed : seeds) {
    Library library(folder, seed.media);
    CMediaTree tree(&library.table, path, nullptr, &library.tags);
    tree.Rebuild();
    seed.group(tree, library.tags);
    tree.Save();
    SeedBytes bytes = corvala::fuzz::ReadFileBytes(path);
    bytes.insert(bytes.begin(), static_cast<std::uint8_t>(seed.media));
    add(std::string("seed_") + seed.name, bytes);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  corvala::fuzz::SeedEmptyCorpus(*argc, *argv, MakeSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int mediaCount = data[0] % (kMaxMedia + 1);
  const fs::path folder = ScratchDir() / "input";
  fs::create_directories(folder);
  const fs::path path = folder / kMediaTreeFileName;
  if (!corvala::fuzz::WriteFileBytes(path, data + 1, size - 1)) std::abort();

  Library library(folder, mediaCount);
  CMediaTree tree(&library.table, path.string(), nullptr, &library.tags);
  tree.Rebuild();
  if (!tree.Load()) {
    // Refused: the flat tree is still there.
    if (tree.GetNode(0) == nullptr || tree.GetMediaCount() != mediaCount || tree.GetNode(0)->m_childCount != 0) {
      std::abort();
    }
    return 0;
  }
  if (tree.GetNode(0)->m_count != tree.GetMediaCount()) std::abort();
  Walk(tree);
  for (int m = 0; m < mediaCount; ++m) tree.FindMediaNode(m);

  // Save, load, save: the same bytes.
  if (!tree.Save()) std::abort();
  const SeedBytes first = corvala::fuzz::ReadFileBytes(path);
  CMediaTree again(&library.table, path.string(), nullptr, &library.tags);
  if (!again.Load()) std::abort();
  if (!again.Save()) std::abort();
  if (corvala::fuzz::ReadFileBytes(path) != first) std::abort();

  // Changes on the loaded tree.
  if (mediaCount > 0) {
    tree.RemoveMedia(0);
    tree.PlaceNewMedia(0, 1, false);
    if (tree.GetMediaCount() != tree.GetNode(0)->m_count) std::abort();
  }
  const int node = tree.FirstLeaf();
  tree.RegroupNode(node, &library.tags, data[0] & 0x10 ? kFieldResolution : kFieldTime, false);
  tree.SortChildren(0);
  Walk(tree);
  return 0;
}
