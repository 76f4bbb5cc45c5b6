#pragma once
// A library in the private test folder for the helpers over the library
// object, a host that records what the helpers asked of the program, and a
// video item that needs no video file.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "imaging/model/image_buffer.h"
#include "library/helpers/library_host.h"
#include "library/items/media_item.h"
#include "library/tests/add_test_support.h"

namespace corvala::testing {

// Records the calls; answers as set.
class CRecordingHost : public ILibraryHelperHost {
 public:
  CRecordingHost() { m_previous = SetLibraryHelperHost(this); }
  ~CRecordingHost() override { SetLibraryHelperHost(m_previous); }

  bool IsScanRunning() const override { return scanRunning; }
  void PauseMediaDetection(bool pause) override { calls.push_back(pause ? "pause" : "resume"); }
  bool IsWatching() const override { return watching; }
  bool StopWatching() override {
    calls.push_back("stop");
    return true;
  }
  void StartWatching() override { calls.push_back("start"); }
  void OnMediaUpdated(std::int32_t id) override { calls.push_back("updated " + std::to_string(id)); }
  void RefreshMediaPaneView() override { calls.push_back("refresh"); }
  bool IsExcludedMedia(const std::string& path) const override {
    for (const std::string& excluded : excludedPaths)
      if (excluded == path) return true;
    return false;
  }
  void ExcludeMedia(const std::string& path) override {
    calls.push_back("exclude " + path);
    excludedPaths.push_back(path);
  }
  CBaseImage* GetMissingBadge() override { return missingBadge.get(); }
  CBaseImage* GetMediaKindIcon(int kind) override { return kind == 1 ? videoBadge.get() : nullptr; }

  bool scanRunning = false;
  bool watching = false;
  std::vector<std::string> excludedPaths;
  std::unique_ptr<CImageBuffer> missingBadge;
  std::unique_ptr<CImageBuffer> videoBadge;
  std::vector<std::string> calls;

 private:
  ILibraryHelperHost* m_previous = nullptr;
};

// A solid 32-bit picture.
inline std::unique_ptr<CImageBuffer> SolidImage(int width, int height, BYTE blue, BYTE green, BYTE red) {
  const RgbChannels color{red, green, blue};
  return CImageBufferFilled(width, height, 32, &color);
}

// The blue, green and red bytes of a pixel of a 24- or 32-bit image.
inline std::array<int, 3> PixelAt(CBaseImage& image, int x, int y) {
  BYTE* bits = nullptr;
  image.LockBits(&bits);
  const int bytes = image.GetBitsPerPixel() / 8;
  const BYTE* p = bits + static_cast<std::int64_t>(y) * image.GetPitch() + x * bytes;
  std::array<int, 3> pixel{p[0], p[1], p[2]};
  image.UnlockBits();
  return pixel;
}

// A video media that draws a solid picture without reading its file.
class CSolidVideoItem : public CMediaItem {
 public:
  explicit CSolidVideoItem(const std::string& path) : CMediaItem(path) {
    m_kind = kMediaKindVideo;
    m_info.m_width = 64;
    m_info.m_height = 48;
    m_info.m_size = 5000;
    m_thumbnail = SolidImage(64, 48, 0, 200, 0);
  }
  std::unique_ptr<CBaseImage> GetImage(int width, int height, int, CDDrawDisplay*) override {
    return SolidImage(width, height, 0, 200, 0);
  }
  int MakeThumbnail(int, int, int, int, int, int) override { return 1; }
};

// Adds a video record for the path through a caller-made item.
inline int AddSolidVideo(CMediaLibrary& library, const std::string& path) {
  CSolidVideoItem item(path);
  CMediaLibrary::CAddMediaArgs args = AddArgs(path);
  args.item = &item;
  return library.AddMedia(args);
}

}  // namespace corvala::testing
