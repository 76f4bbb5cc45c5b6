#pragma once
// What the collection's windows ask of the layers above and beside them:
// the library's facts about a media (ICollectionMedia, implemented over the
// media library by CLibraryCollectionMedia), and the application and main
// frame (ICollectionHost: the task, the library views, the drag flags, the
// prompts, the collection title bar's buttons). The application implements
// the host; tests give recording fakes.
//
// UI thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "browser/tree/browser_host.h"
#include "platform/win/types.h"

class CBaseImage;
class CCollectionManager;
class CWindow;
struct CCollectionItem;

// What the library's media item tells about a media.
struct CollectionMediaFacts {
  std::string path;
  std::int32_t kind = 255;
  std::uint32_t fileSize = 0;
  // The item's type code: 1 a JPEG picture; 258 a .wmv video.
  int typeCode = 0;
  int width = 0;
  int height = 0;
  std::int64_t durationMs = 0;
};

class ICollectionMedia {
 public:
  virtual ~ICollectionMedia() = default;
  // The library's media kind; 255 for an unknown id.
  virtual std::int32_t GetMediaKind(std::int32_t id) = 0;
  // The facts of the library's media item; false when the library makes
  // none for the id.
  virtual bool GetMediaFacts(std::int32_t id, CollectionMediaFacts* facts) = 0;
  virtual std::string GetMediaPath(std::int32_t id) = 0;
  // Whether the media's file is missing; a media marked missing whose file
  // is back has its mark cleared (and the library views refreshed).
  virtual bool CheckMissing(std::int32_t id) = 0;
  // The library's current view source (2: a scene list).
  virtual int GetViewSource() = 0;
  // The small thumbnail of an item (the library's cache for library media,
  // else made from the file at the size); *missing when the file is gone.
  // Null when there is none.
  virtual std::unique_ptr<CBaseImage> GetItemThumbnail(const CCollectionItem& item, int width, int height,
                                                       bool* missing) = 0;
};

class ICollectionHost {
 public:
  virtual ~ICollectionHost() = default;
  virtual int GetProjectType() const = 0;
  virtual int GetCurrentModule() const = 0;
  virtual CCollectionManager& GetCollectionManager() = 0;
  virtual ICollectionMedia& GetMedia() = 0;

  // ---- the library views -----------------------------------------------------------
  // The library's thumbnail view loses its selection.
  virtual void ClearViewSelection() {}
  // The view tool bar follows the media ids (count first).
  virtual void UpdateToolbarForSelection(const std::vector<std::int32_t>& /*ids*/) {}
  // The media selected in the media pane (count first); empty when the
  // media pane or the left media tree does not exist.
  virtual std::vector<std::int32_t> GetLibrarySelection() { return {}; }
  // Whether the library's current view has a selection.
  virtual bool HasLibrarySelection() { return false; }
  // The main frame offers to reconnect these missing media (one batch).
  virtual void ReportMissingMedia(std::vector<std::int32_t> /*ids*/) {}
  // The process-wide drag flags of the library's views.
  virtual bool IsDragFlagSet(BrowserDragKind /*kind*/) const { return false; }
  // Whether the library's supported-file test accepts the dropped file.
  virtual bool IsSupportedDropFile(const std::string& path) const;

  // ---- messages ----------------------------------------------------------------------
  // The prompt with "OK for all" for the string (with the path as its "%s"
  // when given); IDOK or 1312.
  virtual int ShowPrompt(CWindow* owner, UINT textId, const std::string& path);
  // An information message box of the string.
  virtual void ShowInformation(CWindow* owner, UINT textId);
  // A Yes/No question of the string; IDYES or IDNO.
  virtual int AskQuestion(CWindow* owner, UINT textId);
  // The Open dialog for a storyboard project; false when cancelled.
  virtual bool ChooseProjectFile(CWindow* owner, std::string* path);
  virtual void Beep();

  // ---- the collection container's title bar ---------------------------------------------
  virtual void EnableCollectionDelete(bool /*enable*/) {}
  // Opens the storyboard project file into the collection; nonzero on
  // success.
  virtual int OpenCollectionFile(const std::string& /*path*/) { return 0; }
  // Repaints the main frame.
  virtual void RepaintFrame() {}
};
