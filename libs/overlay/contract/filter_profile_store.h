#pragma once
// An effect's filter profiles: named, saved sets of its settings in one
// compound file shared by every effect class. The root holds the stream
// "Filter" (how many class storages were made) and a storage "Filter N"
// per effect class, marked with the class id; inside it a storage
// "Profile N" per profile with its 348-byte "Profile_Info" and whatever
// the effect's IPersistStorage::Save writes. The file is opened and closed
// around each operation.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "libs/overlay/effects/effect_profiles.h"
#include "platform/com/persist_storage.h"

namespace overlay {

static_assert(std::endian::native == std::endian::little, "profile records are stored as little-endian bytes");

struct FilterProfileRecord {
  std::int32_t id = 0;              // 1 or more
  char name[260] = {};              // NUL-terminated
  char16_t storageName[32] = {};    // "Profile <id>", NUL-terminated
  std::uint8_t reserved[16] = {};
  std::int32_t stored = 0;          // 1: the profile's storage is in the file
};
static_assert(sizeof(FilterProfileRecord) == 348);
static_assert(offsetof(FilterProfileRecord, name) == 4);
static_assert(offsetof(FilterProfileRecord, storageName) == 264);
static_assert(offsetof(FilterProfileRecord, reserved) == 328);
static_assert(offsetof(FilterProfileRecord, stored) == 344);

// The longest profile name in bytes (the dialog's buffer holds 256).
constexpr std::size_t kProfileNameMax = 255;

// The part of an effect object that answers IEffectProfiles; the effect
// supplies IUnknown, its IPersistStorage and the hooks it needs.
class CFilterProfileStore : public IEffectProfiles {
 public:
  static constexpr const char* kCountStream = "Filter";
  static constexpr const char* kInfoStream = "Profile_Info";

  CFilterProfileStore();
  virtual ~CFilterProfileStore();

  void SetProfileClass(const CLSID& clsid) { clsid_ = clsid; }
  void SetProfileFile(std::string path) { path_ = std::move(path); }

  HRESULT GetProfileCount(int* count) override;
  HRESULT GetFirstProfile(int* id, char* name) override;
  HRESULT GetNextProfile(int* id, char* name) override;
  HRESULT LoadProfile(int id) override;
  // Names over kProfileNameMax bytes: E_INVALIDARG.
  HRESULT SaveProfile(const char* name, BOOL overwrite) override;
  HRESULT DeleteProfile(int id) override;
  HRESULT GetProfileId(const char* name, int* id) override;

  const std::string& ClassStorageName() const { return className_; }
  int SelectedIndex() const { return index_; }
  // The selected profile's name; empty when none is selected.
  std::string SelectedName() const {
    if (index_ < 0 || index_ >= static_cast<int>(records_.size())) return {};
    const char* name = records_[static_cast<std::size_t>(index_)]->name;
    return std::string(name, strnlen(name, sizeof records_[0]->name));
  }

 protected:
  // The effect's IPersistStorage, without a reference: the store is part
  // of the effect, and a reference would keep the effect alive forever.
  virtual IPersistStorage* ProfilePersist() = 0;
  virtual HRESULT AfterLoad() { return S_OK; }
  virtual std::int32_t BeforeSave() { return 0; }
  virtual void AfterSave(std::int32_t) {}
  virtual void AfterOpen() {}

 private:
  HRESULT EnsureOpen();
  HRESULT OpenFile();
  HRESULT CreateClassStorage();
  HRESULT LoadList();
  HRESULT OpenClassStorage(DWORD mode, IStorage** root, IStorage** classStorage);
  int Find(int id) const;
  int FindName(const char* name) const;

  CLSID clsid_ = CLSID_NULL;
  std::string path_;
  IPersistStorage* persist_ = nullptr;  // set when the file was first opened
  std::string className_;
  std::vector<std::unique_ptr<FilterProfileRecord>> records_;
  int index_ = -1;
};

}  // namespace overlay
