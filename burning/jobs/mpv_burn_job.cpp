/*
 * Builds a data disc from the project's MPV document. Prepare gives the document the project's
 * file systems and begins the disc, AddContent generates the manifest and places it with the
 * document's files in the disc's root, and End deletes the generated index before the base class
 * ends the disc.
 */
#include "burning/jobs/mpv_burn_job.h"

#include <filesystem>

#include "burning/jobs/burn_manager.h"
#include "burning/project/job_documents.h"
#include "platform/com/bstr.h"

// Null when the project has no document or one of another type, so callers test the result.
IMpvJobDocument* CMpvBurnJob::Document() const {
  return dynamic_cast<IMpvJobDocument*>(Project().GetMpvDocument());
}

HRESULT CMpvBurnJob::Prepare() {
  if (FAILED(AcquireEngine())) return E_FAIL;
  IMpvJobDocument* document = Document();
  if (!document) return E_FAIL;
  document->SetFileSystems(Project().GetFileSystemFlags());
  const HRESULT hr = BeginDataDisc(false);
  if (FAILED(hr)) return hr;
  return AddContent();
}

HRESULT CMpvBurnJob::AddContent() {
  IMpvJobDocument* document = Document();
  if (!document) return E_FAIL;
  // Without its manifest the disc is no MPV disc.
  const HRESULT generated = document->GenerateManifest();
  if (FAILED(generated)) return generated;
  const std::string index = document->GetIndexFilePath();
  // Cuts at either separator: "/tmp/w/Index.pvm" has its last one at 6, and the rest from 7 is
  // "Index.pvm". A bare name is used whole.
  const std::size_t cut = index.find_last_of("/\\");
  const std::string indexName = cut == std::string::npos ? index : index.substr(cut + 1);
  m_engine->AddDataFile(CComBSTR("\\" + indexName), CComBSTR(index), nullptr);
  auto add = [this](const std::vector<JobDocumentFile>& files) {
    for (const JobDocumentFile& file : files) {
      m_engine->AddDataFile(CComBSTR("\\" + file.discName), CComBSTR(file.sourcePath), nullptr);
    }
  };
  add(document->GetItems());
  add(document->GetCompositeMembers());
  add(document->GetBackgroundItems());
  const JobDocumentFile player = document->GetPlayerPage();
  if (!player.sourcePath.empty()) {
    m_engine->AddDataFile(CComBSTR("\\" + player.discName), CComBSTR(player.sourcePath), nullptr);
  }
  return S_OK;
}

HRESULT CMpvBurnJob::End() {
  if (IMpvJobDocument* document = Document()) {
    std::error_code ignored;
    // The error_code overload does not throw, so a file already gone cannot keep the base End from
    // running.
    if (const std::string index = document->GetIndexFilePath(); !index.empty()) std::filesystem::remove(index, ignored);
  }
  return CDataBurnJob::End();
}
