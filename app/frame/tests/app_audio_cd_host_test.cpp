// The audio CD window's host over the application: the settings read and
// written back (ShowRipUI kept by the saved profile, the rip format kept in
// memory), the eject's broadcasts through the system events, and files
// that cannot be added without a library.

#include "app/frame/app_audio_cd_host.h"

#include <gtest/gtest.h>

#include "app/app_settings.h"
#include "platform/session/system_events.h"
#include "platform/session/tests/recording_receiver.h"
#include "testing/test_support.h"

namespace {

TEST(AppAudioCdHostTest, SettingsBroadcastsAndLibrary) {
  const std::string data = corvala::testing::MakeTempDir("audio_cd_host").string();
  CAppSettings settings(data);
  settings.CaptureAudioPath = data + "/Audio";
  settings.ShowRipUI = 1;
  settings.ReadFromCDDB = 0;
  CSystemEvents events;
  CRecordingReceiver receiver;
  events.SetReceiver(&receiver);
  int leftShown = 0;
  CAppAudioCdHost::Links links;
  links.settings = &settings;
  links.events = &events;
  links.showLeftPane = [&] { ++leftShown; };
  CAppAudioCdHost host(links);

  AudioCdSettings read = host.ReadSettings();
  EXPECT_EQ(read.captureAudioPath, data + "/Audio");
  EXPECT_EQ(read.showRipUI, 1);
  EXPECT_EQ(read.readFromCddb, 0);
  EXPECT_EQ(read.ripFormat, kRipFormatMp3);
  read.showRipUI = 0;
  read.ripFormat = kRipFormatWav;
  host.WriteSettings(read);
  EXPECT_EQ(host.ReadSettings().ripFormat, kRipFormatWav);
  EXPECT_EQ(settings.ShowRipUI, 0);
  CAppSettings again(data);
  again.Load();
  EXPECT_EQ(again.ShowRipUI, 0);

  DEV_BROADCAST_VOLUME volume;
  volume.dbcv_unitmask = 1u << ('E' - 'A');
  volume.dbcv_flags = DBTF_MEDIA;
  host.BroadcastDeviceChange(0x8003, volume);
  host.BroadcastDeviceChange(DBT_DEVICEREMOVECOMPLETE, volume);
  const std::vector<RecordedEvent> changes = receiver.Of(WM_DEVICECHANGE);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].wParam, 0x8003u);
  EXPECT_EQ(changes[1].wParam, DBT_DEVICEREMOVECOMPLETE);
  ASSERT_TRUE(changes[1].hasVolume);
  EXPECT_EQ(changes[1].volume.dbcv_unitmask, 1u << ('E' - 'A'));
  EXPECT_EQ(changes[1].volume.dbcv_flags, DBTF_MEDIA);

  EXPECT_TRUE(host.ShowLeftPane());
  EXPECT_EQ(leftShown, 1);
  EXPECT_FALSE(CAppAudioCdHost(CAppAudioCdHost::Links{}).ShowLeftPane());
  EXPECT_FALSE(host.AddMedia(data + "/Audio/a.wav"));  // no library
  EXPECT_EQ(host.GetMainWindow(), nullptr);
  events.SetReceiver(nullptr);
}

}  // namespace
