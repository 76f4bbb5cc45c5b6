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

#include <map>
#include <memory>
#include <string>

#include "components/optical/burn_engine.h"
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

 private:
  _CdIo* Disc(int letter);
  void CloseAll();

  std::shared_ptr<const COpticalDriveTable> m_table;
  std::map<int, _CdIo*> m_open;
};
