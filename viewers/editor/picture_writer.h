#pragma once
// Writing an edited picture's file so that a failed write never harms the
// file it replaces.

#include <string>

class CBaseImage;

// Writes the picture into `path` in the format of its extension (JPEG at
// `quality`): first into a passing file beside it, which replaces the
// target only once it is complete, so that a failed write leaves the target
// byte for byte as it was. A target whose owner may not write it (read-only)
// is not replaced. False on failure (nothing is left behind).
//
// A JPEG written from a JPEG `source` (the picture's file before the edit;
// empty for none) keeps the source's Exif, XMP, colour profile and IPTC
// segments (imaging/codecs/jpeg_metadata.h): the picture is written upright,
// so the Exif Orientation becomes 1 (a block whose orientation cannot be
// changed is left out rather than turn the picture again), and its size tags
// say the new size.
//
// A replaced file keeps its permission bits; a new file gets those of every
// file the program makes (0666 less the process's umask).
bool WritePictureReplacing(const std::string& path, CBaseImage& image, int quality, const std::string& source);
