#pragma once
// The link checks of library media: whether a media's file is still where
// its record says, and the link state (normal, missing, offline) that the
// record keeps about it.
//
// A media on removable media is "offline": its large thumbnail stands in
// for the file, so the checks never turn an offline media missing or back.

#include <cstdint>

class CMediaLibrary;

// 1 when the media is (or has now been recorded as) missing, 0 otherwise.
// An offline picture is not looked at (0); another offline media is 1 when
// its file is absent. A normal media whose path is given and exists is 0;
// otherwise it is recorded missing and the result is 1. A missing media or
// an id without record is 1.
int CheckMediaLink(CMediaLibrary& library, std::int32_t id, const char* path);

// 1 when the link state changed between normal and missing: a missing
// media whose file exists again becomes normal, a normal one whose file is
// gone becomes missing. No path or an offline media: 0.
int UpdateMediaLinkState(CMediaLibrary& library, std::int32_t id, const char* path);

// Clears a missing state (an id without record and an offline media are
// left alone); with `reread` the file's dates are read again
// (RefreshFileDates). When anything changed and `refreshViews` is set, the
// media pane's view is redrawn.
void ClearMissingState(CMediaLibrary& library, std::int32_t id, bool refreshViews, bool reread);

// Reads the file's size and times again: 1 when its modification date
// changed, in which case the media's thumbnail is made again and its
// record refreshed; 0 when the date is the same; -1 when no item can be
// made for the id or the file cannot be opened.
int RefreshFileDates(CMediaLibrary& library, std::int32_t id);
