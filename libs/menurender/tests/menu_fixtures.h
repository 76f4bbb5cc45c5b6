#pragma once
// Menu templates for the tests, built with the template writer: a 720 x 480
// (or any size) page with a background, the template marker, a row of
// scene slots with frames, labels and numbers, the four navigation buttons
// with labels, a title and a page number, each part optional.

#include <string>
#include <vector>

#include "components/menutemplate/qmt_file.h"

struct MenuFixture {
  int width = 720;
  int height = 480;
  int slots = 3;
  // Where the row of slots lies, at 720 x 480.
  int slotX0 = 60;
  int slotStep = 220;
  int slotY = 120;
  int slotWidth = 160;
  int slotHeight = 100;
  bool labels = true;
  bool frames = true;
  bool numbers = true;
  bool sceneHighlights = false;
  bool pageNumber = true;
  bool title = true;
  std::vector<std::string> navWords = {"PREVIOUS", "NEXT", "PLAYALL", "MENU"};
  std::string background = "IMG_BG /S1:FF0000,50 /A1:00FF00,100 /CP1:S1,A1";
  std::string marker = "IMG_TEMPLATE /NAME:Fixture";
  bool markerFirst = false;
  // Scene slot names; empty: "SCENE_<k>".
  std::vector<std::string> sceneNames;
  std::vector<QmtObject> extra;  // appended at the end
};

// Colours the probes look for (0x00BBGGRR).
inline constexpr unsigned kFixtureBackground = 0x00402010;
inline constexpr unsigned kFixtureSlot = 0x00808080;
inline constexpr unsigned kFixtureTitle = 0x0000FFFF;  // yellow
inline constexpr unsigned kFixtureLabel = 0x00FFFFFF;

// Slot k (from 1) of the default fixture at 720 x 480: x, y, width, height.
inline constexpr int kSlotX0 = 60, kSlotStep = 220, kSlotY = 120, kSlotWidth = 160, kSlotHeight = 100;

QmtTemplate BuildMenu(const MenuFixture& fixture);
// Writes the template into a fresh temporary folder; the file's path.
std::string WriteMenu(const QmtTemplate& qmt, const std::string& fileName);
