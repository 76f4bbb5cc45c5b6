#pragma once
// The picture device interfaces the import back end talks to: a device
// manager that lists devices and opens them, item trees with property
// storages, banded data transfer into a caller's callback, and connect /
// disconnect events. The cameras behind them are reached through
// libgphoto2 (camera_device_manager.h); the interfaces keep the shape the
// import code was written for, so it does not know what drives them.
//
// Strings are BSTRs (UTF-16, platform/com/bstr.h). Format and event ids are
// this program's own GUIDs.

#include <cstdint>

#include "platform/com/bstr.h"
#include "platform/com/guid.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"
#include "platform/win/types.h"

// ---- property values -------------------------------------------------------------------------
using PROPID = std::uint32_t;

// A property value: the integer and real kinds of platform/com/variant.h,
// VT_BSTR (owned) and VT_CLSID (an owned GUID). PropVariantClear frees what
// it owns and leaves VT_EMPTY.
struct PROPVARIANT {
  VARTYPE vt = VT_EMPTY;
  union {
    std::int8_t cVal;
    std::uint8_t bVal;
    std::int16_t iVal;
    std::uint16_t uiVal;
    std::int32_t lVal;
    std::uint32_t ulVal;
    std::int32_t intVal;
    std::uint32_t uintVal;
    float fltVal;
    double dblVal;
    BSTR bstrVal;
    GUID* puuid;
  };
  PROPVARIANT() : dblVal(0) {}
};
constexpr VARTYPE VT_CLSID = 72;
HRESULT PropVariantClear(PROPVARIANT* value);
void PropVariantInit(PROPVARIANT* value);

constexpr std::uint32_t PRSPEC_PROPID = 1;
// A property named by its id (the only kind this layer uses).
struct PROPSPEC {
  std::uint32_t ulKind = PRSPEC_PROPID;
  PROPID propid = 0;
};

// ---- property ids and values ------------------------------------------------------------------
constexpr PROPID WIA_DIP_DEV_ID = 2;
constexpr PROPID WIA_DIP_DEV_NAME = 7;
constexpr PROPID WIA_DPC_PICTURES_TAKEN = 2050;
constexpr PROPID WIA_IPA_FIRST = 4098;
constexpr PROPID WIA_IPA_FULL_ITEM_NAME = 4099;
constexpr PROPID WIA_IPA_FORMAT = 4106;
constexpr PROPID WIA_IPA_TYMED = 4108;
constexpr PROPID WIA_IPA_BUFFER_SIZE = 4118;

constexpr LONG TYMED_CALLBACK = 128;
constexpr LONG WIA_DEVINFO_ENUM_LOCAL = 16;
constexpr LONG WIA_DEVICE_DIALOG_USE_COMMON_UI = 4;
constexpr LONG WIA_REGISTER_EVENT_CALLBACK = 1;

// Item type bits.
constexpr LONG WiaItemTypeImage = 0x1;
constexpr LONG WiaItemTypeFolder = 0x4;
constexpr LONG WiaItemTypeHasAttachments = 0x8000;

// Picture formats.
constexpr GUID WiaImgFmt_MEMORYBMP = MakeGuid("{6C1C0F3A-58B0-4E5F-9B6B-0B2C4D3A7E01}");
constexpr GUID WiaImgFmt_BMP = MakeGuid("{6C1C0F3A-58B0-4E5F-9B6B-0B2C4D3A7E02}");
constexpr GUID WiaImgFmt_JPEG = MakeGuid("{6C1C0F3A-58B0-4E5F-9B6B-0B2C4D3A7E03}");
constexpr GUID WiaImgFmt_PNG = MakeGuid("{6C1C0F3A-58B0-4E5F-9B6B-0B2C4D3A7E04}");

// Device events.
constexpr GUID WIA_EVENT_DEVICE_CONNECTED = MakeGuid("{6C1C0F3A-58B0-4E5F-9B6B-0B2C4D3A7E10}");
constexpr GUID WIA_EVENT_DEVICE_DISCONNECTED = MakeGuid("{6C1C0F3A-58B0-4E5F-9B6B-0B2C4D3A7E11}");

// Banded transfer messages.
constexpr LONG IT_MSG_DATA_HEADER = 1;
constexpr LONG IT_MSG_DATA = 2;
constexpr LONG IT_MSG_STATUS = 3;
constexpr LONG IT_MSG_TERMINATION = 4;
constexpr LONG IT_MSG_NEW_PAGE = 5;

// The first block of a banded transfer (IT_MSG_DATA_HEADER's buffer).
struct WIA_DATA_CALLBACK_HEADER {
  LONG lSize = 0;
  GUID guidFormatID{};
  LONG lBufferSize = 0;
  LONG lPageCount = 0;
};

// The transfer request of idtGetBandedData.
struct WIA_DATA_TRANSFER_INFO {
  ULONG ulSize = 0;
  ULONG ulSection = 0;
  ULONG ulBufferSize = 0;
  BOOL bDoubleBuffer = FALSE;
  ULONG ulReserved1 = 0;
  ULONG ulReserved2 = 0;
  ULONG ulReserved3 = 0;
};

// ---- interfaces ---------------------------------------------------------------------------------
struct IWiaPropertyStorage : IUnknown {
  // Fills values[i] for specs[i]; a property the object lacks stays
  // VT_EMPTY. S_FALSE when none was found.
  virtual HRESULT ReadMultiple(ULONG count, const PROPSPEC* specs, PROPVARIANT* values) = 0;
  virtual HRESULT WriteMultiple(ULONG count, const PROPSPEC* specs, const PROPVARIANT* values, PROPID firstId) = 0;
};
CORVALA_DECLARE_IID(IWiaPropertyStorage, MakeGuid("{6C1C0F3A-58B0-4E5F-9B6B-0B2C4D3A7E20}"));

struct IWiaDataCallback : IUnknown {
  virtual HRESULT BandedDataCallback(LONG message, LONG status, LONG percentComplete, LONG offset, LONG length,
                                     LONG reserved, LONG reservedLength, BYTE* buffer) = 0;
};
CORVALA_DECLARE_IID(IWiaDataCallback, MakeGuid("{6C1C0F3A-58B0-4E5F-9B6B-0B2C4D3A7E21}"));

struct IWiaDataTransfer : IUnknown {
  // Header, data blocks of at most info->ulBufferSize bytes, termination.
  virtual HRESULT idtGetBandedData(WIA_DATA_TRANSFER_INFO* info, IWiaDataCallback* callback) = 0;
};
CORVALA_DECLARE_IID(IWiaDataTransfer, MakeGuid("{6C1C0F3A-58B0-4E5F-9B6B-0B2C4D3A7E22}"));

struct IEnumWiaItem;
struct IWiaItem : IUnknown {
  virtual HRESULT GetItemType(LONG* type) = 0;
  virtual HRESULT EnumChildItems(IEnumWiaItem** items) = 0;
  virtual HRESULT DeleteItem(LONG flags) = 0;
  // The device's own picture selection; S_FALSE when cancelled, else the
  // chosen items in `selected`.
  virtual HRESULT DeviceDlg(HWND owner, LONG flags, LONG intent, IEnumWiaItem** selected) = 0;
};
CORVALA_DECLARE_IID(IWiaItem, MakeGuid("{6C1C0F3A-58B0-4E5F-9B6B-0B2C4D3A7E23}"));

struct IEnumWiaItem : IUnknown {
  virtual HRESULT Next(ULONG count, IWiaItem** items, ULONG* fetched) = 0;
  virtual HRESULT Reset() = 0;
};
CORVALA_DECLARE_IID(IEnumWiaItem, MakeGuid("{6C1C0F3A-58B0-4E5F-9B6B-0B2C4D3A7E24}"));

struct IEnumWIA_DEV_INFO : IUnknown {
  virtual HRESULT Next(ULONG count, IWiaPropertyStorage** storages, ULONG* fetched) = 0;
  virtual HRESULT Reset() = 0;
};
CORVALA_DECLARE_IID(IEnumWIA_DEV_INFO, MakeGuid("{6C1C0F3A-58B0-4E5F-9B6B-0B2C4D3A7E25}"));

struct IWiaEventCallback : IUnknown {
  virtual HRESULT ImageEventCallback(const GUID* eventGuid, BSTR eventDescription, BSTR deviceId,
                                     BSTR deviceDescription, DWORD deviceType, BSTR fullItemName, ULONG* eventType,
                                     ULONG reserved) = 0;
};
CORVALA_DECLARE_IID(IWiaEventCallback, MakeGuid("{6C1C0F3A-58B0-4E5F-9B6B-0B2C4D3A7E26}"));

struct IWiaDevMgr : IUnknown {
  virtual HRESULT EnumDeviceInfo(LONG flags, IEnumWIA_DEV_INFO** devices) = 0;
  // The root item of the device; S_OK, or a failure (a busy device answers
  // WIA_ERROR_BUSY).
  virtual HRESULT CreateDevice(BSTR deviceId, IWiaItem** root) = 0;
  // Calls `callback` for `eventGuid` of the device (null: every device)
  // until the registration object is released.
  virtual HRESULT RegisterEventCallbackInterface(LONG flags, BSTR deviceId, const GUID* eventGuid,
                                                 IWiaEventCallback* callback, IUnknown** registration) = 0;
};
CORVALA_DECLARE_IID(IWiaDevMgr, MakeGuid("{6C1C0F3A-58B0-4E5F-9B6B-0B2C4D3A7E27}"));

// The device manager's class (camera_device_manager.h registers it).
constexpr CLSID CLSID_WiaDevMgr = MakeGuid("{6C1C0F3A-58B0-4E5F-9B6B-0B2C4D3A7E30}");

constexpr HRESULT WIA_ERROR_BUSY = static_cast<HRESULT>(0x80210006u);
constexpr HRESULT WIA_ERROR_OFFLINE = static_cast<HRESULT>(0x80210005u);
constexpr HRESULT WIA_S_NO_DEVICE_AVAILABLE = static_cast<HRESULT>(0x80210015u);
