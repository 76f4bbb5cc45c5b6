/*
 * Turns the width into a number of characters, steps over that many whole UTF-8 characters and
 * appends the dots.
 */
#include "internet/panes/title_cut.h"

std::string CutTitleToWidth(std::string_view title, int width, int averageCharWidth) {
  // A zero average must not reach the division; 60 / 6 - 3 keeps 7 characters.
  int keep = averageCharWidth > 0 ? width / averageCharWidth - 3 : 0;
  if (keep < 0) keep = 0;
  std::size_t end = 0;
  for (int kept = 0; kept < keep && end < title.size(); ++kept) {
    ++end;
    while (end < title.size() && (static_cast<unsigned char>(title[end]) & 0xC0) == 0x80) ++end;
  }
  return std::string(title.substr(0, end)) + "...";
}
