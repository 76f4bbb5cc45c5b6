#pragma once
// The page title as the right pane shows it when it is wider than its
// place: its first (width / average character width) - 3 characters,
// never fewer than none, cut between UTF-8 characters, followed by "...".

#include <string>
#include <string_view>

std::string CutTitleToWidth(std::string_view title, int width, int averageCharWidth);
