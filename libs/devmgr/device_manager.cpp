/*
 * Keeps a table of the drives the engine reports and answers questions about them by index or by
 * drive letter. InitDevice has to run first: it fills m_list, m_table and m_counters, which the
 * lookups read and ReleaseDevice empties. m_mutex guards this shared state; methods such as Eject
 * and WaitForReady hold it only while they look up the device, then talk to the drive through
 * their own reference. Drive commands go between Acquire and ReleaseDrive on the device's control
 * interface. Info also needs the recorder that InitVrControl stores.
 */
#include "libs/devmgr/device_manager.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <thread>

#include "libs/devmgr/engine/mmc_engine.h"
#include "libs/devmgr/engine/mmc_replies.h"
#include "platform/registry/registry.h"
#include "platform/win/clock.h"

namespace {

// Entry c is the mask counted in m_counters[c], so the order ties the two arrays together. Masks
// overlap: a device with 0x1000000 counts under 0xFF000000, 0x3000000 and 0x1000000.
constexpr std::array<std::uint32_t, 12> kCounterBits = {0x2000,    0xFF000000u, 0x3000000,  0xFC000000u,
                                                        0x1000000, 0x2000000,   0x4000000,  0x8000000,
                                                        0x10000000, 0x20000000, 0x80000000u, 0x40000000};

// Creates an engine object and gives its one reference to out. Attach adds no reference of its
// own, so nothing has to be released here, and out is null after a failure.
template <class T>
HRESULT Make(const CLSID& clsid, CComPtr<T>& out) {
  out = nullptr;
  T* made = nullptr;
  const HRESULT hr = CreateEngineObject(clsid, IID_OF<T>(), reinterpret_cast<void**>(&made));
  if (SUCCEEDED(hr)) out.Attach(made);
  return hr;
}

// The same ownership rule as Make, for another interface of an existing object; from must not be
// null.
template <class T, class From>
HRESULT Ask(From* from, CComPtr<T>& out) {
  out = nullptr;
  T* got = nullptr;
  const HRESULT hr = from->QueryInterface(IID_OF<T>(), reinterpret_cast<void**>(&got));
  if (SUCCEEDED(hr)) out.Attach(got);
  return hr;
}

// Folds only a to z, whatever the locale, and returns other values unchanged, so callers check the
// range afterwards.
int Upper(int letter) { return letter >= 'a' && letter <= 'z' ? letter - ('a' - 'A') : letter; }

using HostPumpFn = BOOL (*)();

std::uint32_t Be32(const std::uint8_t* p) { return mmc::Be32(p); }

}  // namespace

CDeviceManager& CDeviceManager::Instance() {
  static CDeviceManager manager;
  return manager;
}

CDeviceManager::CDeviceManager() = default;

CDeviceManager::~CDeviceManager() {
  std::lock_guard lock(m_mutex);
  m_recorder = nullptr;
  ReleaseLocked();
}

// The caller must hold m_mutex. m_recorder is left alone, so a recorder set by InitVrControl
// outlives a new InitDevice.
void CDeviceManager::ReleaseLocked() {
  m_table.clear();
  m_list = nullptr;
  m_count = 0;
  m_counters.fill(0);
}

HRESULT CDeviceManager::InitDevice() {
  std::lock_guard lock(m_mutex);
  ReleaseLocked();
  CComPtr<IUbsDeviceList> list;
  HRESULT hr = Make(CLSID_UbsDeviceList, list);
  if (FAILED(hr) || !list) return hr;
  m_list = list;
  int count = 0;
  hr = m_list->GetDeviceCount(&count);
  if (FAILED(hr)) return hr;
  if (count < 0) count = 0;
  // The table gets its full size before any device is read, so a device that fails keeps its index
  // with an empty record and the later ones do not shift.
  m_table.assign(static_cast<std::size_t>(count), ubsDeviceRecord{});
  m_count = count;
  for (int i = 0; i < count; ++i) {
    IUbsDevice* device = nullptr;
    const HRESULT got = m_list->GetDevice(i, &device);
    if (FAILED(got)) {
      if (device) device->Release();
      hr = got;
      continue;
    }
    ubsDeviceRecord& record = m_table[static_cast<std::size_t>(i)];
    // From here hr follows the device being handled, so the method returns the result of the last
    // one.
    hr = device->GetCapabilities(&record.capabilities);
    const char* name = nullptr;
    // The drive letter is the character after a leading '<': a name that begins "<D" gives 'D'. A
    // name of another form leaves the record's letter as it was initialised.
    if (SUCCEEDED(m_list->GetDeviceName(i, &name)) && name && name[0] == '<') {
      record.driveLetter = static_cast<signed char>(name[1]);
    }
    m_list->GetDeviceAddress(i, &record.hostAdapter, &record.target, &record.lun);
    for (std::size_t c = 0; c < kCounterBits.size(); ++c) {
      // Any shared bit is enough, so one device can raise several counters.
      if (record.capabilities & kCounterBits[c]) ++m_counters[c];
    }
    device->Release();
  }
  return hr;
}

void CDeviceManager::ReleaseDevice() {
  std::lock_guard lock(m_mutex);
  ReleaseLocked();
}

int CDeviceManager::TotalDevice() {
  std::lock_guard lock(m_mutex);
  return m_count;
}

// A mask listed in kCounterBits is answered from the counters made by InitDevice; any other is
// counted over the table. Both ways count a device that shares at least one bit with kind.
int CDeviceManager::DeviceNum(unsigned kind) {
  std::lock_guard lock(m_mutex);
  for (std::size_t c = 0; c < kCounterBits.size(); ++c) {
    if (kind == kCounterBits[c]) return m_counters[c];
  }
  int n = 0;
  for (const ubsDeviceRecord& r : m_table) {
    if (r.capabilities & kind) ++n;
  }
  return n;
}

std::uint32_t CDeviceManager::DeviceCap(int index) {
  std::lock_guard lock(m_mutex);
  if (index < 0 || index >= m_count) return 0;
  return m_table[static_cast<std::size_t>(index)].capabilities;
}

BOOL CDeviceManager::DeviceName(int index, char* buffer, int size) {
  if (!buffer) return FALSE;
  std::lock_guard lock(m_mutex);
  if (size <= 0) return FALSE;
  // Cleared before the index is checked, so a failed lookup leaves an empty string and not old
  // text.
  buffer[0] = 0;
  if (index < 0 || index >= m_count || !m_list) return FALSE;
  const char* name = nullptr;
  if (FAILED(m_list->GetDeviceName(index, &name)) || !name) return FALSE;
  // One byte is kept for the terminator: with size 4 a ten-character name is cut to three
  // characters and still succeeds.
  const std::size_t n = std::min(std::strlen(name), static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, name, n);
  buffer[n] = 0;
  return TRUE;
}

BOOL CDeviceManager::DeviceAddr(int index, int* adapter, int* target, int* lun, int* reserved) {
  std::lock_guard lock(m_mutex);
  if (index < 0 || index >= m_count) return FALSE;
  const ubsDeviceRecord& r = m_table[static_cast<std::size_t>(index)];
  if (adapter) *adapter = r.hostAdapter;
  if (target) *target = r.target;
  if (lun) *lun = r.lun;
  if (reserved) *reserved = 0;
  return TRUE;
}

int CDeviceManager::DriveLetter(int index) {
  std::lock_guard lock(m_mutex);
  if (index < 0 || index >= m_count) return 0;
  return m_table[static_cast<std::size_t>(index)].driveLetter;
}

int CDeviceManager::DeviceIndex(int letter) {
  letter = Upper(letter);
  if (letter < 'A' || letter > 'Z') return -1;
  std::lock_guard lock(m_mutex);
  for (int i = 0; i < m_count; ++i) {
    if (m_table[static_cast<std::size_t>(i)].driveLetter == letter) return i;
  }
  return -1;
}

// On success the caller owns the reference in *device and must release it. E_NOINTERFACE means
// there is no device list, E_FAIL an index outside the table.
HRESULT CDeviceManager::DeviceByIndex(int index, IUbsDevice** device) {
  *device = nullptr;
  std::lock_guard lock(m_mutex);
  if (!m_list) return E_NOINTERFACE;
  if (index < 0 || index >= m_count) return E_FAIL;
  return m_list->GetDevice(index, device);
}

HRESULT CDeviceManager::DeviceByLetter(int letter, IUbsDevice** device) {
  *device = nullptr;
  letter = Upper(letter);
  if (letter < 'A' || letter > 'Z') return E_INVALIDARG;
  std::lock_guard lock(m_mutex);
  if (!m_list || m_count <= 0) return E_FAIL;
  for (int i = 0; i < m_count; ++i) {
    const char* name = nullptr;
    // Compares with the names the list gives now, not with the letters stored in m_table, and
    // ignores case on both sides.
    if (SUCCEEDED(m_list->GetDeviceName(i, &name)) && name && name[0] == '<' && Upper(name[1]) == letter) {
      return m_list->GetDevice(i, device);
    }
  }
  return E_INVALIDARG;
}

// Takes the drive's media status and adjusts some bits for the caller. For example, a status of
// 0x48 gains 2, then 0x80 because bit 8 is set, then 1 because bit 0x10 is clear, and comes out as
// 0xCB.
HRESULT CDeviceManager::DiscInfoEx(int index, int* flags) {
  CComPtr<IUbsDevice> device;
  if (FAILED(DeviceByIndex(index, &device)) || !device) {
    if (flags) *flags = 0;
    return E_NOINTERFACE;
  }
  std::uint32_t f = 0;
  const HRESULT hr = device->GetMediaStatus(&f, 0);
  if ((f & 0x448) == 0) {
    if ((f & 0x8000) && (f & 0x10)) f |= 0x20;
  } else if (f & 0xC0000) {
    f &= ~1u;
  } else {
    if (f & 0x48) f |= 2;
    bool writable = (f & 0x10) == 0;
    if (!writable) {
      CComPtr<IUbsWriteCheck> check;
      // Starts as "no": a device without the check interface counts as not writable, and only an
      // answer of 0 makes it writable.
      int answer = 1;
      if (SUCCEEDED(Ask(device.p, check))) check->Check(&answer);
      writable = answer == 0;
    }
    if (f & 8) f |= 0x80;
    if (writable) f |= 1;
    else f &= ~1u;
  }
  // Applies after every branch above, so with either bit of 0xC0000 set the bits 0x1000, 0x80,
  // 0x20 and 2 are removed, including any just added.
  if (f & 0xC0000) f &= ~0x10A2u;
  if (flags) *flags = static_cast<int>(f);
  return hr;
}

// Works out a type value from the drive's replies, by the DVD structure when the status has the
// DVD bit and otherwise by disc information and configuration. *type stays 0 unless the whole
// sequence succeeds.
HRESULT CDeviceManager::DiscType(IUbsDevice* device, int* type) {
  *type = 0;
  if (!device) return E_NOINTERFACE;
  CComPtr<IUbsDriveControl> control;
  HRESULT hr = Ask(device, control);
  if (FAILED(hr)) return hr;
  if (control->InUse()) return UBS_E_DRIVE_IN_USE;
  std::uint32_t status = 0;
  hr = device->GetMediaStatus(&status, 0);
  // A status of 0 ends the call with the drive's own result and type 0, before the drive is
  // acquired.
  if (FAILED(hr) || status == 0) return hr;
  const HRESULT acquired = control->Acquire();
  if (FAILED(acquired)) return acquired;
  // Failures after Acquire are noted here and not returned at once, so each path reaches
  // ReleaseDrive.
  bool failed = false;
  std::uint8_t buffer[100];
  std::uint32_t t = 0;
  if (status & UBS_MEDIA_DVD) {
    if (control->ReadDvdStructure(buffer, sizeof(buffer), 0, 0, 0) == 1) {
      // Fields the reply's own length does not cover (bounded by the
      // buffer) are not read.
      const std::uint32_t length = mmc::Be16(buffer);
      // The length field does not count its own two bytes. A length of 5 covers 7 bytes, which is
      // just enough to read buffer[6].
      const std::size_t extent = std::min<std::size_t>(std::size_t{length} + 2, sizeof(buffer));
      if (extent > 6) {
        // Tests bits 5 and 6 of the byte for the value 1: 0x20 passes, 0x40 gives 2 and does not.
        if (((buffer[6] >> 5) & 0x03) == 1) t |= UBS_BOOK_TWO_LAYERS;
        if (buffer[5] < 16) t |= UBS_BOOK_120MM;
      }
      if (length > 4 && extent > 4 && buffer[4] < 240) {
        // The high four bits choose the flag: 0xA1 gives 10 and so 0x100000.
        switch (buffer[4] >> 4) {
          case 0: t |= 0x10000; break;
          case 1: t |= 0x20000; break;
          case 2: t |= 0x40000; break;
          case 3: t |= 0x80000; break;
          case 9: t |= 0x200000; break;
          case 10: t |= 0x100000; break;
          case 14: t |= 0x400000; break;
          default: break;
        }
      }
    } else {
      failed = true;
    }
  } else if (control->ReadDiscInformation(buffer, sizeof(buffer)) == 1) {
    const std::size_t extent = std::min<std::size_t>(std::size_t{mmc::Be16(buffer)} + 2, sizeof(buffer));
    // This bit settles the type as 4, and the configuration is not asked for.
    if (extent > 2 && (buffer[2] & 0x10)) {
      t = 4;
    } else if (control->GetConfiguration(buffer, sizeof(buffer), 0, 0) == 1) {
      const std::uint32_t length = Be32(buffer);
      // This reply starts with a four-byte length that does not count itself. The profile is in
      // bytes 6 and 7, so at least 8 bytes must be covered.
      const std::size_t reach = std::min<std::size_t>(std::size_t{length} + 4, sizeof(buffer));
      if (length >= 5 && reach >= 8) {
        const std::uint32_t profile = mmc::Be16(buffer + 6);
        t = profile == 8 ? 1 : profile == 9 ? 2 : 0;
      }
    } else {
      failed = true;
    }
  } else {
    failed = true;
  }
  control->ReleaseDrive();
  if (failed) return E_FAIL;
  *type = static_cast<int>(t);
  return acquired;
}

HRESULT CDeviceManager::DiscInfoWithBookType(int index, int* flags, int* bookType) {
  int type = 0;
  HRESULT hr = DiscInfoEx(index, flags);
  if (SUCCEEDED(hr)) {
    CComPtr<IUbsDevice> device;
    DeviceByIndex(index, &device);
    // If the device lookup failed, the pointer is null and DiscType answers E_NOINTERFACE with
    // type 0.
    hr = DiscType(device, &type);
  }
  if (bookType) *bookType = type;
  return hr;
}

// Gathers a disc summary from two sources: the disc reader for flags and blocks, and the stored
// recorder for discs it can describe itself. Without a recorder the call stops with E_POINTER, but
// the flags read so far are still handed out.
HRESULT CDeviceManager::Info(int index, ubsDiscInfoRecord* out) {
  if (!out) return E_POINTER;
  int count = 0;
  std::uint32_t flags = 0;
  double capacity = 0.0;
  double recorded = 0.0;
  // Each exit after the null check goes through here, so the record is filled even on failure,
  // with whatever is known by then.
  const auto write = [&](HRESULT hr) {
    out->count = count;
    out->flags = static_cast<std::int32_t>(flags);
    out->capacityKB = capacity;
    out->recordedKB = recorded;
    return hr;
  };
  int letter = 0;
  {
    std::lock_guard lock(m_mutex);
    if (index < 0 || index >= m_count) return write(E_INVALIDARG);
    letter = m_table[static_cast<std::size_t>(index)].driveLetter;
  }
  CComPtr<IUbsDiscReader> reader;
  HRESULT hr = Make(CLSID_UbsDiscReader, reader);
  if (FAILED(hr)) return write(hr);
  const char name[3] = {static_cast<char>(letter), ':', 0};
  hr = reader->Open(name, 0, 0);
  if (FAILED(hr)) return write(hr);
  hr = reader->GetDiscFlags(&flags);
  CComPtr<IUbsRecorderControl> recorder;
  {
    std::lock_guard lock(m_mutex);
    // The copy holds its own reference, so the recorder stays alive if ReleaseVrControl runs while
    // this method still uses it.
    recorder = m_recorder;
  }
  if (!recorder) return write(E_POINTER);
  // The selection stays open while kind, state and sizes are read; both branches below close it
  // with EndSelection.
  recorder->SelectDevice(index);
  int kind = 0;
  recorder->GetDiscKind(&kind);
  int a = 0, b = 0;
  CComPtr<IUbsVrRecorder> vr;
  if (SUCCEEDED(Ask(recorder.p, vr))) {
    int k = kind;
    vr->GetState(&a, &k, &b);
    kind = k;
  }
  bool capacityGiven = false;
  if (vr && kind == 5 && a != 0x20 && a != 0x21 && a != 0x22 && (b == 3 || b == 4)) {
    vr->GetCount(&count);
    std::uint64_t bytes = 0;
    if (SUCCEEDED(vr->GetSizeBytes(&bytes))) {
      recorded = static_cast<double>(bytes) * (1.0 / 1024.0);
      std::uint32_t n = 0, s = 0;
      // The division comes first and is in whole KB: n = 1000 blocks of s = 2048 bytes give 2 *
      // 1000 = 2000.
      if (SUCCEEDED(vr->GetBlocks(&n, &s))) capacity = static_cast<double>(s / 1024u) * n;
      capacityGiven = true;
    }
    flags |= 5;
    recorder->EndSelection();
  } else {
    recorder->EndSelection();
    const std::uint32_t low = flags & 0x0F;
    if (low >= 1 && low <= 4) {
      if (b == 1) {
        hr = reader->GetCount(&count);
        if (FAILED(hr)) return write(hr);
      } else {
        count = 0;
        std::uint32_t replaced = flags & 0x8000;
        // Keeps just the lowest set bit from 0x100 to 0x4000, or else bit 0x8000 if it was set.
        // Flags of 0x8301 become 0x100, and 0x8001 becomes 0x8000.
        for (std::uint32_t bit = 0x100; bit <= 0x4000; bit <<= 1) {
          if (flags & bit) {
            replaced = bit;
            break;
          }
        }
        flags = replaced;
      }
    }
  }
  CComPtr<IUbsSession> session;
  hr = reader->GetSession(&session);
  if (FAILED(hr)) return write(hr);
  if (!capacityGiven) {
    std::uint32_t blocks = 0;
    hr = session->GetBlockCount(&blocks);
    // The result is in KB and a block counts as 2 KB, so 1000 blocks give 2000.
    capacity = 2.0 * blocks;
  }
  return write(hr);
}

// Reads 16 sectors from sector 16 of the last session and takes the block count from the ISO 9660
// volume data found there. *used is left alone when no count is found, and *blockSize changes only
// for raw sectors, so the caller sets both beforehand.
HRESULT CDeviceManager::IsoUsedBlocks(IUbsDevice* device, std::uint32_t* used, int* blockSize) {
  CComPtr<IUbsVolumeReader> reader;
  HRESULT hr = Ask(device, reader);
  if (FAILED(hr)) return hr;
  int tracks = 0;
  hr = reader->Open(0, &tracks);
  if (FAILED(hr)) {
    // Close is skipped when the drive is in use by another, here and at the end.
    if (hr != UBS_E_DRIVE_IN_USE) reader->Close();
    return hr;
  }
  std::vector<std::uint8_t> sectors;
  std::size_t userOffset = 0;
  if (tracks > 0) {
    UbsTrackInfo last;
    // Without information on the last track, the session start reported by the reader takes the
    // place of the track's start.
    if (FAILED(reader->ReadTrackInformation(tracks, &last))) {
      std::uint32_t start = 0;
      reader->SessionStart(&start);
      sectors.assign(16 * 2048, 0);
      hr = reader->ReadSectors(start + 16, 16, sectors.data(), sectors.size());
    } else {
      const bool raw = last.dataMode == 0x20;
      if (raw) *blockSize = 2352;
      UbsTrackInfo first = last;
      // Steps back to the first track of the last session. With tracks 1 to 4 in sessions 1, 1, 2,
      // 2 it accepts track 3, stops at track 2 and reads from the start of track 3.
      for (int t = tracks - 1; t >= 1; --t) {
        UbsTrackInfo before;
        if (FAILED(reader->ReadTrackInformation(t, &before)) || before.session != first.session) break;
        first = before;
      }
      if (raw) {
        sectors.assign(16 * 2352, 0);
        userOffset = 24;  // sync, header and sub-header of a mode 2 form 1 sector
        hr = reader->ReadRawSectors(first.start + 16, 16, sectors.data(), sectors.size());
      } else {
        sectors.assign(16 * 2048, 0);
        hr = reader->ReadSectors(first.start + 16, 16, sectors.data(), sectors.size());
      }
    }
    if (SUCCEEDED(hr) && sectors.size() > userOffset) {
      if (const auto blocks = mmc::Iso9660VolumeBlocks(sectors.data() + userOffset, 2048)) *used = *blocks;
    }
  }
  if (hr != UBS_E_DRIVE_IN_USE) reader->Close();
  return hr;
}

// Reports capacity, free and used space in blocks. Null outputs also steer the work: the used
// count is sought only for freeOut or usedOut, and without capacityOut and freeOut the method
// stops after it.
HRESULT CDeviceManager::DiscSpaceInfo(int index, int* capacityOut, int* freeOut, int* usedOut, int* blockSizeOut) {
  if (capacityOut) *capacityOut = 0;
  if (freeOut) *freeOut = 0;
  if (usedOut) *usedOut = 0;
  if (blockSizeOut) *blockSizeOut = 2048;
  {
    std::lock_guard lock(m_mutex);
    if (!m_list || index < 0 || index >= m_count) return E_INVALIDARG;
  }
  std::int64_t capacity = 0, freeBlocks = 0;
  std::uint32_t used = 0;
  int blockSize = 2048;
  HRESULT hr = S_OK;
  // The drive's counts are 32 bits unsigned; past what the answer's int
  // holds (a damaged reply: no disc has 2^31 blocks) they read as the
  // largest, never as a negative count.
  const auto count = [](std::int64_t blocks) {
    return static_cast<int>(std::clamp<std::int64_t>(blocks, 0, std::numeric_limits<int>::max()));
  };
  // Writes the values known so far on each exit from here on, so a failing call can still leave
  // partial figures.
  const auto finish = [&](HRESULT result) {
    if (blockSizeOut) *blockSizeOut = blockSize;
    if (capacityOut) *capacityOut = count(capacity);
    if (usedOut) *usedOut = count(used);
    if (freeOut) *freeOut = count(freeBlocks);
    return result;
  };
  CComPtr<IUbsDevice> device;
  hr = DeviceByIndex(index, &device);
  if (FAILED(hr) || !device) return finish(FAILED(hr) ? hr : E_FAIL);
  int type = 0;
  // The result is not needed: after a failure type stays 0 and the two-layer sizes below do not
  // apply.
  DiscType(device, &type);
  if (freeOut || usedOut) {
    CComPtr<IUbsSpaceQuery> space;
    hr = Make(CLSID_UbsSpaceQuery, space);
    if (FAILED(hr)) return finish(hr);
    hr = space->UsedBlocks(device, &used);
    // Another failure than a drive in use leads to a second try through the ISO volume. The count
    // is reset first so that no partial answer remains.
    if (FAILED(hr) && hr != UBS_E_DRIVE_IN_USE) {
      used = 0;
      hr = IsoUsedBlocks(device, &used, &blockSize);
    }
  }
  if (!capacityOut && !freeOut) return finish(hr);
  bool capacityKnown = false;
  CComPtr<IUbsFormatQuery> format;
  if (SUCCEEDED(Ask(device.p, format))) {
    std::uint32_t status = 0, formatFree = 0, c = 0, d = 0;
    hr = format->Query(&status, &formatFree, &c, &d);
    if (FAILED(hr)) return finish(hr);
    CComPtr<IUbsLayerQuery> layers;
    std::uint32_t l = 0;
    if (SUCCEEDED(Make(CLSID_UbsLayerQuery, layers))) layers->Layers(format, &l);
    // The fourth value of the query is the capacity when status bit 0x10 is set or the layer query
    // reports two layers; otherwise it is the third.
    capacity = (status & 0x10) || (l & UBS_BOOK_TWO_LAYERS) ? d : c;
    freeBlocks = formatFree;
    capacityKnown = true;
  }
  int flags = 0;
  hr = DiscInfoEx(index, &flags);
  if (FAILED(hr)) return finish(hr);
  // The client query is skipped when the capacity is known and free space is not wanted, or used
  // is nonzero, or a flag in 0x649 is set. A known capacity with used 0, flags 0 and freeOut given
  // still goes through it.
  if (!(capacityKnown && (!freeOut || used != 0 || (flags & 0x649)))) {
    CComPtr<IUbsDeviceClient> client;
    hr = Make(CLSID_UbsDeviceClient, client);
    if (FAILED(hr)) return finish(hr);
    CComPtr<IUbsDriveControl> control;
    hr = Ask(device.p, control);
    if (FAILED(hr)) return finish(hr);
    CComPtr<IUnknown> attached;
    hr = client->Attach(control, &attached);
    if (FAILED(hr)) return finish(hr);
    CComPtr<IUbsCapacityQuery> query;
    hr = Ask(attached.p, query);
    if (FAILED(hr)) return finish(hr);
    // Holding the drive is optional here: the query runs either way, but the timeout and the
    // release belong only to a successful Acquire.
    const bool acquired = !control->InUse() && SUCCEEDED(control->Acquire());
    if (acquired) control->SetTimeout(60);
    std::uint32_t a = 0, f = 0, total = 0, u = 0, bs = 0;
    hr = query->Query(&a, &f, &total, &u, &bs, 0, 0);
    if (acquired) control->ReleaseDrive();
    if (FAILED(hr)) return finish(hr);
    freeBlocks = f;
    used = u;
    // Two-layer discs get a fixed block count chosen by size, which replaces an earlier figure.
    // The total from the query is used only if capacity is still 0.
    if (type & UBS_BOOK_TWO_LAYERS) capacity = (type & UBS_BOOK_120MM) ? 4173824 : 1318360;
    // A block size past 64 KiB is no disc's (a damaged reply, which as an
    // int could even turn negative): the data block's 2048 then, as for
    // none at all.
    blockSize = bs <= 2048 || bs > 65536 ? 2048 : static_cast<int>(bs);
    if (capacity == 0) capacity = total;
  }
  // Free space is capacity minus used when a flag in 0x1429 is set, and 0 otherwise: 2000000
  // blocks with 1500000 used leave 500000. The lower bound covers a used count above the capacity.
  freeBlocks = (flags & 0x1429) ? std::max<std::int64_t>(capacity - used, 0) : 0;
  return finish(hr);
}

HRESULT CDeviceManager::EraseDisc(int letter, int mode, int flag) {
  if (letter == 0) return E_INVALIDARG;
  CComPtr<IUbsDevice> device;
  const HRESULT hr = DeviceByLetter(letter, &device);
  if (FAILED(hr)) return hr;
  return device->Erase(mode, flag);
}

HRESULT CDeviceManager::Eject(int letter, int mode) {
  // Runs before the Acquire below; IsDeviceBusy gives its own claim back, so it does not stand in
  // the way.
  if (IsDeviceBusy(letter)) return E_FAIL;
  CComPtr<IUbsDevice> device;
  HRESULT hr = DeviceByLetter(letter, &device);
  if (FAILED(hr)) return hr;
  CComPtr<IUbsDriveControl> control;
  hr = Ask(device.p, control);
  if (FAILED(hr)) return hr;
  const HRESULT acquired = control->Acquire();
  if (SUCCEEDED(acquired)) {
    control->MediumRemoval(0);
    const ULONGLONG started = GetTickCount64();
    // Mode 0 sends 0, which closes the tray, and any other mode sends 1. Mode 2 acts as a toggle
    // through the time measured from just before this call.
    control->LoadEject(mode == 0 ? 0 : 1);
    // An eject that returns at once found the tray open: close it.
    if (mode == 2 && GetTickCount64() - started < 500) control->LoadEject(0);
  }
  if (acquired == S_OK) control->ReleaseDrive();
  return hr;
}

// Runs the host's message pump once; false tells WaitForReady to give up. Without a pump the
// answer is true and the wait goes on.
bool CDeviceManager::PumpOne() {
  std::function<bool()> pump;
  {
    std::lock_guard lock(m_mutex);
    // The symbol is looked up on the first call only. m_pumpSet is set even when it is not found,
    // so the search is not repeated.
    if (!m_pumpSet) {
      if (const auto host = reinterpret_cast<HostPumpFn>(dlsym(RTLD_DEFAULT, "CorvalaHostPumpMessage"))) {
        m_pump = [host] { return host() != FALSE; };
      }
      m_pumpSet = true;
    }
    // The pump is copied under the lock and called outside it, so it can call back into the
    // manager without blocking on m_mutex.
    pump = m_pump;
  }
  return pump ? pump() : true;
}

void CDeviceManager::SetMessagePump(std::function<bool()> pump) {
  std::lock_guard lock(m_mutex);
  m_pump = std::move(pump);
  // Keeps PumpOne from replacing this choice with the host's symbol; an empty function therefore
  // means no pump.
  m_pumpSet = true;
}

// Polls the drive until it is ready, the time is up or the pump asks to stop. An empty drive ends
// the wait early unless ignoreEmpty is set.
bool CDeviceManager::WaitForReady(int letter, int seconds, bool ignoreEmpty) {
  CComPtr<IUbsDevice> device;
  if (FAILED(DeviceByLetter(letter, &device)) || !device) return false;
  CComPtr<IUbsDriveControl> control;
  if (FAILED(Ask(device.p, control))) return false;
  if (seconds <= 0 || control->InUse()) return false;
  using Clock = std::chrono::steady_clock;
  const auto wholeSeconds = [] {
    return std::chrono::duration_cast<std::chrono::seconds>(Clock::now().time_since_epoch()).count();
  };
  // Time is compared in whole seconds, so the wait can be up to a second short: 2 seconds asked
  // for at 10.9 end at 12.0.
  const auto end = wholeSeconds() + seconds;
  // One pass every 100 ms: a drive that answers at once is not asked in a
  // busy loop.
  constexpr auto kPass = std::chrono::milliseconds(100);
  while (wholeSeconds() < end) {
    const auto passStart = Clock::now();
    control->Acquire();
    const bool ready = control->TestUnitReady() == 1;
    // Sense key 2 with additional sense 0x3A is the SCSI report for no medium. It is read before
    // ReleaseDrive, while the failed test is still the last command.
    const bool noMedium = !ready && control->GetSenseKey() == 2 && control->GetAdditionalSense() == 0x3A;
    control->ReleaseDrive();
    if (ready) return true;
    if (noMedium && !ignoreEmpty) return false;

    // 5 stands for "not known" and leads to another pass; it remains when the drive cannot be
    // acquired or the command fails.
    int state = 5;
    if (SUCCEEDED(control->Acquire())) {
      std::uint8_t* reply = control->CommandBuffer();
      const std::uint8_t cdb[12] = {mmc::kMechanismStatus, 0, 0, 0, 0, 0, 0, 0, 0, 128, 0, 0};
      if (control->SendCommand(8, reply, 128, 12, cdb) == 1) {
        // Bit 0x10 of the second byte gives state 4; otherwise bits 5 and 6 of the first byte are
        // the state, so 0x40 gives 2. State 0 must be confirmed by a second ready test, or it
        // becomes 5.
        state = (reply[1] & 0x10) ? 4 : (reply[0] >> 5) & 0x03;
        if (state == 0 && control->TestUnitReady() != 1) state = 5;
      }
    }
    control->ReleaseDrive();
    if (state == 0) return true;
    if ((state == 4 || state == 2) && !ignoreEmpty) return false;
    if (!PumpOne()) return false;
    // Counted from the start of the pass: after 30 ms of work it sleeps about 70 ms, and after
    // more than 100 ms it does not sleep.
    std::this_thread::sleep_until(passStart + kPass);
  }
  return false;
}

// Tests by claiming the device and giving it straight back. Each failure on the way counts as
// busy, as does a success code other than S_OK, so FALSE means the claim really worked.
BOOL CDeviceManager::IsDeviceBusy(int letter) {
  CComPtr<IUbsDevice> device;
  if (FAILED(DeviceByLetter(letter, &device)) || !device) return TRUE;
  CComPtr<IUbsBusyTest> busy;
  if (FAILED(Ask(device.p, busy))) return TRUE;
  if (busy->Claim() != S_OK) return TRUE;
  busy->GiveBack();
  return FALSE;
}

HRESULT CDeviceManager::MountUdf(int letter, bool second) {
  CComPtr<IUbsDevice> device;
  if (FAILED(DeviceByLetter(letter, &device)) || !device) return E_FAIL;
  CComPtr<IUbsUdfVolume> volume;
  if (FAILED(Ask(device.p, volume))) return E_FAIL;
  // Lookup failures above are all reported as E_FAIL; from here the volume's own result is
  // returned.
  return second ? volume->MountSecond() : volume->MountFirst();
}

HRESULT CDeviceManager::DeviceInterface(int letter, IUnknown** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // A plain pointer, because the reference from DeviceByLetter passes on to the caller, who must
  // release it.
  IUbsDevice* device = nullptr;
  const HRESULT hr = DeviceByLetter(letter, &device);
  if (SUCCEEDED(hr)) *out = device;
  return hr;
}

// Once the letter is found the result is S_OK even if a later step fails, so callers have to test
// *out for null. For an unknown letter *out is not written.
HRESULT CDeviceManager::DeviceClient(int letter, IUnknown** out) {
  if (!out) return E_FAIL;
  const int index = DeviceIndex(letter);
  if (index < 0) return E_INVALIDARG;
  *out = nullptr;
  CComPtr<IUbsDeviceClient> client;
  CComPtr<IUbsDevice> device;
  CComPtr<IUbsDriveControl> control;
  CComPtr<IUnknown> attached;
  if (FAILED(Make(CLSID_UbsDeviceClient, client)) || FAILED(DeviceByIndex(index, &device)) || !device ||
      FAILED(Ask(device.p, control)) || FAILED(client->Attach(control, &attached))) {
    return S_OK;
  }
  attached->QueryInterface(IID_IUbsAttachedClient, reinterpret_cast<void**>(out));
  return S_OK;
}

HRESULT CDeviceManager::InitVrControl() {
  CComPtr<IUbsRecorderControl> recorder;
  // The object is created before the lock is taken, so other methods are not held up. A failure
  // stores null and drops any earlier recorder.
  const HRESULT hr = Make(CLSID_UbsRecorderControl, recorder);
  std::lock_guard lock(m_mutex);
  m_recorder = recorder;
  return hr;
}

void CDeviceManager::ReleaseVrControl() {
  std::lock_guard lock(m_mutex);
  m_recorder = nullptr;
}

HRESULT CDeviceManager::ShowEngineAboutBox(HWND parent) {
  CComPtr<IUbsDeviceList> list;
  {
    std::lock_guard lock(m_mutex);
    // With its own reference to the list, the box can stay open without holding m_mutex or
    // depending on ReleaseDevice.
    list = m_list;
  }
  if (!list) return E_NOINTERFACE;
  return list->ShowAboutBox(parent);
}

// Reads the default value of the class's InProcServer32 key into out. Once out is known to be
// non-null it is emptied, so each failure leaves an empty string.
HRESULT CDeviceManager::EngineDllPath(const GUID* clsid, char* out) {
  if (!out) return S_FALSE;
  out[0] = 0;
  if (!clsid) return E_FAIL;
  const std::string key = "CLSID\\" + FormatGuid(*clsid) + "\\InProcServer32";
  HKEY opened = nullptr;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return E_FAIL;
  // The caller's buffer holds 260 bytes: a longer value is refused whole.
  BYTE value[260];
  DWORD size = sizeof(value);
  DWORD type = 0;
  const LONG read = RegQueryValueEx(opened, nullptr, nullptr, &type, value, &size);
  RegCloseKey(opened);
  if (read != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || size == 0) return E_FAIL;
  // Registry text need not end in a zero, so the search is limited to the bytes received. 260
  // bytes without a terminator are refused, while 259 characters still leave room for one.
  const std::size_t length = strnlen(reinterpret_cast<const char*>(value), size);
  if (length >= sizeof(value)) return E_FAIL;
  std::memcpy(out, value, length);
  out[length] = 0;
  return S_OK;
}
