#pragma once
// Builds one DVD subpicture unit from a small bitmap (a .bmp file or a
// device-independent bitmap in memory): run-length coded fields of at most
// four colours and one display control sequence, then cut into 2,048-byte
// packs of private stream 1, substream 0x20 (the PES part; the pack header
// is the caller's).

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/gdi/dib_types.h"

// Greatest common divisor by Euclid's algorithm (both non-zero).
std::uint64_t Gcd(std::uint64_t a, std::uint64_t b);

class CSubpictureBuilder {
 public:
  static constexpr int kMaxUnitSize = 53220;
  static constexpr int kFirstPackData = 2016;
  static constexpr int kLaterPackData = 2024;

  CSubpictureBuilder();

  // 0 NTSC, anything else PAL; set before BuildUnit.
  int tvSystem = 0;

  // Builds the unit from the file (or the in-memory bitmap when no file is
  // given) and answers the packs it needs. A bitmap that cannot be read or
  // encoded gives the empty full-screen unit.
  int BuildUnit(const char* fileName, const BITMAPINFOHEADER* header, const std::uint8_t* pixels,
                std::uint32_t colourWord, std::uint16_t left, std::uint16_t top, bool forced, std::uint16_t delay);
  // Fills pack bytes 14-2047 with the next PES packet of the unit; the
  // first carries the presentation time (100-ns units). False when the unit
  // is exhausted.
  bool NextPack(std::uint8_t* pack, std::int64_t presentationTime);

  // Packs needed for a unit of `size` bytes.
  static int PackCount(int size);

  const std::uint8_t* Unit() const { return unit_.data(); }
  int UnitSize() const { return unitSize_; }
  int Left() const { return left_; }
  int Top() const { return top_; }
  int Right() const { return right_; }
  int Bottom() const { return bottom_; }

 private:
  // A bitmap as bottom-up rows of width × bytesPerPixel bytes.
  struct Bitmap {
    int width = 0;
    int height = 0;
    int bytesPerPixel = 0;
    std::vector<std::uint8_t> rows;
  };

  void Prepare(std::uint16_t left, std::uint16_t top, std::uint32_t colourWord, const Bitmap* bitmap);
  static bool LoadBitmap(const char* fileName, const BITMAPINFOHEADER* header, const std::uint8_t* pixels,
                         Bitmap* out);
  bool EncodeBitmap(const Bitmap& bitmap, int top);
  static void EmitRun(std::vector<std::uint8_t>& field, bool& halfByte, int length, int code);
  int ReadChunk(int maximum, const std::uint8_t** data);
  void WritePesWithPts(std::uint8_t* pack, std::uint32_t pts, const std::uint8_t* data, int n) const;
  void WritePes(std::uint8_t* pack, const std::uint8_t* data, int n) const;

  int left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
  std::uint8_t colour_[4] = {};
  std::vector<std::uint8_t> topField_;
  std::vector<std::uint8_t> bottomField_;
  int readPosition_ = 0;
  std::vector<std::uint8_t> unit_;
  int unitSize_ = 0;
  bool continuing_ = false;
};
