#pragma once
// The video page's edits of the library: a scene break cuts the media shown
// at the player's position (a scene through the library's scene list, a
// whole video into two media of the same file), a merge joins the selected
// media again, and a key frame makes a frame the media's thumbnail. Free of
// windows: the page shows what the results ask for (a message, a beep, the
// media to open).

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CBaseImage;
class IViewerHost;

// The side of the thumbnail a key frame becomes.
constexpr int kKeyFrameThumbnailSide = 96;
// "Cannot combine clips from different source files."
constexpr unsigned kCombineDifferentFilesText = 12561;

class CVideoSceneEditor {
 public:
  // `isScanRunning` tells whether the media scan runs (no edit then).
  CVideoSceneEditor(IViewerHost& host, std::function<bool()> isScanRunning);

  // Cuts `current` at `positionMs` (from the media's start): the id to show
  // afterwards (the new scene, or the second part of a whole video, placed
  // next to the first), -1 when nothing was cut (a scan runs, no library,
  // a position at or past the end or at 0, a media that cannot be read).
  std::int32_t Break(std::int32_t current, std::int64_t positionMs);

  struct CMergeResult {
    // The id to show (the first selected) and its merged length; -1 when
    // nothing changed.
    std::int32_t showId = -1;
    std::int32_t length = 0;
    // The string to show when the media cannot be joined (nothing changed).
    unsigned message = 0;
    // One media alone, or scenes that are not neighbours: nothing joined.
    bool beep = false;
  };
  // Joins the selected ids (in strip order): scenes through the library's
  // scene list when they are neighbours of one video (else a beep), whole
  // media when they are contiguous parts of one file.
  CMergeResult Merge(const std::vector<std::int32_t>& selected);

  // The frame (shown at `positionMs` from the media's start) becomes the
  // media's thumbnail, fitted into 96 x 96 at 32 bits, and the media's key
  // frame time; the library record and its cell are refreshed. False when
  // nothing changed.
  bool SetKeyFrame(std::int32_t media, CBaseImage& frame, std::int64_t positionMs);

 private:
  std::int32_t BreakWholeVideo(std::int32_t current, std::int64_t positionMs);

  IViewerHost& m_host;
  std::function<bool()> m_isScanRunning;
};

// A copy of the picture fitted (aspect kept, never enlarged) into a square
// of the side, at 32 bits; null when it cannot be made.
std::unique_ptr<CBaseImage> FitFrameIntoSquare(CBaseImage& frame, int side);
