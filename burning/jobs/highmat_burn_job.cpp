/*
 * Writes a HighMAT disc as a data disc whose content comes from the project's document rather than
 * from the tree walk. Prepare opens the disc, then AddContent lets the document generate its
 * structure in the work folder and hands the engine first the document's items and then the
 * generated files. End deletes those files again and closes the engine's write. Generation must
 * come before the folder is listed, as the listing is taken from the disk.
 */
#include "burning/jobs/highmat_burn_job.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "burning/jobs/burn_manager.h"
#include "burning/project/disc_name_rules.h"
#include "burning/project/job_documents.h"
#include "platform/com/bstr.h"

namespace fs = std::filesystem;

namespace {

bool EndsWithHmt(const std::string& name) {
  return name.size() >= 4 && EqualsNoCase(name.substr(name.size() - 4), ".HMT");
}

// The entries of a folder in name order (the listing order of the file
// system is not stable from one run to the next).
std::vector<fs::directory_entry> SortedEntries(const fs::path& folder) {
  std::vector<fs::directory_entry> entries;
  std::error_code code;
  // A folder that is missing or cannot be read gives an empty list, and an error midway keeps the
  // entries found so far; no exception leaves the loop.
  for (fs::directory_iterator it(folder, code), end; !code && it != end; it.increment(code)) entries.push_back(*it);
  std::sort(entries.begin(), entries.end(),
            [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
  return entries;
}

void WalkHmt(const fs::path& folder, const std::string& discFolder,
             const std::function<void(const std::string&, const std::string&)>& visit) {
  for (const fs::directory_entry& entry : SortedEntries(folder)) {
    const std::string name = entry.path().filename().string();
    // The filter holds for folders too: one whose name does not end in ".HMT" is not entered,
    // whatever it contains. Entries directly in the HIGHMAT folder are not filtered, since
    // ForEachGeneratedFile handles them itself.
    if (!EndsWithHmt(name)) continue;
    std::error_code code;
    if (entry.is_directory(code)) WalkHmt(entry.path(), discFolder + "\\" + name, visit);
    else visit(discFolder + "\\" + name, entry.path().string());
  }
}

}  // namespace

std::string CHighMatBurnJob::StructureFolder(const std::string& workFolder) {
  if (workFolder.empty()) return {};
  const char last = workFolder.back();
  // "/work" and "/work/" both give "/work/HIGHMAT".
  return workFolder + (last == '/' || last == '\\' ? "" : "/") + "HIGHMAT";
}

IHighMatJobDocument* CHighMatBurnJob::Document() const {
  // Null when the project has no document or one of another type, so callers must test the result.
  return dynamic_cast<IHighMatJobDocument*>(Project().GetHighMatDocument());
}

void CHighMatBurnJob::ForEachGeneratedFile(
    const std::function<void(const std::string&, const std::string&)>& visit) const {
  const std::string folder = StructureFolder(m_manager.GetOptions()->GetWorkFolder());
  for (const fs::directory_entry& entry : SortedEntries(folder)) {
    const std::string name = entry.path().filename().string();
    std::error_code code;
    if (entry.is_directory(code)) WalkHmt(entry.path(), "\\HIGHMAT\\" + name, visit);
    else visit("\\HIGHMAT\\" + name, entry.path().string());
  }
}

HRESULT CHighMatBurnJob::Prepare() {
  // Tested first, so that no disc is begun in the engine without a document to fill it.
  if (!Document()) return E_FAIL;
  // False skips the imported-session check, so the disc is begun with session 0.
  const HRESULT hr = BeginDataDisc(false);
  if (FAILED(hr)) return hr;
  return AddContent();
}

HRESULT CHighMatBurnJob::AddContent() {
  IHighMatJobDocument* document = Document();
  if (!document) return E_FAIL;
  // Without its structure the disc is no HighMAT disc.
  const HRESULT generated = document->Generate();
  if (FAILED(generated)) return generated;
  for (const JobDocumentFile& item : document->GetItems()) {
    m_engine->AddDataFile(CComBSTR("\\" + item.discName), CComBSTR(item.sourcePath), nullptr);
  }
  if (m_manager.GetOptions()->GetWorkFolder().empty()) return E_INVALIDARG;
  ForEachGeneratedFile([this](const std::string& discPath, const std::string& fullPath) {
    m_engine->AddDataFile(CComBSTR(discPath), CComBSTR(fullPath), nullptr);
  });
  return S_OK;
}

HRESULT CHighMatBurnJob::End() {
  if (IHighMatJobDocument* document = Document(); document && !m_manager.GetOptions()->GetWorkFolder().empty()) {
    // Folders stay; every generated file goes, at any depth.
    const std::string folder = StructureFolder(m_manager.GetOptions()->GetWorkFolder());
    // The paths are collected before anything is deleted, so that the deletions do not disturb the
    // running iteration.
    std::vector<std::string> files;
    std::error_code code;
    for (fs::recursive_directory_iterator it(folder, code), end; !code && it != end; it.increment(code)) {
      std::error_code kind;
      if (!it->is_directory(kind)) files.push_back(it->path().string());
    }
    for (const std::string& file : files) document->DeleteGeneratedFile(file);
  }
  // The engine's write is closed even when there was nothing to delete, and its result is the one
  // returned.
  return CDataBurnJob::End();
}
