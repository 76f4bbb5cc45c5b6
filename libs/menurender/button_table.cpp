/*
 * Reads highlight colours from option texts and builds the navigation links between the buttons of
 * a menu page. ReadBackground fills the colour sets and the pairs that index them; ReadTemplate
 * comes after it, because Choice tests names against those pairs. Independently of that,
 * UnionEntry makes one area out of a button's parts, and LinkNeighbours connects the finished
 * areas by calling FindNeighbour for the four directions.
 */
#include "libs/menurender/button_table.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdint>
#include <cstdlib>

#include "libs/menurender/name_options.h"

std::optional<HighlightColorSet> ParseColorSet(const std::string& color, const std::string& number) {
  if (color.size() != 6) return std::nullopt;
  // Checked by hand because sscanf with %2x would also accept blanks and signs.
  for (const char c : color) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
  }
  unsigned red = 0, green = 0, blue = 0;
  if (std::sscanf(color.c_str(), "%2x%2x%2x", &red, &green, &blue) != 3) return std::nullopt;
  HighlightColorSet set;
  set.color = red | (green << 8) | (blue << 16);
  const int value = std::atoi(number.c_str());
  // Turns a percentage into 0..15, so 40 gives 600 / 100 = 6. A minus sign is dropped, and text
  // that is no number counts as 0.
  set.contrast = MulDiv(value < 0 ? -value : value, 15, 100);
  if (set.contrast > 14 || set.contrast < 0) set.contrast = 15;
  const auto weight = [&](unsigned channel) {
    const int v = MulDiv(static_cast<int>(channel), 15 - set.contrast, 15);
    return static_cast<std::uint32_t>(v > 254 ? 255 : v);
  };
  // The colour gets the share 15 - contrast and the table the share contrast. At contrast 6 a full
  // channel gives 255 * 9 / 15 = 153 here and weights[255] = 102, together 255. At contrast 15 the
  // weighted colour is 0 and the table maps each value to itself.
  set.weightedColor = weight(red) | (weight(green) << 8) | (weight(blue) << 16);
  for (int i = 0; i < 256; ++i) set.weights[i] = static_cast<std::uint8_t>(std::min(255, MulDiv(i, set.contrast, 15)));
  return set;
}

bool HighlightDefinitions::ReadBackground(const std::string& name) {
  static const char* const kS[] = {"/S1", "/S2", "/S3"};
  static const char* const kA[] = {"/A1", "/A2", "/A3"};
  static const char* const kCp[] = {"/CP1", "/CP2", "/CP3"};
  for (int i = 0; i < 3; ++i) {
    const NameOption s = FindOption(name, kS[i]);
    // An absent option leaves the set as it was, while a present but malformed one empties it.
    if (s.present) sSets[i] = ParseColorSet(s.first, s.second);
    const NameOption a = FindOption(name, kA[i]);
    if (a.present) aSets[i] = ParseColorSet(a.first, a.second);
  }
  // Needs the finished sets from the loop above, since a pair may name only a set that exists. An
  // unknown or missing set leaves the index as it was, which is 0 for a new pair.
  for (int i = 0; i < 3; ++i) {
    const NameOption cp = FindOption(name, kCp[i]);
    if (!cp.present) continue;
    HighlightColorPair pair = pairs[i].value_or(HighlightColorPair{});
    const std::string s = UpperName(cp.first), a = UpperName(cp.second);
    for (int k = 0; k < 3; ++k) {
      if (s == std::string("S") + char('1' + k) && sSets[k]) pair.s = k;
      if (a == std::string("A") + char('1' + k) && aSets[k]) pair.a = k;
    }
    pairs[i] = pair;
  }
  return sSets[0].has_value() && aSets[0].has_value() && pairs[0].has_value();
}

HighlightChoice HighlightDefinitions::Choice(const std::string& value) const {
  HighlightChoice choice;
  const std::string upper = UpperName(value);
  if (upper == "I") {
    // CP1 passes without a test because ReadBackground returns true only when pairs[0] is set.
    // Other values leave the choice at none.
    choice.image = true;
  } else if (upper == "CP1" || ((upper == "CP2" || upper == "CP3") && pairs[upper[2] - '1'])) {
    choice.pair = upper[2] - '1';
  }
  return choice;
}

void HighlightDefinitions::ReadTemplate(const std::string& name) {
  const auto read = [&](const char* key) {
    const NameOption option = FindOption(name, key);
    return option.present ? Choice(option.first) : HighlightChoice{};
  };
  nav = read("/NAVHL");
  scene = read("/SCENEHL");
  frame = read("/FRAMEHL");
  text = read("/TEXTHL");
  number = read("/NUMHL");
  const NameOption minimum = FindOption(name, "/MINHL");
  // Values are held within a byte, so 300 becomes 255; 110 stands in when the option is absent.
  minHighlight = minimum.present ? std::clamp(std::atoi(minimum.first.c_str()), 0, 255) : 110;
}

ButtonEntry UnionEntry(const std::vector<std::optional<MemberRect>>& members) {
  ButtonEntry entry;
  bool any = false;
  for (const auto& member : members) {
    if (!member) continue;
    // Edges in 64 bits, held within int: rectangles far out must not overflow.
    const auto held = [](std::int64_t v) {
      return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
    };
    const int left = member->x, top = member->y;
    const int right = held(static_cast<std::int64_t>(member->x) + member->width);
    const int bottom = held(static_cast<std::int64_t>(member->y) + member->height);
    // The first member sets the edges outright, as a minimum with the initial zeros would stretch
    // the area to the origin. Without members the area stays all zero.
    if (!any) {
      entry.left = left;
      entry.top = top;
      entry.right = right;
      entry.bottom = bottom;
      any = true;
    } else {
      entry.left = std::min(entry.left, left);
      entry.top = std::min(entry.top, top);
      entry.right = std::max(entry.right, right);
      entry.bottom = std::max(entry.bottom, bottom);
    }
  }
  return entry;
}

int FindNeighbour(const std::vector<ButtonEntry>& entries, int r, Direction direction) {
  const ButtonEntry& me = entries[r];
  const bool horizontal = direction == Direction::kLeft || direction == Direction::kRight;
  // Cross axis: vertical for left and right, horizontal for up and down.
  const int myNear = horizontal ? me.top : me.left;
  const int myFar = horizontal ? me.bottom : me.right;
  // The doubled centre keeps the half that mySum / 2 drops; the tie-break below compares these
  // sums.
  const long long mySum = static_cast<long long>(myNear) + myFar;
  const long long myCentre = mySum / 2;
  unsigned best = 100000000u;
  bool overlapMode = false;
  int chosen = -1;
  long long chosenSum = 0;
  int chosenTop = 0, chosenLeft = 0;
  for (int c = 0; c < static_cast<int>(entries.size()); ++c) {
    if (c == r) continue;
    const ButtonEntry& other = entries[c];
    long long gap = 0;
    switch (direction) {
      case Direction::kLeft:
        // Areas may overlap by up to 10 along the direction and still count as neighbours, so the
        // gap can go down to -10.
        if (other.right > me.left + 10) continue;
        gap = static_cast<long long>(me.left) - other.right;
        break;
      case Direction::kRight:
        if (other.left < me.right - 10) continue;
        gap = static_cast<long long>(other.left) - me.right;
        break;
      case Direction::kUp:
        if (other.bottom > me.top + 10) continue;
        gap = static_cast<long long>(me.top) - other.bottom;
        break;
      case Direction::kDown:
        if (other.top < me.bottom - 10) continue;
        gap = static_cast<long long>(other.top) - me.bottom;
        break;
    }
    const int near = horizontal ? other.top : other.left;
    const int far = horizontal ? other.bottom : other.right;
    const bool overlaps = far >= myNear && near <= myFar;
    long long cross = 0;
    if (overlaps) {
      cross = (static_cast<long long>(near) + far) / 2 - myCentre;
    } else if (far < myNear) {
      cross = static_cast<long long>(myNear) - far;
    } else {
      cross = static_cast<long long>(near) - myFar;
    }
    const unsigned distance = static_cast<unsigned>(gap * gap + cross * cross);
    const long long sum = static_cast<long long>(near) + far;
    // The first entry that overlaps on the cross axis displaces the best one so far, however near
    // that was, and later entries without overlap are skipped. A diagonal entry with gap 20 and
    // cross 30 scores 1300, yet loses to an overlapping one with gap 200 and score 40000. Setting
    // best to distance + 1 makes the test below take it.
    if (overlaps && !overlapMode) {
      overlapMode = true;
      best = distance + 1;
    } else if (!overlaps && overlapMode) {
      continue;
    }
    bool take = distance < best;
    // On equal distance the centre nearer to ours wins among overlapping entries. Otherwise the
    // lower one wins for left and right, and the one further left for up and down. A remaining tie
    // keeps the earlier entry.
    if (!take && distance == best && chosen >= 0) {
      if (overlapMode) {
        take = std::llabs(sum - mySum) < std::llabs(chosenSum - mySum);
      } else if (horizontal) {
        take = other.top > chosenTop;
      } else {
        take = other.left < chosenLeft;
      }
    }
    if (take) {
      best = distance;
      chosen = c;
      chosenSum = sum;
      chosenTop = other.top;
      chosenLeft = other.left;
    }
  }
  return chosen >= 0 ? chosen : r;
}

void LinkNeighbours(std::vector<ButtonEntry>& entries) {
  // The links are indexes into this same vector, so they hold only while its order stays
  // unchanged.
  for (int r = 0; r < static_cast<int>(entries.size()); ++r) {
    entries[r].leftNeighbour = FindNeighbour(entries, r, Direction::kLeft);
    entries[r].rightNeighbour = FindNeighbour(entries, r, Direction::kRight);
    entries[r].up = FindNeighbour(entries, r, Direction::kUp);
    entries[r].down = FindNeighbour(entries, r, Direction::kDown);
  }
}
