#pragma once
// CMediaItemList: the media ids a library thumbnail view shows, in display
// order, with the view's group list, the selection marks (kept by the
// library on each media) and the view's remembered position. The view owns
// no ids: it asks the list. The menus and item operations on the selected
// media come with the media pane.
//
// UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "imaging/core/owned_ptr_array.h"
#include "platform/win/types.h"
#include "library/tree/media_tree.h"

using CGroupList = COwnedPtrArray<CGroupRecord>;

class CMediaLibrary;
class CThumbnailLayout;
class IBrowserHost;
class COleDataSource;
class CWindow;
struct ItemMenuState;

// The base of the lists an item scroll view shows (also the print album's
// page list).
class CItemListBase {
 public:
  virtual ~CItemListBase() = default;
};

struct RememberedPosition {
  std::int32_t firstMedia = 0;
  std::int32_t groupKey = -1;
  std::int32_t offset = 0;
};

class CMediaItemList : public CItemListBase {
 public:
  CMediaItemList(CThumbnailLayout& layout, CMediaLibrary* library);

  // Frees ids and groups and takes the layout.
  void Reset(CThumbnailLayout& layout);
  // Takes the layout and keeps the ids.
  void SetLayout(CThumbnailLayout& layout) { m_layout = &layout; }
  // Takes the ids and the group list of the library's current view (null:
  // one run without groups).
  void SetIds(std::vector<std::int32_t> ids, std::unique_ptr<CGroupList> groups);

  std::int32_t GetAt(int index) const;
  int GetCount() const { return static_cast<int>(m_ids.size()); }
  int IndexOf(std::int32_t id) const;
  // -1 when none or when flag is not 0.
  std::int32_t GetFirstSelectedId(int flag) const;
  int GetFirstSelectedIndex() const;
  int CountSelected() const;
  // The selected ids; first and last selected index (-1 none).
  std::vector<std::int32_t> GetSelectedIds(int* first, int* last) const;
  bool IsSelectedAt(int index) const;
  void SetMark(std::int32_t id, bool mark);
  void MarkRange(int a, int b);
  void ClearMarks();
  void SelectOnly(int index);
  std::int32_t GetIdAfterDelete() const;

  const CGroupList* GetGroupList() const { return m_groups.get(); }
  int GetGroupCount() const { return m_groups ? m_groups->GetUpper() : 0; }
  const CGroupRecord* GetGroup(int g) const;
  // Sum of the item counts of the groups before g (0 without groups or for g
  // outside them).
  int GetGroupStart(int g) const;

  void RememberPosition(std::int32_t firstMedia, std::int32_t groupKey, std::int32_t offset);
  const RememberedPosition& GetRememberedPosition() const { return m_position; }
  // Count > 0 and the first id a media (or -1).
  bool ShowsMedia() const;

  // ---- item operations on the selection ----------------------------------------
  // Hands the selection to the application's selection update.
  void NotifySelection(IBrowserHost& host);
  // The main frame removes the selected media; the media after them is
  // marked; the tree refreshes. False when nothing was deleted.
  bool DeleteSelection(IBrowserHost& host, bool deleteFiles);
  // The library inserts the id at index (-1 below 0) into the current node;
  // a refusal shows message 12062 and answers false.
  bool InsertIntoNode(IBrowserHost& host, int index, std::int32_t id);
  // Marks only the clicked item (an item marked already passes -1 on).
  bool ClickSelect(IBrowserHost& host, int index);
  void SetSelectionHidden(bool hidden);
  // Rebuilds the selected media's thumbnails (`rebuild`, default the
  // library's); from two items under the progress window "Updating" over
  // `owner`, a cancel stopping after the current item. The number rebuilt.
  int UpdateThumbnails(HWND owner, const std::function<void(std::int32_t)>& rebuild = {});
  // Clears every tag value of the selected media.
  void RemoveAllTags();
  // The Attach Tag and Remove Tag submenus' commands (3024-5023).
  void OnTagCommand(IBrowserHost& host, UINT id);
  // The selection's CF_HDROP block (cached on the source, which goes on the
  // clipboard); the block when there was a selection.
  std::vector<BYTE> CopySelectionToClipboard(std::unique_ptr<COleDataSource> source, POINT point);
  // The album field for a new album: from the current node's parent (or
  // the node) up, the first node whose field can hold albums; -1 none.
  int GetAlbumField() const;
  bool CanMoveToNewAlbum(const IBrowserHost& host) const;
  // Asks for a name (through the host), adds the value to the album field
  // when it is new, and sets it on the selection. False when nothing moved.
  bool MoveToNewAlbum(IBrowserHost& host);
  bool CanOpenSceneManager(const IBrowserHost& host) const;
  // The context menus: the state their rules read, and showing them (the
  // chosen command goes to the window). Nothing without a selection.
  struct ItemMenuState MakeMenuState(const IBrowserHost& host, int menuKind) const;
  void ShowContextMenu(IBrowserHost& host, CWindow* window, int x, int y, int menuKind);
  void ShowSceneMenu(CWindow* window, int x, int y, int mode);
  // The fields of the last Attach Tag menu by slot, the keys of the last
  // Remove Tag menu.
  std::vector<int>& AttachTagFields() { return m_attachFields; }
  std::vector<std::int32_t>& RemoveTagKeys() { return m_removeKeys; }

  CThumbnailLayout& GetLayout() const { return *m_layout; }
  CMediaLibrary* GetLibrary() const { return m_library; }

 private:
  CThumbnailLayout* m_layout;
  CMediaLibrary* m_library;
  std::vector<std::int32_t> m_ids;
  std::unique_ptr<CGroupList> m_groups;
  RememberedPosition m_position;
  std::vector<int> m_attachFields;
  std::vector<std::int32_t> m_removeKeys;
};
