#pragma once
// The checker: opens a library as the program does after a crash, and
// prints one line of what it found:
//
//   result=old|new|mixed|unknown open=ok|restored|reset lost_thumbnails=N
//   wrong_thumbnails=N lost_scene_pictures=N leftover_files=N
//   leftover_bytes=N unknown_tag_values=N records=N
//
// result compares the library's digest with the session log: "old" the
// last committed state, "new" a state a flush after it had begun to save,
// "mixed" neither, "unknown" no committed state in the log. Lost
// thumbnails are thumbnail ids of records whose payload cannot be read from
// their cache; wrong thumbnails are payloads of picture records that show
// another picture than the record's file (compared by their pixels, see
// picture_looks.h); lost scene pictures the pictures a scene index names that
// cannot be read. Unknown tag values are values of records that the tag
// table beside them does not have. Left-over files are files in the library folder and its
// thumbnail and scene folders that are no library file (temporary files of
// interrupted saves, copies of interrupted rewrites, scene files of videos
// the library does not hold).

#include <cstdint>
#include <string>
#include <vector>

class CMediaLibrary;

// What a check finds in an opened library besides its state.
struct CCheckFindings {
  int lostThumbnails = 0;
  int wrongThumbnails = 0;
  int lostScenePictures = 0;
  int leftoverFiles = 0;
  std::uintmax_t leftoverBytes = 0;
  std::vector<std::string> leftoverNames;
};

// Thumbnails, scene pictures and left-over files of an opened library.
// `keptFiles` names further files of the library folder that are no left
// over (kept copies of damaged tables).
CCheckFindings InspectLibrary(CMediaLibrary& library, const std::vector<std::string>& keptFiles = {});

// The exit code: 0 when the library was opened (also after a recovery), 1
// when it could not be opened at all.
int CheckLibrary(const std::string& libraryFolder, const std::string& logPath);
