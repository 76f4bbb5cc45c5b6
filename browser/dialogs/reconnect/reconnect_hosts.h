#pragma once
// What the reconnect dialog needs of the main frame (IReconnectHost) and
// what "Maintain Media Library" needs of the application
// (ILibraryLocationHost). Light on purpose: the application's hosts
// include it.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/types.h"

// What the reconnect dialog needs of the main frame.
class IReconnectHost {
 public:
  virtual ~IReconnectHost() = default;
  // The window the progress windows are shown over (null: none).
  virtual HWND GetFrameHwnd() const { return nullptr; }
  // Whether the media detection watches the folder (its media can only be
  // removed together with their files).
  virtual bool IsFolderWatched(const std::string& /*folder*/) const { return false; }
  // Removes the media from the library and the collection, files kept;
  // false when nothing was removed.
  virtual bool DeleteMediaItems(const std::vector<std::int32_t>& /*ids*/) { return false; }
  virtual void RefreshMediaTree(int /*mode*/) {}
  // The media pane's view reloads and redraws.
  virtual void ReloadMediaView() {}
  virtual void ShowWaitCursor(bool /*wait*/) {}
};

// What the maintenance dialog needs of the application.
class ILibraryLocationHost {
 public:
  virtual ~ILibraryLocationHost() = default;
  // The settings' library folder (MediaLibPath).
  virtual std::string GetLibraryFolder() const = 0;
  // Stores the folder and saves the settings' General section.
  virtual void SetLibraryFolder(const std::string& folder) = 0;
  // Opens (or creates) the library whose Media.hmd is given.
  virtual void OpenLibraryFile(const std::string& mediaTablePath) = 0;
  // Posts WM_LIBRARY_UPDATED (-1, 0) to the main frame.
  virtual void RequestFullCheck() = 0;
  // DRIVE_CDROM, DRIVE_REMOVABLE, ... of the drive holding the folder.
  virtual UINT GetDriveType(const std::string& folder) const;
  // The folder chooser; true with the chosen folder when accepted.
  virtual bool BrowseForFolder(HWND owner, const std::string& title, const std::string& start,
                               std::string* folder);
};

