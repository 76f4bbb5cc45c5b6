#pragma once
// The DV camcorder window's plain rules: the names of recordings and
// snapshots (local time to the second, a free name with "_2", "_3" ... when
// one of that second exists), the profile a recording uses, the frame size
// of a USB capture device's AVI recording and the volume steps.

#include <ctime>
#include <string>

struct CCaptureSettings;

// Device kinds of the DV window.
inline constexpr int kDvKindCamcorder = 16;
inline constexpr int kDvKindUsbCapture = 256;

// "<folder>/AV20240305_070809.avi" (VideoFormat 0) or ".mpg" (any other).
std::string DvRecordingBaseName(const std::string& folder, const std::tm& time, int videoFormat);
// "<folder>/20240305_070809.bmp".
std::string DvSnapshotBaseName(const std::string& folder, const std::tm& time);
// `path` when no file of that name exists, else the first free
// "<stem>_2<ext>", "<stem>_3<ext>" ... (names have one-second resolution,
// so a second recording in the same second would overwrite the first).
std::string DvFreeFileName(const std::string& path);

// The profile index a recording takes: with VideoFormat 0 the ProfileId is
// 1 for a camcorder and 0 for a USB capture device; an MPEG device then
// moves an index below 2 to 7.
int DvRecordingProfileId(int profileId, int videoFormat, int deviceKind, bool mpegDevice);

// The frame size (property 29, (width << 16) | height) of ProfileCombIndex:
// 160 x 120, 176 x 144, 320 x 240, 352 x 288, 640 x 480; others 320 x 240.
int DvRecordFrameSize(int profileCombIndex);

// The volume after a step of 5 up or down, kept within 0..100.
int DvSteppedVolume(int volume, bool up);
