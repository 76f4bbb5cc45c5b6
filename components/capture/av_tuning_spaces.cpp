/*
 * Keeps channel lists, one per tuning-space kind, in memory and optionally mirrored in the
 * registry. The container creates a list when its kind is first asked for, and the list loads its
 * stored entries at that moment. From then on reads are answered from memory, while adding and
 * clearing go to the registry first and change memory only if that succeeded. Entries pass in and
 * out as copies, so changing one has no effect on a list until it is added. Nothing here takes a
 * lock.
 */
#include "components/capture/av_tuning_spaces.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/com/task_memory.h"
#include "platform/registry/registry.h"

namespace {

// Plain values of one channel, copied whole between entry objects and a list's vector, so the two
// never share state.
struct ChannelEntryData {
  int position = 0;
  int switches[3] = {};
  int channel = 0;
  // Tells an entry without a station from one whose station name is empty; the string alone could
  // not.
  bool hasStation = false;
  std::string station;
};

class CAvChannelEntry : public IAvChannelEntry {
 public:
  explicit CAvChannelEntry(ChannelEntryData data = {}) : m_data(std::move(data)) {}

  HRESULT SetPosition(int position) override {
    m_data.position = position;
    return S_OK;
  }
  HRESULT GetPosition(int* position) override {
    if (position == nullptr) return E_POINTER;
    *position = m_data.position;
    return S_OK;
  }
  HRESULT SetSwitches(int first, int second, int third) override {
    m_data.switches[0] = first;
    m_data.switches[1] = second;
    m_data.switches[2] = third;
    return S_OK;
  }
  HRESULT SetStationInfo(const AvStationInfo& info) override {
    // A null block clears both the flag and the old name, so nothing of an earlier station
    // survives.
    m_data.hasStation = info.station != nullptr;
    m_data.station.clear();
    if (info.station != nullptr) {
      // The name ends inside the block whatever its writer put there.
      const char* text = reinterpret_cast<const char*>(info.station + kAvStationNameOffset);
      m_data.station.assign(text, strnlen(text, kAvStationRecordBytes - kAvStationNameOffset));
    }
    return S_OK;
  }
  HRESULT GetStationInfo(AvStationInfo* info) override {
    if (info == nullptr) return E_POINTER;
    *info = AvStationInfo{};
    // An entry without a station is a success with a null block, so callers must test the pointer
    // as well as the result.
    if (!m_data.hasStation) return S_OK;
    auto* record = static_cast<std::uint8_t*>(CoTaskMemAlloc(kAvStationRecordBytes));
    if (record == nullptr) return E_OUTOFMEMORY;
    std::memset(record, 0, kAvStationRecordBytes);
    // One byte is held back so that the zero fill above always leaves a terminator after the name;
    // a longer name is cut to fit.
    const std::size_t room = kAvStationRecordBytes - kAvStationNameOffset - 1;
    std::memcpy(record + kAvStationNameOffset, m_data.station.data(), std::min(m_data.station.size(), room));
    info->station = record;
    return S_OK;
  }
  HRESULT SetChannel(int channel) override {
    m_data.channel = channel;
    return S_OK;
  }
  HRESULT GetChannel(int* channel) override {
    if (channel == nullptr) return E_POINTER;
    *channel = m_data.channel;
    return S_OK;
  }

  const ChannelEntryData& Data() const { return m_data; }

 private:
  ChannelEntryData m_data;
};

// One kind's list, stored under `key` (empty: not stored).
class CAvChannelList : public IAvChannelList {
 public:
  explicit CAvChannelList(std::string key) : m_key(std::move(key)) { Load(); }

  HRESULT RemoveAll() override {
    if (!m_key.empty()) {
      const LONG removed = RegDeleteTree(HKEY_CURRENT_USER, m_key.c_str());
      // A key that does not exist counts as removed, since a list that was never stored has none.
      // Any other error returns before the entries in memory are touched.
      if (removed != ERROR_SUCCESS && removed != ERROR_FILE_NOT_FOUND) return HRESULT_FROM_WIN32(removed);
    }
    m_entries.clear();
    return S_OK;
  }

  HRESULT CreateEntry(std::shared_ptr<IAvChannelEntry>* entry) override {
    if (entry == nullptr) return E_POINTER;
    *entry = std::make_shared<CAvChannelEntry>();
    return S_OK;
  }

  HRESULT Add(const std::shared_ptr<IAvChannelEntry>& entry) override {
    // Only this file's own entry class can be read for its data. A null pointer also fails the
    // cast and gives E_INVALIDARG.
    const auto* ours = dynamic_cast<const CAvChannelEntry*>(entry.get());
    if (ours == nullptr) return E_INVALIDARG;
    const ChannelEntryData& data = ours->Data();
    if (!m_key.empty()) {
      // Names count from 1: with two entries in the list the next one is stored as "000003".
      const LONG stored = Store(m_entries.size() + 1, data);
      if (stored != ERROR_SUCCESS) return HRESULT_FROM_WIN32(stored);
    }
    m_entries.push_back(data);
    return S_OK;
  }

  HRESULT GetEntry(int position, std::shared_ptr<IAvChannelEntry>* entry) override {
    if (entry == nullptr) return E_POINTER;
    entry->reset();
    // Looks up by place in the list, not by the position value kept in the entry; the two may
    // differ.
    if (position < 1 || position > static_cast<int>(m_entries.size())) return E_INVALIDARG;
    *entry = std::make_shared<CAvChannelEntry>(m_entries[static_cast<std::size_t>(position - 1)]);
    return S_OK;
  }

  HRESULT GetCount(int* count) override {
    if (count == nullptr) return E_POINTER;
    *count = static_cast<int>(m_entries.size());
    return S_OK;
  }

 private:
  // The padding makes text order equal number order up to 999999: "000002" sorts before "000010",
  // whereas "2" would sort after "10".
  static std::string EntryName(std::size_t index) {
    char name[16];
    std::snprintf(name, sizeof name, "%06zu", index);
    return name;
  }

  LONG Store(std::size_t index, const ChannelEntryData& data) const {
    HKEY key = nullptr;
    const std::string path = m_key + "\\" + EntryName(index);
    LONG result = RegCreateKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                                 nullptr, &key, nullptr);
    if (result != ERROR_SUCCESS) return result;
    // Once a write fails, the remaining ones are skipped, so the first error is what Store
    // returns, after the key is closed.
    const auto setDword = [&](const char* name, int value) {
      const DWORD word = static_cast<DWORD>(value);
      if (result == ERROR_SUCCESS) {
        result = RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&word), sizeof word);
      }
    };
    setDword("Position", data.position);
    setDword("Switch1", data.switches[0]);
    setDword("Switch2", data.switches[1]);
    setDword("Switch3", data.switches[2]);
    setDword("Channel", data.channel);
    if (result == ERROR_SUCCESS && data.hasStation) {
      // The size includes the terminating zero, as REG_SZ data should. The value is written only
      // for an entry with a station; Load takes its absence to mean none.
      result = RegSetValueEx(key, "Station", 0, REG_SZ, reinterpret_cast<const BYTE*>(data.station.c_str()),
                             static_cast<DWORD>(data.station.size() + 1));
    }
    RegCloseKey(key);
    return result;
  }

  // Entries in the order of their zero-padded names; values that are
  // missing or of another type read as 0 (or no station).
  void Load() {
    if (m_key.empty()) return;
    HKEY list = nullptr;
    // A key that cannot be opened, as before anything was stored, leaves the list empty.
    if (RegOpenKeyEx(HKEY_CURRENT_USER, m_key.c_str(), 0, KEY_READ, &list) != ERROR_SUCCESS) return;
    for (DWORD index = 0;; ++index) {
      char name[64];
      // Reset on each pass because the call replaces the buffer size with the length of the name
      // it found.
      DWORD length = sizeof name;
      if (RegEnumKeyEx(list, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      HKEY key = nullptr;
      if (RegOpenKeyEx(list, name, 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
      ChannelEntryData data;
      const auto getDword = [&](const char* value) {
        DWORD type = 0, word = 0, size = sizeof word;
        const LONG read = RegQueryValueEx(key, value, nullptr, &type, reinterpret_cast<BYTE*>(&word), &size);
        // The cast back restores negative numbers: -1 is stored as 0xFFFFFFFF and reads as -1
        // again.
        return read == ERROR_SUCCESS && type == REG_DWORD && size == sizeof word ? static_cast<int>(word) : 0;
      };
      data.position = getDword("Position");
      data.switches[0] = getDword("Switch1");
      data.switches[1] = getDword("Switch2");
      data.switches[2] = getDword("Switch3");
      data.channel = getDword("Channel");
      DWORD type = 0, size = 0;
      // The first query passes no buffer and only learns type and size; the second fetches the
      // text.
      if (RegQueryValueEx(key, "Station", nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ) {
        std::vector<char> text(size + 1, '\0');
        if (RegQueryValueEx(key, "Station", nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) ==
            ERROR_SUCCESS) {
          data.hasStation = true;
          // Stops at the first zero so the stored terminator does not become part of the name:
          // "ABC" is stored as 4 bytes and read back as 3 characters.
          data.station.assign(text.data(), strnlen(text.data(), size));
        }
      }
      RegCloseKey(key);
      m_entries.push_back(std::move(data));
    }
    RegCloseKey(list);
  }

  std::string m_key;
  // In list order; position p is element p - 1.
  std::vector<ChannelEntryData> m_entries;
};

class CAvTuningSpaces : public IAvTuningSpaces {
 public:
  explicit CAvTuningSpaces(std::string registryPath) : m_path(std::move(registryPath)) {}

  HRESULT GetChannelList(int kind, std::shared_ptr<IAvChannelList>* list) override {
    if (list == nullptr) return E_POINTER;
    list->reset();
    // The check also keeps the array index below in range.
    if (kind < kAvFirstTuningSpaceKind || kind > kAvLastTuningSpaceKind) return E_INVALIDARG;
    std::shared_ptr<IAvChannelList>& slot = m_lists[kind - kAvFirstTuningSpaceKind];
    if (!slot) {
      // An empty path must give an empty key, because a list treats any other key as a place to
      // store. With a path, kind 2 is kept under "<path>\TuningSpaces\2".
      slot = std::make_shared<CAvChannelList>(m_path.empty() ? std::string()
                                                             : m_path + "\\TuningSpaces\\" + std::to_string(kind));
    }
    *list = slot;
    return S_OK;
  }

 private:
  std::string m_path;
  // Slots stay null until their kind is first requested. Ownership is shared, so a list a caller
  // still holds outlives the container.
  std::shared_ptr<IAvChannelList> m_lists[kAvLastTuningSpaceKind - kAvFirstTuningSpaceKind + 1];
};

}  // namespace

std::shared_ptr<IAvTuningSpaces> MakeAvTuningSpaces(const std::string& registryPath) {
  return std::make_shared<CAvTuningSpaces>(registryPath);
}
