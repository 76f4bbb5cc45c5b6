#pragma once
// CMediaReconnector: the locating state of the media reconnect dialog,
// without any window.
//
// It keeps the list of missing media (each with its state, 1 still missing
// or 0 matched, and the path it was matched to) and the path rules learnt
// from matches. Auto Locate searches the fixed drives breadth first for a
// file of the missing media's name: an entry of a folder matches when its
// name occurs in the original path with the same case, it is a regular file,
// its name equals the original file name without regard to case and it
// exists. Each match teaches a rule (old folder prefix -> new prefix) that
// then resolves every other missing media of the moved folder without
// another search.
//
// One walk (CLocateWalk) serves every missing media of an Auto Locate run:
// each directory is listed at most once per run, and a media whose file
// lies in a folder an earlier media's search already listed is found among
// the files that walk kept. The walk follows no symbolic links and skips
// pseudo file systems (proc, sys, dev, run and the like). Paths are plain
// strings of any length.
//
// One file has one record: a match that another record of the library
// already holds (the file was imported again at its new place) is kept
// with that record's id (`heldBy`), and Reconnect leaves such a media
// missing instead of giving two records one path; the dialog offers the
// holding record.
//
// Core code: no windows; progress and cancel come through a callback.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "browser/dialogs/reconnect/locate_walk.h"

class CMediaLibrary;

struct ReconnectEntry {
  std::int32_t mediaId = -1;
  // 1 still missing, 0 matched.
  int state = 1;
  // Empty until a match is taken.
  std::string matchedPath;
  // The media that already holds the matched path (-1 none).
  std::int32_t heldBy = -1;
};

struct ReconnectPathRule {
  std::string oldPrefix;
  std::string newPrefix;
};

class CMediaReconnector {
 public:
  // (percent 0..99) -> false when the user cancelled.
  using ProgressCallback = std::function<bool(int percent)>;
  // (index, size) of the full check -> false when the user cancelled.
  using CheckStep = std::function<bool(int index, int size)>;

  static constexpr int kMaximumLevel = 5;

  explicit CMediaReconnector(CMediaLibrary& library);

  // The folders Auto Locate searches, in order. By default the mount points
  // of the machine's fixed drives.
  void SetSearchRoots(std::vector<std::string> roots) { m_roots = std::move(roots); }
  const std::vector<std::string>& GetSearchRoots() const { return m_roots; }
  static std::vector<std::string> FixedDriveRoots();

  // Every media whose file is gone (records without a path and offline
  // media are passed over): -1 when the step callback cancelled, 1 when
  // nothing is missing, 0 when the list is not empty.
  int FindMissingItems(const CheckStep& step);
  void AddMissingItem(std::int32_t id);

  const std::vector<ReconnectEntry>& GetEntries() const { return m_entries; }
  int GetEntryCount() const { return static_cast<int>(m_entries.size()); }
  const std::vector<ReconnectPathRule>& GetRules() const { return m_rules; }
  int GetMatchedCount() const;
  // The library path of the entry's media ("" when none).
  std::string GetOriginalPath(int entry) const;

  // ---- locating one entry (the dialog's current entry) ------------------------
  int GetCurrentEntry() const { return m_current; }
  void SetCurrentEntry(int entry) { m_current = entry; }
  // Takes the entry's library path as the original path and empties the
  // match; false when the entry has no path.
  bool BeginLocate(int entry);
  const std::string& GetOriginalPathOfSearch() const { return m_original; }
  const std::string& GetMatch() const { return m_match; }
  void SetMatch(const std::string& path) { m_match = path; }
  std::size_t GetMatchOffset() const { return m_matchOffset; }

  // Breadth-first search of the roots for the original path's file; true
  // when a match was found, false without one (cancel included: then
  // WasCancelled tells). Within AutoLocate it goes on with the run's walk;
  // alone it makes a walk of its own.
  bool LocateOnFixedDrives(const ProgressCallback& progress);
  bool WasCancelled() const { return m_cancelled; }
  // One folder: the position of the matching entry in the folder's (sorted)
  // entries, or -1; sub-folders go into `next` when given.
  int SearchFolder(const std::string& folder, std::vector<std::string>* next);
  // The current entry takes the match, a path rule is learnt and every other
  // missing entry is tried against the rules. The number matched.
  int ApplyMatch();
  // The rules applied to a path: the first candidate that exists, or "".
  std::string ApplyPathRules(const std::string& path) const;
  // Every entry still missing tried against the rules; the matched count.
  int RematchAll();
  // The next entry after `from` that is still missing, -1 when none.
  int FindNextMissing(int from) const;

  // Auto Locate over every missing entry from the first. `onEntry` is told
  // of each entry it moves to. False when the user cancelled (earlier
  // matches stay).
  bool AutoLocate(const ProgressCallback& progress, const std::function<void(int entry)>& onEntry = {});

  // The percentage of the search formula (see the source).
  static int ProgressPercent(int entryIndex, int entryCount, int level, int folderIndex, int folderCount,
                             int lastPercent);

  // ---- committing --------------------------------------------------------------
  // Reconnect (true): matched entries get their new path without moving the
  // file, link state 0 and their file information read again; a matched
  // entry whose path another record holds keeps its path and, like the
  // entries still missing, gets link state 1 unless offline. Cancel
  // (false): every entry that is not offline gets link state 1.
  void Commit(bool reconnect);
  // Reads the file's size and times into the record; a changed write time
  // makes a new 96 x 96 thumbnail: 2 then, 0 when unchanged, 1 when the item
  // or the file could not be opened.
  int RefreshItemInfo(std::int32_t id);
  // The ids of every entry.
  std::vector<std::int32_t> GetEntryIds() const;
  // Every entry's media gets its matched path (empty when unmatched) and
  // link state 0, ready for removal.
  void PrepareRemoval();

 private:
  void AddPathRule(const std::string& original, const std::string& match, std::size_t offset);
  // A new walk for the file names of every entry still missing (and the
  // one being searched).
  void StartWalk();
  // Takes the first file the walk kept for the original path that matches
  // it, from the `checked`-th on; true when one was taken.
  bool TakeKeptMatch(std::size_t& checked);
  // Marks the entry matched with `path` and notes a record holding it.
  void SetMatched(ReconnectEntry& entry, const std::string& path) const;

  CMediaLibrary& m_library;
  std::vector<std::string> m_roots;
  std::vector<ReconnectEntry> m_entries;
  std::vector<ReconnectPathRule> m_rules;
  int m_current = 0;
  std::string m_original;
  std::string m_match;
  std::size_t m_matchOffset = 0;
  int m_level = 0;
  int m_lastPercent = 0;
  bool m_cancelled = false;
  // True while AutoLocate runs: its missing media share one walk.
  bool m_inRun = false;
  CLocateWalk m_walk;
};
