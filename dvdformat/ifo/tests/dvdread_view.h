#pragma once
// What libdvdread reads from a VIDEO_TS folder (ifoOpen, which runs every
// ifoRead_ of the file), as text to compare: titles, chapters, program
// chains with their cells and addresses, cell tables, VOBU maps and time
// maps.

#include <filesystem>
#include <string>

namespace corvala::testing {

// "" when libdvdread cannot open the folder or one of its IFO files.
// Without menus the menu tables and the first-play chain are left out.
std::string DvdReadView(const std::filesystem::path& videoTs, int titleSets, bool withMenus = true);

// A VIDEO_TS folder beside `from` whose VOB files link to `from`'s and
// whose IFO and BUP files are the ones given (the others copied).
void LinkVobs(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace corvala::testing
