/*
 * Turns a set of staged files into one atomic save and can finish or check that save later. Commit
 * sums the staged files, syncs their folders and renames the manifest into place; RollForward then
 * does the renames and removals, and Finish turns the manifest into the sums file. On open,
 * ReadPending and Verify decide whether a manifest found there can be replayed, ReadSums and
 * CheckFile compare files in place with the last commit, and RemoveLeftovers clears what was never
 * committed. The order of syncs carries the guarantee: what a step relies on is synced before that
 * step is made.
 */
#include "library/storage/library_commit.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <zlib.h>

#include "imaging/core/stream.h"
#include "platform/win/trace_file.h"
#include "library/storage/storage_io.h"

namespace fs = std::filesystem;

namespace {

constexpr char kManifestHeader[] = "Library commit 1";
// Length of the header text without its NUL, which is not stored.
constexpr std::size_t kManifestHeaderBytes = 16;
// Far above any real library; a larger count is a damaged manifest.
constexpr std::uint32_t kMaxManifestEntries = 1u << 24;

// Shared by all CLibraryCommit objects in the process; atomic so that a hook can be set while
// another thread saves.
std::atomic<CLibraryCommit::StepHook> g_stepHook{nullptr};

// CRC-32 of a block in memory. zlib takes the length as a uInt, so a larger block is fed in pieces
// of at most 1 GiB, each continuing the sum of the one before.
std::uint32_t Crc32Of(const std::uint8_t* data, std::size_t size) {
  uLong crc = crc32(0, nullptr, 0);
  while (size > 0) {
    const uInt chunk = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
    crc = crc32(crc, data, chunk);
    data += chunk;
    size -= chunk;
  }
  return static_cast<std::uint32_t>(crc);
}

// Names are single entries directly in a root or its staging folder, so a separator, an empty name
// and the two dot names are all refused.
bool WithinRoot(const std::string& name) {
  // A name read from the manifest never leaves its root.
  return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

// "<name>.saving-<pid>-<n>": the temporary file of a save (CReplaceFile).
// True when it belongs to a process that is no longer running.
bool IsDeadSaveTemporary(const std::string& name) {
  // The last mark counts, in case the file's own name contains the same text. For
  // "a.tbl.saving-4711-2" the rest is "4711-2", the dash is at 4 and the pid text is "4711"; the 8
  // skipped characters are the length of ".saving-".
  const std::size_t mark = name.rfind(".saving-");
  if (mark == std::string::npos) return false;
  const std::string rest = name.substr(mark + 8);
  const std::size_t dash = rest.find('-');
  // At most ten digits are let through, so the std::stoll below can neither overflow nor throw.
  if (dash == std::string::npos || dash == 0 || dash > 10) return false;
  const std::string pidText = rest.substr(0, dash);
  if (pidText.find_first_not_of("0123456789") != std::string::npos) return false;
  const long long number = std::stoll(pidText);
  // No process has a number past the pid_t range.
  if (number <= 0 || number > INT32_MAX) return true;
  const auto pid = static_cast<pid_t>(number);
  // A temporary file of this very process may belong to a save still under way.
  if (pid == ::getpid()) return false;
  // Signal 0 sends nothing and only asks whether the process exists. Only ESRCH means it is gone;
  // EPERM, for one, means it runs under another user, and its file stays.
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

bool EndsWith(const std::string& text, const char* suffix) {
  const std::size_t length = std::strlen(suffix);
  // The length test comes first because text.size() - length would wrap around for a text shorter
  // than the suffix.
  return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

// Looks at the folder itself, not at its subfolders, and removes only regular files. A folder that
// is missing or cannot be listed ends the loop without an error to the caller.
void RemoveTemporariesIn(const std::string& folder) {
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    std::error_code typeError;
    if (!it->is_regular_file(typeError)) continue;
    // A thumbnail file's rewrite copy is only renamed over the file once
    // complete: a copy still lying about was never used.
    if (IsDeadSaveTemporary(name) || EndsWith(name, ".tlb_bck")) {
      std::error_code removeError;
      fs::remove(it->path(), removeError);
      WriteTrace(0, "Removed %s, left by a save that did not finish\n", it->path().c_str());
    }
  }
}

}  // namespace

bool FileCrc32(const std::string& path, std::uint32_t& size, std::uint32_t& crc) {
  CFileReadStream stream;
  // The size is stored as a u32, so a file of more than 4,294,967,295 bytes has no valid manifest
  // entry.
  if (stream.Open(path) != FileLoad::kRead || stream.GetSize() > 0xFFFFFFFFll) return false;
  uLong sum = crc32(0, nullptr, 0);
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(CFileReadStream::kWindowBytes));
  std::int64_t total = 0;
  for (;;) {
    const std::int64_t got = stream.Read(buffer.data(), static_cast<std::int64_t>(buffer.size()));
    if (got <= 0) break;
    sum = crc32(sum, buffer.data(), static_cast<uInt>(got));
    total += got;
  }
  // A read that ends early looks like the end of the file in the loop above, so the bytes summed
  // are compared with the stream's size. The output arguments are written only after this test.
  if (stream.Failed() || total != stream.GetSize()) return false;
  size = static_cast<std::uint32_t>(total);
  crc = static_cast<std::uint32_t>(sum);
  return true;
}

CLibraryCommit::CLibraryCommit(std::vector<std::string> roots) : m_roots(std::move(roots)) {}

// The index must be one the constructor's list already has; this replaces a folder and never adds
// one.
void CLibraryCommit::SetRoot(int root, std::string folder) {
  m_roots[static_cast<std::size_t>(root)] = std::move(folder);
}

std::string CLibraryCommit::StagingFolder(int root) const {
  return Root(root) + kCommitStagingName + "/";
}

std::string CLibraryCommit::StagedPath(int root, const std::string& name) const {
  return StagingFolder(root) + name;
}

std::string CLibraryCommit::TargetPath(int root, const std::string& name) const {
  return Root(root) + name;
}

void CLibraryCommit::SetStepHook(StepHook hook) {
  g_stepHook.store(hook);
}

void CLibraryCommit::Step(const char* name) {
  // Loaded once into a local, so a hook cleared by another thread between the test and the call
  // cannot leave a null call.
  if (StepHook hook = g_stepHook.load()) hook(name);
}

bool CLibraryCommit::ClearStaging(int root) const {
  const std::string folder = StagingFolder(root);
  std::error_code error;
  // A folder that already exists is no error here; its old contents are removed below, so files of
  // an earlier save cannot mix with the new ones.
  fs::create_directories(folder, error);
  if (error) return false;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code removeError;
    fs::remove_all(it->path(), removeError);
  }
  return !error && fs::is_directory(folder, error);
}

std::vector<std::string> CLibraryCommit::ListStaged(int root) const {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(StagingFolder(root), error), end; !error && it != end; it.increment(error)) {
    std::error_code typeError;
    const std::string name = it->path().filename().string();
    // A staged file still being written has its temporary name.
    if (it->is_regular_file(typeError) && name.find(".saving-") == std::string::npos) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Builds the whole manifest in memory first, since its last four bytes are the CRC of all the
// others. Even a manifest with no entries has 16 + 3 x 4 + 4 = 32 bytes, so an empty result can
// only mean failure, and WriteManifest relies on that.
std::vector<std::uint8_t> SerializeCommitManifest(const CCommitManifest& manifest) {
  CMemoryStream body(nullptr, 4096);
  {
    CStorageWriter writer(body);
    writer.WriteBytes(kManifestHeader, kManifestHeaderBytes);
    writer.WriteU32(static_cast<std::uint32_t>(manifest.m_files.size()));
    for (const CCommitFile& file : manifest.m_files) {
      writer.WriteU8(static_cast<std::uint8_t>(file.m_root));
      writer.WriteCountedString(&file.m_name);
      writer.WriteU32(file.m_size);
      writer.WriteU32(file.m_crc);
    }
    writer.WriteU32(static_cast<std::uint32_t>(manifest.m_removals.size()));
    for (const CCommitRemoval& removal : manifest.m_removals) {
      writer.WriteU8(static_cast<std::uint8_t>(removal.m_root));
      writer.WriteCountedString(&removal.m_name);
    }
    writer.WriteU32(static_cast<std::uint32_t>(manifest.m_deletes.size()));
    for (const CCommitDeletes& deletes : manifest.m_deletes) {
      writer.WriteCountedString(&deletes.m_cache);
      writer.WriteU32(static_cast<std::uint32_t>(deletes.m_ids.size()));
      for (std::int32_t id : deletes.m_ids) writer.WriteI32(id);
    }
    // The writer must be flushed before the stream's position and buffer are used below, or the
    // last bytes could be left out of both.
    if (!writer.Flush()) return {};
  }
  const std::int64_t length = body.Tell();
  void* block = nullptr;
  body.GetBuffer(&block);
  const auto* bytes = static_cast<const std::uint8_t*>(block);
  std::vector<std::uint8_t> out(bytes, bytes + length);
  const std::uint32_t crc = Crc32Of(out.data(), out.size());
  // Low byte first: a CRC of 0x12345678 is appended as 78 56 34 12.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
  return out;
}

bool CLibraryCommit::WriteManifest(const CCommitManifest& manifest) const {
  const std::vector<std::uint8_t> bytes = SerializeCommitManifest(manifest);
  if (bytes.empty()) return false;
  // The bytes go to a temporary file that gets the manifest's name only in file.Commit(), so the
  // returns before that call leave no half-written manifest under the real name.
  CReplaceFile file(TargetPath(0, kCommitManifestName));
  if (!file.Open()) return false;
  CStorageWriter writer(file.Stream());
  writer.WriteBytes(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  if (!writer.Flush()) return false;
  Step("manifest written");
  if (!file.Commit()) return false;
  if (SyncFolder(Root(0))) return true;
  // The manifest may not be on the disk: taken back, the save is not made
  // (and the old state stays whole); if it cannot be taken back it stands.
  const std::string manifestPath = TargetPath(0, kCommitManifestName);
  // unlink gives 0 when the manifest was taken back, and the result is then false, not committed.
  // If it fails, the manifest stands and the result is true.
  return ::unlink(manifestPath.c_str()) != 0;
}

// Accepts any mix of staged and placed files, because a roll-forward can stop between two renames.
// An old target whose staged file has gone fails on its size or CRC, and then the save cannot be
// finished. Removals and id lists are not checked, as they need no data.
bool CLibraryCommit::Verify(const CCommitManifest& manifest) const {
  for (const CCommitFile& file : manifest.m_files) {
    std::uint32_t size = 0, crc = 0;
    const bool staged = FileCrc32(StagedPath(file.m_root, file.m_name), size, crc) && size == file.m_size &&
                        crc == file.m_crc;
    if (staged) continue;
    const bool placed = FileCrc32(TargetPath(file.m_root, file.m_name), size, crc) && size == file.m_size &&
                        crc == file.m_crc;
    if (!placed) return false;
  }
  return true;
}

bool CLibraryCommit::Commit(CCommitManifest& manifest) const {
  // Size and CRC are taken from the files as they read back now, and whatever the caller put there
  // is overwritten.
  for (CCommitFile& file : manifest.m_files) {
    if (!FileCrc32(StagedPath(file.m_root, file.m_name), file.m_size, file.m_crc)) return false;
  }
  for (std::size_t root = 0; root < m_roots.size(); ++root) {
    // Only roots with staged files are synced; the others need not have a staging folder at all.
    const bool used = std::any_of(manifest.m_files.begin(), manifest.m_files.end(),
                                  [&](const CCommitFile& file) { return file.m_root == static_cast<int>(root); });
    // The folder entries must be on disk before the manifest is, or after a power loss the
    // manifest could name staged files that are not there.
    if (used && !SyncFolder(StagingFolder(static_cast<int>(root)))) return false;
  }
  Step("staged files synced");
  return WriteManifest(manifest);
}

// May be run again after a failure or a kill: finished renames and removals are passed over, and
// one failure does not stop the rest. The thumbnail ids in m_deletes are not handled here, so the
// caller has to delete them before it calls Finish.
bool CLibraryCommit::RollForward(const CCommitManifest& manifest) const {
  bool done = true;
  std::vector<bool> touched(m_roots.size(), false);
  for (const CCommitFile& file : manifest.m_files) {
    const std::string staged = StagedPath(file.m_root, file.m_name);
    std::error_code error;
    if (!fs::exists(staged, error)) {
      // Already renamed by an earlier attempt: the target is the new file.
      continue;
    }
    Step("renaming a staged file");
    if (!RenameFile(staged, TargetPath(file.m_root, file.m_name))) {
      WriteTrace(0, "%s could not be put in place: %s\n", staged.c_str(), std::strerror(errno));
      done = false;
      continue;
    }
    touched[static_cast<std::size_t>(file.m_root)] = true;
  }
  for (const CCommitRemoval& removal : manifest.m_removals) {
    Step("removing a file");
    const std::string target = TargetPath(removal.m_root, removal.m_name);
    // A file that is already gone counts as removed, since a replay meets the files an earlier
    // attempt has unlinked.
    if (::unlink(target.c_str()) != 0 && errno != ENOENT) {
      done = false;
      continue;
    }
    touched[static_cast<std::size_t>(removal.m_root)] = true;
  }
  for (std::size_t root = 0; root < m_roots.size(); ++root) {
    // One sync per changed root after all its renames and removals. It has to succeed before
    // Finish gives up the manifest, which until then is the only means to repeat the work.
    if (touched[root] && !SyncFolder(Root(static_cast<int>(root)))) done = false;
  }
  return done;
}

bool CLibraryCommit::Finish() const {
  Step("removing the manifest");
  const std::string manifest = TargetPath(0, kCommitManifestName);
  const std::string sums = TargetPath(0, kCommitSumsName);
  // The rename replaces the old sums and ends the pending commit in one step, so no moment has
  // neither the manifest nor matching sums.
  if (!RenameFile(manifest, sums)) {
    // Sums of an earlier commit would call the files just put in place
    // damaged: without the manifest as the new sums, there are none.
    if (::unlink(sums.c_str()) != 0 && errno != ENOENT) return false;
    // Removed after the old sums: if the process ends between the two, the manifest is still
    // pending and the next open simply replays it.
    if (::unlink(manifest.c_str()) != 0 && errno != ENOENT) return false;
  }
  // The staging folders are empty now; they go too (a staging folder that
  // holds something, a scene index staged meanwhile, stays).
  for (std::size_t root = 0; root < m_roots.size(); ++root) {
    ::rmdir(StagingFolder(static_cast<int>(root)).c_str());
  }
  return SyncFolder(Root(0));
}

// Checks length, CRC and header before it reads an entry, then checks each count, root and name as
// it goes. On failure the manifest is emptied, so a caller never sees part of a list.
bool ParseCommitManifest(const std::vector<std::uint8_t>& bytes, std::size_t roots, CCommitManifest& manifest,
                         std::string& error) {
  manifest = {};
  auto damaged = [&](const char* why) {
    error = why;
    manifest = {};
    return false;
  };
  if (bytes.size() < kManifestHeaderBytes + 4) return damaged("too short");
  const std::size_t body = bytes.size() - 4;
  std::uint32_t stored = 0;
  std::memcpy(&stored, bytes.data() + body, 4);
  if (Crc32Of(bytes.data(), body) != stored) return damaged("checksum does not match");
  // Compares the 16 characters without the NUL that ends the array.
  if (std::memcmp(bytes.data(), kManifestHeader, sizeof(kManifestHeader) - 1) != 0) return damaged("not a manifest");
  // The stream takes a pointer to non-const bytes, but here it is only read. Its length leaves out
  // the CRC, so AtEnd below means the end of the lists.
  CMemoryStream stream(const_cast<std::uint8_t*>(bytes.data()), static_cast<std::int64_t>(body));
  CStorageReader reader(stream);
  reader.Skip(kManifestHeaderBytes);
  // A name takes its length plus 3 bytes: two for the count and one for the NUL. "a.tbl" must move
  // the reader by 8; any other distance is refused.
  auto readName = [&](std::string& name) {
    const std::int64_t start = reader.Position();
    std::optional<std::string> text;
    if (!reader.ReadCountedString(text) || !text) return false;
    name = *text;
    // The count, the name and its one NUL: a name with a NUL inside is
    // none the writer makes.
    return reader.Position() - start == static_cast<std::int64_t>(name.size()) + 3;
  };
  auto readRoot = [&](int& root) {
    std::uint8_t value = 0;
    // Checked here because RollForward and Verify later use the root as an index without a test of
    // their own.
    if (!reader.ReadU8(value) || value >= roots) return false;
    root = value;
    return true;
  };
  std::uint32_t count = 0;
  if (!reader.ReadU32(count) || count > kMaxManifestEntries) return damaged("bad file count");
  for (std::uint32_t i = 0; i < count; ++i) {
    CCommitFile file;
    if (!readRoot(file.m_root) || !readName(file.m_name) || !WithinRoot(file.m_name) ||
        !reader.ReadU32(file.m_size) || !reader.ReadU32(file.m_crc)) {
      return damaged("bad file entry");
    }
    manifest.m_files.push_back(std::move(file));
  }
  if (!reader.ReadU32(count) || count > kMaxManifestEntries) return damaged("bad removal count");
  for (std::uint32_t i = 0; i < count; ++i) {
    CCommitRemoval removal;
    if (!readRoot(removal.m_root) || !readName(removal.m_name) || !WithinRoot(removal.m_name)) {
      return damaged("bad removal entry");
    }
    manifest.m_removals.push_back(std::move(removal));
  }
  if (!reader.ReadU32(count) || count > kMaxManifestEntries) return damaged("bad id list count");
  for (std::uint32_t i = 0; i < count; ++i) {
    CCommitDeletes deletes;
    std::uint32_t ids = 0;
    // The id count is held against the bytes left, four per id, before the list is resized, so a
    // false count cannot ask for a huge block. It also means the reads below have their bytes.
    if (!readName(deletes.m_cache) || !reader.ReadU32(ids) || ids > reader.Remaining() / 4) {
      return damaged("bad id list");
    }
    deletes.m_ids.resize(ids);
    for (std::int32_t& id : deletes.m_ids) reader.ReadI32(id);
    manifest.m_deletes.push_back(std::move(deletes));
  }
  // The writer ends with the lists: anything after them is no manifest of
  // ours, whatever its checksum says.
  if (!reader.AtEnd()) return damaged("bytes after the lists");
  return true;
}

CLibraryCommit::Pending CLibraryCommit::ReadManifestAt(const std::string& path, CCommitManifest& manifest,
                                                       std::string& error) const {
  manifest = {};
  std::vector<std::uint8_t> bytes;
  const FileLoad loaded = LoadFileBytes(path, bytes);
  // No file is an ordinary state and leaves the error text alone. A file that exists but cannot be
  // read is reported as damaged, so it is never taken for the absence of a commit.
  if (loaded == FileLoad::kMissing) return Pending::kNone;
  std::string why = "cannot be read";
  if (loaded == FileLoad::kRead && ParseCommitManifest(bytes, m_roots.size(), manifest, why)) {
    return Pending::kCommitted;
  }
  error = path + ": " + why;
  manifest = {};
  return Pending::kDamaged;
}

CLibraryCommit::Pending CLibraryCommit::ReadPending(CCommitManifest& manifest, std::string& error) const {
  return ReadManifestAt(TargetPath(0, kCommitManifestName), manifest, error);
}

CLibraryCommit::Pending CLibraryCommit::ReadSums(CCommitManifest& manifest, std::string& error) const {
  return ReadManifestAt(TargetPath(0, kCommitSumsName), manifest, error);
}

bool CLibraryCommit::RemoveSums() const {
  const std::string sums = TargetPath(0, kCommitSumsName);
  // Sums that are already gone count as success, with no folder change to sync.
  if (::unlink(sums.c_str()) != 0) return errno == ENOENT;
  return SyncFolder(Root(0));
}

CLibraryCommit::SumCheck CLibraryCommit::CheckFile(const CCommitManifest& sums, int root,
                                                   const std::string& name) const {
  const auto listed = std::find_if(sums.m_files.begin(), sums.m_files.end(), [&](const CCommitFile& file) {
    return file.m_root == root && file.m_name == name;
  });
  if (listed == sums.m_files.end()) return SumCheck::kNotListed;
  const std::string path = TargetPath(root, name);
  CFileReadStream probe;
  // Opened once just to tell a missing file from an unreadable one, since FileCrc32 answers false
  // for both.
  const FileLoad opened = probe.Open(path);
  if (opened == FileLoad::kMissing) return SumCheck::kMissing;
  if (opened == FileLoad::kUnreadable) return SumCheck::kUnreadable;
  std::uint32_t size = 0, crc = 0;
  if (!FileCrc32(path, size, crc)) return SumCheck::kUnreadable;
  return size == listed->m_size && crc == listed->m_crc ? SumCheck::kMatches : SumCheck::kDiffers;
}

void CLibraryCommit::RemoveLeftovers(const std::vector<std::string>& thumbnailFolders) const {
  for (std::size_t root = 0; root < m_roots.size(); ++root) {
    const std::string staging = StagingFolder(static_cast<int>(root));
    std::error_code error;
    if (fs::exists(staging, error)) {
      // Only called with no manifest pending: what is staged was never
      // committed.
      const auto staged = ListStaged(static_cast<int>(root));
      // Counted before the folder is removed, for the trace only.
      if (!staged.empty()) WriteTrace(0, "Dropped %zu files of a save that did not finish\n", staged.size());
      fs::remove_all(staging, error);
    }
    RemoveTemporariesIn(Root(static_cast<int>(root)));
  }
  for (const std::string& folder : thumbnailFolders) RemoveTemporariesIn(folder);
}
