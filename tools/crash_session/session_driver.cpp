#include "tools/crash_session/session_driver.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "imaging/core/my_error.h"
#include "imaging/model/image_buffer.h"
#include "library/default_field_table.h"
#include "library/items/image_holder.h"
#include "library/media_library.h"
#include "library/scenes/scene_manager.h"
#include "library/storage/album_list.h"
#include "library/storage/media_record.h"
#include "library/storage/media_table.h"
#include "library/storage/tag_table.h"
#include "library/tree/media_tree.h"
#include "tools/crash_session/crash_log.h"
#include "tools/crash_session/library_digest.h"
#include "tools/crash_session/scene_pictures.h"

namespace fs = std::filesystem;

namespace {

// Removal lists longer than this make the library compact its caches.
constexpr int kCompactingRemoval = 51;
// Bounds of the scene lists the driver grows.
constexpr int kMaxTopScenes = 24;
constexpr int kMaxSubScenes = 4;
// Names of the user fields a built library has.
constexpr const char* kUserFields[] = {"Event", "Project"};
// Values the driver makes carry this prefix; only those are deleted again.
constexpr char kMadePrefix[] = "T";
constexpr char kMadeFieldPrefix[] = "Field ";

bool HasPrefix(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

}  // namespace

CSessionDriver::CSessionDriver(std::string libraryFolder, const CCrashFolder& media, std::uint64_t seed,
                               CCrashLog& log, Mode mode)
    : m_libraryFolder(std::move(libraryFolder)), m_media(media), m_seed(seed), m_log(log), m_mode(mode),
      m_random(seed * 0x9E3779B97F4A7C15ULL + 1) {}

CSessionDriver::~CSessionDriver() = default;

int CSessionDriver::Random(int low, int high) {
  if (high <= low) return low;
  return std::uniform_int_distribution<int>(low, high)(m_random);
}

std::string CSessionDriver::Digest() {
  const std::string text = LibraryDigestText(*m_library, m_library->GetSceneManager(0));
  const std::string digest = DigestOf(text);
  // For looking into a classification: the text of every digest logged.
  if (const char* dump = std::getenv("CRASH_DIGEST_DUMP")) std::ofstream(std::string(dump) + "." + digest) << text;
  return digest;
}

bool CSessionDriver::Start() {
  m_library = MakeCrashLibrary(m_libraryFolder);
  try {
    if (m_library->Open() != 1) {
      std::cerr << "the library in " << m_libraryFolder << " cannot be opened\n";
      return false;
    }
  } catch (const EMyUserDataError& error) {
    // Recovered (restored or reset): the session goes on from there.
    std::cerr << "the library was recovered (" << error.GetCode() << ")\n";
  }
  m_library->SetProgressCallback([this](int phase, int, int) {
    // After the records of a removal list went, before the caches are
    // compacted and the files saved.
    if (phase == 4 && m_removing) {
      m_removalDigest = Digest();
      m_log.Pending(m_removalDigest);
    }
    return 1;
  });
  ScanPool();
  m_targetRecords = m_library->GetMediaTable()->GetCount();
  // The size the library was built with, which the session keeps it near.
  std::ifstream(m_media.m_root + "/library.count") >> m_targetRecords;
  // The state the session starts from: what it opened, saved first when
  // the open changed it.
  if (m_library->IsModified()) {
    Commit();
  } else {
    m_log.Committed(Digest());
  }
  // Kill trials end sessions early, and a removal list commits sooner than
  // a large add: a library that shrank well below its size is filled up
  // again before the session reports that it is ready.
  const int records = m_library->GetMediaTable()->GetCount();
  if (m_mode == Mode::kKill && records < m_targetRecords * 4 / 5) TopUp(m_targetRecords - records);
  return true;
}

void CSessionDriver::TopUp(int count) {
  std::vector<CMediaLibrary::CAddMediaArgs> list;
  std::shuffle(m_picturePool.begin(), m_picturePool.end(), m_random);
  while (static_cast<int>(list.size()) < count && !m_picturePool.empty()) {
    CMediaLibrary::CAddMediaArgs args;
    args.path = m_picturePool.back();
    m_picturePool.pop_back();
    list.push_back(args);
  }
  if (list.empty()) return;
  m_library->AddMediaList(list);
  Commit();
}

void CSessionDriver::ScanPool() {
  // One hold of the table lock for the many look-ups.
  CMediaLibrary::CTableLock lock(*m_library);
  m_picturePool.clear();
  m_videoPool.clear();
  std::error_code error;
  for (const char* folder : {"pool", "video"}) {
    const fs::path root = fs::path(m_media.m_root) / "media" / folder;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
      if (!it->is_regular_file(error)) continue;
      const std::string path = it->path().string();
      if (m_library->FindMedia(path) >= 0) continue;
      (std::strcmp(folder, "pool") == 0 ? m_picturePool : m_videoPool).push_back(path);
    }
  }
  std::sort(m_picturePool.begin(), m_picturePool.end());
  std::sort(m_videoPool.begin(), m_videoPool.end());
  m_committedVideos.clear();
  const CMediaTable& table = *m_library->GetMediaTable();
  for (int i = 0; i < table.GetRecordCount(); ++i) {
    const CMediaRecord* record = table.GetRecord(i);
    if (record != nullptr && record->m_valid && record->m_kind == kMediaKindVideo) m_committedVideos.push_back(i);
  }
}

std::vector<int> CSessionDriver::ValidRecords(bool picturesOnly) const {
  std::vector<int> records;
  const CMediaTable& table = *m_library->GetMediaTable();
  for (int i = 0; i < table.GetRecordCount(); ++i) {
    const CMediaRecord* record = table.GetRecord(i);
    if (record == nullptr || !record->m_valid) continue;
    if (picturesOnly && record->m_kind != kMediaKindPicture) continue;
    records.push_back(i);
  }
  return records;
}

std::vector<int> CSessionDriver::PickRecords(int count, bool picturesOnly) {
  std::vector<int> records = ValidRecords(picturesOnly);
  std::shuffle(records.begin(), records.end(), m_random);
  if (static_cast<int>(records.size()) > count) records.resize(static_cast<std::size_t>(count));
  return records;
}

int CSessionDriver::PickField() {
  const CTagTable& tags = *m_library->GetTagTable();
  std::vector<int> fields = {tags.GetFieldIndexBySlot(kSlotPeople), tags.GetFieldIndexBySlot(kSlotLocation)};
  for (const char* name : kUserFields) fields.push_back(tags.FindFieldByName(name));
  for (int f = 0; f < tags.GetFieldSlotCount(); ++f) {
    const CTagField* field = tags.GetField(f);
    if (field != nullptr && HasPrefix(field->m_name, kMadeFieldPrefix)) fields.push_back(f);
  }
  fields.erase(std::remove_if(fields.begin(), fields.end(), [&](int f) { return tags.GetField(f) == nullptr; }),
               fields.end());
  if (fields.empty()) return -1;
  return fields[static_cast<std::size_t>(Random(0, static_cast<int>(fields.size()) - 1))];
}

int CSessionDriver::PickValue(int field) {
  const CTagField* tagField = m_library->GetTagTable()->GetField(field);
  if (tagField == nullptr) return -1;
  std::vector<int> values;
  for (int v = 0; v < tagField->GetValueSlotCount(); ++v) {
    if (tagField->GetValue(v) != nullptr) values.push_back(v);
  }
  if (values.empty()) return -1;
  return values[static_cast<std::size_t>(Random(0, static_cast<int>(values.size()) - 1))];
}

// ---- transactions -------------------------------------------------------------------

int CSessionDriver::Run(int limit) {
  for (int done = 0; limit == 0 || done < limit; ++done) {
    Transaction();
    if (m_mode == Mode::kFill) {
      if (m_failedInRow >= 3) return 0;
      // A disk that never fills: the sweep learns nothing from this run.
      if (done >= 5000 && m_failures == 0) return 3;
    }
  }
  return 0;
}

void CSessionDriver::Transaction() {
  const int records = m_library->GetMediaTable()->GetCount();
  const bool fill = m_mode == Mode::kFill;
  // A removal list is saved by the library itself: a transaction alone.
  if (!fill && records > 2 * kCompactingRemoval && Random(0, 99) < (records > m_targetRecords ? 14 : 6)) {
    RemoveList();
    return;
  }
  const int changes = Random(1, 4);
  for (int c = 0; c < changes; ++c) {
    const int pick = Random(0, 99);
    if (fill) {
      if (pick < 45) {
        AddSome(Random(10, 40));
      } else if (pick < 65) {
        ChangeTags();
      } else if (pick < 80) {
        RebuildLargeThumbnails(Random(2, 10));
      } else if (pick < 90) {
        ChangeScenes(c == 0);
      } else {
        ChangeAlbums();
      }
      continue;
    }
    if (pick < 26) {
      ChangeTags();
    } else if (pick < 38) {
      AddSome(records < m_targetRecords ? Random(20, 120) : Random(1, 5));
    } else if (pick < 47) {
      RemoveSome(Random(1, 5));
    } else if (pick < 54) {
      RenameSome(Random(1, 3));
    } else if (pick < 61) {
      ChangeAlbums();
    } else if (pick < 64) {
      Regroup();
    } else if (pick < 67) {
      ChangeFields();
    } else if (pick < 80) {
      RebuildLargeThumbnails(Random(1, 3));
    } else {
      ChangeScenes(c == 0);
    }
  }
  Commit();
}

void CSessionDriver::Commit() {
  // Every flush writes every file of the library.
  m_library->SetModified();
  const std::string digest = Digest();
  m_log.Pending(digest);
  CSceneManager& scenes = *m_library->GetSceneManager(0);
  if (m_scenesChanged && scenes.GetOpenVideo() >= 0) {
    scenes.CommitPictures(m_pendingSceneList >= 0 ? m_pendingSceneList : -1);
  }
  m_scenesChanged = false;
  m_pendingSceneList = kNoSceneList;
  const bool saved = m_library->Flush();
  if (saved) {
    m_log.Committed(digest);
    m_failedInRow = 0;
    ScanPool();
  } else {
    m_log.Failed();
    ++m_failedInRow;
    ++m_failures;
  }
}

void CSessionDriver::RemoveList() {
  // Never every record: a list naming all of them clears the library
  // without the progress report the log takes its state from.
  const int valid = static_cast<int>(ValidRecords(false).size());
  std::vector<int> ids = PickRecords(std::min(Random(kCompactingRemoval, 3 * kCompactingRemoval), valid - 1), false);
  m_removing = true;
  m_removalDigest.clear();
  m_library->RemoveMediaList(ids.data(), static_cast<int>(ids.size()), false, true);
  m_removing = false;
  if (m_removalDigest.empty()) return;
  // The library saved the removal itself; a save that failed leaves it
  // changed.
  if (!m_library->IsModified()) {
    m_log.Committed(m_removalDigest);
    m_failedInRow = 0;
    ScanPool();
  } else {
    m_log.Failed();
    ++m_failedInRow;
    ++m_failures;
  }
}

// ---- single changes ---------------------------------------------------------------

void CSessionDriver::AddSome(int count) {
  std::vector<CMediaLibrary::CAddMediaArgs> list;
  if (m_mode == Mode::kFill) {
    // A copied library grows by adding its own pictures again.
    for (int record : PickRecords(count, true)) {
      CMediaLibrary::CAddMediaArgs args;
      args.path = *m_library->GetMediaPath(record);
      args.force = true;
      list.push_back(args);
    }
  } else {
    std::shuffle(m_picturePool.begin(), m_picturePool.end(), m_random);
    for (int i = 0; i < count && !m_picturePool.empty(); ++i) {
      CMediaLibrary::CAddMediaArgs args;
      args.path = m_picturePool.back();
      m_picturePool.pop_back();
      list.push_back(args);
    }
    // Videos come back now and then (their scene lists start empty).
    if (!m_videoPool.empty() && Random(0, 3) == 0) {
      CMediaLibrary::CAddMediaArgs args;
      args.path = m_videoPool.back();
      m_videoPool.pop_back();
      list.push_back(args);
    }
  }
  if (list.empty()) return;
  const std::vector<int> added =
      list.size() > 8 ? m_library->AddMediaList(list, 2) : [&] {
        std::vector<int> results;
        for (const auto& args : list) results.push_back(m_library->AddMedia(args));
        return results;
      }();
  const int field = PickField();
  for (int index : added) {
    if (index < 0) continue;
    if (field >= 0 && Random(0, 1) == 0) m_library->SetFieldValue(index, field, PickValue(field), nullptr);
    if (m_mode == Mode::kFill) m_library->RebuildThumbnails(index);
  }
}

void CSessionDriver::RemoveSome(int count) {
  std::vector<int> ids = PickRecords(count, false);
  // Now and then a video, whose scene files go with it.
  if (!m_committedVideos.empty() && Random(0, 19) == 0) {
    ids.push_back(m_committedVideos[static_cast<std::size_t>(Random(0, static_cast<int>(m_committedVideos.size()) - 1))]);
  }
  for (int id : ids) {
    if (m_library->GetMediaPath(id) == nullptr) continue;
    if (GetOpenSceneVideo() == id) {
      m_scenesChanged = false;
      m_pendingSceneList = kNoSceneList;
    }
    m_library->RemoveMedia(id, true, false);
  }
}

void CSessionDriver::RenameSome(int count) {
  for (int id : PickRecords(count, true)) {
    const std::string* path = m_library->GetMediaPath(id);
    if (path == nullptr) continue;
    const fs::path old(*path);
    const std::string renamed =
        (old.parent_path() / ("r" + std::to_string(m_seed) + "_" + std::to_string(++m_counter) + ".jpg")).string();
    m_library->RenameMediaFile(id, renamed, true);
  }
}

void CSessionDriver::ChangeTags() {
  const int field = PickField();
  if (field < 0) return;
  CTagTable& tags = *m_library->GetTagTable();
  const CTagField* tagField = tags.GetField(field);
  int value = -1;
  const int choice = Random(0, 9);
  if (choice < 5 || tagField->GetValueCount() == 0) {
    // A new value (below another now and then), given to many records: a
    // save that keeps the records but not the tag table shows.
    const int parent = Random(0, 2) == 0 ? PickValue(field) : -1;
    value = m_library->AddTagValue(field, parent, -1,
                                   std::string(kMadePrefix) + std::to_string(m_seed) + "-" + std::to_string(++m_counter));
  } else if (choice < 7) {
    // A made value goes (its records lose it), when there is one.
    std::vector<int> made;
    for (int v = 0; v < tagField->GetValueSlotCount(); ++v) {
      const CTagValue* tag = tagField->GetValue(v);
      if (tag != nullptr && HasPrefix(tag->m_name, kMadePrefix)) made.push_back(v);
    }
    if (!made.empty()) {
      m_library->DeleteTagValue(field, made[static_cast<std::size_t>(Random(0, static_cast<int>(made.size()) - 1))]);
    }
    value = PickValue(field);
  } else {
    value = PickValue(field);
  }
  if (value < 0) return;
  for (int id : PickRecords(Random(5, 150), false)) m_library->SetFieldValue(id, field, value, nullptr);
}

void CSessionDriver::ChangeFields() {
  CTagTable& tags = *m_library->GetTagTable();
  std::vector<int> made;
  for (int f = 0; f < tags.GetFieldSlotCount(); ++f) {
    const CTagField* field = tags.GetField(f);
    if (field != nullptr && HasPrefix(field->m_name, kMadeFieldPrefix)) made.push_back(f);
  }
  if (made.size() >= 3 || (!made.empty() && Random(0, 1) == 0)) {
    m_library->DeleteField(made[static_cast<std::size_t>(Random(0, static_cast<int>(made.size()) - 1))]);
    return;
  }
  const int field = m_library->AddField(kMadeFieldPrefix + std::to_string(m_seed) + "-" + std::to_string(++m_counter),
                                        kUserFieldFlags);
  if (field < 0) return;
  for (int v = 0; v < 3; ++v) {
    const int value = m_library->AddTagValue(field, -1, -1, std::string(kMadePrefix) + "field value " + std::to_string(v));
    if (value < 0) continue;
    for (int id : PickRecords(Random(10, 80), false)) m_library->SetFieldValue(id, field, value, nullptr);
  }
}

void CSessionDriver::ChangeAlbums() {
  CMediaTree& tree = *m_library->GetMediaTree();
  std::vector<int> nodes;
  for (int n = 0; n < tree.GetNodeSlotCount(); ++n) {
    if (tree.GetNode(n) != nullptr) nodes.push_back(n);
  }
  if (nodes.empty()) return;
  CMediaLibrary::CTableLock lock(*m_library);
  for (int i = Random(1, 5); i > 0; --i) {
    const int node = nodes[static_cast<std::size_t>(Random(0, static_cast<int>(nodes.size()) - 1))];
    m_library->GetAlbumList()->SetState(tree.GetNodeKey(node), Random(0, 1000), Random(0, 1000), Random(-1, 3));
  }
  m_library->SetModified();
}

void CSessionDriver::Regroup() {
  const int field = PickField();
  if (field >= 0) m_library->RegroupTree(0, field);
}

void CSessionDriver::RebuildLargeThumbnails(int count) {
  // Each rebuild replaces the small and the large thumbnail: the old slots
  // are deleted, and a file with many deleted slots is rewritten.
  for (int id : PickRecords(count, true)) m_library->RebuildThumbnails(id);
}

int CSessionDriver::GetOpenSceneVideo() const {
  return m_library->GetSceneManager(0)->GetOpenVideo();
}

void CSessionDriver::ChangeScenes(bool first) {
  CSceneManager& scenes = *m_library->GetSceneManager(0);
  const CMediaTable& table = *m_library->GetMediaTable();
  std::vector<int> videos;
  for (int video : m_committedVideos) {
    const CMediaRecord* record = table.GetRecord(video);
    if (record != nullptr && record->m_valid && record->m_kind == kMediaKindVideo) videos.push_back(video);
  }
  if (videos.empty()) return;
  const int open = scenes.GetOpenVideo();
  const bool openUsable = std::find(videos.begin(), videos.end(), open) != videos.end();
  // Another video only when the open one has nothing waiting.
  if (!openUsable || (!m_scenesChanged && Random(0, 2) == 0)) {
    if (m_scenesChanged && openUsable) return;
    m_scenesChanged = false;
    m_pendingSceneList = kNoSceneList;
    const int video = videos[static_cast<std::size_t>(Random(0, static_cast<int>(videos.size()) - 1))];
    try {
      if (scenes.OpenVideo(video) != 1) return;
    } catch (const EMyError&) {
      return;
    }
  }
  const int tops = scenes.GetSceneCount(-1);
  const int choice = Random(0, 9);
  if (first && !m_scenesChanged && tops > 0 && choice < 3) {
    // A new picture for a scene that has one: the scene list stays as it
    // was, and the index names the new picture at once.
    const int index = Random(0, tops - 1);
    const CVideoScene* scene = scenes.GetScene(-1, index, false);
    if (scene != nullptr && scene->m_thumbnailId >= 0) {
      auto picture = MakeScenePicture(++m_counter);
      scenes.ReplaceScenePicture(index, *picture, Random(0, 500));
    }
    return;
  }
  if (tops > 0 && choice < 6) {
    const int parent = Random(0, tops - 1);
    if (m_pendingSceneList != kNoSceneList && m_pendingSceneList != parent) return;
    if (scenes.GetSceneCount(parent) >= kMaxSubScenes) return;
    const CVideoScene* top = scenes.GetScene(-1, parent, false);
    CImageHolder sub(top->m_start + Random(0, 400), Random(100, 900), MakeScenePicture(++m_counter));
    if (scenes.InsertScene(parent, sub) >= 0) {
      m_scenesChanged = true;
      m_pendingSceneList = parent;
    }
    return;
  }
  // Changes of the top scenes may move them: none while a sub-scene list
  // waits, whose parent is known by its index.
  if (m_pendingSceneList >= 0) return;
  if (tops > 0 && choice < 8) {
    const int index = Random(0, tops - 1);
    const CVideoScene* scene = scenes.GetScene(-1, index, false);
    if (scenes.SetSceneEnd(-1, index, scene->m_start + Random(500, 3000))) m_scenesChanged = true;
    return;
  }
  if (tops >= kMaxTopScenes) return;
  const CVideoScene* last = tops > 0 ? scenes.GetScene(-1, tops - 1, false) : nullptr;
  const int start = last != nullptr ? last->m_start + last->m_length : 0;
  CImageHolder scene(start, Random(1000, 4000), MakeScenePicture(++m_counter));
  if (scenes.InsertScene(-1, scene) >= 0) {
    m_scenesChanged = true;
    m_pendingSceneList = -1;
  }
}
