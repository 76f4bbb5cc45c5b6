/*
 * Writes data, MP3 and WMA discs through the engine's data-disc calls. Prepare opens the disc with
 * BeginDataDisc and then runs AddContent, which picks one of two walks over the project's tree:
 * WalkData, limited by the disc's capacity, or WalkAudioFiles, which has no such limit. Burn and
 * WriteImage set the file date and start the write, and End closes it. The engine fetched during
 * preparation is shared by all these steps, so those that start, stop or close a write fail
 * without it.
 */
#include "burning/jobs/data_burn_job.h"

#include "burning/jobs/burn_manager.h"
#include "burning/project/disc_fill.h"
#include "burning/project/disc_name_rules.h"
#include "platform/com/bstr.h"

namespace {

bool IsDvdClassMedium(std::int32_t medium) {
  switch (medium) {
    case 8: case 16: case 32: case 64: case 128: case 256: case 512: return true;
    default: return false;
  }
}

// Hands the walk's folders and files to the engine's data-disc calls.
class CEngineDataSink : public IDiscFillSink {
 public:
  explicit CEngineDataSink(ITallyra* engine) : m_engine(engine) {}
  void AddFolder(const std::string& discPath, CBurnNode* node) override {
    m_engine->AddDataFolder(CComBSTR(discPath), CComBSTR(node->GetAlternateName()));
  }
  void AddFile(const std::string& discPath, CBurnNode* node) override {
    m_engine->AddDataFile(CComBSTR(discPath), CComBSTR(node->GetSourcePath()), CComBSTR(node->GetAlternateName()));
  }

 private:
  ITallyra* m_engine;
};

// The MP3/WMA disc's alternate name: the stored one up to its last "."
// with the disc's extension.
std::string AudioAlternateName(const std::string& alternate, int kind) {
  // Only the last dot counts: "Live.2.flac" becomes "Live.2.WMA" on a WMA disc and "Live.2.MP3"
  // otherwise.
  const std::size_t dot = alternate.rfind('.');
  const std::string stem = dot == std::string::npos ? std::string() : alternate.substr(0, dot);
  return stem + (kind == kBurnKindWma ? ".WMA" : ".MP3");
}

}  // namespace

HRESULT CDataBurnJob::BeginDataDisc(bool checkImported) {
  if (FAILED(AcquireEngine())) return E_FAIL;
  const std::uint32_t key = DeviceKey();
  CBurnProject& project = Project();
  int session = 0;
  if (checkImported) {
    int tracks = 0;
    // With an imported session the disc in the drive must be the one it came from, since the new
    // session continues it. The track count then goes to the engine as the session value; 0 stands
    // for no import.
    if (project.GetImportedSession(&tracks)) {
      if (!m_manager.GetDevices()->IsSameDisc()) {
        project.SetFailureReason(kFailureNotPreviousDisc);
        return BURN_E_NOT_PREVIOUS_DISC;
      }
      session = tracks;
    }
  }
  std::uint32_t flags = project.GetWriteFlags();
  CBurnDeviceManager* devices = m_manager.GetDevices();
  DiscRecord disc{};
  // Only the local copy loses bit 0x20; the project keeps its flags for a later disc of another
  // medium.
  if (devices->GetDiscInfo(devices->GetCurrentRecorder(), &disc) && IsDvdClassMedium(disc.medium)) flags &= ~0x20u;
  // A refused disc set-up leaves nothing to add to.
  return m_engine->BeginData(key, CComBSTR(project.GetName()), flags, session,
                             CComBSTR(m_manager.GetOptions()->GetWorkFolder()));
}

HRESULT CDataBurnJob::Prepare() {
  const HRESULT hr = BeginDataDisc(true);
  if (FAILED(hr)) return hr;
  return AddContent();
}

HRESULT CDataBurnJob::WalkData(bool capacityLogic) {
  CBurnProject& project = Project();
  DiscFill fill;
  // The walk counts in KB: a usable capacity of 700 MB becomes 716800.
  fill.capacityKB = static_cast<double>(UsableCapacityMB(project.GetDiscCapacity())) * 1024;
  fill.capacityLogic = capacityLogic;
  CEngineDataSink sink(m_engine);
  switch (FillDisc(project.GetRootNode(), fill, &sink)) {
    case DiscFillResult::kDone: return S_OK;
    case DiscFillResult::kTooLarge:
      project.SetFailureReason(kFailureFileTooLarge);
      return E_FAIL;
    case DiscFillResult::kFileStatus:
      // Left out silently, the file would be asked for on every next disc.
      project.SetFailureReason(kFailureFileStatus);
      project.SetFailedPath(fill.failedNode ? fill.failedNode->GetSourcePath() : std::string());
      return BURN_E_FILE_STATUS;
  }
  return E_FAIL;
}

// Adds one node and then, for a folder, its children, depth first, so a folder reaches the engine
// before what lies in it. A file that is not ready is left out; a folder is walked regardless.
void CDataBurnJob::WalkAudioFiles(CBurnNode* node, const std::string& parentPath) {
  const std::uint32_t flags = node->GetFlags();
  const bool folder = (flags & (kNodeFolder | kNodeRoot)) != 0;
  if (!folder && node->GetReady() == 0) return;
  // The engine's paths are split at "\\" and "/": a name of the source's
  // own ("AC\\DC - Song.mp3", legal here) has such characters, and those
  // other systems forbid, replaced so that it stays one name.
  std::string name = LegaliseName(node->GetName(1), kNameModeNone, folder ? kNameKindFolder : kNameKindBase);
  if (!folder && node->GetParent()) {
    CBurnNode* parent = node->GetParent();
    // A new number can collide with a sibling already passed, so the scan starts over after each
    // rename and ends only after a full pass without a clash. Siblings count if they are ready or
    // are folders, and case is ignored.
    for (bool clash = true; clash;) {
      clash = false;
      for (unsigned i = 0; i < parent->GetChildCount(); ++i) {
        const CBurnNode* sibling = parent->GetChild(i);
        if (sibling == node) continue;
        const bool candidate = sibling->GetReady() || (sibling->GetFlags() & kNodeFolder);
        if (candidate && EqualsNoCase(sibling->GetName(0), name)) {
          name = MakeNumberedName(name);
          clash = true;
          break;
        }
      }
    }
  }
  const std::string discPath = parentPath + "\\" + name;
  const CComBSTR third(AudioAlternateName(node->GetAlternateName(), Project().GetKind()));
  // An imported file is already on the disc and is not added again. An imported folder is not
  // added either, but its children are still walked, because new files may lie below it.
  if (flags & kNodeImported) {
    if (!folder) return;
  } else if (folder) {
    m_engine->AddDataFolder(CComBSTR(discPath), third);
  } else {
    m_engine->AddDataFile(CComBSTR(discPath), CComBSTR(node->GetSourcePath()), third);
    return;
  }
  for (unsigned i = 0; i < node->GetChildCount(); ++i) WalkAudioFiles(node->GetChild(i), discPath);
}

HRESULT CDataBurnJob::AddContent() {
  CBurnProject& project = Project();
  const int kind = project.GetKind();
  if (kind == kBurnKindMp3 || kind == kBurnKindWma) {
    CBurnNode* root = project.GetRootNode();
    // The root itself is not added. Its children start from an empty parent path, so a top-level
    // file becomes "\Song.mp3".
    for (unsigned i = 0; root && i < root->GetChildCount(); ++i) WalkAudioFiles(root->GetChild(i), "");
    return S_OK;
  }
  return WalkData(true);
}

HRESULT CDataBurnJob::Burn(int) {
  if (!m_engine) return E_FAIL;
  // The date goes to the engine before the write starts; its result does not decide whether the
  // burn goes on.
  ApplyFileDate();
  CBurnOptions* options = m_manager.GetOptions();
  int out = 0;
  return m_engine->BurnData(options->GetWriteFlags(), static_cast<int>(options->GetWriteSpeed()), &out);
}

HRESULT CDataBurnJob::WriteImage(int format, const std::string& path, int* out) {
  if (!m_engine) return E_FAIL;
  HRESULT hr = ApplyFileDate();
  if (format == kImageFormatCdi) hr = m_engine->WriteDataCdi(CComBSTR(path), out);
  else if (format == kImageFormatIso) hr = m_engine->WriteDataIso(CComBSTR(path), out);
  return hr;
}

HRESULT CDataBurnJob::Abort() { return m_engine ? m_engine->Abort() : E_FAIL; }

HRESULT CDataBurnJob::End() { return m_engine ? m_engine->EndData() : E_FAIL; }
