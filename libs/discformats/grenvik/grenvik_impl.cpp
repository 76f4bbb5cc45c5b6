#include "libs/discformats/grenvik/grenvik_impl.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "libs/discformats/grenvik/manifest_builder.h"
#include "libs/discformats/grenvik/manifest_writer.h"
#include "platform/com/bstr.h"

namespace grenvik {

namespace {

std::string Narrow(BSTR text) { return BstrToUtf8(text); }

bool IsReservedFileSystem(LONG code) { return code >= 13 && code <= 127; }

HRESULT CallInit(void* o, const SDispatchArgs&) { return static_cast<CGrenvikImpl*>(o)->Init(); }
HRESULT CallNewAlbum(void* o, const SDispatchArgs&) { return static_cast<CGrenvikImpl*>(o)->NewAlbum(); }
HRESULT CallAddSimpleAsset(void* o, const SDispatchArgs& a) {
  return static_cast<CGrenvikImpl*>(o)->AddSimpleAsset(static_cast<Simple_AssetType>(a.longs[0]),
                                                        static_cast<FSType>(a.longs[1]), a.strings[2]);
}
HRESULT CallPrepareCompositeAsset(void* o, const SDispatchArgs& a) {
  return static_cast<CGrenvikImpl*>(o)->PrepareCompositeAsset(static_cast<Composite_AssetType>(a.longs[0]));
}
HRESULT CallEndCompositeAssset(void* o, const SDispatchArgs&) {
  return static_cast<CGrenvikImpl*>(o)->EndCompositeAssset();
}
HRESULT CallSetBackground(void* o, const SDispatchArgs& a) {
  return static_cast<CGrenvikImpl*>(o)->SetBackground(static_cast<Simple_AssetType>(a.longs[0]),
                                                       static_cast<FSType>(a.longs[1]), a.strings[2]);
}
HRESULT CallSetLastURL(void* o, const SDispatchArgs& a) {
  return static_cast<CGrenvikImpl*>(o)->SetLastURL(static_cast<FSType>(a.longs[0]), a.strings[1]);
}
HRESULT CallSetThumbnail(void* o, const SDispatchArgs& a) {
  return static_cast<CGrenvikImpl*>(o)->SetThumbnail(static_cast<FSType>(a.longs[0]), a.strings[1]);
}
// The metadata record is a structure no variant carries: never reached.
HRESULT CallSetMetaData(void*, const SDispatchArgs&) { return DISP_E_TYPEMISMATCH; }
HRESULT CallFinishSetBackground(void* o, const SDispatchArgs&) {
  return static_cast<CGrenvikImpl*>(o)->FinishSetBackground();
}
HRESULT CallCloseAlbum(void* o, const SDispatchArgs&) { return static_cast<CGrenvikImpl*>(o)->CloseAlbum(); }
HRESULT CallRender(void* o, const SDispatchArgs&) { return static_cast<CGrenvikImpl*>(o)->Render(); }
HRESULT CallSetTargetFile(void* o, const SDispatchArgs& a) {
  return static_cast<CGrenvikImpl*>(o)->SetTargetFile(a.strings[0]);
}

using A = EDispatchArg;
const SDispatchEntry kMembers[] = {
    {"Init", 1, 0, {}, CallInit},
    {"NewAlbum", 2, 0, {}, CallNewAlbum},
    {"AddSimpleAsset", 3, 3, {A::Long, A::Long, A::String}, CallAddSimpleAsset},
    {"PrepareCompositeAsset", 4, 1, {A::Long}, CallPrepareCompositeAsset},
    {"EndCompositeAssset", 5, 0, {}, CallEndCompositeAssset},
    {"SetBackground", 6, 3, {A::Long, A::Long, A::String}, CallSetBackground},
    {"SetLastURL", 7, 2, {A::Long, A::String}, CallSetLastURL},
    {"SetThumbnail", 8, 2, {A::Long, A::String}, CallSetThumbnail},
    {"SetMetaData", 9, 1, {A::Unsupported}, CallSetMetaData},
    {"FinishSetBackground", 10, 0, {}, CallFinishSetBackground},
    {"CloseAlbum", 11, 0, {}, CallCloseAlbum},
    {"Render", 12, 0, {}, CallRender},
    {"SetTargetFile", 13, 1, {A::String}, CallSetTargetFile},
};

}  // namespace

SComClassKeys GrenvikClassKeys() {
  SComClassKeys keys;
  keys.clsid = CLSID_GrenvikImpl;
  keys.name = kGrenvikClassName;
  keys.progId = kGrenvikProgId;
  keys.versionIndependentProgId = kGrenvikVersionIndependentProgId;
  keys.threadingModel = "Apartment";
  keys.typeLib = LIBID_GRENVIKLib;
  keys.programmable = true;
  return keys;
}

HRESULT WriteWholeFile(const std::string& path, const std::string& bytes) {
  if (path.empty()) return E_FAIL;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return E_FAIL;
  std::size_t done = 0;
  bool ok = true;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  struct stat info {};
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (::close(fd) != 0) ok = false;
  if (ok) return S_OK;
  if (regular) ::unlink(path.c_str());
  return E_FAIL;
}

CGrenvikImpl::CGrenvikImpl(IUnknown* outer) : m_outer(outer ? outer : &m_inner) { ModuleLock(); }

CGrenvikImpl::~CGrenvikImpl() { ModuleUnlock(); }

HRESULT CGrenvikImpl::Create(IUnknown* outer, REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
  auto* object = new (std::nothrow) CGrenvikImpl(outer);
  if (!object) return E_OUTOFMEMORY;
  object->m_inner.AddRef();
  const HRESULT hr = object->m_inner.QueryInterface(riid, out);
  object->m_inner.Release();
  return hr;
}

HRESULT CGrenvikImpl::CInner::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (riid == IID_IUnknown) {
    *out = static_cast<IUnknown*>(this);
  } else if (riid == IID_IGrenvikImpl || riid == IID_IDispatch) {
    *out = static_cast<IGrenvikImpl*>(m_owner);
  } else if (riid == IID_ISupportErrorInfo) {
    *out = static_cast<ISupportErrorInfo*>(m_owner);
  } else if (riid == IID_IConnectionPointContainer) {
    *out = static_cast<IConnectionPointContainer*>(m_owner);
  } else {
    return E_NOINTERFACE;
  }
  static_cast<IUnknown*>(*out)->AddRef();
  return S_OK;
}

ULONG CGrenvikImpl::CInner::AddRef() { return m_owner->m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }

ULONG CGrenvikImpl::CInner::Release() {
  const ULONG left = m_owner->m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete m_owner;
  return left;
}

HRESULT CGrenvikImpl::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT CGrenvikImpl::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  return TYPE_E_ELEMENTNOTFOUND;
}

HRESULT CGrenvikImpl::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  return DispatchGetIDsOfNames(kMembers, names, count, ids);
}

HRESULT CGrenvikImpl::Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                             EXCEPINFO* exception, UINT* argError) {
  return DispatchInvoke(kMembers, static_cast<IGrenvikImpl*>(this), member, flags, params, result, exception,
                        argError);
}

HRESULT CGrenvikImpl::Init() {
  m_albums.clear();
  return S_OK;
}

HRESULT CGrenvikImpl::NewAlbum() {
  for (auto& album : m_albums) album.reset();
  try {
    m_albums.push_back(std::make_unique<CMpvAlbum>());
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT CGrenvikImpl::AddSimpleAsset(Simple_AssetType simpleAssetType, FSType fileSystem, BSTR bstrFileName) {
  if (IsReservedFileSystem(fileSystem)) return GRENVIK_E_INVALID_ARG;
  CMpvAlbum* album = CurrentAlbum();
  if (!album) return GRENVIK_E_NO_ALBUM;
  return album->AddSimpleAsset(simpleAssetType, fileSystem, Narrow(bstrFileName));
}

HRESULT CGrenvikImpl::PrepareCompositeAsset(Composite_AssetType compositeAssetType) {
  CMpvAlbum* album = CurrentAlbum();
  if (!album) return GRENVIK_E_NO_ALBUM;
  return album->PrepareCompositeAsset(compositeAssetType);
}

HRESULT CGrenvikImpl::EndCompositeAssset() {
  CMpvAlbum* album = CurrentAlbum();
  if (!album) return GRENVIK_E_NO_ALBUM;
  return album->EndCompositeAsset();
}

HRESULT CGrenvikImpl::SetBackground(Simple_AssetType simpleAssetType, FSType fileSystem, BSTR bstrFileName) {
  if (IsReservedFileSystem(fileSystem)) return GRENVIK_E_INVALID_ARG;
  CMpvAlbum* album = CurrentAlbum();
  if (!album) return GRENVIK_E_NO_ALBUM;
  return album->SetBackground(simpleAssetType, fileSystem, Narrow(bstrFileName));
}

HRESULT CGrenvikImpl::SetLastURL(FSType fileSystem, BSTR bstrFileName) {
  CMpvAlbum* album = CurrentAlbum();
  if (!album) return GRENVIK_E_NO_ALBUM;
  return album->SetLastURL(fileSystem, Narrow(bstrFileName));
}

HRESULT CGrenvikImpl::SetThumbnail(FSType fileSystem, BSTR bstrFileName) {
  CMpvAlbum* album = CurrentAlbum();
  if (!album) return GRENVIK_E_NO_ALBUM;
  return album->SetThumbnail(fileSystem, Narrow(bstrFileName));
}

HRESULT CGrenvikImpl::SetMetaData(MetaData metaData) {
  CMpvAlbum* album = CurrentAlbum();
  if (!album) return GRENVIK_E_NO_ALBUM;
  SMetadata copy{Narrow(metaData.bstrCreator),     Narrow(metaData.bstrDescription), Narrow(metaData.bstrTitle),
                 Narrow(metaData.bstrFormat),      Narrow(metaData.bstrCreatedTime),
                 Narrow(metaData.bstrModifiedTime)};
  return album->SetMetaData(std::move(copy));
}

HRESULT CGrenvikImpl::FinishSetBackground() {
  CMpvAlbum* album = CurrentAlbum();
  if (!album) return GRENVIK_E_NO_ALBUM;
  return album->FinishSetBackground();
}

HRESULT CGrenvikImpl::CloseAlbum() { return S_OK; }

HRESULT CGrenvikImpl::Render() {
  CMpvAlbum* album = CurrentAlbum();
  if (!album) return GRENVIK_E_NO_ALBUM;
  std::string text;
  try {
    text = SerializeManifest(BuildManifest(*album));
  } catch (const std::bad_alloc&) {
    return E_FAIL;
  }
  return WriteWholeFile(m_target, text);
}

HRESULT CGrenvikImpl::SetTargetFile(BSTR bstrFileName) {
  try {
    m_target = Narrow(bstrFileName);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT CGrenvikImpl::InterfaceSupportsErrorInfo(REFIID riid) { return riid == IID_IGrenvikImpl ? S_OK : S_FALSE; }

HRESULT CGrenvikImpl::EnumConnectionPoints(IEnumConnectionPoints** points) {
  if (points) *points = nullptr;
  return E_NOTIMPL;
}

HRESULT CGrenvikImpl::FindConnectionPoint(REFIID, IConnectionPoint** point) {
  if (!point) return E_POINTER;
  *point = nullptr;
  return CONNECT_E_NOCONNECTION;
}

}  // namespace grenvik
