#pragma once
// A library in the private test folder with the default fields, and a few
// helpers to make media files, shared by the tests of the library object.

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "library/media_library.h"
#include "library/storage/default_fields.h"
#include "library/storage/media_table.h"
#include "library/storage/tag_table.h"
#include "library/tests/exif_jpeg_maker.h"
#include "platform/win/sync.h"
#include "testing/test_support.h"

namespace corvala::testing {

// A library object over `folder` (not opened) with the default fields of a
// new library and their English names, backing up under `name`.
inline std::unique_ptr<CMediaLibrary> NewTestLibrary(const std::string& folder, const std::string& name) {
  auto library = std::make_unique<CMediaLibrary>(folder);
  library->GetTagTable()->SetDefaultHook([](CTagTable& tags) { return CreateDefaultFields(tags); });
  library->GetTagTable()->SetNameProvider([](int id, std::string& text) { text = BuiltinFieldEnglishName(id); });
  library->SetLibraryName(name.c_str());
  return library;
}

class CLibraryFolder {
 public:
  CLibraryFolder() : m_folder(MakeTempDir("addlib")), m_name("Add library " + std::to_string(++s_counter)) {
    std::filesystem::create_directories(m_folder / "lib");
    std::filesystem::create_directories(m_folder / "media");
  }

  // A library over the folder, opened when `open`.
  std::unique_ptr<CMediaLibrary> Make(bool open = true) const {
    auto library = NewTestLibrary((m_folder / "lib").string(), m_name);
    if (open && library->Open() != 1) return nullptr;
    return library;
  }

  // A media path below the folder's "media" (sub-folders are made).
  std::string Media(const std::string& relative) const {
    const std::filesystem::path path = m_folder / "media" / relative;
    std::filesystem::create_directories(path.parent_path());
    return path.string();
  }

  // A JPEG with Exif at a media path.
  std::string Jpeg(const std::string& relative, CExifJpegSpec spec = {}) const {
    const std::string path = Media(relative);
    return WriteExifJpeg(path, spec) ? path : std::string();
  }

  const std::filesystem::path& Folder() const { return m_folder; }

 private:
  std::filesystem::path m_folder;
  std::string m_name;
  static inline int s_counter = 0;
};

// Holds "MutexToMediaTable" on another thread until released, as another
// thread of the program that is in the middle of a library operation.
class CTableLockHolder {
 public:
  CTableLockHolder() {
    m_thread = std::thread([this] {
      auto mutex = CNamedMutex::Open(kMediaTableMutexName);
      if (!mutex || mutex->Wait(INFINITE) != WAIT_OBJECT_0) {
        m_step = -1;
        return;
      }
      m_step = 1;
      while (m_step.load() != 2) std::this_thread::yield();
      mutex->Release();
    });
    while (m_step.load() == 0) std::this_thread::yield();
  }
  ~CTableLockHolder() { Release(); }
  CTableLockHolder(const CTableLockHolder&) = delete;
  CTableLockHolder& operator=(const CTableLockHolder&) = delete;
  void Release() {
    if (!m_thread.joinable()) return;
    if (m_step.load() == 1) m_step = 2;
    m_thread.join();
  }
  bool Holds() const { return m_step.load() == 1; }

 private:
  std::atomic<int> m_step{0};
  std::thread m_thread;
};

inline CMediaLibrary::CAddMediaArgs AddArgs(const std::string& path) {
  CMediaLibrary::CAddMediaArgs args;
  args.path = path;
  return args;
}

// The name of a record's value of a default field ("" for none).
inline std::string ValueName(const CMediaLibrary& library, int media, int slot) {
  const int field = library.GetTagTable()->GetFieldIndexBySlot(slot);
  return library.GetFieldText(media, field, 0).value_or("");
}

}  // namespace corvala::testing
