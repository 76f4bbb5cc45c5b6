#pragma once
// What the directory watcher reports, and the poster that turns it into
// WM_MEDIA_FOLDER_CHANGE for the main window.
//
// The watcher calls the sink on its monitor thread. The poster reads the
// main window at each post and posts only while it exists; the payload (a
// MediaFolderChange of two paths of any length) belongs to the receiver,
// and a notice that cannot be delivered frees it.

#include <functional>
#include <string>

#include "platform/win/types.h"

class IFolderChangeSink {
 public:
  virtual ~IFolderChangeSink() = default;
  // A supported media file appeared and its writer is done with it.
  virtual void NotifyAdded(const std::string& path) = 0;
  // A file or folder was removed (supported or not).
  virtual void NotifyRemoved(const std::string& path) = 0;
  // A file or folder got a new name or place inside the watched folders.
  virtual void NotifyRenamed(const std::string& oldPath, const std::string& newPath) = 0;
  // More changes came than could be kept: the watched folders must be
  // compared with the library again.
  virtual void NotifyChangesLost() = 0;
};

// The main window to post to, read at each post (null while there is none).
using MainWindowSource = std::function<HWND()>;

class CFolderChangePoster : public IFolderChangeSink {
 public:
  explicit CFolderChangePoster(MainWindowSource mainWindow);

  // wParam 0 with the path.
  void NotifyAdded(const std::string& path) override;
  // wParam 1 with the path.
  void NotifyRemoved(const std::string& path) override;
  // wParam 2 with the old and the new path.
  void NotifyRenamed(const std::string& oldPath, const std::string& newPath) override;
  // wParam 4, no payload.
  void NotifyChangesLost() override;

 private:
  void Post(WPARAM kind, const std::string& path, const std::string& newPath);

  MainWindowSource m_mainWindow;
};
