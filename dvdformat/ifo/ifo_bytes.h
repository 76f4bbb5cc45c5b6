#pragma once
// Big-endian fields of DVD-Video IFO files and the growing byte buffer the
// table writers append to (a writer never writes past what it holds; the
// file models check the result against the size of an IFO file).

#include <cstddef>
#include <cstdint>
#include <vector>

using IfoBytes = std::vector<std::uint8_t>;

inline std::uint16_t IfoGet16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
inline std::uint32_t IfoGet32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
inline void IfoPut16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v);
}
inline void IfoPut32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

// Appends n zero bytes and answers the offset where they start.
inline std::size_t IfoGrow(IfoBytes& out, std::size_t n) {
  const std::size_t at = out.size();
  out.resize(at + n, 0);
  return at;
}
inline void IfoAppend(IfoBytes& out, const std::uint8_t* p, std::size_t n) { out.insert(out.end(), p, p + n); }
inline void IfoAppend16(IfoBytes& out, std::uint32_t v) {
  const std::size_t at = IfoGrow(out, 2);
  IfoPut16(out.data() + at, v);
}
inline void IfoAppend32(IfoBytes& out, std::uint32_t v) {
  const std::size_t at = IfoGrow(out, 4);
  IfoPut32(out.data() + at, v);
}

// A table inside an IFO image: its first byte and the bytes of the image
// from there to the end. Every read is checked against `size`.
struct IfoSpan {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  bool Has(std::size_t offset, std::size_t length) const {
    return data != nullptr && offset <= size && length <= size - offset;
  }
  IfoSpan At(std::size_t offset) const {
    return offset <= size ? IfoSpan{data + offset, size - offset} : IfoSpan{};
  }
};

inline constexpr std::size_t kIfoSector = 2048;
inline constexpr std::size_t kIfoBuildSize = 524288;

// The table a sector pointer of an information file names, or an empty span
// when it lies outside the image.
inline IfoSpan IfoTableAt(IfoSpan image, std::uint32_t sector) {
  const std::uint64_t offset = std::uint64_t{sector} * kIfoSector;
  return offset < image.size ? image.At(static_cast<std::size_t>(offset)) : IfoSpan{};
}

// Appends a table on a new sector of a built file; answers its sector, or 0
// (and appends nothing) when the writer produced nothing.
template <typename Writer>
std::uint32_t IfoPlaceTable(IfoBytes& out, Writer&& write) {
  const std::size_t at = out.size();
  if (write(out) == 0) {
    out.resize(at);
    return 0;
  }
  out.resize((out.size() + kIfoSector - 1) / kIfoSector * kIfoSector, 0);
  return static_cast<std::uint32_t>(at / kIfoSector);
}

// The calling thread's buffer for building an information file, kept from
// one build to the next: a built file is up to 512 KB, and the copy reads it
// piece by piece (each piece a build), so fresh memory every time would cost
// more in page faults than the build itself. Builds never nest.
inline IfoBytes& IfoBuildBuffer() {
  static thread_local IfoBytes bytes;
  return bytes;
}
