// The engine's COM objects over CMmcDrive: the device object (with its
// drive control, busy test, write check, volume reader and format query),
// the device list, the disc reader and its session, the recorder control,
// the device client and the space and layer queries.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "libs/devmgr/engine/engine_interfaces.h"
#include "libs/devmgr/engine/engine_object.h"
#include "libs/devmgr/engine/mmc_engine.h"

// Answered only by the engine's own device objects: objects handed back to
// the engine (a drive control to attach, a device to measure) are checked
// to be its own before their drive is used.
struct IUbsEngineDevice : IUnknown {
  // Hands out a shared pointer, so the drive stays valid after the object that gave it is
  // released; DriveOf relies on this.
  virtual std::shared_ptr<CMmcDrive> OwnDrive() = 0;
};
constexpr IID IID_IUbsEngineDevice = MakeGuid("{3C8E2F61-9A47-4B1D-8E25-7F0A6C9D4B13}");
CORVALA_DECLARE_IID(IUbsEngineDevice, IID_IUbsEngineDevice);

namespace {

// One COM object answers all seven interfaces over one CMmcDrive. Device objects made for the same
// drive share it, so what the drive keeps (its holder, timeout and last sense) is common to them,
// while the command buffer belongs to each object.
class CDeviceObject final : public CEngineObject<CDeviceObject, IUbsDevice, IUbsDriveControl, IUbsBusyTest,
                                                 IUbsWriteCheck, IUbsVolumeReader, IUbsFormatQuery,
                                                 IUbsEngineDevice> {
 public:
  explicit CDeviceObject(std::shared_ptr<CMmcDrive> drive) : m_drive(std::move(drive)) {}

  // Called by CEngineObject::QueryInterface through the derived type, so it hides the base version
  // without being virtual. The drive is asked only when the format query is wanted, and again on
  // each such request; the other interfaces are never refused.
  bool Refuses(REFIID riid) const { return riid == IID_IUbsFormatQuery && !m_drive->Formattable(); }

  // IUbsDevice
  HRESULT GetMediaStatus(std::uint32_t* flags, int) override {
    if (!flags) return E_POINTER;
    HRESULT hr = S_OK;
    *flags = m_drive->MediaStatus(&hr);
    // The flags are stored even when this is a failure code, so callers must test the result
    // before using them.
    return hr;
  }
  HRESULT GetCapabilities(std::uint32_t* bits) override {
    if (!bits) return E_POINTER;
    *bits = m_drive->Capabilities();
    return S_OK;
  }
  HRESULT Erase(int mode, int flag) override { return m_drive->Erase(mode, flag); }

  // IUbsDriveControl
  int GetSenseKey() override { return m_drive->LastSense().key; }
  // Each of the three sense getters asks the drive afresh, so read key, code and qualifier
  // together before sending another command to the same drive.
  int GetAdditionalSense() override { return m_drive->LastSense().asc; }
  int GetAdditionalSenseQualifier() override { return m_drive->LastSense().ascq; }
  int ReadDiscInformation(std::uint8_t* buffer, int size) override {
    const std::uint8_t cdb[10] = {mmc::kReadDiscInformation, 0, 0, 0, 0, 0, 0, 0, Byte(size), 0};
    return In(cdb, 10, buffer, size);
  }
  int ReadDvdStructure(std::uint8_t* buffer, int size, int address, int layer, int format) override {
    // Multi-byte fields go out high byte first: the address in bytes 2 to 5, the length in bytes 8
    // and 9. A size of 2052 (0x0804) becomes 0x08, 0x04.
    std::uint8_t cdb[12] = {mmc::kReadDvdStructure, 0, Byte(address >> 24), Byte(address >> 16), Byte(address >> 8),
                            Byte(address), Byte(layer), Byte(format), Byte(size >> 8), Byte(size), 0, 0};
    return In(cdb, 12, buffer, size);
  }
  int GetConfiguration(std::uint8_t* buffer, int size, int request, int start) override {
    // The request type is byte 1, the first feature wanted bytes 2 and 3, and the buffer length
    // bytes 7 and 8, high byte first. A start of 0x0107 becomes 0x01, 0x07.
    const std::uint8_t cdb[10] = {mmc::kGetConfiguration, Byte(request), Byte(start >> 8), Byte(start), 0, 0, 0,
                                  Byte(size >> 8), Byte(size), 0};
    return In(cdb, 10, buffer, size);
  }
  // The drive control answers 1 for success, the reverse of S_OK being 0, so these results must
  // not be tested with SUCCEEDED or FAILED.
  int LoadEject(int eject) override { return m_drive->LoadEject(eject != 0) ? 1 : 0; }
  int TestUnitReady() override { return m_drive->TestUnitReady() ? 1 : 0; }
  int MediumRemoval(int prevent) override { return m_drive->PreventRemoval(prevent != 0) ? 1 : 0; }
  // The buffer is a member of this object, so the pointer is good only while the caller holds a
  // reference to it.
  std::uint8_t* CommandBuffer() override { return m_commandBuffer; }
  HRESULT Acquire() override { return m_drive->Acquire(); }
  HRESULT ReleaseDrive() override {
    // This is CMmcDrive's own Release, paired with its Acquire, and has nothing to do with the COM
    // reference count. IUbsBusyTest's Claim and GiveBack use the same pair, so both interfaces act
    // on one hold.
    m_drive->Release();
    return S_OK;
  }
  int InUse() override { return m_drive->InUse() ? 1 : 0; }
  void SetTimeout(int seconds) override { m_drive->SetTimeout(seconds); }
  int SendCommand(int direction, std::uint8_t* buffer, int size, int cdbLength, const std::uint8_t* cdb) override {
    // A null buffer is accepted only with size 0, as for a command without data. A refused call
    // sends nothing, so the sense getters say nothing about it.
    if (!cdb || cdbLength <= 0 || cdbLength > 16 || size < 0 || (size > 0 && !buffer)) return 0;
    // Values other than 8 and 4 count as no transfer.
    const MmcDirection dir = direction == 8 ? MmcDirection::In : direction == 4 ? MmcDirection::Out : MmcDirection::None;
    return m_drive->Run(cdb, static_cast<std::size_t>(cdbLength), dir, buffer, static_cast<std::size_t>(size));
  }

  // IUbsBusyTest
  HRESULT Claim() override { return m_drive->Acquire(); }
  HRESULT GiveBack() override {
    m_drive->Release();
    return S_OK;
  }

  // IUbsWriteCheck
  HRESULT Check(int* answer) override {
    if (!answer) return E_POINTER;
    *answer = m_drive->WriteCheck();
    // The result only says that the question was put; whether the disc can be written is in the
    // answer, where 0 means yes.
    return S_OK;
  }

  // IUbsVolumeReader
  HRESULT Open(int, int* tracks) override {
    if (!tracks) return E_POINTER;
    // Open only checks readiness and counts tracks. It stores nothing, so the read methods do not
    // depend on it and Close has nothing to undo.
    if (!m_drive->TestUnitReady()) return E_FAIL;
    *tracks = m_drive->TrackCount();
    return S_OK;
  }
  HRESULT ReadTrackInformation(int track, UbsTrackInfo* info) override {
    if (!info) return E_POINTER;
    const auto t = m_drive->TrackInformation(track);
    // On failure the caller's record is left as it was. On success a data mode of 2 is reported as
    // 0x20 and every other mode as 0.
    if (!t) return E_FAIL;
    // Mode 2 tracks are read raw.
    *info = UbsTrackInfo{t->track, t->session, t->start, t->size, static_cast<std::uint8_t>(t->dataMode == 2 ? 0x20 : 0)};
    return S_OK;
  }
  HRESULT SessionStart(std::uint32_t* start) override {
    if (!start) return E_POINTER;
    *start = 0;
    const auto info = m_drive->DiscInformation();
    if (!info) return E_FAIL;
    // The last session starts where its first track starts. If that track cannot be read, the
    // start stays 0 and the call still succeeds; only unreadable disc information gives E_FAIL.
    if (const auto t = m_drive->TrackInformation(info->firstTrackInLastSession)) *start = t->start;
    return S_OK;
  }
  HRESULT ReadSectors(std::uint32_t start, int count, std::uint8_t* buffer, std::size_t size) override {
    return m_drive->ReadBlocks(start, count, buffer, size) ? S_OK : E_FAIL;
  }
  HRESULT ReadRawSectors(std::uint32_t start, int count, std::uint8_t* buffer, std::size_t size) override {
    return m_drive->ReadRawBlocks(start, count, buffer, size) ? S_OK : E_FAIL;
  }
  HRESULT Close() override { return S_OK; }

  // IUbsFormatQuery
  HRESULT Query(std::uint32_t* status, std::uint32_t* freeBlocks, std::uint32_t* current,
                std::uint32_t* largest) override {
    if (!status || !freeBlocks || !current || !largest) return E_POINTER;
    const auto caps = m_drive->FormatCapacities();
    // Nothing is written to the outputs when the capacities cannot be read. Otherwise the free and
    // current counts both receive the current capacity.
    if (!caps) return E_FAIL;
    *status = caps->currentType == 2 ? 0x10 : 0;
    *freeBlocks = caps->currentBlocks;
    *current = caps->currentBlocks;
    *largest = caps->largestBlocks;
    return S_OK;
  }

  std::shared_ptr<CMmcDrive> OwnDrive() override { return m_drive; }

 private:
  // Keeps the low eight bits, so a shift followed by Byte picks one byte of a number: Byte(0x1234
  // >> 8) is 0x12.
  static std::uint8_t Byte(int v) { return static_cast<std::uint8_t>(v); }
  int In(const std::uint8_t* cdb, std::size_t n, std::uint8_t* buffer, int size) {
    // These commands all expect data, so an empty buffer is refused here, unlike in SendCommand.
    // The test also keeps a negative size from turning into a huge one in the cast below.
    if (!buffer || size <= 0) return 0;
    return m_drive->Run(cdb, n, MmcDirection::In, buffer, static_cast<std::size_t>(size));
  }

  std::shared_ptr<CMmcDrive> m_drive;
  std::uint8_t m_commandBuffer[128] = {};
};

// The drive of one of the engine's own objects, null for any other.
std::shared_ptr<CMmcDrive> DriveOf(IUnknown* object) {
  IUbsEngineDevice* own = nullptr;
  // QueryInterface serves as the type check: an object that does not know this id yields null, and
  // no pointer is cast on trust.
  if (!object || FAILED(object->QueryInterface(IID_IUbsEngineDevice, reinterpret_cast<void**>(&own)))) return nullptr;
  // The drive is copied out before Release, which may delete the object if this was its last
  // reference.
  std::shared_ptr<CMmcDrive> drive = own->OwnDrive();
  own->Release();
  return drive;
}

class CDeviceList final : public CEngineObject<CDeviceList, IUbsDeviceList> {
 public:
  // The drives are listed once, here. The vector does not change afterwards, which keeps indexes
  // steady and the name pointers from GetDeviceName valid for the list's life; seeing new drives
  // takes a new list object.
  CDeviceList() : m_drives(CMmcEngine::Instance().Refresh()) {}

  HRESULT GetDeviceCount(int* count) override {
    if (!count) return E_POINTER;
    *count = static_cast<int>(m_drives.size());
    return S_OK;
  }
  HRESULT GetDeviceName(int index, const char** name) override {
    if (!name) return E_POINTER;
    if (!Valid(index)) return E_FAIL;
    *name = m_drives[static_cast<std::size_t>(index)].name.c_str();
    return S_OK;
  }
  HRESULT GetDeviceAddress(int index, int* adapter, int* target, int* lun) override {
    if (!adapter || !target || !lun) return E_POINTER;
    if (!Valid(index)) return E_FAIL;
    const MmcDriveInfo& info = m_drives[static_cast<std::size_t>(index)].info;
    *adapter = info.adapter;
    *target = info.target;
    *lun = info.lun;
    return S_OK;
  }
  HRESULT GetDevice(int index, IUbsDevice** device) override {
    if (!device) return E_POINTER;
    *device = nullptr;
    if (!Valid(index)) return E_FAIL;
    const auto& drive = m_drives[static_cast<std::size_t>(index)].drive;
    // An entry may have a name and an address but no drive; it is still counted, yet yields no
    // device object.
    if (!drive) return E_FAIL;
    *device = new CDeviceObject(drive);
    // Each call makes a new object whose count starts at 1, and that reference is the caller's to
    // release.
    return S_OK;
  }
  HRESULT ShowAboutBox(HWND) override { return E_NOTIMPL; }

 private:
  bool Valid(int index) const { return index >= 0 && static_cast<std::size_t>(index) < m_drives.size(); }
  std::vector<EngineDrive> m_drives;
};

class CSession final : public CEngineObject<CSession, IUbsSession> {
 public:
  explicit CSession(std::uint32_t blocks) : m_blocks(blocks) {}
  HRESULT GetBlockCount(std::uint32_t* blocks) override {
    if (!blocks) return E_POINTER;
    *blocks = m_blocks;
    return S_OK;
  }

 private:
  std::uint32_t m_blocks;
};

class CDiscReader final : public CEngineObject<CDiscReader, IUbsDiscReader> {
 public:
  HRESULT Open(const char* drive, int, int) override {
    if (!drive || !drive[0]) return E_INVALIDARG;
    // Only the first character matters. The cast keeps characters above 127 from becoming
    // negative. A letter without a drive also drops the one opened before.
    m_drive = CMmcEngine::Instance().DriveByLetter(static_cast<unsigned char>(drive[0]));
    return m_drive ? S_OK : E_FAIL;
  }
  HRESULT GetDiscFlags(std::uint32_t* flags) override {
    if (!flags) return E_POINTER;
    *flags = 0;
    if (!m_drive) return E_FAIL;
    HRESULT hr = S_OK;
    *flags = m_drive->DiscKind(&hr);
    return hr;
  }
  HRESULT GetSession(IUbsSession** session) override {
    if (!session) return E_POINTER;
    *session = nullptr;
    if (!m_drive) return E_FAIL;
    // The capacity names the last block, counted from 0, so the block count is one more: last
    // block 999 gives 1000. An unreadable capacity gives a session of 0 blocks, not an error.
    const auto capacity = m_drive->ReadCapacity();
    *session = new CSession(capacity ? capacity->lastBlock + 1 : 0);
    return S_OK;
  }
  HRESULT GetCount(int* count) override {
    if (!count) return E_POINTER;
    *count = m_drive ? m_drive->TrackCount() : 0;
    return m_drive ? S_OK : E_FAIL;
  }

 private:
  std::shared_ptr<CMmcDrive> m_drive;
};

class CRecorderControl final : public CEngineObject<CRecorderControl, IUbsRecorderControl> {
 public:
  HRESULT SelectDevice(int index) override {
    CMmcEngine& engine = CMmcEngine::Instance();
    // Indexes here are checked against the engine's drives at the time of the call, not a
    // CDeviceList's own copy. An index out of range leaves the earlier selection in place.
    if (index < 0 || index >= engine.DriveCount()) return E_INVALIDARG;
    m_drive = engine.DriveAt(index);
    return m_drive ? S_OK : E_FAIL;
  }
  HRESULT EndSelection() override {
    m_drive.reset();
    return S_OK;
  }
  HRESULT GetDiscKind(int* kind) override {
    if (!kind) return E_POINTER;
    *kind = 0;
    if (!m_drive) return E_FAIL;
    // The kind alone, from the current profile: no file system scan.
    const auto profile = m_drive->CurrentProfile();
    // Profile 0 means the drive has no current profile, so it is treated like a failed read.
    if (!profile || *profile == 0) return E_FAIL;
    *kind = static_cast<int>(KindOfProfile(*profile));
    return S_OK;
  }

 private:
  std::shared_ptr<CMmcDrive> m_drive;
};

class CAttachedClient final : public CEngineObject<CAttachedClient, IUbsAttachedClient, IUbsCapacityQuery> {
 public:
  CAttachedClient(IUbsDriveControl* control, std::shared_ptr<CMmcDrive> drive)
      : m_control(control), m_drive(std::move(drive)) {
    // The control is held by a raw pointer, so this reference is taken by hand and given back in
    // the destructor; GetDriveControl adds a separate one for its caller.
    m_control->AddRef();
  }
  ~CAttachedClient() override { m_control->Release(); }

  HRESULT GetDriveControl(IUbsDriveControl** drive) override {
    if (!drive) return E_POINTER;
    m_control->AddRef();
    *drive = m_control;
    return S_OK;
  }
  // The disc's status, the free blocks of its invisible (or incomplete)
  // track, used + free, the used blocks and the block size.
  HRESULT Query(std::uint32_t* status, std::uint32_t* freeBlocks, std::uint32_t* total, std::uint32_t* used,
                std::uint32_t* blockSize, int, int) override {
    if (!status || !freeBlocks || !total || !used || !blockSize) return E_POINTER;
    const auto info = m_drive->DiscInformation();
    if (!info) return E_FAIL;
    *status = static_cast<std::uint32_t>(info->discStatus);
    *freeBlocks = 0;
    // A complete disc (status 2) has no room left, so its free count stays 0.
    if (info->discStatus != 2) {
      // A blank disc is asked about its first track, at least 1 even if the drive reports 0;
      // otherwise the last track of the last session is asked. If that read fails, free stays 0.
      const int last = info->discStatus == 0 ? std::max(info->firstTrack, 1) : info->lastTrackInLastSession;
      if (const auto t = m_drive->TrackInformation(last)) *freeBlocks = t->freeBlocks;
    }
    const HRESULT hr = m_drive->UsedBlocks(*info, used);
    // Status and free blocks are already written by now, but total and block size are not, so no
    // output should be used after a failure.
    if (FAILED(hr)) return hr;
    // The capacity is needed only for the block size; 2048 stands in when it cannot be read or is
    // zero. With 1000 used and 5000 free blocks the total is 6000.
    const auto capacity = m_drive->ReadCapacity();
    *blockSize = capacity && capacity->blockLength != 0 ? capacity->blockLength : 2048;
    *total = *used + *freeBlocks;
    return S_OK;
  }

 private:
  IUbsDriveControl* m_control;
  std::shared_ptr<CMmcDrive> m_drive;
};

class CDeviceClient final : public CEngineObject<CDeviceClient, IUbsDeviceClient> {
 public:
  HRESULT Attach(IUbsDriveControl* drive, IUnknown** attached) override {
    if (!drive || !attached) return E_POINTER;
    // Only the engine's own drive controls can be attached.
    auto own = DriveOf(drive);
    // The output is left untouched on this path. On success the cast names one of the client's two
    // IUnknown bases, the same one its QueryInterface answers for IUnknown.
    if (!own) return E_INVALIDARG;
    *attached = static_cast<IUbsAttachedClient*>(new CAttachedClient(drive, std::move(own)));
    return S_OK;
  }
};

class CSpaceQuery final : public CEngineObject<CSpaceQuery, IUbsSpaceQuery> {
 public:
  HRESULT UsedBlocks(IUbsDevice* device, std::uint32_t* used) override {
    if (!device || !used) return E_POINTER;
    *used = 0;
    const auto drive = DriveOf(device);
    if (!drive) return E_INVALIDARG;
    // A drive that is in use is not measured; the caller gets this code with a used count of 0.
    if (drive->InUse()) return UBS_E_DRIVE_IN_USE;
    return drive->UsedBlocks(used);
  }
};

class CLayerQuery final : public CEngineObject<CLayerQuery, IUbsLayerQuery> {
 public:
  HRESULT Layers(IUnknown* format, std::uint32_t* flags) override {
    if (!format || !flags) return E_POINTER;
    *flags = 0;
    // Any object of the engine that gives its drive will do here, not just a format query.
    const auto drive = DriveOf(format);
    if (!drive) return E_INVALIDARG;
    const auto physical = drive->PhysicalFormat();
    if (!physical) return E_FAIL;
    // The flag is set for exactly two layers; any other count succeeds with flags 0.
    if (physical->layers == 2) *flags |= UBS_BOOK_TWO_LAYERS;
    return S_OK;
  }
};

template <class T>
HRESULT Hand(T* made, const IID& iid, void** object) {
  const HRESULT hr = made->QueryInterface(iid, object);
  // Drops the reference the object was made with. Its count goes from 1 to 2 in QueryInterface and
  // back to 1, the caller's; if the interface is not offered, it goes from 1 to 0 and the object
  // deletes itself.
  made->Release();
  return hr;
}

}  // namespace

HRESULT CreateEngineObject(const CLSID& clsid, const IID& iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (clsid == CLSID_UbsDeviceList) return Hand(new CDeviceList, iid, object);
  if (clsid == CLSID_UbsDiscReader) return Hand(new CDiscReader, iid, object);
  if (clsid == CLSID_UbsRecorderControl) {
    // A recorder control supplied by the source takes precedence over the engine's own. Hand
    // releases it once, so SourceRecorderControl must return a reference that the caller owns.
    if (IUnknown* scripted = CMmcEngine::Instance().SourceRecorderControl()) return Hand(scripted, iid, object);
    return Hand(new CRecorderControl, iid, object);
  }
  if (clsid == CLSID_UbsDeviceClient) return Hand(new CDeviceClient, iid, object);
  if (clsid == CLSID_UbsSpaceQuery) return Hand(new CSpaceQuery, iid, object);
  if (clsid == CLSID_UbsLayerQuery) return Hand(new CLayerQuery, iid, object);
  return REGDB_E_CLASSNOTREG;
}
