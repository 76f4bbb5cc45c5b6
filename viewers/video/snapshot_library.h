#pragma once
// A snapshot taken into the library: the JPEG written (snapshot_file.h)
// and added as a new media in a batch of one, the tree refreshed.

#include <cstdint>
#include <string>

#include "viewers/video/snapshot_file.h"

class CBaseImage;
class IViewerHost;

struct CSnapshotOutcome {
  std::string path;          // the file written, "" when none
  std::int32_t media = -1;   // its media id, -1 when it was not added
  unsigned message = 0;      // the string to show (a failed save), 0 when none
};

// Nothing is added when the file cannot be written (message 24397) or there
// is no library.
CSnapshotOutcome SaveSnapshotToLibrary(IViewerHost& host, CBaseImage& frame, const std::string& folder,
                                       const SnapshotClock& clock, bool keepSize, int width, int height);
