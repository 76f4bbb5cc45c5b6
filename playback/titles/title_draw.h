#pragma once
// Drawing terms shared by the title style routines: opacity ramps, phase
// lengths, laying a mask (or a part of it) onto a frame in a colour,
// fitting and scaling masks, filled pictures and the fly-ins and fly-outs.
//
// Times and geometry are integers; products that can pass 32 bits are
// taken in 64 bits. Opacity 0x10000 is full; what a ramp gives outside its
// span is cut to 0..0x10000 when drawn.

#include <cstdint>
#include <memory>

#include "platform/win/types.h"

class CBaseImage;
class CImageBuffer;
class CTitleRenderer;

constexpr int kTitleFull = 0x10000;

// d <= limit ? d / divisor : standard, and never below 1 (a short or zero
// duration must not divide by zero).
int TitlePhase(int d, int standard, int limit, int divisor);

// Fade in over [a, b]: ((t - a) 65536) / (b - a); fade out over [a, b]:
// ((a - t) 65536) / (b - a) + 65536. A span below 1 counts as 1.
std::int64_t TitleFadeIn(std::int64_t t, std::int64_t a, std::int64_t b);
std::int64_t TitleFadeOut(std::int64_t t, std::int64_t a, std::int64_t b);

// A double truncated toward zero into the int range (NaN gives 0).
int TitleTrunc(double value);

// DrawAlphaMask of the whole mask at (x, y); nothing at opacity 0 or below.
void DrawTitleMask(CBaseImage& frame, int x, int y, CBaseImage& mask, DWORD color, std::int64_t opacity);
// The part (left, top, width, height) of the mask, cut to the mask, laid at
// (x, y); nothing when the part is empty.
void DrawTitleMaskPart(CBaseImage& frame, int x, int y, CBaseImage& mask, int left, int top, int width, int height,
                       DWORD color, std::int64_t opacity);

// A mask as a rule uses it: the image itself, or a scaled copy owned here.
struct TitleMask {
  std::unique_ptr<CImageBuffer> owned;
  CBaseImage* image = nullptr;
  int width = 0;
  int height = 0;
  explicit operator bool() const { return image != nullptr; }
};

// The mask fitted into (wl, hl): when wider or taller, a black mask of
// min(width, wl) x min(height, hl) with the whole mask scaled into it.
// Empty for a null mask or a limit below 1.
TitleMask FitTitleMask(CBaseImage* mask, int wl, int hl);
// The mask scaled to exactly w x h (itself when it has that size). Empty
// for a null mask or a size below 1.
TitleMask ScaleTitleMask(CBaseImage* mask, int w, int h);

// The same for line `index` of the renderer, through its kept scaled
// copies (the mask is the renderer's; it lives until the line changes).
TitleMask FitTitleLine(CTitleRenderer& renderer, int index, int wl, int hl);
TitleMask ScaleTitleLine(CTitleRenderer& renderer, int index, int w, int h);

// A memory picture filled with a colour (0x00RRGGBB) at the frame's depth
// (32 bits for frames that are not 24 or 32 bits an RGB pixel). Null when
// either side is below 1 or the pixels cannot be allocated.
std::unique_ptr<CImageBuffer> MakeTitlePicture(const CBaseImage& frame, int w, int h, DWORD color);

// Blends the rectangle (x, y, w, h) of the frame toward the same-sized
// picture with BlendImageToward; the rectangle is cut to the frame and the
// picture's part taken alike.
void BlendTitlePicture(CBaseImage& frame, int x, int y, CBaseImage& picture, std::int64_t progress);

// The fly-ins and fly-outs of a mask of width g on a frame W wide, over a
// phase of length c starting at s, at row y and with the given opacity.
void DrawTitleFlyInLeft(CBaseImage& frame, const TitleMask& mask, int y, std::int64_t t, std::int64_t s,
                        std::int64_t c, DWORD color, std::int64_t opacity);
void DrawTitleFlyInRight(CBaseImage& frame, const TitleMask& mask, int y, std::int64_t t, std::int64_t s,
                         std::int64_t c, DWORD color, std::int64_t opacity);
void DrawTitleFlyOutRight(CBaseImage& frame, const TitleMask& mask, int y, std::int64_t t, std::int64_t s,
                          std::int64_t c, DWORD color, std::int64_t opacity);
void DrawTitleFlyOutLeft(CBaseImage& frame, const TitleMask& mask, int y, std::int64_t t, std::int64_t s,
                         std::int64_t c, DWORD color, std::int64_t opacity);
// The mask centred horizontally at row y.
void DrawTitleCentredX(CBaseImage& frame, const TitleMask& mask, int y, DWORD color, std::int64_t opacity);
