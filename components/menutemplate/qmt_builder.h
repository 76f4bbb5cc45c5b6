#pragma once
// Building .qmt templates in code: the default themes and the tests make
// their templates with these helpers and write them with the file writer.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "components/menutemplate/qmt_file.h"

// PNG bytes of a width x height picture of one colour (0x00BBGGRR) with the
// given alpha.
std::vector<std::uint8_t> SolidPng(int width, int height, std::uint32_t color, int alpha = 255);
// PNG bytes of a picture whose pixels a function gives as 0xAABBGGRR.
std::vector<std::uint8_t> DrawnPng(int width, int height, const std::function<std::uint32_t(int x, int y)>& pixel);

QmtObject QmtPicture(const std::string& name, int x, int y, int width, int height, std::vector<std::uint8_t> png,
                     bool shown = true);
// A text anchored at (anchorX, anchorY) by the flags of its alignment (1
// right, 2 centre, else left; top).
QmtObject QmtText(const std::string& name, const std::string& text, const std::string& fontName, int fontSize,
                  std::uint32_t color, int alignment, int anchorX, int anchorY, int style = 0);
