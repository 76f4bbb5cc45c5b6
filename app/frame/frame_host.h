#pragma once
// What the main frame and its module container need of the application:
// the current module and project type, the busy flag, the TV switch, the
// module order of the task configuration, the library's view filter and
// the media tree, the library itself, the excluded media list and the media
// detection manager (which the frame makes in its deferred start and ends
// with its window, and the application keeps). The application object
// answers them in the program; CFrameHostState keeps them in memory (tests,
// and a frame without an application object).
//
// UI thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/task_config.h"

// Module numbers of the application's current module.
inline constexpr int kModuleNone = -1;
inline constexpr int kModulePhoto = 0;
inline constexpr int kModuleVideo = 1;
inline constexpr int kModuleMusic = 2;
inline constexpr int kModuleDocument = 3;
inline constexpr int kModuleData = 4;
inline constexpr int kModuleInternet = 5;
inline constexpr int kModuleCapture = 6;

// Module bits of the task configuration, the module bar and the task area.
inline constexpr std::int32_t kModuleBitPhoto = 1;
inline constexpr std::int32_t kModuleBitMusic = 2;
inline constexpr std::int32_t kModuleBitVideo = 4;
inline constexpr std::int32_t kModuleBitDocument = 8;
inline constexpr std::int32_t kModuleBitData = 16;
inline constexpr std::int32_t kModuleBitInternet = 32;
inline constexpr std::int32_t kModuleBitCapture = 64;

// The project type of the DVD-video task.
inline constexpr int kProjectTypeDvdVideo = 36;

class CExcludedMediaList;
class CSystemEvents;
class IBurnServices;
class ICollectionHost;
class ILibraryLocationHost;
class IReconnectHost;
class ICollectionPages;
class CWindow;
class CMediaDetectManager;
class CMediaLibrary;
class IThumbnailView;

class IFrameHost {
 public:
  virtual ~IFrameHost() = default;

  virtual int GetCurrentModule() const = 0;
  virtual void SetCurrentModule(int module) = 0;
  virtual int GetCurrentProjectType() const = 0;
  // Set while a disc is written: command-line requests are ignored.
  virtual bool IsBusy() const = 0;
  virtual bool SupportsTVFunctions() const = 0;
  // The module bits of the seven button slots (0: no button there).
  virtual std::array<std::int32_t, kModuleSlotCount> GetModuleOrder() const = 0;
  // The library shows media of one kind: 1 photos, 2 videos, 3 music,
  // 4 documents.
  virtual void SetLibraryFilter(int filter) = 0;
  // The media tree is rebuilt in the mode.
  virtual void RefreshMediaTree(int mode) = 0;
  // The frame is about to be destroyed by a close: the services that live
  // only while the frame may close (the burn manager) go.
  virtual void OnFrameClosing() = 0;
  // Loads a storyboard project file into the collection's project (a
  // failure tells the user); nonzero when it was loaded.
  virtual int OpenCollectionFile(const std::string& path) = 0;

  // ---- the library and media detection ---------------------------------------
  // The library (null while none is open) and the excluded media list (null:
  // none).
  virtual CMediaLibrary* GetMediaLibrary() const = 0;
  virtual CExcludedMediaList* GetExcludedMediaList() const = 0;
  // Makes the media detection manager, which the application keeps until
  // DeleteMediaDetectManager; null when none can be made. A second call
  // gives the same manager.
  virtual CMediaDetectManager* CreateMediaDetectManager() = 0;
  virtual CMediaDetectManager* GetMediaDetectManager() const = 0;
  virtual void DeleteMediaDetectManager() = 0;
  // The running scan worker pauses (true) or runs again (false); nothing
  // without a manager.
  virtual void PauseMediaDetection(bool pause) = 0;
  // The library views show the tree node of a media (-1: none).
  virtual void SelectTreeMedia(int node) = 0;
  // The media pane's selection is cleared.
  virtual void ClearMediaSelection() = 0;
  // The thumbnail view that takes the loader's pictures (the media pane's);
  // null while there is none.
  virtual IThumbnailView* GetThumbnailView() { return nullptr; }
  // The end of the deferred start: the start-up wizard runs modally over
  // the frame when the settings ask for it, and is not asked for again.
  virtual void RunStartupWizard(CWindow* /*frame*/) {}
  // Tool/Option...: the Options sheet runs modally.
  virtual void RunOptionsSheet() {}

  // ---- task mode and task pages (main_frame_tasks.cpp) --------------------------
  virtual void SetCurrentProjectType(int /*type*/) {}
  // The module bits whose buttons stay usable while the task runs (the
  // task list's Type); -1: every button.
  virtual std::int32_t GetTaskModuleMask(int /*projectType*/) const { return -1; }
  // What the collection container works with; null: no container is made.
  virtual ICollectionHost* GetCollectionHost() { return nullptr; }
  virtual ICollectionPages* GetCollectionPages() { return nullptr; }
  // After every view and task change.
  virtual void NotifyStateChange() {}
  // The keyboard focus to the media pane's thumbnail view.
  virtual void RefreshMediaView() {}
  // The tag icon cache takes up the kept ShowTagIcons setting (every tag
  // field's icons shown, or none); the frame asks once its parts exist.
  virtual void ReloadTagIcons() {}

  // ---- the main menu and the system events (main_frame_menu.cpp, main_frame_system.cpp) ----
  // Whether the media detection manager's scan runs (false without one).
  virtual bool IsScanRunning() const;
  // The help page beside the program; empty: none.
  virtual std::string GetHelpFilePath() const { return {}; }
  // The recorders and the burning-in-progress flag; null while there is no
  // burn manager.
  virtual IBurnServices* GetBurnServices() { return nullptr; }
  // The process-wide drive-change flag: set by a device change, cleared by
  // the frame in a disc task or by the task panel when it reads the discs.
  virtual void SetDriveChangeFlag(bool /*changed*/) {}
  virtual bool GetDriveChangeFlag() const { return false; }
  // The system's events for the frame's window (the frame becomes their
  // receiver); null: none.
  virtual std::unique_ptr<CSystemEvents> CreateSystemEvents();
  // ---- the media reconnect and library maintenance (main_frame_reconnect.cpp) ----
  // What the reconnect dialog and "Maintain Media Library" work through;
  // null: the frame shows neither.
  virtual IReconnectHost* GetReconnectHost() { return nullptr; }
  virtual ILibraryLocationHost* GetLibraryLocationHost() { return nullptr; }
};

// The host state kept in memory.
class CFrameHostState : public IFrameHost {
 public:
  CFrameHostState();
  ~CFrameHostState() override;

  int GetCurrentModule() const override { return currentModule; }
  void SetCurrentModule(int module) override { currentModule = module; }
  int GetCurrentProjectType() const override { return projectType; }
  bool IsBusy() const override { return busy; }
  bool SupportsTVFunctions() const override { return tvSupport; }
  std::array<std::int32_t, kModuleSlotCount> GetModuleOrder() const override { return moduleOrder; }
  void SetLibraryFilter(int filter) override { libraryFilter = filter; }
  void RefreshMediaTree(int mode) override {
    treeMode = mode;
    ++treeRefreshes;
  }
  void OnFrameClosing() override { ++closings; }
  int OpenCollectionFile(const std::string& path) override {
    openedProjects.push_back(path);
    return openResult;
  }
  CMediaLibrary* GetMediaLibrary() const override { return library; }
  CExcludedMediaList* GetExcludedMediaList() const override { return excluded; }
  // Made by detectFactory (none without one).
  CMediaDetectManager* CreateMediaDetectManager() override;
  CMediaDetectManager* GetMediaDetectManager() const override { return detect.get(); }
  void DeleteMediaDetectManager() override;
  void PauseMediaDetection(bool pause) override;
  void SelectTreeMedia(int node) override { selectedNodes.push_back(node); }
  void ClearMediaSelection() override { ++selectionClears; }
  IThumbnailView* GetThumbnailView() override { return thumbnailView; }
  void RunOptionsSheet() override { ++optionsSheets; }
  void RunStartupWizard(CWindow*) override { ++wizardRuns; }
  void SetCurrentProjectType(int type) override { projectType = type; }
  std::int32_t GetTaskModuleMask(int type) const override {
    auto it = taskMasks.find(type);
    return it == taskMasks.end() ? -1 : it->second;
  }
  ICollectionHost* GetCollectionHost() override { return collectionHost; }
  ICollectionPages* GetCollectionPages() override { return collectionPages; }
  void NotifyStateChange() override { ++stateChanges; }
  void RefreshMediaView() override { ++mediaViewRefreshes; }
  void ReloadTagIcons() override { ++tagIconReloads; }
  bool IsScanRunning() const override { return scanning || IFrameHost::IsScanRunning(); }
  std::string GetHelpFilePath() const override { return helpFilePath; }
  // Maintain Media Library asks for its host; the fake has none, so no
  // dialog opens.
  ILibraryLocationHost* GetLibraryLocationHost() override {
    ++maintenanceRequests;
    return nullptr;
  }
  IBurnServices* GetBurnServices() override { return burnServices; }
  void SetDriveChangeFlag(bool changed) override { driveChanged = changed; }
  bool GetDriveChangeFlag() const override { return driveChanged; }
  // A hub without sources: tests inject the events.
  std::unique_ptr<CSystemEvents> CreateSystemEvents() override;

  int currentModule = kModuleNone;
  int projectType = -1;
  bool busy = false;
  bool tvSupport = true;
  // Photo, Video, Music, Document, Data, Internet, Capture.
  std::array<std::int32_t, kModuleSlotCount> moduleOrder;
  int libraryFilter = 0;
  int treeMode = -1;
  int treeRefreshes = 0;
  int closings = 0;
  int optionsSheets = 0;
  int wizardRuns = 0;
  std::vector<std::string> openedProjects;
  CMediaLibrary* library = nullptr;
  CExcludedMediaList* excluded = nullptr;
  std::function<std::unique_ptr<CMediaDetectManager>()> detectFactory;
  std::unique_ptr<CMediaDetectManager> detect;
  int detectsCreated = 0;
  int detectsDeleted = 0;
  std::vector<bool> pauses;
  std::vector<int> selectedNodes;
  int selectionClears = 0;
  IThumbnailView* thumbnailView = nullptr;
  std::map<int, std::int32_t> taskMasks;
  ICollectionHost* collectionHost = nullptr;
  // What OpenCollectionFile answers.
  int openResult = 1;
  ICollectionPages* collectionPages = nullptr;
  int stateChanges = 0;
  int mediaViewRefreshes = 0;
  int tagIconReloads = 0;
  // A scan reported as running (besides the manager's own).
  bool scanning = false;
  std::string helpFilePath;
  int maintenanceRequests = 0;
  IBurnServices* burnServices = nullptr;
  bool driveChanged = false;
};
