/*
 * Copies pictures from cameras and scanners to a folder through the WIA interfaces, and can later
 * delete them on the device. A device is opened by id, its item tree is walked for images, each
 * image is transferred as JPEG into a memory stream by CWiaDataCallback, and the stream is written
 * to a newly claimed file. Each written file is recorded with the item's full name, the link that
 * DeleteByName needs to find the picture again. CWiaImportSource must be initialised, and given a
 * destination folder, before TransferAll. CWiaTransferThread runs that sequence on a worker
 * thread, steered through the shared state's transferControl, while notices go to the owner
 * window.
 */
#include "import/devices/wia_import_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "components/imaging-devices/camera_device_manager.h"
#include "idl/messages.h"
#include "import/devices/wia_callbacks.h"
#include "platform/com/com_runtime.h"
#include "platform/win/temp_file.h"
#include "platform/win/text.h"

namespace {

// The part of a full item name after its last backslash.
std::string LastNamePart(const std::string& fullName) {
  // A full name such as "0000\Root\IMG_1" gives "IMG_1"; a name without a backslash is used whole.
  std::size_t slash = fullName.rfind('\\');
  return slash == std::string::npos ? fullName : fullName.substr(slash + 1);
}

// Sorts errno values into two results: a missing path becomes Win32 code 3 and anything else code
// 29, so a full disk and a refused access look the same to the caller.
HRESULT WiaErrnoResult(int error) { return HRESULT_FROM_WIN32(error == ENOENT || error == ENOTDIR ? 3u : 29u); }

// Writes `size` bytes at `data` to the claimed (existing, empty) file.
HRESULT WriteWholeFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  // There is no O_CREAT: the file must have been created by the caller, which also removes it when
  // this function fails.
  int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return WiaErrnoResult(errno);
  std::size_t done = 0;
  // A write may take fewer bytes than asked for, so the loop goes on from where the last one
  // stopped. An interrupted call is simply repeated.
  while (done < size) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved first, because close may overwrite errno.
      int error = errno;
      ::close(fd);
      return WiaErrnoResult(error);
    }
    done += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write no earlier than here, so the result of close counts
  // too.
  if (::close(fd) != 0) return WiaErrnoResult(errno);
  return S_OK;
}

HRESULT WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  return WriteWholeFile(path, bytes.data(), bytes.size());
}

// The stream's bytes from its start.
HRESULT ReadWholeStream(IStream* stream, std::vector<std::uint8_t>* bytes) {
  STATSTG stat;
  HRESULT hr = stream->Stat(&stat, STATFLAG_NONAME);
  if (FAILED(hr)) return hr;
  // Keeps the size within what the single Read below can take as a ULONG; larger streams are
  // refused before memory is asked for.
  if (stat.cbSize > 0x7FFFFFFFu) return E_OUTOFMEMORY;
  hr = stream->Seek(0, STREAM_SEEK_SET, nullptr);
  if (FAILED(hr)) return hr;
  bytes->assign(static_cast<std::size_t>(stat.cbSize), 0);
  ULONG done = 0;
  hr = stream->Read(bytes->data(), static_cast<ULONG>(bytes->size()), &done);
  if (FAILED(hr)) return hr;
  // A short read would leave zeros at the end of the buffer, so it counts as a failure.
  if (done != bytes->size()) return E_FAIL;
  return S_OK;
}

// Writes the stream's bytes to the claimed file: a memory stream straight
// from its block, any other through a copy.
HRESULT WriteStreamToFile(const std::string& path, IStream* stream) {
  CComPtr<IMemoryStreamBlock> block;
  if (SUCCEEDED(stream->QueryInterface(IID_OF<IMemoryStreamBlock>(), reinterpret_cast<void**>(&block.p))) && block) {
    return WriteWholeFile(path, block->Data(), block->Size());
  }
  std::vector<std::uint8_t> bytes;
  HRESULT hr = ReadWholeStream(stream, &bytes);
  if (FAILED(hr)) return hr;
  return WriteWholeFile(path, bytes);
}

// On success the caller owns the value and must clear it. A property that is absent can come back
// as S_FALSE, which passes as success; the two readers below then refuse it by its type.
HRESULT ReadPropertyValue(IWiaPropertyStorage* storage, PROPID property, PROPVARIANT* value) {
  if (!storage) return E_POINTER;
  PROPSPEC spec;
  spec.propid = property;
  return storage->ReadMultiple(1, &spec, value);
}

// JPEG through the callback, in one write starting at the first item
// property.
HRESULT AskForJpegByCallback(IWiaPropertyStorage* storage) {
  PROPSPEC specs[2];
  specs[0].propid = WIA_IPA_FORMAT;
  specs[1].propid = WIA_IPA_TYMED;
  PROPVARIANT values[2];
  GUID format = WiaImgFmt_JPEG;
  values[0].vt = VT_CLSID;
  // Points at a local variable, so this value must not be given to PropVariantClear, which would
  // try to free it. The local has to live until WriteMultiple returns.
  values[0].puuid = &format;
  values[1].vt = VT_I4;
  values[1].lVal = TYMED_CALLBACK;
  return storage->WriteMultiple(2, specs, values, WIA_IPA_FIRST);
}

// The steady clock is not moved by changes to the system time. Its start point is arbitrary, so
// just differences between two readings mean something.
std::uint64_t SteadyNowMs() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

}  // namespace

// ---- helpers ------------------------------------------------------------------------------------------

HRESULT ReadPropertyLong(IWiaPropertyStorage* storage, PROPID property, LONG* value) {
  // Accepts the common numeric types, as devices differ in how they store a number. Other types
  // give E_FAIL and leave the caller's value alone.
  if (!value) return E_POINTER;
  PROPVARIANT v;
  HRESULT hr = ReadPropertyValue(storage, property, &v);
  if (FAILED(hr)) return hr;
  hr = S_OK;
  switch (v.vt) {
    case VT_I2: *value = v.iVal; break;
    case VT_I4: *value = v.lVal; break;
    case VT_UI4: *value = static_cast<LONG>(v.ulVal); break;
    case VT_INT: *value = v.intVal; break;
    case VT_UINT: *value = static_cast<LONG>(v.uintVal); break;
    case VT_I1: *value = v.cVal; break;
    case VT_UI1: *value = v.bVal; break;
    case VT_UI2: *value = v.uiVal; break;
    // Adding a half before the cut rounds to the nearest whole number for positive values: 2.4
    // becomes 2 and 2.5 becomes 3.
    case VT_R4: *value = static_cast<LONG>(v.fltVal + 0.5f); break;
    case VT_R8: *value = static_cast<LONG>(v.dblVal + 0.5); break;
    default: hr = E_FAIL; break;
  }
  // Runs for the refused types as well, since those may own memory, such as a string.
  PropVariantClear(&v);
  return hr;
}

HRESULT ReadPropertyString(IWiaPropertyStorage* storage, PROPID property, std::string* value) {
  if (!value) return E_POINTER;
  PROPVARIANT v;
  HRESULT hr = ReadPropertyValue(storage, property, &v);
  if (FAILED(hr)) return hr;
  hr = v.vt == VT_BSTR ? S_OK : E_FAIL;
  // The text must be copied before PropVariantClear frees the BSTR.
  if (hr == S_OK) *value = BstrToUtf8(v.bstrVal);
  PropVariantClear(&v);
  return hr;
}

// Walks the item tree depth first, adding an item before its children. That order matters beyond
// this function: the preview and the skip in TransferAll both rely on the first picture found. A
// failure further down ends the walk, with the pictures found so far still in the list.
HRESULT EnumerateImageItems(IWiaItem* item, std::vector<CComPtr<IWiaItem>>* images, bool firstOnly) {
  if (!item || !images) return E_POINTER;
  if (firstOnly && !images->empty()) return S_OK;
  LONG type = 0;
  HRESULT hr = item->GetItemType(&type);
  if (FAILED(hr)) return hr;
  if (type & WiaItemTypeImage) {
    try {
      images->push_back(CComPtr<IWiaItem>(item));
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }
  // Not an else of the image test: a picture can have attachments, and then it is added itself and
  // its children are searched too.
  if (type & (WiaItemTypeFolder | WiaItemTypeHasAttachments)) {
    CComPtr<IEnumWiaItem> children;
    hr = item->EnumChildItems(&children.p);
    if (FAILED(hr)) return hr;
    for (;;) {
      CComPtr<IWiaItem> child;
      ULONG fetched = 0;
      hr = children->Next(1, &child.p, &fetched);
      // The end of the list and a failing Next are treated alike: the pictures found so far stand.
      if (hr != S_OK || fetched != 1) break;
      hr = EnumerateImageItems(child, images, firstOnly);
      if (FAILED(hr)) return hr;
      if (firstOnly && !images->empty()) break;
    }
  }
  return S_OK;
}

// ---- written files ------------------------------------------------------------------------------------

void CWiaWrittenFileList::Append(const std::vector<WiaWrittenFile>& files) {
  // The lock is needed because the transfer thread adds its files here while another thread may be
  // using the list.
  std::lock_guard<std::mutex> hold(m_lock);
  m_files.insert(m_files.end(), files.begin(), files.end());
}

// Returns a copy, so the caller can go through it without holding the lock.
std::vector<WiaWrittenFile> CWiaWrittenFileList::Files() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_files;
}

// Finds and removes in one step under the lock, so two callers cannot both get the same entry. A
// caller that then fails to use it gives it back with Put.
bool CWiaWrittenFileList::Take(const std::string& path, WiaWrittenFile* file) {
  std::lock_guard<std::mutex> hold(m_lock);
  for (auto it = m_files.begin(); it != m_files.end(); ++it) {
    if (it->path != path) continue;
    if (file) *file = *it;
    m_files.erase(it);
    return true;
  }
  return false;
}

void CWiaWrittenFileList::Put(const WiaWrittenFile& file) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_files.push_back(file);
}

void CWiaWrittenFileList::Clear() {
  std::lock_guard<std::mutex> hold(m_lock);
  m_files.clear();
}

// ---- the back end -------------------------------------------------------------------------------------

CWiaImportSource::CWiaImportSource() : CWiaImportSource(WiaImportClock{}) {}

CWiaImportSource::CWiaImportSource(WiaImportClock clock) : m_clock(std::move(clock)) {}

CWiaImportSource::~CWiaImportSource() = default;

// A supplied clock replaces the real one, which lets the waits in OpenDevice and TransferAll run
// without real time passing; an empty function falls back to the system.
std::uint64_t CWiaImportSource::NowMs() const { return m_clock.nowMs ? m_clock.nowMs() : SteadyNowMs(); }

void CWiaImportSource::SleepMs(std::uint32_t ms) const {
  if (m_clock.sleepMs) {
    m_clock.sleepMs(ms);
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
}

HRESULT CWiaImportSource::Init(HWND owner) {
  if (!owner) return E_INVALIDARG;
  HRESULT hr = EnsureCameraDeviceManagerClass();
  if (FAILED(hr)) return hr;
  CComPtr<IWiaDevMgr> manager;
  hr = CoCreateInstance(CLSID_WiaDevMgr, nullptr, CLSCTX_ALL, IID_OF<IWiaDevMgr>(),
                        reinterpret_cast<void**>(&manager.p));
  if (FAILED(hr)) return hr;
  return InitWithDeviceManager(owner, manager);
}

// Both arguments are checked before anything changes, so a refused call keeps the earlier manager
// and file list. A successful one forgets the files recorded before.
HRESULT CWiaImportSource::InitWithDeviceManager(HWND owner, IWiaDevMgr* manager) {
  if (!owner) return E_INVALIDARG;
  if (!manager) return E_POINTER;
  m_written->Clear();
  m_owner = owner;
  m_deviceManager = manager;
  return S_OK;
}

HRESULT CWiaImportSource::OpenDevice(const std::string& deviceId, CComPtr<IWiaItem>* root) {
  if (!m_deviceManager) return E_FAIL;
  CComBSTR id(deviceId);
  std::uint64_t start = NowMs();
  HRESULT hr = E_FAIL;
  // The device is tried at least once, and the time is checked after each attempt. Every result
  // but S_OK is tried again, not just a busy one, so an unknown id also takes the full retry time
  // before it fails.
  for (;;) {
    *root = nullptr;
    hr = m_deviceManager->CreateDevice(id, &root->p);
    if (hr == S_OK) break;
    // A camera held by another program answers busy for a while.
    if (NowMs() - start >= kOpenRetryMs) break;
    SleepMs(kOpenRetryStepMs);
  }
  if (FAILED(hr)) return hr;
  // Guards against a success code that came without an item.
  return *root ? S_OK : E_FAIL;
}

// Rebuilds the device list from scratch. An error partway returns at once and leaves the records
// made so far in m_devices.
HRESULT CWiaImportSource::EnumDevices() {
  m_devices.clear();
  if (!m_deviceManager) return E_FAIL;
  CComPtr<IEnumWIA_DEV_INFO> devices;
  HRESULT hr = m_deviceManager->EnumDeviceInfo(WIA_DEVINFO_ENUM_LOCAL, &devices.p);
  if (FAILED(hr)) return hr;
  hr = devices->Reset();
  if (FAILED(hr)) return hr;
  for (;;) {
    CComPtr<IWiaPropertyStorage> info;
    ULONG fetched = 0;
    if (devices->Next(1, &info.p, &fetched) != S_OK || fetched != 1) break;
    PROPSPEC specs[2];
    specs[0].propid = WIA_DIP_DEV_NAME;
    specs[1].propid = WIA_DIP_DEV_ID;
    PROPVARIANT values[2];
    hr = info->ReadMultiple(2, specs, values);
    // A device without a name string ends the enumeration with an error, whereas a missing id,
    // further down, merely leaves deviceId empty.
    if (FAILED(hr) || values[0].vt != VT_BSTR) {
      PropVariantClear(&values[0]);
      PropVariantClear(&values[1]);
      return FAILED(hr) ? hr : E_FAIL;
    }
    auto record = std::make_unique<ImportDeviceInfo>();
    record->name = CutUtf8(BstrToUtf8(values[0].bstrVal), 99);
    record->kind = kImportKindWia;
    if (values[1].vt == VT_BSTR) record->deviceId = BstrToUtf8(values[1].bstrVal);
    PropVariantClear(&values[0]);
    PropVariantClear(&values[1]);
    // The result is ignored on purpose: a device that cannot be opened stays in the list with a
    // count of 0. The count opens the device, so a busy camera can hold up the listing for the
    // whole retry time.
    CountPictures(record.get());
    m_devices.push_back(std::move(record));
  }
  return S_OK;
}

// Uses two sources. The device's own counter is stored first, then replaced by the number of image
// items found: a counter of 120 with 118 items gives 118. If the walk fails or finds nothing, the
// counter's value stays although E_FAIL is returned.
HRESULT CWiaImportSource::CountPictures(ImportDeviceInfo* record) {
  if (!record) return E_POINTER;
  record->pictureCount = 0;
  CComPtr<IWiaItem> root;
  // std::addressof yields the smart pointer object itself, where an overloaded & could yield the
  // raw pointer inside it.
  HRESULT hr = OpenDevice(record->deviceId, std::addressof(root));
  if (FAILED(hr)) return hr;
  CComPtr<IWiaPropertyStorage> properties;
  hr = root->QueryInterface(IID_OF<IWiaPropertyStorage>(), reinterpret_cast<void**>(&properties.p));
  if (FAILED(hr)) return E_NOINTERFACE;
  LONG taken = 0;
  hr = ReadPropertyLong(properties, WIA_DPC_PICTURES_TAKEN, &taken);
  if (FAILED(hr)) return hr;
  record->pictureCount = taken;
  std::vector<CComPtr<IWiaItem>> images;
  hr = EnumerateImageItems(root, &images, false);
  if (SUCCEEDED(hr) && !images.empty()) {
    record->pictureCount = static_cast<int>(images.size());
    return S_OK;
  }
  return E_FAIL;
}

// Transfers one item; the finished pictures appear in the caller's `streams` and `count`, which
// the callback writes to directly and which must therefore outlive the transfer.
HRESULT CWiaImportSource::TransferItem(IWiaItem* item, LONG* count, std::vector<CComPtr<IStream>>* streams) {
  CComPtr<IWiaPropertyStorage> properties;
  CComPtr<IWiaDataTransfer> transfer;
  if (FAILED(item->QueryInterface(IID_OF<IWiaPropertyStorage>(), reinterpret_cast<void**>(&properties.p))) ||
      FAILED(item->QueryInterface(IID_OF<IWiaDataTransfer>(), reinterpret_cast<void**>(&transfer.p)))) {
    return E_NOINTERFACE;
  }
  // Has to come before the transfer, which uses the format and medium set on the item at that
  // moment.
  HRESULT hr = AskForJpegByCallback(properties);
  if (FAILED(hr)) return hr;
  LONG bufferSize = 0;
  // A device that states no usable buffer size gets 65536. The size is doubled below for double
  // buffering, so the default asks for 131072 bytes.
  if (FAILED(ReadPropertyLong(properties, WIA_IPA_BUFFER_SIZE, &bufferSize)) || bufferSize <= 0) bufferSize = 65536;
  CComPtr<IWiaDataCallback> callback(new (std::nothrow) CWiaDataCallback(count, streams));
  if (!callback) return E_OUTOFMEMORY;
  WIA_DATA_TRANSFER_INFO info;
  info.ulSize = 28;
  info.ulSection = 0;
  info.ulBufferSize = static_cast<ULONG>(bufferSize) * 2;
  info.bDoubleBuffer = TRUE;
  // The result is passed on unchanged, S_FALSE included, which FAILED does not catch; TransferAll
  // tests for it separately.
  return transfer->idtGetBandedData(&info, callback);
}

// Copies the device's first picture to the temporary folder. The old preview goes first and its
// path is cleared, so an early return cannot leave a path to a deleted file.
HRESULT CWiaImportSource::PreparePreview(DeviceImportState* state, const ImportDeviceInfo& record) {
  if (!state) return E_POINTER;
  if (!state->previewPath.empty()) std::remove(state->previewPath.c_str());
  state->previewPath.clear();
  state->pictureCount = 0;

  CComPtr<IWiaItem> root;
  HRESULT hr = OpenDevice(record.deviceId, std::addressof(root));
  if (FAILED(hr)) return hr;
  CComPtr<IWiaPropertyStorage> properties;
  if (FAILED(root->QueryInterface(IID_OF<IWiaPropertyStorage>(), reinterpret_cast<void**>(&properties.p)))) {
    return E_NOINTERFACE;
  }
  LONG taken = 0;
  hr = ReadPropertyLong(properties, WIA_DPC_PICTURES_TAKEN, &taken);
  if (FAILED(hr)) return hr;
  state->pictureCount = taken;
  // An empty device is a success with an empty previewPath, so callers have to look at the path as
  // well as the result.
  if (taken == 0) return S_OK;

  std::vector<CComPtr<IWiaItem>> images;
  hr = EnumerateImageItems(root, &images, false);
  if (FAILED(hr) || images.empty()) {
    state->pictureCount = 0;
    return E_FAIL;
  }
  state->pictureCount = static_cast<int>(images.size());

  LONG count = 0;
  std::vector<CComPtr<IStream>> streams;
  hr = TransferItem(images[0], &count, &streams);
  if (FAILED(hr)) return hr;
  // A transfer may report success without having finished a picture.
  if (streams.empty()) return E_FAIL;
  CComPtr<IWiaPropertyStorage> itemProperties;
  if (FAILED(images[0]->QueryInterface(IID_OF<IWiaPropertyStorage>(), reinterpret_cast<void**>(&itemProperties.p)))) {
    return E_NOINTERFACE;
  }
  std::string fullName;
  hr = ReadPropertyString(itemProperties, WIA_IPA_FULL_ITEM_NAME, &fullName);
  if (FAILED(hr)) return hr;
  std::vector<std::uint8_t> bytes;
  hr = ReadWholeStream(streams[0], &bytes);
  if (FAILED(hr)) return hr;
  std::string path = GetTempPath() + LastNamePart(fullName) + ".jpg";
  {
    // Creates the file because WriteWholeFile opens existing files. The name carries no number, so
    // a preview of the same name is overwritten.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return WiaErrnoResult(errno);
    ::close(fd);
  }
  hr = WriteWholeFile(path, bytes);
  if (FAILED(hr)) {
    std::remove(path.c_str());
    return hr;
  }
  // Set last, so the state never points at a file that is half written.
  state->previewPath = path;
  return S_OK;
}

// Returns the path of an empty file it has created, which the caller must fill or remove. If
// IMG_1.jpg exists, IMG_1_1.jpg is tried, then IMG_1_2.jpg. An empty result means failure, with
// the reason left in errno.
std::string CWiaImportSource::MakeUniqueName(const std::string& name, const std::string& extension) const {
  std::string folder = m_destinationFolder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  for (int n = 0; n < 100000; ++n) {
    std::string path = folder + (n == 0 ? name : name + "_" + std::to_string(n)) + extension;
    // The exclusive create claims the name: a second transfer (or another
    // program) writing into the same folder cannot take it too.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    // Just a taken name is worth another number; a missing folder or refused access would fail the
    // same way each time.
    if (errno != EEXIST) return std::string();
  }
  return std::string();
}

namespace {

// Whether `item` is the first picture of the device (the one its preview
// copies), by full item name.
bool IsFirstPictureOf(IWiaItem* root, IWiaItem* item) {
  // Names are compared because the selection dialog may hand out a different object for the same
  // picture. A failure answers false, so in doubt the picture is copied a second time and not left
  // out.
  std::vector<CComPtr<IWiaItem>> first;
  if (FAILED(EnumerateImageItems(root, &first, true)) || first.empty()) return false;
  std::string names[2];
  IWiaItem* both[2] = {first.front(), item};
  for (int i = 0; i < 2; ++i) {
    CComPtr<IWiaPropertyStorage> properties;
    if (FAILED(both[i]->QueryInterface(IID_OF<IWiaPropertyStorage>(), reinterpret_cast<void**>(&properties.p))) ||
        FAILED(ReadPropertyString(properties, WIA_IPA_FULL_ITEM_NAME, &names[i]))) {
      return false;
    }
  }
  return names[0] == names[1];
}

}  // namespace

// Opens the device, settles the list of pictures, then handles them one at a time: transfer, claim
// a name, write, record, delete if moving, notify. An error ends the run at once, but the files
// already written stay and remain recorded.
HRESULT CWiaImportSource::TransferAll(DeviceImportState* state, const std::string& deviceId, int enumerateAll,
                                      int includeFirst, int move, LONG* streamCount,
                                      std::vector<CComPtr<IStream>>* streams) {
  if (!state || !streamCount || !streams) return E_POINTER;
  // A folder that is not there fails before the device is touched.
  std::error_code error;
  if (!std::filesystem::is_directory(m_destinationFolder, error)) return HRESULT_FROM_WIN32(3);

  CComPtr<IWiaItem> root;
  if (!m_deviceManager) return E_FAIL;
  // One attempt, without the retries of OpenDevice.
  HRESULT hr = m_deviceManager->CreateDevice(CComBSTR(deviceId), &root.p);
  if (FAILED(hr)) return hr;
  if (!root) return E_FAIL;
  CComPtr<IWiaPropertyStorage> properties;
  if (FAILED(root->QueryInterface(IID_OF<IWiaPropertyStorage>(), reinterpret_cast<void**>(&properties.p)))) {
    return E_NOINTERFACE;
  }
  LONG taken = 0;
  if (FAILED(ReadPropertyLong(properties, WIA_DPC_PICTURES_TAKEN, &taken))) return E_FAIL;
  state->pictureCount = taken;
  if (taken == 0) return S_OK;

  std::vector<CComPtr<IWiaItem>> items;
  if (enumerateAll) {
    hr = EnumerateImageItems(root, &items, false);
    if (FAILED(hr) || items.empty()) {
      state->pictureCount = 0;
      return E_FAIL;
    }
  } else {
    CComPtr<IEnumWiaItem> selected;
    hr = root->DeviceDlg(m_owner, WIA_DEVICE_DIALOG_USE_COMMON_UI, 0, &selected.p);
    // Compared with S_OK because a cancelled dialog can answer S_FALSE, which is not a failure
    // code.
    if (hr != S_OK || !selected) {
      state->pictureCount = 0;
      return E_FAIL;
    }
    for (;;) {
      CComPtr<IWiaItem> item;
      ULONG fetched = 0;
      if (selected->Next(1, &item.p, &fetched) != S_OK || fetched != 1) break;
      items.push_back(item);
    }
    // Nothing chosen is nothing to copy, as a cancel.
    if (items.empty()) {
      state->pictureCount = 0;
      return E_FAIL;
    }
  }
  // The total includes a skipped preview picture.
  state->pictureCount = static_cast<int>(items.size());

  // Without includeFirst the first picture was already copied as the
  // preview and is skipped. With move it is transferred all the same: the
  // preview is a temporary copy, and deleting the picture from the device
  // without a kept copy would lose it. Of the pictures the user chose, the
  // first is skipped only when it is the device's first picture (the
  // preview's): any other choice is copied whole.
  std::size_t first = 0;
  // The index sent with each notice. When the preview is skipped it counts as picture 0: of 5
  // pictures the loop copies 4, with indexes 1 to 4 and a total of 5.
  int running = 0;
  if (!includeFirst && !move) {
    first = enumerateAll || IsFirstPictureOf(root, items.front()) ? 1 : 0;
    running = 1;
  }

  for (std::size_t i = first; i < items.size(); ++i) {
    // Without its window the transfer has nobody to report to. This stop and the one through
    // transferControl end the loop with S_OK, keeping the files copied so far.
    if (m_owner && !IsWindow(m_owner)) break;
    // 0 lets the transfer go on, 2 holds it between two pictures, and other values end it;
    // CWiaTransferThread::Stop sets 1. A picture already under way is not interrupted here.
    int control = state->transferControl.load();
    while (control == 2) {
      SleepMs(kPauseStepMs);
      control = state->transferControl.load();
    }
    if (control != 0) break;

    IWiaItem* item = items[i];
    // Finished entries are set to null but not removed, so a growing list is the sign that this
    // item delivered a picture.
    std::size_t before = streams->size();
    hr = TransferItem(item, streamCount, streams);
    if (hr == E_NOINTERFACE) return hr;
    if (FAILED(hr)) return hr;  // the device's own error
    if (hr == S_FALSE) return E_FAIL;
    if (streams->size() <= before) return E_FAIL;

    CComPtr<IWiaPropertyStorage> itemProperties;
    if (FAILED(item->QueryInterface(IID_OF<IWiaPropertyStorage>(), reinterpret_cast<void**>(&itemProperties.p)))) {
      return E_NOINTERFACE;
    }
    std::string fullName;
    if (FAILED(ReadPropertyString(itemProperties, WIA_IPA_FULL_ITEM_NAME, &fullName))) return E_FAIL;

    std::string path = MakeUniqueName(LastNamePart(fullName), ".jpg");
    // Reads the errno left by MakeUniqueName, so no call that could change it may come between.
    if (path.empty()) return WiaErrnoResult(errno);
    hr = WriteStreamToFile(path, streams->back());
    streams->back() = nullptr;  // the picture is in its file: its memory goes now, not after the last one
    if (FAILED(hr)) {
      // Removes the claimed name together with whatever part was written.
      std::remove(path.c_str());
      return hr;
    }
    // The path alone does not identify the picture, as its file name may carry an added number;
    // the full item name does.
    m_written->Put(WiaWrittenFile{path, fullName});
    ++m_transferred;
    // The file is complete: only now may the picture leave the device.
    if (move) item->DeleteItem(0);

    auto notice = std::make_unique<DeviceFileNotify>();
    notice->path = path;
    notice->index = running;
    notice->value = state->pictureCount.load();
    // SendMessage returns after the window has handled the notice, so the notice may be freed at
    // the end of this round and the receiver must copy what it keeps. It also makes this thread
    // wait for the window's thread.
    if (m_owner) SendMessage(m_owner, WM_DEVICE_NOTIFY, reinterpret_cast<WPARAM>(notice.get()), kImportKindWia);
    ++running;
    SleepMs(5);
  }
  return S_OK;
}

// Deletes on the device the picture that `path` was copied from; the file itself is not touched.
// The entry is taken off the list first, so a second call for the same path finds nothing to do.
bool CWiaImportSource::DeleteByName(const std::string& path, const ImportDeviceInfo& record) {
  // Only a file this back end wrote names a picture on the device.
  WiaWrittenFile written;
  if (!m_written->Take(path, &written)) return false;
  CComPtr<IWiaItem> root;
  if (FAILED(OpenDevice(record.deviceId, std::addressof(root)))) {
    // The device could not be searched, so the entry goes back and a later call can try again.
    m_written->Put(written);
    return false;
  }
  std::vector<CComPtr<IWiaItem>> images;
  if (FAILED(EnumerateImageItems(root, &images, false))) {
    m_written->Put(written);
    return false;
  }
  for (const CComPtr<IWiaItem>& image : images) {
    CComPtr<IWiaPropertyStorage> properties;
    // An item that cannot be asked for its name is passed over, since the wanted picture may still
    // follow.
    if (FAILED(image->QueryInterface(IID_OF<IWiaPropertyStorage>(), reinterpret_cast<void**>(&properties.p)))) {
      continue;
    }
    std::string fullName;
    if (FAILED(ReadPropertyString(properties, WIA_IPA_FULL_ITEM_NAME, &fullName)) || fullName != written.fullItemName) {
      continue;
    }
    return SUCCEEDED(image->DeleteItem(0));
  }
  // The picture is no longer on the device (deleted there already).
  return false;
}

// ---- the transfer thread ------------------------------------------------------------------------------

int WiaTransferThread(std::unique_ptr<WiaTransferParams> params) {
  if (!params || !params->state) return 0;
  // COM is set up per thread, so the worker needs its own call, paired with CoUninitialize at the
  // end.
  CoInitialize(nullptr);
  int result = 0;
  {
    // The inner block ends the source and the streams, and with them their COM references, before
    // CoUninitialize runs.
    CWiaImportSource source;
    HRESULT hr = params->deviceManager ? source.InitWithDeviceManager(params->owner, params->deviceManager)
                                       : source.Init(params->owner);
    if (SUCCEEDED(hr)) {
      source.SetDestinationFolder(params->folder);
      LONG count = 0;
      std::vector<CComPtr<IStream>> streams;
      hr = source.TransferAll(params->state.get(), params->deviceId, params->enumerateAll, params->includeFirst,
                              params->move, &count, &streams);
      // Done whatever the result, since a failed run may have written files, and before the
      // message, so its receiver finds the list complete.
      if (params->managerFiles) params->managerFiles->Append(source.WrittenFiles());
      // Posted after a failed transfer too, with the number of files written. If the
      // initialisation fails, no message is posted and just the return value tells.
      PostMessage(params->owner, WM_DEVICE_IMPORTED, static_cast<WPARAM>(source.TransferredCount()), kImportKindWia);
      result = SUCCEEDED(hr) ? 1 : 0;
    }
  }
  CoUninitialize();
  return result;
}

// Owned jointly by the thread and its CWiaTransferThread, so a detached thread can still report
// its end after the other object is gone.
struct CWiaTransferThread::Shared {
  std::mutex lock;
  std::condition_variable ended;
  bool done = false;
};

CWiaTransferThread::~CWiaTransferThread() {
  // Destroying a std::thread that is still joinable ends the program; Stop joins or detaches it.
  if (m_thread.joinable()) Stop(nullptr);
}

bool CWiaTransferThread::Start(std::unique_ptr<WiaTransferParams> params) {
  // A finished thread stays joinable, so Stop must be called before another Start even when
  // Running is already false.
  if (m_thread.joinable() || !params) return false;
  auto shared = std::make_shared<Shared>();
  // Copied before `params` is moved into the thread, as Stop needs the state later.
  std::shared_ptr<DeviceImportState> state = params->state;
  try {
    m_thread = std::thread([shared, owned = std::move(params)]() mutable {
      WiaTransferThread(std::move(owned));
      // The flag changes under the lock, so a waiter cannot test it and then miss the
      // notification.
      std::lock_guard<std::mutex> hold(shared->lock);
      shared->done = true;
      shared->ended.notify_all();
    });
  } catch (const std::system_error&) {
    return false;
  }
  m_shared = shared;
  m_state = std::move(state);
  return true;
}

bool CWiaTransferThread::Running() const {
  if (!m_shared) return false;
  std::lock_guard<std::mutex> hold(m_shared->lock);
  return !m_shared->done;
}

// Asks the transfer to end and waits for it in slices of 20 ms, running `pump` between them. True
// means the thread was joined or there was none; false means it was detached.
bool CWiaTransferThread::Stop(DeviceImportState* state, std::uint32_t waitMs, const std::function<void()>& pump) {
  if (!m_thread.joinable()) return true;
  bool ended = false;
  {
    std::lock_guard<std::mutex> hold(m_shared->lock);
    ended = m_shared->done;
  }
  // A thread that has ended is only joined: its state may already serve the
  // next transfer.
  if (!ended) {
    // Without a state from the caller, the one kept by Start is used.
    if (!state) state = m_state.get();
    if (state) state->transferControl = 1;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  bool done = false;
  for (;;) {
    // The thread may be sending a notice to the UI thread: take it.
    if (pump) pump();
    // Taken anew each round, so `pump` runs without the lock. A thread that has already ended
    // passes at once, because the condition is tested before waiting.
    std::unique_lock<std::mutex> hold(m_shared->lock);
    if (m_shared->ended.wait_for(hold, std::chrono::milliseconds(20), [&] { return m_shared->done; })) {
      done = true;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
  }
  if (done) {
    // Cannot take long: setting `done` is the last thing the thread does.
    m_thread.join();
  } else {
    std::fprintf(stderr, "camera import: the transfer thread did not end within %u ms; left to end on its own\n",
                 waitMs);
    // The detached thread goes on with its own parameters, state and Shared block, none of which
    // depend on this object.
    m_thread.detach();
  }
  // With both pointers dropped and the thread no longer joinable, Start can be used again.
  m_shared.reset();
  m_state.reset();
  return done;
}
