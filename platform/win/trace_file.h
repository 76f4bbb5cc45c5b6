#pragma once
// The debug trace file: lines of text appended to "trace.txt" in the
// per-user data folder (GetUserDataFolder()). The first trace of the process
// to a file empties it. Traces carry no behaviour; a trace that cannot be
// written is dropped.

#include <string>

// The trace file's path (the data folder is read from the environment at
// each call).
std::string GetTraceFilePath();

// Writes min(level, 50) x 16 spaces (none for a negative level) and the
// formatted text, the whole line at most 2,047 bytes (never cut inside a
// UTF-8 sequence); no line end is added. Creates the data folder when it is
// missing. Returns 0 when the line was written, -1 otherwise.
int WriteTrace(int level, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
