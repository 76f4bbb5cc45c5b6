#pragma once
// CAudioTrackItem: the media item record of a HighMAT document's audio
// file: its kind and id, where it goes on the disc and comes from, its
// source's status, its media facts and its texts.

#include <array>
#include <cstdint>
#include <string>

#include "burning/project/file_status.h"

// Size of the media facts record of one file.
constexpr std::size_t kAudioTrackFileInfoBytes = 40;

struct CAudioTrackItem {
  // Kinds are the document's; a new record has none.
  static constexpr int kNoKind = 255;

  int kind = kNoKind;
  int id = 0;
  std::string discPath;
  std::string sourcePath;
  FileStatus fileStatus;
  std::array<std::uint8_t, kAudioTrackFileInfoBytes> fileInfo{};
  std::string title, artist, date, album, genre, note, copyright, albumArtist;
  std::string extra;
};
