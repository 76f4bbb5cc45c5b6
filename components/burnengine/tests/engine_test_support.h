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
