#pragma once
// The burn engine's disc contents calls that the optical drive list uses:
// the recorders, opening a drive, the disc information and the track table,
// as fixed-size little-endian records.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "components/optical/cd_audio_device.h"

#include "platform/win/types.h"

// A recorder record: the drive letter (32-bit) first; the first recorder
// is the image recorder.
inline constexpr std::size_t kRecorderRecordBytes = 88;
// The disc information: the track count (32-bit) at offset 16.
inline constexpr std::size_t kDiscInfoBytes = 32;
inline constexpr std::size_t kDiscInfoTrackCountOffset = 16;
// A track record: the track type (32-bit, 0 audio) at offset 8.
inline constexpr std::size_t kTrackRecordBytes = 24;
inline constexpr std::size_t kTrackRecordTypeOffset = 8;
// The most tracks a compact disc holds.
inline constexpr int kMaxDiscTracks = 99;

// The rip's state bits (RipStatus): a rip runs, finished, failed, was
// aborted; 0 when none ever ran.
inline constexpr int kRipBusy = 0x10;
inline constexpr int kRipDone = 0x08;
inline constexpr int kRipFailed = 0x20;
inline constexpr int kRipAborted = 0x40;
// RipTrack's answers while a rip runs and for a drive without a disc.
inline constexpr HRESULT kEngineBusy = HRESULT_FROM_WIN32(170);
inline constexpr HRESULT kEngineNotReady = HRESULT_FROM_WIN32(21);

class IBurnDiscEngine {
 public:
  virtual ~IBurnDiscEngine() = default;
  virtual HRESULT Init() = 0;
  // Fills up to `capacity` recorder records into `records` (room for
  // capacity x kRecorderRecordBytes) and their number into `count`.
  virtual HRESULT EnumRecorders(std::uint8_t* records, int capacity, int* count) = 0;
  virtual HRESULT Open(int letter) = 0;
  // Fills kDiscInfoBytes into `info`.
  virtual HRESULT DiscInfo(int letter, std::uint8_t* info) = 0;
  // Fills `count` track records into `records` (room for count x
  // kTrackRecordBytes).
  virtual HRESULT Tracks(int letter, int count, std::uint8_t* records) = 0;

  // The audio CD calls. An engine without them answers E_NOTIMPL.
  //
  // Opens the disc text of the drive's disc; fails when the disc has none.
  virtual HRESULT OpenDiscText(int /*letter*/) { return E_NOTIMPL; }
  // The disc's title, performer and songwriter; a value the disc does not
  // carry is left untouched.
  virtual HRESULT DiscText(int /*letter*/, std::string* /*title*/, std::string* /*artist*/,
                           std::string* /*composer*/) {
    return E_NOTIMPL;
  }
  // Makes the tracks' text ready; `flag` is set to 1 when it is.
  virtual HRESULT PrepareTrackText(int /*letter*/, int* /*flag*/) { return E_NOTIMPL; }
  // The album (the disc's title), artist and title of track `track`.
  virtual HRESULT TrackText(int /*letter*/, int /*track*/, std::string* /*album*/, std::string* /*artist*/,
                            std::string* /*title*/) {
    return E_NOTIMPL;
  }
  // Starts ripping a track into `path` (the extension chooses the format)
  // on a worker; fails when a rip runs or the track is not audio.
  virtual HRESULT RipTrack(int /*letter*/, int /*track*/, const std::string& /*path*/) { return E_NOTIMPL; }
  // The last rip's state bits and its progress in sectors.
  virtual HRESULT RipStatus(int* /*state*/, std::int64_t* /*done*/, std::int64_t* /*total*/) { return E_NOTIMPL; }
  // Asks a running rip to stop; it ends as kRipAborted.
  virtual HRESULT AbortRip() { return E_NOTIMPL; }
  // Opens (1) or closes (0) the drive's tray.
  virtual HRESULT Tray(int /*letter*/, int /*open*/) { return E_NOTIMPL; }
  // A "cdaudio" device on the drive's disc, whose notices carry
  // `deviceId`; null when the drive holds no readable disc.
  virtual std::unique_ptr<CCdAudioDevice> OpenAudioDevice(int /*letter*/, UINT /*deviceId*/) { return nullptr; }
};
