// tv_fixture_maker DIR: writes ALPHA.vbi and BETA.vbi into DIR and prints
// the CORVALA_EXTRA_TUNERS value of a simulated tuner with channels 1-40:
// 5 "ALPHA" and 12 "BETA" with teletext, 33 without teletext or name.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "testing/teletext/station_vbi_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tv_fixture_maker DIR\n");
    return 2;
  }
  const std::filesystem::path folder = std::filesystem::absolute(argv[1]);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const auto alpha = folder / "ALPHA.vbi";
  const auto beta = folder / "BETA.vbi";
  if (!WriteStationVbiFile(alpha, "ALPHA") || !WriteStationVbiFile(beta, "BETA")) {
    std::fprintf(stderr, "tv_fixture_maker: cannot write into %s\n", folder.c_str());
    return 1;
  }
  std::printf("CORVALA_EXTRA_TUNERS=Simulated Tuner:1-40:5=ALPHA@%s,12=BETA@%s,33=\n", alpha.c_str(), beta.c_str());
  return 0;
}
