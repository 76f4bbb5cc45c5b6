#pragma once
// CCdioBurnEngine: the burn engine's disc contents calls over libcdio, for
// the drives of a COpticalDriveTable (device nodes and registered cue/bin or
// ISO images alike).
//
// Records (little-endian):
//   recorder (88 bytes): letter at 0 (the image recorder first, letter
//     '@'), 1 at 4 for the image recorder, the model's name (NUL-terminated,
//     at most 79 bytes) at 8;
//   disc information (32 bytes): first track number at 0, last at 4, the
//     track count at 16 (0 for a drive without a readable disc), the disc's
//     sectors at 20;
//   track (24 bytes): number at 0, first sector at 4, type at 8 (0 audio,
//     1 data), sectors at 12.
//
// Disc and track text are the disc's CD-Text (title, performer and
// songwriter of the disc; title and performer of a track). A rip runs on
// the engine's CCdRipper, one at a time, tagged with the track's text.
// The tray: a device's tray opens and closes through libcdio; a disc
// image's drive is empty after its tray opened, until it closes again.

#include <map>
#include <memory>
#include <set>
#include <string>

#include "components/optical/burn_engine.h"
#include "components/optical/cd_ripper.h"
#include "components/optical/optical_drive_table.h"

struct _CdIo;

inline constexpr int kImageRecorderLetter = '@';

class CCdioBurnEngine : public IBurnDiscEngine {
 public:
  explicit CCdioBurnEngine(std::shared_ptr<const COpticalDriveTable> table);
  ~CCdioBurnEngine() override;
  CCdioBurnEngine(const CCdioBurnEngine&) = delete;
  CCdioBurnEngine& operator=(const CCdioBurnEngine&) = delete;

  HRESULT Init() override;
  HRESULT EnumRecorders(std::uint8_t* records, int capacity, int* count) override;
  // Opens the drive's disc (E_INVALIDARG for a letter without a drive);
  // a drive without a readable disc opens too and reports no tracks.
  HRESULT Open(int letter) override;
  HRESULT DiscInfo(int letter, std::uint8_t* info) override;
  HRESULT Tracks(int letter, int count, std::uint8_t* records) override;

  // The ISO 9660 volume identifier of the disc's first data track, "" when
  // there is none.
  std::string VolumeLabel(int letter);

  HRESULT OpenDiscText(int letter) override;
  HRESULT DiscText(int letter, std::string* title, std::string* artist, std::string* composer) override;
  HRESULT PrepareTrackText(int letter, int* flag) override;
  HRESULT TrackText(int letter, int track, std::string* album, std::string* artist, std::string* title) override;
  HRESULT RipTrack(int letter, int track, const std::string& path) override;
  HRESULT RipStatus(int* state, std::int64_t* done, std::int64_t* total) override;
  HRESULT AbortRip() override;
  HRESULT Tray(int letter, int open) override;
  std::unique_ptr<CCdAudioDevice> OpenAudioDevice(int letter, UINT deviceId) override;

  CCdRipper& Ripper() { return m_ripper; }

 private:
  _CdIo* Disc(int letter);
  void CloseAll();

  std::shared_ptr<const COpticalDriveTable> m_table;
  std::map<int, _CdIo*> m_open;
  std::set<std::string> m_emptied;  // images whose tray is open
  CCdRipper m_ripper;
};
