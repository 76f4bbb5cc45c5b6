#pragma once
// The DVD menu's interactive structure: highlight colour sets and pairs
// read from the background's options, the template-wide and per-object
// highlight choices, and the button table of a page with each entry's area
// and its up, down, left and right neighbours.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/mul_div.h"

// One colour set (/S1../S3, /A1../A3).
struct HighlightColorSet {
  std::uint32_t color = 0;          // 0x00BBGGRR
  int contrast = 0;                 // 0..15
  std::uint32_t weightedColor = 0;  // 0x00BBGGRR
  std::array<std::uint8_t, 256> weights{};
};

// A colour pair (/CP1../CP3): indexes 0..2 of the S and A sets.
struct HighlightColorPair {
  int s = 0;
  int a = 0;
};

// A highlight choice: none, a colour pair (0..2) or the highlight image.
struct HighlightChoice {
  int pair = -1;
  bool image = false;
  bool HasPair() const { return pair >= 0; }
};

// Reads one colour set from the option values ("RRGGBB" and a number);
// nullopt when the colour is not six hexadecimal digits.
std::optional<HighlightColorSet> ParseColorSet(const std::string& color, const std::string& number);

// The background's and template's highlight definitions.
struct HighlightDefinitions {
  std::array<std::optional<HighlightColorSet>, 3> sSets;
  std::array<std::optional<HighlightColorSet>, 3> aSets;
  std::array<std::optional<HighlightColorPair>, 3> pairs;
  HighlightChoice nav, scene, frame, text, number;
  int minHighlight = 110;

  void Clear() { *this = HighlightDefinitions{}; }
  // Reads /S1-/S3, /A1-/A3 and /CP1-/CP3 of the background's name; true
  // when S1, A1 and CP1 are complete (the background is then taken).
  bool ReadBackground(const std::string& name);
  // Reads /NAVHL, /SCENEHL, /FRAMEHL, /TEXTHL, /NUMHL and /MINHL.
  void ReadTemplate(const std::string& name);
  // A choice value: "CP1", "CP2" or "CP3" when defined, or "I".
  HighlightChoice Choice(const std::string& value) const;
};

// One entry of a page's button table.
struct ButtonEntry {
  int left = 0, right = 0, top = 0, bottom = 0;
  int up = 0, down = 0, leftNeighbour = 0, rightNeighbour = 0;
  int number = -1;
};

// A rectangle (x, y, width, height) of a table member.
struct MemberRect {
  int x = 0, y = 0, width = 0, height = 0;
};

// The union of the members' rectangles (missing members skipped).
ButtonEntry UnionEntry(const std::vector<std::optional<MemberRect>>& members);

enum class Direction { kLeft, kRight, kUp, kDown };

// The index of entry r's neighbour in a direction (r itself when none).
int FindNeighbour(const std::vector<ButtonEntry>& entries, int r, Direction direction);
// Fills every entry's four neighbours.
void LinkNeighbours(std::vector<ButtonEntry>& entries);
