#pragma once
// The private print server for a whole test binary: libcups keeps the
// server it first reads, so the server starts (with two file queues,
// "corvala_one" and "corvala_two", the second the default) before any test
// lists printers. Tests that need it skip with the reason when it could not
// run.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "testing/ui/private_cups.h"

class PrivateCupsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    m_cups = std::make_unique<corvala::testing::PrivateCups>();
    m_running = m_cups->Start(&m_why) && m_cups->AddQueue("corvala_one", false) &&
                m_cups->AddQueue("corvala_two", true);
    if (!m_running && m_why.empty()) m_why = "the queues could not be added";
  }
  void TearDown() override { m_cups.reset(); }
  bool Running() const { return m_running; }
  const std::string& Why() const { return m_why; }
  corvala::testing::PrivateCups& Cups() { return *m_cups; }

  static PrivateCupsEnvironment* Get() {
    static PrivateCupsEnvironment* const instance = [] {
      auto* environment = new PrivateCupsEnvironment;
      ::testing::AddGlobalTestEnvironment(environment);
      return environment;
    }();
    return instance;
  }

 private:
  std::unique_ptr<corvala::testing::PrivateCups> m_cups;
  bool m_running = false;
  std::string m_why;
};

// Registers the environment when the binary starts.
inline PrivateCupsEnvironment* const kPrivateCupsEnvironment = PrivateCupsEnvironment::Get();
