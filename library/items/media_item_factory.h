#pragma once
// CreateMediaItem: the one way to make a media item for a file. The item
// class follows the extension of the file name (from its last dot,
// compared without regard to case):
//
// | extension                                         | item           |
// |---------------------------------------------------|----------------|
// | .vob                                              | none           |
// | .doc .xls .ppt .mdb .mpp .vsd .txt .pdf           | CDocumentItem  |
// | .mpg .mpeg .avi .wmv .asf .dat .dvr-ms            | CVideoItem     |
// | .mov .qt                                          | CQuickTimeItem |
// | .mp3 .wma .wav                                    | CAudioItem     |
// | any type the image-file layer knows               | CImageItem     |
// | anything else                                     | none           |
//
// The factory does not touch the file.

#include <memory>
#include <string>
#include <vector>

#include "library/items/media_item.h"

// startMs and durationMs give the clip of a video (0 and 0: the whole
// file); other items ignore them, as every item ignores the fourth value.
std::unique_ptr<CMediaItem> CreateMediaItem(const std::string& path, int startMs, int durationMs, int unused);

// The extensions (lower case, with their dot) that give music items and
// document items, in the order of the table above.
const std::vector<std::string>& GetAudioItemExtensions();
const std::vector<std::string>& GetDocumentItemExtensions();
