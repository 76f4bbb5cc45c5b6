// The title collection run of the DVD-Video engine: the kept titles of the
// current source appended as new title sets to the collection folder
// "MDVD/VIDEO_TS" on a fixed disk, with their names, durations, types and
// angle counts in the folder's title information side file.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "libs/copyengine/control/copy_helpers.h"
#include "libs/copyengine/dvdvideo/dvdvideo_copy_engine.h"

namespace {

constexpr int kMaxCollected = 99;
constexpr std::uint32_t kSector = 2048;

}  // namespace

std::string CDVDVideoCopyEngine::CollectionFolder() const { return targetPath_ + "MDVD/VIDEO_TS/"; }

bool CDVDVideoCopyEngine::ReadCollection(int* nextSet, int* nextRecord, std::uint8_t* info) const {
  *nextSet = 1;
  *nextRecord = 1;
  CTitleSetFolder folder;
  std::vector<std::uint8_t> image(CTitleSetFolder::kVmgBufferSize, 0);
  const std::size_t size = folder.BuildVmg(CollectionFolder(), image.data(), true);
  if (size == 0) return true;  // an empty or missing collection starts at 1
  CVmgIfo vmg;
  if (!vmg.Parse(image.data(), size)) return false;
  // The highest file number rather than the count: a folder with a gap in
  // its numbers must not have a file of an existing set overwritten.
  int highest = 0;
  for (int set = 1; set <= folder.GetTitleSetCount(); ++set) highest = std::max(highest, folder.GetTitleSetNumber(set));
  *nextSet = std::max(vmg.GetTitleSetCount(), highest) + 1;
  *nextRecord = vmg.GetTitleCount() + 1;
  folder.GetTitleInfo(info);
  return true;
}

void CDVDVideoCopyEngine::CollectTitlesThread() {
  Post(COPY_NOTIFY_COLLECTION_STARTED);
  std::vector<std::uint8_t> info(kTitleInfoSize, 0);
  ComputeLayout(true, false);
  ULONGLONG totalBytes = 0;
  GetTotalSize(&totalBytes);
  const std::uint32_t total = static_cast<std::uint32_t>(totalBytes / kSector);
  const int n = TitleSetCount();

  int nextSet = 1, nextRecord = 1;
  const bool readable = ReadCollection(&nextSet, &nextRecord, info.data());
  // A full collection is refused before anything is written: the names
  // "VTS_%02d" and the 99 records of the block hold no more.
  int addedSets = 0, addedTitles = 0;
  for (int set = 1; set <= n; ++set) addedSets += TitleSet(set)->HasKeptChapter() ? 1 : 0;
  for (int t = 1; t <= vmg_->GetTitleCount(); ++t) {
    int set = 0, ttn = 0;
    if (TitleSetOf(static_cast<ULONG>(t), &set, &ttn) && TitleSet(set)->IsTitleKept(ttn)) ++addedTitles;
  }
  if (!readable || nextSet - 1 + addedSets > kMaxCollected || nextRecord - 1 + addedTitles > kMaxCollected) {
    CloseSourceReaders();
    RestoreSelection();
    Post(COPY_NOTIFY_FAILED);
    return;
  }

  CloseTargetWriters(false);
  partWriters_.clear();
  for (int i = 0; i < 4 * n + 3; ++i) partWriters_.push_back(std::make_unique<CVobPartWriter>());
  const std::string base = targetPath_ + "MDVD";
  std::vector<std::uint8_t> built(524288);
  std::uint32_t done = 0;
  std::uint32_t lastPercent = 0xFFFFFFFFu;
  bool failed = false;
  for (int set = 1; set <= n && !StopRequested() && !failed; ++set) {
    CVtsIfo* vts = TitleSet(set);
    if (!vts->HasKeptChapter()) continue;
    const std::size_t ifo = static_cast<std::size_t>(2 + set);
    const std::size_t backup = static_cast<std::size_t>(2 + 3 * n + set);
    const std::size_t vob = static_cast<std::size_t>(2 + 2 * n + set);
    if (!partWriters_[ifo]->Open(base, nextSet, false, CVobPartWriter::kIfo) ||
        !partWriters_[backup]->Open(base, nextSet, false, CVobPartWriter::kBackup) ||
        !partWriters_[vob]->Open(base, nextSet, false, CVobPartWriter::kVob)) {
      failed = true;
      break;
    }
    // The rebuilt IFO is taken first: building it settles the IFO's own
    // size, which the layout's sector ranges count with.
    const std::size_t ifoBytes = std::size_t{TitleSetIfoSectors(set)} * kSector;
    const std::size_t size = vts->ReadBuilt(0, std::min(ifoBytes, built.size()), built.data());
    const std::uint32_t first = TitleVobStart(set);
    const std::uint32_t end = first + TitleVobSectors(set);
    for (std::uint32_t sector = first; sector < end && !StopRequested() && !writeFailed_;) {
      const std::uint32_t got = StageSector(sector);
      const std::uint32_t step = std::max<std::uint32_t>(1, got / kSector);
      const std::uint32_t covered = std::min(step, end - sector);
      sector += step;
      done += covered;
      const std::uint32_t percent = DvdSectorPercent(std::min(done, total), total);
      if (percent != lastPercent) {
        Post(COPY_NOTIFY_COLLECTION_PROGRESS, percent);
        Post(COPY_NOTIFY_SECTORS, done);
        lastPercent = percent;
      }
    }
    if (StopRequested()) break;
    const auto bytes = static_cast<std::uint32_t>(size);
    if (writeFailed_ || size == 0 || partWriters_[ifo]->Write(0, bytes, built.data()) != size ||
        partWriters_[backup]->Write(0, bytes, built.data()) != size) {
      failed = true;
    }
    ++nextSet;
  }
  CloseSourceReaders();

  CopyNotifyCode outcome = COPY_NOTIFY_SUCCEEDED;
  if (StopRequested()) {
    outcome = COPY_NOTIFY_STOPPED;
  } else if (failed || !CloseTargetWriters(true)) {
    outcome = COPY_NOTIFY_FAILED;
  }
  if (outcome == COPY_NOTIFY_SUCCEEDED) {
    const std::string label = m_sourceVolumeName.ToUtf8();
    for (int t = 1; t <= vmg_->GetTitleCount(); ++t) {
      int set = 0, ttn = 0;
      if (!TitleSetOf(static_cast<ULONG>(t), &set, &ttn) || !TitleSet(set)->IsTitleKept(ttn)) continue;
      std::uint8_t* record = info.data() + std::size_t(nextRecord - 1) * kTitleRecordSize;
      std::memset(record, 0, kTitleRecordSize);
      record[0] = 1;
      record[1] = vmg_->GetTitleType(t);
      const auto milliseconds = static_cast<std::uint32_t>(TitleSet(set)->GetTitleDuration(ttn));
      for (int k = 0; k < 4; ++k) record[2 + k] = static_cast<std::uint8_t>(milliseconds >> (8 * k));
      record[6] = static_cast<std::uint8_t>(vmg_->GetAngleCount(t));
      std::snprintf(reinterpret_cast<char*>(record + 7), kTitleRecordSize - 7, "%s T%02d", label.c_str(), t);
      ++nextRecord;
    }
    CTitleSetFolder folder;
    std::vector<std::uint8_t> image(CTitleSetFolder::kVmgBufferSize, 0);
    folder.BuildVmg(CollectionFolder(), image.data(), true);
    if (!folder.SetTitleInfo(info.data())) {
      outcome = COPY_NOTIFY_FAILED;
    } else {
      Post(COPY_NOTIFY_COLLECTION_DONE);
    }
  }
  // A run that did not end well takes back only what it wrote itself.
  if (outcome != COPY_NOTIFY_SUCCEEDED) CloseTargetWriters(false);
  RestoreSelection();
  Post(outcome);
}
