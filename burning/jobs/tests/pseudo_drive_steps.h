#pragma once
// Steps of the tests that burn through the real engine onto a pseudo-drive:
// a disc put in and selected, and the wait for the engine's write to end.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "burning/jobs/burn_device_manager.h"
#include "burning/jobs/burn_manager.h"
#include "components/burnengine/tallyra_engine.h"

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

}  // namespace pseudo_drive_steps
