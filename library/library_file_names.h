#pragma once
// The names of a library's files in its folder.

inline constexpr char kMediaTableFileName[] = "Media.hmd";
inline constexpr char kTagTableFileName[] = "Tag.tab";
inline constexpr char kTreeFileName[] = "Mediatree.tre";
inline constexpr char kAlbumStateFileName[] = "Active.abm";

inline constexpr const char* kLibraryFiles[] = {kMediaTableFileName, kTreeFileName, kTagTableFileName,
                                                kAlbumStateFileName};
