/*
 * Implements an automation object that collects media assets in an album and writes them out as a
 * manifest file. Late-bound calls come in through a dispatch table whose adapters unpack the
 * arguments; the methods convert strings to UTF-8 and pass the work to the current album. NewAlbum
 * has to come before the methods that fill or render an album, which otherwise return
 * GRENVIK_E_NO_ALBUM. Render turns the album into text and writes it to the path stored by
 * SetTargetFile, failing if that path is empty.
 */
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

// Both ends belong to the reserved range: 13 and 127 are refused, 12 and 128 pass.
bool IsReservedFileSystem(LONG code) { return code >= 13 && code <= 127; }

// These adapters cast the void pointer straight back, with no adjustment for base classes, so the
// dispatcher must hand over the address of the CGrenvikImpl itself.
HRESULT CallInit(void* o, const SDispatchArgs&) { return static_cast<CGrenvikImpl*>(o)->Init(); }
HRESULT CallNewAlbum(void* o, const SDispatchArgs&) { return static_cast<CGrenvikImpl*>(o)->NewAlbum(); }
HRESULT CallAddSimpleAsset(void* o, const SDispatchArgs& a) {
  // Arguments are indexed by their position in the call, not by their place among those of the
  // same type: the file name is the third argument, hence strings[2].
  return static_cast<CGrenvikImpl*>(o)->AddSimpleAsset(static_cast<Simple_AssetType>(a.longs[0]),
                                                        static_cast<FSType>(a.longs[1]), a.strings[2]);
}
HRESULT CallPrepareCompositeAsset(void* o, const SDispatchArgs& a) {
  return static_cast<CGrenvikImpl*>(o)->PrepareCompositeAsset(static_cast<Composite_AssetType>(a.longs[0]));
}
// The triple s is part of the name that the table offers to late-bound callers, so correcting the
// spelling would break them.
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
// A row gives the name, the dispatch id, the argument count, the argument kinds and the adapter.
// The kinds must agree with the positions the adapter reads, and the ids must stay as they are
// because clients may have bound to them.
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

// The span points at a static array, so it stays valid for as long as the module is loaded.
std::span<const SDispatchEntry> CGrenvikImpl::DispatchMembers() { return kMembers; }

SComClassKeys GrenvikClassKeys() {
  SComClassKeys keys;
  keys.clsid = CLSID_GrenvikImpl;
  keys.name = kGrenvikClassName;
  keys.progId = kGrenvikProgId;
  keys.versionIndependentProgId = kGrenvikVersionIndependentProgId;
  // Apartment threading makes COM deliver calls on the thread of the apartment that owns the
  // object, which matters because the album list and target path have no lock.
  keys.threadingModel = "Apartment";
  keys.typeLib = LIBID_GRENVIKLib;
  keys.programmable = true;
  return keys;
}

// Replaces the file's content in place: the old bytes are gone as soon as the open succeeds, and a
// later failure removes the file instead of leaving half of it. Empty input skips the loop and
// leaves an empty file with S_OK.
HRESULT WriteWholeFile(const std::string& path, const std::string& bytes) {
  if (path.empty()) return E_FAIL;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return E_FAIL;
  std::size_t done = 0;
  bool ok = true;
  // One write may take fewer bytes than asked: if 4096 of 5000 go through, the next round sends
  // the remaining 904.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 counts as failure, since retrying without progress could loop forever.
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  struct stat info {};
  // The type is asked for while the descriptor is still open. It keeps the cleanup below from
  // unlinking a device node or pipe given as the target.
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  // Some file systems report a failed write only at close, so its result counts too.
  if (::close(fd) != 0) ok = false;
  if (ok) return S_OK;
  if (regular) ::unlink(path.c_str());
  return E_FAIL;
}

CGrenvikImpl::CGrenvikImpl(IUnknown* outer) : CAutomationObject(outer) {}

CGrenvikImpl::~CGrenvikImpl() = default;

// Drops the albums but leaves the target path as it was.
HRESULT CGrenvikImpl::Init() {
  m_albums.clear();
  return S_OK;
}

HRESULT CGrenvikImpl::NewAlbum() {
  // Earlier albums are destroyed but their empty slots stay in the list, so just the newest slot
  // holds one. This happens before the allocation: if that fails, the previous album is already
  // gone.
  for (auto& album : m_albums) album.reset();
  try {
    m_albums.push_back(std::make_unique<CMpvAlbum>());
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT CGrenvikImpl::AddSimpleAsset(Simple_AssetType simpleAssetType, FSType fileSystem, BSTR bstrFileName) {
  // Checked before the album, so a reserved code gives GRENVIK_E_INVALID_ARG even when there is no
  // album.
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
  // The file system code goes to the album without the reserved-range check that AddSimpleAsset
  // and SetBackground make; SetThumbnail does the same.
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
  // The fields are filled by position, so this order must follow the declaration of SMetadata. The
  // strings are converted into copies, so the record does not depend on the caller's BSTRs.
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

// Changes nothing: the current album stays in place and can still be rendered afterwards.
HRESULT CGrenvikImpl::CloseAlbum() { return S_OK; }

HRESULT CGrenvikImpl::Render() {
  CMpvAlbum* album = CurrentAlbum();
  if (!album) return GRENVIK_E_NO_ALBUM;
  std::string text;
  try {
    // The text is complete before the file is opened, so running out of memory here leaves an
    // existing target untouched. That case returns E_FAIL, not the E_OUTOFMEMORY of NewAlbum and
    // SetTargetFile.
    text = SerializeManifest(BuildManifest(*album));
  } catch (const std::bad_alloc&) {
    return E_FAIL;
  }
  return WriteWholeFile(m_target, text);
}

HRESULT CGrenvikImpl::SetTargetFile(BSTR bstrFileName) {
  try {
    // The path is just stored, and the file is not touched until Render. If the conversion runs
    // out of memory, the earlier path remains.
    m_target = Narrow(bstrFileName);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

}  // namespace grenvik
