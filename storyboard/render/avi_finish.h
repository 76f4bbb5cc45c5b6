#pragma once
// The AVI finish of a rendered movie: the recorder's AVI file is rewritten
// behind a fixed 8,208-byte header template ("header.bin" beside the
// program) so that every finished file has the same header layout:
//
//   0 RIFF size "AVI "  12 LIST size "hdrl"  24 "avih" 56  32 main header
//   88 LIST size "strl"  100 "strh" 56  108 video stream header
//   164 "strf" size  172 video format (at most 54 bytes, to 226)
//   226 LIST size "strl"  238 "strh" 56  246 audio stream header
//   302 "strf"  306 size  310 audio format (at most 128 bytes)
//   then the INFO list with "ISFT", JUNK up to
//   8192 "LIST"  8196 size  8200 "movi"  8204 the first chunk
//
// The headers are copied from the recorder's file (each copy bounded by
// the template's room; the video compression becomes "XVID"), then the
// stream chunks named by its "idx1" index are copied in index order
// (entries are checked against the file: an entry whose chunk is not
// there, or is not the chunk it names, is dropped; "7Fxx" entries are
// dropped; "00db" becomes "00dc"), and the new index, the movi size and
// the RIFF size are written.
//
// Results: 1 done (also for an OpenDML file of more than one RIFF, which
// stays as the recorder wrote it); 0 when the template is missing or short,
// the file is not a RIFF "AVI " file with a movi list and an index, or
// writing fails. On 0 the recorder's file is left as it was.

#include <cstdint>
#include <string>
#include <vector>

constexpr std::size_t kAviHeaderTemplateSize = 8208;

// The template the program ships as header.bin.
std::vector<std::uint8_t> MakeAviHeaderTemplate();

int FinishAviFile(const std::string& partPath, const std::string& headerPath);
