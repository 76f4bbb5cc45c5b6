#pragma once
// Shared pieces of the slide-show tests: a library of small JPEG pictures
// with a video clip made by ffmpeg, a document and an id whose path is
// gone; headless player services (the player's own fake window and clock,
// no sound); tones made by ffmpeg.

#include <gtest/gtest.h>

#include <QColor>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "library/media_library.h"
#include "library/storage/media_file_info.h"
#include "library/storage/media_kind.h"
#include "library/storage/media_table.h"
#include "library/tree/media_tree.h"
#include "playback/player/media_player.h"
#include "playback/player/player_services.h"
#include "playback/player/server_sound_output.h"
#include "playback/player/tests/player_fakes.h"
#include "testing/test_support.h"
#include "viewers/picture/tests/viewer_test_support.h"

namespace slideshow_test {

// Runs a shell command; true on success.
inline bool RunCommand(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// A 1500 ms MPEG-2 program stream of a moving pattern.
inline bool MakeVideoClip(const std::string& path, double seconds = 1.5) {
  return RunCommand("ffmpeg -nostdin -y -f lavfi -i testsrc=size=320x240:rate=25 -t " + std::to_string(seconds) +
                    " -c:v mpeg2video -b:v 2M -f vob '" + path + "'");
}

// A library of pictures (and optionally other media) in the private test
// folder.
class ShowLibrary {
 public:
  // A picture; its media id.
  std::int32_t AddPicture(const std::string& name, QColor colour = QColor(200, 30, 30)) {
    return m_pictures.Add(name, 64, 48, colour);
  }
  // A media record of the kind with its length (the file need not exist).
  std::int32_t AddRecord(const std::string& path, int kind, int lengthMs) {
    CMediaFileInfo info(path);
    info.m_width = 320;
    info.m_height = 240;
    info.m_length = lengthMs;
    info.m_duration = lengthMs;
    CMediaLibrary* library = m_pictures.Get();
    const int index = library->GetMediaTable()->AddRecord(kind, info, nullptr);
    library->GetMediaTree()->Rebuild();
    library->SetModified();
    return index;
  }
  // A picture file written by the caller; its media id.
  std::int32_t AddPictureFile(const std::string& path, int width, int height) {
    return m_pictures.AddFile(path, width, height);
  }
  std::int32_t AddVideo(const std::string& name, int lengthMs = 1500) {
    const std::string path = m_pictures.MediaPath(name);
    if (!MakeVideoClip(path, lengthMs / 1000.0)) return -1;
    return AddRecord(path, kMediaKindVideo, lengthMs);
  }
  std::int32_t AddDocument(const std::string& name) {
    const std::string path = m_pictures.MediaPath(name);
    FILE* file = std::fopen(path.c_str(), "w");
    if (file != nullptr) {
      std::fputs("text", file);
      std::fclose(file);
    }
    return AddRecord(path, kMediaKindDocument, 0);
  }
  // A picture file already written; its media id.
  CMediaLibrary* Get() const { return m_pictures.Get(); }
  std::string MediaPath(const std::string& name) const { return m_pictures.MediaPath(name); }

 private:
  viewer_test::PictureLibrary m_pictures;
};

// Player services without a screen or sound: the player's fake window and
// either the monotonic clock (real-time pacing) or a virtual clock (the show
// runs as fast as it renders).
inline PlayerServices HeadlessServices(bool virtualClock, std::shared_ptr<player_test::FakeWindow>* window = nullptr) {
  PlayerServices services;
  auto fake = std::make_shared<player_test::FakeWindow>();
  fake->clientWidth = 800;
  fake->clientHeight = 600;
  if (window != nullptr) *window = fake;
  services.window = fake;
  if (virtualClock) {
    services.clock = std::make_shared<player_test::FakeClock>();
  } else {
    services.clock = std::make_shared<CMonotonicClock>();
  }
  return services;
}

inline std::unique_ptr<CMediaPlayer> HeadlessPlayer(CTimelineElement* engine, bool virtualClock = false) {
  return std::make_unique<CMediaPlayer>(engine, 2, HeadlessServices(virtualClock));
}

}  // namespace slideshow_test
