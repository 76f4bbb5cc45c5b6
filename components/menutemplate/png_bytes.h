#pragma once
// PNG pictures of the menu templates in memory, through libpng's simplified
// interface: decoding into a 32-bit buffer and encoding one.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

struct K32Buffer;

// The largest width and height a template picture may have.
inline constexpr int kQmtMaxPictureSide = 4096;

// A new 32-bit buffer of the picture; null when the bytes are no PNG file,
// are damaged or truncated, or a side exceeds kQmtMaxPictureSide.
K32Buffer* DecodePngBytes(std::span<const std::uint8_t> bytes);
// The PNG file of a buffer (RGBA, or RGB for a 24-bit buffer); false on
// failure.
bool EncodePngBytes(const K32Buffer& buffer, std::vector<std::uint8_t>& out);
