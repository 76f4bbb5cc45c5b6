#pragma once
// CdImagePlan: the audio tracks and CD-Text of an audio CD (or of the audio
// part of a mixed-mode or enhanced CD), and its writing as a cue sheet with
// a raw image beside it: the .cue at the chosen path (UTF-8, CD-Text
// lines), `<base>.bin` with 2352-byte sectors. Audio frames lie back to
// back, each track's INDEX 01 at its place, later tracks with a
// `PREGAP 00:02:00` that is not stored; a data track is written as
// MODE1/2352 sectors with sync, header, EDC and ECC. An enhanced CD's data
// session follows the audio in the bin but is addressed (file system and
// sector headers) where a burn of the cue puts it on the disc.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct CdAudioTrack {
  std::string sourcePath;
  int pauseFrames = 150;
  std::string title;
  std::string artist;
};

struct CdDiscText {
  std::string title, artist, copyright, producer, code, comment;
};

struct CdImagePlan {
  std::vector<CdAudioTrack> tracks;
  CdDiscText text;
  bool cdText = false;  // a CD-Text call was made
};

inline constexpr int kCdSectorBytes = 2352;
inline constexpr unsigned kCdSampleRate = 44100;
// Sectors between the end of a disc's first session and the first track of
// its second: the first lead-out (6,750), the second lead-in (4,500) and
// the track's pregap (150), as the Orange Book lays them out and libburn
// writes them.
inline constexpr std::uint32_t kCdSecondSessionGap = 6750 + 4500 + 150;
inline constexpr int kCdDataBytes = 2048;

// Fills sector 2352 bytes as Mode 1: sync, header of `lba` (+150 frames
// in minutes, seconds, frames as BCD), the user data, EDC and ECC P/Q.
void EncodeMode1Sector(std::uint8_t* sector, const std::uint8_t* data, std::int32_t lba);
// EDC of bytes (CD-ROM CRC, LSB first).
std::uint32_t CdEdc(const std::uint8_t* data, std::size_t size);

// Reads data blocks of 2048 bytes: fills `buffer` with up to `blocks`
// blocks, returns how many (0 at the end, negative on failure).
using CdDataReader = std::function<int(std::uint8_t* buffer, int blocks)>;

struct CdImageProgress {
  std::function<void(std::uint32_t sectors, std::uint32_t tracksDone)> report;
  const std::atomic<bool>* abort = nullptr;
};

// Makes the data track for its first sector in the image: the reader and
// the number of sectors; false when it cannot be made.
using CdDataSource = std::function<bool(std::uint32_t startLba, CdDataReader* reader, std::uint32_t* sectors)>;

// Writes the cue and the bin. `data` (may be empty) gives the data track:
// first with layout 1 (mixed mode), after the audio in a second session
// with layout 0 (enhanced), made for its disc address (`startLba` of the
// source: the audio's end plus kCdSecondSessionGap). Empty string on success, else the reason.
std::string WriteCueBin(const CdImagePlan& plan, const std::string& cuePath, const CdDataSource& data, int layout,
                        const CdImageProgress& progress);
// Decodes one track to a file of 2352-byte sectors (44,100 Hz 16-bit
// stereo, little-endian, the last sector padded with silence), whatever the
// source's rate and channels. Empty string
// on success, else the reason.
std::string WriteCdAudioFile(const CdAudioTrack& track, const std::string& path, const CdImageProgress& progress);
// A text of the program (UTF-8) as CD-Text carries it under character code
// 0 (ISO-8859-1), the code every player reads: each character with an
// ISO-8859-1 code becomes that byte; typographic quotes, dashes, the
// ellipsis and spaces outside it become their plain forms; anything else
// (and ill-formed UTF-8) becomes '?'. Control characters become spaces.
std::string CdTextLatin1(std::string_view utf8);
// The bin beside a cue: its path without the extension plus ".bin".
std::string CdBinPathOf(const std::string& cuePath);
