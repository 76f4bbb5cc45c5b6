#pragma once
// The device library haskel.so: its C exports, the records they fill, and
// the ids and bits of the burning engine behind them. Outside programs
// load the library and call the exports; C++ callers may also use the
// engine's interfaces (libs/devmgr/engine/engine_interfaces.h) on the
// objects ubsGetDeviceInterface and ubsGetDeviceClient hand out.

#include <cstddef>
#include <cstdint>

#include "platform/com/unknown.h"

// ---- records ------------------------------------------------------------------------------------

// One drive of the device table, in the engine's order.
struct ubsDeviceRecord {
  std::int32_t driveLetter;   // the letter of an engine name "<E:> ...", else 0
  std::int32_t hostAdapter;   // SCSI address
  std::int32_t target;
  std::int32_t lun;
  std::int32_t reserved;      // 0
  std::uint32_t capabilities;  // UBS_CAP_* bits
};
static_assert(sizeof(ubsDeviceRecord) == 24, "a device record is 24 bytes");

// The disc record of ubsGetInfo. Bytes 0-3 and 12-15 are never written.
struct ubsDiscInfoRecord {
  std::uint8_t unused0[4];
  std::int32_t count;     // +4
  std::int32_t flags;     // +8 disc kind and file systems (UBS_DISC_*)
  std::uint8_t unused12[4];
  double capacityKB;      // +16
  double recordedKB;      // +24
};
static_assert(sizeof(ubsDiscInfoRecord) == 32, "the disc record is 32 bytes");
static_assert(offsetof(ubsDiscInfoRecord, count) == 4 && offsetof(ubsDiscInfoRecord, flags) == 8 &&
                  offsetof(ubsDiscInfoRecord, capacityKB) == 16 && offsetof(ubsDiscInfoRecord, recordedKB) == 24,
              "the disc record keeps its offsets");

// ---- engine bits --------------------------------------------------------------------------------

// Drive capabilities, from the drive's profile list (GET CONFIGURATION).
constexpr std::uint32_t UBS_CAP_DVD_ROM = 0x2000;         // profile 0x10
constexpr std::uint32_t UBS_CAP_CD_R = 0x01000000;        // 0x09
constexpr std::uint32_t UBS_CAP_CD_RW = 0x02000000;       // 0x0A
constexpr std::uint32_t UBS_CAP_DVD_R = 0x04000000;       // 0x11
constexpr std::uint32_t UBS_CAP_DVD_RW = 0x08000000;      // 0x13, 0x14
constexpr std::uint32_t UBS_CAP_DVD_PLUS_R = 0x10000000;  // 0x1B
constexpr std::uint32_t UBS_CAP_DVD_PLUS_RW = 0x20000000; // 0x1A
constexpr std::uint32_t UBS_CAP_DVD_RAM = 0x40000000;     // 0x12
constexpr std::uint32_t UBS_CAP_DVD_PLUS_R_DL = 0x80000000u;  // 0x2B

// Media status of the device object (before the disc-flag adjustments).
constexpr std::uint32_t UBS_MEDIA_WRITABLE = 0x1;
constexpr std::uint32_t UBS_MEDIA_DVD = 0x4;
constexpr std::uint32_t UBS_MEDIA_BLANK = 0x8;
constexpr std::uint32_t UBS_MEDIA_COMPLETE = 0x10;
constexpr std::uint32_t UBS_MEDIA_APPENDABLE = 0x40;
constexpr std::uint32_t UBS_MEDIA_ERASABLE = 0x400;
constexpr std::uint32_t UBS_MEDIA_WRITE_ONCE = 0x8000;
constexpr std::uint32_t UBS_MEDIA_NO_MEDIUM = 0x40000;
constexpr std::uint32_t UBS_MEDIA_NOT_READY = 0x80000;

// Disc kind of the disc reader (low nibble) and its file systems.
constexpr std::uint32_t UBS_DISC_CD_ROM = 1;
constexpr std::uint32_t UBS_DISC_CD_RECORDABLE = 2;
constexpr std::uint32_t UBS_DISC_DVD_ROM = 3;
constexpr std::uint32_t UBS_DISC_DVD_RECORDABLE = 4;
constexpr std::uint32_t UBS_DISC_ISO9660 = 0x100;
constexpr std::uint32_t UBS_DISC_UDF = 0x200;
constexpr std::uint32_t UBS_DISC_AUDIO = 0x8000;

// Book type bits of ubsGetDiscInfoWithBookType.
constexpr std::uint32_t UBS_BOOK_TWO_LAYERS = 0x10000000;
constexpr std::uint32_t UBS_BOOK_120MM = 0x20000000;

// The engine's answer for a drive that cannot be used at this moment.
constexpr HRESULT UBS_E_DRIVE_IN_USE = static_cast<HRESULT>(0x80041454u);

// ---- class ids ----------------------------------------------------------------------------------

constexpr CLSID CLSID_UbsDeviceList = MakeGuid("{4281B857-D41F-4165-B9E6-BE3DD5B24109}");
constexpr CLSID CLSID_UbsDiscReader = MakeGuid("{039CD332-FB27-4F71-93D2-DB6610BB84D3}");
constexpr CLSID CLSID_UbsRecorderControl = MakeGuid("{F0672315-67B5-4B0F-8ED4-7FFCF7BF09A9}");
constexpr CLSID CLSID_UbsDeviceClient = MakeGuid("{9A2436EA-F658-4AC2-8ACB-73072EDD59D1}");
constexpr CLSID CLSID_UbsSpaceQuery = MakeGuid("{1AE1A301-659C-4A2E-84EA-2529A94DA67B}");
constexpr CLSID CLSID_UbsLayerQuery = MakeGuid("{D960A3E9-FF13-46B3-8A8A-2F6F6F9D1FFD}");

// ---- C exports ----------------------------------------------------------------------------------

extern "C" {
HRESULT ubsInitDevice();
void ubsReleaseDevice();
int ubsGetTotalDevice();
int ubsGetDeviceNum(unsigned kind);
std::uint32_t ubsGetDeviceCap(int index);
BOOL ubsGetDeviceName(int index, char* buffer, int size);
BOOL ubsGetDeviceAddr(int index, int* adapter, int* target, int* lun, int* reserved);
int ubsGetDriveLetter(int index);
int ubsGetDeviceIndex(int letter);
int ubsGetDiscInfo(int index);
HRESULT ubsGetDiscInfoEx(int index, int* flags);
HRESULT ubsGetDiscInfoWithBookType(int index, int* flags, int* bookType);
HRESULT ubsGetInfo(int index, ubsDiscInfoRecord* out);
BOOL ubsGetDiscSpaceInfo(int index, int* capacity, int* freeBlocks, int* used, int* blockSize);
HRESULT ubsEraseDisc(int letter, int mode, int flag);
HRESULT ubsEject(int letter, int mode);
HRESULT ubsAutoEject(int letter);
bool ubsWaitForReady(int letter, int seconds, bool ignoreEmpty);
BOOL ubsIsDeviceBusy(int letter);
HRESULT ubsMountUDF(int letter, bool second);
HRESULT ubsGetDeviceInterface(int letter, IUnknown** device);
HRESULT ubsGetDeviceClient(int letter, IUnknown** client);
HRESULT ubsInitVRControl();
void ubsReleaseVRControl();
HRESULT ubsShowEngineAboutBox(HWND parent);
HRESULT ubsGetEngineDllPath(const GUID* clsid, char* out);
BOOL ubsDisableQXVUDF(int letter);
BOOL ubsEnableQXVUDF(int letter);
int ubsGetQXVUDFStatus(int letter);
bool ubsIsQXVUDEnable(int letter);
}
