// A disc image of any bytes through DiscControl's image path as the copy
// engines use it: Open on the file (ISO 9660 through libiso9660, UDF
// through our reader), the label, then the copy engines' fixed paths and
// the seed images' names opened, sized, read in pieces and at seeks. An
// image that does not open must fail cleanly; every read stays within its
// buffer and the file's size, and a read past the end reads nothing.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "components/discdevices/disc_control.h"
#include "fuzz/misc_fuzz_seeds.h"
#include "platform/com/bstr.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void ReadThrough(IDiscControl* disc, const std::string& path, std::uint8_t pattern) {
  DiscFileHandle handle = 0;
  if (FAILED(disc->OpenFile(CComBSTR(path.c_str()), 0x80000000u, 1, 3, 0, &handle))) {
    Check(handle == 0);
    return;
  }
  Check(handle != 0);
  ULONGLONG size = 0;
  Check(SUCCEEDED(disc->GetFileSize(handle, &size)));
  std::vector<BYTE> buffer(70000 + 1);
  // Pieces of 1-65,536 bytes from the start, at most 256 KiB in all.
  const ULONG piece = 1 + (static_cast<ULONG>(pattern) * 257u) % 65536u;
  std::uint64_t total = 0;
  while (total < 256 * 1024) {
    buffer[piece] = 0xA5;
    ULONG read = 0xFFFFFFFFu;
    const HRESULT hr = disc->ReadFile(handle, buffer.data(), piece, &read);
    Check(read <= piece && buffer[piece] == 0xA5);
    total += read;
    Check(total <= size);
    if (FAILED(hr) || read < piece) break;
  }
  // A seek into the middle and one past the end.
  const std::uint64_t middle = size / 2;
  if (SUCCEEDED(disc->SeekFile(handle, static_cast<LONG>(middle & 0xFFFFFFFFu), static_cast<LONG>(middle >> 32), 0))) {
    ULONG read = 0;
    disc->ReadFile(handle, buffer.data(), 4096, &read);
    Check(read <= std::min<std::uint64_t>(4096, size - middle));
  }
  if (SUCCEEDED(disc->SeekFile(handle, 1, 0, 2))) {
    ULONG read = 7;
    disc->ReadFile(handle, buffer.data(), 16, &read);
    Check(read == 0);
  }
  Check(disc->SeekFile(handle, 0, 0, 3) == E_INVALIDARG);
  Check(SUCCEEDED(disc->CloseFile(handle)));
  Check(FAILED(disc->CloseFile(handle)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4 * 1024 * 1024) return 0;
  static const std::string path = (corvala::fuzz::ScratchDir() / "disc.iso").string();
  if (!corvala::fuzz::WriteFileBytes(path, data, size)) std::abort();
  CComPtr<IDiscControl> disc;
  if (FAILED(CDiscControl::Create(IID_OF<IDiscControl>(), reinterpret_cast<void**>(&disc.p)))) std::abort();
  if (FAILED(disc->Open(CComBSTR(path.c_str()), 0))) {
    BSTR label = nullptr;
    Check(FAILED(disc->GetVolumeLabel(&label, nullptr)) && label == nullptr);
    return 0;
  }
  BSTR label = nullptr;
  Check(SUCCEEDED(disc->GetVolumeLabel(&label, nullptr)));
  SysFreeString(label);

  // The copy engines' paths, the seed images' names and deeper ones.
  const std::vector<std::string> names = {"VIDEO_TS\\VIDEO_TS.IFO", "VIDEO_TS/VTS_01_1.VOB", "DVD_RTAV\\VR_MANGR.IFO",
                                          "MPEGAV\\AVSEQ01.DAT", "vcd/info.vcd", "readme.txt", "docs/a.txt", "docs",
                                          "docs/x/y/z.txt", "\\", "..\\x"};
  std::uint8_t pattern = size > 0 ? data[size - 1] : 0;
  for (const std::string& name : names) ReadThrough(disc, name, pattern++);
  Check(SUCCEEDED(disc->Close()));
  return 0;
}
