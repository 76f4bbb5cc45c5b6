// The folder list's settings file and its defaults.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/settings/ini_settings.h"
#include "imaging/settings/path_helpers.h"
#include "platform/win/trace_file.h"
#include "import/detect/media_detect_host.h"
#include "import/detect/media_detect_manager.h"
#include "import/detect/path_rule.h"
#include "platform/win/profile.h"

namespace {

// A value of any length (a path may be longer than a stored path field).
std::string ReadProfileText(const std::string& file, const char* section, const char* key) {
  std::vector<char> buffer(1024);
  for (;;) {
    // A value that is cut off has a length of size - 1, so only a shorter one is known to be
    // whole. With 1024 bytes, 1022 is accepted, while 1023 leads to another read with 4096.
    const DWORD length = GetPrivateProfileString(section, key, "", buffer.data(),
                                                 static_cast<DWORD>(buffer.size()), file.c_str());
    // A path ends at its first NUL, as the file's readers have always taken
    // it.
    if (length + 1 < buffer.size() || buffer.size() >= kMaxProfileFileBytes) {
      return std::string(buffer.data(), ::strnlen(buffer.data(), length));
    }
    buffer.resize(buffer.size() * 4);
  }
}

// Every section name of the file.
std::vector<std::string> ReadSectionNames(const std::string& file) {
  std::vector<char> buffer(4096);
  DWORD length = 0;
  for (;;) {
    length = GetPrivateProfileSectionNames(buffer.data(), static_cast<DWORD>(buffer.size()), file.c_str());
    // A list of names ends with two NULs, so a cut-off one reports size - 2: with 4096 bytes, 4093
    // is taken as whole and 4094 is read again.
    if (length + 2 < buffer.size() || buffer.size() >= kMaxProfileFileBytes) break;
    buffer.resize(buffer.size() * 4);
  }
  std::vector<std::string> names;
  std::size_t at = 0;
  while (at < length && buffer[at] != '\0') {
    const std::string name(buffer.data() + at);
    at += name.size() + 1;
    names.push_back(name);
  }
  return names;
}

// The number of a "Node%d" section ("Node0", "node12"), -1 for any other.
int NodeIndexOf(const std::string& name) {
  // The shortest name is "node" and one digit. The longest has ten digits, as many as 2147483647,
  // the largest number accepted.
  if (name.size() < 5 || name.size() > 14) return -1;
  static const char kNode[] = "node";
  for (int i = 0; i < 4; ++i) {
    // Setting bit 0x20 turns an ASCII capital into its small letter: 'N' (0x4E) becomes 'n'
    // (0x6E).
    if ((name[i] | 0x20) != kNode[i]) return -1;
  }
  long long value = 0;
  for (std::size_t i = 4; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return -1;
    value = value * 10 + (name[i] - '0');
    // Checked after each digit, so the value fits the int it is cast to: "Node2147483647" is
    // accepted, "Node2147483648" is not.
    if (value > 0x7FFFFFFF) return -1;
  }
  // "Node%d" never writes leading zeros.
  if (name.size() > 5 && name[4] == '0') return -1;
  return static_cast<int>(value);
}

// The number of default exclusion slots.
constexpr std::size_t kExclusionSlots = 10;

}  // namespace

std::string CMediaDetectManager::GetConfigPath() const {
  return CombinePath(m_host.GetUserDataFolder(), kMediaDetectFileName);
}

void CMediaDetectManager::LoadConfig(bool fromFile, bool startSync) {
  if (m_configPath.empty()) m_configPath = GetConfigPath();
  ReadTreeSelPath();
  if (fromFile) {
    LoadFromFile();
  } else {
    LoadDefaults();
  }
  // The scan starts last, when the folder list has been filled.
  if (startSync) StartSyncScan();
}

void CMediaDetectManager::ReadTreeSelPath() {
  if (m_configPath.empty()) m_configPath = GetConfigPath();
  m_treeSelPath = m_env.ToNativePath(ReadProfileText(m_configPath, "Main", "TreeSelPath"));
  // A stored selection that no longer exists falls back to the documents folder.
  if (m_treeSelPath.empty() || !PathExists(m_treeSelPath)) m_treeSelPath = m_env.myDocuments;
}

void CMediaDetectManager::LoadFromFile() {
  if (m_configPath.empty()) m_configPath = GetConfigPath();
  const int total = IniReadInt(m_configPath, "Main", "Total", 0);
  if (total <= 0) return;
  // The node sections 0 .. Total - 1 in number order. Only sections that
  // are in the file are read (an absent one has no path and is dropped
  // anyway), so a Total far beyond the file's contents costs nothing.
  std::vector<int> nodes;
  for (const std::string& name : ReadSectionNames(m_configPath)) {
    const int index = NodeIndexOf(name);
    // With a Total of 3 and the sections Node0, Node2 and Node7, this keeps 0 and 2.
    if (index >= 0 && index < total) nodes.push_back(index);
  }
  std::sort(nodes.begin(), nodes.end());
  // "Node1" and "node1" both give 1, and the section is to be read once. std::unique drops only
  // neighbours, so the sort has to come first.
  nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
  char section[32];
  for (const int i : nodes) {
    std::snprintf(section, sizeof section, "Node%d", i);
    const std::string stored = ReadProfileText(m_configPath, section, "Path");
    const auto state = static_cast<std::uint8_t>(IniReadInt(m_configPath, section, "Status", 0) & 0xFF);
    std::string path(TrimTrailingSeparators(m_env.ToNativePath(stored)));
    if (path.empty()) continue;
    // This comes before the test for existence: a watched folder that is absent now, on a drive
    // not mounted for instance, is still remembered in m_watchedFolders although it gets no entry
    // in m_folders.
    if (DecodeState(state) == kScanWatch) {
      bool known = false;
      for (const std::string& watched : m_watchedFolders) known = known || IsSamePath(watched, path);
      if (!known) m_watchedFolders.push_back(path);
    }
    // A state that decodes to more than kScanWatch is no known state, and its folder is left out.
    if (DecodeState(state) <= kScanWatch && PathExists(path)) SetFolderEntry(state, path);
  }
}

void CMediaDetectManager::LoadDefaults() {
  if (!m_env.myDocuments.empty() && PathExists(m_env.myDocuments)) SetFolderEntry(kScanOnce, m_env.myDocuments);
  for (const std::string& root : m_env.GetFixedDriveRoots()) SetFolderEntry(kScanOnce, root);
  // The exclusions come after the roots, because they mark entries above them as partial and
  // remove entries below them.
  AddDefaultExclusions();
}

void CMediaDetectManager::AddDefaultExclusions() {
  std::vector<std::string> slots;
  slots.push_back(m_env.systemFolder);
  slots.push_back(m_env.programFiles);
  const std::string name(GetFileNamePart(TrimTrailingSeparators(m_env.programFiles)));
  std::string programDrive;
  for (const std::string& root : m_env.GetFixedDriveRoots()) {
    // Drive roots can lie inside each other, so the longest one that holds the folder wins: with
    // "/" and "/mnt/data", "/mnt/data/Apps" belongs to "/mnt/data".
    if (IsPathInFolder(m_env.programFiles, root) && root.size() > programDrive.size()) programDrive = root;
  }
  if (!name.empty()) {
    for (const std::string& root : m_env.GetFixedDriveRoots()) {
      // The system and program folders take the first two slots, which leaves at most eight for
      // folders of the same name on other drives.
      if (slots.size() >= kExclusionSlots) break;
      // The program folder of this drive is in the slots already.
      if (IsSamePath(root, programDrive)) continue;
      const std::string candidate = CombinePath(root, name);
      if (PathExists(candidate)) slots.push_back(candidate);
    }
  }
  for (const std::string& slot : slots) {
    if (!slot.empty()) ExcludeFolder(slot);
  }
}

void CMediaDetectManager::ExcludeFolder(const std::string& path) {
  if (path.empty() || !PathExists(path)) return;
  const std::string folder(TrimTrailingSeparators(path));
  // RemoveNestedFolders spares the folder itself, so the new entry survives the next step. Entries
  // below it would otherwise keep states of their own inside an excluded folder.
  SetFolderEntry(kScanNone, folder);
  RemoveNestedFolders(folder);
  MarkAncestorsPartial(GetParentFolder(folder));
}

// Walks from start up to its drive root and makes each folder on the way partial, so that none
// still claims its whole subtree. An unlisted folder is entered as partial kScanOnce; a listed one
// keeps its base state, so a watched folder becomes kScanWatch + kPartialOffset. A folder that is
// partial already stays as it is, but the walk goes on above it.
void CMediaDetectManager::MarkAncestorsPartial(const std::string& start) {
  std::string path = start;
  while (!path.empty() && PathExists(path)) {
    path = std::string(TrimTrailingSeparators(path));
    FolderEntry* entry = FindFolder(path);
    if (entry == nullptr) {
      SetFolderEntry(static_cast<std::uint8_t>(kScanOnce + kPartialOffset), path);
    } else if (!IsPartialState(entry->state)) {
      entry->state = static_cast<std::uint8_t>(entry->state + kPartialOffset);
    }
    // A drive root ends the walk: the drives above it are folders of
    // their own.
    if (m_env.IsDriveRoot(path) || path == "/") break;
    const std::string parent = GetParentFolder(path);
    if (parent == path) break;
    path = parent;
  }
}

bool CMediaDetectManager::SaveConfig() {
  m_configPath = GetConfigPath();
  // The file is rebuilt from nothing. After a save of five folders, a save of three would
  // otherwise leave Node3 and Node4 behind.
  std::remove(m_configPath.c_str());
  bool ok = IniWriteString(m_configPath, "Main", "TreeSelPath", m_treeSelPath.c_str()) != 0;
  // "&& ok" stands last, so each write is tried even after an earlier one failed.
  ok = IniWriteInt(m_configPath, "Main", "Total", static_cast<int>(m_folders.size())) != 0 && ok;
  int written = 0;
  char section[32];
  for (const auto& entry : m_folders) {
    if (!entry) continue;
    std::snprintf(section, sizeof section, "Node%d", written);
    ok = IniWriteString(m_configPath, section, "Path", entry->path.c_str()) != 0 && ok;
    ok = IniWriteInt(m_configPath, section, "Status", entry->state) != 0 && ok;
    ++written;
  }
  // Replaces the first Total by the number of sections really written, as null entries were passed
  // over.
  ok = IniWriteInt(m_configPath, "Main", "Total", written) != 0 && ok;
  if (!ok) WriteTrace(0, "MediaDetect.cfg could not be written: %s\n", m_configPath.c_str());
  return ok;
}
