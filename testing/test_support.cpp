/*
 * Gives tests scratch folders and files below TestRoot(), whole-file reads, child processes and a
 * PATH lookup. File and spawn failures are thrown as exceptions, which end the calling test;
 * CommandOutput and HaveTool instead answer with an empty string or false. The root must have been
 * set by the test main before a path is made here.
 */
#include "testing/test_support.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace corvala::testing {

namespace fs = std::filesystem;

fs::path MakeTempDir(std::string_view stem) {
  static std::atomic<unsigned> counter{0};
  // create_directories returns false for a folder that exists. A child process sharing the root
  // starts its own counter at 0, so it may find "dir-0" taken and moves on to "dir-1".
  for (;;) {
    fs::path dir = TestRoot() / (std::string(stem) + "-" + std::to_string(counter++));
    if (fs::create_directories(dir)) return dir;
  }
}

fs::path WriteTempFile(std::string_view name, std::string_view bytes) {
  fs::path path = TestRoot() / std::string(name);
  // The name may contain subfolders, which are made first because ofstream creates none.
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
  return path;
}

fs::path WriteTempFile(std::string_view name, const std::vector<std::uint8_t>& bytes) {
  return WriteTempFile(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::vector<std::uint8_t> ReadFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path.string());
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

fs::path SelfExecutable() { return fs::read_symlink("/proc/self/exe"); }

int RunProcess(const fs::path& program, const std::vector<std::string>& args) {
  std::vector<std::string> argv_store;
  argv_store.push_back(program.string());
  argv_store.insert(argv_store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // Pointers are taken only once argv_store is complete, since growing it could move the strings.
  for (auto& a : argv_store) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
    throw std::runtime_error("cannot start " + program.string());
  int status = 0;
  // A signal can interrupt the wait, so it is repeated until the child's status arrives.
  while (waitpid(pid, &status, 0) < 0) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child killed by signal 9 gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

std::string CommandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

bool HaveTool(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string_view rest(path);
  while (!rest.empty()) {
    auto colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    if (!dir.empty() && access((fs::path(dir) / std::string(name)).c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) break;
    // With "/usr/bin:/bin" the colon is at 8, so 9 characters go and "/bin" is left.
    rest.remove_prefix(colon + 1);
  }
  return false;
}

}  // namespace corvala::testing
