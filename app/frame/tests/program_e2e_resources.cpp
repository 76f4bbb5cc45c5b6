/*
 * Measures the running program through Linux's /proc and lists the library's media paths, so that
 * the test can compare one start with another. PrintProgramResources takes the measurements first,
 * prints them as one line and then passes the file named in the environment to WriteMediaList. A
 * figure that could not be read stays negative instead of stopping the run.
 */
#include "app/frame/tests/program_e2e_resources.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/main_app.h"
#include "library/media_library.h"
#include "library/storage/media_table.h"

namespace {

long ResidentKb(const std::string& process) {
  std::ifstream status("/proc/" + process + "/status");
  for (std::string line; std::getline(status, line);) {
    // The number starts after the six characters of "VmRSS:"; strtol skips the blanks and stops at
    // the unit, so "VmRSS:   5120 kB" gives 5120.
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// The resident memory of every process this one started, and theirs in
// turn (the web view's helper processes), from each process's parent in
// /proc.
long DescendantsResidentKb() {
  std::map<long, std::vector<long>> children;
  std::error_code error;
  for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(it->path() / "stat");
    std::string text;
    std::getline(stat, text);
    // "pid (command) state ppid ...": the command may hold spaces and
    // parentheses, the last ')' ends it.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    long parent = 0;
    // For "812 (web (x)) S 640 1" the scan starts after the last ')' and reads state S and parent
    // 640.
    if (std::sscanf(text.c_str() + close + 1, " %c %ld", &state, &parent) != 2) continue;
    children[parent].push_back(std::strtol(name.c_str(), nullptr, 10));
  }
  long total = 0;
  std::vector<long> open{static_cast<long>(::getpid())};
  while (!open.empty()) {
    const long process = open.back();
    open.pop_back();
    for (const long child : children[process]) {
      // A process may have exited since the scan; its -1 counts as 0 so that it does not lower the
      // total.
      total += std::max(0L, ResidentKb(std::to_string(child)));
      open.push_back(child);
    }
  }
  return total;
}

}  // namespace

ProgramResources ReadProgramResources() {
  ProgramResources resources;
  resources.residentKb = ResidentKb("self");
  resources.helpersResidentKb = DescendantsResidentKb();
  std::error_code error;
  int count = 0;
  for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end; it.increment(error)) {
    ++count;
  }
  // The iterator's own descriptor is counted too.
  if (!error) resources.openDescriptors = count > 0 ? count - 1 : 0;
  return resources;
}

void WriteMediaList(CMainApp& app, const char* path) {
  CMediaLibrary* library = app.GetMediaLibrary();
  // getenv gives null when the variable is unset, so an ordinary run writes no list.
  if (path == nullptr || *path == '\0' || library == nullptr) return;
  const CMediaTable* table = library->GetMediaTable();
  std::vector<std::string> paths;
  // Records lie in slots with holes where records were removed.
  for (int index = 0; index < table->GetCount(); ++index) {
    if (const std::string* media = table->GetPath(index)) paths.push_back(*media);
  }
  std::sort(paths.begin(), paths.end());
  std::ofstream out(path, std::ios::trunc);
  for (const std::string& media : paths) out << media << '\n';
}

void PrintProgramResources(CMainApp& app) {
  const ProgramResources resources = ReadProgramResources();
  CMediaLibrary* library = app.GetMediaLibrary();
  // The test finds each figure by the word before it, so these words must match those given to its
  // ResourceField.
  std::printf("resources rss %ld fds %d media %d helpers %ld\n", resources.residentKb, resources.openDescriptors,
              library ? library->GetMediaTable()->GetRecordCount() : -1, resources.helpersResidentKb);
  WriteMediaList(app, std::getenv("CORVALA_DRIVER_MEDIA_LIST"));
}
