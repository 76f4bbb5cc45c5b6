#pragma once
// CLibraryCommit: makes one save of a library - its table files, the scene
// indexes, the removal of files of removed media and the deletion of
// thumbnails no longer named - a single atomic step, so that after a kill,
// a full disk or an I/O error at any moment the library opens as exactly
// the state before the save or exactly the state after it.
//
// The files keep their formats and names; the protocol lives beside them:
//   1. every new file is written (and synced) into the staging folder
//      "Library.next" of its root folder;
//   2. the manifest "Library.commit" (written beside, synced, renamed into
//      place) lists each staged file with its size and CRC-32, the files to
//      remove and the thumbnail ids to delete. Its rename is the commit:
//      before it the old files are untouched, after it the new state wins;
//   3. the staged files are renamed over their targets, the removals and
//      deletions done, then the manifest is renamed to "Library.sums": the
//      sizes and CRC-32s of the files the last commit put in place, which
//      the next open checks the tables against (bytes that changed without
//      a save are damage the formats themselves cannot show).
// Open replays a manifest it finds (renames what is still staged, redoes
// the removals and deletions, which are harmless twice) and otherwise
// throws away what an interrupted save left: staged files and temporary
// files of dead processes.
//
// Manifest layout, little-endian:
//   16  "Library commit 1" (no NUL)
//   u32 file count; each: u8 root, counted name, u32 size, u32 CRC-32
//   u32 removal count; each: u8 root, counted name
//   u32 id list count; each: counted cache name, u32 count, count x i32
//   u32 CRC-32 of every byte before it

#include <cstdint>
#include <string>
#include <vector>

inline constexpr char kCommitManifestName[] = "Library.commit";
inline constexpr char kCommitStagingName[] = "Library.next";
// The manifest of the last finished commit, kept beside the files.
inline constexpr char kCommitSumsName[] = "Library.sums";

struct CCommitFile {
  int m_root = 0;      // index of the root folder
  std::string m_name;  // relative to its root, the same in the staging folder
  std::uint32_t m_size = 0;
  std::uint32_t m_crc = 0;
};

struct CCommitRemoval {
  int m_root = 0;
  std::string m_name;
};

struct CCommitDeletes {
  std::string m_cache;  // names the thumbnail cache to the library
  std::vector<std::int32_t> m_ids;
};

struct CCommitManifest {
  std::vector<CCommitFile> m_files;
  std::vector<CCommitRemoval> m_removals;
  std::vector<CCommitDeletes> m_deletes;
};

class CLibraryCommit {
 public:
  // Root 0 holds the manifest. Each root ends with a separator.
  explicit CLibraryCommit(std::vector<std::string> roots);

  const std::string& Root(int root) const { return m_roots[static_cast<std::size_t>(root)]; }
  void SetRoot(int root, std::string folder);
  // "<root>Library.next/", where the new files of a save are written.
  std::string StagingFolder(int root) const;
  std::string StagedPath(int root, const std::string& name) const;
  std::string TargetPath(int root, const std::string& name) const;

  // Creates the staging folder of the root and removes what it holds.
  bool ClearStaging(int root) const;
  // The names of the files staged in a root, sorted.
  std::vector<std::string> ListStaged(int root) const;

  // Fills in size and CRC of each staged file, syncs the staging folders and
  // writes the manifest: the commit. False (nothing committed, the staged
  // files kept) when a file cannot be read or the manifest not written.
  bool Commit(CCommitManifest& manifest) const;
  // Renames the staged files into place and removes the removals; false
  // when one of them failed (the manifest stays for the next attempt).
  bool RollForward(const CCommitManifest& manifest) const;
  // True when every file of the manifest is staged or already in place with
  // the size and CRC it lists: the save can be finished.
  bool Verify(const CCommitManifest& manifest) const;
  // Once everything the manifest lists is done: the manifest becomes the
  // sums file (or, when it cannot be renamed, both go: stale sums would
  // call the new files damaged).
  bool Finish() const;

  enum class Pending { kNone, kCommitted, kDamaged };
  // Reads a manifest left by a save that did not finish.
  Pending ReadPending(CCommitManifest& manifest, std::string& error) const;
  // Reads the sums file of the last finished commit: kNone when there is
  // none (a library saved before sums were kept), kDamaged when it cannot
  // be read or does not check.
  Pending ReadSums(CCommitManifest& manifest, std::string& error) const;
  // Removes the sums file (the files were changed another way); false when
  // it is still there.
  bool RemoveSums() const;

  // How a file in place compares with the sums of the last commit.
  enum class SumCheck {
    kNotListed,  // the sums do not name the file
    kMissing,    // there is no file
    kMatches,
    kDiffers,    // size or CRC-32 differ
    kUnreadable, // the file cannot be read
  };
  SumCheck CheckFile(const CCommitManifest& sums, int root, const std::string& name) const;
  // Removes what interrupted saves left in the roots: staged files (only
  // with no manifest pending), temporary files of saves of processes no
  // longer running and copies of thumbnail rewrites. `thumbnailFolders` are
  // further folders to clean (thumbnail caches).
  void RemoveLeftovers(const std::vector<std::string>& thumbnailFolders) const;

  // Test hook: called with each step's name before the step; a crash test
  // ends the process there.
  using StepHook = void (*)(const char* step);
  static void SetStepHook(StepHook hook);
  static void Step(const char* name);

 private:
  bool WriteManifest(const CCommitManifest& manifest) const;
  Pending ReadManifestAt(const std::string& path, CCommitManifest& manifest, std::string& error) const;
  std::vector<std::string> m_roots;
};

// CRC-32 of a whole file, read through a window (a large table is never
// copied whole into memory); false when it cannot be read or is larger than
// 4 GiB.
bool FileCrc32(const std::string& path, std::uint32_t& size, std::uint32_t& crc);

// The bytes of a manifest (header, entries, CRC-32), as the commit writes
// them; the library keeps other lists in the same layout.
std::vector<std::uint8_t> SerializeCommitManifest(const CCommitManifest& manifest);

// Parses manifest bytes (the manifest and the sums file share the layout).
// False with the reason in `error` when they do not check; `roots` is the
// number of root folders a file may name.
bool ParseCommitManifest(const std::vector<std::uint8_t>& bytes, std::size_t roots, CCommitManifest& manifest,
                         std::string& error);
