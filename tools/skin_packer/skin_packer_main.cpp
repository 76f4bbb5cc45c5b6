// skin_packer: turns the readable skin sources into the skin folder.
//
//   skin_packer --out FOLDER [--icons FOLDER] [--stamp FILE] [--sample FILE.png] SOURCE...
//
// Reads every SOURCE (resources/skin/*.skin), writes the section packages
// and the picture files into FOLDER (made when missing), and, when asked,
// the icon set packages into the icons folder when one is given, and,
// when asked, a stamp file (for the build: the files written, one a line; files named
// in the previous stamp and not written again are removed) and a sample
// sheet PNG. Exit status 0 on
// success, 1 on an error in a source (reported as file:line: text), 2 on a
// usage error.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/skin_packer/skin_pack.h"
#include "tools/skin_packer/skin_source.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: skin_packer --out FOLDER [--icons FOLDER] [--stamp FILE] [--sample FILE.png] SOURCE...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out;
  std::string stamp;
  std::string sample;
  std::string icons;
  std::vector<std::string> sources;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--out" || arg == "--stamp" || arg == "--sample" || arg == "--icons") && i + 1 < argc) {
      (arg == "--out" ? out : arg == "--stamp" ? stamp : arg == "--icons" ? icons : sample) = argv[++i];
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage();
    } else {
      sources.push_back(arg);
    }
  }
  if (out.empty() || sources.empty()) return Usage();

  try {
    CSkinSource source;
    for (const std::string& path : sources) {
      std::ifstream file(path, std::ios::binary);
      if (!file) throw std::runtime_error("cannot read " + path);
      std::stringstream text;
      text << file.rdbuf();
      ParseSkinSource(path, text.str(), source);
    }
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    if (ec) throw std::runtime_error("cannot make " + out + ": " + ec.message());
    if (!icons.empty()) {
      std::filesystem::create_directories(icons, ec);
      if (ec) throw std::runtime_error("cannot make " + icons + ": " + ec.message());
    }
    const SkinPackResult result = PackSkin(source, out, icons);
    if (!sample.empty()) WriteSkinSample(source, sample);
    if (!stamp.empty()) {
      // Files of the last run that this run did not write (a section or
      // picture taken out of the sources) are removed.
      std::ifstream previous(stamp);
      std::string old;
      while (std::getline(previous, old)) {
        if (std::find(result.written.begin(), result.written.end(), old) == result.written.end()) {
          std::filesystem::remove(old, ec);
        }
      }
      previous.close();
      std::ofstream file(stamp, std::ios::trunc);
      for (const std::string& path : result.written) file << path << '\n';
      if (!file) throw std::runtime_error("cannot write " + stamp);
    }
    std::printf("skin_packer: %zu files written to %s\n", result.written.size(), out.c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "skin_packer: %s\n", e.what());
    return 1;
  }
}
