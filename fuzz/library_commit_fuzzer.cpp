// The files of the library's commit: the input (after its first byte) is
// the manifest of a save
// that did not finish (Library.commit), the sums of the last save
// (Library.sums) and the list of thumbnails freed since the backup
// (Library.freed), which share one layout. A file that does not check must
// be refused; one that parses writes back to the same bytes, and an open's
// work with it (verifying the files it lists, checking a table against the
// sums, putting staged files in place) stays inside its folders.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <zlib.h>

#include "fuzz/misc_fuzz_seeds.h"
#include "library/storage/library_commit.h"

namespace {

namespace fs = std::filesystem;
using corvala::fuzz::ScratchDir;
using corvala::fuzz::SeedBytes;

// A manifest as an input: the first byte says its checksum is its own.
SeedBytes AsInput(const std::vector<std::uint8_t>& manifest) {
  SeedBytes input(manifest.size() + 1, 1);
  std::copy(manifest.begin(), manifest.end(), input.begin() + 1);
  return input;
}

void MakeSeeds(const std::function<void(const std::string&, const SeedBytes&)>& add) {
  CCommitManifest save;
  save.m_files = {{0, "Media.hmd", 1234, 0xDEADBEEF}, {0, "Tag.tab", 10, 7}, {1, "idx0003.cfg", 44, 9}};
  save.m_removals = {{1, "scene0005.tlb"}, {0, "Library.freed"}};
  save.m_deletes = {{"Thumbnail", {1, 2, 3}}, {"Thumbnail2", {}}, {"scene0003", {0, 5}}};
  add("seed_save", AsInput(SerializeCommitManifest(save)));
  CCommitManifest freed;
  freed.m_deletes = {{"Thumbnail", {4, 9}}, {"Thumbnail2", {4}}, {"VideoScene", {12}}};
  add("seed_freed", AsInput(SerializeCommitManifest(freed)));
  add("seed_empty", AsInput(SerializeCommitManifest(CCommitManifest{})));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  corvala::fuzz::SeedEmptyCorpus(*argc, *argv, MakeSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte: odd, the rest is taken with the checksum it carries;
  // even, the rest gets a right checksum appended, so that the fuzzer gets
  // past it to the entries.
  std::vector<std::uint8_t> bytes(data + 1, data + size);
  if (data[0] % 2 == 0) {
    const std::uint32_t crc = static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0), bytes.data(),
                                                               static_cast<uInt>(bytes.size())));
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
  }
  data = bytes.data();
  size = bytes.size();
  CCommitManifest manifest;
  std::string error;
  if (!ParseCommitManifest(bytes, 2, manifest, error)) {
    if (error.empty()) std::abort();
  } else if (SerializeCommitManifest(manifest) != bytes) {
    std::abort();
  }
  // As an open meets it: the pending manifest and the sums of two roots.
  const fs::path folder = ScratchDir() / "commit";
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(folder / "scenes" / kCommitStagingName, ec);
  fs::create_directories(folder / "lib" / kCommitStagingName, ec);
  const std::uint8_t table[] = {'t', 'a', 'b', 'l', 'e'};
  if (!corvala::fuzz::WriteFileBytes(folder / "lib" / "Media.hmd", table, sizeof table) ||
      !corvala::fuzz::WriteFileBytes(folder / "lib" / kCommitStagingName / "Tag.tab", table, sizeof table) ||
      !corvala::fuzz::WriteFileBytes(folder / "lib" / kCommitManifestName, data, size) ||
      !corvala::fuzz::WriteFileBytes(folder / "lib" / kCommitSumsName, data, size)) {
    std::abort();
  }
  CLibraryCommit commit({(folder / "lib").string() + "/", (folder / "scenes").string() + "/"});
  CCommitManifest pending, sums;
  if (commit.ReadSums(sums, error) == CLibraryCommit::Pending::kCommitted) {
    commit.CheckFile(sums, 0, "Media.hmd");
    commit.CheckFile(sums, 1, "idx0003.cfg");
  }
  if (commit.ReadPending(pending, error) == CLibraryCommit::Pending::kCommitted && commit.Verify(pending)) {
    commit.RollForward(pending);
    commit.Finish();
  }
  // Nothing left the scratch folder's two roots.
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name != "lib" && name != "scenes") std::abort();
  }
  return 0;
}
