// The library object's construction, its files (open, flush, backup,
// recovery) and the table lock.

#include "library/media_library.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>
#include <system_error>

#include "imaging/core/my_error.h"
#include "platform/win/trace_file.h"
#include "library/damaged_file_keeper.h"
#include "library/default_field_table.h"
#include "library/library_backup_folder.h"
#include "library/library_file_names.h"
#include "library/recognition/face_index.h"
#include "library/scenes/scene_manager.h"
#include "library/storage/library_commit.h"
#include "library/storage/age_list.h"
#include "library/storage/album_list.h"
#include "library/storage/collection_config.h"
#include "library/storage/media_table.h"
#include "library/storage/storage_io.h"
#include "library/storage/tag_table.h"
#include "library/storage/thumbnail_cache.h"
#include "platform/win/module_path.h"
#include "platform/win/sync.h"
#include "platform/win/text.h"

namespace fs = std::filesystem;

namespace {

std::atomic<CMediaLibrary*> g_firstLibrary{nullptr};

std::string WithSeparator(std::string folder) {
  if (folder.empty() || !IsPathSeparator(folder.back())) folder += '/';
  return folder;
}

void CreateFolder(const std::string& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
}

}  // namespace

// ---- the table lock -----------------------------------------------------------

CMediaLibrary::CTableLock::CTableLock(const CMediaLibrary& library, DWORD timeoutMs)
    : m_mutex(library.m_mutex.get()) {
  if (m_mutex == nullptr) return;
  const DWORD result = m_mutex->Wait(timeoutMs);
  m_owned = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

CMediaLibrary::CTableLock::~CTableLock() {
  if (m_owned) m_mutex->Release();
}

CMediaLibrary::COperationLock::COperationLock(const CMediaLibrary& library, const char* operation)
    : CTableLock(library) {
  if (!Owns()) WriteTrace(0, "The media library was busy: %s was not done\n", operation);
}

bool CMediaLibrary::RunLocked(const std::function<void()>& reader, DWORD timeoutMs) const {
  CTableLock lock(*this, timeoutMs);
  if (!lock.Owns()) return false;
  reader();
  return true;
}

// ---- construction ---------------------------------------------------------------

CMediaLibrary::CMediaLibrary(const std::string& libraryFolder, const std::string& settingsFolder) {
  m_libraryFolder = WithSeparator(libraryFolder);
  m_settingsFolder = settingsFolder.empty() ? m_libraryFolder : WithSeparator(settingsFolder);
  m_filesFolder = m_libraryFolder;

  CreateFolder(m_libraryFolder + "Thumbnail");
  CreateFolder(m_libraryFolder + "Thumbnail2");
  m_smallCache = std::make_unique<CThumbnailCache>(m_libraryFolder + "Thumbnail", true, true, 9, false);
  m_largeCache = std::make_unique<CThumbnailCache>(m_libraryFolder + "Thumbnail2", true, true, 9, false);

  m_faceIndex = std::make_unique<CFaceIndex>(m_libraryFolder);

  m_mediaTable = std::make_unique<CMediaTable>(FilePathOf(kMediaTableFileName), m_smallCache.get());
  m_tagTable = std::make_unique<CTagTable>(FilePathOf(kTagTableFileName));
  m_tagTable->SetMediaTable(m_mediaTable.get());
  m_albumList = std::make_unique<CAlbumList>(FilePathOf(kAlbumStateFileName));
  m_tree = std::make_unique<CMediaTree>(m_mediaTable.get(), FilePathOf(kTreeFileName), m_albumList.get(),
                                        m_tagTable.get());

  m_collections = std::make_unique<CCollectionConfig>();
  m_collections->Load(m_settingsFolder + "Collection.cfg", m_tree.get(), m_tagTable.get());
  m_tree->SetCollectionConfig(m_collections.get());
  const std::string sceneFolder = m_settingsFolder + kSceneFolderName;
  CreateFolder(sceneFolder);
  m_scenes1 = std::make_unique<CSceneManager>(sceneFolder);
  m_scenes2 = std::make_unique<CSceneManager>(sceneFolder);
  m_commit = std::make_unique<CLibraryCommit>(std::vector<std::string>{m_filesFolder, WithSeparator(sceneFolder)});
  // Thumbnails and scene pictures that the saved library names stay until
  // the save that stops naming them is committed.
  m_smallCache->SetDeferring(true);
  m_largeCache->SetDeferring(true);
  auto removedVideos = std::make_shared<CSceneManager::CRemovedVideos>();
  for (CSceneManager* scenes : {m_scenes1.get(), m_scenes2.get()}) {
    scenes->SetCommit(
        m_commit.get(),
        [this] {
          m_modified = 1;
          return Flush();
        },
        removedVideos);
  }
  m_ageList = std::make_unique<CAgeList>(m_settingsFolder + "Age.cfg");
  m_ageList->Load();

  m_mutex = CNamedMutex::Create(kMediaTableMutexName, false);
  if (!m_mutex) {
    EMyInternalError error;
    error.FormatMessage("The mutex %s cannot be created", kMediaTableMutexName);
    throw error;
  }
  ResetDefaultFieldSlots();
  CMediaLibrary* none = nullptr;
  if (g_firstLibrary.compare_exchange_strong(none, this)) SetSortLibrary(this);
  m_filters = std::make_unique<CMediaFilterList>();
  m_tree->SetFilter(m_filters.get());
}

CMediaLibrary::~CMediaLibrary() {
  try {
    if (!Flush()) WriteTrace(0, "The media library in %s could not be saved\n", m_libraryFolder.c_str());
  } catch (const EMyError& error) {
    WriteTrace(0, "The media library in %s could not be saved: %s\n", m_libraryFolder.c_str(),
               error.GetMessage() != nullptr ? error.GetMessage() : "");
  } catch (const std::exception& error) {
    WriteTrace(0, "The media library in %s could not be saved: %s\n", m_libraryFolder.c_str(), error.what());
  }
  CMediaLibrary* self = this;
  if (g_firstLibrary.compare_exchange_strong(self, nullptr)) SetSortLibrary(nullptr);
}

CMediaLibrary* CMediaLibrary::GetFirstLibrary() {
  return g_firstLibrary.load();
}

std::string CMediaLibrary::FilePathOf(const char* name) const {
  return m_filesFolder + name;
}

std::string CMediaLibrary::GetBackupFolder() const {
  return CLibraryBackupFolder::DefaultPath(m_libraryName, m_filesFolder);
}

// The callbacks are called from the threads that add and remove media.
void CMediaLibrary::SetBusyCallback(BusyCallback callback) {
  COperationLock lock(*this, __func__);
  if (lock.Owns()) m_busyCallback = std::move(callback);
}

int CMediaLibrary::ReportBusy(int current, int total) const {
  BusyCallback callback;
  {
    COperationLock lock(*this, __func__);
    if (!lock.Owns()) return 1;
    callback = m_busyCallback;
  }
  return callback ? callback(current, total) : 1;
}

void CMediaLibrary::SetMediaAddedCallback(MediaAddedCallback callback) {
  COperationLock lock(*this, __func__);
  if (lock.Owns()) m_mediaAddedCallback = std::move(callback);
}

void CMediaLibrary::SetProgressCallback(ProgressCallback callback) {
  COperationLock lock(*this, __func__);
  if (lock.Owns()) m_progressCallback = std::move(callback);
}

void CMediaLibrary::SetLibraryName(const char* name) {
  COperationLock lock(*this, __func__);
  if (lock.Owns() && name != nullptr) m_libraryName = name;
}

void CMediaLibrary::SetTimeUnitNames(const char* durationLabel, const char* minuteUnit, const char* secondUnit) {
  // Scene texts read the units under the lock.
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return;
  auto keep = [](std::string& target, const char* text) {
    if (text == nullptr) return;
    const std::string_view given(text);
    // At most 15 bytes, never ending inside a UTF-8 sequence.
    std::size_t end = 0;
    while (end < given.size()) {
      const std::size_t next = NextUtf8Char(given, end);
      if (next > 15 || next <= end) break;
      end = next;
    }
    target.assign(given.substr(0, end));
  };
  keep(m_durationLabel, durationLabel);
  keep(m_minuteUnit, minuteUnit);
  keep(m_secondUnit, secondUnit);
}

// ---- opening and recovery -----------------------------------------------------

// The loaders raise this code for a file that cannot be read.
static_assert(CMediaLibrary::kOpenRefused == kUnreadableLibraryFileCode);

void CMediaLibrary::RefuseOpen(const EMyUserDataError& error) {
  // Nothing that was read is kept, and nothing may be written: the files on
  // disk are the user's data that this open could not read, and a later
  // flush (or the destructor's) would replace them with an empty library.
  EmptyParts();
  m_mediaTable->SetReadOnly(true);
  m_openRefused = true;
  m_modified = 0;
  throw error;
}

int CMediaLibrary::Open() {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return 0;
  if (m_openRefused) {
    // A library refused before may be opened again (its file made readable).
    m_openRefused = false;
    m_mediaTable->SetReadOnly(false);
  }
  // A save that was interrupted is finished or thrown away before any file
  // is read.
  RecoverInterruptedSave();
  LoadFreedThumbnails();
  // A recovery committed by an open that was killed before it told the user.
  std::int32_t toldCode = 0;
  std::string toldText;
  const bool tell = TakeRecoveryNote(toldCode, toldText);
  std::error_code existsError;
  const bool hadTagFile = fs::exists(m_tagTable->GetPath(), existsError);
  // A table whose bytes are not those its last save wrote is damaged, also
  // when it still parses: its records would name other tag values, other
  // files, other thumbnails.
  std::vector<std::string> damaged = TablesDifferingFromSums();
  auto isDamaged = [&](const char* name) { return std::find(damaged.begin(), damaged.end(), name) != damaged.end(); };
  // Each of the two tables is read before anything is written: a file that
  // cannot be read ends the open with every file as it was; a damaged one
  // is recovered below.
  auto load = [&](const char* name, auto&& loader) {
    try {
      return loader();
    } catch (const EMyUserDataError& error) {
      // The loaders' word for bytes that do not parse.
      if (error.GetCode() == kOpenRefused) RefuseOpen(error);
      WriteTrace(0, "%s\n", error.what());
      damaged.emplace_back(name);
    } catch (const std::exception& failure) {
      // Anything else (memory running out...) says nothing against the
      // file: it is left as it is.
      EMyUserDataError error(kOpenRefused);
      error.FormatMessage(
          "The library file %s could not be loaded (%s). The library was not opened and nothing in it was "
          "changed.",
          FilePathOf(name).c_str(), failure.what());
      RefuseOpen(error);
    }
    return 0;
  };
  int tags = 0;
  if (!isDamaged(kTagTableFileName)) {
    tags = load(kTagTableFileName, [&] { return m_tagTable->Load(); });
    if (tags == 0 && damaged.empty()) return 0;
  }
  int media = 0;
  if (!isDamaged(kMediaTableFileName)) media = load(kMediaTableFileName, [&] { return m_mediaTable->Load(); });
  if (!damaged.empty()) Recover(damaged);

  if (media == 0) {
    m_mediaTable->RebuildColumns(*m_tagTable);
    m_modified = 1;
  }
  CopyDefaultFieldSlots(*m_tagTable);
  if (!LoadTreeAndAlbums()) RebuildTree();
  if (tell) {
    // Open on the recovered files, as the interrupted open would have left
    // the library; the backup stays the one the recovery came from. The
    // note goes with the next flush, once the user was told.
    m_recoveryTold = true;
    EMyUserDataError told(toldCode);
    told.FormatMessage("%s", toldText.c_str());
    throw told;
  }
  // The backup keeps the last library that opened from its own files (or a
  // new library without any): never one that opened with one table and not
  // the other, which would replace the copy of the missing table.
  const bool ownFiles = hadTagFile && media == 1;
  const bool newLibrary = !hadTagFile && media == 0;
  if (ownFiles || newLibrary) {
    // Thumbnails freed before this backup no longer matter to a restore.
    if (BackupFiles()) ClearFreedThumbnails();
  } else {
    WriteTrace(0, "The library in %s opened without its %s: the backup of its last start is kept as it is\n",
               m_filesFolder.c_str(), hadTagFile ? kMediaTableFileName : kTagTableFileName);
  }
  return 1;
}

bool CMediaLibrary::LoadTreeAndAlbums() {
  // A tree or album list that is damaged is rebuilt or left as far as it
  // was read (both come from the tables); one that cannot be read refuses
  // the open.
  auto load = [&](const char* name, auto&& loader) {
    try {
      return loader();
    } catch (const EMyUserDataError& error) {
      if (error.GetCode() == kOpenRefused) RefuseOpen(error);
      WriteTrace(0, "The library file %s cannot be loaded: %s\n", FilePathOf(name).c_str(), error.what());
    } catch (const std::exception& error) {
      WriteTrace(0, "The library file %s cannot be loaded: %s\n", FilePathOf(name).c_str(), error.what());
    }
    return false;
  };
  const bool treeLoaded = load(kTreeFileName, [&] { return m_tree->Load(); });
  load(kAlbumStateFileName, [&] { return m_albumList->Load(); });
  return treeLoaded;
}

void CMediaLibrary::RebuildTree() {
  m_tree->Rebuild();
  SelectCollection(0);
  m_modified = 1;
}

void CMediaLibrary::EmptyParts() {
  ResetViewState();
  m_tagTable->Clear();
  m_mediaTable->Clear();
  m_tree->Reset(true);
  m_albumList->Clear();
}

void CMediaLibrary::LoadRestoredParts() {
  const int tags = m_tagTable->Load();
  int media = 0;
  if (tags == 1) media = m_mediaTable->Load();
  CopyDefaultFieldSlots(*m_tagTable);
  if (media == 1 && !m_tree->Load()) {
    // Tag and media tables came back whole: a tree that cannot be read is
    // rebuilt from them rather than throwing the whole library away.
    RebuildTree();
  }
  m_albumList->Load();
  throw EMyUserDataError(tags == 1 && media == 1 ? kOpenRestored : 0);
}

// ---- saving -----------------------------------------------------------------------

void CMediaLibrary::DeleteFiles() {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return;
  for (const char* name : kLibraryFiles) {
    std::error_code error;
    fs::remove(FilePathOf(name), error);
  }
  // Sums of files that are gone would call the next library's damaged.
  m_commit->RemoveSums();
  std::error_code error;
  fs::remove(FilePathOf(kFreedThumbnailsFileName), error);
  m_freed = {};
  m_freedUnknown = false;
}

void CMediaLibrary::ClearLibrary(bool clearFolders, bool clearThumbnails, bool flush) {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return;
  ResetViewState();
  m_mediaTable->Clear();
  m_tree->Reset(true);
  m_albumList->Clear();
  if (clearFolders) m_tagTable->RemoveValues(m_tagTable->GetFieldIndexBySlot(kSlotFolder));
  if (clearThumbnails) {
    {
      std::lock_guard<std::mutex> puts(*m_thumbnailPutMutex);
      m_smallCache->Clear();
      m_largeCache->Clear();
      ++m_thumbnailEpoch;
    }
    m_scenes1->ClearFolder();
    m_scenes2->Close(true);
    std::lock_guard<std::mutex> analysis(*m_analysisMutex);
    if (m_faceIndex) m_faceIndex->GetCache().Clear();
  }
  if (flush) {
    m_modified = 1;
    Flush();
  }
}

void CMediaLibrary::OpenFaceIndex() {
  // Removals use the index under the table lock, the analyses of adds under
  // the analysis mutex.
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return;
  std::lock_guard<std::mutex> analysis(*m_analysisMutex);
  m_faceIndex.reset();
  m_faceIndex = std::make_unique<CFaceIndex>(m_libraryFolder);
}

int CMediaLibrary::OpenLibraryFile(const std::string& mediaTablePath) {
  if (mediaTablePath.empty()) return 0;
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return 0;
  Flush();
  EmptyParts();
  m_mediaTable->SetPath(mediaTablePath);
  const std::string folder = WithSeparator(fs::path(mediaTablePath).parent_path().string());
  m_tagTable->SetPath(folder + kTagTableFileName);
  m_tree->SetPath(folder + kTreeFileName);
  m_albumList->SetPath(folder + kAlbumStateFileName);
  const bool readOnly = m_mediaTable->IsReadOnly();
  {
    std::lock_guard<std::mutex> puts(*m_thumbnailPutMutex);
    m_smallCache->Attach(folder + "Thumbnail", readOnly, true);
    m_largeCache->Attach(folder + "Thumbnail2", readOnly, true);
    ++m_thumbnailEpoch;
  }
  m_filesFolder = folder;
  m_commit->SetRoot(0, folder);
  Open();
  return 0;
}
