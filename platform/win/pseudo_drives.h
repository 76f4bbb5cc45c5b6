#pragma once
// The pseudo-drives: disc drives that live in files, named by the user in
// the environment variable CORVALA_EXTRA_RECORDERS, one entry
// `MEDIUM[:SECTORS]=[KIND:]PATH` each, entries separated by ';':
//
//   CD-R=/p/a.img;DVD+RW:20000=/p/b.img;CD-R=image:/p/c.cue;DVD+R=imagewriter:/p/out
//
// No kind: a recorder over the file (libburn's stdio: drive); "image:" a
// read-only disc, the cue/bin (or other libcdio image) or ISO file at the
// path; "imagewriter:" the image recorder, writing each disc into the
// folder at the path. A value "@FILE" names a file holding the list (lines
// separate entries too), read again at every call, so a test changes the
// discs by rewriting it.
//
// The valid entries take the letters Z:, Y:, ... down to D: in the list's
// order; a malformed entry takes none. This is the one place that letters
// them: the drive model, the optical drive table, the burning engine and
// the disc device servers all ask here.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct BurnMedium {
  const char* name;          // "CD-R", "DVD+RW", "DVD+R DL", ...
  std::uint32_t bit;         // the medium's DiscMediaType bit
  int layers;                // 2 for double-layer media
  std::int32_t capacity;     // default capacity in 2048-byte sectors
};

// The medium of a name (case-insensitive, blanks around it ignored); none
// when unknown.
std::optional<BurnMedium> BurnMediumByName(const std::string& name);

// What a pseudo-drive is, from the kind before its path.
enum class PseudoRecorderKind { kStdio, kImage, kImageWriter };

struct PseudoRecorderSpec {
  BurnMedium medium;
  std::int32_t capacity = 0;  // 2048-byte sectors
  std::string path;
  PseudoRecorderKind kind = PseudoRecorderKind::kStdio;
};

// The entries of the variable's text; a malformed entry (no path, a
// relative path, an unknown medium, a bad capacity) is skipped with a trace
// line on stderr.
std::vector<PseudoRecorderSpec> ParsePseudoRecorders(const std::string& text);
// ParsePseudoRecorders of CORVALA_EXTRA_RECORDERS (empty when unset), or of
// the file its "@FILE" value names.
std::vector<PseudoRecorderSpec> PseudoRecordersOfEnvironment();

// The letters pseudo-drives take: from Z: down to D:.
inline constexpr char kFirstPseudoDriveLetter = 'Z';
inline constexpr char kLastPseudoDriveLetter = 'D';

struct PseudoDrive {
  PseudoRecorderSpec spec;
  char letter = 0;  // 'Z', 'Y', ...
};

// The entries under their letters; entries past D: are left out.
std::vector<PseudoDrive> LetterPseudoDrives(std::vector<PseudoRecorderSpec> specs);
// LetterPseudoDrives of the environment's list.
std::vector<PseudoDrive> PseudoDrivesOfEnvironment();
// The environment's pseudo-drive of a letter (either case); none when the
// letter names none.
std::optional<PseudoDrive> FindPseudoDrive(char letter);

// The model name a pseudo-drive shows in drive lists: "Disc Image" for an
// image disc, "Pseudo Recorder" for the recorders.
const char* PseudoDriveModel(PseudoRecorderKind kind);
