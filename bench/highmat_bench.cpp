// A HighMAT disc at every limit of the project document: 450 audio files,
// 999 pictures and 200 videos in 100 folders, 20 menu images, a playlist
// per kind and three menu languages with a text for every file, described
// to the writer object from Init and written by Render; against
// `xorriso -as mkisofs -J -o` building an image of a tree with the same
// folders and file names (empty files: the same sorted tables of UTF-16
// big-endian names), in the same run. Prints the median of 5 runs each as
// ours / theirs.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "idl/pellorin.h"
#include "libs/discformats/pellorin/highmat_writer.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"

namespace {

namespace fs = std::filesystem;

// Times one writer object against an external tool on the same set of names. A single list of
// files, built once, feeds both sides: main turns it into a tree of empty files for xorriso, while
// Describe passes the same paths to the writer as strings. The folders, menu images and tree are
// made before any timing starts. Each run then times our side and xorriso one after the other, and
// the exit code is 0 only when both sides succeeded.
constexpr int kAudio = 450;
constexpr int kPictures = 999;
constexpr int kVideos = 200;
constexpr int kFolders = 100;
constexpr int kMenuImages = 20;

struct SFile {
  std::string discPath;  // "Folder07\name.ext"
  ULONG kind;
};

// Spreads each kind over the folders by index modulo 100, so Song 107 becomes "Folder07\Song
// 107.mp3". The running number keeps names unique within a kind, and the list holds 1,649 entries,
// grouped by kind.
std::vector<SFile> DiscFiles() {
  std::vector<SFile> files;
  auto add = [&files](int count, const char* stem, const char* extension, ULONG kind) {
    for (int i = 0; i < count; ++i) {
      char folder[16];
      std::snprintf(folder, sizeof folder, "Folder%02d", i % kFolders);
      files.push_back({std::string(folder) + "\\" + stem + std::to_string(i) + extension, kind});
    }
  };
  add(kAudio, "Song ", ".mp3", kHmtAudio);
  add(kPictures, "Photo ", ".jpg", kHmtPicture);
  add(kVideos, "Clip ", ".mpg", kHmtVideo);
  return files;
}

// Once a checked call returns something other than S_OK, the && chains skip the later checked ones
// and the result is false.
bool Describe(IIPellorin* w, const std::vector<SFile>& files, const fs::path& target, const fs::path& images) {
  bool ok = w->Init() == S_OK && w->SetTargetFolder(CComBSTR(target.string())) == S_OK;
  // These names must match the files main writes, menu0.png to menu19.png.
  for (int i = 0; i < kMenuImages && ok; ++i)
    ok = w->AddMenuImage(CComBSTR((images / ("menu" + std::to_string(i) + ".png")).string()), nullptr) == S_OK;
  SFileInfo info{};
  for (const SFile& file : files) ok = ok && w->AddFile(CComBSTR(file.discPath), &info, file.kind) == S_OK;
  // Parallel to kinds: entry p of both arrays describes the same playlist.
  const ULONG groups[] = {0x101, 0x104, 0x102};
  const ULONG kinds[] = {kHmtAudio, kHmtPicture, kHmtVideo};
  for (int p = 0; p < 3 && ok; ++p) {
    ok = w->AddPlaylist(static_cast<BYTE>(p), 1) == S_OK && w->AddPLGroup(groups[p]) == S_OK;
    for (const SFile& file : files) {
      if (file.kind != kinds[p]) continue;
      const CComBSTR path(file.discPath);
      if (file.kind == kHmtAudio) w->AddPLAudio(path);
      if (file.kind == kHmtPicture) w->AddPLImage(path, 3, 255);
      if (file.kind == kHmtVideo) w->AddPLVideo(path, 0, 0, 0, 0);
    }
  }
  // US English, German and French. The calls after AddLCID take no language argument, so each
  // language's texts are sent right after its own AddLCID.
  for (ULONG lcid : {1033u, 1031u, 1036u}) {
    w->AddLCID(lcid);
    w->SetMenuTitle(CComBSTR("Bench disc"));
    w->SetBKImage(CComBSTR("menu0.png"));
    for (ULONG p = 1; p <= 3; ++p) w->AddPListItem(p, CComBSTR("Playlist"), 0, 1, 1, nullptr, nullptr);
    // Runs 3 x 1,649 = 4,947 times, building nine strings a call, all of it inside the measured
    // time.
    for (const SFile& file : files) {
      w->SetFileText(CComBSTR(file.discPath), file.kind, CComBSTR("Title"), CComBSTR("Artist"), CComBSTR("2024"),
                     CComBSTR("Album"), CComBSTR("Genre"), CComBSTR("note"), CComBSTR("copyright"),
                     CComBSTR("album artist"));
    }
  }
  return ok && w->Render() == S_OK;
}

}  // namespace

int main() {
  const fs::path dir = fs::temp_directory_path() / "corvala-highmat-bench";
  // A run that stopped early leaves its folder behind, so start from an empty one.
  fs::remove_all(dir);
  const fs::path images = dir / "images";
  const fs::path tree = dir / "tree";
  fs::create_directories(images);
  for (int i = 0; i < kMenuImages; ++i) std::ofstream(images / ("menu" + std::to_string(i) + ".png")) << "png";
  const std::vector<SFile> files = DiscFiles();
  for (const SFile& file : files) {
    std::string native = file.discPath;
    // A backslash is an ordinary name character on Linux; left in, it would give one flat file
    // instead of a folder with a file.
    for (char& c : native) {
      if (c == '\\') c = '/';
    }
    fs::create_directories((tree / native).parent_path());
    std::ofstream(tree / native);
  }
  if (!corvala::bench::HaveTool("xorriso")) {
    std::printf("xorriso is missing\n");
    return 1;
  }

  std::vector<double> ours, theirs;
  bool oursOk = true, theirsOk = true;
  for (int run = 0; run < 5; ++run) {
    // A separate target for each run keeps one run's output away from the next.
    const fs::path target = dir / ("work" + std::to_string(run));
    fs::create_directories(target);
    ours.push_back(corvala::bench::Seconds(
        [&] {
          CComPtr<IIPellorin> writer;
          return pellorin::CHighMATWriter::Create(nullptr, IID_IIPellorin, reinterpret_cast<void**>(&writer)) ==
                     S_OK &&
                 Describe(writer, files, target, images);
        },
        &oursOk));
    theirs.push_back(corvala::bench::Seconds(
        [&] {
          return corvala::bench::Shell("xorriso -as mkisofs -J -o " + (dir / "tree.iso").string() + " " +
                                       tree.string());
        },
        &theirsOk));
  }
  corvala::bench::ReportPair("HighMAT disc at every limit", 30, corvala::bench::Median(ours), oursOk,
                             corvala::bench::Median(theirs), theirsOk);
  fs::remove_all(dir);
  return oursOk && theirsOk ? 0 : 1;
}
