#pragma once
// A VOBU address map: the VOBU start sectors of the source, the run marks
// of dropped cells and the new list (planned starts after Rebuild, written
// starts once the copy records them). A lookup answers the first equal
// entry: a binary search while the list is in ascending order (as VOBU
// starts are), a linear scan otherwise.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dvdformat/ifo/ifo_bytes.h"

class CVobuAdmap {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  CVobuAdmap() { Init(); }
  void Init();
  void Reset() { Init(); }

  bool Parse(IfoSpan table);
  // Marks the source VOBUs in [first, last]: one run per dropped call.
  std::size_t MarkRange(std::uint32_t first, std::uint32_t last, bool dropped);
  // The planned new list (only while the new list is empty).
  void Rebuild();
  void AddNewEntry(std::uint32_t sector) {
    new_.push_back(sector);
    newOrder_ = Order::Unknown;
    ++version_;
  }
  std::uint32_t SetNewEntry(std::size_t i, std::uint32_t sector);
  std::size_t FindSource(std::uint32_t sector) const;
  std::size_t FindNew(std::uint32_t sector) const;
  std::uint32_t GetNew(std::size_t i) const { return i >= 1 && i <= new_.size() ? new_[i - 1] : 0; }
  std::size_t GetNewCount() const { return new_.size(); }
  std::size_t GetSourceCount() const { return source_.size(); }
  std::uint32_t GetSource(std::size_t i) const { return i >= 1 && i <= source_.size() ? source_[i - 1] : 0; }
  std::uint32_t FindLastVobuStart(std::uint32_t first, std::uint32_t last) const;
  // The source entries below the first new entry, the new list, the source
  // entries above its last; a list rebuilt from the source is written alone.
  // A map whose every entry is gone is still written, as an empty table: the
  // file it came from had one, and its readers look for it.
  std::size_t WriteMerged(IfoBytes& out) const;
  bool IsValid() const { return valid_ != 0; }
  // Changes whenever either list changes.
  std::uint64_t Version() const { return version_; }

 private:
  enum class Order { Unknown, Ascending, Unordered };
  static std::size_t Find(const std::vector<std::uint32_t>& list, Order& order, std::size_t& hint, std::uint32_t sector);

  std::vector<std::uint32_t> source_;
  std::vector<std::uint32_t> new_;
  std::vector<std::uint32_t> marks_;
  std::uint32_t runCounter_ = 1;
  std::uint32_t valid_ = 0;
  mutable Order sourceOrder_ = Order::Unknown;
  mutable Order newOrder_ = Order::Unknown;
  // Where the last lookup ended: lookups come in ascending runs (the
  // entries of a time map, the cells of a chain), so the next search starts
  // there and widens.
  mutable std::size_t sourceHint_ = 0;
  mutable std::size_t newHint_ = 0;
  std::uint64_t version_ = 0;
};
