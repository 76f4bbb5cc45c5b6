#pragma once
// The checker: opens a library as the program does after a crash, and
// prints one line of what it found:
//
//   result=old|new|mixed|unknown open=ok|restored|reset lost_thumbnails=N
//   lost_scene_pictures=N leftover_files=N leftover_bytes=N
//   unknown_tag_values=N records=N
//
// result compares the library's digest with the session log: "old" the
// last committed state, "new" a state a flush after it had begun to save,
// "mixed" neither, "unknown" no committed state in the log. Lost
// thumbnails are thumbnail ids of records whose payload cannot be read from
// their cache; lost scene pictures the pictures a scene index names that
// cannot be read. Unknown tag values are values of records that the tag
// table beside them does not have. Left-over files are files in the library folder and its
// thumbnail and scene folders that are no library file (temporary files of
// interrupted saves, copies of interrupted rewrites, scene files of videos
// the library does not hold).

#include <string>

// The exit code: 0 when the library was opened (also after a recovery), 1
// when it could not be opened at all.
int CheckLibrary(const std::string& libraryFolder, const std::string& logPath);
