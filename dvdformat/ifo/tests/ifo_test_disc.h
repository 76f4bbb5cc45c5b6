#pragma once
// DVD-Video folders made once per build tree by ffmpeg, spumux and
// dvdauthor for the IFO model's tests (CTest runs the tests of a binary in
// processes of their own; the first one makes the folder, the others wait
// on a lock and find it made).

#include <filesystem>
#include <string>

namespace corvala::testing {

struct IfoTestDisc {
  std::filesystem::path videoTs;  // the VIDEO_TS folder
  std::string why;                // why it could not be made (empty when made)
  bool Made() const { return why.empty(); }
};

// PAL, two title sets and a VMG menu. Title set 1: a menu; title 1 (6 s,
// chapters at 0, 2 and 4 s, two AC-3 streams "en" and "de", one subtitle
// stream from 1 s to 3 s); title 2 (4 s, chapters at 0 and 2 s). Title set
// 2: no menu; title 1 (3 s, chapters at 0 and 1.5 s).
const IfoTestDisc& IfoMenuDisc();

// NTSC, one title set with one title (4 s, chapters at 0 and 2 s), no menus.
const IfoTestDisc& IfoPlainNtscDisc();

// Runs a shell command; true when it ended with status 0.
bool RunShell(const std::string& command);

}  // namespace corvala::testing
