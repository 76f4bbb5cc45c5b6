#pragma once
// A browser host that answers with its library and does nothing when asked
// to act: tests and benchmarks derive from it and override what they watch.

#include <cstdint>
#include <string>

#include "browser/tree/browser_host.h"

class CQuietBrowserHost : public IBrowserHost {
 public:
  CMediaLibrary* GetMediaLibrary() override { return library; }
  bool ShowsHiddenMedia() const override { return false; }
  int GetCurrentModule() const override { return 0; }
  std::string GetUserDataFolder() const override { return userDataFolder; }
  void RefreshMediaTree(int) override {}
  void RefreshMediaPane() override {}
  void RefreshMediaView() override {}
  void LoadItemThumbnail(CMediaItem&) override {}
  bool IsDesktopSearchView() const override { return false; }
  std::string GetLastSearchText() const override { return {}; }
  void OpenWebSearchSite() override {}
  void DetectVideoScenes(std::int32_t) override {}
  void SetDragFlag(BrowserDragKind, bool) override {}
  bool IsDragFlagSet(BrowserDragKind) const override { return false; }
  void PauseMediaDetection(bool) override {}
  void StopScan() override {}
  void StartMediaDetection() override {}
  void HideLeftPane() override {}

  CMediaLibrary* library = nullptr;
  std::string userDataFolder;
};
