// The tag and IPTC readers of the media items. The first byte picks the
// reader, the rest is the file:
//   0: the IPTC record of a JPEG (ReadIptcFromJpeg on a memory stream); a
//      record that reads is written as an APP13 segment, read back from a
//      JPEG around it and must come back equal;
//   1: ID3v2 (ReadId3v2), 2: ID3v1 (ReadId3v1), 3: ASF content
//      descriptions (ReadAsfTags), each on the bytes as a file.
// A damaged input must give a clean failure: no crash, no read past the data.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fuzz/misc_fuzz_seeds.h"
#include "imaging/core/stream.h"
#include "library/items/audio_item.h"
#include "library/items/iptc_jpeg.h"
#include "library/storage/iptc_info.h"

namespace {

using corvala::fuzz::SeedBytes;

void Iptc(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> copy(data, data + size);
  CMemoryStream stream(copy.empty() ? nullptr : copy.data(), static_cast<std::int64_t>(copy.size()));
  CIptcInfo info;
  if (!ReadIptcFromJpeg(info, stream)) return;
  if (info.m_app13Start < 0 || info.m_app13End > static_cast<std::int64_t>(size)) std::abort();
  CMemoryStream out(nullptr, 256);
  const std::uint8_t soi[2] = {0xFF, 0xD8};
  out.Write(soi, 2);
  if (WriteIptcApp13(info, out) == 0) return;  // texts too long for one segment
  void* block = nullptr;
  const std::int64_t length = out.GetBuffer(&block);
  CMemoryStream again(block, length);
  CIptcInfo back;
  if (!ReadIptcFromJpeg(back, again) || !(back == info)) std::abort();
}

void Tags(int which, const std::uint8_t* data, std::size_t size) {
  static const std::string path = (corvala::fuzz::ScratchDir() / "tags.mp3").string();
  if (!corvala::fuzz::WriteFileBytes(path, data, size)) std::abort();
  CAudioItem item(path);
  if (which == 1) item.ReadId3v2();
  else if (which == 2) item.ReadId3v1();
  else item.ReadAsfTags();
  if (item.GetArtist().size() > 60 || item.GetYear().size() > 8 || item.GetAlbum().size() > 60) std::abort();
}

void Put(SeedBytes& out, std::initializer_list<int> bytes) {
  for (int b : bytes) out.push_back(static_cast<std::uint8_t>(b));
}

void MakeSeeds(const std::function<void(const std::string&, const SeedBytes&)>& add) {
  // An IPTC record written by the program, in a JPEG after an APP0 segment.
  CIptcInfo info;
  info.SetText(432, "a b c");
  info.SetText(421, "Caption");
  info.SetText(416, "By");
  CMemoryStream out(nullptr, 256);
  // The selector byte 0, then the file.
  const std::uint8_t head[] = {0, 0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 'J', 'F'};
  out.Write(head, sizeof(head));
  WriteIptcApp13(info, out);
  const std::uint8_t tail[] = {0xFF, 0xDA, 0, 2, 0xFF, 0xD9};
  out.Write(tail, sizeof(tail));
  void* block = nullptr;
  const std::int64_t length = out.GetBuffer(&block);
  const auto* bytes = static_cast<const std::uint8_t*>(block);
  add("iptc.bin", SeedBytes(bytes, bytes + length));

  // ID3v2.4 with two frames and padding.
  SeedBytes v2;
  Put(v2, {1, 'I', 'D', '3', 4, 0, 0, 0, 0, 0, 40});
  Put(v2, {'T', 'I', 'T', '2', 0, 0, 0, 4, 0, 0, 0, 'a', 'b', 'c'});
  Put(v2, {'T', 'C', 'O', 'N', 0, 0, 0, 5, 0, 0, 0, '(', '1', '7', ')'});
  v2.resize(v2.size() + 11, 0);
  add("id3v2.bin", v2);

  // ID3v1.1.
  SeedBytes v1(129, 0);
  v1[0] = 2;
  std::memcpy(&v1[1], "TAGTitle", 8);
  v1[1 + 126] = 3;
  v1[1 + 127] = 17;
  add("id3v1.bin", v1);

  // An extended content description with the three descriptors.
  SeedBytes asf = {3};
  Put(asf, {0x40, 0xA4, 0xD0, 0xD2, 0x07, 0xE3, 0xD2, 0x11, 0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50});
  asf.resize(asf.size() + 10, 0);
  for (const char* entry : {"WM/Genre", "WM/AlbumTitle", "WM/Year"}) {
    Put(asf, {0, 0});
    for (const char* p = entry; *p; ++p) Put(asf, {*p, 0});
    Put(asf, {0, 0, 0, 0, 6, 0, '1', 0, '9', 0, 0, 0});
  }
  asf.resize(8200, 0);
  add("asf.bin", asf);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  corvala::fuzz::SeedEmptyCorpus(*argc, *argv, MakeSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int which = data[0] % 4;
  if (which == 0) Iptc(data + 1, size - 1);
  else Tags(which, data + 1, size - 1);
  return 0;
}
