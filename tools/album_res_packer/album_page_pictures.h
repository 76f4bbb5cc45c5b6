#pragma once
// The art album's pictures drawn at build time: the edge templates
// (EdgeTemplate/%03d_color.jp and %03d_mask.jp, in the order of the "Edge"
// icon set of resources/skin/album.skin) and one background per shipped
// album template (Template/Album%d.jp, named in the shipped RoreDoz*.cfg).

#include <string>

// The number of edge templates and of shipped album templates.
constexpr int kAlbumEdgeTemplates = 17;
constexpr int kAlbumBackgrounds = 4;

// Writes both folders below the program folder; false when a file cannot be
// written.
bool WriteAlbumPagePictures(const std::string& programFolder);
