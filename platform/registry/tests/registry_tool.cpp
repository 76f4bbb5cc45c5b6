// A second process for the registry tests:
//
//   platform_registry_tool set-sz <hive> <key> <name> <text>
//   platform_registry_tool set-dword <hive> <key> <name> <number>
//   platform_registry_tool expect-sz <hive> <key> <name> <text>
//   platform_registry_tool expect-dword <hive> <key> <name> <number>
//   platform_registry_tool fill <hive> <key> <prefix> <count> [<barrier folder> <parties>]
//
// <hive> is HKCU, HKLM or HKCR. In every text argument \n, \xHH and a doubled
// backslash are escapes; any other backslash stands for itself.
// fill sets the DWORD values <prefix><i> = i for i below count, one call
// each; with a barrier it first waits (at most 30 s) until <parties>
// processes have arrived. Exit status 0 on success, 1 on a failed check or
// call, 2 on bad usage.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

#include "platform/registry/registry.h"

namespace {

namespace fs = std::filesystem;
using corvala::registry::ReadDword;
using corvala::registry::ReadString;
using corvala::registry::WriteDword;
using corvala::registry::WriteString;

HKEY HiveOf(const std::string& name) {
  if (name == "HKCU") return HKEY_CURRENT_USER;
  if (name == "HKLM") return HKEY_LOCAL_MACHINE;
  if (name == "HKCR") return HKEY_CLASSES_ROOT;
  return nullptr;
}

std::string Unescape(const std::string& in) {
  std::string out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    const std::string_view rest = std::string_view(in).substr(i);
    if (rest.substr(0, 2) == "\\n") {
      out += '\n';
      i += 1;
    } else if (rest.substr(0, 2) == "\\\\") {
      out += '\\';
      i += 1;
    } else if (rest.size() >= 4 && rest.substr(0, 2) == "\\x") {
      out += static_cast<char>(std::stoi(std::string(rest.substr(2, 2)), nullptr, 16));
      i += 3;
    } else {
      out += in[i];
    }
  }
  return out;
}

void WaitAtBarrier(const fs::path& folder, const std::string& me, int parties) {
  std::ofstream(folder / me).put('x');
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    int arrived = 0;
    std::error_code error;
    for (auto it = fs::directory_iterator(folder, error); !error && it != fs::directory_iterator(); it.increment(error))
      ++arrived;
    if (arrived >= parties) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

int Run(int argc, char** argv) {
  if (argc < 5) return 2;
  const std::string command = argv[1];
  const HKEY hive = HiveOf(argv[2]);
  const std::string key = Unescape(argv[3]);
  const std::string name = Unescape(argv[4]);
  if (!hive) return 2;
  if (command == "fill" && (argc == 6 || argc == 8)) {
    const int count = std::atoi(argv[5]);
    if (argc == 8) WaitAtBarrier(argv[6], name, std::atoi(argv[7]));
    for (int i = 0; i < count; ++i) {
      const std::string valueName = name + std::to_string(i);
      if (WriteDword(hive, key.c_str(), valueName.c_str(), static_cast<DWORD>(i)) != ERROR_SUCCESS) {
        std::fprintf(stderr, "registry_tool: cannot write %s\n", valueName.c_str());
        return 1;
      }
    }
    return 0;
  }
  if (argc != 6) return 2;
  const std::string text = Unescape(argv[5]);
  if (command == "set-sz") return WriteString(hive, key.c_str(), name.c_str(), text) == ERROR_SUCCESS ? 0 : 1;
  if (command == "set-dword")
    return WriteDword(hive, key.c_str(), name.c_str(), static_cast<DWORD>(std::stoul(text))) == ERROR_SUCCESS ? 0 : 1;
  if (command == "expect-sz") {
    const auto found = ReadString(hive, key.c_str(), name.c_str());
    if (found == text) return 0;
    std::fprintf(stderr, "registry_tool: %s is %s\n", name.c_str(), found ? found->c_str() : "(missing)");
    return 1;
  }
  if (command == "expect-dword") {
    const auto found = ReadDword(hive, key.c_str(), name.c_str());
    if (found == static_cast<DWORD>(std::stoul(text))) return 0;
    std::fprintf(stderr, "registry_tool: %s is %s\n", name.c_str(), found ? std::to_string(*found).c_str() : "(missing)");
    return 1;
  }
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "registry_tool: %s\n", error.what());
    return 2;
  }
}
