#include "dvdformat/ifo/vobu_admap.h"

#include <algorithm>

void CVobuAdmap::Init() {
  source_.clear();
  new_.clear();
  marks_.clear();
  runCounter_ = 1;
  valid_ = 0;
  sourceOrder_ = newOrder_ = Order::Unknown;
  ++version_;
}

bool CVobuAdmap::Parse(IfoSpan table) {
  if (!table.Has(0, 4)) return false;
  const std::uint32_t end = IfoGet32(table.data);
  if (end < 3) return false;
  const std::size_t count = (end - 3) / 4;
  if (!table.Has(4, count * 4)) return false;
  // An entry of 0xFFFFFFFF names no VOBU and is never written back: kept,
  // it would take a place in the list that the written file does not have,
  // and every VOBU after it would map to its neighbour's address.
  source_.clear();
  source_.reserve(count);
  bool ascending = true;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t sector = IfoGet32(table.data + 4 + 4 * i);
    if (sector == kNone) continue;
    ascending = ascending && (source_.empty() || source_.back() <= sector);
    source_.push_back(sector);
  }
  marks_.assign(source_.size(), 0);
  new_.clear();
  // The planned list and the recording stay within the parsed count (and
  // the end after it): they never allocate.
  new_.reserve(source_.size() + 1);
  runCounter_ = 1;
  valid_ = 0;
  sourceOrder_ = ascending ? Order::Ascending : Order::Unordered;
  newOrder_ = Order::Unknown;
  ++version_;
  return true;
}

std::size_t CVobuAdmap::MarkRange(std::uint32_t first, std::uint32_t last, bool dropped) {
  new_.clear();
  newOrder_ = Order::Unknown;
  ++version_;
  const std::uint32_t mark = dropped ? runCounter_ : 0;
  if (sourceOrder_ == Order::Unknown) {
    sourceOrder_ = std::is_sorted(source_.begin(), source_.end()) ? Order::Ascending : Order::Unordered;
  }
  if (sourceOrder_ == Order::Ascending) {
    // A cell's VOBUs are one stretch of the ascending list: marked without
    // visiting the others (the whole map is marked once per cell).
    const auto from = std::lower_bound(source_.begin(), source_.end(), first);
    const auto to = std::upper_bound(from, source_.end(), last);
    std::fill(marks_.begin() + (from - source_.begin()), marks_.begin() + (to - source_.begin()), mark);
  } else {
    for (std::size_t i = 0; i < source_.size(); ++i) {
      if (first <= source_[i] && source_[i] <= last) marks_[i] = mark;
    }
  }
  if (dropped) ++runCounter_;
  return source_.size();
}

void CVobuAdmap::Rebuild() {
  if (source_.empty() || !new_.empty()) return;
  newOrder_ = Order::Unknown;
  ++version_;
  if (std::all_of(marks_.begin(), marks_.end(), [](std::uint32_t mark) { return mark == 0; })) {
    // Nothing dropped: the plan is the source.
    new_ = source_;
    newOrder_ = sourceOrder_;
    valid_ = 1;
    return;
  }
  new_.reserve(source_.size());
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
    if (i < source_.size()) shift += std::int64_t{source_[i]} - source_[runStart] - 10;
  }
  valid_ = 1;
}

std::uint32_t CVobuAdmap::SetNewEntry(std::size_t i, std::uint32_t sector) {
  if (i == 0 || i > new_.size()) return kNone;
  const std::uint32_t previous = new_[i - 1];
  new_[i - 1] = sector;
  newOrder_ = Order::Unknown;
  ++version_;
  return previous;
}

std::size_t CVobuAdmap::Find(const std::vector<std::uint32_t>& list, Order& order, std::size_t& hint,
                              std::uint32_t sector) {
  if (list.empty()) return 1;
  if (order == Order::Unknown) {
    order = std::is_sorted(list.begin(), list.end()) ? Order::Ascending : Order::Unordered;
  }
  if (order == Order::Ascending) {
    // The first entry not below the sector, found by widening steps from
    // the hint and then halving.
    std::size_t low = 0, high = list.size();
    const std::size_t from = hint < list.size() ? hint : list.size() - 1;
    if (list[from] < sector) {
      std::size_t step = 1;
      low = from + 1;
      while (low + step < list.size() && list[low + step] < sector) low += step, step *= 2;
      high = std::min(list.size(), low + step + 1);
    } else {
      std::size_t step = 1;
      high = from + 1;
      while (high > step && list[high - 1 - step] >= sector) high -= step, step *= 2;
      low = high > step ? high - 1 - step : 0;
    }
    const auto at = std::lower_bound(list.begin() + static_cast<long>(low), list.begin() + static_cast<long>(high), sector);
    const std::size_t index = static_cast<std::size_t>(at - list.begin());
    hint = index < list.size() ? index : list.size() - 1;
    return index < list.size() && list[index] == sector ? index + 1 : list.size() + 1;
  }
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i] == sector) return i + 1;
  }
  return list.size() + 1;
}

std::size_t CVobuAdmap::FindSource(std::uint32_t sector) const { return Find(source_, sourceOrder_, sourceHint_, sector); }

std::size_t CVobuAdmap::FindNew(std::uint32_t sector) const { return Find(new_, newOrder_, newHint_, sector); }

std::uint32_t CVobuAdmap::FindLastVobuStart(std::uint32_t first, std::uint32_t last) const {
  bool useNew = false;
  for (std::uint32_t s : new_) useNew = useNew || (first <= s && s < last);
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
  // Room for every entry at once; what is not written is given back.
  const std::size_t at = IfoGrow(out, 4 + 4 * (source_.size() + new_.size()));
  std::uint8_t* p = out.data() + at + 4;
  std::size_t written = 0;
  auto put = [&](std::uint32_t s) {
    if (s == kNone) return;
    IfoPut32(p + 4 * written, s);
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
  out.resize(at + 4 + 4 * written);
  IfoPut32(out.data() + at, static_cast<std::uint32_t>(4 * written + 3));
  return 4 * written + 4;
}
