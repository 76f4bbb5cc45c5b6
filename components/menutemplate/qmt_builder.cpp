/*
 * Makes template objects and their PNG bytes in code. DrawnPng asks a function for each pixel of a
 * 32-bit buffer and encodes it, and SolidPng is the case of one constant value. QmtPicture and
 * QmtText fill a QmtObject for a template's object list; nothing is drawn or laid out here.
 */
#include "components/menutemplate/qmt_builder.h"

#include <memory>

#include "components/menutemplate/image_buf32.h"
#include "components/menutemplate/png_bytes.h"
#include "components/menutemplate/template_engine.h"
#include "imaging/model/image_buffer.h"

std::vector<std::uint8_t> DrawnPng(int width, int height, const std::function<std::uint32_t(int x, int y)>& pixel) {
  std::unique_ptr<K32Buffer> buffer(NewBuf32(32, width, height));
  std::vector<std::uint8_t> png;
  if (!buffer) return png;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = buffer->Row(y);
    for (int x = 0; x < width; ++x) {
      const std::uint32_t v = pixel(x, y);
      // Swaps the colour order to the buffer's blue, green, red, alpha: the value 0x80FF0000 is
      // stored as FF 00 00 80.
      row[x * 4] = static_cast<std::uint8_t>(v >> 16);
      row[x * 4 + 1] = static_cast<std::uint8_t>(v >> 8);
      row[x * 4 + 2] = static_cast<std::uint8_t>(v);
      row[x * 4 + 3] = static_cast<std::uint8_t>(v >> 24);
    }
  }
  EncodePngBytes(*buffer, png);
  return png;
}

std::vector<std::uint8_t> SolidPng(int width, int height, std::uint32_t color, int alpha) {
  // The top byte of the colour is replaced, so only `alpha` decides the opacity.
  const std::uint32_t value = (color & 0x00FFFFFFu) | (static_cast<std::uint32_t>(alpha & 0xFF) << 24);
  return DrawnPng(width, height, [value](int, int) { return value; });
}

QmtObject QmtPicture(const std::string& name, int x, int y, int width, int height, std::vector<std::uint8_t> png,
                     bool shown) {
  QmtObject object;
  object.name = name;
  object.kind = kQmtPicture;
  object.shown = shown;
  object.x = x;
  object.y = y;
  object.width = width;
  object.height = height;
  object.png = std::move(png);
  return object;
}

QmtObject QmtText(const std::string& name, const std::string& text, const std::string& fontName, int fontSize,
                  std::uint32_t color, int alignment, int anchorX, int anchorY, int style) {
  // The rectangle stays zero: the anchor places the text once it is laid out.
  QmtObject object;
  object.name = name;
  object.kind = kQmtText;
  object.text = text;
  object.fontName = fontName;
  object.fontSize = fontSize;
  object.color = color;
  object.alignment = alignment;
  object.style = style;
  // No vertical flag is set, so anchorY is the top edge.
  object.anchorFlags = alignment == 1 ? kWcAnchorRight : alignment == 2 ? kWcAnchorCenter : 0;
  object.anchorX = anchorX;
  object.anchorY = anchorY;
  return object;
}
