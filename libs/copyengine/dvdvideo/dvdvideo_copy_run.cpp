// The DVD-Video engine's copy run: the starts and their checks, the copy
// threads (to a folder on a fixed disk, to a disc through the device
// servers, the parse of an authoring folder), Resume and Stop.
#include <sys/statvfs.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "libs/copyengine/control/copy_helpers.h"
#include "libs/copyengine/util/bounded_queue.h"
#include "dvdformat/packs/dvd_packs.h"
#include "libs/copyengine/dvdvideo/dvdvideo_copy_engine.h"

namespace {

// A transfer of 128 sectors is 256 KiB (128 * 2048). CopyToDiscThread uses it to copy a staged
// image to the disc, reading into its buffer of kFileSystemBytes, so this value must not go above
// the 1024 sectors that buffer holds.
constexpr std::uint32_t kBlockSectors = 128;
// The blocks of a layout written to a disc: read ahead by a thread of
// their own, a megabyte each, four in flight.
constexpr std::uint32_t kReadAheadBlockSectors = 512;
constexpr std::size_t kReadAheadBlocks = 4;
// Two megabytes are 1024 sectors of 2048 bytes. Both disc threads write this area at sector 0 and
// then continue with the layout from kFileSystemSectors, so the two constants have to agree.
constexpr std::size_t kFileSystemBytes = 2u << 20;

// A drive argument ("Z:", "Z:\" or "Z:/"); anything else names a folder.
bool IsDrivePath(const std::string& path) {
  return path.size() >= 2 && path.size() <= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
         (path.size() == 2 || path[2] == '\\' || path[2] == '/');
}

// Bytes available to the caller on the file system of `path` (its nearest
// existing folder).
std::uint64_t FreeBytes(const std::string& path) {
  // The target folder may not exist yet, so the walk climbs until something does: for "/mnt/a/b"
  // with only "/mnt" present it ends at "/mnt". A relative name can climb to an empty path, which
  // is then measured as ".". The parent test ends the loop at a root, whose parent is itself.
  std::filesystem::path at(path);
  std::error_code error;
  while (!at.empty() && !std::filesystem::exists(at, error)) {
    const std::filesystem::path parent = at.parent_path();
    if (parent == at) break;
    at = parent;
  }
  struct statvfs info {};
  // A failed query counts as no space, so the starts refuse a folder they cannot measure when
  // there is something to copy.
  if (::statvfs(at.empty() ? "." : at.c_str(), &info) != 0) return 0;
  return std::uint64_t{info.f_bavail} * info.f_frsize;
}

}  // namespace

// This is more than a query: it joins threads that have ended and drops their handles. Start,
// StartEx and Parse call it first, since a finished thread that was still held would otherwise
// block them. True means that a copy or a parse is still going on.
bool CDVDVideoCopyEngine::ThreadRunning() {
  // A thread that has ended is joined here, so a new start may follow.
  if (copyThread_.Held() && copyThread_.Finished()) copyThread_.StopAndJoin();
  if (parseThread_.Held() && parseThread_.Finished()) parseThread_.StopAndJoin();
  return copyThread_.Held() || parseThread_.Held();
}

// The path is tested both with and without one trailing separator, so a drive written "Z:\" with
// one more separator after it still counts as a drive. Anything that matches neither way is taken
// as a folder.
bool CDVDVideoCopyEngine::TargetIsFolder() const {
  const std::string target = targetPath_.size() > 1 && (targetPath_.back() == '/' || targetPath_.back() == '\\')
                                 ? targetPath_.substr(0, targetPath_.size() - 1)
                                 : targetPath_;
  return !IsDrivePath(target) && !IsDrivePath(targetPath_);
}

// The disc index counts from zero but the label from one: with two discs and a volume name of
// "FILM", disc 0 becomes "FILM_01" and disc 1 "FILM_02". A single disc gets no suffix, and an
// empty volume name becomes "DVD".
std::string CDVDVideoCopyEngine::DiscLabel(std::uint32_t disc) const {
  std::string label = m_volumeName.Length() > 0 ? m_volumeName.ToUtf8() : std::string("DVD");
  if (discCount_ >= 2) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "_%02u", disc + 1);
    label += suffix;
  }
  return label;
}

// An open discControl_ means the source is already in use, so the call is refused. The order
// matters: the menu test needs the sizes of the opened readers, and it may remove menus before the
// selection is taken. RestoreSelection at the end of the copy threads is the counterpart of
// TakeSelection.
bool CDVDVideoCopyEngine::OpenSourceForCopy(ULONG menuMask) {
  if (!vmg_ || discControl_) return false;
  if (FAILED(discControl_.CoCreateInstance(CLSID_DiscControl, nullptr, CLSCTX_INPROC_SERVER)) ||
      FAILED(discControl_->Open(CComBSTR(sourcePath_), m_aspiMode))) {
    CloseSourceReaders();
    return false;
  }
  OpenSourceReaders();
  ApplyMenuTest(menuMask);
  TakeSelection();
  return true;
}

// The list is laid out by index: 0 is the disc's own menu VOB, 1 to n the menu VOBs of the title
// sets, n + 1 to 2n their title VOBs. With two title sets that makes five readers, and the titles
// of set 2 are at index 4. A reader is added for a file even when it turns out empty;
// ApplyMenuTest relies on the size 0.
bool CDVDVideoCopyEngine::OpenSourceReaders() {
  if (!discControl_) return false;
  const int n = TitleSetCount();
  sourceReaders_.clear();
  for (int i = 0; i < 2 * n + 1; ++i) sourceReaders_.push_back(std::make_unique<CSourceFileReader>());
  sourceReaders_[0]->Open(discControl_, sourceVideoTsPath_, 0, true);
  for (int set = 1; set <= n; ++set) {
    sourceReaders_[static_cast<std::size_t>(set)]->Open(discControl_, sourceVideoTsPath_, FileNumberOf(set), true);
    sourceReaders_[static_cast<std::size_t>(n + set)]->Open(discControl_, sourceVideoTsPath_, FileNumberOf(set), false);
  }
  return true;
}

// Menus go for two reasons: an option bit in the mask asks for it, or the IFO promises menu
// sectors while the menu VOB is empty. In the second case the copy would otherwise carry an IFO
// pointing at menus that are not there.
void CDVDVideoCopyEngine::ApplyMenuTest(ULONG mask) {
  const bool noMenus = (m_options & mask) != 0;
  if (noMenus || (sourceReaders_[0]->GetSize() == 0 && vmg_->GetMenuVobSectorCount() != 0)) vmg_->RemoveMenus();
  for (int set = 1; set <= TitleSetCount(); ++set) {
    CVtsIfo* vts = TitleSet(set);
    if (noMenus || (sourceReaders_[static_cast<std::size_t>(set)]->GetSize() == 0 && vts->GetMenuVobSectorCount() != 0)) {
      // The VMG holds attributes of its own for each title set's menus, so these are cleared
      // together with the menus to keep both tables in step.
      if (vts->RemoveMenus()) vmg_->ClearTitleSetMenuAttributes(set);
    }
  }
}

// Write-once discs (DVD-R, DVD+R) must be blank, while rewritable ones pass even with data on
// them, because EraseIfRewritable clears RW discs later and DVD-RAM can be overwritten. Any device
// error counts as not acceptable.
bool CDVDVideoCopyEngine::TargetMediumAcceptable() {
  CComPtr<IDeviceControl> device;
  if (FAILED(device.CoCreateInstance(CLSID_DeviceControl, nullptr, CLSCTX_INPROC_SERVER))) return false;
  if (FAILED(device->Open(m_aspiMode))) return false;
  DiscInfoRecord info{};
  const HRESULT hr = device->GetDiscInfo(CComBSTR(targetPath_), &info);
  device->Close();
  if (FAILED(hr)) return false;
  const std::uint32_t medium = info.Medium();
  return ((medium == DISC_MEDIUM_DVD_R || medium == DISC_MEDIUM_DVD_PLUS_R) && !info.HoldsData()) ||
         medium == DISC_MEDIUM_DVD_RW || medium == DISC_MEDIUM_DVD_PLUS_RW || medium == DISC_MEDIUM_DVD_RAM;
}

HRESULT CDVDVideoCopyEngine::Start() {
  // A disc type other than 0 still needs work before it can be copied; ParseThread sets type 5 to
  // 0 when it gets through. A staging folder equal to the source is refused because staged output
  // would land among the files being read.
  if (ThreadRunning() || targetPath_.empty() || !vmg_ || discControl_ || m_discType != 0 ||
      CompareNarrow(stagingPath_, sourcePath_, false) == 0) {
    return E_FAIL;
  }
  const bool toFolder = TargetIsFolder();
  ULONGLONG total = 0;
  GetTotalSize(&total);
  if (toFolder && FreeBytes(targetPath_) < total) return E_FAIL;  // before any file is made
  capacitySectors_ = CapacitySectors();
  // The title-list menu of a folder of loose title sets; a copy goes on
  // without one when it cannot be made.
  const bool menuTried = BuildTitleListMenu() != E_COPY_BAD_INDEX;
  // Every refusal from here on must go through this lambda, so that the generated menu does not
  // outlive the start. Any result of BuildTitleListMenu other than E_COPY_BAD_INDEX counts as
  // tried, other failures included.
  const auto refuse = [&] {
    if (menuTried) DeleteTitleListMenu();
    return E_FAIL;
  };
  // The folder mask 0x4C is the disc mask 0x44 plus 0x08, the bit of a collection run, so a
  // collection run to a folder also drops the menus.
  if (!OpenSourceForCopy(toFolder ? 0x4C : 0x44)) return refuse();
  if (toFolder && (m_options & 0x08)) {
    // A collection run: the title sets go to the target's collection folder.
    copyControl_.store(0);
    lastWrittenTitle_ = 0;
    writeFailed_ = false;
    discCount_ = 1;
    if (!copyThread_.Start([this](const std::atomic<bool>&) { CollectTitlesThread(); })) {
      CloseSourceReaders();
      return refuse();
    }
    return S_OK;
  }
  // The total is taken again because OpenSourceForCopy may have removed menus and has applied the
  // selection since the first reading.
  GetTotalSize(&total);
  const std::uint64_t capacityBytes = std::uint64_t{capacitySectors_} * 2048;
  // This division rounds up. With a capacity of 4,000,000,000 bytes, a total of 6,000,000,000
  // gives 2 discs, and exactly 4,000,000,000 gives 1. A total of zero gives 0 discs, which the
  // test below refuses.
  discCount_ = static_cast<std::uint32_t>((total + capacityBytes - 1) / capacityBytes);
  // The split plans two discs: a copy needing a third would repeat the
  // second disc's selection and lose content silently, so it is refused.
  bool accepted = discCount_ >= 1 && discCount_ <= 2;
  // In a same-drive copy the source may still occupy the drive, so its medium cannot be judged
  // yet. Resume makes the check once a blank disc has been put in.
  if (accepted && !toFolder && !sameDriveCopy_) accepted = TargetMediumAcceptable();
  if (!accepted) {
    // The source is released, so that a later start is not refused for it.
    CloseSourceReaders();
    return refuse();
  }
  copyControl_.store(0);
  lastWrittenTitle_ = 0;
  writeFailed_ = false;
  // The stop flag handed to the thread body is ignored here. Stop reaches the copy through
  // copyControl_, which is why that is reset to 0 before the thread starts and not inside it,
  // where it could wipe out an early stop.
  const bool started = copyThread_.Start([this, toFolder](const std::atomic<bool>&) {
    if (toFolder) {
      CopyToFolderThread();
    } else {
      CopyToDiscThread();
    }
  });
  if (!started) {
    CloseSourceReaders();
    return refuse();
  }
  return S_OK;
}

// This start shrinks the copy to one disc with the transcoder. Everything is prepared on the
// caller's thread, writers and target sizes included, so a failure is returned at once and the
// thread only has to stage and write.
HRESULT CDVDVideoCopyEngine::StartEx() {
  if (ThreadRunning() || targetPath_.empty() || !vmg_ || discControl_ || m_discType != 0 ||
      CompareNarrow(stagingPath_, sourcePath_, false) == 0) {
    return E_FAIL;
  }
  capacitySectors_ = CapacitySectors();
  ULONGLONG total = 0;
  GetTotalSize(&total);
  const std::uint64_t capacityBytes = std::uint64_t{capacitySectors_} * 2048;
  // Content smaller than one disc needs no shrinking, and a collection run never uses the
  // transcoder; both go to the plain Start. This comes before anything is opened or created, since
  // Start makes all its checks again from the beginning.
  if ((m_options & 0x08) || total < capacityBytes) return Start();
  const bool toFolder = TargetIsFolder();
  // The need is one disc's capacity and not the source total, because the output is meant to
  // shrink to that size.
  if (toFolder && FreeBytes(targetPath_) < capacityBytes) return E_FAIL;
  if (FAILED(transcoder_.CoCreateInstance(CLSID_WistaneCtrl, nullptr, CLSCTX_INPROC_SERVER))) return E_FAIL;
  const bool menuTried = BuildTitleListMenu() != E_COPY_BAD_INDEX;
  const auto refuse = [&] {
    if (menuTried) DeleteTitleListMenu();
    return E_FAIL;
  };
  // Start has already taken the runs with option 0x08, so the disc mask serves folders here too.
  if (!OpenSourceForCopy(0x44)) {
    transcoder_.Release();
    return refuse();
  }
  // A copy to a disc stages its VOBs; one to a folder writes them there.
  const std::string base =
      toFolder ? targetPath_ + (m_volumeName.Length() > 0 ? m_volumeName.ToUtf8() : std::string("DVD")) : stagingPath_;
  discCount_ = 1;
  if (!toFolder && !sameDriveCopy_ && !TargetMediumAcceptable()) {
    CloseSourceReaders();
    transcoder_.Release();
    return refuse();
  }
  // The layout is computed from the source first, as staging walks it. The shrink threads compute
  // it again afterwards, once the written sizes are known.
  ComputeLayout(true, false);
  if (!CreateFolderWriters(base, transcoder_)) {
    // Nothing stays open after a refused start.
    CloseTargetWriters(false);
    CloseSourceReaders();
    transcoder_.Release();
    return refuse();
  }
  // Target sizes: each menu its share of the menus' entry, each title VOB
  // its title set's entry.
  const int n = TitleSetCount();
  // Writer indexes follow one scheme: 1 is the disc's own menu VOB, 2 + n + set a title set's menu
  // VOB, 2 + 2n + set its title VOB. With two title sets the menus are 5 and 6 and the titles 7
  // and 8. ShrinkToFolderThread uses the same numbers.
  const std::uint64_t allMenus = std::uint64_t{MenuSourceSectors(false)} * 2048;
  partWriters_[1]->SetSizes(std::uint64_t{vmg_->GetMenuVobSectorCount()} * 2048, MenuTargetBytes(0, allMenus));
  for (int set = 1; set <= n; ++set) {
    CVtsIfo* vts = TitleSet(set);
    partWriters_[static_cast<std::size_t>(2 + n + set)]->SetSizes(std::uint64_t{vts->GetMenuVobSectorCount()} * 2048,
                                                                  MenuTargetBytes(set, allMenus));
    partWriters_[static_cast<std::size_t>(2 + 2 * n + set)]->SetSizes(
        std::uint64_t{vts->GetTitleVobSectorCount()} * 2048, TitleTargetBytes(set));
  }
  copyControl_.store(0);
  lastWrittenTitle_ = 0;
  writeFailed_ = false;
  const bool started = copyThread_.Start([this, toFolder](const std::atomic<bool>&) {
    if (toFolder) {
      ShrinkToFolderThread();
    } else {
      ShrinkToDiscThread();
    }
  });
  if (!started) {
    CloseTargetWriters(false);
    CloseSourceReaders();
    transcoder_.Release();
    return refuse();
  }
  return S_OK;
}

void CDVDVideoCopyEngine::ShrinkToDiscThread() {
  Post(COPY_NOTIFY_STARTED);
  CComPtr<IDeviceControl> control;
  CComPtr<IDeviceWriter> writer;
  std::vector<std::uint8_t> buffer(kFileSystemBytes);
  const std::string label = DiscLabel(0);
  // The work sits in a lambda so that each early return still passes through the cleanup after it,
  // which closes readers, writers and devices and restores the selection before the outcome is
  // posted.
  const auto run = [&]() -> CopyNotifyCode {
    CComPtr<IImageControl> fileSystem;
    if (FAILED(control.CoCreateInstance(CLSID_DeviceControl, nullptr, CLSCTX_INPROC_SERVER)) ||
        FAILED(writer.CoCreateInstance(CLSID_DeviceWriter, nullptr, CLSCTX_INPROC_SERVER)) ||
        FAILED(fileSystem.CoCreateInstance(CLSID_ImageControl, nullptr, CLSCTX_INPROC_SERVER)) ||
        FAILED(control->Open(m_aspiMode))) {
      return COPY_NOTIFY_FAILED;
    }
    CComPtr<IDeviceWriter2> second;
    writer.QueryInterface(second);
    IDeviceWriterSlots* opener = second ? static_cast<IDeviceWriterSlots*>(second.p) : writer.p;
    control->LockDrive(CComBSTR(targetPath_), TRUE);
    Post(COPY_NOTIFY_STAGE_STARTED);
    StageLayout(COPY_NOTIFY_STAGE_PROGRESS);
    // Finish has to come before the Failed checks, since a writer can still have output to
    // complete when the last sector has been staged.
    for (auto& part : partWriters_) part->Finish();
    control->LockDrive(CComBSTR(targetPath_), FALSE);
    // From here on only the staged files are read. Letting go of the source now allows a
    // same-drive copy to have its disc exchanged in WaitForDisc.
    CloseSourceReaders();
    // A stop is tested before failure, so a copy cut short by the user is reported as stopped even
    // if its unfinished writers would count as failed.
    if (StopRequested()) return COPY_NOTIFY_STOPPED;
    for (auto& part : partWriters_) {
      if (part->Failed()) writeFailed_ = true;
    }
    if (writeFailed_) return COPY_NOTIFY_FAILED;
    Post(COPY_NOTIFY_STAGE_DONE, 100);
    if (sameDriveCopy_ && !WaitForDisc()) return COPY_NOTIFY_STOPPED;
    if (!EraseIfRewritable(control, label)) return COPY_NOTIFY_FAILED;
    if (StopRequested()) return COPY_NOTIFY_STOPPED;

    // The layout of what the transcoder wrote.
    ComputeLayout(false, true);
    std::uint32_t size = LayoutEndSector();
    if (FAILED(fileSystem->Init(kImageUdf102IsoAlt, CComBSTR(label), size)) ||
        FAILED(opener->Open(CComBSTR(targetPath_), m_aspiMode)) || !BuildFileTable(fileSystem, &size)) {
      return COPY_NOTIFY_FAILED;
    }
    // A disc smaller than the layout is refused before anything is
    // written: a shortened write would lose the end of the copy.
    ULONG capacity = 0;
    if (FAILED(writer->GetCapacity(&capacity)) || capacity < size) return COPY_NOTIFY_FAILED;
    Post(COPY_NOTIFY_STARTED);
    Post(COPY_NOTIFY_PROGRESS, 0);
    const std::uint32_t offered = (size / 2 + 1024) & 0x7FFFFFFF;
    // If the device refuses the layer break, the boundary becomes the size itself. No sector lies
    // above that, so the progress notices stay on layer 1.
    const std::uint32_t layerBreak = SUCCEEDED(writer->SetLayerBreak(offered)) ? offered : size;
    // The track is reserved in whole groups of 16 sectors: a size of 1000 becomes 1008, and 1008
    // stays as it is.
    if (FAILED(opener->ReserveTrack(CComBSTR(targetPath_), 2, 8, (size + 15) & ~15u))) return COPY_NOTIFY_FAILED;
    // The whole area goes to the disc whatever part of it BuildFileSystem fills, so it is zeroed
    // first.
    std::fill(buffer.begin(), buffer.end(), 0);
    if (FAILED(fileSystem->BuildFileSystem(buffer.data(), kFileSystemBytes)) ||
        FAILED(writer->WriteSectors(0, kFileSystemBytes, buffer.data()))) {
      return COPY_NOTIFY_FAILED;
    }
    fileSystem.Release();
    Post(COPY_NOTIFY_PROGRESS, DvdSectorPercent(kFileSystemSectors, size));
    Post(COPY_NOTIFY_LAYER, 1);
    std::uint32_t lastPercent = 0xFFFFFFFFu;
    std::uint32_t lastLayer = 1;
    const CopyNotifyCode written = WriteLayoutBlocks(writer, kFileSystemSectors, size, true, [&](std::uint32_t sector) {
      const std::uint32_t percent = DvdSectorPercent(sector, size);
      const std::uint32_t layer = sector > layerBreak ? 2 : 1;
      if (percent != lastPercent || layer != lastLayer) {
        Post(COPY_NOTIFY_PROGRESS, percent);
        Post(COPY_NOTIFY_SECTORS, sector);
        Post(COPY_NOTIFY_LAYER, layer);
        lastPercent = percent;
        lastLayer = layer;
      }
    });
    if (written != COPY_NOTIFY_SUCCEEDED) return written;
    CloseTargetWriters(false);  // the staging files are written out
    DiscInfoRecord info{};
    control->GetDiscInfo(CComBSTR(targetPath_), &info);
    if (FAILED(CloseAndWait(writer, info.Medium(), size))) return COPY_NOTIFY_FAILED;
    return COPY_NOTIFY_SUCCEEDED;
  };
  // Some of these were already closed inside the run when it went well. The calls are repeated
  // here for the paths that left early.
  const CopyNotifyCode outcome = run();
  CloseSourceReaders();
  CloseTargetWriters(false);
  if (writer) writer->Close();
  if (control) control->Close();
  transcoder_.Release();
  RestoreSelection();
  EndCopyThread(outcome);
}

// Walks the layout from behind the file system area to its end and lets StageSector handle each
// piece, posting progress only when the percentage changes. It returns the end sector in every
// case, so callers must check StopRequested and writeFailed_ themselves to learn whether the walk
// was complete.
std::uint32_t CDVDVideoCopyEngine::StageLayout(CopyNotifyCode progress) {
  ULONGLONG total = 0;
  GetTotalSize(&total);
  const std::uint32_t end = static_cast<std::uint32_t>(total / 2048);
  std::uint32_t lastPercent = 0xFFFFFFFFu;
  for (std::uint32_t sector = kFileSystemSectors; sector < end && !StopRequested() && !writeFailed_;) {
    // StageSector answers in bytes and may cover several sectors: 32768 bytes advance by 16. At
    // least one sector is always passed, or a result of 0 would keep the loop on the same spot
    // forever.
    sector += std::max<std::uint32_t>(1, StageSector(sector) / 2048);
    const std::uint32_t done = std::min(sector, end);
    const std::uint32_t percent = DvdSectorPercent(done, end);
    if (percent != lastPercent) {
      Post(progress, percent);
      Post(COPY_NOTIFY_SECTORS, done);
      lastPercent = percent;
    }
  }
  return end;
}

void CDVDVideoCopyEngine::ShrinkToFolderThread() {
  Post(COPY_NOTIFY_STARTED);
  Post(COPY_NOTIFY_STAGE_STARTED);
  const std::uint32_t end = StageLayout(COPY_NOTIFY_STAGE_PROGRESS);
  for (auto& writer : partWriters_) writer->Finish();
  CloseSourceReaders();
  CopyNotifyCode outcome = COPY_NOTIFY_SUCCEEDED;
  bool failed = writeFailed_;
  for (auto& writer : partWriters_) failed = failed || writer->Failed();
  if (StopRequested()) {
    outcome = COPY_NOTIFY_STOPPED;
  } else if (failed) {
    outcome = COPY_NOTIFY_FAILED;
  } else {
    Post(COPY_NOTIFY_COMPLETED);
    Post(COPY_NOTIFY_PARSE_STARTED);
    // The VOBs as written: cells, VOBU maps and NAV packs moved to them.
    ComputeLayout(false, true);
    // The IFO files come after the second layout because their tables must describe the VOBs as
    // the transcoder left them, not as they were in the source.
    if (!WriteIfoFiles()) outcome = COPY_NOTIFY_FAILED;
    const int n = TitleSetCount();
    struct Walk {
      std::size_t writer;
      int set;
      bool menu;
    };
    std::vector<Walk> walks;
    // The walk list pairs each VOB's writer with the title set whose tables fix its NAV packs; set
    // 0 stands for the VMG. With a generated menu the menu VOBs are left out and only title VOBs
    // are patched.
    if (!generatedMenu_) {
      walks.push_back({1, 0, true});
      for (int set = 1; set <= n; ++set) walks.push_back({static_cast<std::size_t>(2 + n + set), set, true});
    }
    for (int set = 1; set <= n; ++set) walks.push_back({static_cast<std::size_t>(2 + 2 * n + set), set, false});
    // Counting starts behind the file system area because the end sector from StageLayout includes
    // that area. The percentage is capped at the end, so a step past it cannot exceed 100.
    std::uint32_t counted = kFileSystemSectors;
    std::uint8_t pack[2048];
    for (const Walk& walk : walks) {
      CVobPartWriter& writer = *partWriters_[walk.writer];
      for (std::uint64_t at = 0; outcome == COPY_NOTIFY_SUCCEEDED && !StopRequested();) {
        // A short read marks the end of this VOB and is not an error; the walk goes on with the
        // next one.
        if (writer.ReadBack(at * 2048, 2048, pack) != 2048) break;
        // A sector that is no NAV pack is passed one sector at a time.
        std::uint32_t step = 1;
        if (IsNavPack(pack)) {
          if (walk.set == 0) {
            vmg_->PatchMenuNavPack(pack);
          } else {
            TitleSet(walk.set)->PatchNavPack(walk.menu, pack);
          }
          // The patched pack goes back to the offset it was read from. The step then jumps over
          // the rest of the VOBU: an end value of 249 moves on by 250 sectors to the next NAV
          // pack.
          if (writer.Write(at * 2048, 2048, pack) != 2048) outcome = COPY_NOTIFY_FAILED;
          step = NavVobuEnd(pack) + 1;
        }
        at += step;
        counted += step;
        Post(COPY_NOTIFY_PARSE_PROGRESS, DvdSectorPercent(std::min(counted, end), end));
        Post(COPY_NOTIFY_SECTORS, counted);
      }
    }
    if (StopRequested()) outcome = COPY_NOTIFY_STOPPED;
  }
  if (outcome == COPY_NOTIFY_SUCCEEDED) {
    // Passing true keeps the files and false drops them. When keeping them fails, the outcome
    // turns to failed and the call below cleans up, so success is never posted for files that
    // could not be completed.
    if (!CloseTargetWriters(true)) {
      outcome = COPY_NOTIFY_FAILED;
    } else {
      Post(COPY_NOTIFY_WRITE_STARTED);
      Post(COPY_NOTIFY_WRITE_DONE);
    }
  }
  if (outcome != COPY_NOTIFY_SUCCEEDED) CloseTargetWriters(false);
  transcoder_.Release();
  RestoreSelection();
  EndCopyThread(outcome);
}

HRESULT CDVDVideoCopyEngine::Resume() {
  // Only a thread parked in WaitForDisc, with copyControl_ at 2, can be resumed.
  if (!copyThread_.Held() || copyThread_.Finished() || targetPath_.empty() || copyControl_.load() != 2) return E_FAIL;
  if (!TargetMediumAcceptable()) return E_FAIL;
  std::uint32_t waiting = 2;
  // The exchange succeeds only while the value is still 2. A Stop that arrives during the medium
  // check has put 1 there, and a plain store of 0 would cancel it.
  return copyControl_.compare_exchange_strong(waiting, 0) ? S_OK : E_FAIL;
}

HRESULT CDVDVideoCopyEngine::Stop() {
  if (copyThread_.Held()) {
    // The value must be set before the join: it is what ends WaitForDisc and the copy loops, and
    // joining first would wait for a copy that was never told to stop. This call returns only when
    // the thread has ended, which can take as long as a running erase.
    copyControl_.store(1);
    copyThread_.StopAndJoin();
  }
  if (parseThread_.Held()) {
    parseControl_.store(1);
    parseThread_.StopAndJoin();
  }
  return S_OK;
}

HRESULT CDVDVideoCopyEngine::Parse() {
  // Only a disc of type 5 is parsed. A complete parse turns the type to 0, which Start and StartEx
  // ask for, so a folder of this kind has to be parsed before it can be copied.
  if (m_discType != 5) return E_COPY_BAD_INDEX;
  if (ThreadRunning() || !vmg_) return E_FAIL;
  parseControl_.store(0);
  return parseThread_.Start([this](const std::atomic<bool>&) { ParseThread(); }) ? S_OK : E_FAIL;
}

// ---- threads ------------------------------------------------------------------------------------

void CDVDVideoCopyEngine::CopyToFolderThread() {
  Post(COPY_NOTIFY_STARTED);
  // The name is appended without a separator, so the target path has to bring its own: "/out/"
  // with the name "FILM" gives "/out/FILM", and the first of two discs goes to "/out/FILM/DISC1".
  const std::string base = targetPath_ + (m_volumeName.Length() > 0 ? m_volumeName.ToUtf8() : std::string("DVD"));
  CopyNotifyCode outcome = COPY_NOTIFY_SUCCEEDED;
  for (std::uint32_t d = 0; d < discCount_ && outcome == COPY_NOTIFY_SUCCEEDED; ++d) {
    // Split and layout are made anew for each disc, and the writers are created from that layout,
    // so these three steps must keep their order.
    PlanDiscSplit();
    ComputeLayout(true, false);
    char disc[24] = "";
    if (discCount_ >= 2) std::snprintf(disc, sizeof disc, "/DISC%u", d + 1);
    if (!CreateFolderWriters(base + disc)) {
      outcome = COPY_NOTIFY_FAILED;
      break;
    }
    StageLayout(COPY_NOTIFY_PROGRESS);
    if (StopRequested()) {
      outcome = COPY_NOTIFY_STOPPED;
    } else if (writeFailed_) {
      outcome = COPY_NOTIFY_FAILED;
    } else {
      Post(COPY_NOTIFY_COMPLETED);
      Post(COPY_NOTIFY_WRITE_STARTED);
      if (!CloseTargetWriters(true)) {
        outcome = COPY_NOTIFY_FAILED;
        break;
      }
      Post(COPY_NOTIFY_WRITE_DONE);
    }
  }
  // A copy that did not end well leaves no files behind.
  if (outcome != COPY_NOTIFY_SUCCEEDED) CloseTargetWriters(false);
  RestoreSelection();
  CloseSourceReaders();
  EndCopyThread(outcome);
}

bool CDVDVideoCopyEngine::WaitForDisc() {
  // The wait is in force before the client hears of it, so a Resume that
  // answers the notice at once finds the thread waiting.
  std::uint32_t running = 0;
  // copyControl_ is 0 while running, 1 for stop and 2 while waiting for a disc. The exchange
  // leaves a stop that is already there in place, so the wait ends at once and returns false.
  copyControl_.compare_exchange_strong(running, 2);
  Post(COPY_NOTIFY_INSERT_DISC);
  while (copyControl_.load() == 2) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return copyControl_.load() == 0;
}

// Erases DVD-RW and DVD+RW and returns true at once for any other medium, so callers need not look
// at the type. False means a device error, not a disc that needed no erasing.
bool CDVDVideoCopyEngine::EraseIfRewritable(IDeviceControl* control, const std::string& label) {
  DiscInfoRecord info{};
  if (FAILED(control->GetDiscInfo(CComBSTR(targetPath_), &info))) return false;
  if (info.Medium() != DISC_MEDIUM_DVD_RW && info.Medium() != DISC_MEDIUM_DVD_PLUS_RW) return true;
  Post(COPY_NOTIFY_DVD_ERASE_STARTED);
  if (FAILED(control->EraseDisc(CComBSTR(targetPath_), CComBSTR(label), 0))) return false;
  std::uint32_t counter = 0;
  for (;;) {
    ULONG done = 0, total = 0;
    // An erase runs to its end even when a stop is asked meanwhile.
    if (FAILED(control->WaitErase(CComBSTR(targetPath_), 250, &done, &total))) return false;
    if (done >= 100) break;
    // The posted percentage is a count of polls held at 99, not the device's own figure, which
    // serves only to find the end. The 100 is posted after the loop.
    counter = std::min<std::uint32_t>(counter + 1, 99);
    Post(COPY_NOTIFY_DVD_ERASE_PROGRESS, counter);
  }
  Post(COPY_NOTIFY_DVD_ERASE_PROGRESS, 100);
  Post(COPY_NOTIFY_DVD_ERASE_DONE);
  return true;
}

// Closing the disc can go on after CloseDisc returns, so WaitReady is polled until it answers
// something other than busy. The progress is again a poll count held at 99. The disc is ejected
// only when it closed well, and a failed eject fails the whole call.
HRESULT CDVDVideoCopyEngine::CloseAndWait(IDeviceWriterSlots* writer, std::uint32_t medium, std::uint32_t size) {
  Post(COPY_NOTIFY_WRITE_STARTED);
  HRESULT hr = writer->CloseDisc(1);
  if (FAILED(hr)) return hr;
  ULONG timeout = 1500;
  // For DVD-R and DVD-RW a small copy is polled at longer intervals: the limit 0x7FF00 is 524032,
  // so sizes below 262016 sectors get 5000 and larger ones 2000. Other media keep 1500. The
  // product is made in 64 bits, so it cannot wrap.
  if (medium == DISC_MEDIUM_DVD_RW || medium == DISC_MEDIUM_DVD_R) timeout = 2ull * size < 0x7FF00 ? 5000 : 2000;
  std::uint32_t counter = 0;
  while ((hr = writer->WaitReady(timeout)) == E_DEVICE_BUSY) {
    counter = std::min<std::uint32_t>(counter + 1, 99);
    Post(COPY_NOTIFY_WRITE_PROGRESS, counter);
  }
  if (FAILED(hr)) return hr;
  Post(COPY_NOTIFY_WRITE_DONE);
  return writer->EjectDisc();
}

CopyNotifyCode CDVDVideoCopyEngine::WriteLayoutBlocks(IDeviceWriter* writer, std::uint32_t first, std::uint32_t end,
                                                      bool fromStaging,
                                                      const std::function<void(std::uint32_t)>& written) {
  // The layout is read a few blocks ahead on a thread of its own: the
  // source's reads (from its disk, or copied out of the page cache) go on
  // while the writer waits for the disc, instead of taking turns with it.
  // Only that thread reads the layout until it has ended.
  struct SBlock {
    std::vector<std::uint8_t> data;
    std::uint32_t sector = 0;
    std::uint32_t sectors = 0;
  };
  // The blocks belong to this vector, and the queues only pass pointers to them. The vector must
  // therefore not grow after this, and the reader must be joined before it goes out of scope. Each
  // block is either in a queue or in the hands of one thread, so its data needs no lock.
  std::vector<SBlock> blocks(kReadAheadBlocks);
  CBoundedQueue free(kReadAheadBlocks);
  CBoundedQueue filled(kReadAheadBlocks);
  for (SBlock& block : blocks) {
    block.data.resize(std::size_t{kReadAheadBlockSectors} * 2048);
    free.Push(&block);
  }
  CCopyThread reader;
  const bool started = reader.Start([&](const std::atomic<bool>& stop) {
    for (std::uint32_t sector = first; sector < end && !stop.load() && !StopRequested();) {
      auto* block = static_cast<SBlock*>(free.Pop());
      if (block == nullptr) break;
      // The last block may be short: from sector 1000 to an end of 2000 the counts are 512 and
      // then 488.
      const std::uint32_t count = std::min(kReadAheadBlockSectors, end - sector);
      const std::uint32_t got =
          std::min(ReadLayoutSectors(sector, count * 2048, block->data.data(), fromStaging) / 2048, count);
      if (got == 0) break;  // the writer finds the blocks ending early
      block->sector = sector;
      block->sectors = got;
      if (!filled.Push(block)) break;
      // The position moves by what was read, not by what was asked, so a short read is followed up
      // from where it ended and leaves no gap.
      sector += got;
    }
    // Closing tells the writer that no more blocks will come, after a normal end as well as an
    // early one. Without it the writer would wait forever when a read had failed.
    filled.Close();
  });
  if (!started) return COPY_NOTIFY_FAILED;
  CopyNotifyCode outcome = COPY_NOTIFY_SUCCEEDED;
  for (std::uint32_t sector = first; sector < end;) {
    if (StopRequested()) {
      outcome = COPY_NOTIFY_STOPPED;
      break;
    }
    auto* block = static_cast<SBlock*>(filled.Pop());
    if (block == nullptr) {
      // No block before the end sector was reached means the reader gave up. A stop makes it do
      // that too, so the two cases are told apart here.
      outcome = StopRequested() ? COPY_NOTIFY_STOPPED : COPY_NOTIFY_FAILED;
      break;
    }
    if (FAILED(writer->WriteSectors(block->sector, block->sectors * 2048, block->data.data()))) {
      outcome = COPY_NOTIFY_FAILED;
      break;
    }
    sector = block->sector + block->sectors;
    // The block goes back for reuse only after its sectors are written; returned earlier, the
    // reader could overwrite the data during the write.
    free.Push(block);
    written(sector);
  }
  // A reader still going (a stop, a failed write) is woken from either
  // queue and ends before the blocks go.
  reader.RequestStop();
  free.Close();
  filled.Close();
  reader.StopAndJoin();
  return outcome;
}

void CDVDVideoCopyEngine::CopyToDiscThread() {
  CComPtr<IDeviceControl> control;
  CComPtr<IDeviceWriter> writer;
  CComPtr<IDeviceReader> reader;
  CopyNotifyCode outcome = COPY_NOTIFY_FAILED;
  const bool sameDrive = sameDriveCopy_;
  // Both the staging and the burning pass derive the folder from here, so they meet at the same
  // image. Two discs use "DISC_1" and "DISC_2" behind the staging path; one disc uses the staging
  // path itself.
  const auto imageFolder = [&](std::uint32_t disc) {
    if (discCount_ < 2) return stagingPath_;
    char name[24];
    std::snprintf(name, sizeof name, "DISC_%u", disc + 1);
    return stagingPath_ + name;
  };
  std::vector<std::uint8_t> buffer(kFileSystemBytes);
  const auto run = [&]() -> CopyNotifyCode {
    if (FAILED(control.CoCreateInstance(CLSID_DeviceControl, nullptr, CLSCTX_INPROC_SERVER)) ||
        FAILED(writer.CoCreateInstance(CLSID_DeviceWriter, nullptr, CLSCTX_INPROC_SERVER)) ||
        FAILED(reader.CoCreateInstance(CLSID_DeviceReader, nullptr, CLSCTX_INPROC_SERVER)) ||
        FAILED(control->Open(m_aspiMode))) {
      return COPY_NOTIFY_FAILED;
    }
    CComPtr<IDeviceWriter2> second;
    writer.QueryInterface(second);
    IDeviceWriterSlots* opener = second ? static_cast<IDeviceWriterSlots*>(second.p) : writer.p;
    std::vector<std::uint32_t> sizes(discCount_, 0);
    // Lays disc d out and writes it to `where` (the target drive, or an
    // image folder of a same-drive copy).
    const auto writeLayout = [&](std::uint32_t d, const std::string& where, bool image) -> CopyNotifyCode {
      Post(COPY_NOTIFY_STARTED);
      PlanDiscSplit();
      ComputeLayout(true, false);
      ULONGLONG total = 0;
      GetTotalSize(&total);
      std::uint32_t size = static_cast<std::uint32_t>(total / 2048);
      CComPtr<IImageControl> fileSystem;
      if (FAILED(fileSystem.CoCreateInstance(CLSID_ImageControl, nullptr, CLSCTX_INPROC_SERVER)) ||
          FAILED(fileSystem->Init(kImageUdf102IsoAlt, CComBSTR(DiscLabel(d)), size))) {
        return COPY_NOTIFY_FAILED;
      }
      if (image) {
        std::error_code error;
        std::filesystem::create_directories(where, error);
      }
      if (FAILED(opener->Open(CComBSTR(where), m_aspiMode)) || !BuildFileTable(fileSystem, &size)) {
        return COPY_NOTIFY_FAILED;
      }
      sizes[d] = size;
      if (!image) {
        if (StopRequested()) return COPY_NOTIFY_STOPPED;
        // The erase comes before the capacity question, so the answer is for the disc as it will
        // be written. An image folder has nothing to erase.
        if (!EraseIfRewritable(control, DiscLabel(d))) return COPY_NOTIFY_FAILED;
      }
      if (StopRequested()) return COPY_NOTIFY_STOPPED;
      ULONG capacity = 0;
      if (FAILED(writer->GetCapacity(&capacity)) || capacity < size) return COPY_NOTIFY_FAILED;
      writer->SetLayerBreak((size / 2 + 1024) & 0x7FFFFFFF);
      Post(image ? COPY_NOTIFY_IMAGE_STARTED : COPY_NOTIFY_STARTED);
      Post(image ? COPY_NOTIFY_IMAGE_PROGRESS : COPY_NOTIFY_PROGRESS, 0);
      if (StopRequested()) return COPY_NOTIFY_STOPPED;
      if (FAILED(opener->ReserveTrack(CComBSTR(where), 2, 8, (size + 15) & ~15u))) return COPY_NOTIFY_FAILED;
      std::fill(buffer.begin(), buffer.end(), 0);
      if (FAILED(fileSystem->BuildFileSystem(buffer.data(), kFileSystemBytes)) ||
          FAILED(writer->WriteSectors(0, kFileSystemBytes, buffer.data()))) {
        return COPY_NOTIFY_FAILED;
      }
      fileSystem.Release();
      Post(image ? COPY_NOTIFY_IMAGE_PROGRESS : COPY_NOTIFY_PROGRESS, DvdSectorPercent(kFileSystemSectors, size));
      std::uint32_t lastPercent = 0xFFFFFFFFu;
      // The callback posts image notices while staging and disc notices otherwise, so a client can
      // tell the two passes of a same-drive copy apart.
      return WriteLayoutBlocks(writer, kFileSystemSectors, size, false, [&](std::uint32_t sector) {
        const std::uint32_t percent = DvdSectorPercent(sector, size);
        if (percent != lastPercent) {
          Post(image ? COPY_NOTIFY_IMAGE_PROGRESS : COPY_NOTIFY_PROGRESS, percent);
          Post(COPY_NOTIFY_SECTORS, sector);
          lastPercent = percent;
        }
      });
    };

    if (!sameDrive) {
      for (std::uint32_t d = 0; d < discCount_; ++d) {
        // The first disc is expected to be in the drive already, as Start checked it; only later
        // ones are asked for.
        if (d > 0 && !WaitForDisc()) return COPY_NOTIFY_STOPPED;
        const CopyNotifyCode written = writeLayout(d, targetPath_, false);
        if (written != COPY_NOTIFY_SUCCEEDED) return written;
        DiscInfoRecord info{};
        control->GetDiscInfo(CComBSTR(targetPath_), &info);
        if (FAILED(CloseAndWait(writer, info.Medium(), sizes[d]))) return COPY_NOTIFY_FAILED;
        writer->Close();
      }
      return COPY_NOTIFY_SUCCEEDED;
    }
    // One drive: every disc is staged as an image first, then each image is
    // written to a blank disc put in when asked.
    for (std::uint32_t d = 0; d < discCount_; ++d) {
      const CopyNotifyCode staged = writeLayout(d, imageFolder(d), true);
      if (staged != COPY_NOTIFY_SUCCEEDED) return staged;
      Post(COPY_NOTIFY_IMAGE_DONE, 100);
      if (FAILED(writer->Close())) return COPY_NOTIFY_FAILED;
    }
    // All images are complete by now, so the source is let go before the first WaitForDisc, when
    // its disc has to leave the drive.
    CloseSourceReaders();
    for (std::uint32_t d = 0; d < discCount_; ++d) {
      if (!WaitForDisc()) return COPY_NOTIFY_STOPPED;
      if (!EraseIfRewritable(control, DiscLabel(d))) return COPY_NOTIFY_FAILED;
      if (StopRequested()) return COPY_NOTIFY_STOPPED;
      ULONG size = 0;
      // The size comes from the staged image itself, which already contains the file system area.
      // That is why this pass copies from sector 0 and builds nothing.
      if (FAILED(reader->Open(CComBSTR(imageFolder(d)), m_aspiMode)) || FAILED(reader->GetSize(&size)) ||
          FAILED(opener->Open(CComBSTR(targetPath_), m_aspiMode))) {
        return COPY_NOTIFY_FAILED;
      }
      writer->SetLayerBreak((size / 2 + 1024) & 0x7FFFFFFF);
      if (FAILED(opener->ReserveTrack(CComBSTR(targetPath_), 2, 8, (size + 15) & ~15u))) return COPY_NOTIFY_FAILED;
      Post(COPY_NOTIFY_STARTED);
      std::uint32_t lastPercent = 0xFFFFFFFFu;
      for (std::uint32_t sector = 0; sector < size;) {
        if (StopRequested()) return COPY_NOTIFY_STOPPED;
        const std::uint32_t count = std::min<std::uint32_t>(kBlockSectors, size - sector);
        if (FAILED(reader->ReadSectors(sector, count * 2048, buffer.data())) ||
            FAILED(writer->WriteSectors(sector, count * 2048, buffer.data()))) {
          return COPY_NOTIFY_FAILED;
        }
        sector += count;
        const std::uint32_t percent = DvdSectorPercent(sector, size);
        if (percent != lastPercent) {
          Post(COPY_NOTIFY_PROGRESS, percent);
          Post(COPY_NOTIFY_SECTORS, sector);
          lastPercent = percent;
        }
      }
      reader->Close();
      Post(COPY_NOTIFY_COMPLETED);
      DiscInfoRecord info{};
      control->GetDiscInfo(CComBSTR(targetPath_), &info);
      if (FAILED(CloseAndWait(writer, info.Medium(), size))) return COPY_NOTIFY_FAILED;
      if (FAILED(writer->Close())) return COPY_NOTIFY_FAILED;
    }
    return COPY_NOTIFY_SUCCEEDED;
  };
  outcome = run();
  RestoreSelection();
  CloseSourceReaders();
  if (writer) writer->Close();
  if (sameDrive && reader) {
    // Opening and closing each image folder releases the staged image.
    for (std::uint32_t d = 0; d < discCount_; ++d) {
      if (SUCCEEDED(reader->Open(CComBSTR(imageFolder(d)), m_aspiMode))) reader->Close();
    }
  }
  if (control) control->Close();
  EndCopyThread(outcome);
}

void CDVDVideoCopyEngine::ParseThread() {
  Post(COPY_NOTIFY_PARSE_STARTED);
  CComPtr<IDiscControl> disc;
  if (SUCCEEDED(disc.CoCreateInstance(CLSID_DiscControl, nullptr, CLSCTX_INPROC_SERVER)) &&
      SUCCEEDED(disc->Open(CComBSTR(sourcePath_), m_aspiMode))) {
    const int n = TitleSetCount();
    std::vector<std::unique_ptr<CSourceFileReader>> readers;
    // The sum of all title VOBs is needed before the walk, as the percentages are measured against
    // it. When it is zero nothing is walked, which also avoids a division by zero, and the disc
    // type stays as it was.
    std::uint64_t total = 0;
    for (int set = 1; set <= n; ++set) {
      readers.push_back(std::make_unique<CSourceFileReader>());
      readers.back()->Open(disc, sourceVideoTsPath_, FileNumberOf(set), false);
      total += readers.back()->GetSize() / 2048;
    }
    bool stopped = false;
    if (total > 0) {
      std::uint8_t pack[2048];
      for (auto& reader : readers) {
        for (std::uint64_t position = 0; !stopped;) {
          if (parseControl_.load() != 0) {
            stopped = true;
            break;
          }
          // A short read ends this VOB and the next one follows. From a NAV pack the walk jumps to
          // the sector behind its VOBU, so only a small part of the data is read.
          if (reader->Read(position * 2048, 2048, pack) != 2048) break;
          // A sector that is not a NAV pack is passed one sector at a time.
          position += IsNavPack(pack) ? std::uint64_t{NavVobuEnd(pack)} + 1 : 1;
          Post(COPY_NOTIFY_PARSE_PROGRESS, static_cast<std::uint32_t>(std::min<std::uint64_t>(position, total) * 100 / total));
        }
      }
      // A stopped parse leaves the type unchanged, so Parse can be called again; only a walk that
      // was not stopped opens the way for a copy.
      if (!stopped) m_discType = 0;
    }
    readers.clear();
    disc->Close();
  }
  Post(COPY_NOTIFY_PARSE_DONE);
  parseControl_.store(1);
}
