// Saved project trees: the input is opened as a compound file in memory
// and loaded into a data project's root. A damaged file or stream must be
// refused or loaded in part, never crash; what loaded must be a sound tree
// (indexes and parents agree) that sizes and spans without fault.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

#include "burning/project/burn_project.h"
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
  return 0;
}
