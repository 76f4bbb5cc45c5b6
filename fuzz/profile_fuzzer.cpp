// Profile (INI) files: the bytes written to a file and read with the
// GetPrivateProfile* family: section names, each section's lines and key
// names, every key as text, integer and struct, into exact-size buffers
// (large ones and small ones that force truncation). Every answer must stay
// inside its buffer and be terminated. Then one key is written and must
// read back.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fuzz/misc_fuzz_seeds.h"
#include "platform/win/profile.h"

namespace {

constexpr std::size_t kMaxNames = 32;

const std::string& ProfilePath() {
  static const std::string path = (corvala::fuzz::ScratchDir() / "fuzz.ini").string();
  return path;
}

// The items of a double-NUL-terminated list of `length` bytes.
std::vector<std::string> SplitList(const char* list, DWORD length) {
  std::vector<std::string> items;
  for (DWORD at = 0; at < length && items.size() < kMaxNames;) {
    const std::size_t n = std::strlen(list + at);
    items.emplace_back(list + at, n);
    at += static_cast<DWORD>(n) + 1;
  }
  return items;
}

// A call into an exact-size buffer; the answer must lie inside it.
DWORD Call(std::vector<char>& buffer, DWORD size, const std::function<DWORD(char*, DWORD)>& call) {
  buffer.assign(size, '\x7F');
  const DWORD length = call(buffer.data(), size);
  if (length >= size || buffer[length] != '\0') std::abort();
  return length;
}

void MakeSeeds(const std::function<void(const std::string&, const corvala::fuzz::SeedBytes&)>& add) {
  add("basic.ini", corvala::fuzz::SeedFromText("; settings\n[General]\nName = \"Quoted value\" \nCount=0x2A\n"
                                               "Negative=-17\nData=01ABFF10BB\n\n[Paths]\nRoot='/media/x'\n"
                                               "Empty=\nodd line\n[general]\nDup=1\n"));
  add("crlf_bom.ini", corvala::fuzz::SeedFromText("\xEF\xBB\xBF[Section One]\r\nKey=Väłue\r\n\t Spaced Key \t= v \r\n"
                                                  "[Two]\r\nA=1\r\nB=2\r\n"));
  add("odd.ini", corvala::fuzz::SeedFromText("before=section\n[\n[S\n[]\n=nokey\n[S]\nK=a\xC3\n[x]y]\nZ=1"));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  corvala::fuzz::SeedEmptyCorpus(*argc, *argv, MakeSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* file = ProfilePath().c_str();
  if (!corvala::fuzz::WriteFileBytes(ProfilePath(), data, size)) std::abort();
  // A small buffer size from the data, so truncation is reached, and a large
  // one: no answer is longer than the file (plus a short default).
  const DWORD small = size > 0 ? 1 + data[0] % 13 : 1;
  const DWORD large = static_cast<DWORD>(size) + 64;
  std::vector<char> buffer;

  const DWORD namesLength =
      Call(buffer, large, [&](char* out, DWORD n) { return GetPrivateProfileSectionNames(out, n, file); });
  const std::vector<std::string> sections = SplitList(buffer.data(), namesLength);
  Call(buffer, small, [&](char* out, DWORD n) { return GetPrivateProfileSectionNames(out, n, file); });

  for (const std::string& section : sections) {
    const char* s = section.c_str();
    Call(buffer, large, [&](char* out, DWORD n) { return GetPrivateProfileSection(s, out, n, file); });
    Call(buffer, small, [&](char* out, DWORD n) { return GetPrivateProfileSection(s, out, n, file); });
    const DWORD keysLength =
        Call(buffer, large, [&](char* out, DWORD n) { return GetPrivateProfileString(s, nullptr, "", out, n, file); });
    const std::vector<std::string> keys = SplitList(buffer.data(), keysLength);
    for (const std::string& key : keys) {
      const char* k = key.c_str();
      const DWORD valueLength = Call(
          buffer, large, [&](char* out, DWORD n) { return GetPrivateProfileString(s, k, "default ", out, n, file); });
      Call(buffer, small, [&](char* out, DWORD n) { return GetPrivateProfileString(s, k, nullptr, out, n, file); });
      GetPrivateProfileInt(s, k, -5, file);
      // The struct size the value's digits would fit, and a wrong one.
      std::vector<BYTE> bytes(valueLength / 2 + 2, 0);
      const UINT fits = valueLength >= 2 ? valueLength / 2 - 1 : 0;
      GetPrivateProfileStruct(s, k, bytes.data(), fits, file);
      GetPrivateProfileStruct(s, k, bytes.data(), fits + 1, file);
    }
    GetPrivateProfileString(s, "missing key", "d", buffer.data(), 0, file);
  }
  Call(buffer, 64, [&](char* out, DWORD n) { return GetPrivateProfileString("no such section", "k", "d  ", out, n, file); });

  // A write keeps the rest of the file and reads back.
  const char* section = sections.empty() ? "Fuzz" : sections.front().c_str();
  if (WritePrivateProfileString(section, "Written", "v1", file)) {
    Call(buffer, 16, [&](char* out, DWORD n) { return GetPrivateProfileString(section, "written", "", out, n, file); });
    if (std::strcmp(buffer.data(), "v1") != 0) std::abort();
  }
  return 0;
}
