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
#include <string>
#include <vector>

#include "imaging/core/owned_ptr_array.h"
#include "platform/win/types.h"
#include "library/tree/media_tree.h"

using CGroupList = COwnedPtrArray<CGroupRecord>;

class CDriveModel;
class CGraphPopupMenu;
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
  // marked; the tree refreshes. Refused (message 12127, nothing changes)
  // when the files stay and a media lies in a watched folder
  // (library_delete_check.h). False when nothing was deleted.
  bool DeleteSelection(IBrowserHost& host, bool deleteFiles);
  // The library moves the selected media before the item at index (-1:
  // to the end) of the group with the key (the tree node; -1 the current
  // node's run); a refusal shows message 12062 and answers false.
  bool InsertIntoNode(IBrowserHost& host, int index, std::int32_t groupKey);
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

  // ---- file operations on the selection (media_item_file_ops.cpp) -------------------
  // Rotates the selected pictures a quarter turn (0 right, 1 left): from two
  // items under the progress window "Rotating"; other kinds and GIF/TIFF
  // files are skipped; read-only, offline or unreadable files fail and are
  // reported once (12552). Each turned picture's record gets both
  // thumbnails and its size made again from the turned file, and `turned`
  // (when given) hears of its id at once, so that the view that ran the
  // command redraws the cell before the next picture is turned.
  void RotateSelection(HWND owner, int direction, IBrowserHost& host,
                       const std::function<void(std::int32_t)>& turned = {});
  // Shows the first selected file in the file manager.
  void LocateOnDisk();
  // Opens the first selected file with its program.
  void OpenWithShell();
  // Points edited "_fixed" copies back at their originals when those exist
  // and are not in the library; changed tells whether any did.
  void RevertFixed(HWND owner, bool* changed, IBrowserHost& host);
  // Renames the selected files after a pattern (the marker character's
  // place takes start + i with at least `digits` digits); true on success.
  bool RenameSelection(HWND owner, const std::string& pattern, char marker, int start, int digits, bool setTitle);
  // The removable drives of the Copy To submenu ("label (mount point)" or
  // "(mount point)"), at most 256; the texts shown. The drive list is kept
  // for CopyToDrive.
  std::vector<std::string> BuildDriveList(const CDriveModel& drives,
                                          const std::string& labelFolder = "/dev/disk/by-label");
  void SetDriveRoots(std::vector<std::string> roots) { m_driveRoots = std::move(roots); }
  // The drives the Copy To submenu offers (null: the machine's mounts) and
  // the folder of the volume-label links.
  void SetDriveSource(std::shared_ptr<const CDriveModel> drives, std::string labelFolder);
  // Fills the Copy To submenu: one item per drive, commands 2124 + n;
  // false (the item is then disabled) when no drive qualifies.
  bool FillDriveMenu(CGraphPopupMenu& menu);
  const std::vector<std::string>& GetDriveRoots() const { return m_driveRoots; }
  // Copies the selected files into the Film Roll folder on the drive of the
  // list, stopping at the first failure; the number copied. The files not
  // copied are listed in a message box over `owner` with their reasons.
  int CopyToDrive(int index, HWND owner);
  // The wallpaper from the first selected picture.
  void SetAsWallpaper(IBrowserHost& host);
  // The size of the wallpaper picture (tests set it; default the screen's).
  void SetWallpaperSize(int width, int height) {
    m_wallpaperW = width;
    m_wallpaperH = height;
  }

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
  std::vector<std::string> m_driveRoots;
  std::shared_ptr<const CDriveModel> m_drives;
  std::string m_labelFolder = "/dev/disk/by-label";
  int m_wallpaperW = 0;
  int m_wallpaperH = 0;
};

// Film Roll name -> a folder name that stays inside the drive: separators,
// "..", and control characters replaced, the length limited at a UTF-8
// boundary; empty when nothing usable remains.
std::string CleanFolderName(const std::string& name);
// A volume label from its /dev/disk/by-label link name (udev's \xNN
// escapes decoded; a broken escape stays as it is).
std::string DecodeVolumeLabel(const std::string& name);
// The first path "<folder>/<name>(n)<ext>" (n from 1) that does not exist;
// the path itself when it is free.
std::string MakeUniqueCopyName(const std::string& wanted);
// The new name (folder and extension kept) of the i-th file of a batch
// rename.
std::string MakeRenamedPath(const std::string& path, const std::string& pattern, char marker, int number,
                            int digits);
