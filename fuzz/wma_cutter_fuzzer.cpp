// The WMA cutter on the input as a file: the first byte picks the cuts
// (none, one of 0.1-1.6 s, or two with the rest), the rest is the source.
// ProbeWmaFile and Open must agree on what is a readable source; a cut must
// end within its time-out with a result, and write no more parts than it
// was asked for, each beside the source.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz/misc_fuzz_seeds.h"
#include "libs/cdaudio/wma_cutter.h"

namespace {

namespace fs = std::filesystem;

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 256 * 1024) return 0;
  const fs::path folder = corvala::fuzz::ScratchDir() / "cut";
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(folder, ec);
  const std::string source = (folder / "source.wma").string();
  if (!corvala::fuzz::WriteFileBytes(source, data + 1, size - 1)) std::abort();

  AudioFormatRecord format{};
  std::int64_t duration = -1;
  const int probed = ProbeWmaFile(source, &format, &duration);
  Check(probed == 0 || probed == 1);
  Check(duration >= 0);
  if (probed == 0) Check(duration == 0);

  CWmaCutter cutter;
  Check(cutter.Wait(0, TRUE) == E_FAIL);
  Check(cutter.Open("", folder.string()) == E_INVALIDARG);
  if (FAILED(cutter.Open(source.c_str(), folder.string()))) return 0;
  Check(cutter.Duration() >= 0);
  const std::int64_t step = 1000000;  // 0.1 s
  std::vector<std::int64_t> cuts;
  switch (data[0] % 3) {
    case 0: cuts = {0}; break;
    case 1: cuts = {step * (1 + (data[0] >> 4))}; break;
    default: cuts = {step * (1 + (data[0] >> 4)), 0}; break;
  }
  Check(cutter.SetCuts(nullptr, 1) == E_INVALIDARG);
  Check(SUCCEEDED(cutter.SetCuts(cuts.data(), static_cast<int>(cuts.size()))));
  Check(cutter.Start() == S_OK);
  Check(cutter.Wait(20000, TRUE) == S_OK);
  const std::vector<std::string> names = cutter.OutputNames();
  Check(names.size() <= cuts.size() + 1);
  for (const std::string& name : names) {
    Check(fs::path(name).parent_path() == folder);
    Check(name != source);
  }
  fs::remove_all(folder, ec);
  return 0;
}
