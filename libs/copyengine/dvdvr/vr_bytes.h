#pragma once
// Big-endian fields of the DVD-VR manager file, a bounded reader over the
// file's bytes and the growing buffer the table writers append to.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

using VrBytes = std::vector<std::uint8_t>;

inline std::uint16_t VrGet16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
inline std::uint32_t VrGet32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
inline void VrPut16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v);
}
inline void VrPut32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

// Reads from one position of the manager file onwards. Every read is checked
// against the file's size; the first read past the end sets `failed` and
// answers zeros, so a table reader checks once at its end.
class VrReader {
 public:
  VrReader(const std::uint8_t* data, std::size_t size, std::size_t at) : data_(data), size_(size), at_(at) {
    if (at > size) failed = true;
  }
  bool failed = false;

  std::size_t Position() const { return at_; }
  // Whether n more bytes are there; a count read from the file is checked
  // with this before anything is allocated for it.
  bool Has(std::uint64_t n) const { return !failed && n <= size_ - at_; }

  void Bytes(std::uint8_t* out, std::size_t n) {
    if (!Has(n)) {
      failed = true;
      std::memset(out, 0, n);
      return;
    }
    std::memcpy(out, data_ + at_, n);
    at_ += n;
  }
  template <std::size_t N>
  void Bytes(std::array<std::uint8_t, N>& out) {
    Bytes(out.data(), N);
  }
  void Bytes(VrBytes& out, std::size_t n) {
    if (!Has(n)) {
      failed = true;
      out.clear();
      return;
    }
    out.assign(data_ + at_, data_ + at_ + n);
    at_ += n;
  }
  std::uint8_t U8() {
    std::uint8_t b = 0;
    Bytes(&b, 1);
    return b;
  }
  std::uint16_t U16() {
    std::uint8_t b[2];
    Bytes(b, 2);
    return VrGet16(b);
  }
  std::uint32_t U32() {
    std::uint8_t b[4];
    Bytes(b, 4);
    return VrGet32(b);
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_;
};

inline void VrAppend(VrBytes& out, const std::uint8_t* p, std::size_t n) { out.insert(out.end(), p, p + n); }
template <std::size_t N>
void VrAppend(VrBytes& out, const std::array<std::uint8_t, N>& a) {
  out.insert(out.end(), a.begin(), a.end());
}
inline void VrAppend(VrBytes& out, const VrBytes& b) { out.insert(out.end(), b.begin(), b.end()); }
inline void VrAppend8(VrBytes& out, std::uint32_t v) { out.push_back(static_cast<std::uint8_t>(v)); }
inline void VrAppend16(VrBytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}
inline void VrAppend32(VrBytes& out, std::uint32_t v) {
  VrAppend16(out, v >> 16);
  VrAppend16(out, v);
}

inline constexpr std::uint64_t kVrSector = 2048;
inline constexpr std::int64_t kVrClock = 90000;  // the 90 kHz clock of times
