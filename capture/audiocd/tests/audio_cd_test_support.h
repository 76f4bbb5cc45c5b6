#pragma once
// The audio CD tests' host (settings in memory, the files added, the
// messages and broadcasts seen, an injected date and free space) and a
// drive list over disc images the test writes.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "capture/audiocd/audio_cd_host.h"
#include "capture/base/optical_drive_list.h"
#include "components/optical/cdio_burn_engine.h"
#include "components/optical/optical_drive_table.h"
#include "components/optical/tests/test_cd_image.h"
#include "platform/win/drive_model.h"
#include "platform/win/message_box.h"
#include "skin/pages/progress_window.h"
#include "testing/test_support.h"

namespace audiocd_test {

// A progress window whose user cancels while the file numbered
// `cancelOnFile` (from 1; never with 0) is ripped; `cancelled` tells.
// `onPosition`, when set, runs at each position with the number of the
// file being ripped (what a user does meanwhile).
class TestProgressWindow : public CProgressWindow {
 public:
  TestProgressWindow(HWND owner, int cancelOnFile, std::vector<std::string>* captions,
                     std::vector<DWORD>* positions, std::atomic<bool>* cancelled,
                     std::function<void(int)> onPosition = {})
      : CProgressWindow(owner),
        m_cancelOnFile(cancelOnFile),
        m_captions(captions),
        m_positions(positions),
        m_cancelled(cancelled),
        m_onPosition(std::move(onPosition)) {}
  BOOL SetPos(DWORD current, DWORD total) override {
    CProgressWindow::SetPos(current, total);
    m_positions->push_back(total == 0 ? 0 : current * 100 / total);
    if (m_onPosition) m_onPosition(static_cast<int>(m_captions->size()));
    if (m_cancelOnFile > 0 && static_cast<int>(m_captions->size()) == m_cancelOnFile) {
      *m_cancelled = true;
      return FALSE;
    }
    return TRUE;
  }
  BOOL Reset(std::string_view caption) override {
    m_captions->emplace_back(caption);
    return CProgressWindow::Reset(caption);
  }

 private:
  int m_cancelOnFile;
  std::vector<std::string>* m_captions;
  std::vector<DWORD>* m_positions;
  std::atomic<bool>* m_cancelled;
  std::function<void(int)> m_onPosition;
};

class TestAudioCdHost : public IAudioCdHost {
 public:
  AudioCdSettings settings;
  std::vector<std::string> added;
  std::vector<std::pair<WPARAM, DEV_BROADCAST_VOLUME>> broadcasts;
  AudioCdDate date{2024, 3, 5};
  std::int64_t freeKb = -1;  // -1: the file system's
  int cancelOnFile = 0;
  std::atomic<bool> cancelled{false};
  // Runs at each position of a rip's progress with the file's number.
  std::function<void(int)> onRipPosition;
  std::vector<std::string> captions;
  std::vector<DWORD> positions;
  std::string chosenFolder;
  unsigned driveType = 3;
  int leftShown = 0;
  bool master = false;

  AudioCdSettings ReadSettings() override { return settings; }
  void WriteSettings(const AudioCdSettings& s) override { settings = s; }
  bool AddMedia(const std::string& path) override {
    added.push_back(path);
    return true;
  }
  bool showsLeftPane = true;
  bool ShowLeftPane() override {
    ++leftShown;
    return showsLeftPane;
  }
  bool UsesMasterVolume() override { return master; }
  void BroadcastDeviceChange(WPARAM event, const DEV_BROADCAST_VOLUME& volume) override {
    broadcasts.emplace_back(event, volume);
  }
  AudioCdDate LocalDate() override { return date; }
  std::int64_t FreeKilobytes(const std::string& folder) override {
    return freeKb >= 0 ? freeKb : IAudioCdHost::FreeKilobytes(folder);
  }
  unsigned DriveType(const std::string&) override { return driveType; }
  std::unique_ptr<CProgressWindow> MakeProgressWindow(HWND owner) override {
    return std::make_unique<TestProgressWindow>(owner, cancelOnFile, &captions, &positions, &cancelled,
                                                onRipPosition);
  }
  bool ChooseFolder(HWND, const std::string&, const std::string&, std::string* folder) override {
    if (chosenFolder.empty()) return false;
    *folder = chosenFolder;
    return true;
  }
};

// The message boxes shown while it lives (answered with OK).
class MessageLog {
 public:
  MessageLog() {
    m_old = SetMessageBoxHandler([this](HWND, const std::string& text, const std::string&, UINT) {
      texts.push_back(text);
      return IDOK;
    });
  }
  ~MessageLog() { SetMessageBoxHandler(m_old); }
  std::vector<std::string> texts;

 private:
  MessageBoxHandler m_old;
};

// Disc images registered as drives of one drive list.
struct ImageDrives {
  std::shared_ptr<COpticalDriveTable> table = std::make_shared<COpticalDriveTable>();
  CCdioBurnEngine* engine = nullptr;
  std::unique_ptr<COpticalDriveList> list;
  std::vector<std::filesystem::path> cues;
  std::vector<cd_test::Disc> discs;

  // Registers the disc; its letter.
  int Add(const cd_test::Disc& disc) {
    const std::filesystem::path cue = cd_test::WriteImage(corvala::testing::MakeTempDir("cd"), "disc", disc);
    return AddImage(cue, disc);
  }
  int AddImage(const std::filesystem::path& cue, const cd_test::Disc& disc) {
    const CDriveModel model(corvala::testing::WriteTempFile("mounts_cd", "/dev/sda1 / ext4 rw 0 0\n").string(),
                            "/nonexistent");
    const int letter = table->RegisterImage(model, cue.string());
    cues.push_back(cue);
    discs.push_back(disc);
    if (!list) {
      list = std::make_unique<COpticalDriveList>(
          [this] {
            auto made = std::make_unique<CCdioBurnEngine>(table);
            engine = made.get();
            return made;
          },
          [this](const std::string& root) { return engine->VolumeLabel(root[0]); });
    }
    list->Refresh();
    return letter;
  }
  // Makes the drive of `letter` the list's current one.
  void Select(int letter) {
    for (std::size_t i = 0; i < list->Entries().size(); ++i) {
      if (list->Entries()[i].letter == letter) list->SetCurrent(static_cast<int>(i));
    }
  }
};

}  // namespace audiocd_test
