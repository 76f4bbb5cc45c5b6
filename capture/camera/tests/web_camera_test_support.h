/*
 * Stands in for the world around the camera window. The host fake answers the window's questions
 * from public fields and logs some of the calls, while the store fake plays a connected camera
 * that reports its files by window message. A test sets the fields first, lets the window act,
 * then reads the logs and lists. Library, viewer and store are bare pointers the host does not
 * own, so they must be alive whenever the window asks for them.
 */
#pragma once
// Shared pieces of the web camera tests: the packed default skin, the
// capture control and device enumerator over the pattern test devices, a
// recording host and a fake camera picture store.

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "capture/base/av_control_wrapper.h"
#include "capture/base/capture_settings.h"
#include "capture/camera/web_camera_wnd.h"
#include "components/capture/av_capture_control.h"
#include "components/capture/av_device_moniker.h"
#include "components/capture/av_devices.h"
#include "idl/messages.h"
#include "platform/ui/window/window.h"
#include "testing/test_support.h"
#include "viewers/picture/tests/viewer_test_support.h"

namespace camera_test {

// The capture control the wrapper makes: the program's own.
inline void UseRealCaptureControl() {
  // Replaces a factory that outlives the test, so the fixture takes it back in TearDown.
  SetAvControlFactory([](std::shared_ptr<IAvControl>* out) {
    *out = std::shared_ptr<IAvControl>(CreateAvCaptureControl());
    return S_OK;
  });
}

// The pictures of a camera: copies fixture JPEGs, tells the window of each
// (sent) and of the end (posted).
class FakePictureStore : public ICameraPictureStore {
 public:
  int OpenCurrentCamera() override { return static_cast<int>(files.size()); }
  void TransferPictures(HWND owner) override {
    // Counted before the switch is looked at, so a request that delivers nothing still shows.
    ++transfers;
    if (!transfer) return;
    for (std::size_t i = 0; i < files.size(); ++i) {
      // The record sits on the stack and travels as a pointer, which works because SendMessage
      // returns after the window has handled it. A posted message would arrive too late.
      DeviceFileNotify record;
      record.path = files[i];
      // With three files a flash disk sends 1, 2, 3 and another kind 0, 1, 2; value carries the
      // total, 3, in both cases.
      record.index = static_cast<std::int32_t>(kind == kCameraListFlashDisk ? i + 1 : i);
      record.value = static_cast<std::int32_t>(files.size());
      ::SendMessage(owner, WM_DEVICE_NOTIFY, reinterpret_cast<WPARAM>(&record), kind);
    }
    ::PostMessage(owner, WM_DEVICE_IMPORTED, files.size(), kind);
  }
  int GetCurrentKind() override { return kind; }
  bool DeletePicture(const std::string& path) override {
    // Refused paths are noted too, so the list holds attempts, not successes.
    deleted.push_back(path);
    return refuse.count(path) == 0;
  }

  std::vector<std::string> files;
  int kind = kCameraListFlashDisk;
  bool transfer = true;
  int transfers = 0;
  std::set<std::string> refuse;
  std::vector<std::string> deleted;
};

class FakeCameraHost : public IWebCameraHost {
 public:
  FakeCameraHost() {
    // The paths are just put together here and nothing is made at them, so a test can check
    // picPath to learn whether a snapshot left anything.
    const std::filesystem::path root = corvala::testing::MakeTempDir("webcam");
    picPath = (root / "Captures").string();
    configFile = (root / "CaptureAV.cfg").string();
    pictures = (root / "Pictures").string();
  }
  CMediaLibrary* GetMediaLibrary() override { return library; }
  IViewerHost* GetViewerHost() override { return viewer; }
  // Logs the question whatever the answer; agree = false plays a user who wants to stay.
  bool StopCaptureForSwitch() override {
    log.push_back("stop capture");
    return agree;
  }
  // Takes ownership, so the page lives on for the test to inspect.
  void ShowSinglePage(std::unique_ptr<CWindow> page) override { shown = std::move(page); }
  void ShowLeftPane() override { log.push_back("show left"); }
  std::string GetCapturePicPath() override { return picPath; }
  std::string GetCaptureConfigFile() override { return configFile; }
  ICameraPictureStore* GetCameraPictures() override { return store; }
  bool IsWatching() override { return watching; }
  void StopWatching() override {
    log.push_back("stop watching");
    watching = false;
  }
  void StartWatching() override {
    log.push_back("start watching");
    watching = true;
  }
  std::tm LocalDate() override {
    std::tm date{};
    // tm_year counts from 1900 and tm_mon from 0, so month 5 is June. A fixed day keeps results
    // independent of the clock.
    date.tm_year = 2007 - 1900;
    date.tm_mon = 5;
    date.tm_mday = 26;
    return date;
  }
  std::string GetMyPicturesFolder() override { return pictures; }

  bool Logged(const std::string& entry) const {
    for (const std::string& e : log) {
      if (e == entry) return true;
    }
    return false;
  }

  std::string picPath;
  std::string configFile;
  std::string pictures;
  CMediaLibrary* library = nullptr;
  IViewerHost* viewer = nullptr;
  ICameraPictureStore* store = nullptr;
  bool agree = true;
  bool watching = true;
  std::unique_ptr<CWindow> shown;
  std::vector<std::string> log;
};

// The window's settings file with the given snapshot choices.
inline void WriteCameraSettings(const std::string& file, int size, int format, int unit = 0, int count = 10,
                                int addToLibrary = 0) {
  CCaptureSettings settings(0x100, 0);
  settings.ImageSizeIndex = size;
  settings.ImageFormatIndex = format;
  // Unit and count together give the interval of the continuous snapshot: unit 0 with 10 is 10
  // seconds, unit 1 with 2 is 2 minutes.
  settings.ImageTimeIndex = unit;
  settings.ImageCaptureTime = count;
  settings.AddtoMedialibrary = addToLibrary;
  // Snapshots are numbered after this base name, as in Frame1.jpg.
  settings.ImageFileName = "Frame";
  // A failed assertion leaves just this helper; the calling test is marked failed but runs on.
  ASSERT_TRUE(settings.Save(file));
}

}  // namespace camera_test
