#pragma once
// Makes the crash driver's library: `count` small camera-like pictures (made
// once into made/ and linked into media/pool, which holds a quarter more
// than the library takes), a few short MPEG clips when ffmpeg is there, tag
// fields and values given at random, a tree grouped by a field, album
// states for its nodes, large thumbnails for most pictures and scene lists
// with pictures for every video; then flushes.

#include <string>

#include "tools/crash_session/crash_folder.h"

// 0 when the library was made.
int BuildLibrary(const CCrashFolder& folder, int count);
