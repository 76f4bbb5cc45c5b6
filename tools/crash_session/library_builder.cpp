/*
 * Builds a fresh library with known contents for the crash sessions to start from. Pictures and a
 * clip are made once in the made folder and linked or copied into the media folders. The library
 * is then opened, given fields and values, filled with media, tagged, grouped and given album
 * states and scenes. Later steps use the indices earlier ones return, so their order matters.
 * After a successful flush the library's digest is logged as the first committed state and the
 * requested count is written beside it.
 */
#include "tools/crash_session/library_builder.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <thread>

#include "imaging/core/my_error.h"
#include "library/items/image_holder.h"
#include "library/items/media_item.h"
#include "library/media_library.h"
#include "library/scenes/scene_manager.h"
#include "library/storage/album_list.h"
#include "library/storage/media_record.h"
#include "library/storage/media_table.h"
#include "library/storage/tag_table.h"
#include "library/tests/exif_jpeg_maker.h"
#include "library/tree/media_tree.h"
#include "tools/crash_session/crash_log.h"
#include "tools/crash_session/library_digest.h"
#include "tools/crash_session/scene_pictures.h"

namespace fs = std::filesystem;

namespace {

constexpr int kVideoCount = 6;
constexpr const char* kPoolFolders[] = {"2004-07-15 Holiday", "2005-01-02 Snow", "Garden", "Family",
                                        "2006-05-20 Wedding", "Misc"};

// The number alone decides the name, so a later build finds the pictures an earlier one made.
std::string MadePicture(const CCrashFolder& folder, int number) {
  char name[32];
  std::snprintf(name, sizeof name, "p%05d.jpg", number);
  return folder.Made() + "/" + name;
}

// Makes the pictures that are not made yet, on a few threads.
bool MakePictures(const CCrashFolder& folder, int total) {
  // The shared counter hands each number to one thread, so no two threads write the same picture.
  // A failure clears `ok` but does not stop the other pictures.
  std::atomic<int> next{0};
  std::atomic<bool> ok{true};
  auto worker = [&] {
    for (int i = next++; i < total; i = next++) {
      const std::string path = MadePicture(folder, i);
      std::error_code error;
      if (fs::exists(path, error)) continue;
      corvala::testing::CExifJpegSpec spec;
      spec.width = 160;
      spec.height = 120;
      // The seed depends on the number alone, so a remade picture gets the same specification;
      // adding 1 keeps it from being 0.
      spec.seed = static_cast<std::uint32_t>(i + 1);
      // A scene of its own per picture: the check tells a thumbnail of
      // another picture by its pixels.
      spec.scene = true;
      spec.quality = 75;
      spec.model = "ACME X" + std::to_string(i % 4);
      char date[32];
      // Spreads the dates over six years and twelve months; days stop at 28, so they exist in
      // every month. Picture 13 gets 2002:02:14 10:13:00.
      std::snprintf(date, sizeof date, "%04d:%02d:%02d 10:%02d:00", 2001 + i % 6, 1 + i % 12, 1 + i % 28, i % 60);
      spec.dateTaken = date;
      // Written under another name first: a build killed midway leaves no
      // half picture under the real one.
      if (!corvala::testing::WriteExifJpeg(path + ".part", spec)) ok = false;
      fs::rename(path + ".part", path, error);
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back(worker);
  for (auto& thread : threads) thread.join();
  return ok;
}

// One short MPEG-1 clip, made once; empty when ffmpeg cannot make it.
std::string MadeClip(const CCrashFolder& folder) {
  const std::string path = folder.Made() + "/clip.mpg";
  std::error_code error;
  if (fs::exists(path, error)) return path;
  // The format is named with -f because ffmpeg cannot tell it from the ".part" ending. The &&
  // renames the clip only after ffmpeg succeeded, so a broken attempt is not taken for a finished
  // clip by the next build.
  const std::string command = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=176x144:rate=25 -t 2 "
                              "-c:v mpeg1video -b:v 400k -f mpeg '" + path + ".part' && mv '" + path + ".part' '" +
                              path + "'";
  if (std::system(command.c_str()) != 0 || !fs::exists(path, error)) {
    std::cerr << "build: no clip could be made (ffmpeg); the library gets no videos\n";
    return {};
  }
  return path;
}

void PlaceFile(const std::string& from, const std::string& to) {
  std::error_code error;
  // A link saves time and space, and the copy covers cases such as another file system. Linked
  // files share their contents: writing into a pool file in place would also change the made one
  // that later builds reuse.
  fs::create_hard_link(from, to, error);
  if (error) fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
}

int AddValues(CMediaLibrary& library, int field, const std::vector<std::pair<const char*, std::vector<const char*>>>& tree) {
  int added = 0;
  for (const auto& [top, children] : tree) {
    // The index returned for the top value is the parent its children are added under, so the top
    // has to come first.
    const int parent = library.AddTagValue(field, -1, -1, top);
    ++added;
    for (const char* child : children) {
      library.AddTagValue(field, parent, -1, child);
      ++added;
    }
  }
  return added;
}

// Value slots can be empty, so the slot numbers themselves are collected: with slot 1 of three
// empty the answer is {0, 2}. A field that does not exist gives an empty list.
std::vector<int> ValuesOf(const CTagTable& tags, int field) {
  std::vector<int> values;
  const CTagField* tagField = tags.GetField(field);
  for (int v = 0; tagField != nullptr && v < tagField->GetValueSlotCount(); ++v) {
    if (tagField->GetValue(v) != nullptr) values.push_back(v);
  }
  return values;
}

// Lays 4 to 7 top scenes end to end, each 1000 to 3999 long with up to two sub scenes. The subs
// lie at offsets 100 and 200 and are 100 long, so they end by 300, inside even the shortest scene.
void MakeScenes(CMediaLibrary& library, int video, std::mt19937& random) {
  CSceneManager& scenes = *library.GetSceneManager(0);
  if (scenes.OpenVideo(video) != 1) return;
  int start = 0;
  // A video uses at most 7 * 3 = 21 picture numbers, so steps of 100 keep the numbers of different
  // videos apart.
  int picture = video * 100;
  const int tops = 4 + static_cast<int>(random() % 4);
  for (int t = 0; t < tops; ++t) {
    const int length = 1000 + static_cast<int>(random() % 3000);
    CImageHolder scene(start, length, MakeScenePicture(++picture));
    scenes.InsertScene(-1, scene);
    for (int s = static_cast<int>(random() % 3); s > 0; --s) {
      CImageHolder sub(start + s * 100, 100, MakeScenePicture(++picture));
      // `t` is the top scene inserted just before, as the scenes are added in order from 0.
      scenes.InsertScene(t, sub);
    }
    scenes.CommitPictures(t);
    start += length;
  }
  scenes.CommitPictures(-1);
  scenes.Close(true);
}

}  // namespace

int BuildLibrary(const CCrashFolder& folder, int count) {
  const auto begun = std::chrono::steady_clock::now();
  auto phase = [&](const char* name) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    std::cerr << "build: " << name << " at " << seconds << " s\n";
  };
  std::error_code error;
  fs::remove_all(folder.Library(), error);
  // The parent of the pool is the media folder, so the videos go with it. The log goes too, since
  // its digests describe the library being replaced. The made folder stays and saves the next
  // build the slow part.
  fs::remove_all(fs::path(folder.Pool()).parent_path(), error);
  fs::remove(folder.DefaultLog(), error);
  fs::create_directories(folder.Made(), error);
  fs::create_directories(folder.Videos(), error);
  for (const char* sub : kPoolFolders) fs::create_directories(folder.Pool() + "/" + sub, error);

  // A count of 1000 gives 1000 + 250 + 200 = 1450 pictures: the first 1000 go into the library and
  // 450 are left for sessions to add. Even a tiny library has 200 spare ones.
  const int total = count + count / 4 + 200;
  if (!MakePictures(folder, total)) {
    std::cerr << "build: pictures could not be made in " << folder.Made() << "\n";
    return 1;
  }
  std::vector<std::string> pictures;
  for (int i = 0; i < total; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/p%05d.jpg", i);
    // Deals the pictures out over the six folders in turn; picture 8 lands in "Garden" (8 % 6 =
    // 2).
    const std::string path = folder.Pool() + "/" + kPoolFolders[i % std::size(kPoolFolders)] + name;
    PlaceFile(MadePicture(folder, i), path);
    pictures.push_back(path);
  }
  std::vector<std::string> videos;
  // Without a clip the build goes on with pictures alone, and the scene step finds no videos.
  if (const std::string clip = MadeClip(folder); !clip.empty()) {
    for (int v = 0; v < kVideoCount; ++v) {
      const std::string path = folder.Videos() + "/clip" + std::to_string(v) + ".mpg";
      PlaceFile(clip, path);
      videos.push_back(path);
    }
  }

  phase("media ready");
  auto library = MakeCrashLibrary(folder.Library());
  if (library->Open() != 1) {
    std::cerr << "build: a new library cannot be opened in " << folder.Library() << "\n";
    return 1;
  }
  CTagTable& tags = *library->GetTagTable();
  const int event = library->AddField("Event", kUserFieldFlags);
  const int project = library->AddField("Project", kUserFieldFlags);
  const int people = tags.GetFieldIndexBySlot(kSlotPeople);
  const int location = tags.GetFieldIndexBySlot(kSlotLocation);
  AddValues(*library, event, {{"Trips", {"Alps", "Coast", "City"}}, {"Family", {"Birthday", "Christmas"}},
                              {"Sports", {}}, {"Concerts", {}}});
  AddValues(*library, project, {{"Book", {}}, {"Calendar", {}}, {"Website", {"Gallery", "Blog"}}});
  AddValues(*library, people, {{"Anna", {}}, {"Ben", {}}, {"Carla", {}}, {"David", {}}, {"Eva", {}}, {"Frank", {}}});
  AddValues(*library, location, {{"Europe", {"Paris", "Rome", "Vienna"}}, {"Home", {}}, {"Lake", {}}});

  std::vector<CMediaLibrary::CAddMediaArgs> list;
  for (int i = 0; i < count && i < total; ++i) {
    CMediaLibrary::CAddMediaArgs args;
    args.path = pictures[static_cast<std::size_t>(i)];
    list.push_back(args);
  }
  for (const std::string& video : videos) {
    CMediaLibrary::CAddMediaArgs args;
    args.path = video;
    list.push_back(args);
  }
  library->BeginAddBatch(nullptr, nullptr, nullptr, 0);
  const std::vector<int> added = library->AddMediaList(list, 4);
  library->EndAddBatch();

  phase("added");
  // A fixed seed repeats the same sequence of draws in every build.
  std::mt19937 random(12345);
  const int fields[] = {event, project, people, location};
  std::vector<std::vector<int>> values;
  for (int field : fields) values.push_back(ValuesOf(tags, field));
  int failed = 0;
  for (int index : added) {
    // A negative index marks a file that was not added; it is counted and kept away from the calls
    // that need a record.
    if (index < 0) {
      ++failed;
      continue;
    }
    for (std::size_t f = 0; f < std::size(fields); ++f) {
      // The test for an empty list comes first and so guards the modulo by its size below. About a
      // third of the remaining fields stay unset, which leaves records with differing sets of
      // values.
      if (values[f].empty() || random() % 3 == 0) continue;
      library->SetFieldValue(index, fields[f], values[f][random() % values[f].size()], nullptr);
    }
    // Large thumbnails for most pictures.
    if (library->GetMediaKind(index) == kMediaKindPicture && random() % 4 != 0) {
      if (std::unique_ptr<CMediaItem> item = library->CreateItem(index)) library->MakeLargeThumbnail(*item, 24);
    }
  }
  phase("tagged");
  // Regrouping comes before the album states, because those are stored under the keys and numbers
  // of the tree's nodes.
  library->RegroupTree(0, event);
  CMediaTree& tree = *library->GetMediaTree();
  for (int node = 0; node < tree.GetNodeSlotCount(); ++node) {
    // Empty node slots are skipped. The numbers differ from node to node, so that a mixed-up state
    // can show: node 5 gets 5, 10 and 2.
    if (tree.GetNode(node) != nullptr) library->GetAlbumList()->SetState(tree.GetNodeKey(node), node, 2 * node, node % 3);
  }
  for (int index : added) {
    if (index >= 0 && library->GetMediaKind(index) == kMediaKindVideo) MakeScenes(*library, index, random);
  }
  library->SetModified();
  // The digest is logged after the flush has succeeded; logged earlier, it could promise the
  // checker a state that is not on disk.
  if (!library->Flush()) {
    std::cerr << "build: the library could not be saved\n";
    return 1;
  }
  // The state every session of the new library starts from.
  CCrashLog(folder.DefaultLog()).Committed(DigestOf(LibraryDigestText(*library, nullptr)));
  // The size sessions keep the library near.
  std::ofstream(folder.m_root + "/library.count") << count << "\n";
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
  std::cout << "built " << library->GetMediaTable()->GetCount() << " records (" << videos.size() << " videos, "
            << failed << " files not added) in " << folder.Library() << " in " << seconds << " s" << std::endl;
  // Some files that could not be added are tolerated and just reported. The build fails when none
  // was added, which includes an empty list.
  return failed == static_cast<int>(added.size()) ? 1 : 0;
}
