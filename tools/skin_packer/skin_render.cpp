/*
 * Turns the definitions of a parsed skin source into pixels on CSkinCanvas objects. A state set is
 * made either by the built-in looks or from named pictures; a named picture is made by running its
 * drawing commands in order, and a copy command leads back into the picture lookup. Both ways end
 * in pairs of a shape and a paint handed to the canvas. A shape is a function of a point whose
 * value is below 0 inside, so the larger of two shapes is their overlap and a negated shape is its
 * outside. Finished pictures are kept by name in m_pictures, and m_drawing marks those still being
 * drawn, which is how a picture that reaches itself is noticed.
 */
#include "tools/skin_packer/skin_render.h"

#include <algorithm>
#include <cmath>

namespace {

// Colours of the source carry alpha in the lowest byte, so the shift leaves plain RGB and the low
// byte becomes 0 to 1. For 0x3B82F6FF the parts are 0x3B82F6 and 255 / 255 = 1.0.
SkinColour FromRgba(std::uint32_t rgba) {
  return SkinColour::FromRgb(rgba >> 8, static_cast<float>(rgba & 0xFF) / 255.0f);
}

// A gradient whose first and last pixel rows (columns) hold the end colours.
SkinPaint RowGradient(SkinColour top, SkinColour bottom, float y, float h) {
  // The end points are pixel centres, not edges: for y = 0 and h = 20 the gradient runs from 0.5
  // to 19.5, so row 0 is exactly the top colour and row 19 exactly the bottom one.
  return VerticalPaint(top, bottom, y + 0.5f, y + h - 0.5f);
}
SkinPaint ColumnGradient(SkinColour left, SkinColour right, float x, float w) {
  return HorizontalPaint(left, right, x + 0.5f, x + w - 0.5f);
}

// The look of one state of a framed button.
struct FaceStyle {
  // Look fills these fields by position in its list of styles, so a change of their order or a new
  // field in between must be matched there. Entries that stop after the glyph colour get the
  // defaults below: not pressed, with shine.
  SkinColour top;
  SkinColour bottom;
  SkinColour border;
  SkinColour glyph;
  bool pressed = false;  // the glyph moves by (1, 1), as captions do
  bool shine = true;     // a light line under the top border
};

// Builds the face from back to front over the whole canvas. The caller draws the glyph afterwards,
// so that it lies on top of the face.
void DrawFace(CSkinCanvas& canvas, float radius, const FaceStyle& style) {
  const auto w = static_cast<float>(canvas.GetWidth());
  const auto h = static_cast<float>(canvas.GetHeight());
  const SkinShape outer = RoundRectShape(0, 0, w, h, radius);
  canvas.Draw(outer, RowGradient(style.top, style.bottom, 0, h));
  if (style.shine) {
    // Pixel row 1, just under the border row, shortened by 1.5 pixels at each side to stay off the
    // side borders.
    canvas.Draw(RoundRectShape(1.5f, 1, w - 3, 1, 0), SolidPaint(SkinColour::FromRgb(0xFFFFFF, 0.55f)));
  }
  if (style.pressed) {
    // A faint shadow over rows 1 and 2 makes the face look sunk in. The pressed styles in Look
    // switch the shine off, because both would fall on row 1.
    canvas.Draw(RoundRectShape(1, 1, w - 2, 2, 1), SolidPaint(SkinColour::FromRgb(0x000000, 0.08f)));
  }
  // The border comes last, since the shine and the shadow reach into the rounded corners and would
  // otherwise lie over it.
  canvas.Draw(InnerStrokeShape(outer, 1.0f), SolidPaint(style.border));
}

}  // namespace

// ---- glyphs ----------------------------------------------------------------------------

void DrawSkinGlyph(CSkinCanvas& canvas, const SkinStatement& at, const std::string& glyph, float x, float y,
                   float w, float h, SkinColour colour, float weight) {
  // Nearly all sizes below are fractions of the shorter side, taken from the centre, so a glyph
  // keeps its proportions and stays centred in a box that is not square.
  const float s = std::min(w, h);
  const float cx = x + w / 2;
  const float cy = y + h / 2;
  // A weight of 0 or less asks for the automatic stroke, a fourteenth of the size but at least
  // 1.25 pixels: a 28 pixel box gets 2, while a 14 pixel box would get 1 and is raised to 1.25.
  const float stroke = weight > 0 ? weight : std::max(1.25f, s / 14.0f);
  const SkinPaint paint = SolidPaint(colour);
  if (glyph == "close") {
    const float a = s * 0.2f;
    canvas.Draw(UnionShape(SegmentShape(cx - a, cy - a, cx + a, cy + a, stroke),
                           SegmentShape(cx - a, cy + a, cx + a, cy - a, stroke)),
                paint);
  } else if (glyph == "minimise") {
    const float a = s * 0.22f;
    // The bar sits below the centre by half its own half-length: in a 20 pixel box a is 4.4, so it
    // lies 2.2 pixels under the middle.
    canvas.Draw(SegmentShape(cx - a, cy + a * 0.5f, cx + a, cy + a * 0.5f, stroke), paint);
  } else if (glyph == "maximise") {
    // Size and position are both rounded so that the frame's straight edges fall on whole pixels
    // and do not blur. In a 24 pixel box 4.8 becomes 5, giving a frame of 10 by 10.
    const float a = std::round(s * 0.2f);
    canvas.Draw(InnerStrokeShape(RectShape(std::round(cx - a), std::round(cy - a), 2 * a, 2 * a), stroke), paint);
  } else if (glyph == "check") {
    // Unlike the other glyphs, the tick is placed by fractions of the width and the height
    // separately, so it stretches with the box.
    canvas.Draw(UnionShape(SegmentShape(x + w * 0.24f, y + h * 0.52f, x + w * 0.43f, y + h * 0.71f, stroke),
                           SegmentShape(x + w * 0.43f, y + h * 0.71f, x + w * 0.77f, y + h * 0.31f, stroke)),
                paint);
  } else if (glyph == "left" || glyph == "right" || glyph == "up" || glyph == "down") {
    const float a = s * 0.18f;
    const float b = a * 0.55f;
    // Three points with the tip in the middle: a is half the span of the open side, b half the
    // depth. In a 20 pixel box they are 3.6 and 1.98. The other directions change only the
    // coordinates that differ; "left" keeps these y values.
    float x0 = cx - b, y0 = cy - a, x1 = cx + b, y1 = cy, x2 = cx - b, y2 = cy + a;  // right
    if (glyph == "left") {
      x0 = cx + b, x1 = cx - b, x2 = cx + b;
    } else if (glyph == "down") {
      x0 = cx - a, y0 = cy - b, x1 = cx, y1 = cy + b, x2 = cx + a, y2 = cy - b;
    } else if (glyph == "up") {
      x0 = cx - a, y0 = cy + b, x1 = cx, y1 = cy - b, x2 = cx + a, y2 = cy + b;
    }
    canvas.Draw(UnionShape(SegmentShape(x0, y0, x1, y1, stroke), SegmentShape(x1, y1, x2, y2, stroke)), paint);
  } else if (glyph == "dot") {
    canvas.Draw(CircleShape(cx, cy, s * 0.2f), paint);
  } else if (glyph == "logo") {
    // An open ring (a "C" turned towards the upper right) around a dot.
    const float r = s * 0.36f;
    const float ring = std::max(2.0f, s * 0.13f);
    // The stroke is cut inwards from the outer edge, so half the ring width is added to put its
    // middle on r. For s = 100, r is 36 and the ring 13, which covers radii 29.5 to 42.5.
    const SkinShape circle = InnerStrokeShape(CircleShape(cx, cy, r + ring / 2), ring);
    // A slanted line through the centre, below 0 on the upper right side. Excluding that side
    // opens the ring; the 0.5 in the next step moves the cut slightly into the opening.
    const SkinShape gap = [cx, cy](float px, float py) { return (cx - px) + (py - cy) * 0.8f; };
    canvas.Draw([circle, gap](float px, float py) { return std::max(circle(px, py), -gap(px, py) - 0.5f); },
                paint);
    canvas.Draw(CircleShape(cx, cy, s * 0.12f), paint);
  } else if (glyph == "search" || glyph == "zoomin" || glyph == "zoomout") {
    // A magnifying glass: a ring with a handle towards the lower right;
    // the zoom glyphs carry a plus or a minus inside the ring.
    const float r = s * 0.24f;
    // The lens is moved up and left of the centre to leave room for the handle at the lower right.
    const float gx = cx - s * 0.08f;
    const float gy = cy - s * 0.08f;
    // 0.7071 is the cosine of 45 degrees, so (gx + d, gy + d) is the point of the ring nearest the
    // lower right. The handle starts a little outside it, which keeps its thick end from filling
    // the lens.
    const float d = r * 0.7071f;
    SkinShape lens = InnerStrokeShape(CircleShape(gx, gy, r + stroke / 2), stroke);
    lens = UnionShape(lens, SegmentShape(gx + d + stroke * 0.4f, gy + d + stroke * 0.4f, cx + s * 0.3f, cy + s * 0.3f,
                                         stroke * 1.8f));
    const float m = r * 0.5f;
    // The horizontal bar belongs to both zoom glyphs; "zoomin" then adds the vertical one, which
    // turns the minus into a plus.
    if (glyph != "search") lens = UnionShape(lens, SegmentShape(gx - m, gy, gx + m, gy, stroke * 0.9f));
    if (glyph == "zoomin") lens = UnionShape(lens, SegmentShape(gx, gy - m, gx, gy + m, stroke * 0.9f));
    canvas.Draw(lens, paint);
  } else if (glyph == "edit") {
    // A pencil lying from the lower left to the upper right, over a base
    // line.
    const float a = s * 0.26f;
    SkinShape pencil = SegmentShape(cx - a * 0.45f, cy + a * 0.45f, cx + a, cy - a, stroke * 2.4f);
    // The thin point continues from the lower left end of the thick body, on the same diagonal.
    pencil = UnionShape(pencil, SegmentShape(cx - a, cy + a, cx - a * 0.45f, cy + a * 0.45f, stroke * 1.1f));
    canvas.Draw(pencil, paint);
    // The base line starts near the middle instead of at the left, so that it does not run into
    // the pencil's point.
    canvas.Draw(SegmentShape(cx - a * 0.1f, cy + a * 1.05f, cx + a, cy + a * 1.05f, stroke * 0.8f), paint);
  } else if (glyph == "selectall") {
    // A frame around four tiles: everything chosen.
    const float a = std::round(s * 0.3f);
    const float left = std::round(cx - a);
    const float top = std::round(cy - a);
    SkinShape shape = InnerStrokeShape(RectShape(left, top, 2 * a, 2 * a), std::max(1.0f, std::round(stroke * 0.8f)));
    // The tiles use fixed pixel gaps, 3 to the frame and 2 between them. For s = 24, a is 7 and
    // tile is 4: squares of 3 pixels start at 3 and 8 from the frame's left, and 3 pixels remain
    // at the right. Very small boxes hold tile at 2, which still leaves squares of 1 pixel.
    const float tile = std::max(2.0f, std::floor((2 * a - 6) / 2));
    for (int i = 0; i < 4; ++i) {
      const float tx = left + 3 + static_cast<float>(i % 2) * (tile + 1);
      const float ty = top + 3 + static_cast<float>(i / 2) * (tile + 1);
      shape = UnionShape(shape, RectShape(tx, ty, tile - 1, tile - 1));
    }
    canvas.Draw(shape, paint);
  } else if (glyph == "layout") {
    // Rows of a small picture beside its text line: the view's layout.
    const float a = s * 0.3f;
    // An empty rectangle, only there to give the unions in the loop something to start from.
    SkinShape shape = RectShape(0, 0, 0, 0);
    for (int i = 0; i < 3; ++i) {
      const float row = std::round(cy - a + static_cast<float>(i) * a);
      const float box = std::max(2.0f, std::round(s * 0.14f));
      shape = UnionShape(shape, RectShape(std::round(cx - a), row - box / 2, box, box));
      // The text line starts 2 pixels right of the little picture and ends at the same distance
      // from the centre as the picture's left side.
      shape = UnionShape(shape, SegmentShape(std::round(cx - a) + box + 2, row, cx + a, row, stroke));
    }
    canvas.Draw(shape, paint);
  } else if (glyph == "sort") {
    // Bars getting shorter beside a downward arrow.
    const float a = s * 0.3f;
    SkinShape shape = RectShape(0, 0, 0, 0);
    for (int i = 0; i < 3; ++i) {
      const float row = cy - a * 0.8f + static_cast<float>(i) * a * 0.8f;
      // The bars are 1.1, 0.75 and 0.4 times a long. Even the longest ends at cx + 0.1 a, left of
      // the arrow head, which reaches back to cx + 0.3 a.
      shape = UnionShape(shape, SegmentShape(cx - a, row, cx - a + a * (1.1f - 0.35f * static_cast<float>(i)), row,
                                             stroke));
    }
    const float ax = cx + a * 0.7f;
    shape = UnionShape(shape, SegmentShape(ax, cy - a, ax, cy + a, stroke));
    shape = UnionShape(shape, SegmentShape(ax - a * 0.4f, cy + a * 0.55f, ax, cy + a, stroke));
    shape = UnionShape(shape, SegmentShape(ax + a * 0.4f, cy + a * 0.55f, ax, cy + a, stroke));
    canvas.Draw(shape, paint);
  } else if (glyph == "delete") {
    // A waste bin: the lid with its handle, the body with three ribs.
    const float a = s * 0.26f;
    const float top = cy - a;
    SkinShape shape = SegmentShape(cx - a * 1.1f, top, cx + a * 1.1f, top, stroke);
    shape = UnionShape(shape, SegmentShape(cx - a * 0.35f, top - a * 0.3f, cx + a * 0.35f, top - a * 0.3f, stroke));
    // The body begins 0.3 a under the lid, so a gap stays between them, and is narrower than the
    // lid (0.8 a against 1.1 a to each side).
    shape = UnionShape(shape, InnerStrokeShape(RoundRectShape(cx - a * 0.8f, top + a * 0.3f, a * 1.6f, a * 1.85f,
                                                              1.5f),
                                               stroke));
    for (int i = -1; i <= 1; ++i) {
      const float rx = cx + static_cast<float>(i) * a * 0.38f;
      shape = UnionShape(shape, SegmentShape(rx, top + a * 0.75f, rx, top + a * 1.7f, stroke * 0.8f));
    }
    canvas.Draw(shape, paint);
  } else if (glyph == "addfile") {
    // A sheet with a plus at its lower right: add files.
    const float a = s * 0.3f;
    const float left = std::round(cx - a);
    const float top = std::round(cy - a);
    const SkinShape sheet = InnerStrokeShape(RoundRectShape(left, top, a * 1.3f, a * 1.7f, 1.0f), stroke);
    const float px = cx + a * 0.55f;
    const float py = cy + a * 0.55f;
    const float p = a * 0.55f;
    const SkinShape plus = UnionShape(SegmentShape(px - p, py, px + p, py, stroke * 1.6f),
                                      SegmentShape(px, py - p, px, py + p, stroke * 1.6f));
    // The plus stands on a clear ring, so that it reads over the sheet.
    const SkinShape clear = UnionShape(SegmentShape(px - p, py, px + p, py, stroke * 3.6f),
                                       SegmentShape(px, py - p, px, py + p, stroke * 3.6f));
    // The sheet is drawn only outside the wider plus, 3.6 strokes against 1.6. The gap is left
    // undrawn and not painted over, so whatever the canvas already holds shows through.
    canvas.Draw([sheet, clear](float qx, float qy) { return std::max(sheet(qx, qy), -clear(qx, qy)); }, paint);
    canvas.Draw(plus, paint);
  } else if (glyph == "rotateleft" || glyph == "rotateright") {
    // Three quarters of a ring, open at the top on the side the picture
    // turns to, with an arrow head at that end.
    const float r = s * 0.24f;
    const bool left = glyph == "rotateleft";
    const SkinShape ring = InnerStrokeShape(CircleShape(cx, cy, r + stroke / 2), stroke);
    // The larger of the two values is below 0 only where both are, that is above the centre and on
    // the chosen side: the upper left quarter for "rotateleft", the upper right for "rotateright".
    const SkinShape open = [cx, cy, left](float px, float py) {
      return std::max(py - cy, left ? px - cx : cx - px);  // inside the opened quadrant: below 0
    };
    canvas.Draw([ring, open](float px, float py) { return std::max(ring(px, py), -open(px, py) - 0.5f); }, paint);
    const float hx = left ? cx - r : cx + r;
    const float hy = cy;
    const float a = s * 0.12f;
    const float dir = left ? 1.0f : -1.0f;
    canvas.Draw(UnionShape(SegmentShape(hx, hy, hx - a, hy - a * 1.2f, stroke),
                           SegmentShape(hx, hy, hx + dir * a * 1.2f, hy - a * 0.4f, stroke)),
                paint);
  } else if (glyph == "fitin") {
    // Four corners of a frame: the picture fitted into the window.
    const float a = s * 0.28f;
    const float l = a * 0.55f;
    SkinShape shape = RectShape(0, 0, 0, 0);
    for (int i = 0; i < 4; ++i) {
      // The index gives the corner: its remainder chooses left or right, its half top or bottom,
      // so i = 1 is the upper right. Subtracting the sign times l makes both arms run inwards from
      // the corner.
      const float sx = i % 2 == 0 ? -1.0f : 1.0f;
      const float sy = i / 2 == 0 ? -1.0f : 1.0f;
      const float px = cx + sx * a;
      const float py = cy + sy * a;
      shape = UnionShape(shape, SegmentShape(px, py, px - sx * l, py, stroke));
      shape = UnionShape(shape, SegmentShape(px, py, px, py - sy * l, stroke));
    }
    canvas.Draw(shape, paint);
  } else if (glyph == "actualsize") {
    // A frame with a solid square in it: the picture at its own size.
    const float a = std::round(s * 0.26f);
    // For s = 20 the frame is 10 by 10 and the square inside 4 by 4; rounding keeps the edges of
    // both on whole pixels.
    const float b = std::round(s * 0.1f);
    canvas.Draw(UnionShape(InnerStrokeShape(RectShape(std::round(cx - a), std::round(cy - a), 2 * a, 2 * a), stroke),
                           RectShape(std::round(cx - b), std::round(cy - b), 2 * b, 2 * b)),
                paint);
  } else if (glyph == "settings") {
    // A gear: a ring with six teeth around a hole.
    const float r = s * 0.17f;
    // The ring reaches from 0.6 strokes inside r to one stroke outside it. The teeth start at r,
    // within the ring, so no gap can show between them.
    SkinShape shape = InnerStrokeShape(CircleShape(cx, cy, r + stroke), stroke * 1.6f);
    for (int i = 0; i < 6; ++i) {
      // One tooth every 60 degrees, the first pointing right.
      const float angle = static_cast<float>(i) * 3.14159265f / 3.0f;
      const float ox = std::cos(angle);
      const float oy = std::sin(angle);
      shape = UnionShape(shape, SegmentShape(cx + ox * r, cy + oy * r, cx + ox * (r + s * 0.13f),
                                             cy + oy * (r + s * 0.13f), stroke * 1.4f));
    }
    canvas.Draw(shape, paint);
  } else if (glyph == "minus" || glyph == "plus") {
    const float a = s * 0.24f;
    SkinShape shape = SegmentShape(cx - a, cy, cx + a, cy, stroke * 1.3f);
    if (glyph == "plus") shape = UnionShape(shape, SegmentShape(cx, cy - a, cx, cy + a, stroke * 1.3f));
    canvas.Draw(shape, paint);
  } else if (glyph == "sparkle") {
    // A four-pointed star: a change of effect.
    const float a = s * 0.3f;
    // The diagonal rays end at 0.45 a along each axis, about 0.64 a from the centre, so the
    // upright and level rays stay the long points of the star.
    const float b = a * 0.45f;
    canvas.Draw(UnionShape(UnionShape(SegmentShape(cx - a, cy, cx + a, cy, stroke), SegmentShape(cx, cy - a, cx, cy + a, stroke)),
                           UnionShape(SegmentShape(cx - b, cy - b, cx + b, cy + b, stroke),
                                      SegmentShape(cx - b, cy + b, cx + b, cy - b, stroke))),
                paint);
  } else if (glyph == "play") {
    // A filled triangle pointing right.
    const float a = s * 0.22f;
    const float x0 = cx - a * 0.8f, x1 = cx + a;
    // The slanted edges move by this much in y for each pixel in x and meet at (x1, cy). Dividing
    // by norm turns the vertical offset from an edge into the true distance to it, so the slanted
    // sides get the same edge softness as the upright one.
    const float slope = a / (x1 - x0);
    const float norm = std::sqrt(1.0f + slope * slope);
    canvas.Draw(
        [=](float px, float py) {
          const float left = x0 - px;
          const float upper = ((cy - a) + slope * (px - x0) - py) / norm;
          const float lower = (py - ((cy + a) - slope * (px - x0))) / norm;
          // A point is inside only when it is inside all three edges, hence the largest value.
          return std::max(left, std::max(upper, lower));
        },
        paint);
  } else if (glyph == "stop") {
    const float a = std::round(s * 0.18f);
    canvas.Draw(RectShape(std::round(cx - a), std::round(cy - a), 2 * a, 2 * a), paint);
  } else if (glyph == "camera") {
    // A camera body with its lens: a snapshot.
    const float a = std::round(s * 0.3f);
    const float b = std::round(s * 0.2f);
    // In a 20 pixel box the body is 12 by 8 and the lens has a radius of 2.6, so it stays clear of
    // the body's outline.
    SkinShape body = InnerStrokeShape(RectShape(std::round(cx - a), std::round(cy - b), 2 * a, 2 * b), stroke);
    body = UnionShape(body, InnerStrokeShape(CircleShape(cx, cy, b * 0.65f), stroke));
    canvas.Draw(body, paint);
  } else if (glyph == "speaker") {
    // A loudspeaker: a small box and its cone, with one sound arc.
    const float a = s * 0.22f;
    SkinShape shape = RectShape(cx - a, cy - a * 0.4f, a * 0.6f, a * 0.8f);
    shape = UnionShape(shape, SegmentShape(cx - a * 0.4f, cy - a * 0.4f, cx + a * 0.2f, cy - a, stroke));
    shape = UnionShape(shape, SegmentShape(cx - a * 0.4f, cy + a * 0.4f, cx + a * 0.2f, cy + a, stroke));
    shape = UnionShape(shape, SegmentShape(cx + a * 0.2f, cy - a, cx + a * 0.2f, cy + a, stroke));
    shape = UnionShape(shape, SegmentShape(cx + a * 0.7f, cy - a * 0.5f, cx + a * 0.7f, cy + a * 0.5f, stroke));
    canvas.Draw(shape, paint);
  } else if (glyph == "copy") {
    // Two sheets, the front one lower right of the one behind.
    const float a = s * 0.2f;
    const float off = s * 0.12f;
    const SkinShape front = RoundRectShape(cx - a + off, cy - a * 1.15f + off, a * 1.7f, a * 2.1f, 1.0f);
    const SkinShape back = InnerStrokeShape(RoundRectShape(cx - a - off, cy - a * 1.15f - off, a * 1.7f, a * 2.1f, 1.0f),
                                            stroke);
    // The sheet behind is removed only where it lies more than one stroke inside the front sheet.
    // What remains under the front's edge is covered by the outline drawn next, so no seam shows
    // between the two.
    canvas.Draw([back, front, stroke](float px, float py) { return std::max(back(px, py), -front(px, py) - stroke); },
                paint);
    canvas.Draw(InnerStrokeShape(front, stroke), paint);
  } else if (glyph == "paste") {
    // A clipboard: the board with its clip at the top and a sheet's lines.
    const float a = s * 0.24f;
    const SkinShape board = InnerStrokeShape(RoundRectShape(cx - a, cy - a * 1.1f, a * 2, a * 2.35f, 1.5f), stroke);
    SkinShape shape = board;
    // The clip is solid and straddles the board's top edge, from 0.25 a above it to 0.3 a below.
    shape = UnionShape(shape, RoundRectShape(cx - a * 0.5f, cy - a * 1.35f, a, a * 0.55f, 1.0f));
    for (int i = 0; i < 3; ++i) {
      const float row = cy - a * 0.2f + static_cast<float>(i) * a * 0.5f;
      shape = UnionShape(shape, SegmentShape(cx - a * 0.5f, row, cx + a * 0.5f, row, stroke * 0.8f));
    }
    canvas.Draw(shape, paint);
  } else if (glyph == "save") {
    // A diskette: the square body with a cut corner, the shutter at the
    // top and the label below.
    const float a = std::round(s * 0.28f);
    const float left = std::round(cx - a);
    const float top = std::round(cy - a);
    const float side = 2 * a;
    // For s = 24, a is 7, the side 14 and the cut 3. The lower limit of 2 keeps the corner visible
    // in small boxes.
    const float cut = std::max(2.0f, std::round(a * 0.45f));
    const SkinShape square = RoundRectShape(left, top, side, side, 1.0f);
    // The upper right corner cut off at 45 degrees.
    const SkinShape corner = [left, top, side, cut](float px, float py) {
      // Zero on the line from (left + side - cut, top) to (left + side, top + cut) and above 0
      // beyond it, towards the corner. The factor 0.7071 scales the value to pixels, which the
      // outline below needs for an even width.
      return ((px - (left + side - cut)) - (py - top)) * 0.7071f;
    };
    const SkinShape body = [square, corner](float px, float py) { return std::max(square(px, py), corner(px, py)); };
    SkinShape shape = [body, stroke](float px, float py) {
      const float d = body(px, py);
      // Keeps the band from the body's edge to one stroke inside it. Working on the combined shape
      // makes the outline follow the cut corner as well.
      return std::max(d, -d - stroke);
    };
    // The shutter ends at 1.4 a from the left, short of the cut, which begins at about 1.55 a.
    shape = UnionShape(shape, RectShape(left + a * 0.5f, top, a * 0.9f, a * 0.7f));
    // The label's height is reduced by one stroke so that its bottom meets the inner side of the
    // body's outline.
    shape = UnionShape(shape, InnerStrokeShape(RectShape(left + a * 0.35f, top + a * 1.1f, a * 1.3f, a * 0.9f - stroke),
                                               stroke));
    canvas.Draw(shape, paint);
  } else if (glyph == "export") {
    // A film frame with an arrow leaving it to the right: the movie
    // written out to a file.
    const float a = s * 0.22f;
    const float left = cx - a * 1.35f;
    const float top = cy - a;
    SkinShape shape = InnerStrokeShape(RoundRectShape(left, top, a * 1.6f, a * 2, 1.0f), stroke);
    for (int i = 0; i < 3; ++i) {
      const float row = top + a * 0.45f + static_cast<float>(i) * a * 0.55f;
      shape = UnionShape(shape, SegmentShape(left + a * 0.45f, row, left + a * 0.45f, row, stroke * 1.1f));
    }
    // The arrow starts inside the frame, whose right side is at cx + 0.25 a, and crosses it. Its
    // tip lies as far right of the centre as the frame's left side lies left of it.
    const float ax0 = cx - a * 0.2f;
    const float ax1 = cx + a * 1.35f;
    shape = UnionShape(shape, SegmentShape(ax0, cy, ax1, cy, stroke * 1.2f));
    shape = UnionShape(shape, SegmentShape(ax1 - a * 0.55f, cy - a * 0.55f, ax1, cy, stroke * 1.2f));
    shape = UnionShape(shape, SegmentShape(ax1 - a * 0.55f, cy + a * 0.55f, ax1, cy, stroke * 1.2f));
    canvas.Draw(shape, paint);
  } else {
    // A new glyph needs a branch above and its name in this list, which is what the writer of a
    // skin source gets to see. The error is reported at the statement that asked for the glyph.
    at.Fail("unknown glyph \"" + glyph +
            "\" (close, minimise, maximise, check, left, right, up, down, dot, logo, search, zoomin, zoomout, edit, "
            "selectall, layout, sort, delete, addfile, rotateleft, rotateright, fitin, actualsize, settings, minus, "
            "plus, sparkle, play, stop, camera, speaker, copy, paste, save, export)");
  }
}

// ---- colours -----------------------------------------------------------------------------

SkinColour CSkinRenderer::PaletteColour(const std::string& name, std::uint32_t fallback) const {
  // A source may leave a palette name undefined; the built-in look then uses the fallback, written
  // like the source's colours with alpha in the lowest byte.
  const auto found = m_source.colours.find(name);
  return FromRgba(found == m_source.colours.end() ? fallback : found->second);
}

// For colour words written in a statement. There is no fallback here; the statement is passed
// along with the word to the source, which resolves it.
SkinColour CSkinRenderer::Colour(const SkinStatement& at, const std::string& word) const {
  return FromRgba(m_source.Colour(at, word));
}

// ---- pictures -----------------------------------------------------------------------------

const CSkinCanvas& CSkinRenderer::Picture(const std::string& name) {
  // Each picture is drawn on first use and then served from the cache, however many states or copy
  // commands name it.
  const auto done = m_pictures.find(name);
  if (done != m_pictures.end()) return done->second;
  const auto def = m_source.pictures.find(name);
  if (def == m_source.pictures.end()) throw CSkinSourceError("unknown picture \"" + name + "\"");
  // A finished picture has already been returned above, so a mark found here means the drawing of
  // this picture has led back to it. If A copies B and B copies A, the second request for A stops
  // here instead of recursing without end.
  if (m_drawing[name]) def->second.head.Fail("picture \"" + name + "\" copies itself");
  m_drawing[name] = true;
  CSkinCanvas canvas(def->second.width, def->second.height);
  for (const SkinStatement& command : def->second.commands) RunCommand(canvas, command);
  // The mark is taken back only after all commands have run, and the canvas enters the cache
  // complete, so a half-drawn picture is never copied.
  m_drawing[name] = false;
  return m_pictures.emplace(name, std::move(canvas)).first->second;
}

// Runs one statement of a picture on its canvas. The first word chooses the command, and each
// branch checks the number of words and the permitted options before it draws, so a mistyped
// option is an error and not silently ignored.
void CSkinRenderer::RunCommand(CSkinCanvas& canvas, const SkinStatement& c) {
  const std::string& what = c.words[0];
  const auto w = static_cast<float>(canvas.GetWidth());
  const auto h = static_cast<float>(canvas.GetHeight());
  // The numbers count the command word itself: "rect" with x, y, width, height and colour is 6.
  const auto count = [&](std::initializer_list<std::size_t> allowed) {
    if (std::find(allowed.begin(), allowed.end(), c.words.size()) == allowed.end()) {
      c.Fail("wrong number of values for \"" + what + "\"");
    }
  };
  if (what == "clear") {
    count({1});
    c.AllowOptions({});
    canvas.Clear();
  } else if (what == "fill") {
    count({2});
    c.AllowOptions({});
    canvas.Draw(RectShape(0, 0, w, h), SolidPaint(Colour(c, c.Word(1))));
  } else if (what == "vgradient" || what == "hgradient") {
    count({3, 7});
    c.AllowOptions({});
    float x = 0, y = 0, rw = w, rh = h;
    // Without a rectangle the gradient covers the whole canvas. With one, the colours run from
    // edge to edge of that rectangle, not of the canvas.
    if (c.words.size() == 7) x = c.Number(3), y = c.Number(4), rw = c.Number(5), rh = c.Number(6);
    const SkinColour a = Colour(c, c.Word(1));
    const SkinColour b = Colour(c, c.Word(2));
    canvas.Draw(RectShape(x, y, rw, rh), what == "vgradient" ? RowGradient(a, b, y, rh) : ColumnGradient(a, b, x, rw));
  } else if (what == "rect") {
    count({6});
    c.AllowOptions({});
    canvas.Draw(RectShape(c.Number(1), c.Number(2), c.Number(3), c.Number(4)), SolidPaint(Colour(c, c.Word(5))));
  } else if (what == "frame") {
    count({6, 7});
    c.AllowOptions({});
    const float width = c.words.size() == 7 ? c.Number(6) : 1.0f;
    canvas.Draw(InnerStrokeShape(RectShape(c.Number(1), c.Number(2), c.Number(3), c.Number(4)), width),
                SolidPaint(Colour(c, c.Word(5))));
  } else if (what == "round") {
    count({6});
    c.AllowOptions({"fill", "border", "borderwidth"});
    const float x = c.Number(1), y = c.Number(2), rw = c.Number(3), rh = c.Number(4);
    const SkinShape shape = RoundRectShape(x, y, rw, rh, c.Number(5));
    if (c.Has("fill")) {
      // A fill is one colour, or two joined by a colon for a gradient from top to bottom over the
      // height of the shape. The text is split at the first colon.
      const std::string fill = c.Option("fill");
      const std::size_t colon = fill.find(':');
      if (colon == std::string::npos) {
        canvas.Draw(shape, SolidPaint(Colour(c, fill)));
      } else {
        canvas.Draw(shape, RowGradient(Colour(c, fill.substr(0, colon)), Colour(c, fill.substr(colon + 1)), y, rh));
      }
    }
    // The border follows the fill because it lies inside the same outline and has to cover the
    // fill's edge. With neither option the command draws nothing.
    if (c.Has("border")) {
      const float width = c.Has("borderwidth") ? static_cast<float>(c.IntOption("borderwidth", 1)) : 1.0f;
      canvas.Draw(InnerStrokeShape(shape, width), SolidPaint(Colour(c, c.Option("border"))));
    }
  } else if (what == "line") {
    count({7});
    c.AllowOptions({});
    canvas.Draw(SegmentShape(c.Number(1), c.Number(2), c.Number(3), c.Number(4), c.Number(5)),
                SolidPaint(Colour(c, c.Word(6))));
  } else if (what == "circle") {
    count({5});
    c.AllowOptions({"ring"});
    const SkinShape circle = CircleShape(c.Number(1), c.Number(2), c.Number(3));
    const SkinShape shape = c.Has("ring") ? InnerStrokeShape(circle, static_cast<float>(c.IntOption("ring", 1)))
                                          : circle;
    canvas.Draw(shape, SolidPaint(Colour(c, c.Word(4))));
  } else if (what == "glyph") {
    count({7});
    c.AllowOptions({"weight"});
    float weight = 0;
    if (c.Has("weight")) {
      // Number reads from the words of a statement, so the option's text is put into a copy as its
      // only word. That allows fractional weights such as 1.5; a weight left at 0 selects the
      // automatic stroke.
      SkinStatement number = c;
      number.words = {c.Option("weight")};
      weight = number.Number(0);
    }
    DrawSkinGlyph(canvas, c, c.Word(1), c.Number(2), c.Number(3), c.Number(4), c.Number(5), Colour(c, c.Word(6)),
                  weight);
  } else if (what == "copy") {
    count({4});
    c.AllowOptions({});
    // Checked here although Picture checks too, because this error names the copy command's place
    // in the source, while the one in Picture has no statement to point to.
    if (!m_source.pictures.count(c.Word(1))) c.Fail("unknown picture \"" + c.Word(1) + "\"");
    const CSkinCanvas& other = Picture(c.Word(1));
    canvas.DrawCanvas(other, c.Int(2), c.Int(3));
  } else {
    c.Fail("unknown drawing command \"" + what +
           "\" (clear, fill, vgradient, hgradient, rect, frame, round, line, circle, glyph, copy)");
  }
}

// ---- state pictures ----------------------------------------------------------------------------

SkinStatePictures CSkinRenderer::States(const std::string& name) {
  const auto def = m_source.states.find(name);
  if (def == m_source.states.end()) throw CSkinSourceError("unknown states \"" + name + "\"");
  // A look takes precedence: when one is set, the picture names of the definition are not read.
  if (!def->second.look.empty()) return Look(def->second);
  SkinStatePictures pictures;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    // States without a picture name keep their default-constructed entry. The cached picture is
    // copied, so the caller may change the result without touching the cache.
    if (!def->second.pictures[i].empty()) pictures[i] = Picture(def->second.pictures[i]);
  }
  return pictures;
}

// Draws a state set from a built-in style. The order of states is normal, highlight, down,
// disabled, then the same four for the checked button; "push", "checkbox" and "radio" fill all
// eight, the other looks only the first four. The glyph and its width matter to "push", "caption"
// and "close" alone.
SkinStatePictures CSkinRenderer::Look(const SkinStatesDef& def) {
  const SkinStatement& at = def.head;
  at.AllowOptions({"look", "glyph", "glyphwidth", "radius"});
  const std::string& look = def.look;
  const std::string glyph = at.Option("glyph");
  const float radius = static_cast<float>(at.IntOption("radius", 4));
  const int w = def.width;
  const int h = def.height;
  const auto fw = static_cast<float>(w);
  const auto fh = static_cast<float>(h);

  const SkinColour accent = PaletteColour("accent", 0x3B82F6FF);
  const SkinColour accentDark = PaletteColour("accent_dark", 0x2563C9FF);
  const SkinColour glyphColour = PaletteColour("glyph", 0x2B3340FF);
  const SkinColour glyphDisabled = PaletteColour("glyph_disabled", 0xA6AEB9FF);
  const SkinColour white = SkinColour::FromRgb(0xFFFFFF);

  SkinStatePictures pictures;
  // A button with a caption keeps its glyph in its left part.
  const float glyphWidth = at.Has("glyphwidth") ? static_cast<float>(std::clamp(at.IntOption("glyphwidth", w), 1, w)) : fw;
  // The glyph is centred in the left glyphWidth pixels: on a button 100 wide with a glyphwidth of
  // 24 its centre is at x = 12, without the option at 50. A pressed button shifts it by one pixel
  // right and down.
  const auto glyphInto = [&](CSkinCanvas& canvas, SkinColour colour, bool pressed) {
    if (glyph.empty()) return;
    const float shift = pressed ? 1.0f : 0.0f;
    DrawSkinGlyph(canvas, at, glyph, shift, shift, glyphWidth, fh, colour, 0);
  };

  if (look == "push") {
    const FaceStyle styles[8] = {
        {PaletteColour("face_top", 0xFDFDFEFF), PaletteColour("face_bottom", 0xE6EAF0FF),
         PaletteColour("face_border", 0xA7B1BFFF), glyphColour},
        {SkinColour::FromRgb(0xFFFFFF), SkinColour::FromRgb(0xE3EEFC), accent, glyphColour},
        {SkinColour::FromRgb(0xD2DBE7), SkinColour::FromRgb(0xE4E9F0), accentDark, glyphColour, true, false},
        {SkinColour::FromRgb(0xF2F4F6), SkinColour::FromRgb(0xF2F4F6), SkinColour::FromRgb(0xD2D7DE), glyphDisabled,
         false, false},
        {SkinColour::FromRgb(0xDCE9FC), SkinColour::FromRgb(0xC8DBF8), accent, accentDark, false, true},
        {SkinColour::FromRgb(0xE8F1FE), SkinColour::FromRgb(0xD3E4FB), accent, accentDark, false, true},
        {SkinColour::FromRgb(0xBED3F4), SkinColour::FromRgb(0xCFDFF7), accentDark, accentDark, true, false},
        {SkinColour::FromRgb(0xE9EEF5), SkinColour::FromRgb(0xE9EEF5), SkinColour::FromRgb(0xC9D3E0), glyphDisabled,
         false, false},
    };
    // The index into the styles is also the index of the state, so the order of the list above
    // must not change.
    for (int i = 0; i < 8; ++i) {
      CSkinCanvas canvas(w, h);
      DrawFace(canvas, radius, styles[i]);
      glyphInto(canvas, styles[i].glyph, styles[i].pressed);
      pictures[static_cast<std::size_t>(i)] = std::move(canvas);
    }
  } else if (look == "caption" || look == "close") {
    const bool close = look == "close";
    const SkinColour normal = PaletteColour("caption_glyph", 0xC8CDD5FF);
    // Indexed by state. Only highlight and down use their entry; the first merely keeps the
    // positions aligned, and normal and disabled show the bare glyph.
    const SkinColour backs[3] = {
        SkinColour::FromRgb(0, 0),
        close ? PaletteColour("danger", 0xE5484DFF) : SkinColour::FromRgb(0xFFFFFF, 0.14f),
        close ? PaletteColour("danger_dark", 0xB73A3EFF) : SkinColour::FromRgb(0x000000, 0.30f),
    };
    const SkinColour glyphs[4] = {normal, white, close ? white : SkinColour::FromRgb(0xE2E6EB),
                                  PaletteColour("caption_glyph_disabled", 0x5D636CFF)};
    for (int i = 0; i < 4; ++i) {
      CSkinCanvas canvas(w, h);
      if (i == 1 || i == 2) canvas.Draw(RoundRectShape(1, 1, fw - 2, fh - 2, radius), SolidPaint(backs[i]));
      glyphInto(canvas, glyphs[i], false);
      pictures[static_cast<std::size_t>(i)] = std::move(canvas);
    }
  } else if (look == "logo") {
    // Top and bottom colour of the gradient for each of the four states.
    const SkinColour rings[4][2] = {{PaletteColour("accent_light", 0x7DB2FFFF), accent},
                                    {SkinColour::FromRgb(0xA9CBFF), PaletteColour("accent_light", 0x7DB2FFFF)},
                                    {accent, accentDark},
                                    {SkinColour::FromRgb(0x6B7280), SkinColour::FromRgb(0x4B5160)}};
    for (int i = 0; i < 4; ++i) {
      // DrawSkinGlyph takes one flat colour, so the logo is first drawn white on a canvas of its
      // own, and only the alpha of that mask is used to lay the gradient in the logo's form.
      CSkinCanvas mask(w, h);
      DrawSkinGlyph(mask, at, "logo", 0, 0, fw, fh, white, 0);
      CSkinCanvas canvas(w, h);
      const SkinPaint paint = RowGradient(rings[i][0], rings[i][1], 0, fh);
      canvas.Draw([&mask, w, h](float px, float py) {
                    const int x = std::clamp(static_cast<int>(px), 0, w - 1);
                    const int y = std::clamp(static_cast<int>(py), 0, h - 1);
                    // Turns the mask's alpha back into a distance: 1 gives -0.5 (inside), 0 gives
                    // 0.5 (outside) and 0.25 gives 0.25, so the soft edges of the mask carry over.
                    // The clamps keep the lookup within the mask.
                    return 0.5f - mask.Pixel(x, y)[3];
                  },
                  paint);
      pictures[static_cast<std::size_t>(i)] = std::move(canvas);
    }
  } else if (look == "checkbox" || look == "radio") {
    const bool radio = look == "radio";
    // The box of a standard check box or radio button, at most 14 pixels
    // whatever the button's size; its caption stands right of it.
    const float side = std::min(std::min(fw, fh) - 2, 14.0f);
    const float bx = 1;
    // Centred in the height and rounded down to a whole pixel so that the box's edges stay sharp:
    // with a height of 17 and a side of 14, 1.5 becomes 1.
    const float by = std::floor((fh - side) / 2);
    const SkinShape box = radio ? CircleShape(bx + side / 2, by + side / 2, side / 2)
                                : RoundRectShape(bx, by, side, side, 3);
    struct Box {
      SkinColour fill;
      SkinColour border;
      bool mark;
      SkinColour markColour;
    };
    // The same palette name as the border of "push", but with a darker fallback. A source that
    // defines it changes both looks.
    const SkinColour border = PaletteColour("face_border", 0x8E99A8FF);
    // Pictures of the text buttons: normal and highlight are the empty box,
    // down is the checked box; the checked states show the mark too.
    const Box boxes[8] = {
        {white, border, false, white},
        {white, accent, false, white},
        {accent, accentDark, true, white},
        {SkinColour::FromRgb(0xF0F2F4), SkinColour::FromRgb(0xC6CCD4), false, white},
        {accent, accentDark, true, white},
        {SkinColour::FromRgb(0x5B9BF8), accent, true, white},
        {accentDark, accentDark, true, white},
        {SkinColour::FromRgb(0xC9D3E0), SkinColour::FromRgb(0xB5C0CE), true, white},
    };
    for (int i = 0; i < 8; ++i) {
      CSkinCanvas canvas(w, h);
      canvas.Draw(box, SolidPaint(boxes[i].fill));
      canvas.Draw(InnerStrokeShape(box, 1.0f), SolidPaint(boxes[i].border));
      if (boxes[i].mark) {
        // The mark is fitted to the box, not the button. At 14 pixels the tick is 14 / 8 = 1.75
        // thick, more than the automatic 1.25; the radio dot is a filled circle and takes no
        // stroke.
        DrawSkinGlyph(canvas, at, radio ? "dot" : "check", bx, by, side, side, boxes[i].markColour,
                      radio ? 0 : std::max(1.5f, side / 8));
      }
      pictures[static_cast<std::size_t>(i)] = std::move(canvas);
    }
  } else {
    // Reached for any name not handled above; the list in the message has to grow with the
    // branches.
    at.Fail("unknown look \"" + look + "\" (push, caption, close, logo, checkbox, radio)");
  }
  return pictures;
}
