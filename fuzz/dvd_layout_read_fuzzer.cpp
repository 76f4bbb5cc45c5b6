// The DVD-Video engine's layout reads over arbitrary VOB sectors: a disc of
// the input's VIDEO_TS.IFO and VTS_01_0.IFO (a fixture disc's, in the kept
// corpus) whose VOB files are the rest of the input, served by an
// in-memory disc control. The whole layout is read as a disc writer reads
// it and staged as a folder copy stages it; every read must advance by
// whole sectors within what was asked, whatever the NAV packs claim
// (AddressSanitizer watches the buffers).
//
// Input: a flags byte (bit 0 drops the first title's second chapter, bit 1
// removes the menus), then files: a name length byte, the name, a 32-bit
// big-endian length and the bytes (the last file takes what remains).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "idl/disc_devices.h"
#include "libs/copyengine/dvdvideo/dvdvideo_copy_engine.h"
#include "platform/com/com_runtime.h"
#include "platform/com/server.h"
#include "testing/class_registration.h"

namespace {

std::map<std::string, std::vector<std::uint8_t>> g_files;

class CMemoryDiscControl final : public CComObjectBase<CMemoryDiscControl, IDiscControl> {
 public:
  static HRESULT Make(REFIID riid, void** out) { return Create(riid, out); }

  HRESULT Open(BSTR, ULONG) override { return S_OK; }
  HRESULT Reserved4() override { return E_NOTIMPL; }
  HRESULT Close() override {
    open_.clear();
    return S_OK;
  }
  HRESULT Reserved6() override { return E_NOTIMPL; }
  HRESULT OpenFile(BSTR path, ULONG, ULONG, ULONG, ULONG, DiscFileHandle* handle) override {
    std::string name = BstrToUtf8(path);
    if (const std::size_t slash = name.find_last_of("/\\\\"); slash != std::string::npos) name.erase(0, slash + 1);
    const auto found = g_files.find(name);
    if (found == g_files.end()) return E_FAIL;
    *handle = next_++;
    open_[*handle] = {&found->second, 0};
    return S_OK;
  }
  HRESULT CloseFile(DiscFileHandle handle) override { return open_.erase(handle) ? S_OK : E_FAIL; }
  HRESULT Reserved9() override { return E_NOTIMPL; }
  HRESULT Reserved10() override { return E_NOTIMPL; }
  HRESULT SeekFile(DiscFileHandle handle, LONG low, LONG high, ULONG method) override {
    const auto found = open_.find(handle);
    if (found == open_.end() || method != 0) return E_FAIL;
    found->second.position = (std::uint64_t{static_cast<std::uint32_t>(high)} << 32) | static_cast<std::uint32_t>(low);
    return S_OK;
  }
  HRESULT Reserved12() override { return E_NOTIMPL; }
  HRESULT Reserved13() override { return E_NOTIMPL; }
  HRESULT ReadFile(DiscFileHandle handle, BYTE* buffer, ULONG bytes, ULONG* read) override {
    const auto found = open_.find(handle);
    if (found == open_.end()) return E_FAIL;
    const std::vector<std::uint8_t>& data = *found->second.data;
    const std::uint64_t at = found->second.position;
    const std::size_t count = at >= data.size() ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(bytes, data.size() - at));
    if (count) std::memcpy(buffer, data.data() + at, count);
    found->second.position += count;
    *read = static_cast<ULONG>(count);
    return S_OK;
  }
  HRESULT Reserved15() override { return E_NOTIMPL; }
  HRESULT Reserved16() override { return E_NOTIMPL; }
  HRESULT GetFileSize(DiscFileHandle handle, ULONGLONG* size) override {
    const auto found = open_.find(handle);
    if (found == open_.end()) return E_FAIL;
    *size = found->second.data->size();
    return S_OK;
  }
  HRESULT Reserved18() override { return E_NOTIMPL; }
  HRESULT Reserved19() override { return E_NOTIMPL; }
  HRESULT Reserved20() override { return E_NOTIMPL; }
  HRESULT GetVolumeLabel(BSTR* label, ULONG*) override {
    *label = SysAllocStringFromUtf8("FUZZ");
    return S_OK;
  }

 private:
  struct OpenFileState {
    const std::vector<std::uint8_t>* data;
    std::uint64_t position;
  };
  std::map<DiscFileHandle, OpenFileState> open_;
  DiscFileHandle next_ = 1;
};

void RegisterMemoryDiscControl() {
  static const CTestClassRegistration registration(
      CLSID_DiscControl, CComPtr<IClassFactory>(new CComMakerClassFactory(&CMemoryDiscControl::Make)).p);
  if (!registration.Registered()) std::abort();
}

bool TakeFile(const std::uint8_t*& data, std::size_t& size) {
  if (size < 1 || size < 1u + data[0] + 4u) return false;
  const std::string name(reinterpret_cast<const char*>(data + 1), data[0]);
  data += 1 + name.size();
  size -= 1 + name.size();
  std::uint32_t length = (std::uint32_t{data[0]} << 24) | (data[1] << 16) | (data[2] << 8) | data[3];
  data += 4;
  size -= 4;
  if (length > size) length = static_cast<std::uint32_t>(size);
  g_files[name].assign(data, data + length);
  data += length;
  size -= length;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  RegisterMemoryDiscControl();
  if (size < 1) return 0;
  const std::uint8_t flags = data[0];
  ++data;
  --size;
  g_files.clear();
  while (TakeFile(data, size)) {
  }

  CDVDVideoCopyEngine engine([](HWND, UINT, WPARAM, LPARAM) { return TRUE; });
  if (engine.SetSource(CComBSTR("fuzz:")) != S_OK) return 0;
  if (flags & 1) engine.MarkChapter(1, 2, TRUE);
  if (flags & 2) engine.SetOption(0x04, TRUE);
  if (!engine.OpenSourceForCopy(0x44)) std::abort();
  engine.ComputeLayout(true, false);
  ULONGLONG total = 0;
  engine.GetTotalSize(&total);
  const std::uint32_t end = static_cast<std::uint32_t>(std::min<ULONGLONG>(total / 2048, 1u << 20));
  std::vector<std::uint8_t> buffer(128 * 2048);
  for (std::uint32_t sector = CDVDVideoCopyEngine::kFileSystemSectors; sector < end;) {
    const std::uint32_t got = engine.ReadLayoutSectors(sector, static_cast<std::uint32_t>(buffer.size()), buffer.data(), false);
    if (got == 0 || got % 2048 != 0 || got > buffer.size()) std::abort();
    sector += got / 2048;
  }
  // Past the layout: padding.
  if (engine.ReadLayoutSectors(end + 5, 2048, buffer.data(), false) != 2048 || buffer[17] != 0xBE) std::abort();
  for (std::uint32_t sector = CDVDVideoCopyEngine::kFileSystemSectors; sector < end;) {
    const std::uint32_t got = engine.StageSector(sector);
    if (got == 0 || got % 2048 != 0) std::abort();
    sector += got / 2048;
  }
  engine.CloseSourceReaders();
  return 0;
}
