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
bool WritePictureReplacing(const std::string& path, CBaseImage& image, int quality);
