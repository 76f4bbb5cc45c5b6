#pragma once
// What every transition and image effect checks and locks before it touches
// pixels: the pictures must agree in width, height and depth (24 or 32 bits
// a pixel, none empty), since every rule walks one picture's rows with the
// other's geometry; the progress is held to 0..0x10000 so that no rule
// computes a row or column past the picture; and all pictures are locked
// together and unlocked in every case.

#include <array>
#include <cstdint>
#include <optional>

#include "imaging/model/base_image.h"

// The whole change in 16.16 fixed point.
constexpr int kFullProgress = 0x10000;

// Progress held to 0..0x10000.
constexpr int ClampProgress(int progress) {
  return progress < 0 ? 0 : (progress > kFullProgress ? kFullProgress : progress);
}

// True when the picture is not empty and has 24 or 32 bits a pixel.
bool IsEffectPicture(const CBaseImage& image);

// True when both pictures are effect pictures of the same width, height and
// depth.
bool PicturesMatch(const CBaseImage& first, const CBaseImage& second);

// One locked picture: its first row and the bytes from one row to the next.
struct PixelRows {
  BYTE* bits = nullptr;
  std::int64_t pitch = 0;

  BYTE* Row(int y) const { return bits + y * pitch; }
};

// Locks up to three pictures for a scope. Ok() when every lock handed out
// pixel memory; the pictures that were locked are unlocked at the end of the
// scope in every case.
class CPictureLocks {
 public:
  CPictureLocks(CBaseImage& first, CBaseImage& second);
  CPictureLocks(CBaseImage& first, CBaseImage& second, CBaseImage& third);
  CPictureLocks(const CPictureLocks&) = delete;
  CPictureLocks& operator=(const CPictureLocks&) = delete;

  bool Ok() const { return m_ok; }
  // The rows of the picture given at position index (0, 1 or 2).
  PixelRows Rows(int index) const { return m_rows[static_cast<std::size_t>(index)]; }

 private:
  void Lock(int index, CBaseImage& image);

  std::array<std::optional<CImageLock>, 3> m_locks;
  std::array<PixelRows, 3> m_rows{};
  bool m_ok = true;
};

// True when both pictures are given, are two pictures, and match: what every
// image effect needs before it writes.
bool EffectPicturesMatch(CBaseImage* source, CBaseImage* destination);
