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
#include "imaging/settings/trace_file.h"
#include "library/storage/storage_io.h"

namespace fs = std::filesystem;

namespace {

constexpr char kManifestHeader[] = "Library commit 1";
constexpr std::size_t kManifestHeaderBytes = 16;
// Far above any real library; a larger count is a damaged manifest.
constexpr std::uint32_t kMaxManifestEntries = 1u << 24;

std::atomic<CLibraryCommit::StepHook> g_stepHook{nullptr};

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

bool WithinRoot(const std::string& name) {
  // A name read from the manifest never leaves its root.
  return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

// "<name>.saving-<pid>-<n>": the temporary file of a save (CReplaceFile).
// True when it belongs to a process that is no longer running.
bool IsDeadSaveTemporary(const std::string& name) {
  const std::size_t mark = name.rfind(".saving-");
  if (mark == std::string::npos) return false;
  const std::string rest = name.substr(mark + 8);
  const std::size_t dash = rest.find('-');
  if (dash == std::string::npos || dash == 0 || dash > 10) return false;
  const std::string pidText = rest.substr(0, dash);
  if (pidText.find_first_not_of("0123456789") != std::string::npos) return false;
  const long long number = std::stoll(pidText);
  // No process has a number past the pid_t range.
  if (number <= 0 || number > INT32_MAX) return true;
  const auto pid = static_cast<pid_t>(number);
  if (pid == ::getpid()) return false;
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

bool EndsWith(const std::string& text, const char* suffix) {
  const std::size_t length = std::strlen(suffix);
  return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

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
  std::vector<std::uint8_t> bytes;
  if (!LoadWholeFile(path, bytes) || bytes.size() > 0xFFFFFFFFu) return false;
  size = static_cast<std::uint32_t>(bytes.size());
  crc = Crc32Of(bytes.data(), bytes.size());
  return true;
}

CLibraryCommit::CLibraryCommit(std::vector<std::string> roots) : m_roots(std::move(roots)) {}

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
  if (StepHook hook = g_stepHook.load()) hook(name);
}

bool CLibraryCommit::ClearStaging(int root) const {
  const std::string folder = StagingFolder(root);
  std::error_code error;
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

bool CLibraryCommit::WriteManifest(const CCommitManifest& manifest) const {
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
    if (!writer.Flush()) return false;
  }
  const std::int64_t length = body.Tell();
  void* block = nullptr;
  body.GetBuffer(&block);
  const auto* bytes = static_cast<const std::uint8_t*>(block);
  CReplaceFile file(TargetPath(0, kCommitManifestName));
  if (!file.Open()) return false;
  CStorageWriter writer(file.Stream());
  writer.WriteBytes(bytes, length);
  writer.WriteU32(Crc32Of(bytes, static_cast<std::size_t>(length)));
  if (!writer.Flush()) return false;
  Step("manifest written");
  if (!file.Commit()) return false;
  if (SyncFolder(Root(0))) return true;
  // The manifest may not be on the disk: taken back, the save is not made
  // (and the old state stays whole); if it cannot be taken back it stands.
  const std::string manifestPath = TargetPath(0, kCommitManifestName);
  return ::unlink(manifestPath.c_str()) != 0;
}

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
  for (CCommitFile& file : manifest.m_files) {
    if (!FileCrc32(StagedPath(file.m_root, file.m_name), file.m_size, file.m_crc)) return false;
  }
  for (std::size_t root = 0; root < m_roots.size(); ++root) {
    const bool used = std::any_of(manifest.m_files.begin(), manifest.m_files.end(),
                                  [&](const CCommitFile& file) { return file.m_root == static_cast<int>(root); });
    if (used && !SyncFolder(StagingFolder(static_cast<int>(root)))) return false;
  }
  Step("staged files synced");
  return WriteManifest(manifest);
}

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
    if (::unlink(target.c_str()) != 0 && errno != ENOENT) {
      done = false;
      continue;
    }
    touched[static_cast<std::size_t>(removal.m_root)] = true;
  }
  for (std::size_t root = 0; root < m_roots.size(); ++root) {
    if (touched[root] && !SyncFolder(Root(static_cast<int>(root)))) done = false;
  }
  return done;
}

bool CLibraryCommit::Finish() const {
  Step("removing the manifest");
  const std::string manifest = TargetPath(0, kCommitManifestName);
  if (::unlink(manifest.c_str()) != 0 && errno != ENOENT) return false;
  // The staging folders are empty now; they go too (a staging folder that
  // holds something, a scene index staged meanwhile, stays).
  for (std::size_t root = 0; root < m_roots.size(); ++root) {
    ::rmdir(StagingFolder(static_cast<int>(root)).c_str());
  }
  return SyncFolder(Root(0));
}

CLibraryCommit::Pending CLibraryCommit::ReadPending(CCommitManifest& manifest, std::string& error) const {
  manifest = {};
  const std::string path = TargetPath(0, kCommitManifestName);
  std::error_code exists;
  if (!fs::exists(path, exists)) return Pending::kNone;
  std::vector<std::uint8_t> bytes;
  auto damaged = [&](const char* why) {
    error = std::string(path) + ": " + why;
    manifest = {};
    return Pending::kDamaged;
  };
  if (!LoadWholeFile(path, bytes)) return damaged("cannot be read");
  if (bytes.size() < kManifestHeaderBytes + 4) return damaged("too short");
  const std::size_t body = bytes.size() - 4;
  std::uint32_t stored = 0;
  std::memcpy(&stored, bytes.data() + body, 4);
  if (Crc32Of(bytes.data(), body) != stored) return damaged("checksum does not match");
  if (std::memcmp(bytes.data(), kManifestHeader, sizeof(kManifestHeader) - 1) != 0) return damaged("not a manifest");
  CMemoryStream stream(bytes.data(), static_cast<std::int64_t>(body));
  CStorageReader reader(stream);
  reader.Skip(kManifestHeaderBytes);
  auto readName = [&](std::string& name) {
    std::optional<std::string> text;
    if (!reader.ReadCountedString(text) || !text) return false;
    name = *text;
    return true;
  };
  auto readRoot = [&](int& root) {
    std::uint8_t value = 0;
    if (!reader.ReadU8(value) || value >= m_roots.size()) return false;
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
    if (!readName(deletes.m_cache) || !reader.ReadU32(ids) || ids > reader.Remaining() / 4) {
      return damaged("bad id list");
    }
    deletes.m_ids.resize(ids);
    for (std::int32_t& id : deletes.m_ids) reader.ReadI32(id);
    manifest.m_deletes.push_back(std::move(deletes));
  }
  return Pending::kCommitted;
}

void CLibraryCommit::RemoveLeftovers(const std::vector<std::string>& thumbnailFolders) const {
  for (std::size_t root = 0; root < m_roots.size(); ++root) {
    const std::string staging = StagingFolder(static_cast<int>(root));
    std::error_code error;
    if (fs::exists(staging, error)) {
      // Only called with no manifest pending: what is staged was never
      // committed.
      const auto staged = ListStaged(static_cast<int>(root));
      if (!staged.empty()) WriteTrace(0, "Dropped %zu files of a save that did not finish\n", staged.size());
      fs::remove_all(staging, error);
    }
    RemoveTemporariesIn(Root(static_cast<int>(root)));
  }
  for (const std::string& folder : thumbnailFolders) RemoveTemporariesIn(folder);
}
