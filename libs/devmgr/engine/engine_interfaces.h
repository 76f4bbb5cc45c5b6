#pragma once
// The burning engine's interfaces, with the ids outside programs know
// them by. The device list hands out device objects; a device object
// answers the drive control, busy test, write check, volume reader and
// (for formattable discs) format query; the other objects are made by
// class id through CreateEngineObject.

#include <cstdint>

#include "idl/haskel.h"
#include "platform/com/unknown.h"

// The interfaces keep the slot numbers outside programs call them by
// (QueryInterface is slot 0); the slots between the named methods answer
// E_NOTIMPL.
#define UBS_RESERVED_SLOT(n) \
  virtual HRESULT ReservedSlot##n() { return E_NOTIMPL; }

struct IUbsDevice;

struct IUbsDeviceList : IUnknown {
  UBS_RESERVED_SLOT(3)
  UBS_RESERVED_SLOT(4)
  virtual HRESULT GetDeviceCount(int* count) = 0;
  // The engine's name of the drive; valid while the list lives.
  virtual HRESULT GetDeviceName(int index, const char** name) = 0;
  virtual HRESULT GetDeviceAddress(int index, int* adapter, int* target, int* lun) = 0;
  UBS_RESERVED_SLOT(8)
  virtual HRESULT GetDevice(int index, IUbsDevice** device) = 0;
  virtual HRESULT ShowAboutBox(HWND parent) = 0;
};
constexpr IID IID_IUbsDeviceList = MakeGuid("{CECA6271-427B-418C-8BEF-58CED295F308}");
CORVALA_DECLARE_IID(IUbsDeviceList, IID_IUbsDeviceList);

struct IUbsDevice : IUnknown {
  UBS_RESERVED_SLOT(3)
  virtual HRESULT GetMediaStatus(std::uint32_t* flags, int reserved) = 0;
  UBS_RESERVED_SLOT(5)
  virtual HRESULT GetCapabilities(std::uint32_t* bits) = 0;
  UBS_RESERVED_SLOT(7)
  UBS_RESERVED_SLOT(8)
  UBS_RESERVED_SLOT(9)
  UBS_RESERVED_SLOT(10)
  UBS_RESERVED_SLOT(11)

  // Mode 0 erases the whole disc, 1 the minimal part; flag 1 returns at once.
  virtual HRESULT Erase(int mode, int flag) = 0;
};
constexpr IID IID_IUbsDevice = MakeGuid("{7D1C0A52-3E4B-4C1D-9A6E-2B5F8C3D1E07}");
CORVALA_DECLARE_IID(IUbsDevice, IID_IUbsDevice);

// Commands answer 1 on success and 0 on failure; the sense of the last
// failed command is kept.
struct IUbsDriveControl : IUnknown {
  UBS_RESERVED_SLOT(3)
  UBS_RESERVED_SLOT(4)
  UBS_RESERVED_SLOT(5)
  UBS_RESERVED_SLOT(6)
  virtual int GetSenseKey() = 0;
  virtual int GetAdditionalSense() = 0;
  virtual int GetAdditionalSenseQualifier() = 0;
  UBS_RESERVED_SLOT(10)
  UBS_RESERVED_SLOT(11)
  UBS_RESERVED_SLOT(12)
  UBS_RESERVED_SLOT(13)
  UBS_RESERVED_SLOT(14)
  virtual int ReadDiscInformation(std::uint8_t* buffer, int size) = 0;
  UBS_RESERVED_SLOT(16)
  UBS_RESERVED_SLOT(17)
  UBS_RESERVED_SLOT(18)
  virtual int ReadDvdStructure(std::uint8_t* buffer, int size, int address, int layer, int format) = 0;
  virtual int GetConfiguration(std::uint8_t* buffer, int size, int request, int start) = 0;
  UBS_RESERVED_SLOT(21)
  UBS_RESERVED_SLOT(22)
  UBS_RESERVED_SLOT(23)
  UBS_RESERVED_SLOT(24)
  UBS_RESERVED_SLOT(25)
  UBS_RESERVED_SLOT(26)
  UBS_RESERVED_SLOT(27)
  UBS_RESERVED_SLOT(28)
  UBS_RESERVED_SLOT(29)
  UBS_RESERVED_SLOT(30)
  UBS_RESERVED_SLOT(31)
  UBS_RESERVED_SLOT(32)
  virtual int LoadEject(int eject) = 0;
  UBS_RESERVED_SLOT(34)
  UBS_RESERVED_SLOT(35)
  virtual int TestUnitReady() = 0;
  UBS_RESERVED_SLOT(37)
  virtual int MediumRemoval(int prevent) = 0;
  UBS_RESERVED_SLOT(39)

  // The 128-byte buffer commands of SendCommand may use.
  virtual std::uint8_t* CommandBuffer() = 0;
  virtual HRESULT Acquire() = 0;
  virtual HRESULT ReleaseDrive() = 0;
  // Non-zero when another holder has the drive.
  virtual int InUse() = 0;
  UBS_RESERVED_SLOT(44)
  virtual void SetTimeout(int seconds) = 0;
  UBS_RESERVED_SLOT(46)
  UBS_RESERVED_SLOT(47)
  UBS_RESERVED_SLOT(48)
  UBS_RESERVED_SLOT(49)
  UBS_RESERVED_SLOT(50)

  // direction: 0 none, 8 in, 4 out.
  virtual int SendCommand(int direction, std::uint8_t* buffer, int size, int cdbLength, const std::uint8_t* cdb) = 0;
};
constexpr IID IID_IUbsDriveControl = MakeGuid("{C68476C6-1FF1-4E89-B5DB-A5CD1829EFD1}");
CORVALA_DECLARE_IID(IUbsDriveControl, IID_IUbsDriveControl);

struct IUbsBusyTest : IUnknown {
  virtual HRESULT Claim() = 0;  // S_OK when the drive was free
  virtual HRESULT GiveBack() = 0;
};
constexpr IID IID_IUbsBusyTest = MakeGuid("{5A0E3E2D-DF9C-477B-8283-54F5BFF80438}");
CORVALA_DECLARE_IID(IUbsBusyTest, IID_IUbsBusyTest);

struct IUbsUdfVolume : IUnknown {
  virtual HRESULT MountFirst() = 0;
  virtual HRESULT MountSecond() = 0;
};
constexpr IID IID_IUbsUdfVolume = MakeGuid("{386EA308-F063-48A8-992C-DF40AAD4A946}");
CORVALA_DECLARE_IID(IUbsUdfVolume, IID_IUbsUdfVolume);

struct IUbsWriteCheck : IUnknown {
  // 0 when the disc in the drive can be written now.
  virtual HRESULT Check(int* answer) = 0;
};
constexpr IID IID_IUbsWriteCheck = MakeGuid("{ACF7F608-7F1C-4C12-994B-15F5A51DF3D1}");
CORVALA_DECLARE_IID(IUbsWriteCheck, IID_IUbsWriteCheck);

struct UbsTrackInfo {
  int track = 0;
  int session = 0;
  std::uint32_t start = 0;
  std::uint32_t size = 0;
  std::uint8_t dataMode = 0;
};

struct IUbsVolumeReader : IUnknown {
  // The disc's track count (0 for a disc without tracks).
  virtual HRESULT Open(int reserved, int* tracks) = 0;
  UBS_RESERVED_SLOT(4)
  UBS_RESERVED_SLOT(5)
  UBS_RESERVED_SLOT(6)
  virtual HRESULT ReadTrackInformation(int track, UbsTrackInfo* info) = 0;
  virtual HRESULT SessionStart(std::uint32_t* start) = 0;
  // 2048-byte (raw: 2352-byte) sectors into a buffer of `size` bytes.
  virtual HRESULT ReadSectors(std::uint32_t start, int count, std::uint8_t* buffer, std::size_t size) = 0;
  virtual HRESULT ReadRawSectors(std::uint32_t start, int count, std::uint8_t* buffer, std::size_t size) = 0;
  virtual HRESULT Close() = 0;
};
constexpr IID IID_IUbsVolumeReader = MakeGuid("{57BEAA7D-5B3F-4902-827C-BD46F0BB92DB}");
CORVALA_DECLARE_IID(IUbsVolumeReader, IID_IUbsVolumeReader);

struct IUbsSession : IUnknown {
  UBS_RESERVED_SLOT(3)
  UBS_RESERVED_SLOT(4)
  UBS_RESERVED_SLOT(5)
  UBS_RESERVED_SLOT(6)
  UBS_RESERVED_SLOT(7)
  UBS_RESERVED_SLOT(8)
  UBS_RESERVED_SLOT(9)
  virtual HRESULT GetBlockCount(std::uint32_t* blocks) = 0;
};
constexpr IID IID_IUbsSession = MakeGuid("{0B6E5F14-8C2A-4D9B-A1E3-6F7C2D4B9A18}");
CORVALA_DECLARE_IID(IUbsSession, IID_IUbsSession);

struct IUbsDiscReader : IUnknown {
  // Opens the drive named "E:".
  virtual HRESULT Open(const char* drive, int reserved1, int reserved2) = 0;
  virtual HRESULT GetDiscFlags(std::uint32_t* flags) = 0;
  virtual HRESULT GetSession(IUbsSession** session) = 0;
  virtual HRESULT GetCount(int* count) = 0;
};
constexpr IID IID_IUbsDiscReader = MakeGuid("{65B9F72F-D50A-47F3-A27E-F58A49A4494A}");
CORVALA_DECLARE_IID(IUbsDiscReader, IID_IUbsDiscReader);

struct IUbsRecorderControl : IUnknown {
  UBS_RESERVED_SLOT(3)
  UBS_RESERVED_SLOT(4)
  UBS_RESERVED_SLOT(5)
  UBS_RESERVED_SLOT(6)
  virtual HRESULT SelectDevice(int index) = 0;
  virtual HRESULT EndSelection() = 0;
  UBS_RESERVED_SLOT(9)
  UBS_RESERVED_SLOT(10)
  UBS_RESERVED_SLOT(11)
  UBS_RESERVED_SLOT(12)
  UBS_RESERVED_SLOT(13)
  UBS_RESERVED_SLOT(14)
  UBS_RESERVED_SLOT(15)
  UBS_RESERVED_SLOT(16)
  virtual HRESULT GetDiscKind(int* kind) = 0;
};
constexpr IID IID_IUbsRecorderControl = MakeGuid("{426FCBC3-2983-47B2-96E0-263DF4679EA4}");
CORVALA_DECLARE_IID(IUbsRecorderControl, IID_IUbsRecorderControl);

// A video recorder's view of the selected disc; the engine's own recorder
// control does not offer it.
struct IUbsVrRecorder : IUnknown {
  UBS_RESERVED_SLOT(3)
  UBS_RESERVED_SLOT(4)
  UBS_RESERVED_SLOT(5)
  UBS_RESERVED_SLOT(6)
  UBS_RESERVED_SLOT(7)
  UBS_RESERVED_SLOT(8)
  UBS_RESERVED_SLOT(9)
  UBS_RESERVED_SLOT(10)
  virtual HRESULT GetState(int* a, int* kind, int* b) = 0;
  virtual HRESULT GetBlocks(std::uint32_t* count, std::uint32_t* size) = 0;
  UBS_RESERVED_SLOT(13)
  UBS_RESERVED_SLOT(14)
  UBS_RESERVED_SLOT(15)
  UBS_RESERVED_SLOT(16)
  virtual HRESULT GetCount(int* count) = 0;
  virtual HRESULT GetSizeBytes(std::uint64_t* bytes) = 0;
};
constexpr IID IID_IUbsVrRecorder = MakeGuid("{4484B7EA-E085-4D5F-A204-C1DBBE995EFE}");
CORVALA_DECLARE_IID(IUbsVrRecorder, IID_IUbsVrRecorder);

struct IUbsDeviceClient : IUnknown {
  virtual HRESULT Attach(IUbsDriveControl* drive, IUnknown** attached) = 0;
};
constexpr IID IID_IUbsDeviceClient = MakeGuid("{6F3BB75B-E60E-4778-8E95-D8532DAF930B}");
CORVALA_DECLARE_IID(IUbsDeviceClient, IID_IUbsDeviceClient);

// What an attached device client answers.
struct IUbsAttachedClient : IUnknown {
  virtual HRESULT GetDriveControl(IUbsDriveControl** drive) = 0;
};
constexpr IID IID_IUbsAttachedClient = MakeGuid("{F8D7C6FD-AC0F-4471-B7E1-D669F75443FB}");
CORVALA_DECLARE_IID(IUbsAttachedClient, IID_IUbsAttachedClient);

struct IUbsCapacityQuery : IUnknown {
  UBS_RESERVED_SLOT(3)
  virtual HRESULT Query(std::uint32_t* status, std::uint32_t* freeBlocks, std::uint32_t* total, std::uint32_t* used,
                        std::uint32_t* blockSize, int reserved1, int reserved2) = 0;
};
constexpr IID IID_IUbsCapacityQuery = MakeGuid("{DC899A78-E47B-4FB8-B230-E7BA2973B42F}");
CORVALA_DECLARE_IID(IUbsCapacityQuery, IID_IUbsCapacityQuery);

struct IUbsSpaceQuery : IUnknown {
  virtual HRESULT UsedBlocks(IUbsDevice* device, std::uint32_t* used) = 0;
};
constexpr IID IID_IUbsSpaceQuery = MakeGuid("{4BA4AE6B-4A44-460A-9352-6C887F7CD9A6}");
CORVALA_DECLARE_IID(IUbsSpaceQuery, IID_IUbsSpaceQuery);

struct IUbsFormatQuery : IUnknown {
  UBS_RESERVED_SLOT(3)
  UBS_RESERVED_SLOT(4)
  UBS_RESERVED_SLOT(5)
  UBS_RESERVED_SLOT(6)
  UBS_RESERVED_SLOT(7)
  UBS_RESERVED_SLOT(8)
  UBS_RESERVED_SLOT(9)
  UBS_RESERVED_SLOT(10)
  UBS_RESERVED_SLOT(11)
  UBS_RESERVED_SLOT(12)
  UBS_RESERVED_SLOT(13)
  UBS_RESERVED_SLOT(14)
  UBS_RESERVED_SLOT(15)
  virtual HRESULT Query(std::uint32_t* status, std::uint32_t* freeBlocks, std::uint32_t* current,
                        std::uint32_t* largest) = 0;
};
constexpr IID IID_IUbsFormatQuery = MakeGuid("{16FAA3B2-4BB7-4F6B-BBE7-6931D58F41DF}");
CORVALA_DECLARE_IID(IUbsFormatQuery, IID_IUbsFormatQuery);

struct IUbsLayerQuery : IUnknown {
  virtual HRESULT Layers(IUnknown* format, std::uint32_t* flags) = 0;
};
constexpr IID IID_IUbsLayerQuery = MakeGuid("{4E8EA779-1090-4188-9D35-F7CA3B05E841}");
CORVALA_DECLARE_IID(IUbsLayerQuery, IID_IUbsLayerQuery);
