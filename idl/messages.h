#pragma once
// The program's private window messages: one table of names and numbers
// (WM_USER and above), who posts or sends each, and its payload rule.
//
// Rules that hold for every row:
// - A message that crosses threads is posted; worker threads only post,
//   never touch windows and never send.
// - A payload larger than two integers travels in a heap block made by the
//   sender and owned by the receiver from the moment it is posted; the
//   sender never touches it again. Blocks derive from CMessagePayload, so
//   whoever ends up with one (the handler, or the payload rule of a message
//   that cannot be delivered) frees it with a plain delete.
// - Post such messages with PostPayloadMessage / PostWParamPayloadMessage
//   below: a message whose window is gone frees its payload instead of
//   leaking it. Handlers take the block with TakeMessagePayload<T>.
//
// The table lies below the program folders (the import, the browser, the
// application), so that each of them can post and handle these messages.
// The skinned controls' own messages (WM_BUTTON_RELEASED, WM_SKIN_REDRAW,
// WM_FOCUS_RING, WM_PLAYER_CHILD_NOTIFY, WM_SKIN_SCROLL, WM_PREVIEW_NOTIFY,
// WM_LIST_NOTIFY) belong to this table too but are named in
// skin/pages/skin_messages.h; the thumbnail views' WM_VIEW_NOTIFY is named
// in browser/thumbs/view_messages.h and the collection views' messages in
// browser/collection/collection_messages.h. Code that handles them includes
// those headers.
//
// The numbers are fixed. Several coincide with common-control messages
// (0x401, 0x464-0x466); each goes only to windows of the program that
// expect it. None is registered with a name.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/ui/window/messages.h"
#include "platform/ui/window/window.h"

// ---- payload blocks ------------------------------------------------------------------------

// The base of every heap payload of a private message.
struct CMessagePayload {
  CMessagePayload() = default;
  CMessagePayload(const CMessagePayload&) = default;
  CMessagePayload& operator=(const CMessagePayload&) = default;
  virtual ~CMessagePayload() = default;
};

// A text: the flash-disk back end's reported text (WM_FREE_BUFFER), the path
// of a project file (WM_OPEN_PROJECT_FILE).
struct MessageText : CMessagePayload {
  std::string text;
};

// WM_DEVICE_NOTIFY: one picture written by a device import back end.
struct DeviceFileNotify : CMessagePayload {
  std::string path;
  std::int32_t index = 0;  // running number of the picture
  std::int32_t value = 0;  // the back end's device value (the total)
};

// WM_SCAN_PROGRESS with wParam 1: a folder for the tree.
struct ScanFolderRecord : CMessagePayload {
  std::string path;
  std::int32_t value = 0;
};

// WM_OPEN_FILE_LIST: the paths of the command line.
struct FileListPayload : CMessagePayload {
  std::vector<std::string> paths;
};

// A list of media ids: WM_LIBRARY_UPDATED in its count form, and
// WM_MEDIA_FOLDER_CHANGE with wParam 3 (media whose files are missing).
struct MediaIdList : CMessagePayload {
  std::vector<std::int32_t> ids;
};

// WM_MEDIA_FOLDER_CHANGE with wParam 0, 1 and 2: the path (or, for a
// rename, the old path) and the new path of a rename. Paths of any length.
struct MediaFolderChange : CMessagePayload {
  std::string path;
  std::string newPath;
};

// ---- the table -------------------------------------------------------------------------------
// number | wParam | lParam | who posts or sends | who handles | heap payload

// Event message of the remultiplexing graph, posted by the graph to the DVD
// output window. 0 | 0. No payload.
constexpr UINT WM_DVDOUT_START = 0x401;
// The same number as the remultiplexing graph's event notice: wParam and
// lParam 0; the window takes the events from the graph. No payload.
constexpr UINT WM_DVDOUT_GRAPHEVENT = 0x401;
// DVD output notices: wParam 1 status, 2 progress, 3 finished, 4 text;
// lParam the status code, percent, the burn's HRESULT or a string id.
// Posted by the burn threads and the writer's callbacks. No payload.
constexpr UINT WM_DVDOUT_NOTIFY = 0x402;
// wParam the check box under the mouse; posted by an options-sheet check
// box to its page on every mouse move. No payload.
constexpr UINT WM_OPTIONS_BROWSE = 0x40A;

// 0x464 has three users:
// - WM_DEVICE_NOTIFY: wParam a DeviceFileNotify, lParam the back end (1 WIA,
//   2 TWAIN, 4 flash disk). WIA and the flash disk send it and free the
//   record when the call returns; TWAIN posts it
//   (PostWParamPayloadMessage) and the main frame frees it. The main frame
//   passes both values to the web camera window; the DV camcorder and TV
//   tuner windows take the number for notices of their own.
// - WM_GRID_CELL_CHANGED (skin/grid/grid_cell.h, the same number): sent by
//   the grid control to its parent when a cell's text changed; wParam row,
//   lParam column. No payload.
// - WM_DOWNLOAD_NOTIFY: posted by a download task (internet/download) to
//   the download list window; wParam the task id's low 16 bits in the high
//   word and the notice code in the low word, lParam the code's value
//   (length, percent, or for code 0 the task's file name, valid while the
//   task lives). No payload.
// Because the second and third uses carry plain integers, 0x464 has no
// payload rule: a device record in wParam is freed by whoever holds it.
constexpr UINT WM_DEVICE_NOTIFY = 0x464;
constexpr UINT WM_DOWNLOAD_NOTIFY = 0x464;
// wParam the number of files, lParam the back end; posted when a device
// import ends. No payload.
constexpr UINT WM_DEVICE_IMPORTED = 0x465;
// wParam a MessageText (a text reported by the flash-disk back end),
// lParam 2; posted to the main frame, which deletes the block (null is
// ignored).
constexpr UINT WM_FREE_BUFFER = 0x466;
// 0 | 0; the Data module's folder watch (import/datamodule/
// folder_change_watcher.h) to the folder tree when folders below the shown
// folder were made, deleted or renamed; the tree re-reads its selected
// folder. One waits unhandled at a time: a burst of changes gives one.
constexpr UINT WM_FOLDERTREE_REFRESH = 0x46F;
// wParam a notice code of the disc copy and audio CD copy servers
// (CopyNotifyCode, idl/tamsik.h), lParam a plain integer (a percent, a
// count or 0, never a pointer); posted by their worker threads to the
// client's notify window. No payload.
constexpr UINT WM_COPY_NOTIFY = 0x47F;
// wParam value, lParam phase; the audio transcoder to its dialog.
constexpr UINT WM_TRANSCODE_NOTIFY = 0x496;
// wParam 0 (lParam 0; only while the scan batch holds files) or 1 (lParam
// a ScanFolderRecord, freed by the main frame); posted by the scan worker.
constexpr UINT WM_SCAN_PROGRESS = 0x52D;
// 0 | 0; posted by the scan worker, sent by the import, to the main frame.
constexpr UINT WM_SCAN_STARTED = 0x52E;
// wParam the number added (-1 from the import), lParam the number failed.
constexpr UINT WM_SCAN_FINISHED = 0x52F;
// WM_VIEW_NOTIFY (0x530) comes from browser/thumbs/view_messages.h.
// The library changed; the main frame runs the missing-media check and the
// reconnect dialog. Three forms (see the helpers below):
// - wParam -1, lParam 0: check the whole library;
// - wParam a count, lParam a MediaIdList of that many ids (freed by the
//   main frame);
// - wParam one media id, lParam 0.
constexpr UINT WM_LIBRARY_UPDATED = 0x532;
// wParam a MessageText with the path of a project file; posted by the
// command-line check; freed by the main frame.
constexpr UINT WM_OPEN_PROJECT_FILE = 0x533;
// 1 | 0; sent by a second instance to the running main frame.
constexpr UINT WM_SECOND_INSTANCE = 0x534;
// 0 | 0; posted by the command-line check for "-DVD".
constexpr UINT WM_START_DVD = 0x535;
// wParam a FileListPayload; posted by the command-line processing; the main
// frame keeps it as its pending list or deletes it.
constexpr UINT WM_OPEN_FILE_LIST = 0x536;
// wParam a MessageText describing a program the shell launcher had counted
// as started that failed afterwards (an opener, the trash, the mail
// client); posted from the launcher's watching thread by the program's
// failure handler; the main frame shows it in a notice that takes no click,
// which holds the block until it is closed.
constexpr UINT WM_SHELL_PROGRAM_FAILED = 0x537;
// wParam position, lParam clip; the storyboard preview to its view.
constexpr UINT WM_STORY_PREVIEW_POS = 0x590;
// Changes in the watched folders, posted to the main frame by the directory
// watcher and the start-up sync. lParam null or a payload freed by the
// receiver (or, when it cannot be delivered, by the payload rule):
// - 0 added: a MediaFolderChange with the new file's path;
// - 1 removed: a MediaFolderChange with the removed file's or folder's path;
// - 2 renamed: a MediaFolderChange with the old and the new path;
// - 3 missing: a MediaIdList of library media whose files are gone;
// - 4 changes lost: no payload; more changes came than could be kept, so
//   the watched folders must be compared with the library again.
constexpr UINT WM_MEDIA_FOLDER_CHANGE = 0x591;
constexpr WPARAM MEDIA_FOLDER_ADDED = 0;
constexpr WPARAM MEDIA_FOLDER_REMOVED = 1;
constexpr WPARAM MEDIA_FOLDER_RENAMED = 2;
constexpr WPARAM MEDIA_FOLDER_MISSING = 3;
constexpr WPARAM MEDIA_FOLDER_CHANGES_LOST = 4;
// Players and the render session to their window: wParam position (frame;
// 0 at the end) or parts written, lParam step in ms or the session's
// result. No payload.
constexpr UINT WM_PLAYER_NOTIFY = 0x59A;
// 0 | 0; a player's play thread to its display window: a new frame waits
// to be painted (one message however many frames came before the paint).
constexpr UINT WM_PLAYER_PAINT = 0x59C;
// lParam 0 failed, 1 complete, 2 cancelled; the export burn pollers.
constexpr UINT WM_EXPORT_BURN_DONE = 0x59B;
// wParam >= 0 next item, < 0 previous; the audio bar to the media pane.
constexpr UINT WM_AUDIO_PREVIEW_NEXT = 0x59D;
// lParam phase (3 done); the web album generator and view.
constexpr UINT WM_WEBALBUM_PROGRESS = 0x5A6;
// wParam media id; the large-thumbnail loader (the image waits in the
// loader's result map).
constexpr UINT WM_THUMBNAIL_READY = 0x65E;
// 0 | 0; the album page views to their page panel.
constexpr UINT WM_ALBUM_PAGE_CHANGED = 0x662;
// wParam 1 when a slide show ran in full screen, lParam the full-screen
// strip's current index; the full-screen picture tool window to the window
// that asked for full screen. No payload.
constexpr UINT WM_FULLSCREEN_CLOSED = 0x8B0;
// 0 | 0; the message-board merge thread.
constexpr UINT WM_MESSAGES_MERGED = 0x9DC;
// The shell drop target to its window; wParam the drag record (none for
// drag leave). Sent; the record stays the sender's.
constexpr UINT WM_DROP_DRAGENTER = 0xBB8;
constexpr UINT WM_DROP_DRAGOVER = 0xBB9;
constexpr UINT WM_DROP_DROP = 0xBBA;
constexpr UINT WM_DROP_DROPEX = 0xBBB;
constexpr UINT WM_DROP_DRAGLEAVE = 0xBBC;
// wParam count (below 1 becomes 0); the DVD menu theme code.
constexpr UINT WM_DVDOUT_SETCOUNT = 0xC8D;
// wParam the chosen menu template's index; sent by the DVD output step's
// theme list to the step. No payload.
constexpr UINT WM_DVDOUT_THEMESELECT = 0xC8D;
// lParam value; the burn folder tree to its parent.
constexpr UINT WM_BURNVIEW_LAYOUT = 0xFB8;
// wParam 1 selects the new folder; the main frame and the burn code.
constexpr UINT WM_DISC_CHANGED = 0xFB9;
// WM_COLLECTION_CHANGED (0xFBA): browser/collection/collection_messages.h.
// wParam the link's control id; a link static to its window.
constexpr UINT WM_LINK_CLICKED = 0xFBB;
// WM_COLLECTION_ITEMS_REMOVED (0xFBC) and WM_COLLECTION_SELCHANGE (0xFBD):
// browser/collection/collection_messages.h.
// lParam the item for the current project, or 0; to the Data right pane.
constexpr UINT WM_DATAPANE_NOTIFY = 0xFBE;
// 0 | 0; the download pane's Close to the browser area, which closes it.
constexpr UINT WM_CLOSE_DOWNLOAD_PANE = 0x13A0;
// 0 | 0; the download pane's grab worker to the pane: its links are ready.
constexpr UINT WM_INTERNET_GRAB_DONE = 0x13A1;
// Ignored values; the common task panel refills its recorder list (returns
// 1). No sender in the program.
constexpr UINT WM_TASKPANEL_UPDATE = 0x1594;
// wParam non-zero runs the device window's action. No sender in the
// program.
constexpr UINT WM_DEVICE_ACTION = 0x2F02;

// ---- WM_LIBRARY_UPDATED forms ---------------------------------------------------------------
constexpr WPARAM LIBRARY_UPDATED_CHECK_ALL = static_cast<WPARAM>(-1);

// ---- payload rules and posting -----------------------------------------------------------------

// Frees the CMessagePayload block of an lParam.
inline void DeleteMessagePayload(LPARAM lParam) {
  delete reinterpret_cast<CMessagePayload*>(lParam);
}

// Registers the payload rule of every message of the table that may carry
// a block: in lParam WM_SCAN_PROGRESS, WM_LIBRARY_UPDATED and
// WM_MEDIA_FOLDER_CHANGE; in wParam WM_FREE_BUFFER, WM_OPEN_PROJECT_FILE,
// WM_OPEN_FILE_LIST and WM_SHELL_PROGRAM_FAILED. Once per process; the posting helpers call it.
// WM_DEVICE_NOTIFY has no rule (its number is shared, see above).
inline void RegisterAppMessagePayloads() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (UINT message : {WM_SCAN_PROGRESS, WM_LIBRARY_UPDATED, WM_MEDIA_FOLDER_CHANGE}) {
      RegisterMessagePayload(message, &DeleteMessagePayload);
    }
    for (UINT message : {WM_FREE_BUFFER, WM_OPEN_PROJECT_FILE, WM_OPEN_FILE_LIST, WM_SHELL_PROGRAM_FAILED}) {
      RegisterMessageWParamPayload(message, &DeleteMessagePayload);
    }
  });
}

// Posts a message whose lParam carries `payload` (null: lParam 0). The
// receiver owns the block; when the window does not exist, or is gone
// before the message arrives, the block is freed. Any thread.
template <class T>
BOOL PostPayloadMessage(HWND hwnd, UINT message, WPARAM wParam, std::unique_ptr<T> payload) {
  static_assert(std::is_base_of_v<CMessagePayload, T>, "payloads derive from CMessagePayload");
  RegisterAppMessagePayloads();
  CMessagePayload* block = payload.release();
  // On failure PostMessage has run the payload rule, which freed the block.
  return ::PostMessage(hwnd, message, wParam, reinterpret_cast<LPARAM>(block));
}

// Posts a message whose wParam carries `payload` (WM_DEVICE_NOTIFY from
// TWAIN, WM_FREE_BUFFER, WM_OPEN_PROJECT_FILE, WM_OPEN_FILE_LIST). The
// receiver owns the block; when the window does not exist, or is gone
// before the message arrives, the block is freed. WM_DEVICE_NOTIFY, which
// has no rule, frees its block here only when the post itself fails.
template <class T>
BOOL PostWParamPayloadMessage(HWND hwnd, UINT message, std::unique_ptr<T> payload, LPARAM lParam) {
  static_assert(std::is_base_of_v<CMessagePayload, T>, "payloads derive from CMessagePayload");
  RegisterAppMessagePayloads();
  if (message == WM_DEVICE_NOTIFY) {
    if (!::PostMessage(hwnd, message, reinterpret_cast<WPARAM>(payload.get()), lParam)) return FALSE;
    payload.release();  // the receiver owns it now
    return TRUE;
  }
  CMessagePayload* block = payload.release();
  // On failure PostMessage has run the payload rule, which freed the block.
  return ::PostMessage(hwnd, message, reinterpret_cast<WPARAM>(block), lParam);
}

// The handler's side: takes ownership of a block from wParam or lParam.
// Null when the value is 0 or the block is not a T (then it is freed).
template <class T>
std::unique_ptr<T> TakeMessagePayload(std::uintptr_t value) {
  static_assert(std::is_base_of_v<CMessagePayload, T>, "payloads derive from CMessagePayload");
  std::unique_ptr<CMessagePayload> block(reinterpret_cast<CMessagePayload*>(value));
  if (!block) return nullptr;
  T* typed = dynamic_cast<T*>(block.get());
  if (!typed) return nullptr;
  block.release();
  return std::unique_ptr<T>(typed);
}

// WM_LIBRARY_UPDATED in its three forms.
inline BOOL PostLibraryCheckAll(HWND hwnd) {
  return ::PostMessage(hwnd, WM_LIBRARY_UPDATED, LIBRARY_UPDATED_CHECK_ALL, 0);
}
// The handler reads the id back as static_cast<std::int32_t>(wParam).
inline BOOL PostLibraryUpdatedMedia(HWND hwnd, std::int32_t mediaId) {
  return ::PostMessage(hwnd, WM_LIBRARY_UPDATED, static_cast<WPARAM>(static_cast<std::uint32_t>(mediaId)), 0);
}
inline BOOL PostLibraryUpdatedList(HWND hwnd, std::unique_ptr<MediaIdList> ids) {
  const WPARAM count = ids ? ids->ids.size() : 0;
  return PostPayloadMessage(hwnd, WM_LIBRARY_UPDATED, count, std::move(ids));
}
