#pragma once
// The discs of the image kinds of CORVALA_EXTRA_RECORDERS: the tracks of a
// read-only image disc ("image:"), read with libcdio from a cue sheet (or
// another image libcdio opens), or one data track for an ISO file; and the
// next file name of the image recorder under a letter ("imagewriter:").

#include <string>
#include <vector>

#include "components/burnengine/tallyra.h"

// The tracks of the image at `path` (sectors of its own kind: 2,352 bytes
// for audio); false when there is no such file or libcdio cannot read it.
bool ReadImageDiscTracks(const std::string& path, std::vector<TallyraTrackRecord>* tracks);

// The first "discN<extension>" (N from 1) not yet in `folder`.
std::string NextImageDiscPath(const std::string& folder, const char* extension);
