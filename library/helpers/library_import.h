#pragma once
// Importing one file into the library, and the library's import minimums.

class CMediaLibrary;

// Imports one file as a batch of one (no batch names, flag 0; the file is
// added whatever its size, as the user chose it). While the media scan
// runs, media detection is paused for the duration and resumed after. 0 for
// no path, else 1.
int AddFileToLibrary(CMediaLibrary& library, const char* path);

// Stores the import minimums that scans and imports that ask for them
// apply: pictures below the minimum width or height, videos below theirs
// and audio shorter than the minimum duration (seconds) are not added.
void SetThumbnailGeometry(CMediaLibrary& library, int minPictureWidth, int minPictureHeight, int minVideoWidth,
                          int minVideoHeight, int minAudioSeconds);
