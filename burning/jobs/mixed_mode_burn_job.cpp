/*
 * Drives the engine's mixed-mode calls for a project tree with audio and data parts. Prepare
 * acquires the engine and begins the mixed disc, then AddContent feeds it tracks, folders and
 * files; Burn, WriteImage and End work on that same engine and fail without one. m_audioAdded, set
 * while content is added, later decides whether the disc texts are sent.
 */
#include "burning/jobs/mixed_mode_burn_job.h"

#include "burning/jobs/burn_manager.h"
#include "platform/com/bstr.h"

HRESULT CMixedModeBurnJob::Prepare() {
  if (FAILED(AcquireEngine())) return E_FAIL;
  CBurnProject& project = Project();
  // A refused start leaves no disc to add tracks and files to.
  const HRESULT hr = m_engine->BeginMixed(DeviceKey(), CComBSTR(project.GetName()), project.GetWriteFlags());
  if (FAILED(hr)) return hr;
  return AddContent();
}

// Walks depth first and adds a folder before its content. The top call passes an empty parent, so
// "Docs" becomes "\Docs" and a file in it "\Docs\a.txt".
void CMixedModeBurnJob::WalkMixedData(CBurnNode* node, const std::string& parentPath) {
  const std::string discPath = parentPath + "\\" + node->GetName(0);
  if (node->GetFlags() & (kNodeFolder | kNodeRoot)) {
    m_engine->AddMixedFolder(CComBSTR(discPath), CComBSTR(node->GetAlternateName()));
    for (unsigned i = 0; i < node->GetChildCount(); ++i) WalkMixedData(node->GetChild(i), discPath);
  } else {
    m_engine->AddMixedFile(CComBSTR(discPath), CComBSTR(node->GetSourcePath()), CComBSTR(node->GetAlternateName()));
  }
}

HRESULT CMixedModeBurnJob::AddContent() {
  CBurnProject& project = Project();
  std::string texts[6];
  // Asked once up front; the answer holds for every track below.
  const bool cdText = project.GetCdText(texts) != 0;
  CBurnNode* root = project.GetRootNode();
  for (unsigned p = 0; root && p < root->GetChildCount(); ++p) {
    CBurnNode* part = root->GetChild(p);
    if (part->GetFlags() & kNodeAudio) {
      for (unsigned j = 0; j < part->GetChildCount(); ++j) {
        CBurnNode* track = part->GetChild(j);
        // A folder among the tracks ends the whole job; tracks added before it are not taken back
        // here.
        if (track->GetFlags() & kNodeFolder) return E_FAIL;
        int out = 0;
        m_engine->AddMixedTrack(CComBSTR(track->GetSourcePath()), 150, &out);
        if (cdText) {
          // The loop counts from 0 and the engine's track numbers from 1, so the first child is
          // track 1.
          m_engine->SetMixedTrackCdText(static_cast<int>(j) + 1, CComBSTR(track->GetName(0)),
                                        CComBSTR(track->GetArtist()), CComBSTR(""));
        }
      }
      m_audioAdded = 1;
    } else if (part->GetFlags() & kNodeData) {
      for (unsigned j = 0; j < part->GetChildCount(); ++j) WalkMixedData(part->GetChild(j), "");
    } else {
      return E_FAIL;
    }
  }
  return S_OK;
}

bool CMixedModeBurnJob::SetDiscText() {
  std::string texts[6];
  if (!Project().GetCdText(texts) || !m_audioAdded) return false;
  m_engine->SetMixedDiscCdText(CComBSTR(texts[0]), CComBSTR(texts[1]), CComBSTR(texts[2]), CComBSTR(texts[3]),
                               CComBSTR(texts[4]), CComBSTR(texts[5]));
  return true;
}

HRESULT CMixedModeBurnJob::Burn(int) {
  if (!m_engine) return E_FAIL;
  std::uint32_t flags = m_manager.GetOptions()->GetWriteFlags();
  // The flag goes in only when the texts were really handed to the engine.
  if (SetDiscText()) flags |= kTallyraCdText;
  ApplyFileDate();
  int out = 0;
  return m_engine->BurnMixed(flags, static_cast<int>(m_manager.GetOptions()->GetWriteSpeed()), Layout(), &out);
}

HRESULT CMixedModeBurnJob::WriteImage(int format, const std::string& path, int* out) {
  if (!m_engine || format != kImageFormatCdi) return E_FAIL;
  SetDiscText();
  return m_engine->WriteMixedImage(CComBSTR(path), Layout(), out);
}

HRESULT CMixedModeBurnJob::End() { return m_engine ? m_engine->EndMixed() : E_FAIL; }
