// The DVD-Video engine's disc layout: the positions of the files of the
// copy in the IFO model, and the two ways its sectors are produced (read on
// demand for a disc writer, or pushed through the part writers).
#include <algorithm>
#include <cstring>
#include <vector>

#include "dvdformat/packs/dvd_packs.h"
#include "libs/copyengine/dvdvideo/dvdvideo_copy_engine.h"
#include "libs/copyengine/dvdvideo/warning_clip.h"

namespace {

constexpr std::uint32_t kClipBytes = kWarningClipBytes;
// Writer indices of the 4n+3 part writers.
std::size_t IfoWriter(int set) { return set == 0 ? 0 : static_cast<std::size_t>(2 + set); }

}  // namespace

// Places the files back to back: VMG IFO, menu and backup, then IFO, menu, title VOB and backup of
// each set. Positions count from the VMG IFO; the accessors below add kFileSystemSectors. Marking
// and remapping come before a set's counts are read, so that the positions match the changed
// model.
void CDVDVideoCopyEngine::ComputeLayout(bool markDropped, bool remap) {
  if (!vmg_) return;
  if (remap) vmg_->RemapMenuCells(generatedMenu_);
  const int firstPlay = FirstPlayTitle();
  const std::uint32_t b = vmg_->GetSectorCount(true, firstPlay);
  layoutVmgIfoSectors_ = b;
  // Slot 0 stays unused so that set numbers index the vector directly.
  layoutSetIfoSectors_.assign(static_cast<std::size_t>(TitleSetCount()) + 1, 0);
  const std::uint32_t c = (m_options & 0x44) ? 0 : vmg_->GetMenuVobSectorCount();
  // A start of 0 stands for no menu; VmgMenuStart then falls back to the end of the IFO.
  vmg_->SetMenuVobStart(c ? b : 0);
  // The IFO counts twice because its backup has the same length. With b = 10 and c = 100, set 1
  // starts at sector 120; if that set has h = 8, l = 50 and a title VOB of 1,000, set 2 starts at
  // 120 + 16 + 50 + 1,000 = 1,186.
  std::uint32_t p = c + 2 * b;
  for (int set = 1; set <= TitleSetCount(); ++set) {
    CVtsIfo* vts = TitleSet(set);
    vmg_->SetTitleSetStart(set, p);
    if (markDropped) vts->MarkDroppedVobus();
    if (remap) vts->RemapCells(generatedMenu_);
    const std::uint32_t h = vts->GetSectorCount(true);
    layoutSetIfoSectors_[static_cast<std::size_t>(set)] = h;
    vts->SetMenuVobStart(h);
    const std::uint32_t l = (m_options & 0x44) ? 0 : vts->GetMenuVobSectorCount();
    vts->SetTitleVobStart(h + l);
    p += 2 * h + l + vts->GetTitleVobSectorCount();
  }
}

// Picks the title handed to the VMG model when its IFO is sized or built, with 0 for no choice.
// The second disc of a split uses the split chapter's title, taken from the upper 16 bits of its
// key. Otherwise, without a generated menu and with a bit of 0x64 set, it is the longest kept
// title.
int CDVDVideoCopyEngine::FirstPlayTitle() {
  if (!vmg_) return 0;
  if (splitDiscIndex_ == 2) return static_cast<int>(splitChapter_ >> 16);
  if (generatedMenu_ || (m_options & 0x64) == 0) return 0;
  int best = 0;
  std::uint64_t longest = 0;
  for (int t = 1; t <= vmg_->GetTitleCount(); ++t) {
    int set = 0, ttn = 0;
    if (!TitleSetOf(static_cast<ULONG>(t), &set, &ttn) || !TitleSet(set)->IsTitleKept(ttn)) continue;
    const std::uint64_t duration = TitleSet(set)->GetTitleDuration(ttn);
    // The strict comparison lets the lowest-numbered title win among equal durations, and best ==
    // 0 accepts a first title of zero length.
    if (best == 0 || duration > longest) {
      best = t;
      longest = duration;
    }
  }
  // If no title is kept, title 1 is still named.
  return best == 0 ? 1 : best;
}

std::uint32_t CDVDVideoCopyEngine::VmgIfoSectors() {
  if (!vmg_) return 0;
  // The size stored by ComputeLayout wins, so that positions derived from it stay put until the
  // next layout; before the first layout the model is asked.
  return layoutVmgIfoSectors_ != 0 ? layoutVmgIfoSectors_ : vmg_->GetSectorCount(false, FirstPlayTitle());
}

std::uint32_t CDVDVideoCopyEngine::VmgMenuStart() {
  if (!vmg_) return 0;
  const std::uint32_t start = vmg_->GetMenuVobStart();
  // The model's start is relative to the VMG, so the file system area is added to get a disc
  // sector.
  return kFileSystemSectors + (start != 0 ? start : VmgIfoSectors());
}

std::uint32_t CDVDVideoCopyEngine::VmgMenuSectors() const {
  return !vmg_ || (m_options & 0x44) ? 0 : vmg_->GetMenuVobSectorCount();
}

std::uint32_t CDVDVideoCopyEngine::VmgBackupStart() { return vmg_ ? VmgMenuStart() + VmgMenuSectors() : 0; }

std::uint32_t CDVDVideoCopyEngine::TitleSetStart(int set) const {
  return vmg_ && TitleSet(set) ? kFileSystemSectors + vmg_->GetTitleSetStart(set) : 0;
}

std::uint32_t CDVDVideoCopyEngine::TitleSetIfoSectors(int set) const {
  CVtsIfo* vts = TitleSet(set);
  if (!vts) return 0;
  const std::size_t at = static_cast<std::size_t>(set);
  // As with the VMG, the size from the last layout is preferred, and the model answers for a set
  // that has none stored.
  return at < layoutSetIfoSectors_.size() && layoutSetIfoSectors_[at] != 0 ? layoutSetIfoSectors_[at]
                                                                           : vts->GetSectorCount(false);
}

std::uint32_t CDVDVideoCopyEngine::TitleSetMenuStart(int set) const {
  CVtsIfo* vts = TitleSet(set);
  if (!vts) return 0;
  const std::uint32_t start = vts->GetMenuVobStart();
  return TitleSetStart(set) + (start != 0 ? start : TitleSetIfoSectors(set));
}

std::uint32_t CDVDVideoCopyEngine::TitleSetMenuSectors(int set) const {
  CVtsIfo* vts = TitleSet(set);
  return !vts || (m_options & 0x44) ? 0 : vts->GetMenuVobSectorCount();
}

std::uint32_t CDVDVideoCopyEngine::TitleVobStart(int set) const {
  CVtsIfo* vts = TitleSet(set);
  // Unlike the menu start, a title VOB start of 0 has no fallback here and is used as it stands.
  return vts ? TitleSetStart(set) + vts->GetTitleVobStart() : 0;
}

std::uint32_t CDVDVideoCopyEngine::TitleVobSectors(int set) const {
  CVtsIfo* vts = TitleSet(set);
  return vts ? vts->GetTitleVobSectorCount() : 0;
}

std::uint32_t CDVDVideoCopyEngine::TitleSetBackupStart(int set) const {
  return TitleSet(set) ? TitleVobStart(set) + TitleVobSectors(set) : 0;
}

std::uint32_t CDVDVideoCopyEngine::LayoutEndSector() {
  if (!vmg_) return 0;
  const int n = TitleSetCount();
  // The result is the first sector after the last backup: that of the last title set, or that of
  // the VMG when there are no sets.
  return n > 0 ? TitleSetBackupStart(n) + TitleSetIfoSectors(n) : VmgBackupStart() + VmgIfoSectors();
}

namespace {

// Testing a >= first before subtracting prevents wrap-around, and comparing the difference avoids
// computing first + count. An empty range contains nothing.
bool Inside(std::uint32_t a, std::uint32_t first, std::uint32_t count) { return count != 0 && a >= first && a - first < count; }

}  // namespace

// Finds the file holding disc sector a and fills the buffer from the IFO model, a source file, or
// the part writers when fromStaging is set. It returns the bytes delivered, which stop at the end
// of that file, so a caller must loop. Apart from a null buffer or a request under one sector,
// something is always delivered: what cannot be read becomes one padding pack.
std::uint32_t CDVDVideoCopyEngine::ReadLayoutSectors(std::uint32_t a, std::uint32_t bytes, std::uint8_t* buffer,
                                                     bool fromStaging) {
  if (!buffer || bytes < kDvdSector) return 0;
  // Only whole sectors are served, so a request for 5,000 bytes becomes 4,096.
  bytes -= bytes % kDvdSector;
  const auto fileBytes = [&](std::uint32_t first, std::uint32_t count) {
    // Limits the request to the rest of the file. With first = 100, count = 10 and a = 107, three
    // sectors remain, so at most 6,144 bytes are read.
    return std::min<std::uint64_t>(bytes, std::uint64_t{first + count - a} * kDvdSector);
  };
  if (vmg_) {
    const int firstPlay = FirstPlayTitle();
    const std::uint32_t ifoSectors = VmgIfoSectors();
    // IFO and backup are the same built bytes, so both ranges are served from one image, each with
    // the offset from its own start.
    for (const std::uint32_t first : {kFileSystemSectors, VmgBackupStart()}) {
      if (Inside(a, first, ifoSectors)) {
        const std::size_t want = static_cast<std::size_t>(fileBytes(first, ifoSectors));
        const std::size_t got = vmg_->ReadBuilt(std::size_t{a - first} * kDvdSector, want, buffer, firstPlay);
        if (got != 0) return static_cast<std::uint32_t>(got);
      }
    }
    const int n = TitleSetCount();
    const auto readMenu = [&](int set, std::uint32_t first, std::uint32_t count) -> std::uint32_t {
      const std::uint64_t offset = std::uint64_t{a - first} * kDvdSector;
      const std::uint32_t want = static_cast<std::uint32_t>(fileBytes(first, count));
      std::uint32_t got = 0;
      if (fromStaging) {
        const std::size_t writer = set == 0 ? 1 : static_cast<std::size_t>(2 + n + set);
        if (writer < partWriters_.size() && partWriters_[writer]) got = partWriters_[writer]->ReadBack(offset, want, buffer);
        // The loop below steps by whole sectors, so a trailing partial one is dropped first.
        got -= got % kDvdSector;
        // Staged NAV packs are patched in the caller's buffer after reading, leaving the staged
        // file as it was written. Packs of a generated menu are passed on untouched.
        if (got != 0 && !generatedMenu_) {
          for (std::uint32_t k = 0; k < got; k += kDvdSector) {
            if (!IsNavPack(buffer + k)) continue;
            if (set == 0) {
              vmg_->PatchMenuNavPack(buffer + k);
            } else {
              TitleSet(set)->PatchNavPack(true, buffer + k);
            }
          }
        }
      } else {
        // Reader 0 is the VMG menu, reader s the menu of set s, and reader n + s its title VOB.
        // With two sets, readers 3 and 4 are the title VOBs.
        const std::size_t reader = static_cast<std::size_t>(set);
        if (reader < sourceReaders_.size() && sourceReaders_[reader]) got = sourceReaders_[reader]->Read(offset, want, buffer);
        got -= got % kDvdSector;
      }
      return got;
    };
    if (Inside(a, VmgMenuStart(), VmgMenuSectors())) {
      // An empty read falls through; the later ranges do not hold this sector, so the call ends in
      // the padding pack.
      if (const std::uint32_t got = readMenu(0, VmgMenuStart(), VmgMenuSectors())) return got;
    }
    for (int set = 1; set <= n; ++set) {
      CVtsIfo* vts = TitleSet(set);
      const std::uint32_t ifo = TitleSetIfoSectors(set);
      for (const std::uint32_t first : {TitleSetStart(set), TitleSetBackupStart(set)}) {
        if (Inside(a, first, ifo)) {
          const std::size_t got = vts->ReadBuilt(std::size_t{a - first} * kDvdSector,
                                                 static_cast<std::size_t>(fileBytes(first, ifo)), buffer);
          if (got != 0) return static_cast<std::uint32_t>(got);
        }
      }
      if (Inside(a, TitleSetMenuStart(set), TitleSetMenuSectors(set))) {
        if (const std::uint32_t got = readMenu(set, TitleSetMenuStart(set), TitleSetMenuSectors(set))) return got;
      }
      if (!Inside(a, TitleVobStart(set), TitleVobSectors(set))) continue;
      const std::uint32_t relative = a - TitleVobStart(set);
      const std::uint32_t want = static_cast<std::uint32_t>(fileBytes(TitleVobStart(set), TitleVobSectors(set)));
      if (fromStaging) {
        const std::size_t writer = static_cast<std::size_t>(2 + 2 * n + set);
        std::uint32_t got = writer < partWriters_.size() && partWriters_[writer]
                                ? partWriters_[writer]->ReadBack(std::uint64_t{relative} * kDvdSector, want, buffer)
                                : 0;
        got -= got % kDvdSector;
        if (got != 0) {
          for (std::uint32_t k = 0; k < got; k += kDvdSector) {
            if (IsNavPack(buffer + k)) vts->PatchNavPack(false, buffer + k);
          }
          return got;
        }
        break;
      }
      // Both ends are inclusive. MapSourceRange rewrites them in place from positions in the copy
      // to positions in the source VOB and names the cell.
      std::uint32_t first = relative, last = relative + want / kDvdSector - 1;
      std::uint16_t vobId = 0;
      std::uint8_t cellId = 0;
      // Leaving on last < first also protects last - first + 1 below from wrapping.
      if (!vts->MapSourceRange(&first, &last, &vobId, &cellId) || last < first) break;
      const std::size_t reader = static_cast<std::size_t>(n + set);
      if (vts->IsCellDropped(false, vobId, cellId)) {
        // The placeholder of a dropped cell: the warning clip, from the
        // sector asked inside the placeholder on.
        const CCellAdt& cells = vts->Domain(false).cells;
        const std::size_t entry = cells.FindWorkingEntry(relative);
        // For a placeholder that starts at working sector 5,000, a request for sector 5,003 gives
        // 3, so copying starts 6,144 bytes into the clip.
        const std::uint32_t into = relative - std::min(relative, cells.GetWorkingFirst(entry));
        const std::uint32_t cellFirst = cells.GetSourceFirst(entry);
        std::vector<std::uint8_t> clip(kClipBytes);
        StandInClip(reader < sourceReaders_.size() ? sourceReaders_[reader].get() : nullptr, set, cellFirst, clip.data());
        // The clamp keeps the offset inside the clip. Past its end count becomes 0, and the loop
        // is left for the padding pack.
        const std::uint32_t from = std::min<std::uint32_t>(into, kClipBytes / kDvdSector) * kDvdSector;
        const std::uint32_t count = std::min(want, kClipBytes - from);
        if (count == 0) break;
        std::memcpy(buffer, clip.data() + from, count);
        RenumberNavPacks(relative, vobId, cellId, count, buffer);
        return count;
      }
      // The read is held to the mapped source run as well as to the request, because sectors
      // beyond the run need a mapping of their own.
      const std::uint32_t sectors = std::min(last - first + 1, want / static_cast<std::uint32_t>(kDvdSector));
      std::uint32_t got = reader < sourceReaders_.size() && sourceReaders_[reader]
                              ? sourceReaders_[reader]->Read(std::uint64_t{first} * kDvdSector,
                                                             sectors * static_cast<std::uint32_t>(kDvdSector), buffer)
                              : 0;
      got -= got % kDvdSector;
      if (got == 0) break;
      // NAV packs carry their own sector address. The data was read at source sector first but
      // sits at relative in the copy, so the packs must be renumbered.
      RenumberNavPacks(relative, vobId, cellId, got, buffer);
      return got;
    }
  }
  FillPaddingPack(buffer);
  return kDvdSector;
}

// Copies the unit at disc sector a into its part writer and returns the bytes covered, by which
// the caller advances. The walk has to run upwards from the start of the layout, since passing a
// range finishes its writer.
std::uint32_t CDVDVideoCopyEngine::StageSector(std::uint32_t a) {
  if (!vmg_) return kDvdSector;
  const int n = TitleSetCount();
  const std::uint32_t vmgIfo = VmgIfoSectors();
  // IFO and backup ranges are skipped whole and not written here; WriteIfoFiles fills them later.
  // The full length is returned, so a must stand on the first sector of the range.
  if (Inside(a, kFileSystemSectors, vmgIfo) || Inside(a, VmgBackupStart(), vmgIfo)) return vmgIfo * kDvdSector;
  for (int set = 1; set <= n; ++set) {
    const std::uint32_t ifo = TitleSetIfoSectors(set);
    if (Inside(a, TitleSetStart(set), ifo) || Inside(a, TitleSetBackupStart(set), ifo)) return ifo * kDvdSector;
  }

  // Reads a VOB sector and, at a NAV pack, its whole VOBU, never past the
  // end of the file being read.
  const auto readUnit = [&](CSourceFileReader* reader, std::uint64_t offset, std::vector<std::uint8_t>* data) {
    data->assign(kDvdSector, 0);
    FillNavPackImage(data->data());
    // An unreadable sector is replaced by a padding pack, so the output keeps its length and later
    // offsets stay right.
    if (!reader || reader->Read(offset, kDvdSector, data->data()) != kDvdSector) {
      FillPaddingPack(data->data());
      return;
    }
    if (!IsFullNavPack(data->data())) return;
    const std::uint64_t left = reader->GetSize() > offset ? reader->GetSize() - offset : kDvdSector;
    // The VOBU end is the offset of its last sector, hence the + 1: an end of 249 means 250
    // sectors, cut to 180 if only 180 are left in the file. A result of one sector needs no second
    // read.
    const std::uint64_t vobu = std::min<std::uint64_t>(std::uint64_t{NavVobuEnd(data->data())} + 1, left / kDvdSector);
    if (vobu <= 1) return;
    data->resize(static_cast<std::size_t>(vobu * kDvdSector));
    const std::uint32_t got = reader->Read(offset, static_cast<std::uint32_t>(data->size()), data->data());
    // A short second read is cut to whole sectors, but the NAV pack's own sector is always kept.
    data->resize(std::max<std::size_t>(kDvdSector, got - got % kDvdSector));
  };
  const auto write = [&](std::size_t writer, std::uint64_t offset, const std::vector<std::uint8_t>& data, int tag) {
    const bool ok = writer < partWriters_.size() && partWriters_[writer] &&
                    partWriters_[writer]->Write(offset, static_cast<std::uint32_t>(data.size()), data.data(), tag) ==
                        data.size();
    // A failed write does not stop the walk or change the returned size; writeFailed_ is the one
    // trace of it.
    if (!ok) writeFailed_ = true;
  };
  // A range passed ends its writer's transcoding, so that the model has
  // the writer's whole mapping before the layout is remapped.
  const auto finishPast = [&](std::size_t writer, std::uint32_t first, std::uint32_t count) {
    // Finish is called again on every later sector that gets here, so it has to tolerate repeated
    // calls. A range of no sectors counts as passed once a reaches its start.
    if (a >= first + count && writer < partWriters_.size() && partWriters_[writer]) partWriters_[writer]->Finish();
  };
  // IFO and backup sectors returned above, so a VOB's writer is finished at the first later sector
  // that is in neither, not at the VOB's very end.
  finishPast(1, VmgMenuStart(), VmgMenuSectors());
  for (int set = 1; set <= n; ++set) {
    finishPast(static_cast<std::size_t>(2 + n + set), TitleSetMenuStart(set), TitleSetMenuSectors(set));
    finishPast(static_cast<std::size_t>(2 + 2 * n + set), TitleVobStart(set), TitleVobSectors(set));
  }
  std::vector<std::uint8_t> data;
  if (Inside(a, VmgMenuStart(), VmgMenuSectors())) {
    const std::uint64_t offset = std::uint64_t{a - VmgMenuStart()} * kDvdSector;
    readUnit(sourceReaders_.empty() ? nullptr : sourceReaders_[0].get(), offset, &data);
    write(1, offset, data, 0);
    return static_cast<std::uint32_t>(data.size());
  }
  for (int set = 1; set <= n; ++set) {
    if (Inside(a, TitleSetMenuStart(set), TitleSetMenuSectors(set))) {
      const std::uint64_t offset = std::uint64_t{a - TitleSetMenuStart(set)} * kDvdSector;
      const std::size_t reader = static_cast<std::size_t>(set);
      readUnit(reader < sourceReaders_.size() ? sourceReaders_[reader].get() : nullptr, offset, &data);
      write(static_cast<std::size_t>(2 + n + set), offset, data, 0);
      return static_cast<std::uint32_t>(data.size());
    }
    if (!Inside(a, TitleVobStart(set), TitleVobSectors(set))) continue;
    CVtsIfo* vts = TitleSet(set);
    const std::uint32_t relative = a - TitleVobStart(set);
    std::uint32_t first = relative, last = relative;
    std::uint16_t vobId = 0;
    std::uint8_t cellId = 0;
    // A sector with no source mapping is stepped over by itself, and nothing is written for it.
    if (!vts->MapSourceRange(&first, &last, &vobId, &cellId)) return kDvdSector;
    const std::size_t readerIndex = static_cast<std::size_t>(n + set);
    CSourceFileReader* reader = readerIndex < sourceReaders_.size() ? sourceReaders_[readerIndex].get() : nullptr;
    const int titleInSet = vts->FindTitleOfCell(vobId, cellId);
    const int title = vmg_->FindTitle(set, titleInSet);
    if (vts->IsCellDropped(false, vobId, cellId)) {
      const CCellAdt& cells = vts->Domain(false).cells;
      data.assign(kClipBytes, 0);
      // The complete clip is staged in one go, starting at its beginning, and the return value
      // then moves the walk past its whole length.
      StandInClip(reader, set, cells.GetSourceFirst(cells.FindWorkingEntry(relative)), data.data());
    } else {
      readUnit(reader, std::uint64_t{first} * kDvdSector, &data);
    }
    RenumberNavPacks(relative, vobId, cellId, data.size(), data.data());
    // The writer learns the streams a title drops when the title begins.
    const int tag = title != lastWrittenTitle_ ? titleInSet : 0;
    write(static_cast<std::size_t>(2 + 2 * n + set), std::uint64_t{relative} * kDvdSector, data, tag);
    lastWrittenTitle_ = static_cast<std::uint16_t>(title);
    return static_cast<std::uint32_t>(data.size());
  }
  return kDvdSector;
}

// Picks the clip by TV standard and by where the cell lies relative to the split. With the split
// at sector 40,000 of set 2, all of set 1 and sector 39,999 of set 2 lie before it, while sector
// 40,000 lies after. Cells on the other disc's side get the clip pointing there; the rest get the
// content clip.
int CDVDVideoCopyEngine::ChooseWarningClip(const std::uint8_t* data, int set, std::uint32_t sourceSector) const {
  // Without a readable pack the choice falls to the NTSC clips.
  const bool pal = data != nullptr && IsPalVobu(data) == 1;
  int kind = pal ? kClipPalContent : kClipNtscContent;
  int splitSet = 0, splitTitle = 0;
  // A splitSector_ of -1 means no split was made, so the content clip stays.
  if (discCount_ > 1 && splitSector_ >= 0 && vmg_ && TitleSetOf(ChapterKeyTitle(splitChapter_), &splitSet, &splitTitle)) {
    // The split sector counts in its own title set's VOB: a cell of an
    // earlier set lies before the split, one of a later set after it.
    const bool before = set < splitSet || (set == splitSet && sourceSector < static_cast<std::uint32_t>(splitSector_));
    if (splitDiscIndex_ == 1 && !before) kind = pal ? kClipPalNextDisc : kClipNtscNextDisc;
    if (splitDiscIndex_ == 2 && before) kind = pal ? kClipPalPreviousDisc : kClipNtscPreviousDisc;
  }
  return kind;
}

// Reads the first sector of the dropped cell, which supplies both the TV standard and the times
// the clip takes over. If the read fails the clip is still built, as NTSC and without times.
void CDVDVideoCopyEngine::StandInClip(CSourceFileReader* reader, int set, std::uint32_t cellFirst,
                                      std::uint8_t* out) const {
  std::vector<std::uint8_t> nav(kDvdSector, 0);
  const bool read = reader && reader->Read(std::uint64_t{cellFirst} * kDvdSector, kDvdSector, nav.data()) == kDvdSector;
  ReplacedVobuTimes times;
  const bool timed = read && ReadReplacedTimes(nav.data(), &times);
  LoadWarningClip(ChooseWarningClip(read ? nav.data() : nullptr, set, cellFirst), timed ? &times : nullptr, kClipBytes,
                  out);
}

// Runs once per disc, after TakeSelection has filled selection_. An empty discOneChapters_ marks
// the first run, which adds chapters in order until the disc is full; a later run keeps what the
// first one left over.
void CDVDVideoCopyEngine::PlanDiscSplit() {
  if (!vmg_) return;
  const bool firstDisc = discOneChapters_.Size() == 0;
  const int titles = vmg_->GetTitleCount();
  for (int t = 1; t <= titles; ++t) {
    int set = 0, ttn = 0;
    // The first run starts with every title dropped and adds chapters back; the second starts with
    // every title kept and takes chapters away.
    if (TitleSetOf(static_cast<ULONG>(t), &set, &ttn)) TitleSet(set)->SetTitleDropped(ttn, firstDisc);
  }
  // Uses the stored capacity, which ResetTitleQuality and RefitTargetSizes refresh, without
  // deducting the reserve here.
  const std::uint64_t capacityBytes = std::uint64_t{capacitySectors_} * kDvdSector;
  if (firstDisc) {
    if (selection_.Size() == 0) return;
    splitDiscIndex_ = 1;
    splitSector_ = -1;
    for (int t = 1; t <= titles; ++t) {
      int set = 0, ttn = 0;
      if (!TitleSetOf(static_cast<ULONG>(t), &set, &ttn)) continue;
      for (int c = 1; c <= vmg_->GetChapterCount(t); ++c) {
        const std::uint32_t key = MakeChapterKey(static_cast<std::uint32_t>(t), static_cast<std::uint32_t>(c));
        if (!selection_.Contains(key)) continue;
        // The chapter is switched on first because GetTotalSize measures the model as it stands,
        // with this chapter included.
        TitleSet(set)->SetChapterDropped(ttn, c, false);
        ULONGLONG total = 0;
        GetTotalSize(&total);
        // With room for 1,000 MB and 980 MB kept, a chapter of 40 MB brings 1,020 MB, so it is
        // dropped again and becomes the split chapter. A total equal to the capacity still fits.
        if (total > capacityBytes) {
          TitleSet(set)->SetChapterDropped(ttn, c, true);
          // Recorded in sectors of the set's own title VOB, the unit in which ChooseWarningClip
          // compares cells.
          splitSector_ = static_cast<std::int32_t>(TitleSet(set)->GetChapterFirstSector(ttn, c));
          splitChapter_ = key;
          return;
        }
        discOneChapters_.Add(key);
      }
    }
    return;
  }
  // Disc one already holds the whole selection, so splitDiscIndex_ is not moved on to 2.
  if (discOneChapters_.Size() >= selection_.Size()) return;
  splitDiscIndex_ = 2;
  for (int t = 1; t <= titles; ++t) {
    int set = 0, ttn = 0;
    if (!TitleSetOf(static_cast<ULONG>(t), &set, &ttn)) continue;
    for (int c = 1; c <= vmg_->GetChapterCount(t); ++c) {
      const std::uint32_t key = MakeChapterKey(static_cast<std::uint32_t>(t), static_cast<std::uint32_t>(c));
      // Chapters already on disc one are dropped along with those the user did not select.
      if (discOneChapters_.Contains(key) || !selection_.Contains(key)) TitleSet(set)->SetChapterDropped(ttn, c, true);
    }
  }
  const std::uint32_t splitTitle = ChapterKeyTitle(splitChapter_);
  int set = 0, ttn = 0;
  if (!TitleSetOf(splitTitle, &set, &ttn)) return;
  // From the split chapter to the end of its title the state is written both ways. Split at
  // chapter 5 of 8 with all selected, chapters 1 to 4 stay dropped and 5 to 8 are kept.
  for (int c = static_cast<int>(ChapterKeyChapter(splitChapter_)); c <= vmg_->GetChapterCount(static_cast<int>(splitTitle));
       ++c) {
    const bool kept = selection_.Contains(MakeChapterKey(splitTitle, static_cast<std::uint32_t>(c)));
    TitleSet(set)->SetChapterDropped(ttn, c, !kept);
  }
}

// Records the chapters to be spread over the discs, since PlanDiscSplit overwrites the drop flags
// in the model. It also resets the split state, so it has to run before the first plan.
void CDVDVideoCopyEngine::TakeSelection() {
  selection_.Clear();
  splitDiscIndex_ = 1;
  splitSector_ = -1;
  splitChapter_ = 0;
  for (std::uint32_t key : keptChapters_.Keys()) {
    int set = 0, ttn = 0;
    // A key must be listed in keptChapters_ and also still be kept in the model to be selected.
    if (TitleSetOf(ChapterKeyTitle(key), &set, &ttn) &&
        TitleSet(set)->IsChapterKept(ttn, static_cast<int>(ChapterKeyChapter(key)))) {
      selection_.Add(key);
    }
  }
}

// Writes the recorded selection back over the drop flags that PlanDiscSplit left, for every
// chapter of each title that has a set.
void CDVDVideoCopyEngine::RestoreSelection() {
  if (!vmg_) return;
  for (int t = 1; t <= vmg_->GetTitleCount(); ++t) {
    int set = 0, ttn = 0;
    if (!TitleSetOf(static_cast<ULONG>(t), &set, &ttn)) continue;
    for (int c = 1; c <= vmg_->GetChapterCount(t); ++c) {
      const std::uint32_t key = MakeChapterKey(static_cast<std::uint32_t>(t), static_cast<std::uint32_t>(c));
      TitleSet(set)->SetChapterDropped(ttn, c, !selection_.Contains(key));
    }
  }
  // Back at 1, FirstPlayTitle no longer returns the split title. The split sector and chapter keep
  // their values.
  splitDiscIndex_ = 1;
}

// Enters the files into the image at the positions of the last layout, so ComputeLayout has to
// come first. size grows to the highest end sector, with partial sectors rounded up. The first
// failing call ends the work with false, and entries already added remain.
bool CDVDVideoCopyEngine::BuildFileTable(IImageControl* image, std::uint32_t* size) {
  const auto add = [&](const std::string& name, std::uint32_t first, std::uint64_t bytes) {
    CComBSTR path(name);
    if (FAILED(image->AddFile(path, 0))) return false;
    DiscFileExtent extent{first, static_cast<std::uint32_t>(bytes), 1};
    if (FAILED(image->SetFileExtent(path, 1, &extent))) return false;
    *size = std::max<std::uint32_t>(*size, first + static_cast<std::uint32_t>((bytes + kDvdSector - 1) / kDvdSector));
    return true;
  };
  *size = kFileSystemSectors;
  if (FAILED(image->AddDirectory(CComBSTR("\\AUDIO_TS"))) || FAILED(image->AddDirectory(CComBSTR("\\VIDEO_TS")))) {
    return false;
  }
  const std::uint32_t vmgIfo = VmgIfoSectors();
  bool ok = add("\\VIDEO_TS\\VIDEO_TS.IFO", kFileSystemSectors, std::uint64_t{vmgIfo} * kDvdSector);
  // A menu without sectors gets no file at all, rather than an empty one.
  if (ok && VmgMenuSectors() != 0) ok = add("\\VIDEO_TS\\VIDEO_TS.VOB", VmgMenuStart(), std::uint64_t{VmgMenuSectors()} * kDvdSector);
  ok = ok && add("\\VIDEO_TS\\VIDEO_TS.BUP", VmgBackupStart(), std::uint64_t{vmgIfo} * kDvdSector);
  for (int set = 1; ok && set <= TitleSetCount(); ++set) {
    char name[40];
    const std::uint32_t ifo = TitleSetIfoSectors(set);
    std::snprintf(name, sizeof name, "\\VIDEO_TS\\VTS_%02d_0.IFO", set);
    ok = add(name, TitleSetStart(set), std::uint64_t{ifo} * kDvdSector);
    if (ok && TitleSetMenuSectors(set) != 0) {
      std::snprintf(name, sizeof name, "\\VIDEO_TS\\VTS_%02d_0.VOB", set);
      ok = add(name, TitleSetMenuStart(set), std::uint64_t{TitleSetMenuSectors(set)} * kDvdSector);
    }
    const std::uint32_t total = TitleVobSectors(set);
    for (std::uint32_t done = 0, part = 1; ok && done < total; ++part) {
      // The title VOB is cut into numbered parts that lie back to back on the disc. A VOB of two
      // and a half times kImagePartSectors gives two full parts and a third of half the size.
      const std::uint32_t sectors = std::min(total - done, kImagePartSectors);
      std::snprintf(name, sizeof name, "\\VIDEO_TS\\VTS_%02d_%u.VOB", set, part);
      ok = add(name, TitleVobStart(set) + done, std::uint64_t{sectors} * kDvdSector);
      done += sectors;
    }
    std::snprintf(name, sizeof name, "\\VIDEO_TS\\VTS_%02d_0.BUP", set);
    ok = ok && add(name, TitleSetBackupStart(set), std::uint64_t{ifo} * kDvdSector);
  }
  return ok;
}

// Fills the IFO and backup writers that CreateFolderWriters opened but left empty for a
// transcoding copy. It belongs after the VOBs are done and the layout is recomputed, because the
// tables are built from the remapped model.
bool CDVDVideoCopyEngine::WriteIfoFiles() {
  const int n = TitleSetCount();
  std::vector<std::uint8_t> built(524288);
  const auto write = [&](std::size_t index, std::size_t size) {
    // An empty build counts as a failure, as does a missing writer.
    if (size == 0 || index >= partWriters_.size() || !partWriters_[index]) return false;
    CVobPartWriter& writer = *partWriters_[index];
    return writer.Write(0, static_cast<std::uint32_t>(size), built.data()) == size;
  };
  const std::size_t vmgBytes = std::size_t{VmgIfoSectors()} * kDvdSector;
  // The size is capped at the buffer's, so ReadBuilt is not asked for more than it can hold.
  std::size_t size = vmg_->ReadBuilt(0, std::min(vmgBytes, built.size()), built.data(), FirstPlayTitle());
  // The same bytes go to the IFO and to its backup, from a single build.
  if (!write(0, size) || !write(2, size)) return false;
  for (int set = 1; set <= n; ++set) {
    const std::size_t ifoBytes = std::size_t{TitleSetIfoSectors(set)} * kDvdSector;
    size = TitleSet(set)->ReadBuilt(0, std::min(ifoBytes, built.size()), built.data());
    if (!write(IfoWriter(set), size) || !write(static_cast<std::size_t>(2 + 3 * n + set), size)) return false;
  }
  return true;
}

// Opens a writer for each output file. Indices 0, 1 and 2 are the VMG's IFO, menu and backup; set
// s has its IFO at 2 + s, menu at 2 + n + s, title VOB at 2 + 2n + s and backup at 2 + 3n + s.
// With two sets, the title VOBs are 7 and 8 of the writers 0 to 10.
bool CDVDVideoCopyEngine::CreateFolderWriters(const std::string& base, IWistaneTranscoder* transcoder) {
  // Writers of an earlier run are closed before the vector that owns them is emptied.
  CloseTargetWriters(false);
  const int n = TitleSetCount();
  partWriters_.clear();
  for (int i = 0; i < 4 * n + 3; ++i) partWriters_.push_back(std::make_unique<CVobPartWriter>());
  const auto open = [&](std::size_t index, int set, bool menu, CVobPartWriter::Kind kind) {
    // Only VOBs taken from the source go through the transcoder. IFO files, backups and a
    // generated menu are opened for plain writing.
    if (!transcoder || kind != CVobPartWriter::kVob || (menu && generatedMenu_)) {
      return partWriters_[index]->Open(base, set, menu, kind);
    }
    CIfoFile* model = set == 0 ? static_cast<CIfoFile*>(vmg_.get()) : static_cast<CIfoFile*>(TitleSet(set));
    // The transcoding writer is given the IFO model of its own set, or the VMG's for set 0.
    if (!partWriters_[index]->Open(base, set, menu, kind, transcoder, model)) return false;
    if (previewEnabled_) partWriters_[index]->SetPreview(true, previewWindow_);
    return true;
  };
  if (transcoder) {
    // A shrinking copy writes its IFO files after the VOBs were remapped.
    for (std::size_t index : {std::size_t{0}, std::size_t{2}}) {
      if (!open(index, 0, false, index == 0 ? CVobPartWriter::kIfo : CVobPartWriter::kBackup)) return false;
    }
    if (!open(1, 0, true, CVobPartWriter::kVob)) return false;
    for (int set = 1; set <= n; ++set) {
      if (!open(IfoWriter(set), set, false, CVobPartWriter::kIfo) ||
          !open(static_cast<std::size_t>(2 + 3 * n + set), set, false, CVobPartWriter::kBackup) ||
          !open(static_cast<std::size_t>(2 + n + set), set, true, CVobPartWriter::kVob) ||
          !open(static_cast<std::size_t>(2 + 2 * n + set), set, false, CVobPartWriter::kVob)) {
        return false;
      }
    }
    return true;
  }
  // The IFO files are written whole from the rebuilt model.
  std::vector<std::uint8_t> built(524288);
  const auto writeIfo = [&](std::size_t index, std::size_t size) {
    return size != 0 && partWriters_[index]->Write(0, static_cast<std::uint32_t>(size), built.data()) == size;
  };
  // Without a transcoder the layout is already final, so IFO files can be written before any VOB
  // data. ComputeLayout must therefore have run before this call.
  const int firstPlay = FirstPlayTitle();
  const std::size_t vmgBytes = std::size_t{VmgIfoSectors()} * kDvdSector;
  std::size_t size = vmg_->ReadBuilt(0, std::min(vmgBytes, built.size()), built.data(), firstPlay);
  // Opening comes first in the condition, so nothing is written to a writer that failed to open.
  if (!open(0, 0, false, CVobPartWriter::kIfo) || !writeIfo(0, size)) return false;
  if (!open(2, 0, false, CVobPartWriter::kBackup) || !writeIfo(2, size)) return false;
  if (!open(1, 0, true, CVobPartWriter::kVob)) return false;
  for (int set = 1; set <= n; ++set) {
    const std::size_t ifoBytes = std::size_t{TitleSetIfoSectors(set)} * kDvdSector;
    size = TitleSet(set)->ReadBuilt(0, std::min(ifoBytes, built.size()), built.data());
    if (!open(IfoWriter(set), set, false, CVobPartWriter::kIfo) || !writeIfo(IfoWriter(set), size)) return false;
    const std::size_t backup = static_cast<std::size_t>(2 + 3 * n + set);
    if (!open(backup, set, false, CVobPartWriter::kBackup) || !writeIfo(backup, size)) return false;
  }
  // VOB writers are just opened here, menus before title VOBs; their data arrives later.
  for (int set = 1; set <= n; ++set) {
    if (!open(static_cast<std::size_t>(2 + n + set), set, true, CVobPartWriter::kVob)) return false;
  }
  for (int set = 1; set <= n; ++set) {
    if (!open(static_cast<std::size_t>(2 + 2 * n + set), set, false, CVobPartWriter::kVob)) return false;
  }
  return true;
}
