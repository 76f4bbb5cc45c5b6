/*
 * Builds and maintains the node tree of a disc project, turning paths on disk into folders, files
 * and audio tracks. AddPath attaches an empty child, then AddFromPath examines the path and hands
 * it to AddFile or AddFolder, which calls AddPath again for the entries it finds; a child that
 * fails is removed. Structural edits end in MarkDirty, which makes cached counts and sizes stale
 * up to the root, and the next query recomputes them from the children. Audio files measure their
 * size in milliseconds, not bytes.
 */
#include "burning/project/burn_node.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "burning/project/burn_project.h"

namespace {

AudioInfoReader& Reader() {
  static AudioInfoReader reader;
  return reader;
}

// Stale bits of the per-argument caches.
constexpr std::uint32_t StaleBit(int kind, int include) { return 1u << (kind * 2 + (include ? 1 : 0)); }
// Each kind owns two bits of m_stale, one per argument value: files bits 0 and 1, folders 2 and 3,
// sizes 4 and 5. Together they make 0x3F, the mask MarkDirty sets, so a fourth kind would need a
// wider mask.
constexpr int kFilesCache = 0;
constexpr int kFoldersCache = 1;
constexpr int kSizeCache = 2;

}  // namespace

void SetAudioInfoReader(AudioInfoReader reader) { Reader() = std::move(reader); }

// Storing the parent does not attach the node; AddChild must still take ownership. Without an
// explicit project the parent's is used, so callers here pass nullptr along with a parent.
CBurnNode::CBurnNode(CBurnNode* parent, CBurnProject* project) : m_parent(parent), m_project(project) {
  if (!m_project && parent) m_project = parent->m_project;
}

CBurnNode::~CBurnNode() = default;

void CBurnNode::BuildParts(std::unique_ptr<CBurnNode>) {}

int CBurnNode::GetTrackLength(std::uint64_t*) const { return 0; }

// This node's audio flag picks the child's class, so it must be set before children are added.
// Subfolders of an audio part stay in the audio family because CAudioTrackNode::SetKindFlags sets
// the flag on them too.
std::unique_ptr<CBurnNode> CBurnNode::MakeChild() {
  if (m_flags & kNodeAudio) return std::make_unique<CAudioTrackNode>(this, nullptr);
  return std::make_unique<CBurnNode>(this, nullptr);
}

CBurnNode* CBurnNode::GetChild(unsigned index) const {
  return index < m_children.size() ? m_children[index].get() : nullptr;
}

// Relies on m_index matching the position in the parent's vector, which Renumber restores after
// inserts and removals.
CBurnNode* CBurnNode::GetNextSibling() const {
  if (!m_parent) return nullptr;
  return m_parent->GetChild(static_cast<unsigned>(m_index) + 1);
}

void CBurnNode::GetFileRecord(FileStatus* out) const {
  if (out) *out = m_status;
}

// Asks whether `node` lies above this one. A positive depth limits the climb, so 1 accepts only
// the direct parent; 0 or less climbs to the root. A node is not its own ancestor.
int CBurnNode::IsAncestor(const CBurnNode* node, int depth) const {
  int level = 0;
  for (const CBurnNode* p = m_parent; p; p = p->m_parent) {
    ++level;
    if (depth > 0 && level > depth) return 0;
    if (p == node) return 1;
  }
  return 0;
}

int CBurnNode::GetFileCount(int includeImported) {
  const int inc = includeImported ? 1 : 0;
  if (m_stale & StaleBit(kFilesCache, inc)) {
    int count = 0;
    if (IsFile()) {
      count = ((m_flags & kNodeImported) && !inc) ? 0 : 1;
    } else {
      for (auto& child : m_children) count += child->GetFileCount(inc);
    }
    m_files[inc] = count;
    m_stale &= ~StaleBit(kFilesCache, inc);
    m_fileCount = count;
    m_dirty &= ~kDirtyFileCount;
  }
  return m_files[inc];
}

int CBurnNode::GetFolderCount(int includeImported) {
  const int inc = includeImported ? 1 : 0;
  if (m_stale & StaleBit(kFoldersCache, inc)) {
    int count = 0;
    if (!IsFile()) {
      // The root and the parts are containers and add nothing themselves. An imported folder is
      // skipped without the argument, yet new folders inside it still count, because the children
      // are summed either way.
      if (m_flags & (kNodeRoot | kNodePart)) count = 0;
      else if ((m_flags & kNodeImported) && !inc) count = 0;
      else count = 1;
      for (auto& child : m_children) count += child->GetFolderCount(inc);
    }
    m_folders[inc] = count;
    m_stale &= ~StaleBit(kFoldersCache, inc);
    m_folderCount = count;
    m_dirty &= ~kDirtyFolderCount;
  }
  return m_folders[inc];
}

std::uint64_t CBurnNode::GetSize(int rounded) {
  const int r = rounded ? 1 : 0;
  if (m_stale & StaleBit(kSizeCache, r)) {
    std::uint64_t size = 0;
    if ((m_flags & kNodeFile) && (m_flags & kNodeAudio)) {
      // Milliseconds, with two seconds added per track: a 180000 ms song counts as 182000.
      size = m_trackLength + 2000;
    } else if (m_flags & kNodeFile) {
      // Rounding goes up to whole 2048-byte sectors: 2049 bytes become 4096, and 0 stays 0. An
      // imported file is 0 when rounded but reports its real size otherwise.
      if (m_flags & kNodeImported) size = r ? 0 : m_status.size;
      else size = r ? (m_status.size + 2047) / 2048 * 2048 : m_status.size;
    } else {
      // Children are asked for rounded sizes whatever this call's argument, so both variants of a
      // folder are equal and leave imported data files out.
      for (auto& child : m_children) size += child->GetSize(1);
    }
    m_sizes[r] = size;
    m_stale &= ~StaleBit(kSizeCache, r);
    m_size = size;
    m_dirty &= ~kDirtySize;
  }
  return m_sizes[r];
}

std::uint64_t CBurnNode::GetFsOverhead() {
  if (!m_project) return 0;
  const int kind = m_project->GetKind();
  if (kind == kBurnKindAudioCd || kind == kBurnKindNone) return 0;
  // A data project with only imported entries gets no overhead; once it has one new entry, the
  // imported ones are counted too.
  if (kind == kBurnKindData && GetFolderCount(0) + GetFileCount(0) == 0) return 0;
  const std::uint64_t files = static_cast<std::uint64_t>(GetFileCount(1));
  const std::uint64_t folders = static_cast<std::uint64_t>(GetFolderCount(1));
  if (files + folders == 0) return 0;
  return CBurnProject::OverheadBytes(folders, files);
}

// Climbs to the root because the ancestors' totals include this node. Descendants keep their
// caches, as their own totals do not depend on it.
void CBurnNode::MarkDirty() {
  for (CBurnNode* n = this; n; n = n->m_parent) {
    n->m_dirty = kDirtyAll;
    n->m_stale = 0x3F;
  }
}

void CBurnNode::ClearWritten() {
  m_flags &= ~kNodeWritten;
  if (IsFile()) return;
  for (auto& child : m_children) child->ClearWritten();
}

void CBurnNode::SetReady(int value) {
  m_ready = value;
  if (value && m_project) m_project->SetTranscodePending(1);
}

void CBurnNode::Renumber() {
  for (std::size_t i = 0; i < m_children.size(); ++i) m_children[i]->m_index = static_cast<int>(i);
}

HRESULT CBurnNode::AddChild(std::unique_ptr<CBurnNode> node) {
  node->m_index = static_cast<int>(m_children.size());
  node->m_parent = this;
  if (!node->m_project) node->m_project = m_project;
  node->m_dirty = kDirtyAll;
  node->m_stale = 0x3F;
  m_children.push_back(std::move(node));
  MarkDirty();
  return S_OK;
}

HRESULT CBurnNode::InsertChild(CBurnNode* reference, std::unique_ptr<CBurnNode> node, int before) {
  // A missing or foreign reference means append. Otherwise a reference at index 1 gives position 1
  // with `before` and 2 without, and the children behind it shift, hence the renumbering.
  if (m_children.empty() || !reference || reference->m_parent != this) return AddChild(std::move(node));
  const std::size_t at = static_cast<std::size_t>(reference->m_index) + (before ? 0 : 1);
  if (at >= m_children.size()) return AddChild(std::move(node));
  node->m_parent = this;
  if (!node->m_project) node->m_project = m_project;
  m_children.insert(m_children.begin() + static_cast<std::ptrdiff_t>(at), std::move(node));
  Renumber();
  MarkDirty();
  return S_OK;
}

// The caller owns the returned subtree, and dropping the result deletes it. Null means `child` was
// not a direct child and nothing changed.
std::unique_ptr<CBurnNode> CBurnNode::DetachChild(CBurnNode* child) {
  auto it = std::find_if(m_children.begin(), m_children.end(), [child](const auto& c) { return c.get() == child; });
  if (it == m_children.end()) return nullptr;
  std::unique_ptr<CBurnNode> out = std::move(*it);
  m_children.erase(it);
  out->m_parent = nullptr;
  out->m_index = 0;
  Renumber();
  MarkDirty();
  return out;
}

void CBurnNode::DeleteChildren() {
  m_children.clear();
  MarkDirty();
}

void CBurnNode::DeleteChild(CBurnNode* child) {
  if (!child) return;
  child->DeleteChildren();
  DetachChild(child);  // the returned owner deletes it
  MarkDirty();
}

int CBurnNode::HasChildNamed(const std::string& name) const {
  for (const auto& c : m_children)
    if (c->m_name == name) return 1;
  return 0;
}

void CBurnNode::SetName(const std::string& name) {
  m_name = m_displayName = name;
  m_flags |= kNodeFixed;
}

void CBurnNode::SetDiscName(const std::string& name) { m_name = m_displayName = name; }

void CBurnNode::AddNamedFolder(const std::string& name, std::uint32_t flags) {
  if (HasChildNamed(name)) return;
  auto node = std::make_unique<CBurnNode>(this, nullptr);
  node->m_name = node->m_displayName = name;
  node->m_flags = flags | kNodeFixed;
  AddChild(std::move(node));
}

HRESULT CBurnNode::NewFolder(const std::string& name, CBurnNode** added) {
  auto node = std::make_unique<CBurnNode>(this, nullptr);
  node->m_flags = kNodeNewFolder | kNodeFolder;
  node->m_status.attributes = kFileAttrDirectory;
  CBurnNode* raw = node.get();
  // The node joins the tree before it is named, so the project is handed a node with its parent in
  // place. The name is read back afterwards because the project may settle on a different one.
  AddChild(std::move(node));
  std::string part = GetFileNamePart(name);
  if (m_project) {
    m_project->SetNodeDiscName(part, raw, 1);
    part = raw->m_name;
  } else {
    raw->SetDiscName(part);
  }
  raw->m_displayName = raw->m_sourcePath = part;
  if (added) *added = raw;
  return S_OK;
}

HRESULT CBurnNode::AddImportedChild(const std::string& path, const std::string& alternateName, std::uint32_t flags,
                                    CBurnNode** added, std::uint64_t size) {
  const std::string name = GetFileNamePart(path);
  if (HasChildNamed(name)) return E_FAIL;
  auto node = std::make_unique<CBurnNode>(this, nullptr);
  node->m_sourcePath = path;
  node->m_alternateName = alternateName;
  node->m_name = node->m_displayName = name;
  // An imported entry takes its size and folder attribute from the arguments without a look at the
  // file system; for others `size` is ignored. On failure the node is not attached yet and is
  // freed here.
  if (flags & kNodeImported) {
    node->m_status.size = size;
    if ((flags & kNodeFolder) != 0) node->m_status.attributes = kFileAttrDirectory;
  } else if (!QueryFileStatus(path, &node->m_status)) {
    return BURN_E_FILE_STATUS;
  }
  node->m_flags = flags;
  if (added) *added = node.get();
  AddChild(std::move(node));
  return S_OK;
}

std::string CBurnNode::GetFileNamePart(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::uint32_t CBurnNode::SetKindFlags() {
  m_flags |= m_status.IsFolder() ? kNodeFolder : kNodeFile;
  if (m_parent) {
    m_flags &= ~kNodeRoot;
    m_flags |= kNodeData;
  } else {
    m_flags |= kNodeRoot | kNodeData;
  }
  return m_flags;
}

HRESULT CBurnNode::AddPath(const std::string& path, int context, CBurnNode** added) {
  if (added) *added = nullptr;
  auto made = MakeChild();
  CBurnNode* child = made.get();
  // Attached before it is filled, since AddFromPath needs the parent for the ancestor check and
  // the kind flags.
  AddChild(std::move(made));
  const HRESULT rc = child->AddFromPath(path, context);
  if (FAILED(rc)) {
    DeleteChild(child);
    // S_FALSE is not a failure code, so one unusable entry does not stop AddFolder's loop. `added`
    // stays null to tell the difference.
    return S_FALSE;
  }
  child->MarkDirty();
  if (added) *added = child;
  return rc;
}

HRESULT CBurnNode::AddFromPath(const std::string& path, int context) {
  m_name = m_displayName = GetFileNamePart(path);
  // readdir lists these two entries as well; without this stop a folder would try to add itself
  // and its parent.
  if (m_name == "." || m_name == "..") return E_FAIL;
  if (!QueryFileStatus(path, &m_status) || (m_status.IsFolder() && IsOwnAncestorFolder(path))) {
    // Missing, a dangling link or a link back into the folders above: left
    // out, and named to the user.
    if (m_project) {
      m_project->SetFailureReason(2);
      m_project->NoteLeftOut(path);
    }
    return BURN_E_FILE_STATUS;
  }
  if (m_status.IsFolder()) return AddFolder(path, context);
  return AddFile(path, context);
}

bool CBurnNode::IsOwnAncestorFolder(const std::string& path) const {
  struct stat folder{};
  if (::stat(path.c_str(), &folder) != 0) return false;
  for (const CBurnNode* above = m_parent; above != nullptr; above = above->m_parent) {
    struct stat info{};
    if (above->m_sourcePath.empty() || ::stat(above->m_sourcePath.c_str(), &info) != 0) continue;
    // Device and inode together identify a folder, so a match is found even when a link gives it
    // another path.
    if (S_ISDIR(info.st_mode) && info.st_dev == folder.st_dev && info.st_ino == folder.st_ino) return true;
  }
  return false;
}

HRESULT CBurnNode::AddFile(const std::string& path, int context) {
  m_name = m_displayName = GetFileNamePart(path);
  if (m_project) {
    const HRESULT rc = m_project->ResolveNameClash(path, context, this);
    if (FAILED(rc)) return rc;
  }
  m_sourcePath = path;
  m_ready = 1;
  SetKindFlags();
  return m_project ? m_project->PulseAddPrompt() : S_OK;
}

HRESULT CBurnNode::AddFolder(const std::string& path, int context) {
  m_name = m_displayName = GetFileNamePart(path);
  if (m_project) {
    const HRESULT rc = m_project->ResolveNameClash(path, context, this);
    if (FAILED(rc)) return rc;
  }
  // Source path and kind flags must be set before the entries are added: IsOwnAncestorFolder
  // compares against the first, and MakeChild picks the child's class by the second.
  m_sourcePath = path;
  SetKindFlags();
  DIR* dir = opendir(path.c_str());
  if (!dir) return HRESULT_FROM_WIN32(static_cast<DWORD>(errno ? errno : ENOENT));
  const std::string filter = m_project ? m_project->GetFilter() : std::string("*.*");
  // Names are collected and the directory closed before recursing, so a deep tree does not hold
  // one open directory per level.
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    // "*.*" takes every name, also one without a dot.
    if (filter == "*.*" || fnmatch(filter.c_str(), entry->d_name, 0) == 0) names.emplace_back(entry->d_name);
  }
  closedir(dir);
  // With "*.*" the list normally holds "." and "..", so an empty folder is still added. With a
  // filter such as "*.mp3" a folder without a matching name fails and AddPath removes it;
  // subfolder names must match too.
  if (names.empty()) return HRESULT_FROM_WIN32(ENOENT);
  std::sort(names.begin(), names.end());
  const std::string prefix = path.empty() || path.back() == '/' ? path : path + "/";
  for (const auto& name : names) {
    const HRESULT rc = AddPath(prefix + name, context, nullptr);
    if (FAILED(rc)) break;
    // Answer 3 stays set in the project, so the loops of the folders above stop as well. What was
    // added so far is kept.
    if (m_project && m_project->GetAddAnswer() == 3) break;
  }
  return S_OK;
}

// Splits the length into minutes, seconds and CD frames, 75 to the second: 185500 ms is 185 s and
// 500 ms, giving 3, 5 and 37 (37.5 cut off).
void CBurnNode::SetTrack(std::uint64_t ms) {
  m_trackLength = ms;
  const std::uint64_t s = ms / 1000;
  m_minutes = static_cast<int>(s / 60);
  m_seconds = static_cast<int>(s % 60);
  m_frames = static_cast<int>(static_cast<double>(ms % 1000) * 0.075);
}

// CAudioTrackNode

CAudioTrackNode::CAudioTrackNode(CBurnNode* parent, CBurnProject* project) : CBurnNode(parent, project) {
  m_extValue1 = m_extValue2 = 0;
  std::memset(m_extBytes, 0, sizeof m_extBytes);
}

int CAudioTrackNode::GetTrackLength(std::uint64_t* ms) const {
  if (ms) *ms = m_trackLength;
  return 1;
}

std::uint32_t CAudioTrackNode::SetKindFlags() {
  m_flags |= m_status.IsFolder() ? kNodeFolder : kNodeFile;
  if (m_parent) {
    m_flags &= ~kNodeRoot;
    m_flags |= kNodeAudio;
  } else {
    m_flags |= kNodeRoot | kNodeAudio;
  }
  return 16;
}

void CAudioTrackNode::ReadAudioInfo(const std::string& path) {
  AudioInfo info;
  // Without a reader, or when it fails, a new track keeps length 0, which AddFile turns into
  // E_FAIL.
  if (!Reader() || !Reader()(path, &info)) return;
  m_trackLength = info.lengthMs;
  if (m_trackLength == 0) return;
  // Only m_name takes the title; the display name stays the file name set by AddFromPath. An empty
  // title leaves m_name empty for AddFile to fill.
  m_name = info.title;
  m_artist = info.artist;
  SetTrack(m_trackLength);
}

HRESULT CAudioTrackNode::AddFile(const std::string& path, int context) {
  if (m_project) {
    const HRESULT rc = m_project->ResolveNameClash(path, context, this);
    if (FAILED(rc)) return rc;
  }
  ReadAudioInfo(path);
  if (m_trackLength == 0) return E_FAIL;
  // The file name up to its last dot stands in for a missing title: "a.b.mp3" becomes "a.b".
  if (m_name.empty()) {
    const std::string file = GetFileNamePart(path);
    const auto dot = file.find_last_of('.');
    if (dot != std::string::npos) m_name = file.substr(0, dot);
  }
  SetKindFlags();
  m_sourcePath = path;
  MarkDirty();
  return m_project ? m_project->PulseAddPrompt() : S_OK;
}

std::string CAudioTrackNode::FormatLength() const {
  char text[48];
  std::snprintf(text, sizeof text, "%02d:%02d.%02d", m_minutes, m_seconds, m_frames);
  return text;
}

// Mixed-mode and enhanced roots

CMixedModeRootNode::CMixedModeRootNode(CBurnProject* project, const std::string& audioPartName)
    : CMixedModeRootNode(project, audioPartName, "Mixed-Mode CD Project", false) {}

CMixedModeRootNode::CMixedModeRootNode(CBurnProject* project, const std::string& audioPartName, const char* rootName,
                                       bool enhanced)
    : CBurnNode(nullptr, project), m_audioPartName(audioPartName), m_enhanced(enhanced) {
  m_name = m_displayName = rootName;
  // The root itself is neither data nor audio; its parts carry those flags. BuildParts must be
  // called after construction to create them.
  m_flags = kNodeRoot | kNodeFixed;
}

CEnhancedCdRootNode::CEnhancedCdRootNode(CBurnProject* project, const std::string& audioPartName)
    : CMixedModeRootNode(project, audioPartName, "Enhanced-Mode CD Project", true) {}

void CMixedModeRootNode::BuildParts(std::unique_ptr<CBurnNode> existing) {
  std::unique_ptr<CBurnNode> dataPart;
  std::unique_ptr<CBurnNode> audioPart;
  if (existing && (existing->GetFlags() & kNodeData)) {
    dataPart = std::move(existing);
    // Replaces all flags, which takes kNodeRoot off a tree that was a project root until now.
    dataPart->SetFlags(kNodePart | kNodeData);
  } else if (existing && (existing->GetFlags() & kNodeAudio)) {
    audioPart = std::move(existing);
    audioPart->SetFlags(kNodeFixed | kNodeAudio | kNodePart);
  }
  if (!audioPart) {
    audioPart = std::make_unique<CAudioTrackNode>(this, nullptr);
    audioPart->SetName(m_audioPartName);
    audioPart->SetFlags(kNodeFixed | kNodeAudio | kNodePart);
  }
  if (!dataPart) {
    dataPart = std::make_unique<CBurnNode>(this, nullptr);
    dataPart->SetName(m_project ? m_project->GetName() : std::string());
    // Must follow SetName, which sets kNodeFixed; overwriting the flags here leaves the data part
    // without it.
    dataPart->SetFlags(kNodePart | kNodeData);
  }
  if (m_enhanced) {
    // 10 is kNodeFolder | kNodeData (2 + 8), and AddNamedFolder adds kNodeFixed. A data part that
    // already has a child of this name keeps it.
    dataPart->AddNamedFolder("CDPLUS", 10);
    dataPart->AddNamedFolder("PICTURES", 10);
    // Child order differs by disc type: audio first on an enhanced CD, data first on a mixed-mode
    // one.
    AddChild(std::move(audioPart));
    AddChild(std::move(dataPart));
  } else {
    AddChild(std::move(dataPart));
    AddChild(std::move(audioPart));
  }
}
