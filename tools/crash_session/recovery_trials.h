#pragma once
// Recovery trials: a damaged table, a start that recovers it killed at a
// random point, and the start after it.
//
// Each trial forks, one after the other:
//   1. a session of a few transactions over the library, which ends
//      normally: its open backs the library up, its saves make the files
//      differ from the backup and delete thumbnails;
//   2. then one table is damaged (garbage, cut, zeros from a point on, 16
//      or 256 flipped bytes) and, in one trial of four, the backup removed;
//   3. the recovery as it runs when nothing stops it, on a copy of the
//      library's files without thumbnails: the state to expect;
//   4. a start of the library killed at a random step of the library's
//      commit, or after a random delay within the time the copy's open
//      took (half again); it tells the recovery as the program does (a
//      message box) and saves on its way out, as the program would;
//   5. the next start, which must find the damaged library (and recover it
//      again) or the recovered one (and tell it when the killed start
//      could not, and may tell it again when that start was killed before
//      it saved), in the expected state,
//      with one kept copy of the damaged file and no thumbnail lost or
//      showing another picture; it then makes the queued thumbnails as the
//      program's sync does, saves, and they are checked again.
// and prints
//
//   recovery <n> damage=<file>:<kind> backup=<0|1> kill=step<k>|<us>us
//   killed=<0|1> told_first=<0|1> left=damaged|recovered
//   result=recovered|mixed|unopenable
//   told=restored|rebuilt|none expected=restored|rebuilt kept=<copies>
//   kept_bytes=<0|1> remade=<n> lost_thumbnails=<n> wrong_thumbnails=<n>
//   leftover_files=<n> unknown_tag_values=<n> records=<n>
//
// The kept copies are removed after each trial.

#include <cstdint>
#include <string>

#include "tools/crash_session/crash_folder.h"

int RunRecoveryTrials(const CCrashFolder& folder, const std::string& logPath, int first, int count,
                      std::uint64_t seed);
