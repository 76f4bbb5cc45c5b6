#pragma once
// The manifest writer object (class GrenvikImpl): IGrenvikImpl with its
// dispatch side (a member table, DISPIDs 1 to 13), ISupportErrorInfo and
// an IConnectionPointContainer that holds no point. It keeps the albums
// made since the last Init (only the last one is current) and the target
// path, and renders the current album to the target.
//
// Aggregation: with an outer unknown only IID_IUnknown may be asked for;
// the object then answers it with its own (non-delegating) unknown.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "idl/grenvik.h"
#include "libs/discformats/grenvik/mpv_album.h"
#include "platform/com/automation_object.h"
#include "platform/com/server.h"

namespace grenvik {

class CGrenvikImpl final : public CAutomationObject<CGrenvikImpl, IGrenvikImpl> {
 public:
  explicit CGrenvikImpl(IUnknown* outer);
  ~CGrenvikImpl();

  // The dispatch side's member table.
  static std::span<const SDispatchEntry> DispatchMembers();

  // IGrenvikImpl
  HRESULT Init() override;
  HRESULT NewAlbum() override;
  HRESULT AddSimpleAsset(Simple_AssetType simpleAssetType, FSType FSType, BSTR bstrFileName) override;
  HRESULT PrepareCompositeAsset(Composite_AssetType compositeAssetType) override;
  HRESULT EndCompositeAssset() override;
  HRESULT SetBackground(Simple_AssetType simpleAssetType, FSType FSType, BSTR bstrFileName) override;
  HRESULT SetLastURL(FSType FSType, BSTR bstrFileName) override;
  HRESULT SetThumbnail(FSType FSType, BSTR bstrFileName) override;
  HRESULT SetMetaData(MetaData MetaData) override;
  HRESULT FinishSetBackground() override;
  HRESULT CloseAlbum() override;
  HRESULT Render() override;
  HRESULT SetTargetFile(BSTR bstrFileName) override;

 private:
  CMpvAlbum* CurrentAlbum() const { return m_albums.empty() ? nullptr : m_albums.back().get(); }

  // Every album since Init; earlier entries are null (destroyed by NewAlbum).
  std::vector<std::unique_ptr<CMpvAlbum>> m_albums;
  std::string m_target;  // UTF-8; empty until SetTargetFile
};

class CGrenvikClassFactory final : public CComObjectBase<CGrenvikClassFactory, IClassFactory> {
 public:
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
    return CGrenvikImpl::Create(outer, riid, out);
  }
  HRESULT LockServer(BOOL lock) override { return ModuleLockServer(lock); }
};

// Writes `bytes` to `path` (created or truncated) in one write. E_FAIL
// when the file cannot be opened, or when the write falls short or the
// close fails: a regular file left partly written is then removed.
HRESULT WriteWholeFile(const std::string& path, const std::string& bytes);

// The class's registry keys.
SComClassKeys GrenvikClassKeys();

}  // namespace grenvik
