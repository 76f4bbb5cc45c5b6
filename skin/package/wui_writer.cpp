/*
 * Turns a tree of element descriptions into the bytes of a skin package and writes them to disk.
 * WriteWuiPackage calls EncodeWuiPackage, which puts down the magic and the header values and then
 * hands the top-level records to PutRecord in order; a group record calls PutRecord again for its
 * children. Pictures come from EncodeWuiPicture as finished blocks that are appended to the
 * record. Output is built strictly by appending, so the order of the calls is the file layout. A
 * spec or picture that cannot be stored raises std::runtime_error, which WriteWuiPackage turns
 * into a false result.
 */
#include "skin/package/wui_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "imaging/model/base_image.h"
#include "imaging/model/image_buffer.h"

namespace {

// Low byte first, whatever the machine's own order. The shift works on the unsigned value, so
// negatives keep their bit pattern: -1 becomes FF FF FF FF.
void PutInt32(std::vector<std::uint8_t>& out, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Two bytes, low byte first: 300 is stored as 2C 01. The name serves just the error text.
void PutUint16(std::vector<std::uint8_t>& out, int value, const std::string& name) {
  if (value < 0 || value > 0xFFFF) {
    throw std::runtime_error("element \"" + name + "\": position or size " + std::to_string(value) +
                             " outside 0..65535");
  }
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void SetInt32At(std::vector<std::uint8_t>& out, std::size_t at, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void Append(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

CImageBuffer* PictureAt(const WuiElementSpec& element, std::size_t index) {
  return index < element.pictures.size() ? element.pictures[index].get() : nullptr;
}

void PutRecord(std::vector<std::uint8_t>& out, const WuiElementSpec& element, bool nested) {
  if (element.name.size() > kWuiMaxNameLength) {
    throw std::runtime_error("element name \"" + element.name + "\" longer than 31 characters");
  }
  // Kept as an offset, not a pointer, because the appends below can reallocate the vector.
  const std::size_t start = out.size();
  PutInt32(out, 0);  // length, set at the end
  // The zero fill pads a short name to the fixed field width; the length check above keeps the
  // copy inside the buffer.
  char name[kWuiNameBytes] = {};
  std::memcpy(name, element.name.data(), element.name.size());
  out.insert(out.end(), name, name + kWuiNameBytes);
  PutInt32(out, element.kind);
  PutUint16(out, element.x, element.name);
  PutUint16(out, element.y, element.name);
  PutUint16(out, element.width, element.name);
  PutUint16(out, element.height, element.name);
  PutInt32(out, element.stretch);
  PutInt32(out, element.anchor);
  switch (element.kind) {
    case kWuiKindButton:
      // The number of blocks is fixed: a picture missing from the list still gets its empty block,
      // so later ones keep their place.
      for (int i = 0; i < kWuiButtonStates; ++i) Append(out, EncodeWuiPicture(PictureAt(element, i)));
      break;
    case kWuiKindScrollBar:
      PutInt32(out, element.orientation);
      for (int i = 0; i < 2 * kWuiButtonStates; ++i) Append(out, EncodeWuiPicture(PictureAt(element, i)));
      break;
    case kWuiKindGroup:
      if (nested) throw std::runtime_error("group \"" + element.name + "\" nested in a group");
      PutInt32(out, element.orientation);
      PutInt32(out, element.stretch2);
      Append(out, EncodeWuiPicture(PictureAt(element, 0)));
      // The child count comes before the children, whose complete records, length fields included,
      // count towards this group's own length.
      PutInt32(out, static_cast<std::int32_t>(element.children.size()));
      for (const WuiElementSpec& child : element.children) PutRecord(out, child, true);
      break;
    case kWuiKindRect:
      PutInt32(out, element.value);
      break;
    default:
      break;
  }
  // Measured from the length field itself, so its own 4 bytes are part of the value.
  const std::size_t length = out.size() - start;
  if (length > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw std::runtime_error("element \"" + element.name + "\" too large for its length field");
  }
  SetInt32At(out, start, static_cast<std::int32_t>(length));
}

}  // namespace

std::vector<std::uint8_t> EncodeWuiPicture(CImageBuffer* image) {
  std::vector<std::uint8_t> out;
  if (!image) {
    PutInt32(out, static_cast<std::int32_t>(kWuiEmptyPictureBlock));
    return out;
  }
  const int bits = image->GetBitsPerPixel();
  if (bits != 16 && bits != 24 && bits != 32) {
    throw std::runtime_error("picture of " + std::to_string(bits) + " bits per pixel cannot be stored");
  }
  const int width = image->GetWidth();
  const int height = image->GetHeight();
  // Computed in 64 bits so that a huge picture is caught by the size check below instead of
  // overflowing. A 24-bit row of 3 pixels takes 9 bytes and is stored as 12.
  const std::int64_t rowBytes = RoundUp4(static_cast<std::int64_t>(width) * (bits / 8));
  const std::int64_t size = static_cast<std::int64_t>(kWuiPictureHeaderBytes) + rowBytes * height;
  if (width < 1 || height < 1 || size > std::numeric_limits<std::int32_t>::max()) {
    throw std::runtime_error("picture of " + std::to_string(width) + " x " + std::to_string(height) +
                             " cannot be stored");
  }
  CImageLock lock(*image);
  if (!lock) throw std::runtime_error("picture pixels cannot be read");
  out.reserve(static_cast<std::size_t>(size));
  PutInt32(out, static_cast<std::int32_t>(size));
  PutInt32(out, width);
  PutInt32(out, height);
  PutInt32(out, bits);
  // The source row may be shorter than the stored one. With 9 bytes available and 12 to store, 9
  // are copied and 3 zeros follow, which keeps the block at the size already written in its
  // header.
  const std::int64_t copy = std::min(rowBytes, image->GetRowBytes());
  for (int y = 0; y < height; ++y) {
    // Source rows are stepped by the image's pitch, which need not equal the stored row length.
    const BYTE* row = lock.Bits() + y * image->GetPitch();
    out.insert(out.end(), row, row + copy);
    out.insert(out.end(), static_cast<std::size_t>(rowBytes - copy), std::uint8_t{0});
  }
  return out;
}

std::vector<std::uint8_t> EncodeWuiPackage(const WuiPackageSpec& package) {
  std::vector<std::uint8_t> out(kWuiMagic, kWuiMagic + kWuiMagicLength);
  for (std::int32_t value : package.header) PutInt32(out, value);
  // No count precedes the top-level records, unlike the children of a group.
  for (const WuiElementSpec& record : package.records) PutRecord(out, record, false);
  return out;
}

bool WriteWuiPackage(const WuiPackageSpec& package, const std::string& path, std::string* error) {
  std::vector<std::uint8_t> bytes;
  try {
    // Encoding is finished before the file is opened, so a package that cannot be encoded leaves
    // an existing file at the path untouched.
    bytes = EncodeWuiPackage(package);
  } catch (const std::runtime_error& e) {
    if (error) *error = e.what();
    return false;
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    if (error) *error = "cannot create " + path;
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Closing flushes buffered bytes and can fail even after a full fwrite, so both results count.
  // The file is closed after a short write too.
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  return true;
}
