#pragma once
// The names of a library's files in its folder.

inline constexpr char kMediaTableFileName[] = "Media.hmd";
inline constexpr char kTagTableFileName[] = "Tag.tab";
inline constexpr char kTreeFileName[] = "Mediatree.tre";
inline constexpr char kAlbumStateFileName[] = "Active.abm";

inline constexpr const char* kLibraryFiles[] = {kMediaTableFileName, kTreeFileName, kTagTableFileName,
                                                kAlbumStateFileName};

// Beside the four files, written by the commits (see media_library.h):
// the thumbnails freed since the backup was made, and the note of a
// recovery that the next open tells when the open that made it could not.
inline constexpr char kFreedThumbnailsFileName[] = "Library.freed";
inline constexpr char kRecoveryNoteFileName[] = "Library.recovered";
