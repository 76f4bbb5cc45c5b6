/*
 * Turns a few colour sets into complete DVD menu templates and saves them as .qmt files in
 * category folders. Each palette goes through MakeTemplate, which has small per-pixel functions
 * draw the pictures and appends pictures and texts to one object list, placed by the shared slot
 * and button tables. The drawing functions depend only on their arguments, so the same palette and
 * variant give the same pixels. WriteDefaultThemes builds the whole set in memory before it
 * creates the first folder.
 */
#include "tools/theme_maker/default_themes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "components/menutemplate/qmt_builder.h"

namespace {

struct Rgb {
  int r, g, b;
};

// 0xAABBGGRR of a colour with alpha.
std::uint32_t Pack(Rgb c, int alpha = 255) {
  // Clamping keeps an out-of-range channel from spilling into its neighbour's byte, and the
  // unsigned result makes the shift by 24 well defined. {255, 0, 0} at full alpha gives
  // 0xFF0000FF.
  const auto clamp = [](int v) { return static_cast<std::uint32_t>(std::clamp(v, 0, 255)); };
  return clamp(c.r) | (clamp(c.g) << 8) | (clamp(c.b) << 16) | (clamp(alpha) << 24);
}

Rgb Mix(Rgb a, Rgb b, double t) {
  return {static_cast<int>(a.r + (b.r - a.r) * t), static_cast<int>(a.g + (b.g - a.g) * t),
          static_cast<int>(a.b + (b.b - a.b) * t)};
}

// Clears the alpha byte, so {255, 220, 120} becomes 0x0078DCFF.
std::uint32_t Colorref(Rgb c) { return Pack(c) & 0x00FFFFFFu; }

// The look of one template.
struct Palette {
  // The palettes are filled by position and the colours share one type, so reordering these
  // members would still compile but exchange colours.
  Rgb top, bottom;     // background gradient
  Rgb accent;          // decorations
  Rgb frame;           // slot frames
  Rgb button;          // navigation buttons
  Rgb text;            // labels and button labels
  Rgb title;
  int decoration;      // 0 circles, 1 stars, 2 snowflakes
};

// The background: a vertical gradient with soft decorations, drawn small
// and stretched by the engine.
std::vector<std::uint8_t> Background(const Palette& p, int variant) {
  constexpr int kW = 180, kH = 120;
  return DrawnPng(kW, kH, [&](int x, int y) {
    // Dividing by kH - 1 lets the last row reach the bottom colour exactly.
    Rgb c = Mix(p.top, p.bottom, static_cast<double>(y) / (kH - 1));
    for (int i = 0; i < 7; ++i) {
      // fmod wraps the seven centres back into the picture, and each step of variant shifts them
      // by 17 and 13 pixels. With variant 0, i = 4 gives x = 187 - 180 = 7 and y = 127 - 120 = 7.
      const double cx = std::fmod(23.0 + i * 41.0 + variant * 17.0, kW);
      const double cy = std::fmod(11.0 + i * 29.0 + variant * 13.0, kH);
      const double dx = x - cx, dy = y - cy;
      const double d = std::sqrt(dx * dx + dy * dy);
      double weight = 0;
      if (p.decoration == 0) {
        weight = d < 9 ? 0.25 * (1 - d / 9) : 0;
      } else if (p.decoration == 1) {
        const double angle = std::atan2(dy, dx);
        // The limit swings between 3 and 9 pixels five times round the centre, which makes the
        // five points.
        const double radius = 6 + 3 * std::cos(5 * angle);
        weight = d < radius ? 0.45 : 0;
      } else {
        // Pixels close to the axes or diagonals through the centre form eight arms, cut off at 7
        // pixels.
        const bool arm = (std::abs(dx) < 0.8 || std::abs(dy) < 0.8 || std::abs(std::abs(dx) - std::abs(dy)) < 0.8);
        weight = d < 7 && arm ? 0.6 : 0;
      }
      // Weight 0 leaves the colour as it was; where decorations overlap, the later one blends over
      // the earlier result.
      c = Mix(c, p.accent, weight);
    }
    return Pack(c);
  });
}

// A frame: a rounded border with an open middle.
std::vector<std::uint8_t> Frame(Rgb c, int width, int height) {
  return DrawnPng(width, height, [=](int x, int y) {
    // Distance to the nearest side, 0 on the outermost pixels: 0-1 are lightened by 40 %, 2-5 keep
    // the plain colour, and from 6 inwards the picture is transparent.
    const int edge = std::min({x, y, width - 1 - x, height - 1 - y});
    if (edge >= 6) return Pack(c, 0);
    const int shade = edge < 2 ? 40 : 0;
    return Pack(Mix(c, Rgb{255, 255, 255}, shade / 100.0));
  });
}

// A scene placeholder: a soft diagonal pattern.
std::vector<std::uint8_t> ScenePicture(Rgb a, Rgb b) {
  constexpr int kW = 64, kH = 40;
  // The remainder runs from 0 to 15, so a diagonal band goes fully from a to b and then jumps back
  // to a.
  return DrawnPng(kW, kH, [=](int x, int y) { return Pack(Mix(a, b, ((x + y) % 16) / 15.0)); });
}

// A button: a rounded plate with a light top edge.
std::vector<std::uint8_t> Button(Rgb c, int width, int height) {
  return DrawnPng(width, height, [=](int x, int y) {
    // dx is the distance beyond the centre of the nearer end cap and 0 between the caps, so one
    // circle test rounds both ends. At 112 x 36 the radius is 18 and the caps are centred on x =
    // 18 and x = 93.
    const int r = height / 2;
    int dx = 0;
    if (x < r) dx = r - x;
    else if (x > width - 1 - r) dx = x - (width - 1 - r);
    const int dy = y - r;
    if (dx * dx + dy * dy > r * r) return Pack(c, 0);
    return Pack(Mix(c, Rgb{255, 255, 255}, y < height / 3 ? 0.3 : 0.0));
  });
}

// A highlight image: a bright translucent halo.
std::vector<std::uint8_t> Halo(Rgb c, int width, int height) {
  return DrawnPng(width, height, [=](int x, int y) {
    const int edge = std::min({x, y, width - 1 - x, height - 1 - y});
    return Pack(c, edge < 5 ? 200 : 0);
  });
}

// Slots repeat every 190 pixels across, which leaves gaps of 30. Highlight pictures reach 12
// pixels out on both sides, so neighbours stay 6 pixels apart; larger slots need new positions.
constexpr int kSlotWidth = 160, kSlotHeight = 100;
constexpr int kSlotX[3] = {90, 280, 470};
constexpr int kSlotY[2] = {100, 255};
constexpr int kButtonWidth = 112, kButtonHeight = 36;
// Positions, words and texts of the buttons are read with one index and must stay in the same
// order.
constexpr int kButtonX[4] = {64, 232, 400, 568};
constexpr int kButtonY = 410;
constexpr const char* kButtonWords[4] = {"PREVIOUS", "NEXT", "PLAYALL", "MENU"};
constexpr const char* kButtonTexts[4] = {"Previous", "Next", "Play All", "Menu"};

QmtTemplate MakeTemplate(const std::string& name, const Palette& p, int variant, bool imageHighlights) {
  QmtTemplate qmt;
  qmt.width = 720;
  qmt.height = 480;
  auto& o = qmt.objects;
  o.push_back(QmtPicture("IMG_BG /S1:FFFF00,50 /S2:FFFFFF,80 /A1:FF8000,100 /A2:FFFFFF,60 /CP1:S1,A1 /CP2:S2,A2", 0,
                         0, 720, 480, Background(p, variant)));
  // CP1 and CP2 are defined in the name of the background object above, so the two strings have to
  // change together.
  const std::string marker = "IMG_TEMPLATE /NAME:" + name + " /NAVHL:CP2" +
                             (imageHighlights ? " /SCENEHL:I" : " /SCENEHL:CP1") + " /MINHL:110";
  o.push_back(QmtPicture(marker, 0, 0, 32, 32, DrawnPng(8, 8, [](int, int) { return Pack({255, 0, 0}); }), false));
  const std::vector<std::uint8_t> frame = Frame(p.frame, kSlotWidth + 16, kSlotHeight + 16);
  const std::vector<std::uint8_t> scene =
      ScenePicture(Mix(p.top, Rgb{128, 128, 128}, 0.6), Mix(p.bottom, Rgb{200, 200, 200}, 0.5));
  const std::vector<std::uint8_t> halo = Halo(Rgb{255, 255, 160}, kSlotWidth + 24, kSlotHeight + 24);
  for (int k = 0; k < 6; ++k) {
    // k = 4 falls in column 1 of row 1, so slot 5 sits at (280, 255).
    const int x = kSlotX[k % 3], y = kSlotY[k / 3];
    const std::string n = std::to_string(k + 1);
    if (imageHighlights) {
      // The 5-pixel rim starts 12 pixels outside the scene and the frame 8 outside, so the two
      // overlap by a single pixel.
      o.push_back(QmtPicture("HLI_" + n, x - 12, y - 12, kSlotWidth + 24, kSlotHeight + 24, halo, false));
    }
    o.push_back(QmtPicture("FRAME_" + n, x - 8, y - 8, kSlotWidth + 16, kSlotHeight + 16, frame));
    o.push_back(QmtPicture("SCENE_" + n, x, y, kSlotWidth, kSlotHeight, scene));
    o.push_back(QmtText("TEXT_" + n, "Scene " + n, "DejaVu Sans", 14, Colorref(p.text), 2, x + kSlotWidth / 2,
                        y + kSlotHeight + 12));
    o.push_back(QmtText("NUMBER_" + n, n, "DejaVu Sans", 12, Colorref(p.title), 0, x + 6, y + 4, 1));
  }
  for (int i = 0; i < 4; ++i) {
    o.push_back(QmtPicture(std::string("BTN_") + kButtonWords[i], kButtonX[i], kButtonY, kButtonWidth, kButtonHeight,
                           Button(p.button, kButtonWidth, kButtonHeight)));
    o.push_back(QmtText(std::string("BTNTXT_") + kButtonWords[i], kButtonTexts[i], "DejaVu Sans", 13,
                        Colorref(p.text), 2, kButtonX[i] + kButtonWidth / 2, kButtonY + 9));
  }
  o.push_back(QmtText("OBJ_PAGENO", "1/1", "DejaVu Sans", 12, Colorref(p.text), 1, 690, 24));
  o.push_back(QmtText("TITLE_1", "My Title", "DejaVu Sans", 30, Colorref(p.title), 2, 360, 28, 1));
  return qmt;
}

}  // namespace

std::vector<DefaultTheme> MakeDefaultThemes() {
  const Palette general{{24, 40, 88}, {8, 12, 32}, {90, 120, 200}, {200, 210, 230}, {60, 90, 160},
                        {255, 255, 255}, {255, 220, 120}, 0};
  const Palette generalWarm{{70, 60, 40}, {20, 16, 10}, {160, 130, 80}, {230, 210, 170}, {140, 110, 60},
                            {255, 250, 235}, {255, 240, 200}, 0};
  const Palette birthday{{250, 190, 210}, {200, 90, 150}, {255, 240, 120}, {255, 255, 255}, {220, 60, 120},
                         {60, 20, 50}, {120, 20, 90}, 1};
  const Palette birthdayBright{{255, 230, 150}, {250, 150, 60}, {255, 90, 90}, {255, 255, 255}, {230, 100, 40},
                               {70, 30, 10}, {150, 40, 20}, 1};
  const Palette festivities{{20, 70, 40}, {10, 30, 20}, {240, 240, 255}, {200, 40, 40}, {170, 30, 30},
                            {255, 255, 255}, {255, 215, 90}, 2};
  const Palette festivitiesNight{{20, 30, 70}, {5, 5, 20}, {220, 230, 255}, {220, 190, 90}, {60, 80, 150},
                                 {240, 240, 255}, {255, 255, 255}, 2};
  // The variants 0-5 give every template its own decoration positions. The category becomes the
  // folder name exactly as spelled here.
  return {
      {"General", "General1.qmt", MakeTemplate("General-1", general, 0, false)},
      {"General", "General2.qmt", MakeTemplate("General-2", generalWarm, 1, true)},
      {"birthday", "birthday1.qmt", MakeTemplate("Birthday-1", birthday, 2, false)},
      {"birthday", "birthday2.qmt", MakeTemplate("Birthday-2", birthdayBright, 3, true)},
      {"Festivities", "Festivities1.qmt", MakeTemplate("Festivities-1", festivities, 4, false)},
      {"Festivities", "Festivities2.qmt", MakeTemplate("Festivities-2", festivitiesNight, 5, true)},
  };
}

bool WriteDefaultThemes(const std::string& programDir, std::string& error) {
  // Stops at the first failure; themes written before it stay on disk.
  for (const DefaultTheme& theme : MakeDefaultThemes()) {
    const std::filesystem::path folder = std::filesystem::path(programDir) / "Theme" / theme.category;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // The return value cannot serve as the test, because create_directories also returns false
    // when the folder already exists.
    if (ec) {
      error = "cannot create " + folder.string() + ": " + ec.message();
      return false;
    }
    if (!WriteQmtFile((folder / theme.fileName).string(), theme.qmt, error)) {
      error = (folder / theme.fileName).string() + ": " + error;
      return false;
    }
  }
  return true;
}
