#pragma once
// A list of chapter keys (title number in the high 16 bits, chapter number
// in the low 16, both from 1) in insertion order; a key is held once and
// keys are only ever cleared all together.

#include <algorithm>
#include <cstdint>
#include <vector>

inline constexpr std::uint32_t MakeChapterKey(std::uint32_t title, std::uint32_t chapter) {
  return (title << 16) | (chapter & 0xFFFFu);
}
inline constexpr std::uint32_t ChapterKeyTitle(std::uint32_t key) { return key >> 16; }
inline constexpr std::uint32_t ChapterKeyChapter(std::uint32_t key) { return key & 0xFFFFu; }

class CChapterKeyList {
 public:
  void Add(std::uint32_t key) {
    if (!Contains(key)) keys_.push_back(key);
  }
  bool Contains(std::uint32_t key) const { return std::find(keys_.begin(), keys_.end(), key) != keys_.end(); }
  void Clear() { keys_.clear(); }
  const std::vector<std::uint32_t>& Keys() const { return keys_; }
  std::size_t Size() const { return keys_.size(); }

 private:
  std::vector<std::uint32_t> keys_;
};
