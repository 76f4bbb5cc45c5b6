#pragma once
// IViewerHost: what the viewers ask of the application and its main frame.
// The application implements it; tests hand in a recording fake. The
// viewers never reach the application any other way.
//
// UI thread only.

#include <cstdint>
#include <memory>
#include <vector>

class CMediaLibrary;
class CWindow;

class IViewerHost {
 public:
  virtual ~IViewerHost() = default;

  // The library, or null when none is open.
  virtual CMediaLibrary* GetMediaLibrary() = 0;
  // The media ids of the current library tree node, in its order (hidden
  // media as the settings say); empty when the node is empty.
  virtual std::vector<std::int32_t> GetCurrentNodeMediaIds() = 0;
  // The main window: the owner of full-screen windows and of their modal
  // loop; null when there is none.
  virtual CWindow* GetMainWindow() = 0;
  // The media's cell in the library view shows its rebuilt thumbnail.
  virtual void RefreshMediaCell(std::int32_t media) = 0;
  // The media tree is rebuilt and the right pane refreshed (3 after a
  // deletion).
  virtual void RefreshMediaTree(int mode) = 0;
  // Removes the media from the library and the collection (with
  // deleteFiles also their files). A removal the library refuses (media of
  // a watched folder whose files stay) is told to the user and answers
  // false; true when the frame removed them.
  virtual bool DeleteMediaItems(const std::vector<std::int32_t>& ids, bool deleteFiles) = 0;
  // The single page is closed and the main panes shown again (the page is
  // destroyed after the current message).
  virtual void CloseSinglePage() = 0;
  // The picture editor is opened on the media in place of the single page.
  virtual void OpenPictureEditor(std::int32_t media) = 0;
  // The picture preview pane (library mode) is opened on the media in place
  // of the single page (the picture editor's Preview), after the current
  // message.
  virtual void ShowPicturePane(std::int32_t media) = 0;
  // After a picture was saved as a new media: when `media` and `other`
  // share a tree node, `other` moves next to `media` and the tree is
  // refreshed; otherwise `other`'s node is selected.
  virtual void MoveTreeNode(std::int32_t media, std::int32_t other) = 0;
  // The library view's selection is cleared (no redraw).
  virtual void ClearMediaSelection() = 0;
  // A full-screen presentation runs (true) or has ended.
  virtual void SetFullScreenActive(bool active) = 0;
};
