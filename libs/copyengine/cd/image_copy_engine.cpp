/*
 * Writes one file or a list of files to a CD or DVD on a worker thread and posts its progress as
 * notifications. SetSource opens the files and keeps their descriptors in m_volumes; Start checks
 * on the caller's thread that the disc suits and has room, then starts Run. Run opens the devices
 * for itself, erases if needed, places the files, writes the file system and then the data, and
 * closes the disc. Start clears m_stopFlag, Stop and the destructor set it, and Run polls it.
 * m_volumes has no lock, so it may change only while no copy runs.
 */
#include "libs/copyengine/cd/image_copy_engine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <thread>
#include <vector>

#include "idl/disc_devices.h"
#include "libs/copyengine/cd/volume_list.h"
#include "libs/copyengine/control/copy_helpers.h"
#include "platform/com/activation.h"
#include "platform/com/com_ptr.h"

namespace {

constexpr ULONG kDefaultCapacity = 358400;   // sectors, when the disc reports none
constexpr ULONG kCdCapacityStart = 333748;   // what the CD thread starts from
constexpr std::uint32_t kFileSystemBytes = 1u << 20;
constexpr std::uint32_t kChunkSectors = 256;  // sectors read and written at a time
constexpr HRESULT kWriterBusy = static_cast<HRESULT>(0x80041002u);

// Gives a null pointer when the object cannot be created; callers test for that instead of an
// HRESULT.
template <class Interface>
CComPtr<Interface> MakeDevice(REFCLSID clsid) {
  CComPtr<Interface> object;
  if (FAILED(CobindCoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_OF<Interface>(),
                                    reinterpret_cast<void**>(&object.p)))) {
    object.Release();
  }
  return object;
}

std::string LowerExtension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// The descriptor passes to the caller, and CloseVolumes closes it later. open() also succeeds on a
// directory, so whatever is not a regular file is closed again and marked with -1. The size is
// taken once, here, and Run later expects to read exactly that many bytes.
CImageCopyEngine::Volume OpenVolume(const std::string& path) {
  CImageCopyEngine::Volume volume;
  volume.path = path;
  if (path.empty()) return volume;
  volume.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (volume.fd >= 0 && (::fstat(volume.fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(volume.fd);
    volume.fd = -1;
  }
  if (volume.fd >= 0) volume.bytes = static_cast<std::uint64_t>(st.st_size);
  return volume;
}

// Rounds up: 2,049 bytes take 2 sectors of 2,048, and 0 bytes take none.
std::uint64_t SectorsOf(std::uint64_t bytes, std::uint32_t sectorSize) {
  return (bytes + sectorSize - 1) / sectorSize;
}

}  // namespace

CImageCopyEngine::CImageCopyEngine(CopyNotifyPoster poster)
    : m_notifier(poster ? CCopyNotifier(std::move(poster)) : CCopyNotifier()) {}

CImageCopyEngine::~CImageCopyEngine() {
  // The flag comes first so that Run leaves at its next check. The descriptors are closed last
  // because Run reads from them until it is joined.
  m_stopFlag = 1;
  m_thread.StopAndJoin();
  CloseVolumes();
}

void CImageCopyEngine::CloseVolumes() {
  for (Volume& v : m_volumes) {
    if (v.fd >= 0) ::close(v.fd);
  }
  m_volumes.clear();
}

// Refused while a copy runs, since it would close the files Run reads; a thread that has finished
// is joined first. A single file must open, while for a list one readable volume is enough.
HRESULT CImageCopyEngine::SetSource(BSTR path) {
  if (m_thread.Held() && !m_thread.Finished()) return E_FAIL;
  m_thread.StopAndJoin();
  const std::string source = BstrToUtf8(path);
  m_sourcePath = path;
  CloseVolumes();
  m_firstVolume = 0;
  if (LowerExtension(source) != ".lst") {
    m_list = false;
    m_volumes.push_back(OpenVolume(source));
    m_volumeCount = 1;
    return m_volumes[0].fd >= 0 ? S_OK : E_FAIL;
  }
  m_list = true;
  const VolumeList list = ReadVolumeList(source);
  m_volumeCount = list.total;
  // Index 0 stays an empty place, so volume n sits at m_volumes[n]. A volume that fails to open
  // keeps its place, and VolumesToWrite leaves it out.
  m_volumes.resize(1);
  for (int n = 1; n <= list.total; ++n) {
    m_volumes.push_back(OpenVolume(list.paths[static_cast<std::size_t>(n - 1)]));
    if (m_firstVolume == 0 && m_volumes.back().fd >= 0) m_firstVolume = n;
  }
  return m_firstVolume != 0 ? S_OK : E_FAIL;
}

HRESULT CImageCopyEngine::SetTarget(BSTR path) {
  std::string target = BstrToUtf8(path);
  if (target.empty()) return E_FAIL;
  // A missing separator is added at the end: "D:" becomes "D:" with a backslash.
  if (target.back() != '\\' && target.back() != '/') target += '\\';
  m_targetPath = target;
  return S_OK;
}

HRESULT CImageCopyEngine::SetDiscVolumeName(BSTR name) {
  m_volumeName = name;
  return S_OK;
}

HRESULT CImageCopyEngine::SetStagingDirectory(BSTR path) {
  if (SysStringLen(path) == 0) return E_FAIL;
  m_stagingPath = path;
  return S_OK;
}

HRESULT CImageCopyEngine::SetFileSystem(ULONG fileSystem) {
  m_fileSystem = fileSystem;
  return S_OK;
}

// The pointers lead into m_volumes and hold until it is cleared. Start and Run both take their
// files from here, so the space check and the writing cover the same files in the same order.
std::vector<const CImageCopyEngine::Volume*> CImageCopyEngine::VolumesToWrite() const {
  std::vector<const Volume*> out;
  if (!m_list) {
    if (!m_volumes.empty() && m_volumes[0].fd >= 0) out.push_back(&m_volumes[0]);
    return out;
  }
  for (int n = std::max(m_firstVolume, 1); n <= m_volumeCount; ++n) {
    const Volume& v = m_volumes[static_cast<std::size_t>(n)];
    if (v.fd >= 0) out.push_back(&v);
  }
  return out;
}

// A single source /v/clip.avi becomes \clip\clip.wmv: the extension is fixed and the file gets a
// directory of its own name. Files of a list keep their names and lie in the root.
std::string CImageCopyEngine::DiscPathOf(const Volume& volume) const {
  const std::filesystem::path path(volume.path);
  if (!m_list) {
    const std::string stem = path.stem().string();
    return "\\" + stem + "\\" + stem + ".wmv";
  }
  return "\\" + path.filename().string();
}

HRESULT CImageCopyEngine::Start() {
  const std::vector<const Volume*> volumes = VolumesToWrite();
  // These two refusals only return E_FAIL; a disc that does not qualify is also posted as
  // COPY_NOTIFY_FAILED.
  if (m_thread.Held() && !m_thread.Finished()) return E_FAIL;
  if (volumes.empty()) return E_FAIL;
  m_thread.StopAndJoin();

  CComPtr<IDeviceControl> control = MakeDevice<IDeviceControl>(CLSID_DeviceControl);
  DiscInfoRecord info{};
  ULONG capacity = 0;
  bool qualifies = false;
  bool dvd = false;
  if (control != nullptr && SUCCEEDED(control->Open(m_aspiMode))) {
    const bool gotInfo = SUCCEEDED(control->GetDiscInfo(m_targetPath, &info));
    const bool gotCapacity = SUCCEEDED(control->GetCapacity(m_targetPath, &capacity));
    control->Close();
    // Applies when the call succeeded but reported 0; a failed call is turned down below through
    // gotCapacity.
    if (capacity == 0) capacity = kDefaultCapacity;
    // Every volume and the file system must fit, not the first file alone.
    std::uint64_t needed = kFileSystemSectors;
    for (const Volume* v : volumes) needed += SectorsOf(v->bytes, 2048);
    const std::uint32_t medium = info.Medium();
    const bool empty = !info.HoldsData();
    // With the default of 358,400 sectors, a file of 700,000,000 bytes takes 341,797 sectors plus
    // 512 for the file system and fits. An exact fit is refused.
    if (gotInfo && gotCapacity && needed < capacity) {
      // Kinds 2, 16 and 256 are taken only when empty. Kinds 4, 32, 64 and 128 are taken with data
      // too; Run then erases 4, 32 and 64 and writes over 128 without an erase. The branch also
      // sets `dvd`, which selects the writer class and the device calls in Run.
      if (medium == 4 || (medium == 2 && empty)) {
        qualifies = true;
      } else if (medium == 32 || medium == 64 || medium == 128 || ((medium == 16 || medium == 256) && empty)) {
        qualifies = true;
        dvd = true;
      }
    }
  }
  if (!qualifies) {
    m_notifier.Post(m_notifyWindow, COPY_NOTIFY_FAILED);
    return E_FAIL;
  }
  // Must come before the thread starts: an earlier run can leave the flag at 1, and Run would then
  // stop at its first check.
  m_stopFlag = 0;
  m_thread.Start([this, dvd](const std::atomic<bool>&) { Run(dvd); });
  return S_OK;
}

// Blocks until Run has ended. Run tests the flag between stages and between chunks, but not while
// it erases or closes the disc: a stop during an erase waits for the erase, and one during closing
// lets the copy finish.
HRESULT CImageCopyEngine::Stop() {
  m_stopFlag.exchange(1);
  m_thread.StopAndJoin();
  return S_OK;
}

void CImageCopyEngine::Run(bool dvd) {
  const HWND window = m_notifyWindow;
  auto fail = [&] {
    m_notifier.Post(window, COPY_NOTIFY_FAILED);
    m_stopFlag = 1;
  };
  auto stopped = [&] { return m_stopFlag.load() == 1; };
  std::string label = BstrToUtf8(m_volumeName);
  if (label.empty()) label = "Movie";
  const CComBSTR target(m_targetPath);
  const CComBSTR labelText(label);

  CComPtr<IDeviceControl> control = MakeDevice<IDeviceControl>(CLSID_DeviceControl);
  CComPtr<IImageControl> image = MakeDevice<IImageControl>(CLSID_ImageControl);
  CComPtr<IDeviceWriter> writer = MakeDevice<IDeviceWriter>(dvd ? CLSID_DeviceWriter : CLSID_DataCDWriter);
  CComPtr<IDeviceWriter2> writer2;
  // The second interface is optional: without it a DVD is opened through the plain writer and no
  // track is reserved.
  if (dvd && writer != nullptr &&
      FAILED(writer->QueryInterface(IID_IDeviceWriter2, reinterpret_cast<void**>(&writer2.p)))) {
    writer2.Release();
  }
  if (control == nullptr || image == nullptr || writer == nullptr || FAILED(control->Open(m_aspiMode))) {
    return fail();
  }
  ULONG capacity = kCdCapacityStart;
  ULONG sectorSize = 2048;
  ULONG unused = 0;
  DiscInfoRecord info{};
  // The order matters, as the capacity read first goes into the image's Init. Only a CD asks the
  // writer for its sector size; a DVD keeps 2,048. Zero is refused because the size is a divisor
  // below.
  if (FAILED(control->GetCapacity(target, &capacity)) ||
      FAILED(image->Init(0x900, labelText, capacity)) ||
      FAILED(dvd && writer2 != nullptr ? writer2->Open(target, m_aspiMode) : writer->Open(target, m_aspiMode)) ||
      (!dvd && FAILED(writer->GetSectorSize(&sectorSize, &unused))) ||
      (dvd && FAILED(control->GetDiscInfo(target, &info))) || sectorSize == 0) {
    control->Close();
    return fail();
  }
  m_notifier.Post(window, COPY_NOTIFY_STARTED);
  if (!dvd && FAILED(control->GetDiscInfo(target, &info))) {
    control->Close();
    return fail();
  }
  const bool erase = info.HoldsData() && (dvd ? (info.Medium() == 32 || info.Medium() == 64) : info.Medium() == 4);
  if (erase) {
    m_notifier.Post(window, COPY_NOTIFY_ERASE_STARTED);
    const HRESULT begun = dvd ? control->EraseDisc(target, labelText, 1) : control->EraseCD(target, 1);
    if (FAILED(begun)) {
      control->Close();
      return fail();
    }
    // Polled until the erase ends (done reaches 100) or the poll fails.
    ULONG done = 0, total = 100, count = 0;
    while (SUCCEEDED(control->WaitErase(target, dvd ? 250 : 50, &done, &total)) && done < 100) {
      // For a DVD the figure counts polls, not the state of the disc, and is held at 99 so that
      // 100 comes only after the loop.
      count = std::min<ULONG>(count + 1, 99);
      m_notifier.Post(window, COPY_NOTIFY_ERASE_PROGRESS, dvd ? count : CopyPercent(done, total));
    }
    m_notifier.Post(window, COPY_NOTIFY_ERASE_PROGRESS, 100);
    m_notifier.Post(window, COPY_NOTIFY_ERASE_DONE);
  }
  control->SetSpeed(target, 1000.0f);

  // The first test of the flag: a stop requested during the erase takes effect here.
  if (stopped()) {
    control->Close();
    m_notifier.Post(window, COPY_NOTIFY_STOPPED);
    return;
  }
  // The file table: each file from sector 512 on, after the previous one.
  const std::vector<const Volume*> volumes = VolumesToWrite();
  std::uint64_t next = kFileSystemSectors;
  std::vector<std::uint64_t> starts;
  bool placed = true;
  for (const Volume* v : volumes) {
    const std::string discPath = DiscPathOf(*v);
    const CComBSTR discPathText(discPath);
    if (!m_list) image->AddDirectory(CComBSTR(discPath.substr(0, discPath.rfind('\\'))));
    // An extent holds its start and size in 32 bits, so a larger value cannot be described and the
    // copy fails.
    if (v->bytes > 0xFFFFFFFFull || next > 0xFFFFFFFFull) {
      placed = false;
      break;
    }
    const DiscFileExtent extent{static_cast<std::uint32_t>(next), static_cast<std::uint32_t>(v->bytes), 1};
    if (FAILED(image->AddFile(discPathText, 0)) || FAILED(image->SetFileExtent(discPathText, 1, &extent))) {
      placed = false;
      break;
    }
    starts.push_back(next);
    // Rounds up like SectorsOf, except that an empty file takes one sector, so no two files share
    // a start. With 2,048-byte sectors, a file of 5,000 bytes at 512 takes 3 and the next one
    // starts at 515.
    next += v->bytes == 0 ? 1 : (v->bytes - 1) / sectorSize + 1;
  }
  if (!placed || (dvd && capacity < next)) {
    control->Close();
    return fail();
  }
  // Rounded up to a multiple of 16: 515 becomes 528.
  const auto reserved = static_cast<ULONG>((next + 15) / 16 * 16);
  if (dvd) {
    writer->SetLayerBreak(static_cast<ULONG>((next + 2048) / 2));
    if (writer2 != nullptr) writer2->ReserveTrack(target, 2, 8, reserved);
  } else if (info.Medium() == 2) {
    // A write-once CD takes its data in one reserved track, as a DVD does.
    writer->ReserveTrack(target, 2, 8, reserved);
  }
  // The file system is built in memory from the extents set above, so the files must be placed
  // first. Its 1 MiB is 512 sectors of 2,048 bytes and ends where the first file starts.
  std::vector<BYTE> table(kFileSystemBytes, 0);
  if (FAILED(image->BuildFileSystem(table.data(), kFileSystemBytes)) ||
      FAILED(writer->WriteSectors(0, kFileSystemBytes, table.data()))) {
    control->Close();
    return fail();
  }

  if (!stopped()) {
    m_notifier.Post(window, COPY_NOTIFY_IMAGE_STARTED);
    m_notifier.Post(window, COPY_NOTIFY_IMAGE_PROGRESS, 100);
    // Progress counts down: 100 is posted before the first chunk, then a percentage of the sectors
    // still to write, and 0 after the last. An empty file counts in this total but is not written,
    // so the loop alone need not reach 0.
    const std::uint64_t totalSectors = next - kFileSystemSectors;
    std::uint64_t written = 0;
    std::vector<BYTE> block(static_cast<std::size_t>(kChunkSectors) * sectorSize);
    for (std::size_t i = 0; i < volumes.size() && !stopped(); ++i) {
      const Volume& v = *volumes[i];
      std::uint64_t offset = 0;
      std::uint64_t sector = starts[i];
      while (offset < v.bytes && !stopped()) {
        const std::uint64_t want = std::min<std::uint64_t>(block.size(), v.bytes - offset);
        // The zeros pad the file's last sector: a chunk of 5,000 bytes goes out as 3 sectors,
        // 6,144 bytes, of which the last 1,144 are zero.
        std::fill(block.begin(), block.end(), 0);
        std::size_t got = 0;
        // pread may return less than asked, so it is repeated until the chunk is full. A file that
        // has shrunk since SetSource ends early, and the short chunk fails the copy.
        while (got < want) {
          const ssize_t n = ::pread(v.fd, block.data() + got, want - got, static_cast<off_t>(offset + got));
          if (n <= 0) break;
          got += static_cast<std::size_t>(n);
        }
        const auto sectors = static_cast<ULONG>(SectorsOf(want, sectorSize));
        if (got != want ||
            FAILED(writer->WriteSectors(static_cast<ULONG>(sector), sectors * sectorSize, block.data()))) {
          control->Close();
          writer->Close();
          return fail();
        }
        offset += want;
        sector += sectors;
        written += sectors;
        m_notifier.Post(window, COPY_NOTIFY_IMAGE_PROGRESS,
                        CopyPercent(totalSectors - std::min(written, totalSectors), totalSectors));
      }
    }
    // A stop counts even after the last chunk; the disc is then left without CloseDisc.
    if (stopped()) {
      control->Close();
      writer->Close();
      m_notifier.Post(window, COPY_NOTIFY_STOPPED);
      return;
    }
    m_notifier.Post(window, COPY_NOTIFY_IMAGE_PROGRESS, 0);
    m_notifier.Post(window, COPY_NOTIFY_IMAGE_DONE);
  } else {
    control->Close();
    writer->Close();
    m_notifier.Post(window, COPY_NOTIFY_STOPPED);
    return;
  }

  m_notifier.Post(window, COPY_NOTIFY_WRITE_STARTED);
  HRESULT closed = writer->CloseDisc(1);
  ULONG count = 0;
  // Polling goes on only while the writer answers busy; another result, a failure included, ends
  // it. The bound on polls ends the wait for a writer that stays busy.
  for (int polls = 0; SUCCEEDED(closed) && polls < 100000; ++polls) {
    const HRESULT ready = writer->WaitReady(500);
    if (ready != kWriterBusy) break;
    count = std::min<ULONG>(count + 1, 99);
    m_notifier.Post(window, COPY_NOTIFY_WRITE_PROGRESS, count);
  }
  // A failed close or flush loses the disc's last writes: a failure.
  if (SUCCEEDED(closed)) closed = writer->Close();
  // The disc is ejected whether or not closing it succeeded.
  writer->EjectDisc();
  control->Close();
  if (FAILED(closed)) return fail();
  m_notifier.Post(window, COPY_NOTIFY_COMPLETED);
  m_notifier.Post(window, COPY_NOTIFY_WRITE_DONE);
  m_notifier.Post(window, COPY_NOTIFY_SUCCEEDED);
  m_stopFlag = 1;
}
