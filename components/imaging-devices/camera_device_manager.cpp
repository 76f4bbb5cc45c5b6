/*
 * Presents gphoto2 cameras through WIA-style COM objects: a device manager lists cameras and opens
 * one by id, and the opened camera appears as a tree of folder and picture items. The items of one
 * opening share a session, so the camera is closed when the last of them goes. Listing, reading,
 * previewing and deleting go through that session, which holds its lock around the library calls.
 * Picture data leaves as JPEG in bands, taken from partial reads, a whole file in memory or the
 * driver's own writes. A class factory registered with the COM runtime hands out the manager.
 */
#include "components/imaging-devices/camera_device_manager.h"

#include <gphoto2/gphoto2-abilities-list.h>
#include <gphoto2/gphoto2-camera.h>
#include <gphoto2/gphoto2-context.h>
#include <gphoto2/gphoto2-file.h>
#include <gphoto2/gphoto2-list.h>
#include <gphoto2/gphoto2-port-info-list.h>
#include <gphoto2/gphoto2-port-result.h>
#include <gphoto2/gphoto2-result.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "components/imaging-devices/camera_connect_monitor.h"
#include "imaging/codecs/image_files.h"
#include "imaging/codecs/jpeg_codec.h"
#include "imaging/model/base_image.h"
#include "platform/com/com_ptr.h"
#include "platform/com/com_runtime.h"
#include "platform/ui/dialogs/picture_selection_dialog.h"
#include "platform/win/temp_file.h"

namespace {

// Reported as WIA_IPA_BUFFER_SIZE, and used as the band size when a transfer request names none.
constexpr LONG kCameraItemBufferSize = 65536;
constexpr int kCameraConvertQuality = 90;
// A picture without a preview of its own is shown whole in the selection
// when it is at most this large; a larger one gets a blank tile.
constexpr std::int64_t kCameraWholeThumbnailLimit = 4 << 20;

// ---- listing ----------------------------------------------------------------------------------

// The library's camera drivers and ports, loaded once (loading reads every
// driver) and then only read.
struct GphotoTables {
  // A list that could not be created leaves its pointer null; OpenCameraSession tests both and
  // answers offline.
  CameraAbilitiesList* abilities = nullptr;
  GPPortInfoList* ports = nullptr;
  ~GphotoTables() {
    if (abilities) gp_abilities_list_free(abilities);
    if (ports) gp_port_info_list_free(ports);
  }
};

GphotoTables* CameraDriverTables() {
  static std::once_flag once;
  static GphotoTables tables;
  // Callers that arrive during the first load wait in call_once until it is done, so none of them
  // sees half-filled tables.
  std::call_once(once, [] {
    GPContext* context = gp_context_new();
    if (gp_abilities_list_new(&tables.abilities) == GP_OK) gp_abilities_list_load(tables.abilities, context);
    if (gp_port_info_list_new(&tables.ports) == GP_OK) gp_port_info_list_load(tables.ports);
    gp_context_unref(context);
  });
  return &tables;
}

// Judged by the name alone, without reading from the camera. A file of a type outside this list
// gets no item, is not counted and does not appear in the selection.
bool IsPictureFileName(const std::string& name) {
  switch (GetImageTypeFromName(name)) {
    case kImageTypeBmp:
    case kImageTypeJpeg:
    case kImageTypeTga:
    case kImageTypePcx:
    case kImageTypeGif:
    case kImageTypePng:
    case kImageTypeTiff:
      return true;
    default:
      return false;
  }
}

// Decides whether a transfer passes the camera's bytes on as they are or converts them first.
bool HasJpegName(const std::string& name) { return GetImageTypeFromName(name) == kImageTypeJpeg; }

// Cuts at the last dot only: "A.B.JPG" becomes "A.B", and a name without a dot comes back whole.
std::string StemOf(const std::string& name) {
  std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// ---- an open camera -------------------------------------------------------------------------------

// One file read whole by the driver; owns the driver's file object and
// views its memory.
class CameraWholeFile {
 public:
  CameraWholeFile() = default;
  // Not copyable: two owners would each drop the single reference held on the driver's file.
  CameraWholeFile(const CameraWholeFile&) = delete;
  CameraWholeFile& operator=(const CameraWholeFile&) = delete;
  ~CameraWholeFile() { Reset(nullptr); }

  // Takes over the caller's reference to `file` and drops the one held before. The view is cleared
  // too, because it points into the old file's memory; passing null just empties the object.
  void Reset(CameraFile* file) {
    if (m_file) gp_file_unref(m_file);
    m_file = file;
    m_data = nullptr;
    m_size = 0;
  }
  // Takes the view of the filled file; false when the driver gave no data.
  bool Take() {
    const char* data = nullptr;
    unsigned long size = 0;
    if (!m_file || gp_file_get_data_and_size(m_file, &data, &size) < GP_OK) return false;
    // An empty file is accepted, with a view that may be null. A null pointer with a size above
    // zero is not.
    if (size > 0 && !data) return false;
    m_data = reinterpret_cast<const std::uint8_t*>(data);
    m_size = size;
    return true;
  }
  // Valid until the next Reset or the destructor, and possibly null when Size() is 0.
  const std::uint8_t* Data() const { return m_data; }
  std::size_t Size() const { return m_size; }

 private:
  CameraFile* m_file = nullptr;
  const std::uint8_t* m_data = nullptr;
  std::size_t m_size = 0;
};

// One gp_camera_init'ed camera, shared by the items of one CreateDevice.
// Every library call on it holds its lock.
class CCameraSession {
 public:
  // Takes over the caller's references to the camera, which must already be initialised, and to
  // the context.
  CCameraSession(CameraDeviceEntry entry, Camera* camera, GPContext* context)
      : m_entry(std::move(entry)), m_camera(camera), m_context(context) {}
  ~CCameraSession() {
    // Closing the connection comes first, since it still needs both the camera and the context
    // that the next two calls give up.
    gp_camera_exit(m_camera, m_context);
    gp_camera_unref(m_camera);
    gp_context_unref(m_context);
  }
  CCameraSession(const CCameraSession&) = delete;
  CCameraSession& operator=(const CCameraSession&) = delete;

  // Needs no lock, because the entry does not change after construction.
  const CameraDeviceEntry& Entry() const { return m_entry; }

  // Sorted sub-folder and file names of `folder`.
  bool List(const std::string& folder, std::vector<std::string>* folders, std::vector<std::string>* files) {
    std::lock_guard<std::mutex> hold(m_lock);
    CameraList* list = nullptr;
    if (gp_list_new(&list) != GP_OK) return false;
    bool ok = true;
    // Copies the names out, sorts them so that the order does not depend on the camera, and
    // empties the list object so that the file listing can reuse it after the folder listing.
    // Without the reset, the folder names would turn up among the files.
    auto take = [&](std::vector<std::string>* out) {
      int count = gp_list_count(list);
      for (int i = 0; i < count; ++i) {
        const char* name = nullptr;
        if (gp_list_get_name(list, i, &name) == GP_OK && name) out->push_back(name);
      }
      std::sort(out->begin(), out->end());
      gp_list_reset(list);
    };
    if (folders) {
      if (gp_camera_folder_list_folders(m_camera, folder.c_str(), list, m_context) < GP_OK) ok = false;
      else take(folders);
    }
    // Skipped when the folders could not be listed. If this second listing is the one that fails,
    // `folders` is already filled, so the output counts only when the method returns true.
    if (ok && files) {
      if (gp_camera_folder_list_files(m_camera, folder.c_str(), list, m_context) < GP_OK) ok = false;
      else take(files);
    }
    gp_list_free(list);
    return ok;
  }

  // The whole file, as the driver filled it: its bytes are handed out in
  // place rather than copied into a second buffer of the file's size.
  bool Get(const std::string& folder, const std::string& name, CameraWholeFile* whole) {
    std::lock_guard<std::mutex> hold(m_lock);
    CameraFile* file = nullptr;
    if (gp_file_new(&file) != GP_OK) return false;
    // The holder owns the file object before the driver fills it, so the failure return below has
    // nothing to free. Whatever `whole` held before is dropped here, even if the read then fails.
    whole->Reset(file);
    if (gp_camera_file_get(m_camera, folder.c_str(), name.c_str(), GP_FILE_TYPE_NORMAL, file, m_context) < GP_OK) {
      return false;
    }
    return whole->Take();
  }

  // The whole file passed to `handler` as the driver reads it, with no
  // buffer of the file's size: the driver's appends reach handler->write.
  // GP_OK, or the driver's error (GP_ERROR_CANCEL when the handler stopped).
  int Stream(const std::string& folder, const std::string& name, CameraFileHandler* handler, void* sink) {
    // Held for the whole transfer, the handler's calls included. The handler must therefore not
    // call back into this session: the mutex is not recursive, and such a call would wait for
    // itself.
    std::lock_guard<std::mutex> hold(m_lock);
    CameraFile* file = nullptr;
    int result = gp_file_new_from_handler(&file, handler, sink);
    if (result < GP_OK) return result;
    result = gp_camera_file_get(m_camera, folder.c_str(), name.c_str(), GP_FILE_TYPE_NORMAL, file, m_context);
    // Drops the file object whether or not the read worked. The handler and the sink belong to the
    // caller and have to outlive this call.
    gp_file_unref(file);
    return result;
  }

  // The file's size; -1 when the camera does not tell.
  std::int64_t Size(const std::string& folder, const std::string& name) {
    std::lock_guard<std::mutex> hold(m_lock);
    CameraFileInfo info;
    std::memset(&info, 0, sizeof(info));
    if (gp_camera_file_get_info(m_camera, folder.c_str(), name.c_str(), &info, m_context) < GP_OK) return -1;
    // The driver marks which fields it filled. Without this test the zeroed size would pass for an
    // empty file, where -1 sends callers to another way of reading.
    if (!(info.file.fields & GP_FILE_INFO_SIZE)) return -1;
    return static_cast<std::int64_t>(info.file.size);
  }

  // Reads up to `size` bytes at `offset`; GP_ERROR_NOT_SUPPORTED when the
  // driver cannot read parts.
  int Read(const std::string& folder, const std::string& name, std::uint64_t offset, std::uint8_t* buffer,
           std::uint64_t* size) {
    // `size` goes in as the number of bytes wanted, which must fit the buffer, and comes back as
    // the number read, which may be smaller.
    std::lock_guard<std::mutex> hold(m_lock);
    return gp_camera_file_read(m_camera, folder.c_str(), name.c_str(), GP_FILE_TYPE_NORMAL, offset,
                               reinterpret_cast<char*>(buffer), size, m_context);
  }

  // The camera's small preview of a picture; false when it has none.
  bool Preview(const std::string& folder, const std::string& name, std::vector<std::uint8_t>* bytes) {
    std::lock_guard<std::mutex> hold(m_lock);
    CameraWholeFile whole;
    CameraFile* file = nullptr;
    if (gp_file_new(&file) != GP_OK) return false;
    whole.Reset(file);
    // A preview of zero bytes counts as none, so that the caller falls back to the picture itself.
    if (gp_camera_file_get(m_camera, folder.c_str(), name.c_str(), GP_FILE_TYPE_PREVIEW, file, m_context) < GP_OK ||
        !whole.Take() || whole.Size() == 0) {
      return false;
    }
    // Copied, because `whole` gives up the driver's memory on return.
    bytes->assign(whole.Data(), whole.Data() + whole.Size());
    return true;
  }

  bool Delete(const std::string& folder, const std::string& name) {
    std::lock_guard<std::mutex> hold(m_lock);
    return gp_camera_file_delete(m_camera, folder.c_str(), name.c_str(), m_context) >= GP_OK;
  }

 private:
  CameraDeviceEntry m_entry;
  Camera* m_camera;
  GPContext* m_context;
  std::mutex m_lock;
};

// Detected and extra cameras open the same way: the model name selects the driver and the port
// path selects the connection, both from the shared tables. *session is written only on success.
HRESULT OpenCameraSession(const CameraDeviceEntry& entry, std::shared_ptr<CCameraSession>* session) {
  GphotoTables* tables = CameraDriverTables();
  if (!tables->abilities || !tables->ports) return WIA_ERROR_OFFLINE;
  int model = gp_abilities_list_lookup_model(tables->abilities, entry.model.c_str());
  int port = gp_port_info_list_lookup_path(tables->ports, entry.port.c_str());
  if (model < 0 || port < 0) return WIA_S_NO_DEVICE_AVAILABLE;
  CameraAbilities abilities;
  GPPortInfo portInfo;
  if (gp_abilities_list_get_abilities(tables->abilities, model, &abilities) < GP_OK ||
      gp_port_info_list_get_info(tables->ports, port, &portInfo) < GP_OK) {
    return WIA_S_NO_DEVICE_AVAILABLE;
  }
  Camera* camera = nullptr;
  // From here to the hand-over below, this function owns the camera and then the context, so an
  // error path has to release them.
  if (gp_camera_new(&camera) < GP_OK) return E_OUTOFMEMORY;
  GPContext* context = gp_context_new();
  // The driver and the port must be set before gp_camera_init, which connects using both. Each
  // step runs only if the one before it succeeded, so `result` keeps the first error.
  int result = gp_camera_set_abilities(camera, abilities);
  if (result >= GP_OK) result = gp_camera_set_port_info(camera, portInfo);
  if (result >= GP_OK) result = gp_camera_init(camera, context);
  if (result < GP_OK) {
    // Only the references are dropped. gp_camera_exit is left to the session's destructor, and a
    // session is made only for a camera that was initialised.
    gp_camera_unref(camera);
    gp_context_unref(context);
    // A camera claimed by another program (a volume monitor) answers busy
    // so that the caller waits it out.
    return result == GP_ERROR_IO_USB_CLAIM || result == GP_ERROR_CAMERA_BUSY ? WIA_ERROR_BUSY : WIA_ERROR_OFFLINE;
  }
  *session = std::make_shared<CCameraSession>(entry, camera, context);
  return S_OK;
}

// ---- objects ---------------------------------------------------------------------------------------

// Reference counting shared by the objects below.
template <class Derived>
class CCameraRefCounted {
 public:
  ULONG AddRefImpl() { return ++m_refs; }
  ULONG ReleaseImpl() {
    // Kept in a local because the object, and m_refs with it, may be gone by the time the count is
    // returned.
    ULONG left = --m_refs;
    // The cast makes delete run Derived's destructor although this base has no virtual one. Those
    // destructors are private, which is why the classes below name this template as a friend.
    if (left == 0) delete static_cast<Derived*>(this);
    return left;
  }

 private:
  // A new object already counts one reference, its creator's. That is why new objects are put into
  // a CComPtr with Attach, which adds none; a plain assignment would leave one reference too many.
  std::atomic<ULONG> m_refs{1};
};

BSTR NewBstr(const std::string& text) { return SysAllocStringFromUtf8(text); }

void SetLongValue(PROPVARIANT* value, LONG number) {
  value->vt = VT_I4;
  value->lVal = number;
}
// The value owns the new string; the receiver frees it by clearing the PROPVARIANT.
void SetStringValue(PROPVARIANT* value, const std::string& text) {
  value->vt = VT_BSTR;
  value->bstrVal = NewBstr(text);
}

// The name and id of a listed device.
class CCameraDeviceInfo final : public IWiaPropertyStorage, public CCameraRefCounted<CCameraDeviceInfo> {
 public:
  explicit CCameraDeviceInfo(CameraDeviceEntry entry) : m_entry(std::move(entry)) {}
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (riid != IID_IUnknown && riid != IID_OF<IWiaPropertyStorage>()) return E_NOINTERFACE;
    *object = static_cast<IWiaPropertyStorage*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return AddRefImpl(); }
  ULONG Release() override { return ReleaseImpl(); }
  // Each value is initialised before its property is looked at, so an unknown one comes back empty
  // instead of holding leftovers. S_FALSE means that none of the requested properties was known,
  // which includes a request for zero of them.
  HRESULT ReadMultiple(ULONG count, const PROPSPEC* specs, PROPVARIANT* values) override {
    if (count && (!specs || !values)) return E_POINTER;
    bool any = false;
    for (ULONG i = 0; i < count; ++i) {
      PropVariantInit(&values[i]);
      if (specs[i].propid == WIA_DIP_DEV_NAME) {
        SetStringValue(&values[i], m_entry.name);
        any = true;
      } else if (specs[i].propid == WIA_DIP_DEV_ID) {
        SetStringValue(&values[i], m_entry.Id());
        any = true;
      }
    }
    return any ? S_OK : S_FALSE;
  }
  // The name and id of a listed device are read-only.
  HRESULT WriteMultiple(ULONG, const PROPSPEC*, const PROPVARIANT*, PROPID) override { return E_ACCESSDENIED; }

 private:
  ~CCameraDeviceInfo() = default;
  friend class CCameraRefCounted<CCameraDeviceInfo>;
  CameraDeviceEntry m_entry;
};

// One enumerator for both kinds of list: Element is IWiaItem when Interface is IEnumWiaItem, and
// IWiaPropertyStorage otherwise. It walks a fixed snapshot and holds a reference to each element,
// so later changes on the camera do not show in it.
template <class Interface>
class CCameraEnum final : public Interface, public CCameraRefCounted<CCameraEnum<Interface>> {
 public:
  using Element = std::conditional_t<std::is_same_v<Interface, IEnumWiaItem>, IWiaItem, IWiaPropertyStorage>;
  explicit CCameraEnum(std::vector<CComPtr<Element>> elements) : m_elements(std::move(elements)) {}
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (riid != IID_IUnknown && riid != IID_OF<Interface>()) return E_NOINTERFACE;
    *object = static_cast<Interface*>(this);
    AddRef();
    return S_OK;
  }
  // `this->` is required: the base depends on the template parameter, so an unqualified name would
  // not be looked up in it.
  ULONG AddRef() override { return this->AddRefImpl(); }
  ULONG Release() override { return this->ReleaseImpl(); }
  // Continues from where the last call ended. With five elements, Next(3) gives three and S_OK, a
  // second Next(3) gives the remaining two and S_FALSE, and a third gives none and S_FALSE until
  // Reset. `fetched` may be null.
  HRESULT Next(ULONG count, Element** out, ULONG* fetched) override {
    if (fetched) *fetched = 0;
    if (count && !out) return E_POINTER;
    ULONG given = 0;
    while (given < count && m_next < m_elements.size()) {
      out[given] = m_elements[m_next++].p;
      // The enumerator keeps its own reference for a later pass, so the caller needs one of its
      // own to release.
      out[given]->AddRef();
      ++given;
    }
    if (fetched) *fetched = given;
    return given == count ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    m_next = 0;
    return S_OK;
  }

 private:
  ~CCameraEnum() = default;
  friend class CCameraRefCounted<CCameraEnum<Interface>>;
  std::vector<CComPtr<Element>> m_elements;
  std::size_t m_next = 0;
};

// A folder (the root is the folder "/") or a picture file of an open camera.
class CCameraItem final : public IWiaItem,
                          public IWiaPropertyStorage,
                          public IWiaDataTransfer,
                          public CCameraRefCounted<CCameraItem> {
 public:
  // The strings decide what the item is: an empty `file` makes it a folder, anything else a
  // picture inside `folder`. Holding the session keeps the camera open for as long as the item
  // lives.
  CCameraItem(std::shared_ptr<CCameraSession> session, std::string folder, std::string file)
      : m_session(std::move(session)), m_folder(std::move(folder)), m_file(std::move(file)) {}

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    // Each interface base carries its own IUnknown, and COM identity requires the same pointer for
    // every IID_IUnknown query, so the IWiaItem one is always given. The data transfer interface
    // is offered by pictures only; a folder answers E_NOINTERFACE.
    if (riid == IID_IUnknown || riid == IID_OF<IWiaItem>()) {
      *object = static_cast<IWiaItem*>(this);
    } else if (riid == IID_OF<IWiaPropertyStorage>()) {
      *object = static_cast<IWiaPropertyStorage*>(this);
    } else if (riid == IID_OF<IWiaDataTransfer>() && IsImage()) {
      *object = static_cast<IWiaDataTransfer*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return AddRefImpl(); }
  ULONG Release() override { return ReleaseImpl(); }

  // IWiaItem
  HRESULT GetItemType(LONG* type) override {
    if (!type) return E_POINTER;
    *type = IsImage() ? WiaItemTypeImage : WiaItemTypeFolder;
    return S_OK;
  }
  HRESULT EnumChildItems(IEnumWiaItem** items) override {
    if (!items) return E_POINTER;
    *items = nullptr;
    if (IsImage()) return E_INVALIDARG;
    // The children come from a fresh listing at each call: pictures first, then sub-folders, each
    // group sorted. Sub-folders are not opened here, only when their own children are asked for,
    // so one call costs one level of the tree.
    std::vector<std::string> folders, files;
    if (!m_session->List(m_folder, &folders, &files)) return WIA_ERROR_OFFLINE;
    std::vector<CComPtr<IWiaItem>> children;
    for (const std::string& file : files) {
      if (!IsPictureFileName(file)) continue;
      CComPtr<IWiaItem> child;
      child.Attach(new CCameraItem(m_session, m_folder, file));
      children.push_back(child);
    }
    for (const std::string& folder : folders) {
      CComPtr<IWiaItem> child;
      child.Attach(new CCameraItem(m_session, JoinFolder(m_folder, folder), std::string()));
      children.push_back(child);
    }
    *items = new CCameraEnum<IEnumWiaItem>(std::move(children));
    return S_OK;
  }
  HRESULT DeleteItem(LONG /*flags*/) override {
    // Folders cannot be deleted through their items.
    if (!IsImage()) return E_INVALIDARG;
    return m_session->Delete(m_folder, m_file) ? S_OK : WIA_ERROR_OFFLINE;
  }
  // The common picture selection over the pictures below this folder, in
  // the order the items list them (files, then sub-folders); S_FALSE when
  // the user cancels, else the chosen pictures in that order.
  HRESULT DeviceDlg(HWND owner, LONG /*flags*/, LONG /*intent*/, IEnumWiaItem** selected) override {
    if (!selected) return E_POINTER;
    *selected = nullptr;
    if (IsImage()) return E_INVALIDARG;
    std::vector<CComPtr<IWiaItem>> pictures;
    PictureSelectionOptions options;
    options.owner = owner;
    options.title = m_session->Entry().name;
    // Fills `pictures` and `options.pictures` in step, so that an index chosen in the dialog names
    // the same picture in both.
    if (!CollectPictures(m_folder, &pictures, &options.pictures, 0)) return WIA_ERROR_OFFLINE;
    if (pictures.empty()) return S_FALSE;
    std::vector<std::size_t> chosen;
    if (!ShowPictureSelectionDialog(options, chosen)) return S_FALSE;
    std::vector<CComPtr<IWiaItem>> picked;
    for (std::size_t index : chosen) {
      // An index outside the list is skipped. The picked entries are the items already made for
      // the dialog, not new ones.
      if (index < pictures.size()) picked.push_back(pictures[index]);
    }
    *selected = new CCameraEnum<IEnumWiaItem>(std::move(picked));
    return S_OK;
  }

  // IWiaPropertyStorage
  HRESULT ReadMultiple(ULONG count, const PROPSPEC* specs, PROPVARIANT* values) override {
    if (count && (!specs || !values)) return E_POINTER;
    bool any = false;
    for (ULONG i = 0; i < count; ++i) {
      PropVariantInit(&values[i]);
      PROPID id = specs[i].propid;
      if (id == WIA_DIP_DEV_NAME) {
        SetStringValue(&values[i], m_session->Entry().name);
      } else if (id == WIA_DIP_DEV_ID) {
        SetStringValue(&values[i], m_session->Entry().Id());
      } else if (id == WIA_DPC_PICTURES_TAKEN && IsRoot()) {
        // No count is kept: each read walks the whole folder tree on the camera, which takes one
        // listing per folder.
        LONG pictures = 0;
        if (!CountPictures(m_folder, &pictures, 0)) return WIA_ERROR_OFFLINE;
        SetLongValue(&values[i], pictures);
      } else if (id == WIA_IPA_FULL_ITEM_NAME) {
        SetStringValue(&values[i], FullItemName());
      } else if (id == WIA_IPA_BUFFER_SIZE && IsImage()) {
        SetLongValue(&values[i], kCameraItemBufferSize);
      } else if (id == WIA_IPA_TYMED && IsImage()) {
        SetLongValue(&values[i], m_tymed);
      } else if (id == WIA_IPA_FORMAT && IsImage()) {
        values[i].vt = VT_CLSID;
        values[i].puuid = new GUID(m_format);
      } else {
        // Passes over the `any` mark below and leaves the value empty. Properties that belong only
        // to pictures, or only to the root, end up here when another kind of item is asked.
        continue;
      }
      any = true;
    }
    return any ? S_OK : S_FALSE;
  }
  HRESULT WriteMultiple(ULONG count, const PROPSPEC* specs, const PROPVARIANT* values, PROPID /*firstId*/) override {
    if (count && (!specs || !values)) return E_POINTER;
    // Only a picture's transfer settings can be written, and each accepts a single value: JPEG for
    // the format and TYMED_CALLBACK for the medium. The first refused property ends the call.
    if (!IsImage()) return E_ACCESSDENIED;
    for (ULONG i = 0; i < count; ++i) {
      if (specs[i].propid == WIA_IPA_FORMAT) {
        if (values[i].vt != VT_CLSID || !values[i].puuid) return E_INVALIDARG;
        if (*values[i].puuid != WiaImgFmt_JPEG) return E_INVALIDARG;  // the only format delivered
        m_format = *values[i].puuid;
      } else if (specs[i].propid == WIA_IPA_TYMED) {
        if (values[i].vt != VT_I4 || values[i].lVal != TYMED_CALLBACK) return E_INVALIDARG;
        m_tymed = values[i].lVal;
      } else {
        return E_ACCESSDENIED;
      }
    }
    return S_OK;
  }

  // IWiaDataTransfer
  HRESULT idtGetBandedData(WIA_DATA_TRANSFER_INFO* info, IWiaDataCallback* callback) override {
    // Sends a header with the total size, then the data in bands, then a termination message. The
    // header needs the size, so the source is settled first: a JPEG whose size the camera tells is
    // read in parts, one without is fetched whole, and other types are fetched whole and
    // converted. If the callback fails or answers S_FALSE, the transfer ends at once with that
    // answer and no termination message.
    if (!info || !callback) return E_POINTER;
    if (!IsImage()) return E_INVALIDARG;
    // A request of 0 takes the default of 65536. With double buffering a band is half the caller's
    // buffer, so 65536 becomes 32768. The `block >= 2` test keeps a size of 1 from turning into 0,
    // with which no data could be sent.
    ULONG block = info->ulBufferSize ? info->ulBufferSize : static_cast<ULONG>(kCameraItemBufferSize);
    if (info->bDoubleBuffer && block >= 2) block /= 2;

    // A picture read whole comes either from the driver's file (JPEG, in
    // place) or from its conversion.
    CameraWholeFile driverFile;
    std::vector<std::uint8_t> converted;
    const std::uint8_t* whole = nullptr;
    std::int64_t size = -1;
    bool byParts = false;
    if (HasJpegName(m_file)) {
      // A size of 0 counts as known, while -1 sends the picture to the whole-file path below.
      size = m_session->Size(m_folder, m_file);
      byParts = size >= 0;
    }
    if (!byParts) {
      if (!m_session->Get(m_folder, m_file, &driverFile)) return WIA_ERROR_OFFLINE;
      if (HasJpegName(m_file)) {
        // A view into driverFile, which therefore has to live, without another Reset, until the
        // last band is sent.
        whole = driverFile.Data();
        size = static_cast<std::int64_t>(driverFile.Size());
      } else {
        converted.assign(driverFile.Data(), driverFile.Data() + driverFile.Size());
        // The bytes are copied by now, so the driver's file is dropped before decoding rather than
        // kept in memory beside the image.
        driverFile.Reset(nullptr);
        if (!ConvertToJpeg(&converted)) return E_FAIL;
        whole = converted.data();
        size = static_cast<std::int64_t>(converted.size());
      }
    }
    // Sizes and offsets travel as LONG, so a larger picture is refused before the header announces
    // it.
    if (size > 0x7FFFFFFF) return E_OUTOFMEMORY;

    WIA_DATA_CALLBACK_HEADER header;
    header.lSize = sizeof(header);
    header.guidFormatID = WiaImgFmt_JPEG;
    header.lBufferSize = static_cast<LONG>(size);
    header.lPageCount = 1;
    HRESULT hr = callback->BandedDataCallback(IT_MSG_DATA_HEADER, 0, 0, 0, sizeof(header), 0, 0,
                                              reinterpret_cast<BYTE*>(&header));
    if (FAILED(hr)) return hr;
    if (hr == S_FALSE) return S_FALSE;

    std::vector<std::uint8_t> buffer(block);
    std::uint64_t offset = 0;
    while (offset < static_cast<std::uint64_t>(size)) {
      // The last band is whatever remains: 150000 bytes in bands of 65536 go out as 65536, 65536
      // and 18928.
      std::uint64_t count = std::min<std::uint64_t>(block, static_cast<std::uint64_t>(size) - offset);
      if (byParts) {
        // `count` comes back as the bytes actually read. After a short read the offset moves on by
        // that much only, and the next turn asks again from there.
        int result = m_session->Read(m_folder, m_file, offset, buffer.data(), &count);
        // Switching is possible only at offset 0. Later on, bands have already been sent and a
        // whole read would repeat them, so the same error is then answered as offline.
        if (result == GP_ERROR_NOT_SUPPORTED && offset == 0) {
          // The driver reads whole files only: its reads become the bands
          // as they arrive.
          return StreamBands(block, static_cast<std::uint64_t>(size), callback);
        }
        if (result < GP_OK) return WIA_ERROR_OFFLINE;
        if (count == 0) break;  // the file shrank
      } else {
        std::memcpy(buffer.data(), whole + offset, count);
      }
      // Computed in 64 bits, since a size near the limit times 100 does not fit in 32. After
      // 131072 of 150000 bytes this gives 87. The size cannot be 0 here, as the loop would not
      // have been entered.
      LONG percent = static_cast<LONG>((offset + count) * 100 / static_cast<std::uint64_t>(size));
      hr = callback->BandedDataCallback(IT_MSG_DATA, 0, percent, static_cast<LONG>(offset), static_cast<LONG>(count),
                                        0, 0, buffer.data());
      if (FAILED(hr)) return hr;
      if (hr == S_FALSE) return S_FALSE;
      offset += count;
    }
    // Also sent for an empty picture, for which the loop does not run at all.
    hr = callback->BandedDataCallback(IT_MSG_TERMINATION, 0, 100, 0, 0, 0, 0, nullptr);
    return FAILED(hr) ? hr : S_OK;
  }

 private:
  ~CCameraItem() = default;
  friend class CCameraRefCounted<CCameraItem>;

  // Collects the driver's appends into bands of `block` bytes for the data
  // callback; the last band is sent by Finish.
  struct BandSink {
    IWiaDataCallback* callback = nullptr;
    // StreamBands gives it the block size once; after that only `filled` tells how much of it
    // counts.
    std::vector<std::uint8_t> band;
    std::size_t filled = 0;
    std::uint64_t offset = 0;  // of the band being filled
    std::uint64_t size = 0;    // announced in the header
    HRESULT hr = S_OK;         // the callback's first failure or S_FALSE

    // Sends what the band holds and starts the next one where it ended. False means stop, with the
    // reason in `hr`. An empty band is not sent and counts as success, so the closing call in
    // StreamBands does nothing when the file ended exactly on a band boundary.
    bool Send() {
      if (filled == 0) return true;
      std::uint64_t end = offset + filled;
      // If the file turns out longer than announced, its own end is the measure, which keeps the
      // percentage from passing 100: with 1000 bytes announced and an end at 1200, the result is
      // 100 and not 120.
      std::uint64_t total = std::max(size, end);
      LONG percent = static_cast<LONG>(total ? end * 100 / total : 100);
      HRESULT result = callback->BandedDataCallback(IT_MSG_DATA, 0, percent, static_cast<LONG>(offset),
                                                    static_cast<LONG>(filled), 0, 0, band.data());
      offset = end;
      filled = 0;
      if (FAILED(result) || result == S_FALSE) {
        hr = result;
        return false;
      }
      return true;
    }
    // Called by the driver with appends of any length, which are cut or joined to fit the bands.
    // With bands of 65536, a first append of 100000 bytes sends one band and leaves 34464 bytes
    // waiting in the next.
    static int Write(void* priv, unsigned char* data, std::uint64_t* length) {
      BandSink* sink = static_cast<BandSink*>(priv);
      // A driver may read on after a refused append: nothing more is sent.
      if (sink->hr != S_OK) return GP_ERROR_CANCEL;
      std::uint64_t left = *length;
      while (left > 0) {
        // Offsets travel as LONG: a file beyond that cannot be told.
        if (sink->offset + sink->filled + left > 0x7FFFFFFFu) {
          sink->hr = E_OUTOFMEMORY;
          return GP_ERROR_NO_MEMORY;
        }
        // There is always room for at least one byte here: a band that fills up is sent below at
        // once, or ends the append, so the loop makes progress on each turn.
        std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(left, sink->band.size() - sink->filled));
        std::memcpy(sink->band.data() + sink->filled, data, take);
        sink->filled += take;
        data += take;
        left -= take;
        if (sink->filled == sink->band.size() && !sink->Send()) return GP_ERROR_CANCEL;
      }
      return GP_OK;
    }
    // The sink passes data on and keeps no file, so nothing can be read back from it.
    static int Read(void*, unsigned char*, std::uint64_t* length) {
      *length = 0;
      return GP_ERROR_NOT_SUPPORTED;
    }
    // Answers with the bytes received so far, sent or still in the band, and not with the
    // announced size.
    static int Size(void* priv, std::uint64_t* size) {
      const BandSink* sink = static_cast<const BandSink*>(priv);
      *size = sink->offset + sink->filled;
      return GP_OK;
    }
  };

  // The data and termination of a JPEG the driver reads whole only, after
  // its header was sent.
  HRESULT StreamBands(ULONG block, std::uint64_t size, IWiaDataCallback* callback) {
    BandSink sink;
    sink.callback = callback;
    sink.band.resize(block);
    sink.size = size;
    // Handler and sink are locals, which is enough because Stream finishes with both before it
    // returns.
    CameraFileHandler handler{};
    handler.size = &BandSink::Size;
    handler.read = &BandSink::Read;
    handler.write = &BandSink::Write;
    int result = m_session->Stream(m_folder, m_file, &handler, &sink);
    // The callback's answer is looked at before the driver's result. A refused band makes the
    // driver fail as well, and testing `result` first would report the user's cancel as a camera
    // that is offline.
    if (sink.hr != S_OK) return FAILED(sink.hr) ? sink.hr : S_FALSE;
    if (result < GP_OK) return WIA_ERROR_OFFLINE;
    // The driver does not say which append is the last, so the partly filled band goes out only
    // after the read has succeeded.
    if (!sink.Send()) return FAILED(sink.hr) ? sink.hr : S_FALSE;
    HRESULT hr = callback->BandedDataCallback(IT_MSG_TERMINATION, 0, 100, 0, 0, 0, 0, nullptr);
    return FAILED(hr) ? hr : S_OK;
  }

  // The empty file name is the only mark of a folder, so a picture item must be given a name.
  bool IsImage() const { return !m_file.empty(); }
  bool IsRoot() const { return m_file.empty() && m_folder == "/"; }

  // The root already ends in a slash: "/" and "DCIM" give "/DCIM", while "/DCIM" and "100TEST"
  // give "/DCIM/100TEST".
  static std::string JoinFolder(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
  }

  // The device id followed by the path with backslashes and without the file's extension:
  // "IMG_1.JPG" in "/DCIM/100TEST" adds "\DCIM\100TEST\IMG_1". The root adds nothing. Slashes are
  // replaced in the path alone, so the id stays as it is.
  std::string FullItemName() const {
    std::string name = m_session->Entry().Id();
    std::string path = m_folder == "/" ? std::string() : m_folder;
    if (IsImage()) path += "/" + StemOf(m_file);
    std::replace(path.begin(), path.end(), '/', '\\');
    return name + path;
  }

  // The picture items below `folder` with their tiles: a name and the
  // camera's preview, else the picture itself when it is small enough.
  bool CollectPictures(const std::string& folder, std::vector<CComPtr<IWiaItem>>* items,
                       std::vector<PictureChoice>* choices, int depth) const {
    // Depth is 0 at the starting folder. Folders more than 32 levels below it are passed over
    // without making the walk fail.
    if (depth > 32) return true;  // a loop in the camera's tree
    std::vector<std::string> folders, files;
    if (!m_session->List(folder, &folders, &files)) return false;
    for (const std::string& file : files) {
      if (!IsPictureFileName(file)) continue;
      CComPtr<IWiaItem> item;
      item.Attach(new CCameraItem(m_session, folder, file));
      // Every picture adds one entry here and one to `choices` below, whatever becomes of its
      // tile. DeviceDlg relies on the two lists matching index for index.
      items->push_back(item);
      PictureChoice choice;
      choice.name = file;
      if (!m_session->Preview(folder, file, &choice.thumbnail)) {
        const std::int64_t size = m_session->Size(folder, file);
        CameraWholeFile whole;
        // The size is asked before fetching, so that a large file is not transferred just for its
        // tile. The limit of 4194304 bytes is inclusive, and an unknown size (-1) leaves the tile
        // blank as well.
        if (size >= 0 && size <= kCameraWholeThumbnailLimit && m_session->Get(folder, file, &whole)) {
          choice.thumbnail.assign(whole.Data(), whole.Data() + whole.Size());
        }
      }
      choices->push_back(std::move(choice));
    }
    for (const std::string& sub : folders) {
      // One folder that cannot be listed ends the whole walk. The lists then hold only what was
      // found up to that point, and DeviceDlg gives up on them.
      if (!CollectPictures(JoinFolder(folder, sub), items, choices, depth + 1)) return false;
    }
    return true;
  }

  // The same walk and name test as CollectPictures, without making items or reading previews. It
  // adds to *pictures instead of setting it, so the first caller has to start it at 0.
  bool CountPictures(const std::string& folder, LONG* pictures, int depth) const {
    if (depth > 32) return true;  // a loop in the camera's tree
    std::vector<std::string> folders, files;
    if (!m_session->List(folder, &folders, &files)) return false;
    for (const std::string& file : files) {
      if (IsPictureFileName(file)) ++*pictures;
    }
    for (const std::string& sub : folders) {
      if (!CountPictures(JoinFolder(folder, sub), pictures, depth + 1)) return false;
    }
    return true;
  }

  // The camera's own conversion of a picture that is not JPEG: decoded by
  // the program's codecs (through a temporary file of its type), encoded at
  // quality 90.
  bool ConvertToJpeg(std::vector<std::uint8_t>* bytes) const {
    // Kept with its dot, such as ".TIF", so that the temporary file bears the type of the picture;
    // it stays empty when the name has none.
    std::string extension;
    std::size_t dot = m_file.rfind('.');
    if (dot != std::string::npos) extension = m_file.substr(dot);
    // The item's address keeps two live items apart and the serial keeps conversions apart, so
    // conversions running at the same time in this process do not write to one file.
    std::string path = GetTempPath() + "camera-convert-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) +
                       "-" + std::to_string(++s_convertSerial) + extension;
    {
      // The inner block closes the stream, so that the bytes are written out before LoadImageFile
      // opens the path.
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
      if (!out) {
        std::remove(path.c_str());
        return false;
      }
    }
    std::unique_ptr<CBaseImage> image = LoadImageFile(path.c_str(), -1, -1, 0, 32, false);
    // Removed before the result is tested, so that a failed decode leaves no file behind either.
    std::remove(path.c_str());
    if (!image) return false;
    std::vector<BYTE> jpeg;
    // A result of zero or less is a failure, and `bytes` then still holds the original picture; it
    // is replaced only once the JPEG is complete.
    if (EncodeJpegToMemory(image.get(), kCameraConvertQuality, &jpeg) <= 0) return false;
    bytes->assign(jpeg.begin(), jpeg.end());
    return true;
  }

  // Shared by all items and atomic, because items may be converting on different threads.
  static std::atomic<unsigned> s_convertSerial;

  std::shared_ptr<CCameraSession> m_session;
  std::string m_folder;  // "/DCIM/100TEST"; "/" for the root
  std::string m_file;    // empty for folders
  GUID m_format = WiaImgFmt_JPEG;
  LONG m_tymed = TYMED_CALLBACK;
};
std::atomic<unsigned> CCameraItem::s_convertSerial{0};

class CCameraDeviceManager final : public IWiaDevMgr, public CCameraRefCounted<CCameraDeviceManager> {
 public:
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (riid != IID_IUnknown && riid != IID_OF<IWiaDevMgr>()) return E_NOINTERFACE;
    *object = static_cast<IWiaDevMgr*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return AddRefImpl(); }
  ULONG Release() override { return ReleaseImpl(); }

  HRESULT EnumDeviceInfo(LONG /*flags*/, IEnumWIA_DEV_INFO** devices) override {
    if (!devices) return E_POINTER;
    std::vector<CComPtr<IWiaPropertyStorage>> storages;
    // Detection runs at each call, so the enumerator shows the cameras present at that moment.
    // With no camera it is empty and the answer is still S_OK.
    for (CameraDeviceEntry& entry : ListCameraDevices()) {
      CComPtr<IWiaPropertyStorage> storage;
      storage.Attach(new CCameraDeviceInfo(std::move(entry)));
      storages.push_back(storage);
    }
    *devices = new CCameraEnum<IEnumWIA_DEV_INFO>(std::move(storages));
    return S_OK;
  }

  HRESULT CreateDevice(BSTR deviceId, IWiaItem** root) override {
    if (!root) return E_POINTER;
    *root = nullptr;
    if (!deviceId) return E_INVALIDARG;
    std::string id = BstrToUtf8(deviceId);
    // The id must match exactly, and the first entry that has it is opened. The session is then
    // held by the root item alone, until that item makes children that share it.
    for (const CameraDeviceEntry& entry : ListCameraDevicesForOpen(id)) {
      if (entry.Id() != id) continue;
      std::shared_ptr<CCameraSession> session;
      HRESULT hr = OpenCameraSession(entry, &session);
      if (FAILED(hr)) return hr;
      *root = new CCameraItem(std::move(session), "/", std::string());
      return S_OK;
    }
    return WIA_S_NO_DEVICE_AVAILABLE;
  }

  HRESULT RegisterEventCallbackInterface(LONG /*flags*/, BSTR deviceId, const GUID* eventGuid,
                                         IWiaEventCallback* callback, IUnknown** registration) override {
    if (!eventGuid || !callback || !registration) return E_POINTER;
    // A null device id becomes an empty string, which registers the callback for every device.
    return RegisterCameraEventCallback(deviceId ? BstrToUtf8(deviceId) : std::string(), *eventGuid, callback,
                                       registration);
  }

 private:
  ~CCameraDeviceManager() = default;
  friend class CCameraRefCounted<CCameraDeviceManager>;

  // Opening by id: an id that names an extra camera needs no detection run.
  static std::vector<CameraDeviceEntry> ListCameraDevicesForOpen(const std::string& id) {
    const char* extra = std::getenv("CORVALA_EXTRA_CAMERAS");
    std::vector<CameraDeviceEntry> extras = ParseExtraCameras(extra ? extra : "");
    for (const CameraDeviceEntry& entry : extras) {
      if (entry.Id() == id) return {entry};
    }
    return ListCameraDevices();
  }
};

// Makes a new manager for each request. The managers hold no state of their own, so separate ones
// behave alike.
class CCameraDeviceManagerFactory final : public IClassFactory, public CCameraRefCounted<CCameraDeviceManagerFactory> {
 public:
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
    *object = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return AddRefImpl(); }
  ULONG Release() override { return ReleaseImpl(); }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    CComPtr<IWiaDevMgr> manager;
    HRESULT hr = CreateCameraDeviceManager(&manager.p);
    if (FAILED(hr)) return hr;
    // QueryInterface adds the caller's reference, and the creation reference goes with `manager`
    // on return. If the interface is not supported, the new object is thus freed here.
    return manager->QueryInterface(riid, object);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

 private:
  ~CCameraDeviceManagerFactory() = default;
  friend class CCameraRefCounted<CCameraDeviceManagerFactory>;
};

}  // namespace

// Reads cameras written as name=model@port and separated by semicolons: "Desk=Some
// Model@usb:001,004" gives the name "Desk", the model "Some Model" and the port "usb:001,004". A
// malformed entry is skipped and the ones after it are still read.
std::vector<CameraDeviceEntry> ParseExtraCameras(const std::string& text) {
  std::vector<CameraDeviceEntry> entries;
  std::size_t start = 0;
  // The last part moves `start` to one past the text's size, which ends the loop. An empty text
  // runs it once, on an empty part that is then dropped.
  while (start <= text.size()) {
    std::size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    std::string part = text.substr(start, end - start);
    std::size_t equals = part.find('=');
    // Looked for only after the first '=', so a name may contain '@'. The model ends at the first
    // '@' after it, and the port takes all the rest.
    std::size_t at = equals == std::string::npos ? std::string::npos : part.find('@', equals + 1);
    // The three comparisons demand a name, a model and a port of at least one character each.
    if (equals != std::string::npos && at != std::string::npos && equals > 0 && at > equals + 1 &&
        at + 1 < part.size()) {
      CameraDeviceEntry entry;
      entry.name = part.substr(0, equals);
      entry.model = part.substr(equals + 1, at - equals - 1);
      entry.port = part.substr(at + 1);
      entries.push_back(std::move(entry));
    }
    start = end + 1;
  }
  return entries;
}

// Detected cameras come first, then those named in the environment. If detection fails, the extra
// ones are still listed.
std::vector<CameraDeviceEntry> ListCameraDevices() {
  std::vector<CameraDeviceEntry> entries;
  CameraList* list = nullptr;
  if (gp_list_new(&list) == GP_OK) {
    GPContext* context = gp_context_new();
    if (gp_camera_autodetect(list, context) >= GP_OK) {
      int count = gp_list_count(list);
      for (int i = 0; i < count; ++i) {
        const char* model = nullptr;
        const char* port = nullptr;
        if (gp_list_get_name(list, i, &model) < GP_OK || gp_list_get_value(list, i, &port) < GP_OK) continue;
        if (!model || !port) continue;
        // Mounted storage is the flash-disk import's.
        if (std::strncmp(port, "disk:", 5) == 0) continue;
        // A detected camera has no name apart from its model, so the model serves as both. The
        // entry keeps copies, since the strings belong to the list freed below.
        entries.push_back(CameraDeviceEntry{model, model, port});
      }
    }
    gp_context_unref(context);
    gp_list_free(list);
  }
  const char* extra = std::getenv("CORVALA_EXTRA_CAMERAS");
  for (CameraDeviceEntry& entry : ParseExtraCameras(extra ? extra : "")) entries.push_back(std::move(entry));
  return entries;
}

HRESULT CreateCameraDeviceManager(IWiaDevMgr** manager) {
  if (!manager) return E_POINTER;
  *manager = new (std::nothrow) CCameraDeviceManager();
  return *manager ? S_OK : E_OUTOFMEMORY;
}

namespace {

// The device manager's class object, registered with the COM runtime for the
// rest of the process and revoked at exit, which releases the runtime's
// reference and with it the factory. It is made after the registration has
// brought up the runtime, so it is destroyed before the runtime is.
struct CameraDeviceManagerRegistration {
  HRESULT result = E_FAIL;
  DWORD cookie = 0;
  CameraDeviceManagerRegistration() {
    CComPtr<IClassFactory> factory;
    // The local reference ends with this constructor; from then on the runtime's reference alone
    // keeps the factory alive.
    factory.Attach(new CCameraDeviceManagerFactory());
    result = CoRegisterClassObject(CLSID_WiaDevMgr, factory, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                   REGCLS_MULTIPLEUSE, &cookie);
  }
  ~CameraDeviceManagerRegistration() {
    // The cookie means something only after a successful registration.
    if (SUCCEEDED(result)) CoRevokeClassObject(cookie);
  }
  CameraDeviceManagerRegistration(const CameraDeviceManagerRegistration&) = delete;
  CameraDeviceManagerRegistration& operator=(const CameraDeviceManagerRegistration&) = delete;
};

}  // namespace

HRESULT EnsureCameraDeviceManagerClass() {
  // Built at the first call, and only once even if several threads arrive together. Later calls
  // return the stored result, so a failed registration is not tried again.
  static const CameraDeviceManagerRegistration registration;
  return registration.result;
}
