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
#include "platform/com/server.h"

namespace grenvik {

class CGrenvikImpl final : public IGrenvikImpl, public ISupportErrorInfo, public IConnectionPointContainer {
 public:
  explicit CGrenvikImpl(IUnknown* outer);
  ~CGrenvikImpl();
  CGrenvikImpl(const CGrenvikImpl&) = delete;
  CGrenvikImpl& operator=(const CGrenvikImpl&) = delete;

  // A new object queried for `riid` (CLASS_E_NOAGGREGATION for an outer
  // unknown and any other id).
  static HRESULT Create(IUnknown* outer, REFIID riid, void** out);

  HRESULT QueryInterface(REFIID riid, void** out) override { return m_outer->QueryInterface(riid, out); }
  ULONG AddRef() override { return m_outer->AddRef(); }
  ULONG Release() override { return m_outer->Release(); }

  // IDispatch
  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override;
  HRESULT Invoke(DISPID member, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, UINT* argError) override;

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

  // ISupportErrorInfo
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

  // IConnectionPointContainer
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) override;
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) override;

 private:
  class CInner final : public IUnknown {
   public:
    explicit CInner(CGrenvikImpl* owner) : m_owner(owner) {}
    HRESULT QueryInterface(REFIID riid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;

   private:
    CGrenvikImpl* m_owner;
  };

  CMpvAlbum* CurrentAlbum() const { return m_albums.empty() ? nullptr : m_albums.back().get(); }

  CInner m_inner{this};
  IUnknown* m_outer;
  std::atomic<ULONG> m_refs{0};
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
