// Saved project trees: the input is opened as a compound file in memory
// and loaded into a data project's root. A damaged file or stream must be
// refused or loaded in part, never crash; what loaded must be a sound tree
// (indexes and parents agree) that sizes and spans without fault. What
// loaded saves to a compound file, which loads completely into a second
// project giving every node's "NodeProp" stream the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "burning/project/burn_project.h"
#include "burning/project/node_prop_stream.h"
#include "fuzz/misc_fuzz_seeds.h"
#include "platform/com/com_ptr.h"
#include "platform/com/storage.h"

namespace {

void CheckTree(CBurnNode* node, int depth) {
  if (depth > 10000) std::abort();
  for (unsigned i = 0; i < node->GetChildCount(); ++i) {
    CBurnNode* child = node->GetChild(i);
    if (child->GetParent() != node || child->GetIndex() != static_cast<int>(i)) std::abort();
    CheckTree(child, depth + 1);
  }
}

// Both trees hold the same nodes in the same places with the same
// properties in stream form.
void CheckSame(CBurnNode* first, CBurnNode* second, int depth) {
  if (depth > 10000) std::abort();
  const std::vector<std::uint8_t> a = CNodePropCodec::Encode(*first), b = CNodePropCodec::Encode(*second);
  if (a != b) {
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    std::fprintf(stderr, "NodeProp differs at byte %zu of %zu/%zu\n", at, a.size(), b.size());
    std::abort();
  }
  if (first->GetChildCount() != second->GetChildCount()) std::abort();
  for (unsigned i = 0; i < first->GetChildCount(); ++i) CheckSame(first->GetChild(i), second->GetChild(i), depth + 1);
}

void MakeSeeds(const std::function<void(const std::string&, const corvala::fuzz::SeedBytes&)>& add) {
  char pattern[] = "/tmp/burn_node_prop_seed_XXXXXX";
  if (!mkdtemp(pattern)) return;
  const std::string path = std::string(pattern) + "/tree.stg";
  {
    CBurnProject project;
    project.SetVolumeName("SEED", 0);
    project.SetKind(kBurnKindData, "");
    CBurnNode* folder = nullptr;
    project.NewFolder(project.GetRootNode(), "Folder", &folder);
    project.GetRootNode()->AddImportedChild("Z:/old.txt", "Z:/OLD.TXT", 265, nullptr, 5000);
    folder->AddImportedChild("Z:/Folder/in.bin", "Z:/FOLDER/IN.BIN", 265, nullptr, 1);
    CComPtr<IStorage> storage;
    if (StgCreateDocfile(path, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &storage) != S_OK) return;
    project.GetRootNode()->Save(storage);
  }
  add("tree.stg", corvala::fuzz::ReadFileBytes(path));
  std::filesystem::remove_all(pattern);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  corvala::fuzz::SeedEmptyCorpus(*argc, *argv, MakeSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CComPtr<IStorage> storage;
  if (StgOpenStorageOnMemory(data, size, &storage) != S_OK) return 0;
  CBurnProject project;
  project.SetKind(kBurnKindData, "");
  project.GetRootNode()->Load(storage);
  CheckTree(project.GetRootNode(), 0);
  project.GetSizeInSectors(1);
  project.SplitAcrossDiscs(703, nullptr, nullptr);

  const char* tmp = std::getenv("TMPDIR");
  const std::string path =
      std::string(tmp != nullptr ? tmp : "/tmp") + "/burn_node_prop_fuzz_" + std::to_string(::getpid()) + ".stg";
  {
    CComPtr<IStorage> saved;
    if (StgCreateDocfile(path, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &saved) != S_OK) std::abort();
    if (project.GetRootNode()->Save(saved) != S_OK) std::abort();
  }
  {
    CComPtr<IStorage> reopened;
    if (StgOpenStorage(path, STGM_READ | STGM_SHARE_EXCLUSIVE, &reopened) != S_OK) std::abort();
    CBurnProject again;
    again.SetKind(kBurnKindData, "");
    if (again.GetRootNode()->Load(reopened) != S_OK) std::abort();
    // Sizing clears the nodes' dirty bits, which the stream holds.
    again.GetSizeInSectors(1);
    again.SplitAcrossDiscs(703, nullptr, nullptr);
    CheckSame(project.GetRootNode(), again.GetRootNode(), 0);
  }
  std::filesystem::remove(path);
  return 0;
}
