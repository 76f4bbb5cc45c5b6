#include "app/main_app.h"

#include "burning/jobs/burn_manager.h"
#include "burning/project/audio_duration_reader.h"
#include "burning/project/highmat_document.h"
#include "burning/project/mpv_document.h"
#include "components/burnengine/tallyra_engine.h"
#include "components/media/class_table.h"

#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "app/app_album_host.h"
#include "app/app_detect_host.h"
#include "app/app_device_import.h"
#include "import/devices/device_import_back_ends.h"
#include "app/program_servers.h"
#include "app/app_library_host.h"
#include "app/browser_panes.h"
#include "app/app_profile.h"
#include "app/app_settings.h"
#include "app/app_story_links.h"
#include "app/app_system.h"
#include "app/command_line.h"
#include "app/instance_channel.h"
#include "app/main_frame_host.h"
#include "idl/messages.h"
#include "app/splash_screen.h"
#include "app/task_config.h"
#include "browser/collection/collection_manager.h"
#include "capture/devices/device_center.h"
#include "components/optical/cdio_burn_engine.h"
#include "components/optical/optical_drive_table.h"
#include "imaging/core/my_error.h"
#include "platform/win/drive_model.h"
#include "platform/win/trace_file.h"
#include "import/detect/detect_library.h"
#include "import/detect/excluded_media_list.h"
#include "import/detect/media_detect_manager.h"
#include "internet/messageboard/message_store.h"
#include "library/default_field_table.h"
#include "library/media_library.h"
#include "library/storage/tag_table.h"
#include "platform/registry/registry.h"
#include "platform/win/system_flags.h"
#include "platform/win/message_box.h"
#include "platform/win/module_path.h"
#include "platform/win/ui_language.h"
#include "print/album/album_template_set.h"
#include "resources/strings/string_table.h"
#include "skin/package/wui_package.h"
#include "storyboard/model/music_list.h"
#include "storyboard/model/project_settings.h"
#include "storyboard/model/recent_projects.h"
#include "storyboard/model/story_collection_project.h"

namespace fs = std::filesystem;

namespace {

CMainApp* g_app = nullptr;

constexpr const char* kDataFolderTail = "Tervel ZUZ OdaDuv/RodEdu Reriro";
constexpr const char* kExcludedListFile = "BlackList.cfg";
constexpr const char* kHelpFileName = "Corvala.html";
constexpr const char* kMainWindowEntry = "MainWindow";
constexpr LANGID kTraditionalChinese = 1028;
constexpr int kSplashWaitMs = 1000;
constexpr const char* kSplashPictures[] = {"Splash1_tervel.jp", "Splash2_tervel.jp", "Splash3_tervel.jp"};

// Filter names and the File Type values they show.
constexpr UINT IDS_SHOW_ALL = 11007;
constexpr UINT IDS_SHOW_PHOTOS = 11008;
constexpr UINT IDS_SHOW_VIDEOS = 11009;
constexpr UINT IDS_SHOW_MUSIC = 11010;
constexpr UINT IDS_SHOW_DOCUMENTS = 12260;
constexpr int kPhotoFilter = 1;
// Duration unit words.
constexpr UINT IDS_DURATION = 10100;
constexpr UINT IDS_MINUTES = 11011;
constexpr UINT IDS_SECONDS = 11012;

void ShowNotice(UINT id) {
  MessageBox(nullptr, LoadResString(id), kAppTitle, MB_OK);
}

bool CreateFolderPath(const std::string& folder) {
  std::error_code error;
  if (fs::is_directory(folder, error)) return true;
  fs::create_directories(folder, error);
  return fs::is_directory(folder, error);
}

}  // namespace

CMainApp* GetMainApp() {
  return g_app;
}

IMainFrame* GetMainFrame() {
  return g_app != nullptr ? g_app->GetMainFrame() : nullptr;
}

CMainApp::CMainApp(Services services) : m_services(std::move(services)) {
  if (m_services.system == nullptr || m_services.frames == nullptr) {
    EMyInternalError error;
    error.FormatMessage("The application object needs its system services and main window factory");
    throw error;
  }
  m_programFolder = m_services.programFolder.empty() ? GetProgramFolder() : m_services.programFolder;
  g_app = this;
}

CMainApp::~CMainApp() {
  RemoveLibraryHosts();
  DeleteMediaDetectManager();
  m_frame.reset();
  StopMessageBoard();
  m_deviceCenter.reset();
  ReleaseServices();
  if (g_app == this) g_app = nullptr;
}

void CMainApp::ReleaseServices() {
  DeleteMediaDetectManager();
  if (m_scanSettings) SetMediaScanSettings(nullptr);
  m_scanSettings.reset();
  DestroyAlbumConfig();
  m_burnManager.reset();
  SetAudioInfoReader(nullptr);
  if (m_audioDurationClass != 0) RevokeMediaClass(m_audioDurationClass);
  m_audioDurationClass = 0;
  SetTallyraDriveLetterSource(nullptr);
  m_library.reset();
  m_excluded.reset();
  m_supportFunctions.reset();
  m_taskList.reset();
  m_collectionProject.reset();
  m_storyProject = nullptr;
  m_storySettings = nullptr;
  m_collection.reset();
  m_storyHost.reset();
  m_recentProjects.reset();
  m_recentStore.reset();
  m_collectionContext.reset();
  m_settings.reset();
}

BOOL CMainApp::InitInstance() {
  if (!m_services.system->OleInitialize()) {
    ShowNotice(IDS_OLE_INIT_FAILED);
    return FALSE;
  }
  m_oleStarted = true;
  m_registryKey = kAppRegistryKey;
  // A second instance hands its command line over and ends.
  if (CheckSingleInstance()) return FALSE;

  if (!EnsureTrueColorDisplay()) {
    ShowNotice(IDS_NOT_TRUE_COLOR);
    return FALSE;
  }
  ReadMessageBoardSetting();

  m_uiFolder = GetModuleFilePath("UI");
  SetSkinFolder(m_uiFolder);
  ShowSplash(1);

  // The splash moves while start-up works: events are handled between the
  // steps.
  const auto pump = [this] {
    if (m_services.splash != nullptr) m_services.splash->PumpEvents(0);
  };
  SetUpUserDataFolder();
  RegisterProgramServers(m_programFolder);
  CreateServices();
  StartMessageBoard();
  pump();
  CopyDefaultConfigFiles();
  pump();

  if (const int opened = OpenMediaLibrary(); opened != 1) {
    // A library that could not be opened serves nobody. A refused library
    // has told the user which file it could not read; it writes nothing as
    // it goes.
    RemoveLibraryHosts();
    m_library.reset();
    if (opened != kLibraryRefused) ShowNotice(IDS_LIBRARY_FATAL);
    return FALSE;
  }
  CreateAlbumConfig();
  CreateBurnManager();
  pump();
  SetHelpFilePath();
  // The loader shows the notice of a task configuration file it cannot read.
  if (!LoadTaskConfiguration()) return FALSE;
  ReadTVSupport();

  if (!CreateMainFrame()) return FALSE;
  ShowSplash(0);
  // The fade-out (550 ms) runs while the main window waits to be shown.
  if (m_services.splash != nullptr) m_services.splash->PumpEvents(kSplashWaitMs);
  m_frame->ShowAtStart();
  if (m_services.instances != nullptr && !m_services.instances->Listen([this] { OnSecondInstanceRequest(); })) {
    WriteTrace(0, "No channel for second instances could be opened\n");
  }
  ProcessCommandLine(JoinCommandLine(m_services.arguments));

  HoldSystemAwake();
  m_inchUnits = [] {
    const LANGID language = GetSystemDefaultUILanguage();
    return language == kTraditionalChinese || PRIMARYLANGID(language) == LANG_ENGLISH;
  }();
  return TRUE;
}

bool CMainApp::EnsureTrueColorDisplay() {
  IAppSystem& system = *m_services.system;
  if (system.GetDisplayBitsPerPixel() >= 24) return true;
  if (system.ChangeDisplayBitsPerPixel(32)) return true;
  return system.ChangeDisplayBitsPerPixel(24);
}

void CMainApp::ReadMessageBoardSetting() {
  const DWORD value = ReadProductValue("PROMOTION_SERVICE", 0);
  m_messageBoard = !IsWindowsVista() && value != 0;
}

void CMainApp::StartMessageBoard() {
  if (!m_messageBoard) return;
  StopMessageBoard();
  // The merged pages go to the data folder: the program's own may be
  // read-only.
  m_messageStore = std::make_unique<CMessageStore>(CreateMessageService(), m_userDataFolder);
  m_messageStore->StartMerge(0, kMessageNews | kMessageSolution | kMessageFeature);
}

void CMainApp::StopMessageBoard() {
  if (!m_messageStore) return;
  if (!m_messageStore->Stop()) {
    WriteTrace(0, "The message board's merge did not end within %d ms; it ends on its own\n", kMessageJoinMs);
  }
  m_messageStore.reset();
}

void CMainApp::SetUpUserDataFolder() {
  m_userDataFolder = ::GetUserDataFolder();
  if (CreateFolderPath(m_userDataFolder)) return;
  WriteTrace(0, "The data folder %s cannot be made; the program folder is used\n", m_userDataFolder.c_str());
  m_userDataFolder = PathJoin(GetModuleFilePath({}), kDataFolderTail);
  if (!CreateFolderPath(m_userDataFolder)) {
    WriteTrace(0, "The data folder %s cannot be made either\n", m_userDataFolder.c_str());
  }
}

namespace {

// The MPV project's document as the collection adds pictures and videos
// to it (list kind 0 photos, 2 videos; removal from the item list).
class CAppMpvDiscDocument : public IDiscDocument {
 public:
  explicit CAppMpvDiscDocument(const CMainApp& app) : m_app(app) {}
  HRESULT AddFile(int type, const std::string& path, std::uint32_t* id) override {
    CMpvDocument* document = Document();
    return document ? document->AddFile(path, type, id) : E_FAIL;
  }
  HRESULT RemoveItem(int type, std::uint32_t id) override {
    CMpvDocument* document = Document();
    return document ? document->RemoveItem(type, id) : E_FAIL;
  }
  HRESULT SetPictureSize(std::uint32_t, int, int) override { return S_OK; }
  HRESULT SetVideoInfo(std::uint32_t, int, int, int, int) override { return S_OK; }

  CMpvDocument* Document() const {
    CBurnManager* manager = m_app.GetBurnManager();
    CBurnProject* project = manager ? manager->GetBurnProject() : nullptr;
    return project && project->GetKind() == kBurnKindMpv ? dynamic_cast<CMpvDocument*>(project->GetMpvDocument())
                                                          : nullptr;
  }

 private:
  const CMainApp& m_app;
};

// The HighMAT project's document as the collection adds pictures (3) and
// videos (4) to it, with their sizes (width, height) from the library.
class CAppHighMatDiscDocument : public IDiscDocument {
 public:
  explicit CAppHighMatDiscDocument(const CMainApp& app) : m_app(app) {}
  HRESULT AddFile(int type, const std::string& path, std::uint32_t* id) override {
    CHighMATDocument* document = Document();
    return document ? document->AddFile(type, path, id) : E_FAIL;
  }
  HRESULT RemoveItem(int, std::uint32_t id) override {
    CHighMATDocument* document = Document();
    return document ? document->RemoveItem(id) : E_FAIL;
  }
  HRESULT SetPictureSize(std::uint32_t id, int width, int height) override {
    CHighMATDocument* document = Document();
    return document ? document->SetPictureSize(id, static_cast<std::uint16_t>(height),
                                               static_cast<std::uint16_t>(width))
                    : E_FAIL;
  }
  HRESULT SetVideoInfo(std::uint32_t id, int width, int height, int frameRate, int bitRate) override {
    CHighMATDocument* document = Document();
    return document ? document->SetVideoInfo(id, static_cast<std::uint16_t>(height),
                                             static_cast<std::uint16_t>(width), frameRate, bitRate)
                    : E_FAIL;
  }

  CHighMATDocument* Document() const {
    CBurnManager* manager = m_app.GetBurnManager();
    CBurnProject* project = manager ? manager->GetBurnProject() : nullptr;
    return project && project->GetKind() == kBurnKindHighMat
               ? dynamic_cast<CHighMATDocument*>(project->GetHighMatDocument())
               : nullptr;
  }

 private:
  const CMainApp& m_app;
};

// The collection's view of the application: the current project type and
// the disc documents of the disc project.
class CAppCollectionContext : public ICollectionTaskContext {
 public:
  explicit CAppCollectionContext(const CMainApp& app) : m_app(app), m_mpv(app), m_highMat(app) {}
  int GetProjectType() const override { return m_app.GetCurrentProjectType(); }
  IDiscDocument* GetMpvDocument() override { return m_mpv.Document() ? &m_mpv : nullptr; }
  IDiscDocument* GetHighMatDocument() override { return m_highMat.Document() ? &m_highMat : nullptr; }

 private:
  const CMainApp& m_app;
  CAppMpvDiscDocument m_mpv;
  CAppHighMatDiscDocument m_highMat;
};

}  // namespace

void CMainApp::CreateServices() {
  m_settings = std::make_unique<CAppSettings>(m_userDataFolder);
  m_settings->Load();
  // Scans read the MediaScan section from here on.
  m_scanSettings = std::make_unique<CAppMediaScanSettings>(*m_settings);
  SetMediaScanSettings(m_scanSettings.get());
  m_excluded = std::make_unique<CExcludedMediaList>(GetUserDataPath(kExcludedListFile));
  // The collection with the storyboard project and its settings
  // (SBProjSetting.cfg), which live as long as the collection.
  m_collectionContext = std::make_unique<CAppCollectionContext>(*this);
  auto storySettings = std::make_unique<CProjectSettings>(GetUserDataPath(kProjectSettingsFile));
  storySettings->Load();
  m_storySettings = storySettings.get();
  auto story = std::make_unique<CStoryCollectionProject>();
  m_storyProject = &story->GetProject();
  m_recentStore = std::make_unique<CAppRecentProjectStore>();
  m_recentProjects = std::make_unique<CRecentProjectList>(*m_recentStore);
  m_storyHost = std::make_unique<CAppStoryMediaHost>([this] { return m_library.get(); });
  m_storyProject->SetRecentProjects(m_recentProjects.get());
  m_storyProject->SetMediaHost(m_storyHost.get());
  const std::string musicList = AudioAlbumPath(m_userDataFolder);
  m_storyProject->SetMusicListFile(musicList);
  m_storyProject->SetCardBackground(PathJoin(m_uiFolder, kStoryCardBackground));
  // Topping up the music takes the usable entries of the music list file.
  m_storyProject->SetMusicSource([musicList] {
    std::vector<SStoryMusicEntry> entries;
    for (const SAudioAlbumEntry& entry : ReadAudioAlbumEntries(musicList)) {
      if (entry.duration > 0 && IsUsableMusicFile(entry.path)) entries.push_back({entry.path, entry.duration});
    }
    return entries;
  });
  m_collection = std::make_unique<CCollectionManager>(m_collectionContext.get(), std::move(story),
                                                      std::move(storySettings));
  m_collectionProject = std::make_unique<CAppCollectionProject>(*m_storyProject);
}

ICollectionProject* CMainApp::GetCollectionProject() const { return m_collectionProject.get(); }

void CMainApp::CopyDefaultConfigFiles() {
  for (const char* name : kDefaultConfigFiles) {
    const std::string target = GetUserDataPath(name);
    std::error_code error;
    if (fs::exists(target, error)) continue;
    const std::string source = PathJoin(GetModuleFilePath("Config"), name);
    fs::copy_file(source, target, fs::copy_options::overwrite_existing, error);
    // The file's owner starts from its own defaults without it.
    if (error) WriteTrace(0, "%s could not be copied: %s\n", source.c_str(), error.message().c_str());
  }
}

int CMainApp::CreateBurnManager() {
  // The burning engine letters the machine's recorders as the optical drive
  // table does.
  if (!m_opticalDrives) m_opticalDrives = std::make_shared<COpticalDriveTable>();
  SetTallyraDriveLetterSource([table = m_opticalDrives](const std::string& node) {
    if (table->Drives().empty()) table->Refresh(CDriveModel());
    for (const OpticalDrive& drive : table->Drives()) {
      if (!drive.image && drive.path == node) return drive.letter;
    }
    return 0;
  });
  m_burnManager = std::make_unique<CBurnManager>();
  m_burnManager->CreateMembers();
  // Audio CD tracks take their lengths and tags from their files; the
  // audio-duration class measures what is not MP3.
  if (m_audioDurationClass == 0) m_audioDurationClass = RegisterAudioDurationClass();
  SetAudioInfoReader(ReadAudioTrackInfo);
  return 1;
}

int CMainApp::OpenMediaLibrary() {
  try {
    m_library = std::make_unique<CMediaLibrary>(m_settings->MediaLibPath, m_userDataFolder);
    InstallLibraryCallbacks(*m_library);
    InstallLibraryHost();
    m_library->SetLibraryName(LoadText(kAppNameStringId).c_str());

    CMediaFilterList& filters = m_library->GetFilterList();
    const std::int32_t fileType = DefaultFieldIndex(kSlotFileType);
    filters.Add(LoadText(IDS_SHOW_ALL), -1, -1);
    filters.Add(LoadText(IDS_SHOW_PHOTOS), fileType, 0);
    filters.Add(LoadText(IDS_SHOW_VIDEOS), fileType, 1);
    filters.Add(LoadText(IDS_SHOW_MUSIC), fileType, 2);
    filters.Add(LoadText(IDS_SHOW_DOCUMENTS), fileType, 3);
    m_library->SetFilter(kPhotoFilter);

    m_library->SetTimeUnitNames(LoadText(IDS_DURATION).c_str(), LoadText(IDS_MINUTES).c_str(),
                                LoadText(IDS_SECONDS).c_str());
    m_library->GetMediaTree()->SetShowHidden(m_settings->ShowHiddenMedia != 0);
    return m_library->Open();
  } catch (const EMyUserDataError& error) {
    // The library's own account of its files: which file was damaged and
    // where it was kept (the library is open on the restored or rebuilt
    // files), or which file could not be read (the library was not opened
    // and nothing in it changed).
    WriteTrace(0, "The media library reported: %s\n", error.what());
    switch (error.GetCode()) {
      case CMediaLibrary::kOpenRestored:
      case CMediaLibrary::kOpenRebuilt:
        error.ShowMessage(nullptr, kAppTitle);
        return 1;
      case CMediaLibrary::kOpenRefused:
        error.ShowMessage(nullptr, kAppTitle);
        return kLibraryRefused;
      default:
        break;
    }
  } catch (const EMyError& error) {
    WriteTrace(0, "The media library cannot be opened: %s\n", error.GetMessage() != nullptr ? error.GetMessage() : "");
  } catch (const std::exception& error) {
    WriteTrace(0, "The media library cannot be opened: %s\n", error.what());
  }
  return 0;
}

void CMainApp::InstallLibraryHost() {
  CLibraryUiHost host;
  host.makeProgressWindow = m_services.progressWindows;
  host.mainWindow = [this]() -> HWND { return m_frame ? m_frame->GetHwnd() : nullptr; };
  host.scanReport = [this](int a, int b, int c, CBaseImage* image, const std::string& text, int flag) {
    return m_frame != nullptr && m_frame->ReportScan(a, b, c, image, text, flag);
  };
  SetLibraryUiHost(std::move(host));
  // The library's helpers reach media detection, the excluded media and
  // the views through the application from now on.
  if (!m_helperHost) {
    m_helperHost = std::make_unique<CAppLibraryHelperHost>(*this, m_excluded.get());
    m_previousHelperHost = SetLibraryHelperHost(m_helperHost.get());
  }
}

void CMainApp::CreateAlbumConfig() {
  if (!m_library) return;
  m_albumConfig = std::make_unique<CAlbumTemplateSet>(GetUserDataPath("RoreDoz.cfg").c_str());
  m_albumConfig->Load();
  WriteTrace(0, "Album templates: %d loaded, current template %d\n", m_albumConfig->GetCount(),
             m_albumConfig->CurrentTemplate);
  if (!m_albumHost) {
    m_albumHost = std::make_unique<CAppAlbumHost>(*this);
    m_previousAlbumHost = SetAlbumHost(m_albumHost.get());
  }
}

void CMainApp::DestroyAlbumConfig() {
  if (m_albumHost) {
    if (GetAlbumHost() == m_albumHost.get()) SetAlbumHost(m_previousAlbumHost);
    m_albumHost.reset();
    m_previousAlbumHost = nullptr;
  }
  if (m_albumConfig) m_albumConfig->DestroyAll();
  m_albumConfig.reset();
}

void CMainApp::RemoveLibraryHosts() {
  SetLibraryUiHost({});
  if (!m_helperHost) return;
  // Another host installed over this one keeps its own place.
  if (&GetLibraryHelperHost() == m_helperHost.get()) SetLibraryHelperHost(m_previousHelperHost);
  m_previousHelperHost = nullptr;
  m_helperHost.reset();
}

void CMainApp::SetBusy(bool busy) {
  m_busy = busy;
  if (m_frame) m_frame->OnBusyChanged(busy);
}

void CMainApp::SetHelpFilePath() {
  m_helpFilePath = PathJoin(m_programFolder, kHelpFileName);
}

bool CMainApp::LoadTaskConfiguration() {
  const std::string path = GetModuleFilePath(kTaskConfigFileName);
  m_supportFunctions = std::make_unique<SupportFunctionList>();
  if (!m_supportFunctions->Load(path)) return false;
  m_taskList = std::make_unique<TaskList>();
  return m_taskList->Load(path);
}

void CMainApp::ReadTVSupport() {
  m_tvSupport = ReadProductValue("SupportTVFunc", 1) != 0;
}

DeviceCenterServices CMainApp::MakeDeviceCenterServices() {
  DeviceCenterServices services;
  // Pictures from cameras, scanners and USB flash disks.
  services.importManager = []() -> std::unique_ptr<IDeviceImportManager> {
    return std::make_unique<CAppDeviceImport>(MakeProgramDeviceImportBackEnds());
  };
  // The audio CD drives: udev's optical drives as the drive model letters
  // them, read when the engine is made, and disc images registered later.
  if (!m_opticalDrives) m_opticalDrives = std::make_shared<COpticalDriveTable>();
  services.cdEngine = [table = m_opticalDrives]() -> std::unique_ptr<IBurnDiscEngine> {
    table->Refresh(CDriveModel());
    return std::make_unique<CCdioBurnEngine>(table);
  };
  services.volumeLabels = [this](const std::string& root) -> std::string {
    COpticalDriveList* drives = m_deviceCenter ? m_deviceCenter->GetCDDrives() : nullptr;
    auto* engine = drives ? dynamic_cast<CCdioBurnEngine*>(drives->GetEngine()) : nullptr;
    return engine && !root.empty() ? engine->VolumeLabel(root[0]) : std::string();
  };
  return services;
}

bool CMainApp::CreateMainFrame() {
  m_frame = m_services.frames->CreateMainFrame(kMainFrameSkinSection);
  if (!m_frame) return false;
  const RECT rect{0, 0, 800, 600};
  if (!m_frame->Create(rect, kMainFrameStyle)) {
    // The frame has told the user (message 12000); start-up ends without a
    // window.
    WriteTrace(0, "The main window could not be created\n");
    m_frame.reset();
    return false;
  }
  const auto handle = reinterpret_cast<std::intptr_t>(m_frame->GetHwnd());
  m_mainWindowHandle = m_frame->GetHwnd();
  m_deviceCenter = std::make_unique<CDeviceCenter>();
  m_deviceCenter->SetTVSupport(m_tvSupport);
  m_deviceCenter->Init(m_mainWindowHandle, MakeDeviceCenterServices());
  // The helpers' badges, copied here on the UI thread that owns the tag
  // icon cache: the helpers may draw them on any thread.
  if (IBrowserPanes* panes = GetBrowserPanes(); panes != nullptr && m_helperHost) m_helperHost->TakeBadges(*panes);
  if (!CAppProfile().WriteProfileInt({}, kMainWindowEntry, static_cast<int>(handle))) {
    WriteTrace(0, "The profile value %s could not be written\n", kMainWindowEntry);
  }
  return true;
}

void CMainApp::HoldSystemAwake() {
  IAppSystem& system = *m_services.system;
  system.SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED);
  if (!system.IsSleepInhibited()) {
    WriteTrace(0, "No desktop service keeps the system awake; it may sleep while the program runs\n");
  }
  m_savedScreenSaver = system.GetScreenSaverActive();
  system.SetScreenSaverActive(false);
  m_systemHeld = true;
}

int CMainApp::ExitInstance() {
  // No scan outlives the window its messages go to.
  DeleteMediaDetectManager();
  // The main window is gone before the services it shows; the device
  // panes with it, before the device centre they point to.
  m_frame.reset();
  m_deviceCenter.reset();
  // The pages that showed its messages went with the window.
  StopMessageBoard();
  if (m_settings && !m_settings->Save()) WriteTrace(0, "The settings could not be saved\n");
  if (m_systemHeld) {
    // Ends the keep-awake request (as the end of the process would).
    m_services.system->SetThreadExecutionState(ES_CONTINUOUS);
    m_services.system->SetScreenSaverActive(m_savedScreenSaver);
    m_systemHeld = false;
  }
  if (m_library && !m_library->Flush()) WriteTrace(0, "The media library could not be saved at exit\n");
  RemoveLibraryHosts();
  ReleaseServices();
  return 0;
}

CMediaDetectManager* CMainApp::CreateMediaDetectManager() {
  if (m_detect) return m_detect.get();
  if (!m_library) return nullptr;
  m_detectHost = std::make_unique<CAppDetectHost>(*this);
  m_detectHost->SetMainWindow(m_mainWindowHandle);
  m_detectLibrary = std::make_unique<CMediaLibraryAccess>(*m_library);
  m_detect = std::make_unique<CMediaDetectManager>(*m_detectHost, *m_detectLibrary, DetectEnvironment::FromSystem());
  return m_detect.get();
}

void CMainApp::DeleteMediaDetectManager() {
  if (!m_detect) return;
  m_detect->StopScan();
  if (m_detect->IsWatching()) m_detect->StopWatching();
  // The destructor joins every worker before the objects they use go.
  m_detect.reset();
  m_detectLibrary.reset();
  m_detectHost.reset();
}

void CMainApp::PauseMediaDetection(bool pause) {
  if (m_detect) m_detect->PauseScan(pause);
}

std::string CMainApp::LoadText(UINT id) {
  return LoadResString(id);
}

std::string CMainApp::GetModuleFilePath(const std::string& relative) const {
  return relative.empty() ? m_programFolder : PathJoin(m_programFolder, relative);
}

std::string CMainApp::GetUserDataPath(const std::string& name) const {
  return PathJoin(m_userDataFolder, name);
}

std::string CMainApp::GetRegistryPath() const {
  return "software\\" + m_registryKey + "\\" + kAppTitle;
}

void CMainApp::SetTaskMode(bool on) {
  if (!m_frame) return;
  if (on) {
    m_frame->BeginTaskMode();
  } else {
    m_frame->EndTaskMode();
  }
}

void CMainApp::SetFullScreenActive(bool active) {
  m_fullScreen = active;
  if (m_frame) m_frame->SetMenuHotKeys(!active);
}

// ---- splash ---------------------------------------------------------------------------------

std::vector<std::string> CMainApp::GetSplashPicturePaths() const {
  std::vector<std::string> paths;
  for (const char* name : kSplashPictures) paths.push_back(PathJoin(m_uiFolder, name));
  return paths;
}

void CMainApp::ShowSplash(int on) {
  if (m_services.splash == nullptr) return;
  if (on == 0) {
    m_services.splash->BeginFadeOut();
    return;
  }
  if (!m_services.splash->Show(GetSplashPicturePaths())) WriteTrace(0, "No splash picture could be read\n");
}

// ---- command line and second instance ----------------------------------------------------

bool CMainApp::CheckSingleInstance() {
  IInstanceChannel* channel = m_services.instances;
  if (channel == nullptr || channel->TakeInstanceLock()) return false;
  m_secondInstance = true;
  // Nobody to reach (the running instance is still starting, or its
  // channel is gone): exit without handing anything over.
  if (!channel->ConnectToRunningInstance()) return true;
  // The running instance resolves paths against its own folder: a relative
  // project path is made absolute here.
  std::optional<std::string> line;
  if (!m_services.arguments.empty()) {
    std::vector<std::string> arguments = m_services.arguments;
    for (std::string& argument : arguments) {
      if (FindProjectFilePath(argument)) argument = MakeAbsolutePath(argument);
    }
    line = JoinCommandLine(arguments);
  }
  // A file that cannot be written is removed, so the running instance only
  // comes to the front.
  WriteHandOverFile(GetHandOverFilePath(), line);
  channel->SendRequest();
  return true;
}

bool CMainApp::ProcessCommandLine(const std::string& line) {
  if (CheckDvdSwitch(line)) return true;
  if (CheckProjectFileArgument(line)) return true;
  PostCommandLineFiles(line);
  return false;
}

bool CMainApp::CheckDvdSwitch(const std::string& line) {
  if (!HasDvdSwitch(line)) return false;
  ::PostMessage(m_mainWindowHandle, WM_START_DVD, 0, 0);
  return true;
}

bool CMainApp::CheckProjectFileArgument(const std::string& line) {
  const std::optional<std::string> path = FindProjectFilePath(line);
  if (!path) return false;
  auto text = std::make_unique<MessageText>();
  text->text = MakeAbsolutePath(*path);
  PostWParamPayloadMessage(m_mainWindowHandle, WM_OPEN_PROJECT_FILE, std::move(text), 0);
  return true;
}

void CMainApp::PostCommandLineFiles(const std::string& line) {
  std::vector<std::string> paths = SplitCommandLineFiles(line);
  if (paths.empty()) return;
  auto list = std::make_unique<FileListPayload>();
  list->paths = std::move(paths);
  PostWParamPayloadMessage(m_mainWindowHandle, WM_OPEN_FILE_LIST, std::move(list), 0);
}

void CMainApp::OnSecondInstanceRequest() {
  if (!m_frame || m_frame->GetHwnd() == nullptr) return;
  m_frame->ActivateFromSecondInstance();
  if (m_frame->HasOwnerWindow()) {
    MessageBeep(0);
    return;
  }
  ::SendMessage(m_frame->GetHwnd(), WM_SECOND_INSTANCE, 1, 0);
}
