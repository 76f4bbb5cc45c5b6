// The shared main of every test binary. Before any test runs it points HOME,
// the XDG folders and TMPDIR at a fresh private folder, so no test ever sees
// or touches the real user's files; the folder is removed at exit.
//
// A test binary started as a child by a test inherits the parent's folder
// (CORVALA_TEST_ROOT is set) so that parent and child share one "user".

#include <gtest/gtest.h>
#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "testing/test_support.h"

namespace fs = std::filesystem;

namespace corvala::testing {
namespace {
fs::path g_root;
bool g_owns_root = false;

void SetupPrivateHome() {
  if (const char* inherited = std::getenv("CORVALA_TEST_ROOT"); inherited && *inherited) {
    g_root = inherited;
  } else {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/corvala-test-XXXXXX";
    if (!mkdtemp(pattern.data())) {
      perror("mkdtemp");
      std::exit(2);
    }
    g_root = pattern;
    g_owns_root = true;
    setenv("CORVALA_TEST_ROOT", g_root.c_str(), 1);
  }
  const std::pair<const char*, const char*> folders[] = {
      {"HOME", "home"},          {"XDG_DATA_HOME", "home/.local/share"},
      {"XDG_CONFIG_HOME", "home/.config"}, {"XDG_CACHE_HOME", "home/.cache"},
      {"XDG_RUNTIME_DIR", "run"}, {"TMPDIR", "tmp"},
  };
  for (const auto& [var, sub] : folders) {
    fs::path dir = g_root / sub;
    fs::create_directories(dir);
    setenv(var, dir.c_str(), 1);
  }
  fs::permissions(g_root / "run", fs::perms::owner_all, fs::perm_options::replace);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

// GoogleTest skips every test of a suite whose SetUpTestSuite failed and
// prints them as "[  SKIPPED ]", which CTest takes for a deliberate skip:
// a fixture that cannot load its module would pass unseen. This printer
// stands in front of the default one and reports those tests as failures.
class CSuiteSetUpFailurePrinter : public ::testing::TestEventListener {
 public:
  explicit CSuiteSetUpFailurePrinter(::testing::TestEventListener* inner) : m_inner(inner) {}
  ~CSuiteSetUpFailurePrinter() override { delete m_inner; }

  bool Failed() const { return m_failed; }

  void OnTestProgramStart(const ::testing::UnitTest& u) override { m_inner->OnTestProgramStart(u); }
  void OnTestIterationStart(const ::testing::UnitTest& u, int i) override { m_inner->OnTestIterationStart(u, i); }
  void OnEnvironmentsSetUpStart(const ::testing::UnitTest& u) override { m_inner->OnEnvironmentsSetUpStart(u); }
  void OnEnvironmentsSetUpEnd(const ::testing::UnitTest& u) override { m_inner->OnEnvironmentsSetUpEnd(u); }
  void OnTestSuiteStart(const ::testing::TestSuite& s) override { m_inner->OnTestSuiteStart(s); }
  void OnTestStart(const ::testing::TestInfo& t) override { m_inner->OnTestStart(t); }
  void OnTestPartResult(const ::testing::TestPartResult& r) override { m_inner->OnTestPartResult(r); }
  void OnTestEnd(const ::testing::TestInfo& t) override {
    const ::testing::TestSuite* suite = ::testing::UnitTest::GetInstance()->current_test_suite();
    if (t.result()->Skipped() && suite && suite->ad_hoc_test_result().Failed()) {
      m_failed = true;
      std::printf("[  FAILED  ] %s.%s (its suite's set-up failed)\n", t.test_suite_name(), t.name());
      std::fflush(stdout);
      return;
    }
    m_inner->OnTestEnd(t);
  }
  void OnTestSuiteEnd(const ::testing::TestSuite& s) override { m_inner->OnTestSuiteEnd(s); }
  void OnEnvironmentsTearDownStart(const ::testing::UnitTest& u) override { m_inner->OnEnvironmentsTearDownStart(u); }
  void OnEnvironmentsTearDownEnd(const ::testing::UnitTest& u) override { m_inner->OnEnvironmentsTearDownEnd(u); }
  void OnTestIterationEnd(const ::testing::UnitTest& u, int i) override {
    // The default summary lists those tests under "[  SKIPPED ]" again.
    if (m_failed) {
      std::printf("[  FAILED  ] a suite's set-up failed: its tests did not run\n");
      std::fflush(stdout);
      return;
    }
    m_inner->OnTestIterationEnd(u, i);
  }
  void OnTestProgramEnd(const ::testing::UnitTest& u) override { m_inner->OnTestProgramEnd(u); }

 private:
  ::testing::TestEventListener* m_inner;
  bool m_failed = false;
};

void RemovePrivateHome() {
  if (!g_owns_root) return;
  std::error_code ec;
  fs::remove_all(g_root, ec);
}
}  // namespace

const fs::path& TestRoot() { return g_root; }

}  // namespace corvala::testing

int main(int argc, char** argv) {
  corvala::testing::SetupPrivateHome();
  std::atexit(corvala::testing::RemovePrivateHome);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
  corvala::testing::CSuiteSetUpFailurePrinter* printer = nullptr;
  if (::testing::TestEventListener* inner = listeners.Release(listeners.default_result_printer())) {
    printer = new corvala::testing::CSuiteSetUpFailurePrinter(inner);
    listeners.Append(printer);
  }
  const int result = RUN_ALL_TESTS();
  return printer && printer->Failed() ? 1 : result;
}
