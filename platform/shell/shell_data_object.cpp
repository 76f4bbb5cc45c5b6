/*
 * Wraps a list of paths in a reference-counted data object that offers them in one format, as a
 * drop-files block. GetData relies on QueryGetData for its checks and builds the block on each
 * call.
 */
#include "platform/shell/shell_data_object.h"

#include <atomic>

#include "platform/com/local_object.h"
#include "platform/ui/transfer/drop_files.h"

namespace {

class CShellDataObject final : public CLocalComObject<CShellDataObject, IDataObject> {
 public:
  // An empty list counts as having no paths, whatever the caller says.
  CShellDataObject(std::vector<std::string> paths, bool hasPaths)
      : m_paths(std::move(paths)), m_hasPaths(hasPaths && !m_paths.empty()) {}

  HRESULT QueryGetData(FORMATETC* format) override {
    if (!format) return E_POINTER;
    if (format->cfFormat != kShellFormatHdrop || !m_hasPaths) return DV_E_FORMATETC;
    // tymed is a bit mask: a caller may accept several media, as long as this one is among them.
    if (!(format->tymed & TYMED_HGLOBAL)) return DV_E_TYMED;
    return S_OK;
  }
  HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override {
    if (!medium) return E_POINTER;
    const HRESULT hr = QueryGetData(format);
    if (hr != S_OK) return hr;
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = BuildDropFiles(m_paths);
    return S_OK;
  }

 private:
  std::vector<std::string> m_paths;
  bool m_hasPaths;
};

}  // namespace

IDataObject* CreateShellDataObject(const std::vector<std::string>& paths, bool hasPaths) {
  auto* data = new CShellDataObject(paths, hasPaths);
  // This is the caller's reference, to be given back with Release.
  data->AddRef();
  return data;
}
