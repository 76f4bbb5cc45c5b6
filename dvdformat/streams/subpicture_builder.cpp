/*
 * Turns a bitmap of up to four colours into one DVD subpicture unit and hands it out as the PES
 * content of 2048-byte packs. BuildUnit loads the bitmap, has Prepare run-length code it into two
 * interlaced fields, then lays out fields and control sequence in unit_ and returns the number of
 * packs. NextPack is then called until it returns false; each call takes the next chunk of unit_
 * through ReadChunk, with the time stamp in the first pack only. The read position and continuing_
 * link these calls, so BuildUnit has to come before the first NextPack of every unit.
 */
#include "dvdformat/streams/subpicture_builder.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "dvdformat/streams/ps_fields.h"

namespace {

// Marks a colour slot not yet taken. A 24-bit pixel value has a zero top byte and cannot equal it.
constexpr std::uint32_t kEmptySlot = 0xFF000000u;

// BMP fields are little-endian, while Put16 writes the big-endian order of subpicture units and
// PES lengths.
std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}
std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

void Put16(std::uint8_t* p, int v) {
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v);
}

// Bitmaps wider or taller than a PAL picture are refused before any
// buffer is sized from them.
constexpr int kMaxSide = 4096;

}  // namespace

// Euclid's algorithm; a zero b returns a unchanged.
std::uint64_t Gcd(std::uint64_t a, std::uint64_t b) {
  while (b != 0) {
    const std::uint64_t r = a % b;
    a = b;
    b = r;
  }
  return a;
}

// The buffer gets its full size once. BuildUnit checks the coded size against the same limit
// before it copies anything in.
CSubpictureBuilder::CSubpictureBuilder() : unit_(kMaxUnitSize, 0) {}

int CSubpictureBuilder::PackCount(int size) {
  // The first pack holds less because its header carries the time stamp. The rest is divided
  // rounding up: 2017 bytes give 0 + 2 packs, 4040 still give 2, and 4041 give 3.
  return size <= kFirstPackData ? 1 : (size - 2017) / kLaterPackData + 2;
}

bool CSubpictureBuilder::LoadBitmap(const char* fileName, const BITMAPINFOHEADER* header,
                                    const std::uint8_t* pixels, Bitmap* out) {
  // Pixels in memory are used only without a file name. Their rows are taken back to back, width
  // times bytes per pixel apart, so they must come without row padding.
  if (fileName == nullptr && header != nullptr && pixels != nullptr) {
    if (header->biPlanes != 1 || header->biCompression != 0) return false;
    if (header->biBitCount != 24 && header->biBitCount != 32) return false;
    const long width = header->biWidth;
    const long height = header->biHeight < 0 ? -static_cast<long>(header->biHeight) : header->biHeight;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
    out->width = static_cast<int>(width);
    out->height = static_cast<int>(height);
    out->bytesPerPixel = header->biBitCount / 8;
    const std::size_t row = static_cast<std::size_t>(width) * static_cast<std::size_t>(out->bytesPerPixel);
    out->rows.resize(row * static_cast<std::size_t>(height));
    for (long r = 0; r < height; ++r) {
      // Top-down rows (negative height) are turned into bottom-up order.
      const long source = header->biHeight < 0 ? height - 1 - r : r;
      std::memcpy(out->rows.data() + row * static_cast<std::size_t>(r), pixels + row * static_cast<std::size_t>(source),
                  row);
    }
    return true;
  }
  if (fileName == nullptr) return false;
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return false;
  const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // 54 bytes are the 14-byte file header plus the smallest accepted info header of 40, so the
  // fixed offsets read below all exist.
  if (file.size() < 54 || file[0] != 'B' || file[1] != 'M') return false;
  const std::uint32_t pixelOffset = Le32(&file[10]);
  const std::uint32_t infoSize = Le32(&file[14]);
  const auto width = static_cast<std::int32_t>(Le32(&file[18]));
  const auto rawHeight = static_cast<std::int32_t>(Le32(&file[22]));
  const std::uint16_t planes = Le16(&file[26]);
  const std::uint16_t bits = Le16(&file[28]);
  const std::uint32_t compression = Le32(&file[30]);
  if (infoSize < 40 || planes != 1 || compression != 0 || (bits != 24 && bits != 32)) return false;
  // This value has no positive counterpart in 32 bits, so negating it below would overflow.
  if (rawHeight == INT32_MIN) return false;
  const int height = rawHeight < 0 ? -rawHeight : rawHeight;
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
  const std::size_t bpp = bits / 8u;
  const std::size_t row = static_cast<std::size_t>(width) * bpp;
  // A 5-pixel row of 24 bits has 15 bytes of pixels and a stride of 16. Only the 15 are copied, so
  // out->rows has no padding.
  const std::size_t stride = (row + 3) & ~std::size_t{3};  // rows padded to 4 bytes
  // Dividing the remaining bytes by the stride proves that all rows lie inside the file without a
  // product that might overflow.
  if (pixelOffset < 14 + infoSize || pixelOffset > file.size() ||
      (file.size() - pixelOffset) / stride < static_cast<std::size_t>(height)) {
    return false;
  }
  out->width = width;
  out->height = height;
  out->bytesPerPixel = static_cast<int>(bpp);
  out->rows.resize(row * static_cast<std::size_t>(height));
  for (int r = 0; r < height; ++r) {
    const int source = rawHeight < 0 ? height - 1 - r : r;
    std::memcpy(out->rows.data() + row * static_cast<std::size_t>(r),
                file.data() + pixelOffset + stride * static_cast<std::size_t>(source), row);
  }
  return true;
}

// Appends one run as a code of 1 to 4 nibbles: the length shifted left by two, with the 2-bit
// colour code below. Leading zero bits tell a decoder how long the code is. A run of 20 pixels of
// code 2 is 52 hex in 12 bits, written as nibbles 0, 5, 2. From 256 on the length is sent as 0,
// which means up to the end of the line.
void CSubpictureBuilder::EmitRun(std::vector<std::uint8_t>& field, bool& halfByte, int length, int code) {
  std::uint32_t bits = 0;
  int count = 0;
  if (length >= 256) {
    bits = static_cast<std::uint32_t>(code);
    count = 16;
  } else if (length >= 64) {
    bits = static_cast<std::uint32_t>(length << 2 | code);
    count = 16;
  } else if (length >= 16) {
    bits = static_cast<std::uint32_t>(length << 2 | code);
    count = 12;
  } else if (length >= 4) {
    bits = static_cast<std::uint32_t>(length << 2 | code);
    count = 8;
  } else {
    bits = static_cast<std::uint32_t>(length << 2 | code);
    count = 4;
  }
  for (int shift = count - 4; shift >= 0; shift -= 4) {
    const auto nibble = static_cast<std::uint8_t>((bits >> shift) & 0x0F);
    // Nibbles fill the high half of a byte first. halfByte says that the last byte of the field
    // still has its low half free.
    if (halfByte) {
      field.back() = static_cast<std::uint8_t>(field.back() | nibble);
      halfByte = false;
    } else {
      field.push_back(static_cast<std::uint8_t>(nibble << 4));
      halfByte = true;
    }
  }
}

bool CSubpictureBuilder::EncodeBitmap(const Bitmap& bitmap, int top) {
  if (bitmap.width <= 0 || bitmap.height <= 0) return false;
  right_ = left_ + bitmap.width - 1;
  // Both right_ and bottom_ are inclusive coordinates.
  bottom_ = top + bitmap.height - (tvSystem == 0 ? 1 : 2);
  const int w = bitmap.width;
  const int h = bitmap.height;
  const int bpp = bitmap.bytesPerPixel;
  auto pixelAt = [&](int visualRow, int x) {
    // Rows are stored bottom-up, so visual row 0 is the last one in memory.
    const std::uint8_t* p = bitmap.rows.data() +
                            (static_cast<std::size_t>(h - 1 - visualRow) * static_cast<std::size_t>(w) +
                             static_cast<std::size_t>(x)) *
                                static_cast<std::size_t>(bpp);
    std::uint32_t v = 0;
    for (int i = bpp - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
  };
  // Colour codes by first appearance; a fifth colour takes code 0.
  std::uint32_t slots[4] = {kEmptySlot, kEmptySlot, kEmptySlot, kEmptySlot};
  auto codeOf = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
      if (slots[i] == v) return i;
      if (slots[i] == kEmptySlot) {
        slots[i] = v;
        return i;
      }
    }
    return 0;
  };
  std::vector<std::uint8_t> codes(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  // Codes are given out over the whole picture from the top left, including the two rows that are
  // not encoded below. Colours appearing in those rows therefore claim the lowest codes.
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) codes[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] =
        static_cast<std::uint8_t>(codeOf(pixelAt(y, x)));
  }
  topField_.clear();
  bottomField_.clear();
  // Encoding starts at row 2, in step with the top_ of top + 2 set by Prepare. Even rows go to the
  // top field and odd rows to the bottom field.
  for (int y = 2; y < h; ++y) {
    std::vector<std::uint8_t>& field = (y - 2) % 2 == 0 ? topField_ : bottomField_;
    bool halfByte = false;
    const std::uint8_t* row = codes.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
    int runCode = row[0];
    int run = 0;
    for (int x = 0; x < w; ++x) {
      if (row[x] == runCode) {
        ++run;
        continue;
      }
      // Inside a row the end-of-line code cannot be used, so long runs are split: 600 pixels
      // become 255, 255 and 90. The last piece is at least 1.
      for (; run > 255; run -= 255) EmitRun(field, halfByte, 255, runCode);
      EmitRun(field, halfByte, run, runCode);
      runCode = row[x];
      run = 1;
    }
    EmitRun(field, halfByte, run, runCode);  // 256 or more: the end-of-line code
    // Each row starts byte-aligned.
    halfByte = false;
    // Checked after every row, so an oversized picture is given up early; Prepare then replaces
    // the partial fields.
    if (topField_.size() + bottomField_.size() > kMaxUnitSize) return false;
  }
  return true;
}

// Resets all state of the previous unit, then encodes the bitmap. With a null or unencodable
// bitmap it sets up a full-width unit instead, whose contrast bytes of 0 make it transparent and
// whose zero field bytes read as end-of-line codes of colour 0.
void CSubpictureBuilder::Prepare(std::uint16_t left, std::uint16_t top, std::uint32_t colourWord,
                                 const Bitmap* bitmap) {
  std::fill(unit_.begin(), unit_.end(), 0);
  left_ = right_ = left;
  top_ = top + 2;
  bottom_ = top;
  // The high half of the word supplies the colour command's two bytes, the low half the contrast
  // command's.
  colour_[0] = static_cast<std::uint8_t>(colourWord >> 24);
  colour_[1] = static_cast<std::uint8_t>(colourWord >> 16);
  colour_[2] = static_cast<std::uint8_t>(colourWord >> 8);
  colour_[3] = static_cast<std::uint8_t>(colourWord);
  topField_.clear();
  bottomField_.clear();
  if (bitmap == nullptr || !EncodeBitmap(*bitmap, top)) {
    left_ = 0;
    right_ = 719;
    top_ = 2;
    bottom_ = tvSystem == 0 ? 479 : 574;
    colour_[0] = colour_[1] = 0xFF;
    colour_[2] = colour_[3] = 0x00;
    topField_.assign(240, 0);
    bottomField_.assign(240, 0);
  }
  readPosition_ = 0;
}

// The unit is a 2-byte size, a 2-byte offset of the control sequence, the top field, the bottom
// field and the control sequence. A bitmap that fails to load still yields a valid pack count,
// because Prepare falls back to the empty unit.
int CSubpictureBuilder::BuildUnit(const char* fileName, const BITMAPINFOHEADER* header, const std::uint8_t* pixels,
                                  std::uint32_t colourWord, std::uint16_t left, std::uint16_t top, bool forced,
                                  std::uint16_t delay) {
  Bitmap bitmap;
  const bool loaded = LoadBitmap(fileName, header, pixels, &bitmap);
  Prepare(left, top, colourWord, loaded ? &bitmap : nullptr);
  // The control sequence takes at most 25 bytes; a picture that leaves no
  // room for it falls back to the empty full-screen unit.
  constexpr std::size_t kControlRoom = 26;
  if (4 + topField_.size() + bottomField_.size() + kControlRoom > kMaxUnitSize) Prepare(left, top, colourWord, nullptr);
  const int t = static_cast<int>(topField_.size());
  const int b = static_cast<int>(bottomField_.size());
  std::uint8_t* u = unit_.data();
  // A bitmap of two or three rows leaves a field empty.
  if (t > 0) std::memcpy(u + 4, topField_.data(), topField_.size());
  if (b > 0) std::memcpy(u + 4 + t, bottomField_.data(), bottomField_.size());
  topField_.clear();
  bottomField_.clear();
  const int d = 4 + t + b;
  Put16(u + 2, d);
  Put16(u + d, delay);
  // The offset of the next control sequence points to this one, which marks it as the last.
  Put16(u + d + 2, d);
  u[d + 4] = 0x03;
  u[d + 5] = colour_[0];
  u[d + 6] = colour_[1];
  u[d + 7] = 0x04;
  u[d + 8] = colour_[2];
  u[d + 9] = colour_[3];
  u[d + 10] = 0x05;
  // Two 12-bit coordinates are packed into three bytes: left 0 and right 719 (2CF hex) become 00
  // 02 CF. Top and bottom follow in the same way.
  u[d + 11] = static_cast<std::uint8_t>(left_ >> 4);
  u[d + 12] = static_cast<std::uint8_t>((left_ & 0x0F) << 4 | ((right_ >> 8) & 0x0F));
  u[d + 13] = static_cast<std::uint8_t>(right_);
  u[d + 14] = static_cast<std::uint8_t>(top_ >> 4);
  u[d + 15] = static_cast<std::uint8_t>((top_ & 0x0F) << 4 | ((bottom_ >> 8) & 0x0F));
  u[d + 16] = static_cast<std::uint8_t>(bottom_);
  u[d + 17] = 0x06;
  // Command 06 gives the start of each field from the beginning of the unit; the top field lies
  // right after the 4 header bytes.
  Put16(u + d + 18, 4);
  Put16(u + d + 20, 4 + t);
  int size = d + 22;
  if (forced) u[size++] = 0x00;
  u[size++] = 0xFF;
  // Keeps the unit size even by repeating the end command. Two fields of 240 bytes give d = 484;
  // without the forced command the size reaches 507 and is padded to 508.
  if (size % 2 != 0) u[size++] = 0xFF;
  Put16(u, size);
  unitSize_ = size;
  continuing_ = false;
  return PackCount(size);
}

int CSubpictureBuilder::ReadChunk(int maximum, const std::uint8_t** data) {
  // Once the unit is used up this is 0, which NextPack takes as the end.
  const int n = std::min(maximum, unitSize_ - readPosition_);
  *data = unit_.data() + readPosition_;
  readPosition_ += std::max(n, 0);
  return std::max(n, 0);
}

void CSubpictureBuilder::WritePesWithPts(std::uint8_t* pack, std::uint32_t pts, const std::uint8_t* data,
                                         int n) const {
  // The first 14 bytes of the pack belong to the pack header and are left untouched here. The
  // packets written below fill the other 2034.
  std::uint8_t* p = pack + 14;
  // Data is followed by a padding packet when at least 8 bytes are free, as at n = 2008. A smaller
  // gap of 1 to 7 bytes is filled with stuffing inside the PES header instead.
  const int stuffing = n > 2008 && n < kFirstPackData ? kFirstPackData - n : 0;
  // The 12 bytes counted besides the data are 3 flag and length bytes, 8 header data bytes and the
  // substream number.
  const int length = n > 2008 ? 2028 : n + 12;
  p[0] = 0;
  p[1] = 0;
  p[2] = 1;
  p[3] = 0xBD;
  Put16(p + 4, length);
  p[6] = 0x81;
  p[7] = 0x81;
  // The 8 header bytes are the 5-byte PTS and a 3-byte extension holding the decoder buffer size;
  // stuffing is counted here too.
  p[8] = static_cast<std::uint8_t>(8 + stuffing);
  PsWriteTimeStamp(p + 9, pts);
  // Sets the prefix 0010 of a lone PTS and keeps the top time stamp bits and the marker bit below
  // it.
  p[9] = static_cast<std::uint8_t>((p[9] & 0x0F) | 0x20);
  p[14] = 0x1E;
  p[15] = 0x60;
  p[16] = 0x3A;
  std::memset(p + 17, 0xFF, static_cast<std::size_t>(stuffing));
  p += 17 + stuffing;
  *p++ = 0x20;
  std::memcpy(p, data, static_cast<std::size_t>(n));
  p += n;
  if (n <= 2008) {
    p[0] = 0;
    p[1] = 0;
    p[2] = 1;
    p[3] = 0xBE;
    Put16(p + 4, 2010 - n);
    std::memset(p + 6, 0xFF, static_cast<std::size_t>(2010 - n));
  }
}

void CSubpictureBuilder::WritePes(std::uint8_t* pack, const std::uint8_t* data, int n) const {
  std::uint8_t* p = pack + 14;
  // Without PTS and extension the header is 8 bytes shorter, so more data fits. The choice between
  // stuffing and a padding packet works as in WritePesWithPts, with both limits 8 higher.
  const int stuffing = n > kFirstPackData && n < kLaterPackData ? kLaterPackData - n : 0;
  const int length = n > kFirstPackData ? 2028 : n + 4;
  p[0] = 0;
  p[1] = 0;
  p[2] = 1;
  p[3] = 0xBD;
  Put16(p + 4, length);
  p[6] = 0x81;
  p[7] = 0x00;
  p[8] = static_cast<std::uint8_t>(stuffing);
  std::memset(p + 9, 0xFF, static_cast<std::size_t>(stuffing));
  p += 9 + stuffing;
  *p++ = 0x20;
  std::memcpy(p, data, static_cast<std::size_t>(n));
  p += n;
  if (n <= kFirstPackData) {
    p[0] = 0;
    p[1] = 0;
    p[2] = 1;
    p[3] = 0xBE;
    Put16(p + 4, 2018 - n);
    std::memset(p + 6, 0xFF, static_cast<std::size_t>(2018 - n));
  }
}

// Writes the next pack of the unit and returns true, or returns false with the pack untouched once
// all data is out. presentationTime matters only for the first pack.
bool CSubpictureBuilder::NextPack(std::uint8_t* pack, std::int64_t presentationTime) {
  const std::uint8_t* data = nullptr;
  if (!continuing_) {
    // Converts 10,000,000 units per second to the 90 kHz clock. The common divisor 10000 reduces
    // the factor to 9/1000, which keeps the product small; one second, 10,000,000, becomes 90000
    // ticks.
    const std::uint64_t g = Gcd(90000, 10000000);
    const std::uint64_t ticks =
        static_cast<std::uint64_t>(presentationTime) * (90000 / g) / (10000000 / g);
    const int n = ReadChunk(kFirstPackData, &data);
    WritePesWithPts(pack, static_cast<std::uint32_t>(ticks), data, n);
    continuing_ = true;
    return true;
  }
  const int n = ReadChunk(kLaterPackData, &data);
  if (n == 0) {
    continuing_ = false;
    return false;
  }
  WritePes(pack, data, n);
  return true;
}
