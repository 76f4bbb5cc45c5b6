#pragma once
// Builders of hand-made library files for the storage tests: little-endian
// byte lists written field by field from the documented layouts.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace storage_test {

struct Bytes {
  std::vector<std::uint8_t> data;
  Bytes& U8(int v) {
    data.push_back(static_cast<std::uint8_t>(v));
    return *this;
  }
  Bytes& U16(int v) {
    U8(v & 0xFF);
    return U8((v >> 8) & 0xFF);
  }
  Bytes& I32(std::int64_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    U16(static_cast<int>(u & 0xFFFF));
    return U16(static_cast<int>(u >> 16));
  }
  // A text NUL-padded to `size` bytes.
  Bytes& Text(const std::string& text, std::size_t size) {
    std::vector<std::uint8_t> field(size, 0);
    std::memcpy(field.data(), text.data(), text.size() < size ? text.size() : size);
    data.insert(data.end(), field.begin(), field.end());
    return *this;
  }
  // A counted string (none for null).
  Bytes& Counted(const char* text) {
    if (text == nullptr) return U16(0);
    const std::size_t n = std::strlen(text) + 1;
    U16(static_cast<int>(n));
    data.insert(data.end(), text, text + n);
    return *this;
  }
  Bytes& Zeros(std::size_t n) {
    data.insert(data.end(), n, 0);
    return *this;
  }
  Bytes& Append(const Bytes& other) {
    data.insert(data.end(), other.data.begin(), other.data.end());
    return *this;
  }
  std::size_t size() const { return data.size(); }
};

// A file information record in layout 2 (or 1) with only path and size set.
inline Bytes FileInfoRecord(const std::string& path, int size, int layout = 2) {
  Bytes b;
  b.Text(path, 260).I32(size).Zeros(24).I32(0).I32(0).I32(0).I32(0).U16(0).U16(0);
  if (layout == 1) b.Zeros(8);
  b.Counted(nullptr).Counted(nullptr).Counted(nullptr);
  if (layout == 2) b.U16(0).U16(0).U16(0).U8(0).U16(0xFFFF);
  b.U8(0);
  return b;
}

}  // namespace storage_test
