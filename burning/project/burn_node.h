#pragma once
// The nodes of a disc project's tree: folders and files of data discs,
// audio tracks, and the roots of mixed-mode and enhanced CDs with their
// audio and data parts. Every node owns its children; counts and sizes are
// cached behind dirty bits that a change sets on the node and its
// ancestors and that a query clears for the value it recomputed.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "burning/project/file_status.h"
#include "platform/win/types.h"

struct IStorage;
class CBurnProject;

// Node flags.
constexpr std::uint32_t kNodeFile = 0x001;
constexpr std::uint32_t kNodeFolder = 0x002;
constexpr std::uint32_t kNodePart = 0x004;
constexpr std::uint32_t kNodeData = 0x008;
constexpr std::uint32_t kNodeAudio = 0x010;
constexpr std::uint32_t kNodeRoot = 0x040;
constexpr std::uint32_t kNodeFixed = 0x080;
constexpr std::uint32_t kNodeImported = 0x100;
constexpr std::uint32_t kNodeWritten = 0x400;
constexpr std::uint32_t kNodeNewFolder = 0x800;

// Dirty bits.
constexpr std::uint32_t kDirtyFileCount = 1;
constexpr std::uint32_t kDirtyFolderCount = 2;
constexpr std::uint32_t kDirtySize = 4;
constexpr std::uint32_t kDirtyAll = 7;

constexpr HRESULT BURN_E_FILE_STATUS = static_cast<HRESULT>(0x8004233Cu);
constexpr HRESULT BURN_E_BAD_STREAM = static_cast<HRESULT>(0x8004233Du);

class CBurnNode {
 public:
  CBurnNode(CBurnNode* parent, CBurnProject* project);
  virtual ~CBurnNode();
  CBurnNode(const CBurnNode&) = delete;
  CBurnNode& operator=(const CBurnNode&) = delete;

  virtual void BuildParts(std::unique_ptr<CBurnNode> existingRoot);
  virtual HRESULT Load(IStorage* storage);
  virtual HRESULT Save(IStorage* storage);
  virtual int GetTrackLength(std::uint64_t* ms) const;
  virtual std::uint64_t GetSize(int rounded);
  virtual HRESULT AddPath(const std::string& path, int context, CBurnNode** added);
  virtual HRESULT AddFromPath(const std::string& path, int context);
  virtual HRESULT AddFile(const std::string& path, int context);
  virtual std::uint32_t SetKindFlags();
  // Makes an empty child of this node's class family.
  virtual std::unique_ptr<CBurnNode> MakeChild();

  HRESULT AddFolder(const std::string& path, int context);
  // True when the folder at `path` (after links) is the source of a folder
  // above this node: following it would never end.
  bool IsOwnAncestorFolder(const std::string& path) const;

  // Tree access and bookkeeping.
  CBurnNode* GetParent() const { return m_parent; }
  unsigned GetChildCount() const { return static_cast<unsigned>(m_children.size()); }
  CBurnNode* GetChild(unsigned index) const;
  CBurnNode* GetNextSibling() const;
  int GetIndex() const { return m_index; }
  const std::string& GetName(int display) const { return display ? m_displayName : m_name; }
  void GetFileRecord(FileStatus* out) const;
  int IsAncestor(const CBurnNode* node, int depth) const;
  int GetFileCount(int includeImported);
  int GetFolderCount(int includeImported);
  std::uint64_t GetFsOverhead();
  void MarkDirty();
  void ClearWritten();
  void SetReady(int value);
  HRESULT AddChild(std::unique_ptr<CBurnNode> node);
  HRESULT InsertChild(CBurnNode* reference, std::unique_ptr<CBurnNode> node, int before);
  std::unique_ptr<CBurnNode> DetachChild(CBurnNode* child);
  void DeleteChildren();
  void DeleteChild(CBurnNode* child);
  int HasChildNamed(const std::string& name) const;
  void SetName(const std::string& name);
  void SetDiscName(const std::string& name);
  void AddNamedFolder(const std::string& name, std::uint32_t flags);
  HRESULT NewFolder(const std::string& name, CBurnNode** added);
  HRESULT AddImportedChild(const std::string& path, const std::string& alternateName, std::uint32_t flags,
                           CBurnNode** added, std::uint64_t size);
  static std::string GetFileNamePart(const std::string& path);
  // Sets the name by the project's kind: MP3 and WMA projects keep the
  // file's own name (only the display name changes) unless it is a folder
  // or a root or `force` is set. Nothing without a project.
  void Rename(const std::string& name, int force);

  // Field access for the project, the name rules, the jobs and the views.
  std::uint32_t GetFlags() const { return m_flags; }
  void SetFlags(std::uint32_t flags) { m_flags = flags; }
  std::uint32_t GetDirty() const { return m_dirty; }
  const std::string& GetAlternateName() const { return m_alternateName; }
  void SetAlternateName(const std::string& name) { m_alternateName = name; }
  const std::string& GetSourcePath() const { return m_sourcePath; }
  void SetSourcePath(const std::string& path) { m_sourcePath = path; }
  void SetNameOnly(const std::string& name) { m_name = name; }
  void SetDisplayName(const std::string& name) { m_displayName = name; }
  const std::string& GetArtist() const { return m_artist; }
  void SetArtist(const std::string& artist) { m_artist = artist; }
  CBurnProject* GetProject() const { return m_project; }
  FileStatus& FileRecord() { return m_status; }
  int GetReady() const { return m_ready; }
  int GetTranscoded() const { return m_transcoded; }
  void SetTranscoded(int value) { m_transcoded = value; }
  // The source the node had before it was pointed at a converted copy;
  // empty while it has its own.
  const std::string& GetOriginalSource() const { return m_originalSource; }
  // Points the node at a converted copy, keeping the first source it had.
  void SetConvertedSource(const std::string& path) {
    if (m_originalSource.empty()) m_originalSource = m_sourcePath;
    m_sourcePath = path;
  }
  // Points the node back at its own source after its converted copy went.
  void RestoreOriginalSource() {
    if (m_originalSource.empty()) return;
    m_sourcePath = m_originalSource;
    m_originalSource.clear();
  }
  int GetUserRenamed() const { return m_userRenamed; }
  void SetUserRenamed(int value) { m_userRenamed = value; }
  void SetTrack(std::uint64_t ms);
  int GetMinutes() const { return m_minutes; }
  int GetSeconds() const { return m_seconds; }
  int GetFrames() const { return m_frames; }
  bool IsFile() const { return (m_flags & kNodeFile) != 0; }

 protected:
  friend class CNodePropCodec;
  std::uint32_t m_flags = 0;
  std::uint32_t m_dirty = 0;
  std::string m_name = " ";
  std::string m_alternateName;
  std::string m_sourcePath = " ";
  int m_fileCount = 0;
  int m_folderCount = 0;
  std::uint64_t m_size = 0;
  CBurnNode* m_parent = nullptr;
  int m_index = 0;
  std::vector<std::unique_ptr<CBurnNode>> m_children;
  CBurnProject* m_project = nullptr;
  std::uint64_t m_trackLength = 0;
  int m_minutes = 0;
  int m_seconds = 0;
  int m_frames = 0;
  std::string m_artist;
  FileStatus m_status;
  std::uint32_t m_extValue1 = 0;
  std::uint32_t m_extValue2 = 0;
  std::uint8_t m_extBytes[36] = {};
  std::uint32_t m_extFlag = 0;
  int m_transcoded = 0;
  int m_ready = 0;
  std::string m_originalSource;
  std::string m_displayName = " ";
  int m_userRenamed = 0;

 private:
  void Renumber();
  // Cached values per "include imported" argument; a query recomputes
  // only what a change made stale.
  std::uint32_t m_stale = 0x3F;  // bit (kind * 2 + include)
  int m_files[2] = {};
  int m_folders[2] = {};
  std::uint64_t m_sizes[2] = {};
};

// What an audio track reads from its file: length in milliseconds (0: not
// an audio file), title, artist.
struct AudioInfo {
  std::uint64_t lengthMs = 0;
  std::string title;
  std::string artist;
};
using AudioInfoReader = std::function<bool(const std::string& path, AudioInfo* info)>;
// The process-wide reader of audio information (none: every track is 0 ms).
void SetAudioInfoReader(AudioInfoReader reader);

class CAudioTrackNode : public CBurnNode {
 public:
  CAudioTrackNode(CBurnNode* parent, CBurnProject* project);
  int GetTrackLength(std::uint64_t* ms) const override;
  HRESULT AddFile(const std::string& path, int context) override;
  std::uint32_t SetKindFlags() override;
  void ReadAudioInfo(const std::string& path);
  std::string FormatLength() const;
};

class CMixedModeRootNode : public CBurnNode {
 public:
  CMixedModeRootNode(CBurnProject* project, const std::string& audioPartName);
  void BuildParts(std::unique_ptr<CBurnNode> existingRoot) override;
  void SetRootName(const std::string& name) { SetDiscName(name); }

 protected:
  CMixedModeRootNode(CBurnProject* project, const std::string& audioPartName, const char* rootName, bool enhanced);

 private:
  std::string m_audioPartName;
  bool m_enhanced = false;
};

class CEnhancedCdRootNode : public CMixedModeRootNode {
 public:
  CEnhancedCdRootNode(CBurnProject* project, const std::string& audioPartName);
};
