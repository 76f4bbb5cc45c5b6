// The media library's files: the input (after its first byte, which picks
// the kind) is written as Media.hmd, Tag.tab, Active.abm, Age.cfg,
// Collection.cfg or a thumbnail file and loaded by its reader. A damaged file must be refused
// with EMyUserDataError (or a false/0 result); a file that loads is saved
// and must load again and save to the same bytes. A Media.hmd is also
// loaded as a recovery salvages it: the records read before the damage
// (all of a whole file) save and load again. Thumbnail files are read
// slot by slot through a cache.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "fuzz/misc_fuzz_seeds.h"
#include "imaging/core/my_error.h"
#include "imaging/model/image_buffer.h"
#include "library/storage/age_list.h"
#include "library/storage/album_list.h"
#include "library/storage/collection_config.h"
#include "library/storage/default_fields.h"
#include "library/storage/media_table.h"
#include "library/storage/tag_table.h"
#include "library/storage/thumbnail_cache.h"
#include "library/storage/thumbnail_payloads.h"

namespace {

namespace fs = std::filesystem;
using corvala::fuzz::ScratchDir;
using corvala::fuzz::SeedBytes;

enum Kind : std::uint8_t { kMedia, kTags, kAlbum, kAge, kThumbs, kCollections, kKinds };

const char* FileName(int kind) {
  switch (kind) {
    case kMedia:
      return "Media.hmd";
    case kTags:
      return "Tag.tab";
    case kAlbum:
      return "Active.abm";
    case kAge:
      return "Age.cfg";
    case kCollections:
      return "Collection.cfg";
    default:
      return "Thumbnail/thumb00000.tlb";
  }
}

// What a recovery keeps of a damaged table: the records read whole before
// the damage, which must save and load again as they are.
void RunSalvage(const std::string& path) {
  CMediaTable salvaged(path, nullptr);
  const int kept = salvaged.LoadReadable();
  if (kept != salvaged.GetCount()) std::abort();
  if (!salvaged.Save()) return;
  CMediaTable again(path, nullptr);
  if (again.Load() != 1 || again.GetCount() != kept) std::abort();
}

void RunMedia(const std::string& path) {
  CMediaTable table(path, nullptr);
  try {
    if (table.Load() != 1) return;
  } catch (const EMyUserDataError&) {
    RunSalvage(path);
    return;
  }
  {
    // A file that loads whole keeps every record when salvaged.
    CMediaTable salvaged(path, nullptr);
    if (salvaged.LoadReadable() != table.GetCount()) std::abort();
  }
  table.Save();
  const auto first = corvala::fuzz::ReadFileBytes(path);
  CMediaTable again(path, nullptr);
  if (again.Load() != 1 || again.GetRecordCount() != table.GetRecordCount()) std::abort();
  again.Save();
  if (corvala::fuzz::ReadFileBytes(path) != first) std::abort();
}

void RunTags(const std::string& path) {
  CTagTable tags(path);
  try {
    if (tags.Load() != 1) return;
  } catch (const EMyUserDataError&) {
    return;
  }
  // Walk every field's forest and edit it a little.
  for (int f = 0; f < tags.GetFieldSlotCount(); ++f) {
    if (tags.GetField(f) == nullptr) continue;
    for (int n = 0; tags.GetNthChild(f, -1, n) >= 0 && n < 64; ++n) {
    }
    bool changed = false;
    tags.AddFolderPath(f, "C:\\A\\B", '\\', &changed);
  }
  tags.Save();
  const auto first = corvala::fuzz::ReadFileBytes(path);
  CTagTable again(path);
  if (again.Load() != 1) std::abort();
  again.Save();
  if (corvala::fuzz::ReadFileBytes(path) != first) std::abort();
}

void RunAlbum(const std::string& path) {
  CAlbumList list(path);
  if (!list.Load()) return;
  list.Save();
  CAlbumList again(path);
  if (!again.Load() || again.GetCount() != list.GetCount()) std::abort();
}

void RunAge(const std::string& path) {
  CAgeList list(path);
  const int count = list.Load();
  if (count <= 0) return;
  list.Save();
  CAgeList again(path);
  if (again.Load() != count) std::abort();
}

void RunCollections(const std::string& path) {
  CCollectionConfig config;
  config.Load(path, nullptr, nullptr);
  if (config.GetCount() > kMaxCollections) std::abort();
  for (int i = 0; i < config.GetCount(); ++i) {
    const CCollectionRecord* record = config.GetCollection(i);
    if (record == nullptr || record->m_levelCount < 0 || record->m_levelCount >= kMaxCollectionLevels) std::abort();
  }
}

void RunThumbs(const fs::path& folder) {
  CThumbnailCache cache(folder.string(), true, true, 9, false);
  for (int id = 0; id < 16; ++id) {
    CSmallThumbnailPayload small;
    cache.Get(id, small);
    CThumbnailJpegIO large;
    cache.Get(id, large);
  }
  cache.Delete(0);
  cache.Compact();
}

void MakeSeeds(const std::function<void(const std::string&, const SeedBytes&)>& add) {
  const fs::path folder = ScratchDir() / "seeds";
  fs::create_directories(folder / "Thumbnail");
  auto addFile = [&](int kind, const fs::path& path) {
    SeedBytes bytes = corvala::fuzz::ReadFileBytes(path);
    bytes.insert(bytes.begin(), static_cast<std::uint8_t>(kind));
    add(std::string("seed_") + std::to_string(kind), bytes);
  };
  {
    CMediaTable table((folder / "Media.hmd").string(), nullptr);
    for (int f = 0; f < 3; ++f) table.AddColumn(f);
    CMediaFileInfo info("/a/b.jpg");
    info.m_caption = "caption";
    table.AddRecord(0, info, nullptr);
    table.AddRecord(1, CMediaFileInfo("/a/c.mpg"), nullptr);
    table.Save();
    addFile(kMedia, folder / "Media.hmd");
  }
  {
    CTagTable tags((folder / "Tag.tab").string());
    CreateDefaultFields(tags);
    tags.Save();
    addFile(kTags, folder / "Tag.tab");
  }
  {
    CAlbumList list((folder / "Active.abm").string());
    list.SetState({{5, 12}, {264, 3}}, 7, 9, 2);
    list.Save();
    addFile(kAlbum, folder / "Active.abm");
  }
  {
    CAgeList list((folder / "Age.cfg").string());
    list.Add("Ann", SYSTEMTIME{2004, 1, 6, 31, 0, 0, 0, 0});
    list.Save();
    addFile(kAge, folder / "Age.cfg");
  }
  {
    CThumbnailCache cache((folder / "Thumbnail").string(), true, true, 9, false);
    CSmallThumbnailPayload small;
    small.m_image = std::make_unique<CImageBuffer>(4, 3, 24);
    static_cast<CImageBuffer*>(small.m_image.get())->Clear();
    small.m_features = CSmallThumbnailPayload::Features{};
    cache.Put(small);
    cache.Close();
    addFile(kThumbs, folder / "Thumbnail" / "thumb00000.tlb");
  }
  {
    const std::string text =
        "[Default]\nCollectionNumber=2\n[Collection0]\nName=By year\nLevels=2\nUserDefine=1\nField1=3\n"
        "Field2=5\n[Collection1]\nName=People\nLevels=1\nField1=7\n";
    SeedBytes bytes(text.begin(), text.end());
    bytes.insert(bytes.begin(), static_cast<std::uint8_t>(kCollections));
    add("seed_collections", bytes);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  corvala::fuzz::SeedEmptyCorpus(*argc, *argv, MakeSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int kind = data[0] % kKinds;
  const fs::path folder = ScratchDir() / "input";
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(folder / "Thumbnail");
  const fs::path path = folder / FileName(kind);
  if (!corvala::fuzz::WriteFileBytes(path, data + 1, size - 1)) std::abort();
  switch (kind) {
    case kMedia:
      RunMedia(path.string());
      break;
    case kTags:
      RunTags(path.string());
      break;
    case kAlbum:
      RunAlbum(path.string());
      break;
    case kAge:
      RunAge(path.string());
      break;
    case kCollections:
      RunCollections(path.string());
      break;
    default:
      RunThumbs(folder / "Thumbnail");
      break;
  }
  return 0;
}
