#pragma once
// What the helpers that change the library or draw media ask of the program
// around them: the media detection (the scan worker and folder watching),
// the views, the excluded-media list and the tag icon cache. These parts
// live above the library, so they reach it through one host interface that
// the application installs at start-up.
//
// Without a host every question has its quiet answer (nothing runs,
// nothing is excluded, no badges) and every notice is dropped. The
// large-thumbnail loader calls GetMediaThumbnail on its own thread, so a
// host answers IsExcludedMedia and the badge questions from any thread.

#include <cstdint>
#include <string>

class CBaseImage;
class CMediaItem;
class CMediaLibrary;

class ILibraryHelperHost {
 public:
  virtual ~ILibraryHelperHost() = default;

  // Media detection: whether the import or sync scan worker runs, and
  // pausing (true) or resuming (false) it.
  virtual bool IsScanRunning() const { return false; }
  virtual void PauseMediaDetection(bool) {}
  // Folder watching: whether the directory watcher runs; stopping it (its
  // result) and watching every "watch" folder again.
  virtual bool IsWatching() const { return false; }
  virtual bool StopWatching() { return false; }
  virtual void StartWatching() {}

  // The record of the media was refreshed from its file: its cell is
  // redrawn.
  virtual void OnMediaUpdated(std::int32_t) {}
  // Redraws the thumbnail view of the media pane.
  virtual void RefreshMediaPaneView() {}

  // Whether the path is on the excluded-media list.
  virtual bool IsExcludedMedia(const std::string&) const { return false; }
  // Puts the path on the excluded-media list (saved at once): a file the
  // library let go for another (the original of an edited copy the entry
  // moved to), which no scan may offer to the library again.
  virtual void ExcludeMedia(const std::string&) {}

  // Pictures of the tag icon cache, kept by the cache (callers copy them):
  // the missing-file badge, and the media-kind badge of a kind (none for a
  // kind without one).
  virtual CBaseImage* GetMissingBadge() { return nullptr; }
  virtual CBaseImage* GetMediaKindIcon(int) { return nullptr; }
};

// Installs the host (not owned; null removes it) and returns the previous
// one. The host outlives every helper call made while it is installed.
ILibraryHelperHost* SetLibraryHelperHost(ILibraryHelperHost* host);
// The installed host, or one with the quiet answers.
ILibraryHelperHost& GetLibraryHelperHost();

// Hands an item read again from its file to the application: the record of
// the item's media id is refreshed from it (CMediaLibrary::UpdateFromItem)
// and the host redraws its cell.
void UpdateMediaFromItem(CMediaLibrary& library, CMediaItem& item);
