#pragma once
// Writes a manifest tree as the bytes of the file: the declaration, the
// root with one namespace declaration per line (three spaces in), then
// the content indented four spaces per level, asset comments at column 0.
// Lines end in CR LF, and so does every line feed inside a value. In
// attribute values & < > " are replaced; in element text & < > only.

#include <string>

#include "libs/discformats/grenvik/manifest_elements.h"

namespace grenvik {

// The whole file; starts with 1,024 bytes reserved and grows by doubling.
std::string SerializeManifest(const SManifest& manifest);

}  // namespace grenvik
