#pragma once
// What the detection manager asks of the application around it: the main
// window its messages go to (read at each post), the per-user data folder
// of MediaDetect.cfg, the excluded media list, and the refresh of the media
// tree after changes. The application implements it over its own objects.

#include <string>

#include "platform/win/types.h"

class CExcludedMediaList;

class IMediaDetectHost {
 public:
  virtual ~IMediaDetectHost() = default;
  // The main window, null while there is none. Any thread.
  virtual HWND GetMainWindow() const = 0;
  // The per-user data folder.
  virtual std::string GetUserDataFolder() const = 0;
  // The excluded media list (null: none). Read and extended by the scan
  // worker; the list has a lock of its own.
  virtual CExcludedMediaList* GetExcludedList() const = 0;
  // Rebuilds the media tree (mode 0: from scratch) and updates the main
  // window. UI thread.
  virtual void RefreshMediaTree(int /*mode*/) {}
  virtual void UpdateMainWindow() {}
};
