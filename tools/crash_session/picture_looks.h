#pragma once
// What the pictures of the crash driver's media look like, to tell a
// thumbnail of the record's own file from another media's: the grid of
// mean colours (library/tests/thumbnail_look.h) of each file, decoded once
// and kept by file identity (device and inode, which renames and the hard
// links of the pool keep). A trials process primes it before it forks its
// checks, which then share it.

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "library/tests/thumbnail_look.h"

class CBaseImage;

class CPictureLooks {
 public:
  // Decodes every picture below the folder (the driver's made pictures).
  void Prime(const std::string& folder);
  // Whether the thumbnail shows the picture of the file; true when the file
  // cannot be decoded (nothing to compare with: not counted as wrong).
  bool Shows(CBaseImage& thumbnail, const std::string& path);

 private:
  const corvala::testing::CColourGrid* GridOf(const std::string& path);
  std::map<std::pair<std::uint64_t, std::uint64_t>, corvala::testing::CColourGrid> m_grids;
};

// The looks of the process (primed by the trials, filled as needed by a
// check of its own).
CPictureLooks& PictureLooks();
