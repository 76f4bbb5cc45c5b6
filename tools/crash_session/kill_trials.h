#pragma once
// Kill trials without paying for the program's start each time: the
// sessions and checks run in child processes forked from this one, which
// has loaded the program's shared libraries once (their loading alone
// takes longer than most kill delays and most checks). Each trial forks a
// session over the library, waits for it to report the library open,
// sleeps 20-400 ms, kills it with SIGKILL, then forks a check and prints
//
//   trial <n> killed=<0|1> ready=<0|1> <the check's line>
//
// A check that finds the library unopenable ends the run (exit code 4), so
// that the caller can make a new library and go on.

#include <cstdint>
#include <string>

#include "tools/crash_session/crash_folder.h"

int RunKillTrials(const CCrashFolder& folder, const std::string& logPath, int first, int count, std::uint64_t seed);
