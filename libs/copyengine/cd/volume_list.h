#pragma once
// The volume list of the disc image engine: an INI file whose section
// [VOL1] holds Total (the number of volumes) and the keys 001 … 099 naming
// each volume's full path.

#include <string>
#include <vector>

struct VolumeList {
  int total = 0;                       // Total, limited to 0 … 99
  std::vector<std::string> paths;      // paths[n - 1]: volume n, empty when its key is missing
};

// Reads the list file; a file without [VOL1] or Total gives total 0.
VolumeList ReadVolumeList(const std::string& listPath);

inline constexpr int kMaxVolumes = 99;
