#pragma once
// CSessionDriver: a seeded random user of a library. Each transaction makes
// a few changes (adds, removals, renames, tag values and fields, album
// states, tree regrouping, large-thumbnail rebuilds, scene pictures and
// scene lists), then logs the digest of the state it is about to save
// ("pending"), saves (scene pictures of the open video, then the library's
// Flush) and logs the outcome ("committed" or "failed"). A removal of more
// media than the compaction threshold is a transaction of its own: the
// library saves it itself, and its pending line is written from the
// removal's progress report, after the records went and before the caches
// are compacted and the files written.
//
// Changes that a library saves at once by its own rules (a scene list
// edited through calls that write the index) are left out: the driver
// measures what a flush leaves behind.

#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tools/crash_session/crash_folder.h"

class CCrashLog;
class CMediaLibrary;

class CSessionDriver {
 public:
  enum class Mode {
    // Runs until killed (or the transaction limit).
    kKill,
    // Grows the library until flushes keep failing, then ends.
    kFill,
  };

  // `mediaRoot` is the folder whose media/ holds the pictures and videos
  // (the library may be a copy elsewhere).
  CSessionDriver(std::string libraryFolder, const CCrashFolder& media, std::uint64_t seed, CCrashLog& log, Mode mode);
  ~CSessionDriver();
  CSessionDriver(const CSessionDriver&) = delete;
  CSessionDriver& operator=(const CSessionDriver&) = delete;

  // Opens the library and commits its state as the session's starting
  // point. False when it cannot be opened.
  bool Start();
  // Runs transactions (at most `limit`, 0: no limit). 0 when the limit was
  // reached or (fill) the flushes kept failing; 3 when a fill never met a
  // failure.
  int Run(int limit);

 private:
  void Transaction();
  void Commit();
  void RemoveList();
  // The single changes.
  void AddSome(int count);
  void RemoveSome(int count);
  void RenameSome(int count);
  void ChangeTags();
  void ChangeFields();
  void ChangeAlbums();
  void Regroup();
  void RebuildLargeThumbnails(int count);
  // first: a change that saves the scene index at once is allowed (nothing
  // else is waiting to be saved).
  void ChangeScenes(bool first);
  int GetOpenSceneVideo() const;

  int Random(int low, int high);  // inclusive
  std::vector<int> ValidRecords(bool picturesOnly) const;
  std::vector<int> PickRecords(int count, bool picturesOnly);
  int PickField();
  int PickValue(int field);
  // Adds up to count pictures of the pool and commits them.
  void TopUp(int count);
  void ScanPool();
  std::string Digest();

  std::string m_libraryFolder;
  CCrashFolder m_media;
  std::uint64_t m_seed;
  CCrashLog& m_log;
  Mode m_mode;
  std::mt19937_64 m_random;
  std::unique_ptr<CMediaLibrary> m_library;
  // Pictures and videos on disk that the library does not hold.
  std::vector<std::string> m_picturePool;
  std::vector<std::string> m_videoPool;
  // Videos whose records were saved (scene changes go only to those).
  std::vector<int> m_committedVideos;
  // The open video of the scene manager has changes not yet saved, and the
  // one scene list whose new scenes wait for their pictures: -1 the top
  // scenes, a top scene's index for its sub-scenes, kNoSceneList none. A
  // commit of pictures saves the index and with it the whole library, so
  // a transaction changes one list: a second commit of pictures would be
  // a state the log does not know.
  static constexpr int kNoSceneList = -2;
  bool m_scenesChanged = false;
  int m_pendingSceneList = kNoSceneList;
  int m_targetRecords = 0;
  int m_counter = 0;
  int m_failedInRow = 0;
  int m_failures = 0;
  // Set while a removal list runs, for its progress report.
  bool m_removing = false;
  std::string m_removalDigest;
};
