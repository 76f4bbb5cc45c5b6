/*
 * Creates media objects by class id, looking first among registered creators, then among the
 * built-in classes, and at last asking CobindCoCreateInstance. Registrations live in one
 * process-wide table behind a mutex, and the cookie that RegisterMediaClass returns is what
 * removes an entry again. CScopedMediaClass ties such an entry to its own lifetime.
 */
#include "components/media/class_table.h"

#include <mutex>
#include <utility>
#include <vector>

#include "components/media/audio_graph.h"
#include "components/media/file_burn_object.h"
#include "components/media/wm_reader.h"
#include "platform/com/activation.h"

namespace {

struct MediaClassEntry {
  GUID clsid;
  DWORD cookie;
  MediaClassCreator creator;
};

struct MediaClassTableState {
  std::mutex mutex;
  std::vector<MediaClassEntry> entries;  // oldest first
  DWORD nextCookie = 1;
};

// Built on first use, so registering during static initialization works too.
MediaClassTableState& MediaClassTable() {
  static MediaClassTableState state;
  return state;
}

struct BuiltInMediaClass {
  GUID clsid;
  HRESULT (*create)(REFIID riid, void** out);
};

// The stand-in classes of components/media, found when no registration
// covers their class id.
const std::vector<BuiltInMediaClass>& BuiltInMediaClasses() {
  static const std::vector<BuiltInMediaClass> classes = {
      {CLSID_FilterGraph, CreateAudioGraphInstance},
      {CLSID_MPEG1Splitter, CreateMpegSplitterInstance},
      {CLSID_WMReaderStandIn, CreateWMReaderInstance},
      {CLSID_FileBurn, CreateFileBurnInstance},
  };
  return classes;
}

}  // namespace

DWORD RegisterMediaClass(REFCLSID clsid, MediaClassCreator creator) {
  MediaClassTableState& table = MediaClassTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  const DWORD cookie = table.nextCookie++;
  table.entries.push_back(MediaClassEntry{clsid, cookie, std::move(creator)});
  return cookie;
}

// Takes out just the entry with this cookie; others for the same class id stay. False when no
// entry has it.
bool RevokeMediaClass(DWORD cookie) {
  MediaClassTableState& table = MediaClassTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  for (auto it = table.entries.begin(); it != table.entries.end(); ++it) {
    if (it->cookie == cookie) {
      table.entries.erase(it);
      return true;
    }
  }
  return false;
}

HRESULT MediaCoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD clsctx, REFIID riid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  MediaClassCreator creator;
  {
    MediaClassTableState& table = MediaClassTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    // Newest first, so a later registration hides earlier ones until it is revoked.
    for (auto it = table.entries.rbegin(); it != table.entries.rend(); ++it) {
      if (it->clsid == clsid) {
        // Copied so that it can run after the lock is gone: a creator may then register, revoke or
        // create classes itself without deadlock.
        creator = it->creator;
        break;
      }
    }
  }
  if (!creator) {
    for (const BuiltInMediaClass& builtIn : BuiltInMediaClasses()) {
      if (builtIn.clsid == clsid) creator = builtIn.create;
    }
  }
  if (!creator) return CobindCoCreateInstance(clsid, outer, clsctx, riid, out);
  // These two checks apply to classes found here; for others the arguments went on unchanged.
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  if ((clsctx & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;
  const HRESULT hr = creator(riid, out);
  // A failed creator must not leave the caller a pointer, so whatever it stored is released and
  // cleared.
  if (FAILED(hr) && *out != nullptr) {
    static_cast<IUnknown*>(*out)->Release();
    *out = nullptr;
  }
  return hr;
}

CScopedMediaClass::CScopedMediaClass(REFCLSID clsid, MediaClassCreator creator)
    : m_cookie(RegisterMediaClass(clsid, std::move(creator))) {}

CScopedMediaClass::~CScopedMediaClass() { RevokeMediaClass(m_cookie); }

// Makes a creator that yields no object and returns the given result, for registering a class
// whose creation should fail.
MediaClassCreator FailingMediaClass(HRESULT result) {
  return [result](REFIID, void** out) {
    if (out) *out = nullptr;
    return result;
  };
}
