#pragma once
// Steps of the tests that burn through the real engine onto a pseudo-drive:
// a disc put in and selected, and the wait for the engine's write to end;
// and the fixture of the disc documents' burn jobs.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "burning/jobs/burn_device_manager.h"
#include "burning/jobs/burn_manager.h"
#include "burning/project/burn_project.h"
#include "components/burnengine/tallyra.h"
#include "components/burnengine/tallyra_engine.h"
#include "platform/com/server.h"
#include "testing/server_module.h"
#include "testing/test_support.h"

namespace pseudo_drive_steps {

// Puts `disc` (made blank when missing) into the pseudo-drive the recorder
// list file `list` names as `spec` and selects it.
inline void InsertDisc(CBurnManager& manager, const std::filesystem::path& list, const std::string& spec,
                       const std::filesystem::path& disc) {
  if (!std::filesystem::exists(disc)) std::ofstream(disc).close();
  std::ofstream(list) << spec << "=" << disc.string() << "\n";
  CBurnDeviceManager* devices = manager.GetDevices();
  ASSERT_EQ(devices->EnumRecorders(0), S_OK);
  for (int i = 1; i < devices->GetRecorderCount(); ++i) {
    RecorderRecord record{};
    devices->GetRecorderInfo(i, &record);
    if (TallyraLetter(record.key) == 'Z') {
      if (devices->GetCurrentRecorder() != i) devices->SelectRecorder(i);
      return;
    }
  }
  FAIL() << "no pseudo-drive";
}

// Polls the engine's status until the write ends (bounded); its last state.
inline std::uint32_t WaitWrite(CBurnManager& manager) {
  ITallyra* engine = nullptr;
  if (FAILED(manager.GetDevices()->GetEngine(&engine))) return 0;
  TallyraStatus status{};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  do {
    engine->GetStatus(&status);
    if ((status.state & kTallyraRunning) == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < deadline);
  engine->Release();
  return status.state;
}

// A burn manager with the real engine over a recorder list file (empty at
// first) and a task project of `kind`, whose document is made by `maker`
// with the writer server `module` registered.
class CDocumentJobFixture : public ::testing::Test {
 protected:
  CDocumentJobFixture(const char* module, int kind, ProjectDocumentMaker maker, const char* folder)
      : m_module(module), m_kind(kind), m_maker(maker), m_folder(folder) {}

  void SetUp() override {
    ASSERT_NE(LoadRegisteredServer(m_module), nullptr);
    SetDocumentMaker(m_kind, m_maker);
    RegisterTallyraClass();
    dir = corvala::testing::MakeTempDir(m_folder);
    list = dir / "recorders.txt";
    std::ofstream(list).close();
    ::setenv("CORVALA_EXTRA_RECORDERS", ("@" + list.string()).c_str(), 1);
    manager.CreateMembers();
    std::filesystem::create_directories(dir / "work");
    manager.GetOptions()->SetWorkFolder((dir / "work").string());
    manager.NewTaskProject(m_kind);
  }
  void TearDown() override {
    SetDocumentMaker(m_kind, nullptr);
    ::unsetenv("CORVALA_EXTRA_RECORDERS");
  }

  void InsertDisc(const std::filesystem::path& disc) {
    pseudo_drive_steps::InsertDisc(manager, list, "CD-R:20000", disc);
  }
  std::uint32_t WaitWrite() { return pseudo_drive_steps::WaitWrite(manager); }

  std::filesystem::path dir;
  std::filesystem::path list;
  CBurnManager manager;

 private:
  const char* m_module;
  int m_kind;
  ProjectDocumentMaker m_maker;
  const char* m_folder;
};

}  // namespace pseudo_drive_steps
