#pragma once
// Paths of the source and build trees that a test or benchmark binary needs:
// its fixtures, helper programs built beside it, the program folder. CMake
// writes them into one generated source per binary (`corvala_build_paths`
// in cmake/CorvalaTesting.cmake) instead of passing them as -D strings, so
// that no compile line holds an absolute path and two clones of one commit
// share the compiler cache.
//
// Each path is also a macro of its name that calls BuildPath (for example
// CORVALA_FIXTURE_DIR, CORVALA_UI_DIR), defined only in the binaries that
// have it, so `#ifdef` tells whether a binary was given a path.

#include <string_view>

namespace corvala::testing {

// The path named `name`. A binary asking for a name it was not given is a
// build mistake: it prints the name and aborts.
const char* BuildPath(std::string_view name);

}  // namespace corvala::testing
