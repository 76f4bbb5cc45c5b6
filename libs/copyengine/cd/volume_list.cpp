#include "libs/copyengine/cd/volume_list.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/win/profile.h"

VolumeList ReadVolumeList(const std::string& listPath) {
  VolumeList list;
  const auto total = static_cast<int>(GetPrivateProfileInt("VOL1", "Total", 0, listPath.c_str()));
  // The keys have two digits: a larger Total names volumes no key can hold.
  list.total = total < 0 ? 0 : (total > kMaxVolumes ? kMaxVolumes : total);
  std::vector<char> value(4096);
  for (int n = 1; n <= list.total; ++n) {
    char key[16];
    std::snprintf(key, sizeof key, "0%02d", n);
    const DWORD got = GetPrivateProfileString("VOL1", key, "", value.data(), static_cast<DWORD>(value.size()),
                                              listPath.c_str());
    // A path ends at its first NUL, as the file system takes it: the bytes
    // after one would name the volume differently on the disc than the file
    // that was opened.
    list.paths.emplace_back(value.data(), ::strnlen(value.data(), got));
  }
  return list;
}
