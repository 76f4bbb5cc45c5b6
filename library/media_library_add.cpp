// The library object's write path: adding media (one at a time; a list
// decoded on worker threads is in media_library_add_list.cpp), batches,
// removals, refreshing a record from its file, and the small and large
// thumbnails of a record.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>
#include <system_error>
#include <thread>

#include "imaging/core/my_error.h"
#include "imaging/core/stream.h"
#include "imaging/model/image_buffer.h"
#include "imaging/pixels/blit.h"
#include "imaging/pixels/rgb24_copy.h"
#include "platform/win/trace_file.h"
#include "library/default_field_table.h"
#include "library/items/media_item.h"
#include "library/items/media_item_factory.h"
#include "library/media_library.h"
#include "library/media_library_prepared_add.h"
#include "library/recognition/face_index.h"
#include "library/scenes/scene_manager.h"
#include "library/storage/media_file_info.h"
#include "library/storage/media_record.h"
#include "library/storage/media_table.h"
#include "library/storage/tag_table.h"
#include "library/storage/thumbnail_cache.h"
#include "library/storage/thumbnail_payloads.h"
#include "platform/win/clock.h"
#include "platform/win/profile.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSmallThumbnailSide = 96;
constexpr int kRebuildSide = 512;
constexpr int kLargeRenderWidth = CMediaLibrary::kLargeThumbnailWidth;
constexpr int kLargeRenderHeight = CMediaLibrary::kLargeThumbnailHeight;
constexpr int kBatchWaitMs = 400;
constexpr int kBatchWaits = 10;
constexpr int kCompactionThreshold = 50;

// A copy of a picture fitted into side x side as a 24-bit memory image (a
// planar YUV picture is converted).
std::unique_ptr<CBaseImage> FittedCopy(CBaseImage& picture, int side) {
  std::unique_ptr<CBaseImage> fitted = ResizeImage(picture, side, side, false);
  if (!fitted) return nullptr;
  if (fitted->GetFormat() == 0 && fitted->GetBitsPerPixel() >= 24) return fitted;
  // Planar pictures (the face analysis's) through their colour conversion:
  // a blit would take their planes for pixels.
  if (fitted->GetFormat() == kImageFormatYuvMemory) return CopyAsRgb24(*fitted);
  auto rgb = std::make_unique<CImageBuffer>(fitted->GetWidth(), fitted->GetHeight(), 24);
  if (BlitImage(*rgb, nullptr, *fitted, nullptr) == 0) return nullptr;
  return rgb;
}

// The picture fitted into the box the views draw, in the picture's own
// depth (a planar YUV picture becomes 24-bit); null when it fits already.
std::unique_ptr<CBaseImage> FittedToLargeBox(CBaseImage& picture) {
  if (picture.GetWidth() <= kLargeRenderWidth && picture.GetHeight() <= kLargeRenderHeight) return nullptr;
  std::unique_ptr<CBaseImage> fitted = ResizeImage(picture, kLargeRenderWidth, kLargeRenderHeight, false);
  if (!fitted) return nullptr;
  if (fitted->GetFormat() == 0) return fitted;
  if (fitted->GetFormat() == kImageFormatYuvMemory) return CopyAsRgb24(*fitted);
  auto rgb = std::make_unique<CImageBuffer>(fitted->GetWidth(), fitted->GetHeight(),
                                            picture.GetBitsPerPixel() >= 32 ? 32 : 24);
  if (BlitImage(*rgb, nullptr, *fitted, nullptr) == 0) return nullptr;
  return rgb;
}

// The large thumbnail payload of a picture as the large cache stores it
// (the JPEG encoding is the costly part); null when nothing was written.
std::unique_ptr<CWrittenPayload> WriteLargePayload(CBaseImage& picture) {
  CThumbnailJpegIO payload;
  // The payload borrows the picture for the write.
  payload.m_image.reset(&picture);
  auto written = std::make_unique<CWrittenPayload>();
  bool ok = false;
  try {
    ok = written->WriteFrom(payload);
  } catch (...) {
    (void)payload.m_image.release();
    throw;
  }
  (void)payload.m_image.release();
  return ok ? std::move(written) : nullptr;
}

// The thumbnails of an add as the caches store them: with keepLarge the
// item's picture becomes the large thumbnail and the item keeps a copy
// fitted into 96 x 96 as its small one.
void WriteAddThumbnails(CMediaItem& item, bool keepLarge, std::unique_ptr<CWrittenPayload>& small,
                        std::unique_ptr<CWrittenPayload>& large) {
  if (keepLarge && item.GetThumbnail() != nullptr) {
    std::unique_ptr<CBaseImage> picture = item.TakeThumbnail();
    item.SetThumbnail(FittedCopy(*picture, kSmallThumbnailSide));
    large = WriteLargePayload(*picture);
  }
  if (item.GetThumbnail() != nullptr) {
    auto written = std::make_unique<CWrittenPayload>();
    if (written->WriteFrom(item)) small = std::move(written);
  }
}

// Percent-encodes a path for a trash information file.
std::string EncodePath(const std::string& path) {
  std::string out;
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

// Moves a file into the user's trash (the desktop's trash folder in the
// data folder, with its information file), so that the removal can be
// undone. False (the file left where it is) when it cannot be moved there.
bool MoveToTrash(const std::string& path) {
  const char* data = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  std::string base = data != nullptr && *data != '\0' ? data : std::string(home != nullptr ? home : "") + "/.local/share";
  const fs::path trash = fs::path(base) / "Trash";
  std::error_code error;
  fs::create_directories(trash / "files", error);
  fs::create_directories(trash / "info", error);
  const fs::path source = fs::absolute(path, error);
  const std::string name = source.filename().string();
  for (int attempt = 1; attempt < 1000; ++attempt) {
    const std::string candidate = attempt == 1 ? name : name + "." + std::to_string(attempt);
    const fs::path info = trash / "info" / (candidate + ".trashinfo");
    const int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    char date[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    const std::string text = "[Trash Info]\nPath=" + EncodePath(source.string()) + "\nDeletionDate=" + date + "\n";
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    if (written && ::rename(source.c_str(), (trash / "files" / candidate).c_str()) == 0) return true;
    fs::remove(info, error);
    return false;
  }
  return false;
}

// Removes a top-level scene of a video from the manager; false (traced)
// when the video's scene index cannot be read or there is no such scene.
bool RemoveSceneAt(CSceneManager& manager, std::int32_t video, std::int32_t position) {
  try {
    if (position >= 0 && manager.OpenVideo(video) == 1 && manager.RemoveScene(position)) return true;
  } catch (const EMyUserDataError& error) {
    WriteTrace(0, "The scenes of video %d cannot be read: %s\n", video,
               error.GetMessage() != nullptr ? error.GetMessage() : "");
  }
  WriteTrace(0, "Scene %d of video %d cannot be removed\n", position, video);
  return false;
}

}  // namespace

void CMediaLibrary::SetImportMinimums(int minPictureWidth, int minPictureHeight, int minVideoWidth,
                                      int minVideoHeight, int minAudioSeconds) {
  m_minPictureWidth = minPictureWidth;
  m_minPictureHeight = minPictureHeight;
  m_minVideoWidth = minVideoWidth;
  m_minVideoHeight = minVideoHeight;
  m_minAudioDuration = minAudioSeconds;
}

void CMediaLibrary::SetItemMaker(ItemMaker maker) {
  m_itemMaker = std::move(maker);
}

void CMediaLibrary::SetJournalPath(std::optional<std::string> path) {
  std::lock_guard<std::mutex> guard(*m_journalMutex);
  m_journalPath = std::move(path);
}

bool CMediaLibrary::IsBatchOpen() const {
  COperationLock lock(*this, __func__);
  return lock.Owns() && m_pendingBatch != nullptr;
}

// ---- adding -----------------------------------------------------------------------------

std::unique_ptr<CMediaLibrary::CPreparedAdd> CMediaLibrary::PrepareAdd(const CAddMediaArgs& args) {
  try {
    return ReadForAdd(args);
  } catch (const std::exception& error) {
    // Whatever the item classes and decoders raise (the program's own
    // EMyError family too) fails this one file, never the list or the
    // thread that adds it.
    WriteTrace(0, "%s cannot be read: %s\n", args.path.c_str(), error.what());
    auto failed = std::make_unique<CPreparedAdd>();
    failed->done = true;
    failed->result = kAddNotMedia;
    return failed;
  }
}

std::unique_ptr<CMediaLibrary::CPreparedAdd> CMediaLibrary::ReadForAdd(const CAddMediaArgs& args) {
  auto prepared = std::make_unique<CPreparedAdd>();
  if (!args.force && args.remakeThumbnailsOf < 0) {
    // The path index changes under the lock while other threads add, so it
    // is read under the lock too.
    std::int32_t found = -1;
    // An add waits its turn however long another thread holds the lock.
    if (!RunLocked([&] { found = m_mediaTable->FindByPath(args.path); }, INFINITE)) {
      WriteTrace(0, "%s cannot be added: the media table lock failed\n", args.path.c_str());
      prepared->done = true;
      return prepared;
    }
    if (found >= 0) {
      prepared->existing = found;
      prepared->done = true;
      return prepared;
    }
  }
  prepared->item = args.item;
  if (prepared->item != nullptr) return prepared;

  {
    std::lock_guard<std::mutex> guard(*m_journalMutex);
    if (m_journalPath) WritePrivateProfileString("AddMedia", "FileName", args.path.c_str(), m_journalPath->c_str());
  }
  try {
    prepared->ownedItem = m_itemMaker ? m_itemMaker(args.path) : CreateMediaItem(args.path, 0, 0, 0);
  } catch (const std::exception& error) {
    // The program's own errors (EMyError) included: this file fails alone.
    WriteTrace(0, "%s cannot be opened: %s\n", args.path.c_str(), error.what());
    prepared->ownedItem.reset();
  }
  if (!prepared->ownedItem) {
    prepared->done = true;
    prepared->result = kAddNotMedia;
    return prepared;
  }
  CMediaItem& item = *prepared->ownedItem;
  prepared->item = &item;
  int size = args.largeSize < 1 ? kSmallThumbnailSide : args.largeSize;

  std::unique_ptr<CBaseImage> analysedPicture;
  FaceAnalysis analysis;
  if (args.analysisFlags != 0) {
    std::lock_guard<std::mutex> guard(*m_analysisMutex);
    try {
      if (m_faceIndex) {
        prepared->faceId = m_faceIndex->Analyze(args.analysisFlags, args.path, analysis);
        prepared->analysed = true;
        prepared->autoCategorize = analysis.sceneClass;
        prepared->faceCount = analysis.faceCount;
      }
    } catch (const std::exception& error) {
      WriteTrace(0, "The analysis of %s failed: %s\n", args.path.c_str(), error.what());
    }
    if (analysis.picture) analysedPicture = FittedCopy(*analysis.picture, size);
    // With the analysis picture as thumbnail only the file's information
    // is still to be read.
    if (analysedPicture) size = 0;
  }

  const bool picture = item.GetKind() == kMediaKindPicture;
  int minWidth = 0, minHeight = 0, minSeconds = 0;
  if (args.useMinimums) {
    minWidth = picture ? m_minPictureWidth : m_minVideoWidth;
    minHeight = picture ? m_minPictureHeight : m_minVideoHeight;
    if (item.GetKind() == kMediaKindAudio) minSeconds = m_minAudioDuration;
  }
  // A picture whose large thumbnail is asked for is decoded once, for the
  // box the views draw; its small thumbnail is made from that picture.
  const bool largeBox = args.makeLargeThumbnail && args.largeSize <= 0 && size > 0 && picture;
  int made = 0;
  try {
    made = largeBox ? item.MakeThumbnail(kLargeRenderWidth, kLargeRenderHeight, 0, minWidth, minHeight, minSeconds)
                    : item.MakeThumbnail(size, size, 0, minWidth, minHeight, minSeconds);
  } catch (const std::exception& error) {
    WriteTrace(0, "%s cannot be read: %s\n", args.path.c_str(), error.what());
    item.TakeThumbnail();
    prepared->ownedItem.reset();
    prepared->item = nullptr;
    prepared->done = true;
    prepared->result = kAddNotMedia;
    return prepared;
  }
  if (analysedPicture) {
    item.SetThumbnail(std::move(analysedPicture));
    if (analysis.width > 0) item.m_info.m_width = static_cast<std::uint16_t>(analysis.width);
    if (analysis.height > 0) item.m_info.m_height = static_cast<std::uint16_t>(analysis.height);
    made = 1;
  }
  if (made == 0) {
    prepared->ownedItem.reset();
    prepared->item = nullptr;
    prepared->done = true;
    prepared->result = kAddFailed;
    return prepared;
  }
  // The thumbnails' bytes (the small picture with its colour features, the
  // large one's JPEG stream) are made here, on the reading thread.
  const bool keepLarge = args.largeSize > 0 || largeBox;
  prepared->offline = args.largeSize > 0 && item.GetThumbnail() != nullptr;
  WriteAddThumbnails(item, keepLarge, prepared->smallThumbnail, prepared->largeThumbnail);
  prepared->thumbnailsWritten = true;
  return prepared;
}

bool CWrittenPayload::WriteFrom(CThumbnailPayload& source) {
  CMemoryStream stream(nullptr, 0);
  const std::int64_t written = source.Save(stream);
  void* block = nullptr;
  const std::int64_t end = stream.GetBuffer(&block);
  if (written <= 0 || block == nullptr || end < written) return false;
  const auto* bytes = static_cast<const std::uint8_t*>(block);
  m_bytes.assign(bytes + (end - written), bytes + end);
  return true;
}

std::int64_t CWrittenPayload::Save(CStream& stream) {
  const auto size = static_cast<std::int64_t>(m_bytes.size());
  return stream.Write(m_bytes.data(), size) == size ? size : -1;
}

void CMediaLibrary::ApplyAddTags(int index, CMediaItem& item, const CAddMediaArgs& args, int faceId,
                                 int autoCategorize, int faceCount, bool analysed) {
  const bool inBatch = m_pendingBatch != nullptr;
  ExtractDates(item, index);
  CMediaRecord* record = m_mediaTable->GetRecord(index);
  if ((m_options & kOptionReadIptc) != 0 && item.m_info.GetIptcRecord() != nullptr) {
    record->m_info.SetIptcRecord(std::make_unique<CIptcInfo>(*item.m_info.GetIptcRecord()));
  }
  if (analysed && faceId != kFaceIdStoreFailed) record->m_faceId = faceId;
  ApplyFileType(index, item);
  if ((m_options & kOptionCaptionFromName) != 0) CaptionFromName(index, item);
  SetYearValue(index, item);
  SetAudioTags(index, item);
  SetImportHistory(index, inBatch);
  if (args.largeSize > 0 && args.cdLabel) SetCdLabel(index, *args.cdLabel);
  const bool filmRolls = (m_options & kOptionFilmRolls) != 0;
  SetFolderValues(index, item.GetPath(), filmRolls && m_batchFilmRoll < 0);
  auto set = [&](int slot, int value) {
    if (value < 0) return;
    const int field = DefaultFieldIndex(slot);
    const std::uint16_t stored = static_cast<std::uint16_t>(value);
    m_mediaTable->SetValues(index, 1, &field, &stored);
  };
  if (filmRolls) set(kSlotFilmRoll, m_batchFilmRoll);
  set(kSlotPeople, m_batchPeople);
  set(kSlotLocation, m_batchLocation);
  set(kSlotAutoCategorize, autoCategorize);
  set(kSlotFaceCount, faceCount);
}

void CMediaLibrary::PutAddThumbnails(const CAddMediaArgs& args, CPreparedAdd& prepared, int& smallId,
                                     int& largeId) {
  smallId = largeId = -1;
  std::lock_guard<std::mutex> guard(*m_thumbnailPutMutex);
  if (prepared.smallThumbnail) {
    smallId = m_smallCache->Put(*prepared.smallThumbnail);
    if (smallId < 0) WriteTrace(0, "The thumbnail of %s was not stored; it is made when shown\n", args.path.c_str());
  }
  if (prepared.largeThumbnail) {
    largeId = m_largeCache->Put(*prepared.largeThumbnail);
    if (largeId < 0) {
      WriteTrace(0, "The large thumbnail of %s was not stored; it is made when shown\n", args.path.c_str());
    }
  }
}

int CMediaLibrary::CommitAdd(const CAddMediaArgs& args, CPreparedAdd& prepared) {
  if (prepared.done && prepared.existing < 0) return prepared.result;
  if (prepared.existing < 0 && !prepared.thumbnailsWritten) {
    // An item the caller made and filled: its thumbnails are written here,
    // still before the lock.
    prepared.offline = args.largeSize > 0 && prepared.item->GetThumbnail() != nullptr;
    WriteAddThumbnails(*prepared.item, args.largeSize > 0, prepared.smallThumbnail, prepared.largeThumbnail);
    prepared.thumbnailsWritten = true;
  }
  int index = kAddFailed;
  int recordCount = 0;
  MediaAddedCallback added;
  for (;;) {
    // The thumbnails go into their caches before the lock is taken: that is
    // file work, which no reader of the library should wait for.
    const std::uint32_t epoch = m_thumbnailEpoch.load();
    int smallId = -1, largeId = -1;
    if (prepared.existing < 0) PutAddThumbnails(args, prepared, smallId, largeId);
    // Ids put but not named by a record (the lock held: a deferred delete
    // is only noted).
    auto dropPut = [&] {
      if (smallId >= 0) m_smallCache->Delete(smallId);
      if (largeId >= 0) m_largeCache->Delete(largeId);
    };
    // An add waits its turn however long another thread holds the lock.
    CTableLock lock(*this, INFINITE);
    if (!lock.Owns()) {
      WriteTrace(0, "%s cannot be stored: the media table lock failed\n", args.path.c_str());
      return kAddFailed;
    }
    // The caches were emptied or replaced since the put: put again.
    if (epoch != m_thumbnailEpoch.load()) continue;
    if (args.remakeThumbnailsOf >= 0) return StoreRemadeThumbnails(args, smallId, largeId);
    if (m_batchEndPending) FinishBatchLocked();
    std::int32_t existing = prepared.existing;
    // Another add may have stored the path since it was looked up.
    if (existing < 0 && !args.force) existing = m_mediaTable->FindByPath(args.path);
    if (existing >= 0) {
      dropPut();
      if (m_batchFlag != 0) m_mediaTable->SetMark(existing, 1);
      return existing;
    }
    CMediaItem& item = *prepared.item;
    try {
      index = m_mediaTable->AddRecord(item.GetKind(), item.m_info, nullptr);
      if (index < 0) WriteTrace(0, "%s cannot be stored in the media table\n", args.path.c_str());
    } catch (const std::exception& error) {
      WriteTrace(0, "%s cannot be stored: %s\n", args.path.c_str(), error.what());
      index = kAddFailed;
    }
    if (index < 0) {
      dropPut();
      return kAddFailed;
    }
    m_modified = 1;
    item.m_mediaId = index;
    CMediaRecord* record = m_mediaTable->GetRecord(index);
    record->m_smallThumbId = smallId;
    try {
      if (largeId >= 0) {
        // A new first slot: every other record's large id above 0 is stale.
        if (largeId == 0) m_mediaTable->ResetThumbSlots(true, 0);
        record->m_largeThumbId = largeId;
      }
      if (prepared.offline) SetLinkState(index, kLinkOffline);
      ApplyAddTags(index, item, args, prepared.faceId, prepared.autoCategorize, prepared.faceCount,
                   prepared.analysed);
    } catch (const std::exception& error) {
      WriteTrace(0, "The tags of %s are incomplete: %s\n", args.path.c_str(), error.what());
    }
    if (m_pendingBatch == nullptr || args.insertNow) {
      m_tree->PlaceNewMedia(index, 1, false);
    } else {
      m_pendingBatch->push_back(index);
    }
    m_mediaTable->SetMark(index, m_batchFlag);
    recordCount = m_mediaTable->GetRecordCount();
    added = m_mediaAddedCallback;
    break;
  }
  // Without the lock: the program's callback may call the library again
  // or wait for another thread that does.
  if (added) {
    added(index, recordCount, 0, prepared.item->GetThumbnail(), prepared.item->GetPath(),
          prepared.analysed ? prepared.faceCount : -1);
  }
  return index;
}

int CMediaLibrary::StoreRemadeThumbnails(const CAddMediaArgs& args, int smallId, int largeId) {
  CMediaRecord* record = m_mediaTable->GetRecord(args.remakeThumbnailsOf);
  if (record == nullptr || !record->m_valid || record->GetPath() != args.path) {
    // Removed or renamed since it was queued: the new payloads name nothing.
    if (smallId >= 0) m_smallCache->Delete(smallId);
    if (largeId >= 0) m_largeCache->Delete(largeId);
    return kAddFailed;
  }
  if (smallId >= 0) {
    if (record->m_smallThumbId >= 0) m_smallCache->Delete(record->m_smallThumbId);
    record->m_smallThumbId = smallId;
  }
  if (largeId >= 0) {
    if (record->m_largeThumbId >= 0) m_largeCache->Delete(record->m_largeThumbId);
    if (largeId == 0) m_mediaTable->ResetThumbSlots(true, 0);
    record->m_largeThumbId = largeId;
  }
  m_modified = 1;
  return args.remakeThumbnailsOf;
}

int CMediaLibrary::RemakeQueuedThumbnails(const CAddListControl& control, int threads) {
  std::vector<CAddMediaArgs> list;
  {
    COperationLock lock(*this, __func__);
    if (!lock.Owns()) return 0;
    for (std::int32_t id : m_thumbnailRemakes) {
      const CMediaRecord* record = m_mediaTable->GetRecord(id);
      if (record == nullptr || !record->m_valid) continue;
      CAddMediaArgs args;
      args.path = record->GetPath();
      args.makeLargeThumbnail = true;
      args.remakeThumbnailsOf = id;
      list.push_back(std::move(args));
    }
    m_thumbnailRemakes.clear();
  }
  if (list.empty()) return 0;
  const std::vector<int> results = AddMediaList(list, control, threads);
  int made = 0;
  std::vector<std::int32_t> left;
  for (std::size_t k = 0; k < list.size(); ++k) {
    if (k < results.size() && results[k] >= 0) {
      ++made;
    } else if (k >= results.size() || results[k] == kAddSkipped) {
      // Not reached (the caller stopped or passed over it): still queued.
      left.push_back(list[k].remakeThumbnailsOf);
    }
  }
  if (!left.empty()) {
    COperationLock lock(*this, __func__);
    if (lock.Owns()) m_thumbnailRemakes.insert(m_thumbnailRemakes.end(), left.begin(), left.end());
  }
  return made;
}

std::vector<std::int32_t> CMediaLibrary::GetQueuedThumbnailRemakes() const {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return {};
  return m_thumbnailRemakes;
}

int CMediaLibrary::AddMedia(const CAddMediaArgs& args) {
  std::unique_ptr<CPreparedAdd> prepared = PrepareAdd(args);
  return CommitAdd(args, *prepared);
}

// ---- batches ----------------------------------------------------------------------------

void CMediaLibrary::FinishBatchLocked() {
  m_batchFilmRoll = m_batchLocation = m_batchPeople = -1;
  if (m_pendingBatch != nullptr && !m_pendingBatch->empty()) {
    // Runs of consecutive indexes are placed together.
    const std::vector<std::int32_t>& pending = *m_pendingBatch;
    std::size_t first = 0;
    for (std::size_t i = 1; i <= pending.size(); ++i) {
      if (i == pending.size() || pending[i] != pending[i - 1] + 1) {
        m_tree->PlaceNewMedia(pending[first], static_cast<int>(i - first), false);
        first = i;
      }
    }
    if (m_treeRegroup != 0) {
      m_tree->RegroupByFolder();
      m_treeRegroup = 0;
    } else {
      m_tree->UpdateVisibility(true);
    }
    m_modified = 1;
  }
  m_pendingBatch.reset();
  m_batchFlag = 0;
  m_batchEndPending = false;
}

void CMediaLibrary::BeginAddBatch(const char* filmRoll, const char* location, const char* people, int flag) {
  // Another open batch gets a little time to end.
  for (int wait = 0; wait < kBatchWaits; ++wait) {
    bool open = false;
    if (!RunLocked([&] { open = m_pendingBatch != nullptr && !m_batchEndPending; })) break;
    if (!open) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(kBatchWaitMs));
  }
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return;
  // A batch still open (or whose end could not get the lock) is finished,
  // so that its media reach the tree instead of being dropped.
  if (m_pendingBatch != nullptr) FinishBatchLocked();
  m_batchFilmRoll = m_batchLocation = m_batchPeople = -1;
  m_treeRegroup = 0;
  if (filmRoll != nullptr && *filmRoll != '\0') {
    m_batchFilmRoll = m_tagTable->AddTagValue(DefaultFieldIndex(kSlotFilmRoll), -1, -1, filmRoll);
  }
  if (location != nullptr && *location != '\0') m_batchLocation = SetValueByName(-1, kSlotLocation, location, false);
  if (people != nullptr && *people != '\0') m_batchPeople = SetValueByName(-1, kSlotPeople, people, false);
  if (m_importHistoryValue < 0) m_importHistoryValue = NewImportHistoryValue();
  m_pendingBatch = std::make_unique<std::vector<std::int32_t>>();
  m_pendingBatch->reserve(500);
  m_batchFlag = static_cast<std::uint8_t>(flag & 0xFF);
  m_modified = 1;
}

bool CMediaLibrary::EndAddBatch() {
  CTableLock lock(*this);
  if (!lock.Owns()) {
    // Finished by the next holder of the lock that adds or starts a batch.
    m_batchEndPending = true;
    WriteTrace(0, "The end of an add batch waits for the media table\n");
    return false;
  }
  if (m_pendingBatch == nullptr) return true;
  FinishBatchLocked();
  return true;
}

// ---- removing -----------------------------------------------------------------------------

std::int32_t CMediaLibrary::ScenePosition(std::int32_t sceneId) const {
  std::int32_t position = 0;
  for (std::int32_t e = m_sceneList.Head(); e >= 0; e = m_sceneList.Next(e), ++position) {
    if (m_sceneList.Id(e) == sceneId) return position;
  }
  return -1;
}

bool CMediaLibrary::RemoveMedia(std::int32_t id, bool /*lock*/, bool deleteFile) {
  // Always under the lock: a caller that says it holds it already (a
  // removal list) takes it again at no cost, and one that does not is
  // still safe.
  COperationLock held(*this, __func__);
  if (!held.Owns()) return false;
  if (IsSceneId(id)) {
    // A scene is a part of its video: removing it never touches the video
    // file, and an id that is not in the scene list removes nothing.
    const std::int32_t video = SceneVideoIndex(id);
    const std::int32_t position = ScenePosition(id);
    if (!RemoveSceneAt(*m_scenes1, video, position)) return false;
    BuildSceneList(video, -1);
    return true;
  }
  CMediaRecord* record = id >= 0 ? m_mediaTable->GetRecord(id) : nullptr;
  if (record == nullptr) return false;
  m_modified = 1;
  const std::int32_t kind = record->m_kind;
  m_tree->RemoveMedia(id);
  if (record->m_largeThumbId >= 0) m_largeCache->Delete(record->m_largeThumbId);
  if (record->m_faceId >= 0 && m_faceIndex) m_faceIndex->GetCache().Delete(record->m_faceId);
  if (deleteFile && !MoveToTrash(record->GetPath())) {
    WriteTrace(0, "%s could not be moved to the trash\n", record->GetPath().c_str());
  }
  m_mediaTable->RemoveRecord(id);
  if (kind == kMediaKindVideo) {
    m_scenes1->DeleteVideoScenes(id);
    if (m_scenes2->GetOpenVideo() == id) m_scenes2->Close(true);
  }
  RemoveFromSearchResult(id);
  return true;
}

void CMediaLibrary::RemoveMediaList(const std::int32_t* ids, int count, bool deleteFiles, bool showProgress) {
  if (ids == nullptr || count <= 0) return;
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return;
  // Each id once, in the order given.
  std::vector<std::int32_t> list;
  std::set<std::int32_t> seen;
  for (int i = 0; i < count; ++i) {
    if (ids[i] != kNoMediaId && seen.insert(ids[i]).second) list.push_back(ids[i]);
  }
  const bool scenes = IsSceneId(ids[0]);
  if (!scenes && !deleteFiles) {
    // Clearing the whole library is only right when the list names every
    // record of it.
    int records = 0;
    for (std::int32_t id : list) records += id >= 0 && m_mediaTable->GetRecord(id) != nullptr ? 1 : 0;
    if (records == static_cast<int>(list.size()) && records == m_mediaTable->GetCount()) {
      ClearLibrary(true, true, true);
      return;
    }
  }
  const int total = static_cast<int>(list.size());
  const bool many = total > kCompactionThreshold;
  if (many) {
    m_smallCache->SuspendCompaction();
    m_largeCache->SuspendCompaction();
  }
  const bool progress = showProgress && m_progressCallback;
  if (progress && count > 1) m_progressCallback(0, 0, 100);
  // Media go from the last id to the first; scenes from the last position
  // in the scene list to the first, so that the positions of the scenes
  // still to go do not move.
  std::vector<std::pair<std::int32_t, std::int32_t>> sequence;  // (scene position or 0, id)
  std::vector<std::pair<std::int32_t, std::int32_t>> sceneOrder;
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if (IsSceneId(*it)) {
      sceneOrder.emplace_back(ScenePosition(*it), *it);
    } else {
      sequence.emplace_back(0, *it);
    }
  }
  std::stable_sort(sceneOrder.begin(), sceneOrder.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  sequence.insert(sequence.end(), sceneOrder.begin(), sceneOrder.end());
  std::vector<std::int32_t> videos;
  int removed = 0;
  for (const auto& [position, id] : sequence) {
    if (IsSceneId(id)) {
      const std::int32_t video = SceneVideoIndex(id);
      if (RemoveSceneAt(*m_scenes1, video, position) &&
          std::find(videos.begin(), videos.end(), video) == videos.end()) {
        videos.push_back(video);
      }
    } else {
      RemoveMedia(id, false, deleteFiles);
    }
    if (progress && m_progressCallback(1, removed, total) == 0) break;
    ++removed;
  }
  if (progress) m_progressCallback(4, 100, 100);
  if (scenes) {
    m_scenes1->SaveIndex();
    if (!videos.empty()) BuildSceneList(videos.back(), -1);
  } else if (m_modified != 0) {
    if (many) {
      m_smallCache->Compact();
      m_largeCache->Compact();
    }
    Flush();
  }
  if (progress) m_progressCallback(2, 100, 100);
}

// ---- refreshing records and thumbnails ------------------------------------------------------

void CMediaLibrary::UpdateFromItem(CMediaItem* given, std::int32_t id) {
  std::unique_ptr<CMediaItem> made;
  CMediaItem* item = given;
  if (item == nullptr) {
    made = CreateItem(id);
    if (!made) return;
    // The file is read without the lock; the record is written under it.
    try {
      made->MakeThumbnail(kSmallThumbnailSide, kSmallThumbnailSide, (m_options & kOptionReadIptc) != 0 ? 1 : 0, 0,
                          0, 0);
    } catch (const std::exception& error) {
      WriteTrace(0, "The thumbnail of media %d cannot be made: %s\n", id, error.what());
    }
    item = made.get();
  }
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return;
  WriteItemToRecord(*item, true);
}

void CMediaLibrary::WriteItemToRecord(CMediaItem& item, bool dropLargeThumbnail) {
  const std::int32_t target = item.m_mediaId;
  if (IsSceneId(target)) {
    const std::int32_t video = SceneVideoIndex(target);
    CSceneManager* manager = ScenesOf(video);
    if (manager != nullptr && item.GetThumbnail() != nullptr) {
      manager->ReplaceScenePicture(SceneNumber(target), *item.GetThumbnail(), item.m_info.m_thumbnailOffset);
    }
    return;
  }
  CMediaRecord* record = target >= 0 ? m_mediaTable->GetRecord(target) : nullptr;
  if (record == nullptr || GetLinkState(target) == kLinkOffline) return;
  m_modified = 1;
  const CMediaFileInfo& info = item.m_info;
  record->SetTimes(info.m_start, info.m_duration, info.m_length, info.m_thumbnailOffset);
  record->SetModified(info.m_modified);
  record->SetDimensions(info.m_width, info.m_height);
  record->SetFileSize(info.m_size);
  record->SetFrameRate(info.m_frameRate);
  ApplyFileTypeTag(item.GetTypeCode(), target);
  if (item.GetThumbnail() != nullptr) {
    if (record->m_smallThumbId >= 0) m_smallCache->Delete(record->m_smallThumbId);
    const int small = m_smallCache->Put(item);
    if (small == 0) m_mediaTable->ResetThumbSlots(false, 0);
    record->m_smallThumbId = small;
  }
  if (!dropLargeThumbnail) return;
  if (record->m_largeThumbId >= 0) m_largeCache->Delete(record->m_largeThumbId);
  record->m_largeThumbId = -1;
}

void CMediaLibrary::RebuildThumbnails(std::int32_t mediaIndex) {
  std::unique_ptr<CMediaItem> item = CreateItem(mediaIndex);
  if (!item) return;
  try {
    item->MakeThumbnail(kRebuildSide, kRebuildSide, 0, 0, 0, 0);
  } catch (const std::exception& error) {
    WriteTrace(0, "The thumbnails of media %d cannot be made: %s\n", mediaIndex, error.what());
  }
  std::unique_ptr<CBaseImage> large = item->TakeThumbnail();
  if (large) item->SetThumbnail(FittedCopy(*large, kSmallThumbnailSide));
  {
    COperationLock lock(*this, __func__);
    if (!lock.Owns()) return;
    if (large) UpdateFromItem(item.get(), mediaIndex);
    const CMediaRecord* record = m_mediaTable->GetRecord(mediaIndex);
    if (record != nullptr && record->m_faceId >= 0 && m_faceIndex) m_faceIndex->GetCache().Delete(record->m_faceId);
  }
  // Encoded and written without the lock.
  if (large) StoreLargeThumbnailAsIs(*item, large.get());
}

int CMediaLibrary::GetItemThumbnail(CMediaItem& item, int what) {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return 0;
  try {
    const std::int32_t id = item.m_mediaId;
    if (IsSceneId(id)) {
      const std::int32_t video = SceneVideoIndex(id);
      if (what == 1 || what == 2) m_mediaTable->FillItem(video, 1, nullptr, &item.m_info);
      CSceneManager* manager = ScenesOf(video);
      CVideoScene* scene = manager != nullptr ? manager->GetScene(-1, SceneNumber(id), what != 1) : nullptr;
      if (scene == nullptr) return 0;
      if (what == 1 || what == 2) {
        item.m_info.m_start = scene->m_start;
        item.m_info.m_duration = scene->m_length;
      }
      item.SetThumbnail(std::move(scene->m_picture));
      return 1;
    }
    if (m_mediaTable->GetRecord(id) == nullptr) return 0;
    m_mediaTable->FillItem(id, what, &item, &item.m_info);
    if (what == 1 || item.GetThumbnail() != nullptr || item.GetKind() == kMediaKindAudio) return 1;
    // No small thumbnail yet: it is made now, under the lock.
    item.MakeThumbnail(kSmallThumbnailSide, kSmallThumbnailSide, (m_options & kOptionReadIptc) != 0 ? 1 : 0, 0, 0,
                       0);
    if (item.GetThumbnail() == nullptr) return 0;
    // Only the small thumbnail was missing: the file is the one the large
    // thumbnail was made from, so a large one already in the cache (the
    // loader thread may have stored it a moment ago) stays.
    WriteItemToRecord(item, false);
    return 1;
  } catch (const std::exception& error) {
    WriteTrace(0, "The thumbnail of media %d cannot be read: %s\n", item.m_mediaId, error.what());
    return 0;
  }
}

std::unique_ptr<CBaseImage> CMediaLibrary::GetThumbnailImage(std::int32_t id) {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return nullptr;
  const std::string* path = GetMediaPath(id);
  if (path == nullptr) return nullptr;
  std::unique_ptr<CMediaItem> item = CreateMediaItem(*path, 0, 0, 0);
  if (!item) return nullptr;
  item->m_mediaId = id;
  GetItemThumbnail(*item, 0);
  return item->TakeThumbnail();
}

std::unique_ptr<CBaseImage> CMediaLibrary::GetLargeThumbnail(std::int32_t id) {
  // The loader thread stores large thumbnails under the table lock.
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return nullptr;
  const CMediaRecord* record = id >= 0 ? m_mediaTable->GetRecord(id) : nullptr;
  if (record == nullptr || record->m_largeThumbId < 0) return nullptr;
  CThumbnailJpegIO payload;
  if (m_largeCache->Get(record->m_largeThumbId, payload) <= 0) return nullptr;
  return std::move(payload.m_image);
}

std::unique_ptr<CBaseImage> CMediaLibrary::MakeLargeThumbnail(CMediaItem& item, int bitsPerPixel) {
  if (item.m_mediaId < 0) return nullptr;
  std::unique_ptr<CBaseImage> image = item.GetImage(kLargeRenderWidth, kLargeRenderHeight, bitsPerPixel, nullptr);
  if (!image) return nullptr;
  // The decoder's reduced picture may be larger than the box: what is
  // stored and handed back is the picture the views draw.
  if (std::unique_ptr<CBaseImage> fitted = FittedToLargeBox(*image)) image = std::move(fitted);
  StoreLargeThumbnailAsIs(item, image.get());
  return image;
}

void CMediaLibrary::StoreLargeThumbnail(CMediaItem& item, CBaseImage* image) {
  if (image == nullptr) return;
  std::unique_ptr<CBaseImage> fitted = FittedToLargeBox(*image);
  StoreLargeThumbnailAsIs(item, fitted ? fitted.get() : image);
}

void CMediaLibrary::StoreLargeThumbnailAsIs(CMediaItem& item, CBaseImage* image) {
  if (image == nullptr) return;
  // Encoded and written into the cache before the lock is taken.
  std::unique_ptr<CWrittenPayload> payload = WriteLargePayload(*image);
  if (!payload) return;
  for (;;) {
    const std::uint32_t epoch = m_thumbnailEpoch.load();
    int id = -1;
    {
      std::lock_guard<std::mutex> guard(*m_thumbnailPutMutex);
      id = m_largeCache->Put(*payload);
    }
    // Waits its turn, as an add does.
    CTableLock lock(*this, INFINITE);
    if (!lock.Owns()) {
      WriteTrace(0, "The large thumbnail of media %d was not stored: the media table lock failed\n", item.m_mediaId);
      return;
    }
    if (epoch != m_thumbnailEpoch.load()) continue;
    CMediaRecord* record = item.m_mediaId >= 0 ? m_mediaTable->GetRecord(item.m_mediaId) : nullptr;
    if (record == nullptr) {
      if (id >= 0) m_largeCache->Delete(id);
      return;
    }
    if (record->m_largeThumbId >= 0) m_largeCache->Delete(record->m_largeThumbId);
    if (id == 0) m_mediaTable->ResetThumbSlots(true, 0);
    record->m_largeThumbId = id;
    m_modified = 1;
    return;
  }
}
