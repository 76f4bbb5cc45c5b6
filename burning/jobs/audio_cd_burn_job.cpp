/*
 * Turns the project's root tracks into an audio disc on the engine. Prepare acquires the engine,
 * begins the audio disc and adds the tracks; Burn or WriteImage then sets the disc's CD-Text and
 * writes, and End finishes. Burn, WriteImage and End return E_FAIL while there is no engine.
 */
#include "burning/jobs/audio_cd_burn_job.h"

#include "burning/jobs/burn_manager.h"
#include "platform/com/bstr.h"

HRESULT CAudioCdBurnJob::Prepare() {
  if (FAILED(AcquireEngine())) return E_FAIL;
  // A refused start leaves no disc to add tracks to.
  const HRESULT hr = m_engine->BeginAudio(DeviceKey());
  if (FAILED(hr)) return hr;
  return AddContent();
}

HRESULT CAudioCdBurnJob::AddContent() {
  CBurnProject& project = Project();
  std::string texts[6];
  const bool cdText = project.GetCdText(texts) != 0;
  CBurnNode* root = project.GetRootNode();
  for (unsigned i = 0; root && i < root->GetChildCount(); ++i) {
    CBurnNode* track = root->GetChild(i);
    // Stopping at the first folder, not skipping it, keeps the child index in step with the track
    // number.
    if (track->GetFlags() & kNodeFolder) break;
    int out = 0;
    m_engine->AddAudioTrack(CComBSTR(track->GetSourcePath()), 150, &out);
    if (cdText) {
      // Engine tracks count from 1, so child 0 gets its text as track 1.
      m_engine->SetTrackCdText(static_cast<int>(i) + 1, CComBSTR(track->GetName(0)), CComBSTR(track->GetArtist()),
                               CComBSTR(""));
    }
  }
  return S_OK;
}

namespace {

void SetDiscText(ITallyra* engine, const std::string texts[6]) {
  engine->SetDiscCdText(CComBSTR(texts[0]), CComBSTR(texts[1]), CComBSTR(texts[2]), CComBSTR(texts[3]),
                        CComBSTR(texts[4]), CComBSTR(texts[5]));
}

}  // namespace

HRESULT CAudioCdBurnJob::Burn(int) {
  if (!m_engine) return E_FAIL;
  std::uint32_t flags = m_manager.GetOptions()->GetWriteFlags();
  std::string texts[6];
  if (Project().GetCdText(texts)) {
    SetDiscText(m_engine, texts);
    // The flag goes with the text: a project without CD-Text burns with the plain write flags.
    flags |= kTallyraCdText;
  }
  return m_engine->BurnAudio(flags, static_cast<int>(m_manager.GetOptions()->GetWriteSpeed()));
}

HRESULT CAudioCdBurnJob::WriteImage(int format, const std::string& path, int* out) {
  if (!m_engine || format != kImageFormatCdi) return E_FAIL;
  std::string texts[6];
  if (Project().GetCdText(texts)) SetDiscText(m_engine, texts);
  return m_engine->WriteAudioImage(CComBSTR(path), out);
}

HRESULT CAudioCdBurnJob::End() { return m_engine ? m_engine->EndAudio() : E_FAIL; }
