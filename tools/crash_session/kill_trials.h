#pragma once
// Kill trials without paying for the program's start each time: the
// sessions and checks run in child processes forked from this one, which
// has loaded the program's shared libraries once (their loading alone
// takes longer than most kill delays and most checks). Each trial forks a
// session over the library, waits for it to report the library open,
// sleeps 20-400 ms, kills it with SIGKILL. When the session left a save
// committed but not finished (its manifest), the next start finishes it:
// that start is forked too and killed at a random step of its own (as the
// program may be killed again while it starts). Then it forks a check and
// prints
//
//   trial <n> killed=<0|1> ready=<0|1> restart=none|killed|finished
//   <the check's line>
//
// The checks compare thumbnails with the pictures of their files; the
// pictures are decoded once, before the first fork.
//
// A check that finds the library unopenable ends the run (exit code 4), so
// that the caller can make a new library and go on.

#include <cstdint>
#include <string>

#include "tools/crash_session/crash_folder.h"

int RunKillTrials(const CCrashFolder& folder, const std::string& logPath, int first, int count, std::uint64_t seed);

// Forking copies only the calling thread: the parent must have no other.
bool SingleThreaded();

// Forks a start of the library (an open, as the program opens it) that is
// killed at the `step`-th step of the library's commit (0: not killed):
// "killed" or "finished" ("failed" when it could not run).
std::string StartKilledAtStep(const std::string& libraryFolder, int step);

// In a forked child: kills the process with SIGKILL at the `step`-th step
// of the library's commit (0: never).
void KillAtCommitStep(int step);

// Waits at most `ms` for a byte on the descriptor; true when one came.
bool WaitForByte(int fd, int ms);
