#pragma once
// The MediaScan settings that media detection reads: the picture and video
// type masks of the scan filter and the import minimums. The application
// owns the settings record; it installs an IMediaScanSettings over it at
// start-up. Until then (and in tools and tests that install none) the masks
// are those of the library's mask provider (every type without one) and the
// minimums are the settings' defaults.

#include "library/helpers/supported_extensions.h"

// The import minimums (pixels, seconds).
struct MediaScanLimits {
  int minPictureWidth = 320;
  int minPictureHeight = 240;
  int minVideoWidth = 160;
  int minVideoHeight = 120;
  int minAudioDuration = 10;
};

class IMediaScanSettings {
 public:
  virtual ~IMediaScanSettings() = default;
  // PictureType and VideoType.
  virtual MediaTypeMasks GetTypeMasks() const { return GetMediaTypeMasks(); }
  // MinPictureWidth, MinPictureHeight, MinVideoWidth, MinVideoHeight,
  // MinAudioDuration.
  virtual MediaScanLimits GetLimits() const { return {}; }
};

// Installs the settings access (not owned; null removes it) and returns the
// previous one. It outlives every scan started while it is installed.
IMediaScanSettings* SetMediaScanSettings(IMediaScanSettings* settings);
// The installed access, or the one with the defaults.
const IMediaScanSettings& GetMediaScanSettings();
