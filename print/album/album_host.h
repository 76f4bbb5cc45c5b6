#pragma once
// IAlbumHost: what the art album asks of the application: the one template
// set of the process, the task that runs, the program's folders and the
// media library. The application implements it and installs it for its
// life; tests install a fake. The album never reaches the application any
// other way.
//
// UI thread only.

#include <string>

class CAlbumTemplateSet;
class CMediaLibrary;
class CTagIconCache;

// The project types of the tasks that draw album pages.
constexpr int kProjectTypePrint = 64;
constexpr int kProjectTypeWebAlbum = 198;

class IAlbumHost {
 public:
  virtual ~IAlbumHost() = default;
  // The template set of RoreDoz.cfg, or null while no library is open.
  virtual CAlbumTemplateSet* GetAlbumConfig() = 0;
  // The task that runs (64 print, 198 web album, -1 none).
  virtual int GetCurrentProjectType() = 0;
  // The program folder joined with a relative name ("Template",
  // "EdgeTemplate", "Icons"); empty: the folder itself.
  virtual std::string GetModuleFilePath(const std::string& relative) = 0;
  // The skin folder ("UI" under the program folder).
  virtual std::string GetUIFolder() = 0;
  // The open library, or null.
  virtual CMediaLibrary* GetMediaLibrary() = 0;
  // The badges and tag icons the library's views draw over their items,
  // or null (the photos then show none).
  virtual CTagIconCache* GetTagIconCache() { return nullptr; }
};

// The installed host (null when none is); returns the one it replaces.
IAlbumHost* SetAlbumHost(IAlbumHost* host);
IAlbumHost* GetAlbumHost();
