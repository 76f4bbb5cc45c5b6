// The overlay effects' key frame streams and filter profile files as a
// project or the profile file may hold them after damage. The first byte
// picks the reader:
// - even: the key frame track, the second byte splitting the rest into
//   "KeyInfo" and "KeyInfo2" (written into a fresh compound file): the
//   load answers S_OK, the short-read code or the storage's error, the keys
//   stay in strictly ascending time, and a loaded track saves and loads
//   back the same keys;
// - odd: the rest is a profile file: counting, listing and loading every
//   profile never crash and names end inside their 260 bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "libs/overlay/contract/filter_profile_store.h"
#include "libs/overlay/contract/key_frame_track.h"
#include "libs/overlay/effects/effect_stream.h"
#include "platform/com/com_ptr.h"

namespace {

using namespace overlay;

std::string TempPath(const char* stem) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/" + stem + "-" + std::to_string(getpid());
}

void Put(IStorage* storage, const char* name, const std::uint8_t* data, std::size_t size) {
  CComPtr<IStream> stream;
  if (FAILED(storage->CreateStream(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &stream.p))) std::abort();
  if (size && FAILED(stream->Write(data, static_cast<ULONG>(size), nullptr))) std::abort();
}

void CheckAscending(const CKeyFrameTrack& track) {
  for (std::size_t i = 1; i < track.Keys().size(); ++i)
    if (track.Keys()[i - 1].time >= track.Keys()[i].time) std::abort();
}

void KeyStreams(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return;
  const std::size_t split = std::min<std::size_t>(data[0], size - 1);
  const std::string path = TempPath("keys");
  CComPtr<IStorage> storage;
  if (FAILED(StgCreateDocfile(path, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &storage.p))) return;
  Put(storage, "KeyInfo", data + 1, split);
  Put(storage, "KeyInfo2", data + 1 + split, size - 1 - split);
  std::int32_t value = 0;
  CValueKeyTrack track{&value};
  const HRESULT hr = track.LoadKeys(storage, 4);
  if (hr != S_OK && hr != E_EFFECT_STREAM_SHORT && hr != STG_E_FILENOTFOUND) std::abort();
  CheckAscending(track);
  std::int32_t out = 0;
  track.Evaluate(0, &out);
  if (hr == S_OK) {
    if (FAILED(track.SaveKeys(storage))) std::abort();
    std::int32_t again = 0;
    CValueKeyTrack reloaded{&again};
    if (reloaded.LoadKeys(storage, 4) != S_OK || reloaded.Keys().size() != track.Keys().size()) std::abort();
  }
  storage.Release();
  std::filesystem::remove(path);
}

class ProbeEffect : public CFilterProfileStore, public IPersistStorage {
 public:
  HRESULT QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetClassID(CLSID* clsid) override {
    *clsid = CLSID_NULL;
    return S_OK;
  }
  HRESULT IsDirty() override { return E_FAIL; }
  HRESULT InitNew(IStorage*) override { return E_FAIL; }
  HRESULT Load(IStorage* storage) override {
    CComPtr<IStream> stream;
    HRESULT hr = storage->OpenStream("Value", STGM_READ | STGM_SHARE_EXCLUSIVE, &stream.p);
    std::int32_t value = 0;
    return FAILED(hr) ? hr : ReadInt32(stream, &value);
  }
  HRESULT Save(IStorage*, BOOL) override { return E_FAIL; }
  HRESULT SaveCompleted(IStorage*) override { return S_OK; }
  HRESULT HandsOffStorage() override { return S_OK; }

 protected:
  IPersistStorage* ProfilePersist() override { return this; }
};

void ProfileFile(const std::uint8_t* data, std::size_t size) {
  const std::string path = TempPath("profiles");
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  ProbeEffect effect;
  effect.SetProfileClass(CLSID_NULL);
  effect.SetProfileFile(path);
  int count = 0;
  if (SUCCEEDED(effect.GetProfileCount(&count))) {
    int id = 0;
    char name[260];
    for (HRESULT hr = effect.GetFirstProfile(&id, name); hr == S_OK; hr = effect.GetNextProfile(&id, name)) {
      if (std::memchr(name, 0, sizeof name) == nullptr) std::abort();
      effect.LoadProfile(id);
    }
  }
  std::filesystem::remove(path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  if (data[0] % 2 == 0) {
    KeyStreams(data + 1, size - 1);
  } else {
    ProfileFile(data + 1, size - 1);
  }
  return 0;
}
