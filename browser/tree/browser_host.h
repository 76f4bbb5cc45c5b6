#pragma once
// What the library browser asks of the layers above it: the application
// object (its library, settings, current module, view services, thumbnails,
// the drag flags, the media detection), and the main frame (the deferred
// start, hiding the left pane). The application implements it; tests give
// recording fakes. Later browser panes extend it.
//
// UI thread only.

#include <cstdint>
#include <string>
#include <vector>

class CMediaItem;
class CMediaLibrary;
class CTagIconCache;

// The process-wide drag flags: each is set only for the time of one drag of
// its kind, so that drop targets can tell where a drag comes from.
enum class BrowserDragKind : int { kTagTree = 0, kThumbnailView = 1, kMediaTree = 2 };

class IBrowserHost {
 public:
  virtual ~IBrowserHost() = default;

  // ---- the application object ---------------------------------------------------
  // The library; null while there is none.
  virtual CMediaLibrary* GetMediaLibrary() = 0;
  // The settings' "show hidden media".
  virtual bool ShowsHiddenMedia() const = 0;
  // The current module (-1 none, 0 Photo, 1 Video, 2 Music, 3 Document, ...).
  virtual int GetCurrentModule() const = 0;
  // The per-user data folder (option.cfg lives there).
  virtual std::string GetUserDataFolder() const = 0;
  // The view services.
  virtual void RefreshMediaTree(int mode) = 0;
  virtual void RefreshMediaPane() = 0;
  virtual void RefreshMediaView() = 0;
  // Fills the item's display image with its small thumbnail.
  virtual void LoadItemThumbnail(CMediaItem& item) = 0;
  // Fills it with the picture the program shows in a large box in place of
  // the library's large thumbnail, when it has one at hand (the face of an
  // Auto Categorize group, the music picture); leaves it empty otherwise.
  // The library's large thumbnail itself is never read here: the
  // large-thumbnail loader reads and decodes it off the UI thread.
  virtual void LoadItemLargeSubstitute(CMediaItem& /*item*/) {}
  // Whether the library shows a desktop-search result in the Document
  // module.
  virtual bool IsDesktopSearchView() const = 0;
  // The text of the last search.
  virtual std::string GetLastSearchText() const = 0;
  // Opens the web search site in the user's browser.
  virtual void OpenWebSearchSite() = 0;
  // Detects the video's scenes when needed and shows them in the media pane.
  virtual void DetectVideoScenes(std::int32_t media) = 0;
  // The scene list of the selected video (0, "Scene Manager") or the way
  // back from a scene list to its video (1, "Back To Movie"). Combining
  // scenes is the media pane's: the thumbnail view hands commands 2027 and
  // 2080 to its parent window as WM_COMMAND.
  virtual void OpenVideoScenes(int /*flag*/) {}
  virtual void SetDragFlag(BrowserDragKind kind, bool set) = 0;
  virtual bool IsDragFlagSet(BrowserDragKind kind) const = 0;
  // The media detection: the scan worker paused (true) or resumed, and a
  // running scan stopped.
  virtual void PauseMediaDetection(bool pause) = 0;
  virtual void StopScan() = 0;

  // ---- the main frame ------------------------------------------------------------------
  // The deferred part of start-up (once).
  virtual void StartMediaDetection() = 0;
  // Hides the current module's left pane.
  virtual void HideLeftPane() = 0;

  // ---- for the media pane (defaults: nothing there) ----------------------------
  // The program's Config folder (empty: beside the executable).
  virtual std::string GetConfigFolder() const { return {}; }
  // Shows the current module's left pane again.
  virtual void ShowLeftPane() {}
  // The wait cursor on (true) or off; calls pair up.
  virtual void ShowWaitCursor(bool /*wait*/) {}
  // Whether the media scan runs.
  virtual bool IsScanRunning() const { return false; }
  // Whether the main frame is busy (a task or a modal loop runs).
  virtual bool IsFrameBusy() const { return false; }

  // ---- for the media item list (defaults: nothing there) ------------------------
  // The main frame removes the media from the library and the collection
  // (with deleteFiles also their files); true when it did.
  virtual bool DeleteMediaItems(const std::vector<std::int32_t>& /*ids*/, bool /*deleteFiles*/) { return false; }
  // Sets the field's value on the media (-1: on every selected media; field
  // -1: only the selection changed).
  virtual void SetMediaFieldValue(std::int32_t /*media*/, int /*field*/, int /*value*/) {}
  // Inserts a new tag value into the tag tree.
  virtual void InsertTagTreeValue(int /*field*/, int /*value*/) {}
  // Asks for a new album's name for the field (the album-name dialog);
  // false when the user cancelled.
  virtual bool AskNewAlbumName(int /*field*/, std::string* /*name*/) { return false; }
  // Clears the field's value on the selected media that carry it.
  virtual void ToggleFieldValueForNode(int /*field*/, int /*value*/) {}
  // The main frame opens or closes the media pane's search panel.
  virtual void ToggleSearchPanel() {}
  // Opens the media in the picture editor.
  virtual void EditPicture(std::int32_t /*media*/) {}
  // Whether the left pane shows its tag pane.
  virtual bool IsTagPaneShown() const { return false; }
  // Whether the left media tree window is visible.
  virtual bool IsMediaTreeVisible() const { return true; }
  // The selection update of the tool bar and the tag buttons.
  virtual void UpdateToolbarForSelection(int /*count*/, std::int32_t /*firstMedia*/) {}
  // The same with an update flag, set when tag values were just given to
  // media on the application's behalf: the media pane's view then also
  // redraws, so that its cells show their new tag icons.
  virtual void UpdateSelection(int count, std::int32_t firstMedia, bool /*update*/) {
    UpdateToolbarForSelection(count, firstMedia);
  }

  // ---- for the search panel (defaults: nothing there) ------------------------------
  // A search's result: the ids (listed last to first with reverse) become
  // the library's search result and the tree shows it; without ids the
  // tree's list view is only refreshed (the library filled its result).
  virtual void ShowSearchResult(const std::vector<std::int32_t>& /*ids*/, bool /*reverse*/) {}
  // Selects the media tree's node again (the view leaves a search result).
  virtual void SelectTreeNode(int /*node*/) {}
  // The lower-cased text of the last text search.
  virtual void SetLastSearchText(const std::string& /*text*/) {}
  // A panel's state changed (the menus and tool bars follow).
  virtual void NotifyStateChange() {}
  // The main frame closes the media pane's search panel.
  virtual void CloseSearch() {}
  // ---- for the thumbnail view's opening, keys and drops (defaults: nothing there) ----
  // The main frame shows the media's preview page as its single page (kind
  // 0 a picture page, 1 a video page) and clears its editor-page flag.
  virtual void ShowPreviewPage(std::int32_t /*media*/, int /*kind*/) {}
  // The media pane's audio bar opens the media at the list index. `play` is
  // set when the view moved its selection to the media (the bar's hold
  // flag: a bar the user paused or stopped opens it without playing) and
  // clear when the user opened it (it starts); Stop stops it.
  virtual void OpenAudioBar(std::int32_t /*media*/, int /*index*/, bool /*play*/) {}
  virtual void StopAudioBar() {}
  // Full screen: a picture show from the media (slideShow 1), or a video
  // played from its start (kind 1).
  virtual void ShowFullScreen(std::int32_t /*media*/, int /*kind*/, int /*slideShow*/) {}
  // Asks the user to reconnect a media whose file is missing.
  virtual void RequestReconnect(std::int32_t /*media*/) {}
  // Whether the main window runs a modal loop.
  virtual bool IsInModalLoop() const { return false; }
  // Files dropped on the library or pasted: the main frame imports them.
  virtual void DropFiles(const std::vector<std::string>& /*paths*/) {}
  // The task panel follows a click in the view.
  virtual void RefreshTaskPanel() {}
  // The ShowTagIcons setting, and its toggle (the tag icon cache re-reads it).
  virtual bool AreTagIconsShown() const { return false; }
  virtual void ToggleTagIcons() {}
  // The tree refreshed after the field changed on the media (media moved to
  // another value of the field).
  virtual void RefreshTreeAfterFieldChange(int /*field*/, std::int32_t /*media*/) { RefreshMediaTree(0); }
  // ---- for the media tree's album commands, the tag tree and the tag icons
  // (defaults: nothing there) -------------------------------------------------
  // Whether the media detection watches the folder.
  virtual bool IsFolderWatched(const std::string& /*folder*/) const { return false; }
  // The right pane's current media (-1 none).
  virtual std::int32_t GetCurrentMediaId() const { return -1; }
  // The media selected in the media pane, in order.
  virtual std::vector<std::int32_t> GetCurrentViewItems() { return {}; }
  // The media pane's current view reloads its items.
  virtual void ReloadMediaPaneItems() { RefreshMediaPane(); }
  // The application's tag icon cache; null while there is none.
  virtual CTagIconCache* GetTagIconCache() { return nullptr; }
};

// The host's wait cursor for the life of the object.
class CBrowserWaitCursor {
 public:
  explicit CBrowserWaitCursor(IBrowserHost& host) : m_host(host) { m_host.ShowWaitCursor(true); }
  ~CBrowserWaitCursor() { m_host.ShowWaitCursor(false); }
  CBrowserWaitCursor(const CBrowserWaitCursor&) = delete;
  CBrowserWaitCursor& operator=(const CBrowserWaitCursor&) = delete;

 private:
  IBrowserHost& m_host;
};
