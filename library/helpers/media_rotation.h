#pragma once
// Rotating a library picture: the file turned on disk, then its record and
// thumbnail refreshed.

#include <cstdint>
#include <memory>
#include <string>

class CBaseImage;
class CMediaLibrary;

// Turns the picture file a quarter turn (RotatePictureFile, counter-
// clockwise when asked) while folder watching is stopped, so the watcher
// does not take the rewritten file for a new one; watching is restarted
// after when it was on. Then the record of `id` is made again from the
// turned file (CMediaLibrary::RebuildThumbnails): its size and times, its
// width and height (exchanged by the turn), its small thumbnail and its
// large one, so that no thumbnail of the old picture stays behind in the
// record or in the thumbnail caches. Its cell is then redrawn. When the
// file could not be turned the record is left alone and the result is
// null.
//
// `turned` (optional) tells whether the file was turned. With width below
// 0 the result is null; otherwise it is the turned picture fitted into
// width x height (32 bits), which the caller owns.
std::unique_ptr<CBaseImage> RotateMediaFile(CMediaLibrary& library, const std::string& path, std::int32_t id,
                                            bool counterClockwise, int width, int height, bool* turned = nullptr);
