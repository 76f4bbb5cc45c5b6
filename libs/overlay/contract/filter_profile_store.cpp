/*
 * Keeps one effect class's saved profiles as a list of fixed-size records in memory, backed by
 * storages in a compound file. The first operation that needs the file goes through EnsureOpen,
 * which finds or makes the storage marked with this class id and fills the list, so class id and
 * path must be set before it. Later calls work from the list and reopen the file only to move
 * settings in or out, which the effect's own IPersistStorage does between overridable hooks.
 * Enumeration, loading and deletion share one position in the list.
 */
#include "libs/overlay/contract/filter_profile_store.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "libs/overlay/effects/effect_stream.h"
#include "platform/com/com_ptr.h"

namespace overlay {
namespace {

constexpr DWORD kRead = STGM_READ | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kWrite = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kCreate = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

std::string StorageName(const FilterProfileRecord& record) {
  std::string out;
  for (char16_t c : record.storageName) {
    if (c == 0) break;
    out += static_cast<char>(c);  // "Profile <digits>": plain ASCII
  }
  return out;
}

void SetStorageName(FilterProfileRecord& record, int id) {
  char text[32];
  std::snprintf(text, sizeof text, "Profile %d", id);
  std::memset(record.storageName, 0, sizeof record.storageName);
  // Stopping one short of the field keeps the last unit zero from the memset, so the name stays
  // terminated.
  for (std::size_t i = 0; text[i] && i + 1 < std::size(record.storageName); ++i)
    record.storageName[i] = static_cast<char16_t>(text[i]);
}

}  // namespace

CFilterProfileStore::CFilterProfileStore() = default;
CFilterProfileStore::~CFilterProfileStore() = default;

// Gives a position in records_, not an id. With duplicate ids the first record wins.
int CFilterProfileStore::Find(int id) const {
  for (std::size_t i = 0; i < records_.size(); ++i)
    if (records_[i]->id == id) return static_cast<int>(i);
  return -1;
}

// The comparison is by exact bytes, so "Soft" and "soft" are two different profiles.
int CFilterProfileStore::FindName(const char* name) const {
  for (std::size_t i = 0; i < records_.size(); ++i)
    if (std::strcmp(records_[i]->name, name) == 0) return static_cast<int>(i);
  return -1;
}

// persist_ doubles as the mark that OpenFile has run: the list is read from the file once and kept
// in memory from then on.
HRESULT CFilterProfileStore::EnsureOpen() { return persist_ ? S_OK : OpenFile(); }

HRESULT CFilterProfileStore::OpenFile() {
  persist_ = ProfilePersist();
  if (!persist_) return E_FAIL;
  CComPtr<IStorage> root;
  HRESULT hr = StgOpenStorage(path_, kRead, &root.p);
  if (hr == STG_E_FILENOTFOUND) {
    // Only a missing file is created: one another program holds, or one
    // that cannot be read, is never replaced by an empty one.
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ignored);
    CComPtr<IStorage> created;
    if (FAILED(hr = StgCreateDocfile(path_, kCreate, &created.p))) return hr;
    CComPtr<IStream> count;
    if (FAILED(hr = created->CreateStream(kCountStream, kCreate, &count.p))) return hr;
    // The counter starts at 0, so the first class storage made in a new file is "Filter 1".
    if (FAILED(hr = WriteInt32(count, 0))) return hr;
    // Both handles must be closed here: CreateClassStorage opens the same file again with
    // exclusive sharing, which a handle still open would block.
    count.Release();
    created.Release();
    hr = CreateClassStorage();
    AfterOpen();
    return hr;
  }
  if (FAILED(hr)) return hr;
  std::vector<StorageElement> elements;
  if (FAILED(hr = root->EnumElements(&elements))) return hr;
  // The storage is looked up by class id, because its number only tells in which order the classes
  // were first used. One that cannot be opened is passed over.
  for (const StorageElement& element : elements) {
    if (!element.isStorage) continue;
    CComPtr<IStorage> sub;
    CLSID clsid = CLSID_NULL;
    if (SUCCEEDED(root->OpenStorage(element.name, kRead, &sub.p)) && SUCCEEDED(sub->GetClass(&clsid)) &&
        clsid == clsid_) {
      className_ = element.name;
      break;
    }
  }
  // The root is closed before the hook and before either branch below opens the file again.
  root.Release();
  AfterOpen();
  return className_.empty() ? CreateClassStorage() : LoadList();
}

HRESULT CFilterProfileStore::CreateClassStorage() {
  CComPtr<IStorage> root;
  HRESULT hr = StgOpenStorage(path_, kWrite, &root.p);
  if (FAILED(hr)) return hr;
  CComPtr<IStream> countStream;
  if (FAILED(hr = root->OpenStream(kCountStream, kWrite, &countStream.p))) return hr;
  std::int32_t count = 0;
  if (FAILED(hr = ReadInt32(countStream, &count))) return hr;
  // A stored count of 2 gives "Filter 3".
  const std::string name = "Filter " + std::to_string(static_cast<std::int64_t>(count) + 1);
  CComPtr<IStorage> classStorage;
  if (FAILED(hr = root->CreateStorage(name, kCreate, &classStorage.p))) return hr;
  if (FAILED(hr = classStorage->SetClass(clsid_))) return hr;
  // Reading the count moved the position to 4. Stepping back puts it at 0, so the new count
  // replaces the old one instead of following it.
  if (FAILED(hr = countStream->Seek(-4, STREAM_SEEK_CUR, nullptr))) return hr;
  if (FAILED(hr = WriteInt32(countStream, count + 1))) return hr;
  className_ = name;
  return S_OK;
}

// The caller owns both pointers. When the inner open fails the root is already set, so callers
// pass smart pointers that release it on their early return.
HRESULT CFilterProfileStore::OpenClassStorage(DWORD mode, IStorage** root, IStorage** classStorage) {
  HRESULT hr = StgOpenStorage(path_, mode, root);
  if (FAILED(hr)) return hr;
  return (*root)->OpenStorage(className_, mode, classStorage);
}

HRESULT CFilterProfileStore::LoadList() {
  CComPtr<IStorage> root, classStorage;
  HRESULT hr = OpenClassStorage(kRead, &root.p, &classStorage.p);
  if (FAILED(hr)) return hr;
  std::vector<StorageElement> elements;
  if (FAILED(hr = classStorage->EnumElements(&elements))) return hr;
  // Cleared only after the enumeration succeeded, so a failure before this point leaves the old
  // list in place.
  records_.clear();
  for (const StorageElement& element : elements) {
    if (!element.isStorage) continue;
    CComPtr<IStorage> profile;
    CComPtr<IStream> info;
    // A storage without a readable info stream is skipped, so one damaged profile does not hide
    // the others.
    if (FAILED(classStorage->OpenStorage(element.name, kRead, &profile.p)) ||
        FAILED(profile->OpenStream(kInfoStream, kRead, &info.p)))
      continue;
    auto record = std::make_unique<FilterProfileRecord>();
    if (FAILED(ReadExact(info, record.get(), sizeof(FilterProfileRecord)))) continue;
    // Texts from the file end inside their fields.
    record->name[sizeof record->name - 1] = 0;
    record->storageName[std::size(record->storageName) - 1] = 0;
    records_.push_back(std::move(record));
  }
  return S_OK;
}

HRESULT CFilterProfileStore::GetProfileCount(int* count) {
  const HRESULT hr = EnsureOpen();
  if (FAILED(hr)) return hr;
  if (!count) return E_FAIL;
  *count = static_cast<int>(records_.size());
  return S_OK;
}

// Works on the list as it stands and does not open the file, so a call such as GetProfileCount has
// to come first. `name` needs room for the whole 260-byte field.
HRESULT CFilterProfileStore::GetFirstProfile(int* id, char* name) {
  index_ = 0;
  if (records_.empty()) return E_FAIL;
  if (id) *id = records_[0]->id;
  if (name) std::strcpy(name, records_[0]->name);
  return S_OK;
}

// Continues from the shared position, which LoadProfile also sets. From -1 it yields the first
// record; at the last one it fails and stays there.
HRESULT CFilterProfileStore::GetNextProfile(int* id, char* name) {
  if (index_ + 1 >= static_cast<int>(records_.size())) return E_FAIL;
  ++index_;
  if (id) *id = records_[index_]->id;
  if (name) std::strcpy(name, records_[index_]->name);
  return S_OK;
}

HRESULT CFilterProfileStore::LoadProfile(int id) {
  HRESULT hr = EnsureOpen();
  if (FAILED(hr)) return hr;
  const int at = Find(id);
  if (at < 0) return E_FAIL;
  // A record with stored 0 has no storage to read, so it is only selected and the effect still
  // gets its hook.
  if (records_[at]->stored == 0) {
    index_ = at;
    return AfterLoad();
  }
  CComPtr<IStorage> root, classStorage, profile;
  if (FAILED(hr = OpenClassStorage(kRead, &root.p, &classStorage.p))) return hr;
  if (FAILED(hr = classStorage->OpenStorage(StorageName(*records_[at]), kRead, &profile.p))) return hr;
  if (FAILED(hr = persist_->Load(profile))) return hr;
  // Selected only after Load succeeded; a failed load keeps the previous selection.
  index_ = at;
  return AfterLoad();
}

HRESULT CFilterProfileStore::SaveProfile(const char* name, BOOL overwrite) {
  // At most 255 bytes and the NUL fit the 260-byte field, which the strcpy below relies on.
  if (!name || std::strlen(name) > kProfileNameMax) return E_INVALIDARG;
  HRESULT hr = EnsureOpen();
  if (FAILED(hr)) return hr;
  const int existing = FindName(name);
  if (existing >= 0 && !overwrite) return E_FAIL;
  CComPtr<IStorage> root, classStorage;
  if (FAILED(hr = OpenClassStorage(kWrite, &root.p, &classStorage.p))) return hr;
  FilterProfileRecord* record = nullptr;
  if (existing >= 0) {
    record = records_[existing].get();
    // The old storage goes before a new one is made under the same name; the record keeps its id
    // and place in the list.
    if (record->stored && FAILED(hr = classStorage->DestroyElement(StorageName(*record)))) return hr;
  } else {
    // One above the largest id, and never the name of a storage already in
    // the file (creating it would replace that profile).
    std::vector<StorageElement> elements;
    classStorage->EnumElements(&elements);
    int id = 1;
    // Ids 1, 2 and 5 give 6: gaps are not filled. If the file also holds a "Profile 6" that the
    // list could not read, the loop below moves on to 7.
    for (const auto& r : records_) id = std::max(id, r->id + 1);
    auto taken = [&](int candidate) {
      const std::string wanted = "Profile " + std::to_string(candidate);
      for (const StorageElement& e : elements)
        if (e.name == wanted) return true;
      return false;
    };
    while (taken(id)) ++id;
    auto fresh = std::make_unique<FilterProfileRecord>();
    fresh->id = id;
    std::strcpy(fresh->name, name);
    SetStorageName(*fresh, id);
    fresh->stored = 1;
    // The raw pointer stays valid after the move into the list, since only ownership moves and
    // growth of the vector does not relocate the record.
    record = fresh.get();
    records_.push_back(std::move(fresh));
  }
  CComPtr<IStorage> profile;
  if (FAILED(hr = classStorage->CreateStorage(StorageName(*record), kCreate, &profile.p))) return hr;
  {
    // The inner block closes the info stream before the effect writes its own data into the same
    // storage.
    CComPtr<IStream> info;
    if (FAILED(hr = profile->CreateStream(kInfoStream, kCreate, &info.p))) return hr;
    if (FAILED(hr = WriteExact(info, record, sizeof(FilterProfileRecord)))) return hr;
  }
  // Whatever BeforeSave returns is passed on to AfterSave unchanged, so an effect can carry one
  // value across the save.
  const std::int32_t saved = BeforeSave();
  if (FAILED(hr = persist_->Save(profile, TRUE))) return hr;
  AfterSave(saved);
  return S_OK;
}

HRESULT CFilterProfileStore::DeleteProfile(int id) {
  HRESULT hr = EnsureOpen();
  if (FAILED(hr)) return hr;
  const int at = Find(id);
  // An unknown id counts as already deleted, so repeating a delete succeeds.
  if (at < 0) return S_OK;
  if (records_[at]->stored) {
    CComPtr<IStorage> root, classStorage;
    if (FAILED(hr = OpenClassStorage(kWrite, &root.p, &classStorage.p))) return hr;
    // The file is changed before the list, so when this fails the record is still there to match
    // its storage.
    if (FAILED(hr = classStorage->DestroyElement(StorageName(*records_[at])))) return hr;
  }
  records_.erase(records_.begin() + at);
  // Keeps the position inside the shorter list: 2 becomes 1 when the last of three goes, and -1,
  // none selected, when the list is empty.
  if (index_ >= static_cast<int>(records_.size())) index_ = static_cast<int>(records_.size()) - 1;
  return S_OK;
}

// An unknown name fails and sets the id to 0, which SaveProfile never hands out, as its ids start
// at 1.
HRESULT CFilterProfileStore::GetProfileId(const char* name, int* id) {
  if (!name || !id) return E_INVALIDARG;
  const HRESULT hr = EnsureOpen();
  if (FAILED(hr)) return hr;
  const int at = FindName(name);
  *id = at >= 0 ? records_[at]->id : 0;
  return at >= 0 ? S_OK : E_FAIL;
}

}  // namespace overlay
