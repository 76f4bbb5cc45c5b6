#pragma once
// CAppAudioCdHost: what the audio CD window asks of the program, over the
// application's settings (General: ReadFromCDDB; Path: CaptureAudioPath
// and ShowRipUI, saved when the rip dialog changes them; the rip format
// kept in memory), the media library (a ripped file is imported at once),
// the main window, the module's left pane and the system events (the
// eject's WM_DEVICECHANGE reaches the program's own frame through
// CSystemEvents::Inject).
//
// UI thread only.

#include <functional>

#include "capture/audiocd/audio_cd_host.h"

class CAppSettings;
class CMediaLibrary;
class CSystemEvents;

class CAppAudioCdHost : public IAudioCdHost {
 public:
  struct Links {
    CAppSettings* settings = nullptr;
    std::function<CMediaLibrary*()> library;
    std::function<HWND()> mainWindow;
    CSystemEvents* events = nullptr;
    std::function<void()> showLeftPane;  // empty: the window's parent is asked
    bool masterVolume = false;
  };
  explicit CAppAudioCdHost(Links links) : m_links(std::move(links)) {}

  AudioCdSettings ReadSettings() override;
  void WriteSettings(const AudioCdSettings& settings) override;
  bool AddMedia(const std::string& path) override;
  HWND GetMainWindow() override;
  bool ShowLeftPane() override;
  void BroadcastDeviceChange(WPARAM event, const DEV_BROADCAST_VOLUME& volume) override;
  bool UsesMasterVolume() override { return m_links.masterVolume; }

 private:
  Links m_links;
  int m_ripFormat = kRipFormatMp3;
};
