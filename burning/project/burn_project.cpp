/*
 * Holds a disc project: a tree of burn nodes, or a document for the MPV and HighMAT kinds, with
 * its settings. SetKind discards the old content and builds what the new kind needs; the editing
 * calls then check their nodes and pass the work to the tree. Size queries turn the tree's
 * milliseconds or bytes into sectors. SplitAcrossDiscs simulates filling disc after disc, using
 * the nodes' written flags as scratch marks that it clears before and after.
 */
#include "burning/project/burn_project.h"

#include <cmath>
#include <map>

#include "burning/project/disc_fill.h"
#include "burning/project/disc_name_rules.h"

namespace {

std::map<int, ProjectDocumentMaker>& Makers() {
  static std::map<int, ProjectDocumentMaker> makers;
  return makers;
}

bool LocalClock(std::tm* out) {
  const std::time_t now = std::time(nullptr);
  return localtime_r(&now, out) != nullptr;
}

}  // namespace

void SetDocumentMaker(int kind, ProjectDocumentMaker maker) { Makers()[kind] = std::move(maker); }

CBurnProject::CBurnProject() : m_clock(LocalClock) {}

CBurnProject::~CBurnProject() = default;

void CBurnProject::DeleteTree() {
  m_root.reset();
  m_mpv.reset();
  m_highMat.reset();
}

int CBurnProject::SetKind(int kind, const std::string& audioPartName) {
  // Asking for the current kind keeps the tree and returns 0; any other value discards the content
  // at once.
  if (kind == m_kind) return 0;
  DeleteTree();
  switch (kind) {
    case kBurnKindAudioCd:
      m_root = std::make_unique<CAudioTrackNode>(nullptr, this);
      m_root->SetDiscName(m_volumeName);
      m_root->SetFlags(kNodeAudio | kNodeRoot | kNodePart);
      break;
    case kBurnKindMixedMode:
      m_root = std::make_unique<CMixedModeRootNode>(this, audioPartName);
      m_root->BuildParts(nullptr);
      break;
    case kBurnKindEnhancedCd:
      m_root = std::make_unique<CEnhancedCdRootNode>(this, audioPartName);
      m_root->BuildParts(nullptr);
      break;
    case kBurnKindMpv:
    case kBurnKindHighMat: {
      auto it = Makers().find(kind);
      // These kinds have no node tree. Without a registered maker the document stays null, yet the
      // kind still changes, and size and count queries then give 0.
      if (it != Makers().end() && it->second) (kind == kBurnKindMpv ? m_mpv : m_highMat) = it->second(this);
      break;
    }
    default:
      m_root = std::make_unique<CBurnNode>(nullptr, this);
      m_root->SetDiscName(m_volumeName);
      m_root->SetFlags(kNodeData | kNodeRoot | kNodePart);
      break;
  }
  m_kind = kind;
  m_addPrompt = nullptr;
  return 1;
}

int CBurnProject::NewAudioProject(int kind) {
  // Must come first, because SetKind copies m_volumeName into a new audio CD root. If the kind is
  // already current, the existing root keeps its name.
  SetDefaultVolumeName();
  SetKind(kind, "Audio Project");
  return 1;
}

void CBurnProject::SetDefaultVolumeName() {
  std::tm t{};
  if (!m_clock || !m_clock(&t)) {
    m_volumeName = "000000_0000";
    return;
  }
  char text[64];
  // Month, day, year, then hour and minute: 5 March 2024 at 14:07 gives 03052024_1407.
  std::snprintf(text, sizeof text, "%02d%02d%02d_%02d%02d", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900, t.tm_hour,
                t.tm_min);
  m_volumeName = text;
}

// Node editing

HRESULT CBurnProject::InsertNode(CBurnNode* parent, const std::string& path, int context, AddPromptHandler handler,
                                 CBurnNode** added) {
  if (!parent) return E_POINTER;
  m_addPrompt = std::move(handler);
  // A cancel or a "replace all" belongs to the add that was answered; so do
  // the paths it leaves out.
  m_addAnswer = 0;
  m_leftOut.clear();
  // A path that was left out comes back as S_FALSE, which FAILED does not catch; `added` is null
  // then.
  return parent->AddPath(path, context, added);
}

HRESULT CBurnProject::NewFolder(CBurnNode* parent, const std::string& name, CBurnNode** added) {
  if (!parent) return E_POINTER;
  return parent->NewFolder(name, added);
}

HRESULT CBurnProject::DeleteNode(CBurnNode* node) {
  // The root has no parent, so it cannot be deleted this way; DeleteTree releases it.
  if (!node || !node->GetParent()) return E_FAIL;
  node->GetParent()->DeleteChild(node);
  return S_OK;
}

std::unique_ptr<CBurnNode> CBurnProject::DetachNode(CBurnNode* node) {
  if (!node || !node->GetParent()) return nullptr;
  return node->GetParent()->DetachChild(node);
}

HRESULT CBurnProject::MoveNode(CBurnNode* node, CBurnNode* newParent) {
  if (!node || !newParent || !node->GetParent()) return E_FAIL;
  auto owned = node->GetParent()->DetachChild(node);
  // The node goes to the end of the new parent's children. Detaching and adding each mark their
  // own ancestors, so old and new totals are both recomputed.
  newParent->AddChild(std::move(owned));
  return S_OK;
}

HRESULT CBurnProject::InsertNodeNear(CBurnNode* reference, std::unique_ptr<CBurnNode> node, int before) {
  if (!reference || !reference->GetParent()) return E_FAIL;
  return reference->GetParent()->InsertChild(reference, std::move(node), before);
}

HRESULT CBurnProject::SetNodeTitle(CBurnNode* node, const std::string& text) {
  // Nodes without the audio flag are ignored, still with S_OK. The display name does not change.
  if (node && (node->GetFlags() & kNodeAudio)) node->SetNameOnly(text);
  return S_OK;
}

HRESULT CBurnProject::SetNodeArtist(CBurnNode* node, const std::string& text) {
  if (node && (node->GetFlags() & kNodeAudio)) node->SetArtist(text);
  return S_OK;
}

HRESULT CBurnProject::PulseAddPrompt() {
  if (m_addPrompt) {
    int answer = 0;
    // The answer is dropped, so it cannot stop the add.
    m_addPrompt(std::string(), 0, &answer, 4);
  }
  return S_OK;
}

HRESULT CBurnProject::CheckSourceFile(const std::string& path, int* answer) {
  // 2 is the result for a file that exists and also when there is no handler to ask. After an
  // answer of 3 the question is not put again: that file gets 3, later ones 2.
  int a = 2;
  if (m_askMissing && m_sourceAnswer != 3) {
    FileStatus status;
    if (!QueryFileStatus(path, &status)) {
      a = m_askMissing(path);
      m_sourceAnswer = a;
    }
  }
  if (answer) *answer = a;
  return S_OK;
}

// Settings

void CBurnProject::GetSpecifiedDate(int date[6]) const {
  for (int i = 0; i < 6; ++i) date[i] = m_date[i];
}
void CBurnProject::SetSpecifiedDate(const int date[6]) {
  for (int i = 0; i < 6; ++i) m_date[i] = date[i];
}
void CBurnProject::SetBootParameters(const BootParameters& b) {
  m_bootImage = b.imageFile;
  m_bootMessage = b.message;
  m_bootEmulation = b.emulation;
  m_bootLoadSegment = b.loadSegment;
  m_bootSectors = b.sectorCount;
}
CBurnProject::BootParameters CBurnProject::GetBootParameters() const {
  return {m_bootImage, m_bootMessage, m_bootEmulation, m_bootLoadSegment, m_bootSectors};
}
int CBurnProject::GetCdText(std::string texts[6]) const {
  for (int i = 0; i < 6; ++i) texts[i] = m_cdText[i];
  return m_cdTextFlag;
}
void CBurnProject::SetCdText(int flag, const std::string texts[6]) {
  m_cdTextFlag = flag;
  for (int i = 0; i < 6; ++i) m_cdText[i] = texts[i];
}
void CBurnProject::SetImportedSession(int flag, int trackCount) {
  m_importedSession = flag;
  m_importedTracks = trackCount;
}
int CBurnProject::GetImportedSession(int* trackCount) const {
  if (m_importedSession && trackCount) *trackCount = m_importedTracks;
  return m_importedSession;
}
void CBurnProject::SetLastDiscInfo(const int info[9]) {
  for (int i = 0; i < 9; ++i) m_discInfo[i] = info[i];
}
void CBurnProject::GetLastDiscInfo(int info[9]) const {
  for (int i = 0; i < 9; ++i) info[i] = m_discInfo[i];
}

// Sizes and checks

std::uint64_t CBurnProject::OverheadBytes(std::uint64_t folders, std::uint64_t files) {
  // Counted in units of 4096 bytes: 129 fixed, one per file, one per folder and two for each
  // started group of 50 folders. One folder and 10 files give 1 + 2 + 10 + 129 = 142 units, or
  // 581632 bytes; a 51st folder starts a second group.
  return (folders + 2 * ((folders + 49) / 50) + files + 129) * 4096;
}

std::uint64_t CBurnProject::GetSizeInSectors(int withOverhead) {
  // The document's size is final for these two kinds: withOverhead has no effect.
  if (m_kind == kBurnKindMpv) return m_mpv ? m_mpv->GetSize() / 2048 : 0;
  if (m_kind == kBurnKindHighMat) return m_highMat ? m_highMat->GetSize() / 2048 : 0;
  if (!m_root) return 0;
  std::uint64_t sectors = 0;
  if (m_kind == kBurnKindAudioCd) {
    // 75 sectors per second: one track of 180000 ms has a size of 182000 ms and takes 13650
    // sectors.
    sectors = static_cast<std::uint64_t>(static_cast<double>(m_root->GetSize(1)) * 0.001 * 75);
  } else if (m_kind == kBurnKindMixedMode || m_kind == kBurnKindEnhancedCd) {
    std::uint64_t audioMs = 0;
    std::uint64_t dataBytes = 0;
    for (unsigned i = 0; i < m_root->GetChildCount(); ++i) {
      CBurnNode* part = m_root->GetChild(i);
      // The root's own sum would mix milliseconds with bytes, so the parts are read one by one.
      // Each data part is charged another 614400 bytes, which is 300 sectors.
      if (part->GetFlags() & kNodeAudio) audioMs += part->GetSize(1);
      else dataBytes += part->GetSize(1) + 614400;
    }
    double total = static_cast<double>(audioMs) * 0.001 * 75 + static_cast<double>(dataBytes) / 2048.0;
    if (m_kind == kBurnKindEnhancedCd) total += 11250;
    sectors = static_cast<std::uint64_t>(total);
  } else {
    sectors = m_root->GetSize(1) / 2048;
  }
  if (withOverhead) sectors += GetOverheadInSectors();
  return sectors;
}

std::uint64_t CBurnProject::GetOverheadInSectors() {
  if (!m_root || m_kind == kBurnKindMpv || m_kind == kBurnKindHighMat) return 0;
  return m_root->GetFsOverhead() / 2048;
}

int CBurnProject::GetFileCount(int includeImported) {
  if (m_kind == kBurnKindMpv) return m_mpv ? m_mpv->GetFileCount() : 0;
  if (m_kind == kBurnKindHighMat) return m_highMat ? m_highMat->GetFileCount() : 0;
  return m_root ? m_root->GetFileCount(includeImported) : 0;
}

int CBurnProject::GetFolderCount(int includeImported) {
  if (m_kind == kBurnKindMpv || m_kind == kBurnKindHighMat) return 0;
  return m_root ? m_root->GetFolderCount(includeImported) : 0;
}

// Strictly less: a project that fills the capacity exactly does not fit.
int CBurnProject::FitsInSectors(std::uint64_t capacity) { return GetSizeInSectors(1) < capacity ? 1 : 0; }

HRESULT CBurnProject::CheckContent() {
  switch (m_kind) {
    case kBurnKindBootable: return S_OK;
    case kBurnKindAudioCd: return m_root && m_root->GetSize(1) > 0 ? S_OK : E_FAIL;
    case kBurnKindMp3:
    case kBurnKindWma: {
      if (!m_root) return E_FAIL;
      bool ready = false;
      // Follows first children from each top-level entry down to a file, until one such file is
      // ready. An empty folder ends the route in null, and files beside the route are not looked
      // at.
      for (unsigned i = 0; i < m_root->GetChildCount() && !ready; ++i) {
        CBurnNode* n = m_root->GetChild(i);
        while (n && !n->IsFile()) n = n->GetChild(0);
        ready = n && n->GetReady();
      }
      if (!ready) return E_FAIL;
      return GetFileCount(0) + GetFolderCount(0) > 0 ? S_OK : E_FAIL;
    }
    case kBurnKindMixedMode:
    case kBurnKindEnhancedCd: {
      if (!m_root) return E_FAIL;
      std::uint64_t ms = 0;
      bool data = false;
      // Both halves are needed. Imported files have a rounded size of 0, so the counts taken with
      // 1 are what let them pass as data.
      for (unsigned i = 0; i < m_root->GetChildCount(); ++i) {
        CBurnNode* part = m_root->GetChild(i);
        if (part->GetFlags() & kNodeAudio) ms += part->GetSize(1);
        else if (part->GetSize(1) > 0 || part->GetFileCount(1) > 0 || part->GetFolderCount(1) > 0) data = true;
      }
      return ms > 0 && data ? S_OK : E_FAIL;
    }
    // Counts decide, not size: a single empty file is enough, while imported entries alone are
    // not.
    case kBurnKindData: return GetFileCount(0) + GetFolderCount(0) > 0 ? S_OK : E_FAIL;
    case kBurnKindMpv: return m_mpv && m_mpv->GetSize() > 0 ? S_OK : E_FAIL;
    case kBurnKindHighMat: return m_highMat && m_highMat->GetSize() > 0 ? S_OK : E_FAIL;
    default: return E_FAIL;
  }
}

void CBurnProject::ClearDiscAssignment() {
  if (m_root && m_kind != kBurnKindMpv && m_kind != kBurnKindHighMat) m_root->ClearWritten();
}

std::uint32_t CBurnProject::GetWriteFlags() const {
  int fs = m_fsFlags;
  // Changes the local copy only. Blu-ray with no flags set becomes 0x11 and yields 0x104.
  if (m_bluRay && !(fs & 1)) fs |= 0x11;
  std::uint32_t word;
  // 0x40 wins over 0x20 when both are set: 0x61 gives 0x404, 0x21 gives 0x204 and 0x01 gives
  // 0x104.
  if (fs & 1) word = (fs & 0x40) ? 0x404 : (fs & 0x20) ? 0x204 : 0x104;
  else word = 0;
  if (fs & 2) word |= 0x1;
  if (fs & 4) word |= 0x2;
  if (m_mode2 == 1) word |= 0x20;
  return word;
}

int CBurnProject::SplitAcrossDiscs(int capacityMB, float* remainingMB, int* tooLarge) {
  // Marks from an earlier run are cleared first, since the loop goes by which files are still
  // unwritten.
  ClearDiscAssignment();
  m_tooLarge = 0;
  m_spanDiscs = 0;
  capacityMB = UsableCapacityMB(capacityMB);
  m_spanCapacityMB = capacityMB;
  // The remaining space comes in from the caller and stays when no disc is
  // counted.
  float remaining = remainingMB ? *remainingMB : 0;
  const double capacityKB = static_cast<double>(capacityMB) * 1024;
  // The data burn job's own walk, one pass per disc, without an engine.
  DiscFill fill;
  while (m_root && HasUnwrittenFile(m_root.get())) {
    // A fresh record per pass, so after the loop it describes the last pass only, and the
    // remaining space is worked out from that.
    fill = DiscFill{};
    fill.capacityKB = capacityKB;
    fill.capacityLogic = m_kind == kBurnKindData;
    fill.readSource = false;
    fill.placeTooLarge = true;
    FillDisc(m_root.get(), fill, nullptr);
    if (fill.tooLarge) m_tooLarge = 1;
    // A pass that used no space is not counted as a disc; its use is set to the full capacity for
    // the subtraction below.
    if (fill.usedKB == 0) {
      fill.usedKB = capacityKB;
    } else {
      ++m_spanDiscs;
      remaining = static_cast<float>(capacityMB);
    }
    // A pass that places nothing would place nothing again.
    if (fill.placed == 0) break;
  }
  // A data project with nothing of its own has no overhead.
  const bool nothingNew = m_kind == kBurnKindData && m_root && GetFileCount(0) + GetFolderCount(0) == 0;
  const std::uint64_t overhead = nothingNew ? 0 : OverheadBytes(fill.folders, fill.files);
  // Worked in KB, then turned into MB. With 700 MB usable, 102400 KB used, 1 folder and 10 files,
  // the overhead is 568 KB, and 102968 / 1024 = 100.55 leaves about 599.45 MB.
  remaining -= static_cast<float>((static_cast<double>(overhead / 1024) + fill.usedKB) / 1024);
  m_spanUsedKB = static_cast<float>(fill.usedKB);
  // Takes the trial's marks off again, so they are not mistaken for files already written.
  ClearDiscAssignment();
  if (remainingMB) *remainingMB = remaining;
  if (tooLarge) *tooLarge = m_tooLarge;
  m_tooLarge = 0;
  const int discs = m_spanDiscs;
  m_spanDiscs = 0;
  // At least one disc is reported, even when no pass was counted.
  return discs == 0 ? 1 : discs;
}
