// The copy run of the DVD-VR engine, on its copy thread. Direct: prepare
// the disc (the working manager edited from a fresh copy of the source's,
// the volume laid out), erase a DVD-RW, then write the file system, the
// manager, the 16,384-sector zero gap and the kept VOBs, still groups and
// after-recorded audio. Same drive: the same sectors first go to a staged
// image in the staging folder; the run then asks for a blank disc, erases
// it when it is a DVD-RW and writes the image behind the file system.

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "libs/copyengine/dvdvr/engine/dvdvr_copy_engine.h"
#include "libs/copyengine/dvdvr/vr_layout.h"
#include "platform/com/activation.h"
#include "platform/com/com_runtime.h"

namespace {

constexpr std::uint32_t kChunkSectors = 128;
constexpr std::uint32_t kGapBlockSectors = 16;
constexpr std::uint32_t kFileSystemBytes = 2u << 20;

template <class Interface>
CComPtr<Interface> MakeDevice(REFCLSID clsid) {
  CComPtr<Interface> object;
  if (FAILED(CobindCoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_OF<Interface>(),
                                    reinterpret_cast<void**>(&object.p))))
    object.Release();
  return object;
}

std::uint32_t RoundUp16(std::uint64_t sectors) { return static_cast<std::uint32_t>((sectors + 15) / 16 * 16); }

}  // namespace

class CVrCopyRun {
 public:
  enum class Outcome { Done, Failed, Stopped };

  explicit CVrCopyRun(CDVDVRCopyEngine& engine) : e_(engine), buffer_(kChunkSectors * kVrSector) {}

  void Run() {
    CoInitialize(nullptr);
    const Outcome outcome = Devices() ? (e_.sameDrive_ ? Staged() : Direct()) : Outcome::Failed;
    // The final notice comes once the run has let go of the source, the
    // devices and the staged image: a client may start again at once.
    End();
    CoUninitialize();
    e_.runEnded_.store(true);
    if (outcome == Outcome::Done) e_.Post(COPY_NOTIFY_SUCCEEDED);
    if (outcome == Outcome::Failed) e_.Post(COPY_NOTIFY_FAILED);
    if (outcome == Outcome::Stopped) e_.Post(COPY_NOTIFY_STOPPED);
  }

 private:
  bool Devices() {
    control_ = MakeDevice<IDeviceControl>(CLSID_DeviceControl);
    writer_ = MakeDevice<IDeviceWriter>(CLSID_DeviceWriter);
    reader_ = MakeDevice<IDeviceReader>(CLSID_DeviceReader);
    if (!control_ || !writer_ || !reader_) return false;
    if (FAILED(writer_->QueryInterface(IID_IDeviceWriter2, reinterpret_cast<void**>(&writer2_.p)))) writer2_.Release();
    return SUCCEEDED(control_->Open(e_.m_aspiMode));
  }

  void End() {
    e_.CloseSource();
    writer2_.Release();
    if (writer_) writer_->Close();
    writer_.Release();
    reader_.Release();
    // A staged image left by a failed or stopped run goes: a reader's Close
    // deletes the image it opened.
    if (e_.sameDrive_) {
      if (CComPtr<IDeviceReader> cleaner = MakeDevice<IDeviceReader>(CLSID_DeviceReader)) {
        if (SUCCEEDED(cleaner->Open(CComBSTR(e_.staging_), e_.m_aspiMode))) cleaner->Close();
      }
    }
    image_.Release();
    if (control_) control_->Close();
    control_.Release();
    e_.copyState_.store(CDVDVRCopyEngine::kStopRequested);
  }

  std::uint32_t Medium() {
    DiscInfoRecord info{};
    return SUCCEEDED(control_->GetDiscInfo(CComBSTR(e_.target_), &info)) ? info.Medium() : 0;
  }

  CComBSTR VolumeName() const {
    return e_.m_volumeName.Length() != 0 ? CComBSTR(e_.m_volumeName) : CComBSTR("DVD_VR");
  }

  HRESULT OpenWriter(const std::string& where) {
    if (writer2_) return writer2_->Open(CComBSTR(where), e_.m_aspiMode);
    writer_->Open(CComBSTR(where), e_.m_aspiMode);  // its failure shows in the writes
    return S_OK;
  }

  // The edited manager and the volume of the medium `medium`.
  bool Prepare(std::uint32_t medium) {
    e_.Post(COPY_NOTIFY_STARTED);
    if (!e_.selection_->ApplyMarks(*e_.working_)) return false;
    layout_ = CVrLayout::For(*e_.working_, medium, e_.audioBytes_);
    return true;
  }

  // A new image builder holding the volume's files.
  bool InitVolume() {
    image_ = MakeDevice<IImageControl>(CLSID_ImageControl);
    if (!image_ || FAILED(image_->Init(layout_.fileSystem, VolumeName(), static_cast<ULONG>(layout_.end)))) return false;
    for (const VrLayoutFile& file : layout_.files) {
      std::vector<DiscFileExtent> extents;
      for (const VrExtent& x : file.extents) extents.push_back({x.firstSector, x.bytes, 1});
      if (FAILED(image_->AddFile(CComBSTR(file.path), 0)) ||
          FAILED(image_->SetFileExtent(CComBSTR(file.path), static_cast<ULONG>(extents.size()), extents.data())))
        return false;
    }
    return true;
  }

  Outcome Erase(std::uint32_t medium) {
    if (e_.Stopping()) return Outcome::Stopped;
    if (medium != kVrMediumDvdRw) return Outcome::Done;
    const CComBSTR target(e_.target_);
    e_.Post(COPY_NOTIFY_DVD_ERASE_STARTED);
    control_->EraseDisc(target, VolumeName(), 1);
    std::uint32_t percent = 0;
    ULONG done = 0, total = 0;
    while (SUCCEEDED(control_->WaitErase(target, 250, &done, &total)) && done < 100) {
      percent = std::min<std::uint32_t>(percent + 1, 99);
      e_.Post(COPY_NOTIFY_DVD_ERASE_PROGRESS, percent);
    }
    e_.Post(COPY_NOTIFY_DVD_ERASE_PROGRESS, 100);
    e_.Post(COPY_NOTIFY_DVD_ERASE_DONE);
    return Outcome::Done;
  }

  void Progress(std::uint64_t at, bool cap) {
    std::uint64_t value = at / step_;
    if (cap) value = std::min<std::uint64_t>(value, 99);
    e_.Post(progressCode_, static_cast<std::uint32_t>(value));
  }

  void Write(std::uint64_t sector, std::uint32_t bytes, const std::uint8_t* data) {
    if (FAILED(writer_->WriteSectors(static_cast<ULONG>(sector), bytes, data))) writeFailed_ = true;
  }

  // Copies `sectors` sectors of `kind` from `first` to P; a short read fails the run.
  Outcome CopySectors(VroKind kind, std::uint64_t first, std::uint64_t sectors) {
    CVroReader* reader = e_.readers_[static_cast<int>(kind)].get();
    while (sectors > 0) {
      if (e_.Stopping()) return Outcome::Stopped;
      const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(kChunkSectors, sectors));
      const std::uint32_t bytes = n * static_cast<std::uint32_t>(kVrSector);
      if (!reader || reader->Read(first * kVrSector, bytes, buffer_.data()) != bytes) return Outcome::Failed;
      Write(p_, bytes, buffer_.data());
      p_ += n;
      first += n;
      sectors -= n;
      Progress(p_, true);
      e_.Post(COPY_NOTIFY_SECTORS, static_cast<std::uint32_t>(p_));
    }
    return Outcome::Done;
  }

  // The manager, the zero gap and the files' data from P on.
  Outcome WriteData() {
    const VrBytes& manager = e_.working_->GetFileImage();
    Progress(p_, false);
    Write(p_, static_cast<std::uint32_t>(manager.size()), manager.data());
    p_ += layout_.managerSectors;
    Progress(p_, false);
    const std::vector<std::uint8_t> zeros(kGapBlockSectors * kVrSector, 0);
    for (std::uint64_t block = 0; block < kVrGapSectors / kGapBlockSectors; ++block) {
      const std::uint64_t sector = p_ + block * kGapBlockSectors;
      Write(sector, static_cast<std::uint32_t>(zeros.size()), zeros.data());
      Progress(sector, false);
      e_.Post(COPY_NOTIFY_SECTORS, static_cast<std::uint32_t>(sector));
    }
    p_ += kVrGapSectors;
    // The kept VOBs and groups in the manager's table order: the order in
    // which the edited manager packs them.
    for (const VrSourceRange& range : VrKeptMovieRanges(*e_.sourceManager_, *e_.working_))
      if (const Outcome o = CopySectors(VroKind::Movie, range.firstSector, range.sectors); o != Outcome::Done) return o;
    if (layout_.stillSectors != 0) {
      for (const VrSourceRange& range : VrKeptStillRanges(*e_.sourceManager_, *e_.working_))
        if (const Outcome o = CopySectors(VroKind::Still, range.firstSector, range.sectors); o != Outcome::Done) return o;
    }
    if (layout_.audioSectors != 0) {
      // The file's last sector is partly past its end: a whole sector of it
      // is read as far as it goes and written with zeros behind.
      std::uint64_t left = layout_.audioSectors, first = 0;
      CVroReader* reader = e_.readers_[2].get();
      while (left > 0) {
        if (e_.Stopping()) return Outcome::Stopped;
        const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(kChunkSectors, left));
        const std::uint32_t bytes = n * static_cast<std::uint32_t>(kVrSector);
        std::fill(buffer_.begin(), buffer_.begin() + bytes, 0);
        const std::uint64_t expected = std::min<std::uint64_t>(bytes, e_.audioBytes_ - first * kVrSector);
        if (!reader || reader->Read(first * kVrSector, bytes, buffer_.data()) != expected) return Outcome::Failed;
        Write(p_, bytes, buffer_.data());
        p_ += n;
        first += n;
        left -= n;
        Progress(p_, true);
        e_.Post(COPY_NOTIFY_SECTORS, static_cast<std::uint32_t>(p_));
      }
    }
    return Outcome::Done;
  }

  bool EnoughSpace(std::uint64_t total) {
    ULONG free = 0;
    return SUCCEEDED(writer_->GetCapacity(&free)) && free >= total;
  }

  Outcome Direct() {
    const std::uint32_t medium = Medium();
    if (!Prepare(medium)) return Outcome::Failed;
    if (FAILED(OpenWriter(e_.target_)) || !InitVolume()) return Outcome::Failed;
    if (const Outcome o = Erase(medium); o != Outcome::Done) return o;
    if (e_.Stopping()) return Outcome::Stopped;
    const std::uint64_t total = layout_.end;
    if (!EnoughSpace(total)) return Outcome::Failed;
    writer_->SetLayerBreak(static_cast<ULONG>((total + 2048) / 2));
    step_ = total > 100 ? total / 100 : 1;
    progressCode_ = COPY_NOTIFY_PROGRESS;
    e_.Post(COPY_NOTIFY_STARTED);
    e_.Post(progressCode_);
    if (e_.Stopping()) return Outcome::Stopped;
    if (writer2_) writer2_->ReserveTrack(CComBSTR(e_.target_), medium == kVrMediumDvdR ? 2 : 1, 8, RoundUp16(total));
    if (medium == kVrMediumDvdR) {
      std::vector<std::uint8_t> fileSystem(kFileSystemBytes, 0);
      if (FAILED(image_->BuildFileSystem(fileSystem.data(), kFileSystemBytes))) return Outcome::Failed;
      Write(0, kFileSystemBytes, fileSystem.data());
    } else if (FAILED(image_->WriteFileSystem(writer_))) {
      return Outcome::Failed;
    }
    p_ = layout_.managerStart;
    const Outcome written = WriteData();
    if (written != Outcome::Done) return written;
    if (writeFailed_) return Outcome::Failed;
    if (e_.Stopping()) return Outcome::Stopped;
    return DiscDone();
  }

  Outcome DiscDone() {
    if (FAILED(writer_->Close())) return Outcome::Failed;  // the flush of what was written
    e_.Post(COPY_NOTIFY_WRITE_STARTED);
    e_.Post(COPY_NOTIFY_WRITE_DONE);
    writer_->EjectDisc();
    return Outcome::Done;
  }

  Outcome WaitForDisc() {
    // The state first: a client answering the notice finds the run waiting.
    int running = CDVDVRCopyEngine::kRunning;
    if (!e_.copyState_.compare_exchange_strong(running, CDVDVRCopyEngine::kWaitingForDisc)) return Outcome::Stopped;
    e_.Post(COPY_NOTIFY_INSERT_DISC);
    // Resume ends the wait with a suitable disc, Stop with a stop request.
    while (e_.copyState_.load() == CDVDVRCopyEngine::kWaitingForDisc && !e_.thread_.StopRequested())
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return e_.Stopping() ? Outcome::Stopped : Outcome::Done;
  }

  Outcome Staged() {
    // The image: the manager at 0, the gap and the files' data.
    if (!Prepare(kVrMediumDvdRam)) return Outcome::Failed;
    if (FAILED(OpenWriter(e_.staging_))) return Outcome::Failed;
    if (e_.Stopping()) return Outcome::Stopped;
    const std::uint64_t imageSectors = layout_.end - layout_.managerStart;
    if (!EnoughSpace(imageSectors)) return Outcome::Failed;
    step_ = imageSectors > 100 ? imageSectors / 100 : 1;
    progressCode_ = COPY_NOTIFY_IMAGE_PROGRESS;
    e_.Post(COPY_NOTIFY_IMAGE_STARTED);
    e_.Post(progressCode_);
    p_ = 0;
    const Outcome written = WriteData();
    if (written != Outcome::Done) return written;
    if (writeFailed_ || FAILED(writer_->Close())) return Outcome::Failed;
    if (e_.Stopping()) return Outcome::Stopped;
    e_.Post(COPY_NOTIFY_IMAGE_DONE, 100);
    e_.CloseSource();

    if (const Outcome o = WaitForDisc(); o != Outcome::Done) return o;
    const std::uint32_t medium = Medium();
    if (const Outcome o = Erase(medium); o != Outcome::Done) return o;
    return WriteStagedImage(medium);
  }

  Outcome WriteStagedImage(std::uint32_t medium) {
    if (FAILED(OpenWriter(e_.target_)) || FAILED(reader_->Open(CComBSTR(e_.staging_), e_.m_aspiMode))) return Outcome::Failed;
    ULONG imageSectors = 0;
    if (FAILED(reader_->GetSize(&imageSectors))) return Outcome::Failed;
    // The volume on the medium now in the drive: its manager position and
    // file system follow that medium.
    layout_ = CVrLayout::For(*e_.working_, medium, e_.audioBytes_);
    const std::uint64_t total = layout_.managerStart + imageSectors;
    writer_->SetLayerBreak(static_cast<ULONG>((total + 2048) / 2));
    if (writer2_) writer2_->ReserveTrack(CComBSTR(e_.target_), medium == kVrMediumDvdR ? 2 : 1, 8, RoundUp16(total));
    if (!InitVolume()) return Outcome::Failed;
    if (medium == kVrMediumDvdR) {
      std::vector<std::uint8_t> fileSystem(kFileSystemBytes, 0);
      if (FAILED(image_->BuildFileSystem(fileSystem.data(), kFileSystemBytes))) return Outcome::Failed;
      Write(0, kFileSystemBytes, fileSystem.data());
    } else if (FAILED(image_->WriteFileSystem(writer_))) {
      return Outcome::Failed;
    }
    step_ = total > 100 ? total / 100 : 1;
    // The image's own sectors, at M on the target.
    std::uint64_t s = 0;
    while (s < imageSectors) {
      if (e_.Stopping()) return Outcome::Stopped;
      const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(kChunkSectors, imageSectors - s));
      const std::uint32_t bytes = n * static_cast<std::uint32_t>(kVrSector);
      if (FAILED(reader_->ReadSectors(static_cast<ULONG>(s), bytes, buffer_.data()))) return Outcome::Failed;
      Write(s + layout_.managerStart, bytes, buffer_.data());
      s += n;
      e_.Post(COPY_NOTIFY_PROGRESS, static_cast<std::uint32_t>(s / step_));
      e_.Post(COPY_NOTIFY_SECTORS, static_cast<std::uint32_t>(s));
    }
    reader_->Close();  // which deletes the staged image
    if (writeFailed_) return Outcome::Failed;
    if (e_.Stopping()) return Outcome::Stopped;
    e_.Post(COPY_NOTIFY_COMPLETED);
    return DiscDone();
  }

  CDVDVRCopyEngine& e_;
  CComPtr<IDeviceControl> control_;
  CComPtr<IDeviceWriter> writer_;
  CComPtr<IDeviceWriter2> writer2_;
  CComPtr<IDeviceReader> reader_;
  CComPtr<IImageControl> image_;
  CVrLayout layout_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t p_ = 0;
  std::uint64_t step_ = 1;
  CopyNotifyCode progressCode_ = COPY_NOTIFY_PROGRESS;
  bool writeFailed_ = false;
};

void CDVDVRCopyEngine::Run() { CVrCopyRun(*this).Run(); }
