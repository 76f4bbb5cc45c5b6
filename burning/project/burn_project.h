#pragma once
// The disc being prepared: its kind, volume name, file-system and boot
// settings and its content (a node tree, or for the MPV and HighMAT kinds
// a document made by a registered maker). Holds the size and capacity
// arithmetic, the spreading of a data project over several discs, the
// engine's write flags and the naming rules that need the tree.

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "burning/burn_services.h"
#include "burning/project/burn_node.h"

// Kinds: those of burn_services.h, and 0 for a project without one.
inline constexpr int kBurnKindNone = 0;

// Add-prompt: (path, context, answer in/out, question) -> int.
using AddPromptHandler = std::function<int(const std::string& path, int context, int* answer, int question)>;

// The MPV or HighMAT document of a project, made by the maker its issue
// registers.
class IProjectDocument {
 public:
  virtual ~IProjectDocument() = default;
  virtual std::uint64_t GetSize() = 0;
  virtual int GetFileCount() = 0;
};
using ProjectDocumentMaker = std::function<std::unique_ptr<IProjectDocument>(CBurnProject* project)>;
void SetDocumentMaker(int kind, ProjectDocumentMaker maker);

struct DiscSplit {
  int discs = 0;
  float remainingMB = 0;
  int tooLarge = 0;
};

class CBurnProject {
 public:
  CBurnProject();
  ~CBurnProject();
  CBurnProject(const CBurnProject&) = delete;
  CBurnProject& operator=(const CBurnProject&) = delete;

  // Kind and content.
  int GetKind() const { return m_kind; }
  int SetKind(int kind, const std::string& audioPartName);
  int NewAudioProject(int kind);
  void DeleteTree();
  CBurnNode* GetRootNode() const { return m_root.get(); }
  IProjectDocument* GetMpvDocument() const { return m_mpv.get(); }
  IProjectDocument* GetHighMatDocument() const { return m_highMat.get(); }

  // Node editing.
  HRESULT InsertNode(CBurnNode* parent, const std::string& path, int context, AddPromptHandler handler,
                     CBurnNode** added);
  HRESULT NewFolder(CBurnNode* parent, const std::string& name, CBurnNode** added);
  HRESULT DeleteNode(CBurnNode* node);
  std::unique_ptr<CBurnNode> DetachNode(CBurnNode* node);
  HRESULT MoveNode(CBurnNode* node, CBurnNode* newParent);
  HRESULT InsertNodeNear(CBurnNode* reference, std::unique_ptr<CBurnNode> node, int before);
  HRESULT SetNodeTitle(CBurnNode* node, const std::string& text);
  HRESULT SetNodeArtist(CBurnNode* node, const std::string& text);
  HRESULT PulseAddPrompt();
  HRESULT CheckSourceFile(const std::string& path, int* answer);
  int GetSourceAnswer() const { return m_sourceAnswer; }
  // How CheckSourceFile answers for a missing source (the loaders drop the
  // node on 0 and 1, stop asking on 3); no handler: every path accepted.
  void SetSourceCheck(std::function<int(const std::string& path)> askMissing) { m_askMissing = std::move(askMissing); }

  // Names.
  int IsIsoName(const CBurnNode* node, const std::string& name) const;
  int IsNameInUse(const std::string& name, const CBurnNode* node, int mode) const;
  std::string MakeUniqueName(const std::string& base, const std::string& extension, int kind, const CBurnNode* node,
                             int mode) const;
  void SetNodeDiscName(const std::string& name, CBurnNode* node, int unique);
  std::string MakeDiscNameForPath(const std::string& name, std::uint8_t attributes) const;
  HRESULT MakeValidNodeName(CBurnNode* node, std::string* name);
  int IsValidVolumeName(const std::string& name, int isoOnly) const;
  int SetVolumeName(const std::string& name, int isoOnly);
  HRESULT ApplyFileSystemToNames();
  HRESULT ResolveNameClash(const std::string& sourcePath, int context, CBurnNode* node);
  void RenameNode(CBurnNode* node, const std::string& name, int force);
  void SetDefaultVolumeName();
  // The clock of the default volume name (tests set a fixed time; a
  // function answering false stands for a time that cannot be converted).
  void SetClock(std::function<bool(std::tm*)> clock) { m_clock = std::move(clock); }

  // Settings.
  const std::string& GetName() const { return m_volumeName; }
  int GetFileSystemFlags() const { return m_fsFlags; }
  void SetFileSystemFlags(int flags) { m_fsFlags = flags; }
  int GetMode2() const { return m_mode2; }
  void SetMode2(int value) { m_mode2 = value; }
  int GetDateMode() const { return m_dateMode; }
  void SetDateMode(int mode) { m_dateMode = mode; }
  void GetSpecifiedDate(int date[6]) const;
  void SetSpecifiedDate(const int date[6]);
  const std::string& GetFilter() const { return m_filter; }
  void SetFilter(const std::string& filter) { m_filter = filter; }
  struct BootParameters {
    std::string imageFile;
    std::string message;
    int emulation = 0;
    int loadSegment = 0;
    int sectorCount = 0;
  };
  void SetBootParameters(const BootParameters& boot);
  BootParameters GetBootParameters() const;
  int IsBootFromFloppy() const { return m_bootFromFloppy; }
  void SetBootFromFloppy(int value) { m_bootFromFloppy = value; }
  int GetRetainBootImage() const { return m_retainBootImage; }
  void SetRetainBootImage(int value) { m_retainBootImage = value; }
  const std::string& GetBootImagePath() const { return m_retainedImagePath; }
  void SetBootImagePath(const std::string& path) { m_retainedImagePath = path; }
  const std::string& GetBootDrive() const { return m_bootDrive; }
  void SetBootDrive(const std::string& drive) { m_bootDrive = drive; }
  int GetCdText(std::string texts[6]) const;
  void SetCdText(int flag, const std::string texts[6]);
  int GetDiscCapacity() const { return m_capacityMB; }
  void SetDiscCapacity(int mb) { m_capacityMB = mb; }
  void SetImportedSession(int flag, int trackCount);
  int GetImportedSession(int* trackCount) const;
  void SetLastDiscInfo(const int info[9]);
  void GetLastDiscInfo(int info[9]) const;
  int GetFailureReason() const { return m_failureReason; }
  void SetFailureReason(int reason) { m_failureReason = reason; }
  // The source path behind failure reason 2 (its status could not be read).
  const std::string& GetFailedPath() const { return m_failedPath; }
  void SetFailedPath(const std::string& path) { m_failedPath = path; }
  // Paths the last add (InsertNode) left out because they cannot be
  // reached (missing, a dangling link, a link back into the folders above
  // it), in the order met, for the view to name; taking them empties the
  // list.
  void NoteLeftOut(const std::string& path) { m_leftOut.push_back(path); }
  std::vector<std::string> TakeLeftOut() { return std::exchange(m_leftOut, {}); }
  int GetAddAnswer() const { return m_addAnswer; }
  void SetAddAnswer(int answer) { m_addAnswer = answer; }
  int GetBluRay() const { return m_bluRay; }
  void SetBluRay(int value) { m_bluRay = value; }
  int GetTranscodePending() const { return m_transcodePending; }
  void SetTranscodePending(int value) { m_transcodePending = value; }

  // Sizes and checks.
  std::uint64_t GetSizeInSectors(int withOverhead);
  std::uint64_t GetOverheadInSectors();
  int GetFileCount(int includeImported);
  int GetFolderCount(int includeImported);
  int FitsInSectors(std::uint64_t capacity);
  HRESULT CheckContent();
  int SplitAcrossDiscs(int capacityMB, float* remainingMB, int* tooLarge);
  void ClearDiscAssignment();
  std::uint32_t GetWriteFlags() const;
  // (F + 2 x ceil(F / 50) + N + 129) x 4096 for F folders and N files.
  static std::uint64_t OverheadBytes(std::uint64_t folders, std::uint64_t files);

 private:
  void RebuildName(CBurnNode* node);

  std::unique_ptr<CBurnNode> m_root;
  std::string m_volumeName;
  int m_kind = kBurnKindNone;
  int m_fsFlags = 4;
  int m_mode2 = 0;
  int m_dateMode = 0;
  int m_date[6] = {};
  std::string m_filter = "*.*";
  std::string m_bootImage;
  std::string m_bootMessage = "Brannock";
  int m_bootEmulation = 0;
  int m_bootLoadSegment = 1984;
  int m_bootSectors = 1;
  int m_cdTextFlag = 0;
  std::string m_cdText[6];
  int m_importedSession = 0;
  int m_importedTracks = 0;
  int m_discInfo[9] = {};
  AddPromptHandler m_addPrompt;
  int m_addAnswer = 0;
  int m_capacityMB = 0;
  int m_failureReason = 0;
  std::string m_failedPath;
  std::vector<std::string> m_leftOut;
  int m_spanDiscs = 0;
  int m_spanCapacityMB = 0;
  float m_spanUsedKB = 0;
  int m_tooLarge = 0;
  int m_bootFromFloppy = 1;
  int m_retainBootImage = 0;
  std::string m_retainedImagePath;
  std::string m_bootDrive = "A";
  std::unique_ptr<IProjectDocument> m_mpv;
  std::unique_ptr<IProjectDocument> m_highMat;
  int m_bluRay = 0;
  int m_transcodePending = 1;
  int m_sourceAnswer = 0;
  std::function<int(const std::string&)> m_askMissing;
  std::function<bool(std::tm*)> m_clock;
};
