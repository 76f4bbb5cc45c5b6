#pragma once
// CQtTitleRasterizer: the title text engine over the window layer. A line
// is set in the family resolved through fontconfig (the face when it is
// installed, else the sans face), at its pixel size and style bits, and
// drawn antialiased into a memory image; its coverage goes into the blue
// byte of the black mask. Vertical lines (format flag 2) run top to bottom,
// turned a quarter turn clockwise.
//
// Needs the program's QGuiApplication; without one every call fails (the
// renderer then draws no text and reports it).

#include <memory>
#include <string>

#include "playback/titles/title_text_rasterizer.h"

class CQtTitleRasterizer : public ITitleTextRasterizer {
 public:
  bool MeasureLine(const std::string& text, const TitleTextFormat& format, const TitleLayoutBox& box, float* width,
                   float* height) override;
  bool DrawLine(const std::string& text, const TitleTextFormat& format, const TitleLayoutBox& box,
                CImageBuffer& mask) override;
};

// Installs a CQtTitleRasterizer as the engine of every title renderer
// (SetTitleTextRasterizer) and the primary screen's size as the title
// screen size. Called once at start-up, after the application object.
void InstallQtTitleRasterizer();
