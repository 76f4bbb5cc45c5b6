#pragma once
// What the application object asks of the left tree pane and its two trees
// when it ties the library browser's panes together (app/browser_panes.h).
// The left tree pane (left_tree_pane.h) and the media tree view implement
// them; the tag tree comes with the tag pane.
//
// UI thread only.

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/win/types.h"

class CMediaTreeView;
class CTreeGroupingState;
class CWindow;
class IBrowserHost;

// The library's browse tree in the left tree pane.
class IMediaTreeView {
 public:
  virtual ~IMediaTreeView() = default;
  // Hide the tree (remembering whether it had the focus) and show it again
  // with its focus; nested calls do nothing while suspended.
  virtual void SuspendDisplay() = 0;
  virtual void ResumeDisplay() = 0;
  // Brings the items in step with the library (texts with counts, new and
  // gone nodes).
  virtual void UpdateNodeCounts() = 0;
  // Whether an item of the tree is selected.
  virtual bool HasSelectedItem() const = 0;
  // 0 nothing or a library node selected, 1 the first video item, 2 any
  // other special item (another video item, the search result).
  virtual int GetSelectionKind() const = 0;
  // Marks the item of library node `node` (keep: the selected item itself).
  virtual void SelectNode(int node, int keep) = 0;
  // Rebuilds every item from the library's tree.
  virtual void Rebuild(int flag) = 0;

  // For the video scene commands (defaults: no tree window behind them).
  virtual bool IsTreeVisible() const { return false; }
  // Selects the video's item under the selected node (added when missing).
  virtual void ShowVideoItem(std::int32_t /*media*/) {}
};

// The tag tree of the left tree pane.
class ITagTreeView {
 public:
  virtual ~ITagTreeView() = default;
  virtual bool IsVisible() const = 0;
  // The current item's field and tag value (-1 each when none).
  virtual int GetCurrentField() const = 0;
  virtual int GetCurrentValue() const = 0;
  // Gives the media (-1: the media selected in the media pane) the tag, so
  // that the tree and the tag icons follow.
  virtual void AttachTag(std::int32_t media, int update, int field, int value) = 0;
  // Inserts and selects the item of a new tag value.
  virtual void InsertTagItem(int field, int value) = 0;
  // Fills the tree again from the tag table.
  virtual void Rebuild() = 0;
  // Filters the library's view by the checked tag values again; the count
  // of (field, value) pairs handed over (-1: only field items checked).
  virtual int ApplyTagFilter() = 0;
};

class ILeftTreePane {
 public:
  virtual ~ILeftTreePane() = default;
  virtual IMediaTreeView* GetMediaTreeView() = 0;
  // Null while the tag tree was never shown.
  virtual ITagTreeView* GetTagTreeView() = 0;
  // Selects the item of a library node (-1 counts as the root).
  virtual void ShowMediaNode(int node) = 0;
  // Tells the tag tree pane the first selected media (-1 none).
  virtual void UpdateTagButtons(std::int32_t media) = 0;
  // Shows the library's new search result in the tree's list.
  virtual void ShowSearchResult() = 0;
};

// The tag strip and tag tree of the left pane's tag mode, made by the
// layer that has them (browser/tags) and handed to the pane.
struct TagPaneParts {
  std::unique_ptr<CWindow> strip;
  std::unique_ptr<CWindow> tree;
  ITagTreeView* view = nullptr;
  // The strip's Attach button follows the first selected media.
  std::function<void(std::int32_t media)> updateButtons;
};
struct TagPaneContext {
  IBrowserHost* host = nullptr;
  CWindow* parent = nullptr;
  RECT strip{};
  RECT tree{};
  COLORREF background = 0;
  // The media tree's grouping when tag mode was entered, and the tree.
  CTreeGroupingState* snapshot = nullptr;
  CMediaTreeView* mediaTree = nullptr;
};
using TagPaneMaker = std::function<TagPaneParts(const TagPaneContext& context)>;
// Installs the process-wide maker (empty: tag mode shows empty stand-ins).
void SetTagPaneMaker(TagPaneMaker maker);
