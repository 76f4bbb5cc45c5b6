/*
 * Keeps the VOBU start sectors of a source table and derives the list that holds once ranges are
 * dropped. Parse fills the source list, MarkRange marks entries and discards the new list, Rebuild
 * makes it again, and WriteMerged appends the resulting table. The marks run parallel to the
 * source list. Positions passed in or returned by the searches count from 1.
 */
#include "libs/copyengine/ifo/vobu_admap.h"

void CVobuAdmap::Init() {
  source_.clear();
  source_.reserve(kPresized);
  new_.clear();
  new_.reserve(kPresized);
  marks_.clear();
  marks_.reserve(kPresized);
  runCounter_ = 1;
  valid_ = 0;
}

bool CVobuAdmap::Parse(IfoSpan table) {
  if (!table.Has(0, 4)) return false;
  const std::uint32_t end = IfoGet32(table.data);
  if (end < 3) return false;
  // The end address is that of the last byte, 4 * count + 3, so 403 means 100 entries.
  const std::size_t count = (end - 3) / 4;
  if (!table.Has(4, count * 4)) return false;
  source_.resize(count);
  for (std::size_t i = 0; i < count; ++i) source_[i] = IfoGet32(table.data + 4 + 4 * i);
  marks_.assign(count, 0);
  new_.clear();
  new_.reserve(count > kPresized ? count : kPresized);
  runCounter_ = 1;
  valid_ = 0;
  return true;
}

std::size_t CVobuAdmap::MarkRange(std::uint32_t first, std::uint32_t last, bool dropped) {
  new_.clear();
  for (std::size_t i = 0; i < source_.size(); ++i) {
    // Each dropped range gets its own number, so that Rebuild can tell two adjacent ranges apart.
    if (first <= source_[i] && source_[i] <= last) marks_[i] = dropped ? runCounter_ : 0;
  }
  if (dropped) ++runCounter_;
  return source_.size();
}

void CVobuAdmap::Rebuild() {
  if (source_.empty() || !new_.empty()) return;
  std::int64_t shift = 0;
  std::size_t i = 0;
  while (i < source_.size()) {
    const std::uint32_t mark = marks_[i];
    new_.push_back(static_cast<std::uint32_t>(source_[i] - shift));
    if (mark == 0) {
      ++i;
      continue;
    }
    const std::size_t runStart = i;
    while (i < source_.size() && marks_[i] == mark) ++i;
    // A dropped run keeps its first entry, and what follows lands 10 after it. With 100 and 200
    // dropped from 0, 100, 200, 300, the shift is 190 and the result 0, 100, 110.
    if (i < source_.size()) shift += std::int64_t{source_[i]} - source_[runStart] - 10;
  }
  valid_ = 1;
}

std::uint32_t CVobuAdmap::SetNewEntry(std::size_t i, std::uint32_t sector) {
  if (i == 0 || i > new_.size()) return kNone;
  const std::uint32_t previous = new_[i - 1];
  new_[i - 1] = sector;
  return previous;
}

std::size_t CVobuAdmap::FindSource(std::uint32_t sector) const {
  if (source_.empty()) return 1;
  for (std::size_t i = 0; i < source_.size(); ++i) {
    if (source_[i] == sector) return i + 1;
  }
  // One past the last position means not found.
  return source_.size() + 1;
}

std::size_t CVobuAdmap::FindNew(std::uint32_t sector) const {
  if (new_.empty()) return 1;
  for (std::size_t i = 0; i < new_.size(); ++i) {
    if (new_[i] == sector) return i + 1;
  }
  return new_.size() + 1;
}

std::uint32_t CVobuAdmap::FindLastVobuStart(std::uint32_t first, std::uint32_t last) const {
  bool useNew = false;
  for (std::uint32_t s : new_) useNew = useNew || (first <= s && s < last);
  // The new list is searched only if one of its entries lies from first up to, but not including,
  // last.
  const std::vector<std::uint32_t>& list = useNew ? new_ : source_;
  if (list.empty()) return 0;
  std::size_t i = 0;
  while (i < list.size() && list[i] != first) ++i;
  if (i == list.size()) return list.back();
  std::size_t k = i + 1;
  while (k < list.size() && list[k] != kNone && list[k] <= last) ++k;
  if (k == i + 1 && k == list.size()) return list.back();
  return list[k - 1];
}

std::size_t CVobuAdmap::WriteMerged(IfoBytes& out) const {
  const std::size_t at = IfoGrow(out, 4);
  std::size_t written = 0;
  auto put = [&](std::uint32_t s) {
    if (s == kNone) return;
    IfoAppend32(out, s);
    ++written;
  };
  std::size_t i = 0;
  if (new_.empty()) {
    for (std::uint32_t s : source_) put(s);
  } else if (valid_ != 0) {
    // Rebuilt from the source: the new list stands for every source VOBU
    // (source entries past its end would be stale addresses).
    for (std::uint32_t s : new_) put(s);
  } else {
    while (i < source_.size() && source_[i] < new_.front()) put(source_[i++]);
    for (std::uint32_t s : new_) put(s);
    for (std::uint32_t s : source_) {
      if (s > new_.back() && s != kNone) put(s);
    }
  }
  // Filled in last because put skips kNone entries, so the count is known only now.
  IfoPut32(out.data() + at, static_cast<std::uint32_t>(4 * written + 3));
  return 4 * written + 4;
}
