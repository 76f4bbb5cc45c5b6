#include "libs/copyengine/dvdvr/vr_selection.h"

#include <algorithm>

namespace {

std::uint64_t Milliseconds(std::int64_t start, std::int64_t end) {
  return end > start ? static_cast<std::uint64_t>((end - start) * 1000 / kVrClock) : 0;
}

}  // namespace

CVrSelection::CVrSelection(const CVrManager& source) : source_(source) {
  const int titles = std::max(source.GetProgramCount(), 0);
  if (titles > kMaxTitles) fits_ = false;
  cellChapters_.resize(static_cast<std::size_t>(titles));
  keep_.resize(static_cast<std::size_t>(titles));
  for (int t = 1; t <= titles; ++t) {
    auto& cells = cellChapters_[static_cast<std::size_t>(t - 1)];
    int chapters = 0;
    const int count = source.GetCellCount(t);
    for (int k = 1; k <= count; ++k) {
      cells.push_back(std::max(source.GetEntryPointCount(t, k), 1));
      chapters += cells.back();
    }
    if (chapters > kMaxChapters) fits_ = false;
    keep_[static_cast<std::size_t>(t - 1)].assign(static_cast<std::size_t>(chapters), 0);
  }
}

int CVrSelection::TitleCount() const { return static_cast<int>(cellChapters_.size()); }

int CVrSelection::ChapterCount(int t) const {
  if (t < 1 || t > TitleCount()) return 0;
  return static_cast<int>(keep_[static_cast<std::size_t>(t - 1)].size());
}

int CVrSelection::CellOfChapter(int t, int c) const {
  if (c < 1 || c > ChapterCount(t)) return 0;
  int running = 0;
  const auto& cells = CellChapters(t);
  for (std::size_t k = 0; k < cells.size(); ++k) {
    running += cells[k];
    if (running >= c) return static_cast<int>(k) + 1;
  }
  return 0;
}

int CVrSelection::ChaptersBeforeCell(int t, int k) const {
  if (t < 1 || t > TitleCount()) return 0;
  int before = 0;
  const auto& cells = CellChapters(t);
  for (int i = 1; i < k && i <= static_cast<int>(cells.size()); ++i) before += cells[static_cast<std::size_t>(i - 1)];
  return before;
}

int CVrSelection::EntryOfChapter(int t, int c) const {
  const int k = CellOfChapter(t, c);
  if (k == 0) return 0;
  return source_.GetEntryPointCount(t, k) == 0 ? 0 : c - ChaptersBeforeCell(t, k);
}

bool CVrSelection::MarkTitle(int t, bool keep) {
  if (t < 1 || t > TitleCount()) return false;
  auto& flags = keep_[static_cast<std::size_t>(t - 1)];
  std::fill(flags.begin(), flags.end(), keep ? 1 : 0);
  return true;
}

bool CVrSelection::MarkChapter(int t, int c, bool keep) {
  if (c < 1 || c > ChapterCount(t)) return false;
  keep_[static_cast<std::size_t>(t - 1)][static_cast<std::size_t>(c - 1)] = keep ? 1 : 0;
  return true;
}

void CVrSelection::MarkAll(bool keep) {
  for (int t = 1; t <= TitleCount(); ++t) MarkTitle(t, keep);
}

bool CVrSelection::IsKept(int t, int c) const {
  if (c < 1 || c > ChapterCount(t) || source_.IsProgramProtected(t)) return false;
  return keep_[static_cast<std::size_t>(t - 1)][static_cast<std::size_t>(c - 1)] != 0;
}

bool CVrSelection::IsCellDropped(int t, int k) const {
  if (t < 1 || t > TitleCount() || k < 1 || k > static_cast<int>(CellChapters(t).size())) return true;
  const int first = ChaptersBeforeCell(t, k) + 1;
  for (int c = first; c < first + CellChapters(t)[static_cast<std::size_t>(k - 1)]; ++c)
    if (IsKept(t, c)) return false;
  return true;
}

bool CVrSelection::AnyKept() const {
  for (int t = 1; t <= TitleCount(); ++t)
    for (int c = 1; c <= ChapterCount(t); ++c)
      if (IsKept(t, c)) return true;
  return false;
}

bool CVrSelection::ChapterDuration(int t, int c, std::uint64_t* ms) const {
  const int k = CellOfChapter(t, c);
  std::int64_t start = 0, end = 0;
  if (k == 0 || !source_.GetEntryPointTimes(t, k, EntryOfChapter(t, c), &start, &end)) return false;
  *ms = Milliseconds(start, end);
  return true;
}

bool CVrSelection::TitleDuration(int t, std::uint64_t* ms) const {
  if (t < 1 || t > TitleCount()) return false;
  std::uint64_t total = 0;
  for (int c = 1; c <= ChapterCount(t); ++c) {
    std::uint64_t chapter = 0;
    if (ChapterDuration(t, c, &chapter)) total += chapter;
  }
  if (ChapterCount(t) == 0) {
    VrCellInfo first, last;
    const int cells = source_.GetCellCount(t);
    if (cells >= 1 && source_.GetCellInfo(t, 1, &first) && source_.GetCellInfo(t, cells, &last))
      total = Milliseconds(first.startTime, last.endTime);
  }
  *ms = total;
  return true;
}

bool CVrSelection::ChapterSize(int t, int c, std::uint64_t* bytes) const {
  const int k = CellOfChapter(t, c);
  VrCellInfo info;
  if (k == 0 || !source_.GetCellInfo(t, k, &info)) return false;
  *bytes = static_cast<std::uint64_t>(std::max<std::int64_t>(info.vobEndSector - info.vobStartSector, 0)) * kVrSector;
  return true;
}

bool CVrSelection::TitleSize(int t, std::uint64_t* bytes) const {
  if (t < 1 || t > TitleCount()) return false;
  *bytes = 0;
  const int kind = source_.GetProgramKind(t);
  if (kind == 0 || kind == 1) {
    std::int64_t first = 0, last = 0;
    if (source_.GetProgramAddresses(t, &first, &last) && last > first)
      *bytes = static_cast<std::uint64_t>(last - first) * kVrSector;
  } else if (kind == 2) {
    for (int c = 1; c <= ChapterCount(t); ++c) {
      std::uint64_t chapter = 0;
      if (ChapterSize(t, c, &chapter)) *bytes += chapter;
    }
  }
  return true;
}

std::uint64_t CVrSelection::KeptDataBytes() const {
  std::uint64_t total = 0;
  for (int t = 1; t <= TitleCount(); ++t) {
    const int cells = static_cast<int>(CellChapters(t).size());
    for (int k = 1; k <= cells; ++k) {
      VrCellInfo info;
      if (IsCellDropped(t, k) || !source_.GetCellInfo(t, k, &info)) continue;
      total += static_cast<std::uint64_t>(std::max<std::int64_t>(info.vobEndSector - info.vobStartSector, 0)) * kVrSector;
    }
  }
  return total;
}

std::uint64_t CVrSelection::TotalBytes(std::uint64_t managerBytes, bool dvdRwTarget, std::uint64_t audioBytes) const {
  std::uint64_t total = KeptDataBytes();
  if (total == 0) return 0;
  total += (managerBytes + kVrSector - 1) / kVrSector * kVrSector;
  total += (dvdRwTarget ? 9088 : 1024) * kVrSector;
  return total + audioBytes;
}

bool CVrSelection::ApplyMarks(CVrManager& working) const {
  // Every preparation starts from the source: a working manager edited by
  // an earlier disc or run holds other numbers.
  working.CopyFrom(source_);
  for (int t = TitleCount(); t >= 1; --t)
    for (int c = ChapterCount(t); c >= 1; --c)
      if (!IsKept(t, c)) working.DeleteChapter(t, CellOfChapter(t, c), EntryOfChapter(t, c), 1);
  return working.ApplyDeletions(1) == 1;
}
