#pragma once
// Packing a parsed skin source: the section packages (<section>.WUI), the
// picture files (.UI as 24-bit BMP, .pn as PNG with alpha) and, on request,
// a sample sheet that shows every section and button state at a glance.

#include <string>
#include <vector>

#include "tools/skin_packer/skin_source.h"

struct SkinPackResult {
  std::vector<std::string> written;  // paths, in the order written
};

// Writes everything the source defines into `folder` (which must exist).
// Each package is read back and checked after writing. CSkinSourceError or
// std::runtime_error on any failure.
// With an icons folder (made when missing), every icon set of the source
// is written there as a package "<name>.tlb" (the records of
// browser/tags/icon_set.h, 2^10 slots a file) and read back.
SkinPackResult PackSkin(const CSkinSource& source, const std::string& folder, const std::string& iconsFolder = {});

// A PNG of every section (group pictures and button normal states at their
// places), then one row per state set (all eight states, twice the size),
// then every picture file.
void WriteSkinSample(const CSkinSource& source, const std::string& path);

// Writes a 32-bit image (blue, green, red, alpha) as an RGBA PNG.
class CImageBuffer;
bool WritePngWithAlpha(CImageBuffer& image, const std::string& path, std::string* error);
