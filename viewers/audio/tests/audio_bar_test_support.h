#pragma once
// What the music bar tests share: the packed default skin and the
// program's texts, a real library in the private test folder holding music
// made by ffmpeg, a recording host and main window, and a stand-in for the
// media pane that answers the bar's requests for the next or previous
// piece as the library view does (it opens the neighbour with the hold
// flag).

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "components/media/tests/media_test_files.h"
#include "idl/messages.h"
#include "library/media_library.h"
#include "library/tests/add_test_support.h"
#include "platform/ui/window/window.h"
#include "resources/strings/string_table.h"
#include "skin/package/wui_package.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/skin_resources.h"
#include "testing/build_paths.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "viewers/audio/audio_bar_wnd.h"

namespace audio_bar_test {

inline void UseDefaultSkin() {
  SetSkinFolder(CORVALA_UI_DIR);
  FlushWuiPackageCache();
  SetSkinTextLoader(&LoadResStringInto);
  InstallGraphButtonMakers();
}

inline LPARAM AppCommand(int command) { return static_cast<LPARAM>(static_cast<std::uint32_t>(command) << 16); }

// A window that records the messages the bar sends to the main window.
class RecordingMainWindow : public CWindow {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_LIBRARY_UPDATED) updated.push_back(static_cast<std::int32_t>(wParam));
    return CWindow::WindowProc(message, wParam, lParam);
  }
  std::vector<std::int32_t> updated;
};

// The media pane as the bar sees it: its requests are recorded, and with
// `ids` set the pane moves through them (wrapping) and opens the neighbour
// with the hold flag.
class FakeMediaPane : public CWindow {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message != WM_AUDIO_PREVIEW_NEXT) return CWindow::WindowProc(message, wParam, lParam);
    const int which = static_cast<int>(static_cast<std::intptr_t>(wParam));
    requests.push_back(which);
    if (bar != nullptr && !ids.empty()) {
      const int count = static_cast<int>(ids.size());
      current = which >= 0 ? (current + 1) % count : (current + count - 1) % count;
      bar->Open(ids[static_cast<std::size_t>(current)], current, 1);
    }
    return 0;
  }
  std::vector<int> requests;
  CAudioBarWnd* bar = nullptr;
  std::vector<std::int32_t> ids;
  int current = 0;
};

class FakeBarHost : public IAudioBarHost {
 public:
  CMediaLibrary* GetMediaLibrary() override { return library; }
  CWindow* GetMainWindow() override { return main; }
  std::int32_t GetFirstValidSelectedId() override { return selected; }
  bool UsesMasterVolume() override { return master; }

  CMediaLibrary* library = nullptr;
  CWindow* main = nullptr;
  std::int32_t selected = -1;
  bool master = false;
};

// A library with music files made by ffmpeg.
class MusicLibrary {
 public:
  MusicLibrary() : m_library(m_folder.Make()) {}
  CMediaLibrary* Get() const { return m_library.get(); }

  // A 1 kHz tone of `seconds` (stereo, 48 kHz: the private sound server's
  // rate) in the format the name's extension says, added to the library.
  std::int32_t AddTone(const std::string& name, double seconds, const std::string& options = "") {
    const std::string made = corvala::testing::MakeTestMedia(
        name, "-f lavfi -i sine=frequency=1000:sample_rate=48000:duration=" + std::to_string(seconds) +
                  " -ac 2 " + options);
    if (made.empty() || !m_library) return -1;
    const std::string path = m_folder.Media(name);
    std::error_code error;
    std::filesystem::copy_file(made, path, std::filesystem::copy_options::overwrite_existing, error);
    if (error) return -1;
    CMediaLibrary::CAddMediaArgs args;
    args.path = path;
    m_library->BeginAddBatch(nullptr, nullptr, nullptr, 1);
    const int added = m_library->AddMedia(args);
    m_library->EndAddBatch();
    return added;
  }

  std::string PathOf(std::int32_t id) const {
    const std::string* path = m_library ? m_library->GetMediaPath(id) : nullptr;
    return path != nullptr ? *path : std::string();
  }

 private:
  corvala::testing::CLibraryFolder m_folder;
  std::unique_ptr<CMediaLibrary> m_library;
};

}  // namespace audio_bar_test
