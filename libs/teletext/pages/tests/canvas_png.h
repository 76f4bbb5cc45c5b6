#pragma once
// Page pictures as PNG files for the painter's golden pictures (libpng).

#include <string>

#include "libs/teletext/pages/page_painter.h"

namespace page_test {

// Writes the canvas as an 8-bit RGB PNG; false when the file cannot be
// written.
bool WriteCanvasPng(const STtxCanvas& canvas, const std::string& path);
// Reads a 400 x 300 RGB PNG into a canvas; false when the file is missing,
// damaged or of another size.
bool ReadCanvasPng(const std::string& path, STtxCanvas& canvas);

}  // namespace page_test
