#pragma once
// The camera back end's callback objects: CWiaEventCallback hears of
// devices being connected and tells the owner window, CWiaEventClassFactory
// makes such objects for the event class, and CWiaDataCallback receives the
// banded picture data of a transfer into memory streams.

#include <atomic>
#include <cstdint>
#include <vector>

#include "components/imaging-devices/wia_interfaces.h"
#include "platform/com/com_ptr.h"
#include "platform/com/stream.h"
#include "platform/win/types.h"

// The class id of the program's device event class.
constexpr CLSID CLSID_WiaImportEvents = MakeGuid("{2C25074F-5439-4700-B8D5-105E2AD87462}");

class CWiaEventCallback final : public IWiaEventCallback {
 public:
  explicit CWiaEventCallback(HWND owner);

  HRESULT QueryInterface(REFIID riid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // Registers this object with a device manager (made from CLSID_WiaDevMgr
  // when `manager` is null) for connections, then disconnections; the first
  // failure or 0.
  HRESULT Register(IWiaDevMgr* manager = nullptr);
  // Drops both registrations.
  void ReleaseRegistrations();

  // A connection posts WM_FREE_BUFFER (wParam a MessageText with the device
  // id, lParam 2) to the owner; everything else is ignored. Always S_OK.
  HRESULT ImageEventCallback(const GUID* eventGuid, BSTR eventDescription, BSTR deviceId, BSTR deviceDescription,
                             DWORD deviceType, BSTR fullItemName, ULONG* eventType, ULONG reserved) override;

 private:
  ~CWiaEventCallback();

  HWND m_owner;
  std::atomic<ULONG> m_refs{0};
  CComPtr<IUnknown> m_connected;
  CComPtr<IUnknown> m_disconnected;
};

class CWiaEventClassFactory final : public IClassFactory {
 public:
  explicit CWiaEventClassFactory(HWND owner);

  HRESULT QueryInterface(REFIID riid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  // CLASS_E_NOAGGREGATION with an outer object; else a CWiaEventCallback
  // for the owner window asked for `riid`.
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override;
  HRESULT LockServer(BOOL lock) override;

  int ObjectsMade() const { return m_made; }
  int LockCount() const { return m_locks; }

 private:
  ~CWiaEventClassFactory() = default;

  std::atomic<ULONG> m_refs{0};
  int m_made = 0;
  int m_locks = 0;
  HWND m_owner;
};

// Makes the factory for `owner` and registers it as the class object of
// CLSID_WiaImportEvents; `factory` keeps one reference. False when the
// registration failed (nothing is kept then).
bool RegisterWiaEventClassFactory(HWND owner, CComPtr<IClassFactory>* factory, DWORD* cookie);

// The largest picture the data callback holds (a header may announce any
// size; the memory is had only up to this).
inline constexpr std::uint64_t kWiaDataCallbackLimit = 1000000000ull;

class CWiaDataCallback final : public IWiaDataCallback {
 public:
  // Each finished picture is appended to `streams` (with a reference of
  // its own, rewound) and `count` goes up by one. A picture larger than
  // `limit` bytes fails the transfer (STG_E_MEDIUMFULL).
  CWiaDataCallback(LONG* count, std::vector<CComPtr<IStream>>* streams,
                   std::uint64_t limit = kWiaDataCallbackLimit);

  HRESULT QueryInterface(REFIID riid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  // S_OK, or the failure of a stream operation (E_INVALIDARG for a block
  // that does not fit its buffer or a header that is too short).
  HRESULT BandedDataCallback(LONG message, LONG status, LONG percentComplete, LONG offset, LONG length,
                             LONG reserved, LONG reservedLength, BYTE* buffer) override;

 private:
  ~CWiaDataCallback() = default;
  HRESULT SizeStream(std::uint64_t size);
  HRESULT FinishPicture();

  std::atomic<ULONG> m_refs{0};
  bool m_bitmap = false;
  std::uint32_t m_headerRoom = 0;
  std::uint64_t m_size = 0;
  CComPtr<IStream> m_stream;
  LONG* m_count;
  std::vector<CComPtr<IStream>>* m_streams;
  std::uint64_t m_limit;
};

// The values of a device-independent bitmap header at the start of `data`
// (`size` bytes available); all 0 when it is not one of the 12, 40, 108 or
// 124-byte headers or is cut short. Sizes in 64 bits.
struct WiaBitmapValues {
  std::uint32_t headerSize = 0;
  std::uint64_t rowBytes = 0;
  std::uint64_t colourTable = 0;
  std::uint64_t bitmapSize = 0;
  std::uint64_t bitsOffset = 0;
};
WiaBitmapValues ReadWiaBitmapValues(const std::uint8_t* data, std::uint64_t size);
// Fixes a stored height of 0 from the data size (top-down, negative height
// for the larger headers); false when nothing could be fixed.
bool FixWiaBitmapHeight(std::uint8_t* data, std::uint64_t size);
