/*
 * Turns what an imaging device reports into window messages and memory streams. The event side
 * posts the id of a newly connected device to the owner window; its object can be made directly or
 * by the class factory that COM calls. The data side is a small state machine: a header message
 * resets it, data messages fill a stream by offset, and a page or termination message closes the
 * picture and appends the stream to the caller's list. Bitmaps get extra work at that close, where
 * the DIB helpers at the top repair a missing height and work out the sizes for a file header. All
 * three COM objects count their own references from 0 and delete themselves when the count returns
 * to 0.
 */
#include "import/devices/wia_callbacks.h"

#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "components/imaging-devices/camera_device_manager.h"
#include "idl/messages.h"
#include "platform/com/com_runtime.h"

namespace {

// The load and store helpers copy bytes instead of casting the pointer, since a DIB placed behind
// 14 bytes of file header room has its 32-bit fields off their natural alignment. Callers check
// that the bytes exist.
std::uint32_t LoadU32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
std::int32_t LoadI32(const std::uint8_t* p) {
  std::int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
std::uint16_t LoadU16(const std::uint8_t* p) {
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
void StoreU32(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }
void StoreI32(std::uint8_t* p, std::int32_t v) { std::memcpy(p, &v, 4); }
void StoreU16(std::uint8_t* p, std::uint16_t v) { std::memcpy(p, &v, 2); }

constexpr std::uint32_t kBitmapCompressionRgb = 0;
constexpr std::uint32_t kBitmapCompressionBitfields = 3;
constexpr std::uint32_t kBitmapFileHeaderBytes = 14;

// The fields of a bitmap header the sizes are made of.
struct WiaBitmapFields {
  // Width and height are 64-bit and signed, so a height of -2147483648 can be negated without
  // overflow.
  std::uint32_t headerSize = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::uint32_t bits = 0;
  std::uint32_t compression = 0;
  std::uint32_t imageSize = 0;
  std::uint32_t coloursUsed = 0;
  std::uint32_t profileData = 0;
  std::uint32_t profileSize = 0;
};

// The header's own size field picks the layout, so 4 bytes are checked first and the full header
// after that. A false result may leave some fields filled in, and callers then ignore them all.
bool ReadWiaBitmapFields(const std::uint8_t* data, std::uint64_t size, WiaBitmapFields* fields) {
  if (!data || size < 4) return false;
  std::uint32_t header = LoadU32(data);
  if (header != 12 && header != 40 && header != 108 && header != 124) return false;
  if (size < header) return false;  // cut short
  fields->headerSize = header;
  // The oldest header has 16-bit unsigned dimensions and no compression, image size or colour
  // count. Those fields stay 0, which reads as uncompressed.
  if (header == 12) {
    fields->width = LoadU16(data + 4);
    fields->height = LoadU16(data + 6);
    fields->bits = LoadU16(data + 10);
  } else {
    fields->width = LoadI32(data + 4);
    fields->height = LoadI32(data + 8);
    fields->bits = LoadU16(data + 14);
    fields->compression = LoadU32(data + 16);
    fields->imageSize = LoadU32(data + 20);
    fields->coloursUsed = LoadU32(data + 32);
    if (header == 124) {
      fields->profileData = LoadU32(data + 112);
      fields->profileSize = LoadU32(data + 116);
    }
  }
  // Height is left out of this check on purpose: 0 is the case FixWiaBitmapHeight repairs, and a
  // negative value means rows stored top first.
  return fields->width > 0 && fields->bits > 0 && fields->bits <= 64;
}

// Table entries take 3 bytes after a 12-byte header and 4 after the others. With 8 bits and no
// stated count that is 256 entries, so 768 or 1024 bytes; above 8 bits there is no table unless
// the header states a count.
std::uint64_t ColourTableBytes(const WiaBitmapFields& f) {
  if (f.headerSize == 12) return f.bits <= 8 ? 3ull << f.bits : 0;
  if (f.coloursUsed) return 4ull * f.coloursUsed;
  return f.bits <= 8 ? 4ull << f.bits : 0;
}

// Three 32-bit masks follow a 40-byte header as 12 extra bytes. The larger headers hold their
// masks inside themselves, so nothing is added for them.
bool HasMasks(const WiaBitmapFields& f) { return f.headerSize == 40 && f.compression == kBitmapCompressionBitfields; }

}  // namespace

// ---- bitmap values ------------------------------------------------------------------------------------

WiaBitmapValues ReadWiaBitmapValues(const std::uint8_t* data, std::uint64_t size) {
  WiaBitmapValues values;
  WiaBitmapFields f;
  if (!ReadWiaBitmapFields(data, size, &f)) return values;
  // Rows are padded to whole 32-bit units. Five pixels of 24 bits are 120 bits; (120 + 31) / 32
  // gives 4 units, so 16 bytes a row.
  std::uint64_t rowBytes = ((static_cast<std::uint64_t>(f.bits) * static_cast<std::uint64_t>(f.width) + 31) / 32) * 4;
  if (rowBytes == 0) return values;  // no rows: not a bitmap
  std::uint64_t table = ColourTableBytes(f);
  std::uint64_t absHeight = static_cast<std::uint64_t>(f.height < 0 ? -f.height : f.height);
  std::uint64_t pixels = 0;
  // A stored image size wins over the computed one, because compressed rows have no fixed length.
  // Compressed data without a stored size counts as 0 pixel bytes here.
  if (f.headerSize == 12) {
    pixels = rowBytes * absHeight;
  } else if (f.imageSize) {
    pixels = f.imageSize;
  } else if (f.compression == kBitmapCompressionRgb || f.compression == kBitmapCompressionBitfields) {
    pixels = absHeight * rowBytes;
  }
  std::uint64_t sum = f.headerSize + table + pixels + (HasMasks(f) ? 12 : 0);
  values.headerSize = f.headerSize;
  values.rowBytes = rowBytes;
  values.colourTable = table;
  values.bitsOffset = f.headerSize + table + (HasMasks(f) ? 12 : 0);
  if (f.headerSize == 124) {
    // A profile that starts beyond the pixels stretches the total to its own end: a sum of 1124
    // with the profile at 2000 and 500 bytes long gives 2500.
    values.bitmapSize = std::max<std::uint64_t>(sum, f.profileData) + f.profileSize;
    if (sum >= f.profileData) values.bitsOffset += f.profileSize;
  } else {
    values.bitmapSize = sum;
  }
  return values;
}

// Works backwards from the bytes present to the number of rows. A height other than 0 returns
// false with the data untouched, so false does not by itself mean a bad bitmap.
bool FixWiaBitmapHeight(std::uint8_t* data, std::uint64_t size) {
  WiaBitmapFields f;
  if (!ReadWiaBitmapFields(data, size, &f) || f.height != 0) return false;
  WiaBitmapValues values = ReadWiaBitmapValues(data, size);
  if (values.rowBytes == 0) return false;
  // This header's height is an unsigned 16-bit field, so it cannot carry the top-down sign and
  // more than 65535 rows are refused.
  if (f.headerSize == 12) {
    std::uint64_t before = 12 + values.colourTable;
    if (size < before) return false;
    std::uint64_t height = (size - before) / values.rowBytes;
    if (height > 0xFFFF) return false;
    StoreU16(data + 6, static_cast<std::uint16_t>(height));
    return true;
  }
  std::uint64_t imageSize = f.imageSize;
  // A stored image size is believed; without one, all that follows the headers, table, masks and
  // profile counts as pixels. With a 40-byte header, 200 bytes of data and 16-byte rows, that is
  // 160 bytes and 10 rows, stored as -10.
  if (imageSize == 0) {
    std::uint64_t before = f.headerSize + values.colourTable + (HasMasks(f) ? 12 : 0) +
                           (f.headerSize == 124 ? f.profileSize : 0);
    if (size < before) return false;
    imageSize = size - before;
    if (imageSize > std::numeric_limits<std::uint32_t>::max()) return false;
    StoreU32(data + 20, static_cast<std::uint32_t>(imageSize));
  }
  std::uint64_t height = imageSize / values.rowBytes;
  if (height > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return false;
  // Rows arrive top first: the height is stored negative.
  StoreI32(data + 8, -static_cast<std::int32_t>(height));
  return true;
}

// ---- event callback -----------------------------------------------------------------------------------

CWiaEventCallback::CWiaEventCallback(HWND owner) : m_owner(owner) {}

CWiaEventCallback::~CWiaEventCallback() = default;

// Clears the result before the interface check, so a refused caller gets a null pointer, and adds
// the reference that the caller must release.
HRESULT CWiaEventCallback::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (riid != IID_IUnknown && riid != IID_OF<IWiaEventCallback>()) return E_NOINTERFACE;
  *object = static_cast<IWiaEventCallback*>(this);
  AddRef();
  return S_OK;
}

ULONG CWiaEventCallback::AddRef() { return ++m_refs; }

// The count is copied to a local because the object, and m_refs with it, is gone by the time the
// value is returned.
ULONG CWiaEventCallback::Release() {
  ULONG left = --m_refs;
  if (left == 0) {
    ReleaseRegistrations();
    delete this;
  }
  return left;
}

HRESULT CWiaEventCallback::Register(IWiaDevMgr* manager) {
  CComPtr<IWiaDevMgr> devices(manager);
  if (!devices) {
    // The class must be available before CoCreateInstance asks for it. The result is not looked at
    // here; the creation below reports a failure.
    EnsureCameraDeviceManagerClass();
    HRESULT hr = CoCreateInstance(CLSID_WiaDevMgr, nullptr,
                                  CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
                                  IID_OF<IWiaDevMgr>(), reinterpret_cast<void**>(&devices.p));
    if (FAILED(hr)) return hr;
  }
  HRESULT hr = devices->RegisterEventCallbackInterface(WIA_REGISTER_EVENT_CALLBACK, nullptr,
                                                       &WIA_EVENT_DEVICE_CONNECTED, this, &m_connected.p);
  if (FAILED(hr)) return hr;
  // If this second registration fails, the first stays in m_connected until ReleaseRegistrations
  // drops it.
  hr = devices->RegisterEventCallbackInterface(WIA_REGISTER_EVENT_CALLBACK, nullptr, &WIA_EVENT_DEVICE_DISCONNECTED,
                                               this, &m_disconnected.p);
  return FAILED(hr) ? hr : S_OK;
}

void CWiaEventCallback::ReleaseRegistrations() {
  // The registrations hold references on this object: dropping them may
  // end it, so they are taken out of the members first.
  CComPtr<IUnknown> connected(std::move(m_connected));
  CComPtr<IUnknown> disconnected(std::move(m_disconnected));
  // The references are released when the two locals go out of scope, after the last use of a
  // member. Code added here must keep that order, as the object may not outlive the release.
  m_connected = nullptr;
  m_disconnected = nullptr;
}

HRESULT CWiaEventCallback::ImageEventCallback(const GUID* eventGuid, BSTR, BSTR deviceId, BSTR, DWORD, BSTR, ULONG*,
                                              ULONG) {
  if (eventGuid && *eventGuid == WIA_EVENT_DEVICE_CONNECTED) {
    // The message is posted, so it is handled after this call has returned. The id therefore
    // travels in a heap object handed over with the message.
    auto text = std::make_unique<MessageText>();
    text->text = BstrToUtf8(deviceId);
    PostWParamPayloadMessage(m_owner, WM_FREE_BUFFER, std::move(text), 2);
  }
  return S_OK;
}

// ---- class factory ------------------------------------------------------------------------------------

CWiaEventClassFactory::CWiaEventClassFactory(HWND owner) : m_owner(owner) {}

HRESULT CWiaEventClassFactory::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
  *object = static_cast<IClassFactory*>(this);
  AddRef();
  return S_OK;
}

ULONG CWiaEventClassFactory::AddRef() { return ++m_refs; }

ULONG CWiaEventClassFactory::Release() {
  ULONG left = --m_refs;
  if (left == 0) delete this;
  return left;
}

// Holds a temporary reference around QueryInterface: the count goes 0, 1, 2 and back to 1, which
// is the caller's. A refused interface goes 0, 1, 0 and deletes the object. Failed calls do not
// raise m_made.
HRESULT CWiaEventClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  CWiaEventCallback* callback = new (std::nothrow) CWiaEventCallback(m_owner);
  if (!callback) return E_OUTOFMEMORY;
  callback->AddRef();
  HRESULT hr = callback->QueryInterface(riid, object);
  callback->Release();  // on failure this ends the new object
  if (FAILED(hr)) return hr;
  ++m_made;
  return S_OK;
}

// Locks are just counted for LockCount; they do not affect the lifetime of this object.
HRESULT CWiaEventClassFactory::LockServer(BOOL lock) {
  m_locks += lock ? 1 : -1;
  return S_OK;
}

// Writes both outputs after the registration has succeeded, so a failure leaves the caller's
// variables as they were. The cookie is what CoRevokeClassObject needs to end the registration.
bool RegisterWiaEventClassFactory(HWND owner, CComPtr<IClassFactory>* factory, DWORD* cookie) {
  if (!factory || !cookie) return false;
  CComPtr<IClassFactory> made(new (std::nothrow) CWiaEventClassFactory(owner));
  if (!made) return false;
  DWORD registered = 0;
  if (FAILED(CoRegisterClassObject(CLSID_WiaImportEvents, made, CLSCTX_LOCAL_SERVER, REGCLS_SINGLEUSE, &registered))) {
    return false;
  }
  *factory = made;
  *cookie = registered;
  return true;
}

// ---- data callback ------------------------------------------------------------------------------------

CWiaDataCallback::CWiaDataCallback(LONG* count, std::vector<CComPtr<IStream>>* streams, std::uint64_t limit)
    : m_count(count), m_streams(streams), m_limit(limit) {}

HRESULT CWiaDataCallback::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (riid != IID_IUnknown && riid != IID_OF<IWiaDataCallback>()) return E_NOINTERFACE;
  *object = static_cast<IWiaDataCallback*>(this);
  AddRef();
  return S_OK;
}

ULONG CWiaDataCallback::AddRef() { return ++m_refs; }

ULONG CWiaDataCallback::Release() {
  ULONG left = --m_refs;
  if (left == 0) delete this;
  return left;
}

// Creates the stream on first use and sets its length, keeping m_size in step so that the data
// messages can tell whether a band still fits.
HRESULT CWiaDataCallback::SizeStream(std::uint64_t size) {
  bool made = false;
  if (!m_stream) {
    HRESULT hr = CreateMemoryStream(&m_stream.p, m_limit);
    if (FAILED(hr)) return hr;
    made = true;
  }
  HRESULT hr = m_stream->SetSize(size);
  if (FAILED(hr)) {
    // A stream made by this very call is dropped again, or FinishPicture would hand out an empty
    // picture. One that already held data stays.
    if (made) m_stream = nullptr;  // no picture was started
    return hr;
  }
  m_size = size;
  return S_OK;
}

// Closes the current picture. Without a stream it does nothing, so a termination message right
// after a page message does not add a second picture.
HRESULT CWiaDataCallback::FinishPicture() {
  if (!m_stream) return S_OK;
  if (m_bitmap) {
    CComPtr<IMemoryStreamBlock> block;
    // The header is patched in place through the stream's memory block. If the block is not to be
    // had, the picture is passed on as it arrived.
    if (SUCCEEDED(m_stream->QueryInterface(IID_OF<IMemoryStreamBlock>(), reinterpret_cast<void**>(&block.p))) &&
        block->Size() >= m_headerRoom) {
      std::uint8_t* data = block->Data() + m_headerRoom;
      std::uint64_t size = block->Size() - m_headerRoom;
      FixWiaBitmapHeight(data, size);
      if (m_headerRoom == kBitmapFileHeaderBytes) {
        WiaBitmapValues values = ReadWiaBitmapValues(data, size);
        std::uint8_t* file = block->Data();
        // Both values count from the start of the file: a 200-byte DIB with its pixels at 40 gives
        // a size of 214 and an offset of 54. An unreadable header leaves both at 0.
        std::uint64_t fileSize = values.bitmapSize ? values.bitmapSize + kBitmapFileHeaderBytes : 0;
        std::uint64_t offset = values.headerSize ? values.bitsOffset + kBitmapFileHeaderBytes : 0;
        file[0] = 'B';
        file[1] = 'M';
        StoreU32(file + 2, static_cast<std::uint32_t>(std::min<std::uint64_t>(fileSize, 0xFFFFFFFFu)));
        StoreU16(file + 6, 0);
        StoreU16(file + 8, 0);
        StoreU32(file + 10, static_cast<std::uint32_t>(std::min<std::uint64_t>(offset, 0xFFFFFFFFu)));
      }
    }
  }
  // Taken out of the member before the steps that can fail, so the next picture starts clean
  // whatever happens below.
  CComPtr<IStream> stream(std::move(m_stream));
  m_stream = nullptr;
  m_size = 0;
  // The last write left the position behind its data; readers expect to start at the beginning.
  HRESULT hr = stream->Seek(0, STREAM_SEEK_SET, nullptr);
  if (FAILED(hr)) return hr;
  if (m_streams) {
    try {
      m_streams->push_back(stream);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }
  // Counted after the append, so a picture that could not be stored is not counted.
  if (m_count) ++*m_count;
  return S_OK;
}

HRESULT CWiaDataCallback::BandedDataCallback(LONG message, LONG, LONG, LONG offset, LONG length, LONG, LONG,
                                             BYTE* buffer) {
  switch (message) {
    case IT_MSG_DATA_HEADER: {
      if (!buffer || length < static_cast<LONG>(sizeof(WIA_DATA_CALLBACK_HEADER))) return E_INVALIDARG;
      WIA_DATA_CALLBACK_HEADER header;
      std::memcpy(&header, buffer, sizeof(header));
      // A header in the middle of a picture starts the next one afresh.
      m_stream = nullptr;
      m_size = 0;
      // Both bitmap formats get the height repair, but just the memory format arrives without a
      // file header and needs 14 bytes reserved in front.
      m_bitmap = header.guidFormatID == WiaImgFmt_MEMORYBMP || header.guidFormatID == WiaImgFmt_BMP;
      m_headerRoom = header.guidFormatID == WiaImgFmt_MEMORYBMP ? kBitmapFileHeaderBytes : 0;
      // A size of 0 or less means the device did not announce one. The stream is then made when
      // the first data arrives.
      if (header.lBufferSize > 0) return SizeStream(static_cast<std::uint64_t>(header.lBufferSize) + m_headerRoom);
      return S_OK;
    }
    case IT_MSG_DATA: {
      if (offset < 0 || length < 0 || (length > 0 && !buffer)) return E_INVALIDARG;
      // An unannounced bitmap is sized from its own header in the first band, which spares growing
      // the stream band by band. An unreadable header gives 0, and the check below grows the
      // stream instead.
      if (!m_stream && offset == 0 && m_bitmap) {
        WiaBitmapValues values = ReadWiaBitmapValues(buffer, static_cast<std::uint64_t>(length));
        HRESULT hr = SizeStream(values.bitmapSize + m_headerRoom);
        if (FAILED(hr)) return hr;
      }
      // Widened to 64 bits before adding, so large offsets cannot wrap. Offset 65536, length 4096
      // and 14 bytes of room end at 69646.
      std::uint64_t end = static_cast<std::uint64_t>(offset) + static_cast<std::uint64_t>(length) + m_headerRoom;
      if (!m_stream || end > m_size) {
        HRESULT hr = SizeStream(std::max(end, m_size));
        if (FAILED(hr)) return hr;
      }
      // Bands are placed by their offset, not by arrival, and are shifted past the reserved header
      // room.
      HRESULT hr = m_stream->Seek(static_cast<std::int64_t>(offset) + m_headerRoom, STREAM_SEEK_SET, nullptr);
      if (FAILED(hr)) return hr;
      return m_stream->Write(buffer, static_cast<ULONG>(length), nullptr);
    }
    case IT_MSG_TERMINATION:
    case IT_MSG_NEW_PAGE:
      return FinishPicture();
    default:
      return S_OK;
  }
}
