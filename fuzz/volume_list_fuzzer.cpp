// A ".lst" volume list of any bytes, written to a file and read: Total
// stays within 0-99 and one path without a NUL is kept per volume.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "libs/copyengine/cd/volume_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* tmp = std::getenv("TMPDIR");
  const std::string path = std::string(tmp != nullptr ? tmp : "/tmp") + "/volume_list_fuzz_" +
                           std::to_string(::getpid()) + ".lst";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  const VolumeList list = ReadVolumeList(path);
  std::remove(path.c_str());
  if (list.total < 0 || list.total > kMaxVolumes) std::abort();
  if (list.paths.size() != static_cast<std::size_t>(list.total)) std::abort();
  for (const std::string& path : list.paths) {
    if (path.find('\0') != std::string::npos) std::abort();
  }
  return 0;
}
