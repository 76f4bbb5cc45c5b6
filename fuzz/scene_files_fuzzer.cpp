// The scene files of a video: the input holds an index file (idx0000.cfg)
// and a scene picture file (scene0000.tlb). Its first two bytes give the
// index file's length (little-endian, cut to what follows); the rest after
// the index is the picture file (none when empty). The manager opens the
// video: a damaged index must be refused with EMyUserDataError; an index
// that loads is walked with every picture read, saved, loaded again (same
// scenes, same bytes), then merged, committed and cut down.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "fuzz/misc_fuzz_seeds.h"
#include "imaging/core/my_error.h"
#include "imaging/model/image_buffer.h"
#include "library/scenes/scene_manager.h"

namespace {

namespace fs = std::filesystem;
using corvala::fuzz::ScratchDir;
using corvala::fuzz::SeedBytes;

// Walks every scene with its picture; the number of scenes seen.
int WalkScenes(CSceneManager& scenes) {
  int seen = 0;
  const int count = scenes.GetSceneCount(-1);
  for (int i = 0; i < count; ++i) {
    if (scenes.GetScene(-1, i, true) == nullptr) std::abort();
    ++seen;
    const int subCount = scenes.GetSceneCount(i);
    for (int k = 0; k < subCount; ++k) {
      CVideoScene* scene = scenes.GetScene(i, k, true);
      if (scene == nullptr) std::abort();
      if (scene->m_picture && (scene->m_picture->GetWidth() <= 0 || scene->m_picture->GetHeight() <= 0)) std::abort();
      ++seen;
    }
    if (scenes.GetScene(i, subCount, false) != nullptr) std::abort();
  }
  if (scenes.GetScene(-1, count, false) != nullptr) std::abort();
  return seen;
}

void Run(const fs::path& folder) {
  CSceneManager scenes(folder.string());
  try {
    scenes.OpenVideo(0);
  } catch (const EMyUserDataError& error) {
    if (error.GetMessage() == nullptr || scenes.GetOpenVideo() != -1) std::abort();
    return;
  }
  const int seen = WalkScenes(scenes);
  if (!scenes.SaveIndex()) std::abort();
  const SeedBytes saved = corvala::fuzz::ReadFileBytes(folder / "idx0000.cfg");
  {
    CSceneManager again(folder.string());
    again.OpenVideo(0);
    if (again.GetSceneCount(-1) != scenes.GetSceneCount(-1) || WalkScenes(again) != seen) std::abort();
    if (!again.SaveIndex() || corvala::fuzz::ReadFileBytes(folder / "idx0000.cfg") != saved) std::abort();
  }
  const int count = scenes.GetSceneCount(-1);
  if (count >= 2) {
    // A merge whose length would not fit is refused and changes nothing.
    const bool merged = scenes.MergeScenes(0, 2);
    if (scenes.GetSceneCount(-1) != (merged ? count - 1 : count)) std::abort();
    scenes.SplitScene(std::string(), -1, 0, 1);
    scenes.SetSceneEnd(-1, 0, INT32_MAX);
  }
  if (count >= 1) {
    auto picture = std::make_unique<CImageBuffer>(4, 4, 24);
    picture->Clear();
    scenes.ReplaceScenePicture(0, *picture, 0);
    CImageHolder sub(0, 10, std::make_unique<CImageBuffer>(2, 2, 24));
    scenes.InsertScene(0, sub);
    scenes.CommitPictures(0);
    scenes.RemoveScene(scenes.GetSceneCount(-1) - 1);
  }
  scenes.Close(true);
}

void MakeSeeds(const std::function<void(const std::string&, const SeedBytes&)>& add) {
  const fs::path folder = ScratchDir() / "seeds";
  const int layouts[3][2] = {{1, 0}, {3, 2}, {2, 5}};  // top-level scenes, sub-scenes of the first
  int n = 0;
  for (const auto& layout : layouts) {
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder);
    {
      CSceneManager scenes(folder.string());
      scenes.OpenVideo(0);
      for (int i = 0; i < layout[0]; ++i) {
        auto picture = std::make_unique<CImageBuffer>(4 + i, 3, 24);
        picture->Clear();
        CImageHolder holder(i * 1000, 1000, std::move(picture));
        scenes.InsertScene(-1, holder);
      }
      for (int k = 0; k < layout[1]; ++k) {
        CImageHolder holder(k * 100, 100, std::make_unique<CImageBuffer>(2, 2, 32));
        scenes.InsertScene(0, holder);
      }
      scenes.CommitPictures(0);
    }
    const SeedBytes index = corvala::fuzz::ReadFileBytes(folder / "idx0000.cfg");
    const SeedBytes pictures = corvala::fuzz::ReadFileBytes(folder / "scene0000.tlb");
    SeedBytes bytes{static_cast<std::uint8_t>(index.size() & 0xFF), static_cast<std::uint8_t>(index.size() >> 8)};
    bytes.insert(bytes.end(), index.begin(), index.end());
    bytes.insert(bytes.end(), pictures.begin(), pictures.end());
    add("seed_" + std::to_string(n++), bytes);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  corvala::fuzz::SeedEmptyCorpus(*argc, *argv, MakeSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::size_t indexBytes = data[0] | (static_cast<std::size_t>(data[1]) << 8);
  if (indexBytes > size - 2) indexBytes = size - 2;
  const fs::path folder = ScratchDir() / "input";
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(folder);
  if (!corvala::fuzz::WriteFileBytes(folder / "idx0000.cfg", data + 2, indexBytes)) std::abort();
  const std::size_t pictureBytes = size - 2 - indexBytes;
  if (pictureBytes > 0 &&
      !corvala::fuzz::WriteFileBytes(folder / "scene0000.tlb", data + 2 + indexBytes, pictureBytes))
    std::abort();
  Run(folder);
  return 0;
}
