// crash_session: the library's crash and full-disk driver.
//
//   crash_session build <folder> <count>
//   crash_session session <folder> <seed> [--log FILE] [--transactions N]
//   crash_session fill <folder> <seed> [--log FILE] [--library DIR]
//                 [--fail-after N]
//   crash_session check <folder> [--log FILE] [--library DIR]
//   crash_session trials <folder> <first> <count> <seed> [--log FILE]
//   crash_session recovery-trials <folder> <first> <count> <seed> [--log FILE]
//
// <folder> is the driver's folder (see crash_folder.h). --library names
// another library folder than <folder>/lib (a copy on a small file system);
// its media stay those of <folder>. --fail-after makes every file write,
// close, sync and rename fail with ENOSPC after N of them (a full disk
// without mounting one). `trials` runs kill trials numbered from <first>
// (session, SIGKILL, check) in forked children, see kill_trials.h;
// `recovery-trials` damages a table and kills the start that recovers it,
// see recovery_trials.h.
// scripts/crash-test runs the whole measurement.

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>

#include "tools/crash_session/crash_folder.h"
#include "tools/crash_session/crash_log.h"
#include "tools/crash_session/disk_faults.h"
#include "tools/crash_session/kill_trials.h"
#include "tools/crash_session/library_builder.h"
#include "tools/crash_session/library_check.h"
#include "tools/crash_session/recovery_trials.h"
#include "tools/crash_session/session_driver.h"

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

int Usage() {
  std::cerr << "usage: crash_session build <folder> <count>\n"
               "       crash_session session <folder> <seed> [--log FILE] [--transactions N]\n"
               "       crash_session fill <folder> <seed> [--log FILE] [--library DIR] [--fail-after N]\n"
               "       crash_session check <folder> [--log FILE] [--library DIR]\n"
               "       crash_session trials <folder> <first> <count> <seed> [--log FILE]\n"
               "       crash_session recovery-trials <folder> <first> <count> <seed> [--log FILE]\n";
  return 2;
}

// Options after the positional arguments: "--name value" pairs.
bool ReadOptions(int argc, char** argv, int first, std::map<std::string, std::string>& options) {
  for (int i = first; i < argc; i += 2) {
    const std::string name = argv[i];
    if (name.rfind("--", 0) != 0 || i + 1 >= argc) return false;
    options[name.substr(2)] = argv[i + 1];
  }
  return true;
}

std::string Option(const std::map<std::string, std::string>& options, const char* name, const std::string& fallback) {
  const auto found = options.find(name);
  return found != options.end() ? found->second : fallback;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  const CCrashFolder folder(argv[2]);
  const bool trials = command == "trials" || command == "recovery-trials";
  const int positional = trials ? 6 : (command == "check" ? 3 : 4);
  if (argc < positional) return Usage();
  std::map<std::string, std::string> options;
  if (!ReadOptions(argc, argv, positional, options)) return Usage();
  const std::string logPath = Option(options, "log", folder.DefaultLog());
  const std::string libraryFolder = Option(options, "library", folder.Library());
  // Backups, traces and lock files of the driver stay beside its log.
  UseDriverEnvironment((fs::absolute(logPath).parent_path() / "env").string());

  try {
    if (command == "build") return BuildLibrary(folder, std::atoi(argv[3]));
    if (command == "check") return CheckLibrary(libraryFolder, logPath);
    if (command == "trials") {
      return RunKillTrials(folder, logPath, std::atoi(argv[3]), std::atoi(argv[4]), std::strtoull(argv[5], nullptr, 10));
    }
    if (command == "recovery-trials") {
      return RunRecoveryTrials(folder, logPath, std::atoi(argv[3]), std::atoi(argv[4]),
                               std::strtoull(argv[5], nullptr, 10));
    }
    if (command == "session" || command == "fill") {
      const std::uint64_t seed = std::strtoull(argv[3], nullptr, 10);
      CCrashLog log(logPath);
      const bool fill = command == "fill";
      CSessionDriver driver(libraryFolder, folder, seed,
                            log, fill ? CSessionDriver::Mode::kFill : CSessionDriver::Mode::kKill);
      if (!driver.Start()) return 1;
      // The driver script times its kill from here: loading the program's
      // libraries takes longer than most kill delays.
      std::cout << "ready" << std::endl;
      const std::string failAfter = Option(options, "fail-after", "");
      if (!failAfter.empty()) FailFileOperationsAfter(std::atoll(failAfter.c_str()));
      const int result = driver.Run(std::atoi(Option(options, "transactions", "0").c_str()));
      std::cout << "transactions done" << (failAfter.empty() ? "" : ", file operations " +
                                                                         std::to_string(CountedFileOperations()))
                << std::endl;
      // Ends as a killed program would: nothing is saved on the way out.
      std::cout.flush();
      ::_exit(result);
    }
  } catch (const std::exception& error) {
    std::cerr << command << ": " << error.what() << "\n";
    return 1;
  }
  return Usage();
}
