#pragma once
// A reader of the program's sources that lists the string ids the code
// loads: the arguments of the text loaders (LoadResString, LoadSkinText,
// FindResString, LoadResStringInto, the id of LoadTextFrom) and of every
// function that hands one of its own integer parameters to a loader
// (ShowMessage(UINT textId), SetCaptionId(UINT stringId), ...), found by
// following such parameters until no new one turns up.
//
// An argument counts when it is a number, a named constant (kName or
// ALL_CAPS) defined with a number (`constexpr UINT kName = 12312;`,
// `#define IDS_X 100`, an enumerator `IDS_X = 100,`), or an element of a
// constant array of those indexed in the call (`kCaptions[i]`). Names are
// looked up first in the calling file, then in the files it includes, then
// in its folder, then anywhere when the name has one value in the whole
// tree. Ids computed at run time (variables, table fields, sums) are not
// followed.
//
// It is a lexer over tokens, not a C++ parser: comments, string and
// character literals are skipped, preprocessor lines other than #include
// and #define are ignored.

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace string_scan {

// One id the code loads, and where.
struct LoadedId {
  unsigned id = 0;
  std::string name;    // the constant's name, or the number as written
  std::string file;    // relative path
  int line = 0;
  std::string loader;  // the function called
};

// A name that stands for more than one number where it is used.
struct AmbiguousName {
  std::string name;
  std::string file;
  int line = 0;
  std::set<unsigned> values;
};

struct ScanResult {
  std::vector<LoadedId> loads;
  std::vector<AmbiguousName> ambiguous;
  // Loader name -> the argument positions that carry a string id.
  std::map<std::string, std::set<int>> loaders;
};

// Scans sources given as (relative path, text).
ScanResult ScanSources(const std::map<std::string, std::string>& sources);

// The .cpp and .h files below `root`, by relative path; folders named
// tests, fuzz, bench, testing, tools, scripts, cmake, hidden folders and
// build trees (a folder holding CMakeCache.txt) are left out.
std::map<std::string, std::string> ReadProgramSources(const std::filesystem::path& root);

}  // namespace string_scan
