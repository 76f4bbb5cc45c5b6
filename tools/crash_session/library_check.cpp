/*
 * Opens a library, compares its digest with the states a session log expected, and counts damage
 * of three kinds: thumbnails, scene pictures and stray files. CheckLibrary runs the whole check
 * and prints one result line, while InspectLibrary does just the counting for a caller that has
 * opened the library itself. The three counters fill one CCheckFindings and all go by the valid
 * records of the media table, so the library must be open before they run.
 */
#include "tools/crash_session/library_check.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <set>

#include "imaging/core/my_error.h"
#include "library/media_library.h"
#include "library/scenes/scene_manager.h"
#include "library/storage/media_kind.h"
#include "library/storage/media_record.h"
#include "library/storage/media_table.h"
#include "library/storage/thumbnail_cache.h"
#include "library/storage/thumbnail_payloads.h"
#include "platform/win/sync.h"
#include "tools/crash_session/crash_folder.h"
#include "tools/crash_session/crash_log.h"
#include "tools/crash_session/library_digest.h"
#include "tools/crash_session/picture_looks.h"

namespace fs = std::filesystem;

namespace {

// Gives the record numbers of the valid videos. The same number opens a video's scene list and
// stands in the names of its scene files.
std::vector<int> VideoRecords(const CMediaTable& table) {
  std::vector<int> videos;
  for (int i = 0; i < table.GetRecordCount(); ++i) {
    const CMediaRecord* record = table.GetRecord(i);
    if (record != nullptr && record->m_valid && record->m_kind == kMediaKindVideo) videos.push_back(i);
  }
  return videos;
}

// Reads the payload of each thumbnail id that a valid record names and counts it as lost or as
// wrong, not both. A record with two unreadable thumbnails adds two.
void CountLostThumbnails(const CMediaLibrary& library, CCheckFindings& findings) {
  // Read-only caches of their own: a check never writes into the library.
  const std::string folder = library.GetLibraryFolder();
  // One hold of the caches' mutex for the many reads (each read would
  // take it again otherwise, a lock file write every time).
  std::unique_ptr<CNamedMutex> mutex = CNamedMutex::Create(kThumbnailMutexName, false);
  // Without a mutex, or when the wait fails, the reads still go on, just without the hold.
  const DWORD waited = mutex ? mutex->Wait(kThumbnailMutexWaitMs) : WAIT_FAILED;
  // WAIT_ABANDONED means the last owner died holding the mutex, as a killed session can. Ownership
  // has passed to this thread all the same, so it counts as held and must be released.
  const bool held = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
  CThumbnailCache small(folder + "Thumbnail", true, true, 9, true);
  CThumbnailCache large(folder + "Thumbnail2", true, true, 9, true);
  const CMediaTable& table = *library.GetMediaTable();
  for (int i = 0; i < table.GetRecordCount(); ++i) {
    const CMediaRecord* record = table.GetRecord(i);
    if (record == nullptr || !record->m_valid) continue;
    // A picture's thumbnails must show its file: a payload of another
    // media in the slot the record names is as bad as none.
    const bool picture = record->m_kind == kMediaKindPicture;
    // A negative id names no thumbnail, so there is nothing to lose.
    if (record->m_smallThumbId >= 0) {
      CSmallThumbnailPayload payload;
      if (small.Get(record->m_smallThumbId, payload) <= 0 || !payload.m_image) {
        ++findings.lostThumbnails;
      } else if (picture && !PictureLooks().Shows(*payload.m_image, record->GetPath())) {
        ++findings.wrongThumbnails;
      }
    }
    if (record->m_largeThumbId >= 0) {
      CThumbnailJpegIO payload;
      if (large.Get(record->m_largeThumbId, payload) <= 0 || !payload.m_image) {
        ++findings.lostThumbnails;
      } else if (picture && !PictureLooks().Shows(*payload.m_image, record->GetPath())) {
        ++findings.wrongThumbnails;
      }
    }
  }
  // A thread may release only a mutex it owns, hence the test of the wait's result.
  if (held) mutex->Release();
}

// Walks the scene list of each video and tries to load the pictures its scenes name. A video whose
// list does not open is passed over and adds nothing.
void CountLostScenePictures(const CMediaLibrary& library, CCheckFindings& findings) {
  CSceneManager scenes(library.GetSettingsFolder() + kSceneFolderName);
  for (int video : VideoRecords(*library.GetMediaTable())) {
    try {
      if (scenes.OpenVideo(video) != 1) continue;
    } catch (const EMyError&) {
      // A damaged index: the digest tells.
      continue;
    }
    // The first GetScene only looks at the thumbnail id, and the second asks for the picture as
    // well. Letting go of the picture at the end keeps a long list from holding all its pictures
    // at once.
    auto check = [&](int parent, int index) {
      CVideoScene* scene = scenes.GetScene(parent, index, false);
      if (scene == nullptr || scene->m_thumbnailId < 0) return;
      scene = scenes.GetScene(parent, index, true);
      if (!scene->m_picture) ++findings.lostScenePictures;
      scene->m_picture.reset();
    };
    // Parent -1 stands for the top level; a top scene's own index is the parent of its sub-scenes.
    for (int top = 0; top < scenes.GetSceneCount(-1); ++top) {
      check(-1, top);
      for (int sub = 0; sub < scenes.GetSceneCount(top); ++sub) check(top, sub);
    }
  }
  scenes.Close(true);
}

void CountLeftovers(const CMediaLibrary& library, const std::vector<std::string>& keptFiles,
                    CCheckFindings& findings) {
  const fs::path root(library.GetLibraryFolder());
  // The tables, their sums, the thumbnails freed since the backup. The note of a recovery stays until the first flush after it was told.
  std::set<std::string> topFiles = {"Media.hmd", "Tag.tab",      "Mediatree.tre", "Active.abm",       "Collection.cfg",
                                    "Age.cfg",   "Library.sums", "Library.freed", "Library.recovered"};
  topFiles.insert(keptFiles.begin(), keptFiles.end());
  const std::set<std::string> cacheFolders = {"Thumbnail", "Thumbnail2", "Face"};
  std::set<int> videos;
  for (int video : VideoRecords(*library.GetMediaTable())) videos.insert(video);
  // regex_match needs the whole name to fit, so "thumb00012.tlb" passes, while the same name with
  // a further ending is left over.
  const std::regex cacheFile(R"(thumb\d{5,}\.tlb|thumb\.cfg)");
  // The video's number lands in group 1 for an index and in group 2 for a picture file:
  // "scene0012_3.tlb" gives "0012" in group 2.
  const std::regex sceneFile(R"((?:idx(\d{4,})\.cfg)|(?:scene(\d{4,})(?:_\d+)?\.tlb))");

  // A stray folder counts as one left-over and adds no bytes, and its contents are not looked at.
  // Names are kept relative to the library folder, so they show which subfolder a file was in.
  auto leftover = [&](const fs::directory_entry& entry) {
    std::error_code error;
    ++findings.leftoverFiles;
    if (entry.is_regular_file(error)) findings.leftoverBytes += entry.file_size(error);
    findings.leftoverNames.push_back(entry.path().lexically_relative(root).string());
  };
  std::error_code error;
  // With the error code given, a folder that cannot be opened yields no entries instead of
  // throwing.
  for (const auto& entry : fs::directory_iterator(root, error)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_directory(error)) {
      if (cacheFolders.count(name) != 0) {
        for (const auto& file : fs::directory_iterator(entry.path(), error)) {
          if (!std::regex_match(file.path().filename().string(), cacheFile)) leftover(file);
        }
      } else if (name == kSceneFolderName) {
        for (const auto& file : fs::directory_iterator(entry.path(), error)) {
          std::smatch match;
          const std::string fileName = file.path().filename().string();
          if (!std::regex_match(fileName, match, sceneFile)) {
            leftover(file);
            continue;
          }
          // Scene files of a video the library does not hold are left over
          // too.
          const std::string number = match[1].matched ? match[1].str() : match[2].str();
          // atoi drops the leading zeros, so "0012" is looked up as record 12.
          if (videos.count(std::atoi(number.c_str())) == 0) leftover(file);
        }
      } else {
        leftover(entry);
      }
    } else if (topFiles.count(name) == 0) {
      leftover(entry);
    }
  }
}

}  // namespace

// Each counter writes fields of its own, so the counts do not depend on the order of the calls.
CCheckFindings InspectLibrary(CMediaLibrary& library, const std::vector<std::string>& keptFiles) {
  CCheckFindings findings;
  CountLostThumbnails(library, findings);
  CountLostScenePictures(library, findings);
  CountLeftovers(library, keptFiles, findings);
  return findings;
}

int CheckLibrary(const std::string& libraryFolder, const std::string& logPath) {
  auto library = MakeCrashLibrary(libraryFolder);
  std::string open = "ok";
  try {
    // Open has three outcomes: 1 for a plain open, an EMyUserDataError for a library that was
    // recovered, and anything else for one that cannot be used. Only the last ends the check here.
    if (library->Open() != 1) {
      std::cerr << "the library in " << libraryFolder << " cannot be opened\n";
      std::cout << "result=unopenable" << std::endl;
      return 1;
    }
  } catch (const EMyUserDataError& error) {
    // This handler does not return: the recovered library goes through the same check as a healthy
    // one.
    open = error.GetCode() == 1 ? "restored" : "reset";
    std::cerr << "open: the library was " << open << (error.GetMessage() ? std::string(": ") + error.GetMessage() : "")
              << "\n";
  } catch (const EMyError& error) {
    std::cerr << "open: " << (error.GetMessage() ? error.GetMessage() : "error") << "\n";
    std::cout << "result=unopenable" << std::endl;
    return 1;
  } catch (const std::exception& error) {
    std::cerr << "open: " << error.what() << "\n";
    std::cout << "result=unopenable" << std::endl;
    return 1;
  }
  // Null means no session has a scene list open, so all scene lists come from their index files.
  const std::string text = LibraryDigestText(*library, nullptr);
  const std::string digest = DigestOf(text);
  const char* dump = std::getenv("CRASH_DIGEST_DUMP");

  const CExpectedStates expected = ReadExpectedStates(logPath);
  std::string result = "unknown";
  // Without a committed state in the log there is nothing to compare with, and the result stays
  // "unknown" even if pending states were logged.
  if (expected.committed) {
    result = "mixed";
    // The committed state is tried first. When a flush changed nothing the digest covers, its
    // pending digest equals the committed one and the result is "old".
    if (digest == *expected.committed) {
      result = "old";
    } else {
      for (const std::string& pending : expected.pending) {
        if (digest == pending) result = "new";
      }
    }
  }
  // A state that is neither is kept to compare with the states the log
  // expected.
  if (dump != nullptr && result == "mixed") std::ofstream(std::string(dump) + ".mixed-" + digest) << text;
  const CCheckFindings findings = InspectLibrary(*library);
  // Names at most five files; leftover_files in the result line still gives the full number.
  for (std::size_t i = 0; i < findings.leftoverNames.size() && i < 5; ++i) {
    std::cerr << "left over: " << findings.leftoverNames[i] << "\n";
  }
  std::cout << "result=" << result << " open=" << open << " lost_thumbnails=" << findings.lostThumbnails
            << " wrong_thumbnails=" << findings.wrongThumbnails
            << " lost_scene_pictures=" << findings.lostScenePictures << " leftover_files=" << findings.leftoverFiles
            << " leftover_bytes=" << findings.leftoverBytes
            << " unknown_tag_values=" << CountUnknownTagValues(*library)
            << " records=" << library->GetMediaTable()->GetCount()
            << std::endl;
  // The code says only that the library opened. A mixed state or lost thumbnails also end in 0, so
  // a caller has to read the result line.
  return 0;
}
