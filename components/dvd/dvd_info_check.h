#pragma once
// The player's own check of a DVD-Video disc's information files before
// the navigation library is handed the disc. libdvdread and libdvdnav run
// in the program and trust these files: a count past its table, a program
// map naming a cell that does not exist or a command jumping to a title
// that is not there makes them read out of bounds, allocate gigabytes,
// free twice or stop the program on an assertion. Every table they follow
// is read here with every count, offset and number checked against the
// file's size and the tables it refers to: the manager's and each title
// set's header, the title table, the parts of titles, the program chains
// with their program maps, cell playback and position tables and command
// tables (every link and jump of a command checked in the domain it runs
// in), the menus' language units, the time maps, the cell address tables
// and the VOBU address maps.

#include <cstdint>
#include <string>
#include <vector>

// The information files of one disc: [0] the video manager (VIDEO_TS),
// [n] title set n, each as read from its IFO file and from its BUP copy
// (empty when the file is missing or could not be read).
struct DvdInfoFiles {
  std::vector<std::vector<std::uint8_t>> ifo;
  std::vector<std::vector<std::uint8_t>> bup;
};

// The outcome of the check: `fault` is empty when the disc can be played,
// and then `useBackup[n]` tells that file n is to be read from its BUP
// copy (its IFO file is damaged, the copy whole).
struct DvdInfoCheck {
  std::string fault;
  std::vector<bool> useBackup;
};

// The largest information file read (real ones are well under a megabyte).
inline constexpr std::size_t kDvdInfoFileLimit = 16u << 20;

// The number of title sets the manager file names (1..99), 0 when its
// header cannot give one.
int DvdInfoTitleSetCount(const std::vector<std::uint8_t>& manager);

// Checks one file by itself (0 the manager, n title set n): empty when it
// holds, else why not, starting with the file's name.
std::string DvdInfoFileFault(int index, const std::vector<std::uint8_t>& bytes);

// Checks the disc: for each file its IFO, or its BUP when the IFO fails,
// then the references between the files (titles to title sets and their
// parts, commands to titles, menus and program chains of other files).
DvdInfoCheck CheckDvdInfoFiles(const DvdInfoFiles& files);
