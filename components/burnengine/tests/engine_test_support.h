#pragma once
// What the engine tests share: a temporary folder with HOME pointed at it,
// the engine made by class id, files and tools, and waiting for a run's end.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "components/burnengine/tallyra.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"

namespace burntest {

inline std::string RunTool(const std::string& command) {
  std::string output;
  if (std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, got);
    ::pclose(pipe);
  }
  return output;
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A file of a test tree: its path on the disc, its source and its bytes.
struct TreeFile {
  std::string discPath;
  std::string source;
  std::string bytes;
};

// Files that reach past Joliet's limits: a path of more than 240 characters
// below four folders of 60-character names, and a name of 90 characters
// (Joliet's own limit is 64). Their sources are made under `dir`.
inline std::vector<TreeFile> MakeDeepFiles(const std::filesystem::path& dir) {
  std::string deep = "/Holiday/deep";
  for (char level = 'a'; level < 'e'; ++level) deep += "/" + std::string(1, level) + std::string(59, 'x');
  std::vector<TreeFile> files = {
      {deep + "/deepfile.txt", (dir / "deep/deepfile.txt").string(), "deep down\n"},
      {"/Holiday/" + std::string(86, 'n') + ".txt", (dir / "deep/longname.txt").string(), std::string(3000, 'l')}};
  for (const TreeFile& file : files) WriteFile(file.source, file.bytes);
  return files;
}

// The paths of the image's Joliet tree as isoinfo lists them, one a line,
// without the ";1" version that libisofs gives file names.
inline std::string JolietListing(const std::string& image) {
  std::string listing = RunTool("isoinfo -J -f -i '" + image + "'");
  for (std::size_t at = 0; (at = listing.find(";1\n", at)) != std::string::npos;) listing.erase(at, 2);
  return listing;
}

// The file at `discPath` of the image read back through its Joliet tree
// (named with its version where it has one).
inline std::string JolietFileBytes(const std::string& image, const std::string& discPath) {
  const std::string bytes = RunTool("isoinfo -J -i '" + image + "' -x '" + discPath + ";1'");
  return bytes.empty() ? RunTool("isoinfo -J -i '" + image + "' -x '" + discPath + "'") : bytes;
}

// Polls the engine until its run is no longer busy (bounded); the last status.
inline TallyraStatus WaitDone(ITallyra* engine, std::chrono::seconds bound = std::chrono::seconds(120)) {
  TallyraStatus status{};
  const auto deadline = std::chrono::steady_clock::now() + bound;
  do {
    engine->GetStatus(&status);
    if ((status.state & kTallyraRunning) == 0) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (std::chrono::steady_clock::now() < deadline);
  return status;
}

class EngineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = std::filesystem::temp_directory_path() /
            ("corvala-burn-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir);
    ::setenv("HOME", m_dir.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (m_dir / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (m_dir / "config").c_str(), 1);
    ::unsetenv("CORVALA_EXTRA_RECORDERS");
    RegisterTallyraClass();
  }
  void TearDown() override {
    if (m_engine != nullptr) m_engine->Release();
    m_engine = nullptr;
    ::unsetenv("CORVALA_EXTRA_RECORDERS");
    if (const char* keep = std::getenv("CORVALA_KEEP_TEST_FILES")) {
      std::filesystem::copy(m_dir, keep, std::filesystem::copy_options::recursive);
    }
    std::filesystem::remove_all(m_dir);
  }
  // Makes and initialises the engine with the pseudo-drives of `recorders`.
  void MakeEngine(const std::string& recorders) {
    if (!recorders.empty()) ::setenv("CORVALA_EXTRA_RECORDERS", recorders.c_str(), 1);
    ASSERT_EQ(CobindCoCreateInstance(CLSID_Tallyra, nullptr, 0x17, IID_OF<ITallyra>(),
                                     reinterpret_cast<void**>(&m_engine)),
              S_OK);
    ASSERT_EQ(m_engine->Init(), S_OK);
  }
  std::filesystem::path m_dir;
  ITallyra* m_engine = nullptr;
};

}  // namespace burntest
