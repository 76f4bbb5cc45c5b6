/*
 * Checks start-up, running and exit of CMainApp against fakes of the system, the main window and
 * the instance channel. The fakes write their calls as short text lines into one log owned by the
 * fixture, and tests compare that log with an expected sequence, so a wrong order shows as well as
 * a missing step. Services carries plain pointers to the fakes, so the fixture and the channels
 * have to outlive the application. A run goes from InitInstance to ExitInstance, and ExitInstance
 * is called even where start-up ended early.
 */
#include "app/main_app.h"
#include "print/album/album_host.h"
#include "print/album/album_template_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/app_profile.h"
#include "app/app_settings.h"
#include "app/app_story_links.h"
#include "browser/collection/collection_manager.h"
#include "library/storage/media_table.h"
#include "library/tests/exif_jpeg_maker.h"
#include "storyboard/model/project_settings.h"
#include "storyboard/model/recent_projects.h"
#include "storyboard/model/story_collection_project.h"
#include "app/app_system.h"
#include "app/command_line.h"
#include "app/instance_channel.h"
#include "app/main_frame_host.h"
#include "app/task_config.h"
#include "import/detect/media_detect_host.h"
#include "import/detect/media_detect_manager.h"
#include "import/detect/media_scan_settings.h"
#include "internet/messageboard/message_store.h"
#include "internet/messageboard/tests/fake_message_service.h"
#include "library/media_library.h"
#include "library/storage/collection_config.h"
#include "library/storage/tag_table.h"
#include "platform/registry/registry.h"
#include "platform/win/message_box.h"
#include "platform/win/module_path.h"
#include "platform/win/system_flags.h"
#include "skin/package/wui_package.h"
#include "testing/scoped_env.h"
#include "testing/test_support.h"

namespace fs = std::filesystem;

namespace {

using corvala::testing::CScopedEnv;
using corvala::testing::MakeTempDir;
using corvala::testing::ReadFileBytes;

using Log = std::vector<std::string>;

// Gives upper-case digits without a prefix or padding, the form the expected log lines use:
// 0x80000003 becomes "80000003".
std::string Hex(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", value);
  return text;
}

// Stands in for the operating system with settable answers. The calls that act, and the depth
// query, are logged; IsSleepInhibited and GetScreenSaverActive answer silently, so the expected
// logs hold no line for them.
class FakeSystem : public IAppSystem {
 public:
  explicit FakeSystem(Log& log) : m_log(log) {}
  bool OleInitialize() override {
    m_log.push_back("ole");
    return oleWorks;
  }
  int GetDisplayBitsPerPixel() override {
    m_log.push_back("depth");
    return depth;
  }
  // The attempt is logged before it is judged, so refused switches show too. With depth 16 and
  // switchable {24}, a call with 32 logs "switch 32" and returns false, then a call with 24 logs
  // "switch 24" and sets depth to 24.
  bool ChangeDisplayBitsPerPixel(int bits) override {
    m_log.push_back("switch " + std::to_string(bits));
    if (!switchable.count(bits)) return false;
    depth = bits;
    return true;
  }
  // Follows the Windows rule that flags last only when ES_CONTINUOUS is among them; other calls
  // leave the kept state alone. So 80000003 sets the ES_SYSTEM_REQUIRED bit that IsSleepInhibited
  // tests, and 80000000 clears it again.
  DWORD SetThreadExecutionState(DWORD flags) override {
    m_log.push_back("awake " + Hex(flags));
    const DWORD previous = state;
    if (flags & ES_CONTINUOUS) state = flags;
    return previous;
  }
  bool IsSleepInhibited() override { return (state & ES_SYSTEM_REQUIRED) != 0; }
  bool GetScreenSaverActive() override { return screenSaver; }
  void SetScreenSaverActive(bool active) override {
    m_log.push_back(std::string("screen saver ") + (active ? "on" : "off"));
    screenSaver = active;
  }

  // Brings back the values of the member initializers below, so a default changed there must be
  // changed here too. The log is not touched; callers clear it themselves.
  void Reset() {
    oleWorks = true;
    depth = 32;
    switchable.clear();
    state = ES_CONTINUOUS;
    screenSaver = true;
  }

  bool oleWorks = true;
  int depth = 32;
  // Depths a switch will accept. Empty by default, so a display that starts at 16 bits cannot be
  // changed unless the test fills this.
  std::set<int> switchable;
  DWORD state = ES_CONTINUOUS;
  bool screenSaver = true;

 private:
  Log& m_log;
};

// A recognisable value that no shown code dereferences. It comes back as "1234" in the progress
// window lines and as the number 0x1234 in the profile.
HWND const kFrameHandle = reinterpret_cast<HWND>(0x1234);

// A main window without a window: it logs what it is told to do, and its destructor logs "frame
// gone", which lets a test see when the application releases it.
class FakeFrame : public IMainFrame {
 public:
  FakeFrame(Log& log, bool createWorks) : m_log(log), m_createWorks(createWorks) {}
  ~FakeFrame() override { m_log.push_back("frame gone"); }
  // Logs the rectangle as left,top,right,bottom and the style in hex, then fails or succeeds as
  // the factory was told. The outcome also decides whether GetHwnd returns a handle.
  bool Create(const RECT& rect, DWORD style) override {
    m_log.push_back("create " + std::to_string(rect.left) + "," + std::to_string(rect.top) + "," +
                    std::to_string(rect.right) + "," + std::to_string(rect.bottom) + " " + Hex(style));
    m_created = m_createWorks;
    return m_createWorks;
  }
  // Null until Create has succeeded, and still null after a refused Create.
  HWND GetHwnd() const override { return m_created ? kFrameHandle : nullptr; }
  void ShowAtStart() override { m_log.push_back("show"); }
  void BeginTaskMode() override { m_log.push_back("task mode on"); }
  void EndTaskMode() override { m_log.push_back("task mode off"); }
  void SetMenuHotKeys(bool enabled) override { m_log.push_back(std::string("hot keys ") + (enabled ? "on" : "off")); }
  // Records just the first number and the text, so a call with 7 and "/photos" logs "scan 7
  // /photos"; the other arguments go unchecked.
  bool ReportScan(int a, int, int, CBaseImage*, const std::string& text, int) override {
    m_log.push_back("scan " + std::to_string(a) + " " + text);
    return true;
  }

 private:
  Log& m_log;
  bool m_createWorks;
  bool m_created = false;
};

class FakeFrameFactory : public IMainFrameFactory {
 public:
  explicit FakeFrameFactory(Log& log) : m_log(log) {}
  // The order matters: the request is logged, then the hook runs, then the frame is made. The hook
  // therefore sees the application as it stands just before it has a main window, even when
  // makesFrame is false.
  std::unique_ptr<IMainFrame> CreateMainFrame(const std::string& section) override {
    m_log.push_back("frame " + section);
    if (onCreate) onCreate();
    if (!makesFrame) return nullptr;
    return std::make_unique<FakeFrame>(m_log, createWorks);
  }
  // Optional; an empty function is skipped. What it captures must live until InitInstance returns.
  std::function<void()> onCreate;
  // When false the factory returns null, a different failure from a frame whose Create fails: no
  // "create" or "frame gone" line follows.
  bool makesFrame = true;
  // false: the window cannot be made (a skin package missing).
  bool createWorks = true;

 private:
  Log& m_log;
};

// A fresh user: its own data, registry, temporary folder and program
// folder with the default configuration files.
class MainAppTest : public ::testing::Test {
 public:
  // The members are initialised in the order they are declared, so the root folder exists before
  // the environment variables are derived from it. en_US is set to fix the locale that the inch
  // units test relies on.
  MainAppTest()
      : m_root(MakeTempDir("mainapp")),
        m_data(CScopedEnv("XDG_DATA_HOME", (m_root / "data").string())),
        m_config(CScopedEnv("XDG_CONFIG_HOME", (m_root / "config").string())),
        m_temp(CScopedEnv("TMPDIR", (m_root / "tmp").string())),
        m_lang(CScopedEnv("LC_ALL", "en_US.UTF-8")),
        m_system(m_log),
        m_frames(m_log) {
    fs::create_directories(m_root / "tmp");
    m_program = m_root / "program";
    fs::create_directories(m_program / "Config");
    // Quibtask.xml goes beside the program while the other files go into Config, because start-up
    // looks for them in those two places. Tests remove or compare files by these same paths.
    for (const auto& entry : fs::directory_iterator(CORVALA_DEFAULT_CONFIG_DIR)) {
      const auto name = entry.path().filename();
      fs::copy_file(entry.path(), name == "Quibtask.xml" ? m_program / name : m_program / "Config" / name);
    }
    // Answers IDOK at once and logs the text, so a notice during start-up neither waits for a user
    // nor goes unnoticed. The caption and the flags are dropped.
    m_previousBox = SetMessageBoxHandler([this](HWND, const std::string& text, const std::string&, UINT) {
      m_log.push_back("box " + text);
      return IDOK;
    });
  }
  // The installed handler captures this fixture, so it has to be replaced before the fixture is
  // gone.
  ~MainAppTest() override { SetMessageBoxHandler(m_previousBox); }

  // Leaves the instance channel, arguments and progress windows at their defaults; tests that need
  // those fill a Services of their own.
  std::unique_ptr<CMainApp> MakeApp() {
    CMainApp::Services services;
    services.system = &m_system;
    services.frames = &m_frames;
    services.programFolder = m_program.string();
    return std::make_unique<CMainApp>(std::move(services));
  }

  // The data folder of the user the environment names now.
  static fs::path DataFolder() { return GetUserDataFolder(); }

  // Keep this order of declaration: the environment values are built from m_root, and m_system and
  // m_frames hold references to m_log, which must be destroyed after them.
  fs::path m_root;
  CScopedEnv m_data, m_config, m_temp, m_lang;
  fs::path m_program;
  Log m_log;
  FakeSystem m_system;
  FakeFrameFactory m_frames;
  MessageBoxHandler m_previousBox;
};

// A channel whose answers the test sets.
class FakeChannel : public IInstanceChannel {
 public:
  explicit FakeChannel(Log& log) : m_log(log) {}
  // True means this process is the first instance; setting first to false makes the application
  // take the second instance's path.
  bool TakeInstanceLock() override { return first; }
  bool ConnectToRunningInstance() override { return reachable; }
  bool SendRequest() override {
    m_log.push_back("request");
    return true;
  }
  // Keeps the callback so a test can tell that a usable one was passed.
  bool Listen(std::function<void()> onRequest) override {
    m_log.push_back("listen");
    handler = std::move(onRequest);
    return true;
  }
  bool first = true;
  bool reachable = true;
  std::function<void()> handler;

 private:
  Log& m_log;
};

// Start-up in a second instance has two outcomes here, a line handed to the running instance or
// nobody reached, and both must end InitInstance without a window.
TEST_F(MainAppTest, ASecondInstanceHandsItsLineOverAndEndsStartUp) {
  FakeChannel channel(m_log);
  channel.first = false;
  // The user's runtime folder, where the running instance reads it.
  const std::string handOver = GetHandOverFilePath();
  // The environment must define XDG_RUNTIME_DIR, as a path cannot be built from the null that
  // getenv returns otherwise. The fixture does not set it.
  ASSERT_EQ(handOver, (fs::path(std::getenv("XDG_RUNTIME_DIR")) / kHandOverFileName).string());
  // The last two fields are separate because a valid file may carry no line: without arguments the
  // file is written and read as valid, yet line is empty. That differs from the unreachable case,
  // where no valid file exists.
  const struct Case {
    bool reachable;
    std::vector<std::string> arguments;
    bool written;
    std::optional<std::string> line;
  } cases[] = {
      // A relative project path is made absolute in the second instance.
      {true, {"story.mws", "/m/a.jpg"}, true, JoinCommandLine({MakeAbsolutePath("story.mws"), "/m/a.jpg"})},
      {true, {}, true, std::nullopt},
      // Nobody to reach: nothing is handed over.
      {false, {"/m/b.mws"}, false, std::nullopt},
  };
  for (const Case& c : cases) {
    // A file left by the preceding case would otherwise pass for this one's.
    fs::remove(handOver);
    m_log.clear();
    channel.reachable = c.reachable;
    CMainApp::Services services;
    services.system = &m_system;
    services.frames = &m_frames;
    services.programFolder = m_program.string();
    services.instances = &channel;
    services.arguments = c.arguments;
    CMainApp app(std::move(services));
    EXPECT_FALSE(app.InitInstance());
    // InitInstance returns false for a failed start too; this flag is what tells the two apart.
    EXPECT_TRUE(app.IsSecondInstance());
    // Start-up ended before any window or service.
    EXPECT_EQ(std::count(m_log.begin(), m_log.end(), "frame main_tervel"), 0);
    EXPECT_EQ(app.GetSettings(), nullptr);
    // The request is sent just when the running instance was reached, so the count follows
    // reachable.
    EXPECT_EQ(std::count(m_log.begin(), m_log.end(), "request"), c.reachable ? 1 : 0);
    const HandOverRead read = ReadHandOverFile(handOver);
    EXPECT_EQ(read.valid, c.written);
    EXPECT_EQ(read.line, c.line);
    EXPECT_EQ(app.ExitInstance(), 0);
  }
}

TEST_F(MainAppTest, TheFirstInstanceListensAfterShowingItsWindow) {
  FakeChannel channel(m_log);
  CMainApp::Services services;
  services.system = &m_system;
  services.frames = &m_frames;
  services.programFolder = m_program.string();
  services.instances = &channel;
  CMainApp app(std::move(services));
  ASSERT_TRUE(app.InitInstance());
  EXPECT_FALSE(app.IsSecondInstance());
  // The position of "show" is the start of the next search, so a "listen" logged before the window
  // was shown would not be found.
  const auto show = std::find(m_log.begin(), m_log.end(), "show");
  ASSERT_NE(show, m_log.end());
  EXPECT_NE(std::find(show, m_log.end(), "listen"), m_log.end());
  // An empty callback would leave the channel listening with nothing to call.
  ASSERT_TRUE(channel.handler);
  app.ExitInstance();
}

TEST_F(MainAppTest, FirstStartRunsEveryStepInOrder) {
  auto app = MakeApp();
  // What must be done before the main window is made.
  bool checked = false;
  // Runs inside InitInstance, from the fake factory. An ASSERT in it leaves the lambda alone and
  // not the test, and checked proves that the hook was reached at all.
  m_frames.onCreate = [&] {
    checked = true;
    ASSERT_TRUE(fs::is_directory(DataFolder()));
    for (const char* name : kDefaultConfigFiles) {
      ASSERT_TRUE(fs::exists(DataFolder() / name)) << name;
      // Compared byte for byte with the program's copies, so the copying must not alter line ends
      // or encoding.
      EXPECT_EQ(ReadFileBytes(DataFolder() / name), ReadFileBytes(m_program / "Config" / name)) << name;
    }
    ASSERT_NE(app->GetSettings(), nullptr);
    ASSERT_NE(app->GetExcludedMediaList(), nullptr);
    CMediaLibrary* library = app->GetMediaLibrary();
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(library->GetTagTable()->GetFieldCount(), 22);
    EXPECT_EQ(library->GetLibraryName(), "Corvala");
    // Positions count from zero, so GetFilter(4) is the last of these five.
    EXPECT_EQ(library->GetFilterList().GetCount(), 5);
    EXPECT_EQ(library->GetFilterList().GetCurrent(), 1);
    EXPECT_EQ(library->GetFilterList().GetFilter(4)->m_name, "Show Documents");
    // The library read the Collection.cfg just copied.
    EXPECT_EQ(library->GetCollections()->GetCount(), 8);
    ASSERT_NE(app->GetSupportFunctions(), nullptr);
    ASSERT_NE(app->GetTaskList(), nullptr);
    EXPECT_GT(app->GetSupportFunctions()->GetCount(), 0);
    EXPECT_GT(app->GetTaskList()->GetCount(), 0);
    // The factory is still at work at this point, so the application cannot have stored its frame
    // yet.
    EXPECT_EQ(app->GetMainFrame(), nullptr);
  };
  ASSERT_TRUE(app->InitInstance());
  EXPECT_TRUE(checked);
  // The whole log is compared, so a step added to start-up that reaches a fake needs its line
  // here, at its place. The sleep state and the screen saver come after the window is shown.
  EXPECT_EQ(m_log, (Log{"ole", "depth", "frame main_tervel", "create 0,0,800,600 820B0000", "show", "awake 80000003",
                        "screen saver off"}));
  EXPECT_EQ(GetMainFrame(), app->GetMainFrame());
  // The profile holds the window handle as a number, the same value as kFrameHandle.
  EXPECT_EQ(CAppProfile().GetProfileInt({}, "MainWindow", 0), 0x1234);
  namespace reg = corvala::registry;
  // The test wrote neither value beforehand, so both come from start-up: the message board is off
  // and the TV functions are on for a new user.
  EXPECT_EQ(reg::ReadDword(HKEY_CURRENT_USER, kProductKey, "PROMOTION_SERVICE"), DWORD{0});
  EXPECT_EQ(reg::ReadDword(HKEY_CURRENT_USER, kProductKey, "SupportTVFunc"), DWORD{1});
  EXPECT_FALSE(app->IsMessageBoardOn());
  EXPECT_EQ(app->GetMessageStore(), nullptr);
  EXPECT_TRUE(app->SupportsTVFunctions());
  EXPECT_EQ(app->GetUIFolder(), (m_program / "UI").string());
  EXPECT_EQ(GetSkinFolder(), (m_program / "UI").string());
  EXPECT_EQ(app->GetHelpFilePath(), (m_program / "Corvala.html").string());
  EXPECT_EQ(app->GetRegistryPath(), "software\\Brannock\\Tervel RodEdu Reriro");
  EXPECT_EQ(app->GetUserDataPath("x.cfg"), (DataFolder() / "x.cfg").string());
  EXPECT_TRUE(app->UsesInchUnits());
  // The album templates of the shipped RoreDoz.cfg, reached through the
  // album's host while the library is open.
  ASSERT_NE(app->GetAlbumConfig(), nullptr);
  EXPECT_EQ(app->GetAlbumConfig()->GetCount(), 4);
  EXPECT_EQ(app->GetAlbumConfig()->CurrentTemplate, 0);
  EXPECT_EQ(app->GetAlbumConfig()->GetPath(), (DataFolder() / "RoreDoz.cfg").string());
  ASSERT_NE(GetAlbumHost(), nullptr);
  EXPECT_EQ(GetAlbumHost()->GetAlbumConfig(), app->GetAlbumConfig());
  EXPECT_EQ(GetAlbumHost()->GetMediaLibrary(), app->GetMediaLibrary());
  EXPECT_EQ(GetAlbumHost()->GetModuleFilePath("Template"), (m_program / "Template").string());
  // Up to here the album's host is reachable; exit has to withdraw it along with the
  // configuration, or GetAlbumHost would still hand out services of a closed application.
  EXPECT_EQ(app->ExitInstance(), 0);
  EXPECT_EQ(app->GetAlbumConfig(), nullptr);
  EXPECT_EQ(GetAlbumHost(), nullptr);
  EXPECT_TRUE(fs::exists(DataFolder() / "Tag.tab"));
}

// The collection works on the storyboard project and its settings record;
// the project's saves and loads reach the recent list in the profile and
// the media through the open library.
TEST_F(MainAppTest, TheCollectionWorksOnTheStoryboardProject) {
  // The folder and the file must be there before InitInstance, since start-up keeps configuration
  // files that exist.
  fs::create_directories(DataFolder());
  std::ofstream(DataFolder() / "SBProjSetting.cfg") << "[ProjSetting]\nImgDuration=3000\nTransDuration=2000\n";
  auto app = MakeApp();
  ASSERT_TRUE(app->InitInstance());
  CStoryProject* project = app->GetStoryProject();
  ASSERT_NE(project, nullptr);
  ASSERT_NE(app->GetStorySettings(), nullptr);
  CCollectionManager* collection = app->GetCollectionManager();
  ASSERT_NE(collection, nullptr);
  // The settings record raised pictures above two transitions.
  EXPECT_EQ(app->GetStorySettings()->GetPath(), (DataFolder() / "SBProjSetting.cfg").string());
  ASSERT_EQ(collection->GetSettings(), app->GetStorySettings());
  // The file asks for 3000 per picture and 2000 per transition. Two transitions take 4000, so 3000
  // is too short and the record holds 5000 instead.
  EXPECT_EQ(collection->GetSettings()->GetImageDuration(), 5000);
  // The manager hands out an interface; inserting clips needs the concrete class behind it. The
  // check after it shows that both views lead to the same project.
  auto* story = dynamic_cast<CStoryCollectionProject*>(&collection->GetStoryProject());
  ASSERT_NE(story, nullptr);
  EXPECT_EQ(&story->GetProject(), project);

  // A picture the library knows, saved and loaded through the program.
  const fs::path picture = DataFolder() / "clip.jpg";
  // The picture has to exist on disk, because the check for missing clips further down depends on
  // the file itself.
  ASSERT_TRUE(corvala::testing::WriteExifJpeg(picture.string(), {}));
  CMediaFileInfo info(picture.string());
  info.m_size = 10;
  const int id = app->GetMediaLibrary()->GetMediaTable()->AddRecord(0, info, nullptr);
  ASSERT_GE(id, 0);
  story->InsertPictureClip(0, picture.string(), id, 5000);
  // Neither the file nor the media id 99 was given to the library. The clip is saved with the
  // project, so its absence after loading comes from the load.
  story->InsertPictureClip(1, (DataFolder() / "unknown.jpg").string(), 99, 5000);
  const std::string file = (DataFolder() / "story.mws").string();
  ASSERT_EQ(project->SaveProjectFile(file), 1);
  ASSERT_NE(app->GetRecentProjects(), nullptr);
  EXPECT_EQ(CAppProfile().GetProfileString("Recent File List", "File1", ""), file);
  // Empties the project in memory, so the clip found afterwards can only have come from the file.
  collection->Clear();
  ASSERT_NE(app->GetCollectionProject(), nullptr);
  EXPECT_EQ(app->OpenCollectionFile(file), 1);
  // The picture the library does not know was passed over.
  ASSERT_EQ(project->GetClipCount(), 1);
  EXPECT_EQ(project->GetClip(0)->GetMediaId(), id);
  // The returned ids are those of the clips that remain: the one id while the picture exists, none
  // once it has been deleted.
  EXPECT_EQ(collection->GetStoryProject().RemoveMissingClips(), (std::vector<std::int32_t>{id}));
  fs::remove(picture);
  EXPECT_TRUE(collection->GetStoryProject().RemoveMissingClips().empty());
  // A new list over a new store has to read the profile, which shows that the path was written
  // there and not just kept in memory.
  CAppRecentProjectStore store;
  EXPECT_EQ(CRecentProjectList(store).GetPaths(), (std::vector<std::string>{file}));
  EXPECT_EQ(app->ExitInstance(), 0);
  EXPECT_EQ(app->GetStoryProject(), nullptr);
  RegDeleteTree(HKEY_CURRENT_USER, (std::string(kAppProfileKey) + "\\Recent File List").c_str());
}

TEST_F(MainAppTest, ExistingConfigurationFilesAreKeptAndMissingSourcesPassOver) {
  fs::create_directories(DataFolder());
  // This content differs from the shipped file, which yields 8 collections in the first start
  // test. A count of 0 therefore shows that the user's file was kept and that the library read it.
  std::ofstream(DataFolder() / "Collection.cfg") << "[Default]\nCollectionNumber=0\n";
  // A default file missing from the program folder is passed over: start-up succeeds and the
  // user's folder simply lacks it.
  fs::remove(m_program / "Config" / "RoreDoz_Prn2R.cfg");
  auto app = MakeApp();
  ASSERT_TRUE(app->InitInstance());
  std::ifstream in(DataFolder() / "Collection.cfg");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "[Default]\nCollectionNumber=0\n");
  EXPECT_EQ(app->GetMediaLibrary()->GetCollections()->GetCount(), 0);
  EXPECT_TRUE(fs::exists(DataFolder() / "RoreDoz.cfg"));
  EXPECT_FALSE(fs::exists(DataFolder() / "RoreDoz_Prn2R.cfg"));
  app->ExitInstance();
}

// The expected log ends at the step that failed, so it checks the notice and also that nothing
// later was tried.
TEST_F(MainAppTest, FailingStepsEndStartUpWithTheirNotice) {
  struct Case {
    const char* name;
    // Changes the fixture just before start-up. The lambdas reach its members through a
    // MainAppTest reference, which is why those members are public.
    std::function<void(MainAppTest&)> arrange;
    Log expected;
    bool started;
    // Kept apart from started, because the later failures happen with the library already open,
    // and it then stays open until ExitInstance.
    bool libraryOpened;
  };
  // On a 16-bit display 32 is tried first and 24 only after that is refused. With {32, 24} the log
  // has "switch 32" alone, with {24} it has both, and with neither the notice follows.
  const std::vector<Case> cases = {
      {"components", [](MainAppTest& t) { t.m_system.oleWorks = false; },
       {"ole", "box The program's component services could not be started."}, false, false},
      {"16-bit display",
       [](MainAppTest& t) { t.m_system.depth = 16; },
       {"ole", "depth", "switch 32", "switch 24",
        "box Tervel RodEdu Reriro cannot run in current display mode, please adjust your display mode to true "
        "color."},
       false, false},
      {"display switched to 32", [](MainAppTest& t) { t.m_system.depth = 16; t.m_system.switchable = {32, 24}; },
       {"ole", "depth", "switch 32", "frame main_tervel", "create 0,0,800,600 820B0000", "show", "awake 80000003",
        "screen saver off"},
       true, true},
      {"display switched to 24", [](MainAppTest& t) { t.m_system.depth = 16; t.m_system.switchable = {24}; },
       {"ole", "depth", "switch 32", "switch 24", "frame main_tervel", "create 0,0,800,600 820B0000", "show",
        "awake 80000003", "screen saver off"},
       true, true},
      // (Damaged and unreadable library files: LibraryFileProblemsAreNamedInAMessageBox.)
      {"no task configuration", [](MainAppTest& t) { fs::remove(t.m_program / "Quibtask.xml"); },
       {"ole", "depth", "box " + CMainApp::LoadText(15031)}, false, true},
      {"no main window object", [](MainAppTest& t) { t.m_frames.makesFrame = false; },
       {"ole", "depth", "frame main_tervel"}, false, true},
      // The window refused (its skin is missing): start-up ends, the
      // half-made window is let go and no second instance can reach it.
      {"main window not created", [](MainAppTest& t) { t.m_frames.createWorks = false; },
       {"ole", "depth", "frame main_tervel", "create 0,0,800,600 820B0000", "frame gone"}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case on a fresh user.
    const fs::path root = MakeTempDir("mainapp-case");
    CScopedEnv data("XDG_DATA_HOME", (root / "data").string());
    CScopedEnv config("XDG_CONFIG_HOME", (root / "config").string());
    m_log.clear();
    // The fakes and the program folder are shared by the cases, so what one case changed is put
    // back before the next is arranged.
    m_system.Reset();
    m_frames.makesFrame = true;
    m_frames.createWorks = true;
    fs::create_directories(m_program / "Config");
    for (const auto& entry : fs::directory_iterator(CORVALA_DEFAULT_CONFIG_DIR)) {
      const auto name = entry.path().filename();
      // Files from the constructor or an earlier case are still there, and copy_file without this
      // option reports an existing target as an error. Copying again also restores a Quibtask.xml
      // that a case removed.
      fs::copy_file(entry.path(), name == "Quibtask.xml" ? m_program / name : m_program / "Config" / name,
                    fs::copy_options::overwrite_existing);
    }
    // Has to come after the reset and the copying, which would undo it.
    c.arrange(*this);
    auto app = MakeApp();
    EXPECT_EQ(app->InitInstance() != FALSE, c.started);
    EXPECT_EQ(m_log, c.expected);
    EXPECT_EQ(app->GetMediaLibrary() != nullptr, c.libraryOpened);
    // Nothing past the step that failed.
    if (!c.started) {
      // Also covers a frame that was made but refused Create: the application must not keep it.
      EXPECT_EQ(app->GetMainFrame(), nullptr);
    }
    if (!c.libraryOpened) {
      EXPECT_EQ(app->GetSupportFunctions(), nullptr);
    }
    // Component services are started before the data folder is made, so this failure leaves no
    // trace on disk.
    if (std::string(c.name) == "components") {
      EXPECT_FALSE(fs::exists(root / "data"));
    }
    app->ExitInstance();
  }
}

// A damaged library file is kept beside the library and start-up goes on
// with the recovered library; a file that cannot be read ends start-up with
// the library's message, and the file stays as it was. Either way the box
// names the file.
TEST_F(MainAppTest, LibraryFileProblemsAreNamedInAMessageBox) {
  // The spoil function prepares the path of Tag.tab before the application runs, and inMessage
  // lists pieces that must all occur in the one box.
  struct Case {
    const char* name;
    std::function<void(const fs::path& tagTable)> spoil;
    bool started;
    std::vector<std::string> inMessage;
  };
  // Plain text in place of the table is readable but damaged, and start-up recovers. A folder
  // under the file's name cannot be read as a file whatever the access rights, and start-up ends.
  const Case cases[] = {
      {"damaged Tag.tab",
       [](const fs::path& tagTable) { std::ofstream(tagTable) << "not a tag table at all"; }, true,
       {"Tag.tab (kept as ", "Tag.tab.damaged-", "was damaged"}},
      {"Tag.tab a folder",
       [](const fs::path& tagTable) { fs::create_directories(tagTable / "in the way"); }, false,
       {"Tag.tab cannot be read", "nothing in it was changed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path root = MakeTempDir("mainapp-library");
    CScopedEnv data("XDG_DATA_HOME", (root / "data").string());
    CScopedEnv config("XDG_CONFIG_HOME", (root / "config").string());
    // DataFolder follows the environment, so it must be asked after the two variables above are
    // set; earlier it would name the fixture's own folder.
    fs::create_directories(DataFolder());
    const fs::path tagTable = DataFolder() / "Tag.tab";
    c.spoil(tagTable);
    m_log.clear();
    auto app = MakeApp();
    EXPECT_EQ(app->InitInstance() != FALSE, c.started);
    std::vector<std::string> boxes;
    for (const std::string& line : m_log) {
      // Searching backwards from position 0 can match at the start alone, so this is a test for
      // the prefix.
      if (line.rfind("box ", 0) == 0) boxes.push_back(line);
    }
    // Stops here when there is no box, since boxes[0] is read next; a second box would be wrong as
    // well.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(tagTable.string()), std::string::npos) << boxes[0];
    for (const std::string& part : c.inMessage) EXPECT_NE(boxes[0].find(part), std::string::npos) << boxes[0];
    EXPECT_EQ(app->GetMediaLibrary() != nullptr, c.started);
    EXPECT_EQ(app->GetMainFrame() != nullptr, c.started);
    app->ExitInstance();
    if (!c.started) {
      // The inner folder shows that the obstacle was neither moved nor emptied.
      EXPECT_TRUE(fs::is_directory(tagTable / "in the way"));
    }
  }
}

TEST_F(MainAppTest, ExitSavesFlushesAndGivesTheSystemBack) {
  m_system.screenSaver = false;  // the user had it off: it stays off
  auto app = MakeApp();
  ASSERT_TRUE(app->InitInstance());
  // Both changes exist just in the running application at first; the checks at the end look for
  // them on disk.
  app->GetSettings()->ShowHiddenMedia = 1;
  ASSERT_GE(app->GetMediaLibrary()->AddField("Holiday", 0x20), 0);
  m_log.clear();
  EXPECT_EQ(app->ExitInstance(), 0);
  // The window goes first, then the sleep state is released, and last the screen saver gets its
  // earlier setting. That is "off" here; a fixed "on" at exit would override the user.
  EXPECT_EQ(m_log, (Log{"frame gone", "awake 80000000", "screen saver off"}));
  EXPECT_EQ(app->GetMediaLibrary(), nullptr);
  EXPECT_EQ(app->GetSettings(), nullptr);
  EXPECT_EQ(app->GetTaskList(), nullptr);
  EXPECT_EQ(GetMainFrame(), nullptr);

  // New objects over the same folder, so the values read below come from the files that exit
  // wrote.
  CAppSettings saved(DataFolder().string());
  saved.Load();
  EXPECT_EQ(saved.ShowHiddenMedia, 1);
  CMediaLibrary reopened(DataFolder().string());
  ASSERT_EQ(reopened.Open(), 1);
  EXPECT_GE(reopened.GetTagTable()->FindFieldByName("Holiday"), 0);
}

TEST_F(MainAppTest, MediaDetectionIsMadeOnceOverTheApplicationsServicesAndEndsAtExit) {
  auto app = MakeApp();
  EXPECT_EQ(app->CreateMediaDetectManager(), nullptr);  // no library yet
  ASSERT_TRUE(app->InitInstance());
  CMediaDetectManager* manager = app->CreateMediaDetectManager();
  ASSERT_NE(manager, nullptr);
  // Asking again returns the existing manager, so callers may ask without checking whether there
  // is one.
  EXPECT_EQ(app->CreateMediaDetectManager(), manager);
  EXPECT_EQ(app->GetMediaDetectManager(), manager);
  // What detection asks of the application.
  EXPECT_EQ(manager->GetHost().GetMainWindow(), app->GetMainFrame()->GetHwnd());
  EXPECT_EQ(manager->GetHost().GetUserDataFolder(), app->GetUserDataFolder());
  EXPECT_EQ(manager->GetHost().GetExcludedList(), app->GetExcludedMediaList());
  EXPECT_EQ(manager->GetConfigPath(), app->GetUserDataPath(kMediaDetectFileName));
  // Scans read the MediaScan section of the settings.
  app->GetSettings()->MinPictureWidth = 640;
  app->GetSettings()->PictureType = 3;
  // The settings were changed after the manager was made, so the limits must follow the live
  // settings and not a copy taken at creation.
  EXPECT_EQ(GetMediaScanSettings().GetLimits().minPictureWidth, 640);
  EXPECT_EQ(GetMediaScanSettings().GetTypeMasks().picture, 3);
  app->PauseMediaDetection(true);
  app->PauseMediaDetection(false);

  app->DeleteMediaDetectManager();
  EXPECT_EQ(app->GetMediaDetectManager(), nullptr);
  // Deleting is not final: another manager can be made while the library is open, and this one is
  // left for ExitInstance to delete.
  ASSERT_NE(app->CreateMediaDetectManager(), nullptr);
  EXPECT_EQ(app->ExitInstance(), 0);
  EXPECT_EQ(app->GetMediaDetectManager(), nullptr);
  // The settings are gone after exit, so the scan limits must fall back to their built-in defaults
  // and not read through the old application.
  EXPECT_EQ(GetMediaScanSettings().GetLimits().minPictureWidth, MediaScanLimits{}.minPictureWidth);
}

TEST_F(MainAppTest, ProductValuesThatExistAreRead) {
  namespace reg = corvala::registry;
  // Both values are the opposite of what a new user gets (0 and 1), so a start-up that ignored or
  // overwrote them would fail below. The TV value is written for the machine, not the user.
  ASSERT_EQ(reg::WriteDword(HKEY_CURRENT_USER, kProductKey, "PROMOTION_SERVICE", 1), ERROR_SUCCESS);
  ASSERT_EQ(reg::WriteDword(HKEY_LOCAL_MACHINE, kProductKey, "SupportTVFunc", 0), ERROR_SUCCESS);
  // Replaces the fixture's en_US for this test; a German locale must turn inch units off.
  CScopedEnv lang("LC_ALL", "de_DE.UTF-8");
  auto app = MakeApp();
  ASSERT_TRUE(app->InitInstance());
  EXPECT_TRUE(app->IsMessageBoardOn());
  EXPECT_FALSE(app->SupportsTVFunctions());
  EXPECT_FALSE(app->UsesInchUnits());
  app->ExitInstance();
}

// With the message board switched on the application makes the store at
// start-up and runs one merge over the registered service (none: no
// messages); the merged pages go to the data folder; exit stops and
// deletes the store.
TEST_F(MainAppTest, TheMessageBoardsStoreLivesFromStartUpToExit) {
  namespace reg = corvala::registry;
  ASSERT_EQ(reg::WriteDword(HKEY_CURRENT_USER, kProductKey, "PROMOTION_SERVICE", 1), ERROR_SUCCESS);
  const fs::path messages = m_root / "messages";
  fs::create_directories(messages);
  std::ofstream(messages / "s.htm") << "<table><tr><td>Solution</td></tr></table>";
  auto service = std::make_shared<CFakeService>();
  // One news page, one solution page and no feature: with the service registered the store should
  // count 1 + 1 + 0 = 2.
  service->lists["news"] = {{"http://127.0.0.1/news.htm", ""}};
  service->lists["solution"] = {{"file://" + (messages / "s.htm").string(), ""}};
  service->lists["feature"] = {};
  // Both passes use the same data folder. The pass without a service goes first, so no merged page
  // from the other pass can be there when its absence is checked.
  for (const bool registered : {false, true}) {
    SCOPED_TRACE(registered ? "a service" : "no service");
    const MessageServiceFactory previous =
        RegisterMessageService(registered ? MessageServiceFactory([service] { return service; }) : nullptr);
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance());
    CMessageStore* store = app->GetMessageStore();
    ASSERT_NE(store, nullptr);
    // The merge is waited for before the counts and files are read; without this the checks could
    // run ahead of it.
    ASSERT_TRUE(store->WaitIdle(5000));
    EXPECT_EQ(store->GetCount(kMessageNews | kMessageSolution | kMessageFeature), registered ? 2 : 0);
    EXPECT_EQ(fs::exists(DataFolder() / "SolutionMergeTemp.html"), registered);
    EXPECT_FALSE(fs::exists(m_program / "SolutionMergeTemp.html"));
    EXPECT_EQ(app->ExitInstance(), 0);
    EXPECT_EQ(app->GetMessageStore(), nullptr);
    // The registration is global and outlives the application, so the earlier factory is put back
    // once the store is gone.
    RegisterMessageService(previous);
  }
}

// Shows nothing and accepts every position. The owner is logged by the function that makes it, not
// by the window.
class OwnerLoggingWindow : public ILibraryProgressWindow {
 public:
  BOOL SetPos(DWORD, DWORD) override { return TRUE; }
  void Redraw() override {}
};

TEST_F(MainAppTest, LibraryAndFrameServicesReachTheMainWindow) {
  CMainApp::Services services;
  services.system = &m_system;
  services.frames = &m_frames;
  services.programFolder = m_program.string();
  // The handle passes through an integer of pointer size before it is cut to a DWORD; 0x1234 fits,
  // so it prints as "1234".
  services.progressWindows = [this](LibraryProgressKind kind, HWND owner) {
    m_log.push_back(std::string(kind == LibraryProgressKind::Job ? "job" : "copying") + " window over " +
                    Hex(static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(owner))));
    return std::make_unique<OwnerLoggingWindow>();
  };
  auto app = std::make_unique<CMainApp>(std::move(services));
  ASSERT_TRUE(app->InitInstance());
  // Drops the start-up lines, so the comparison below covers just the calls made here.
  m_log.clear();
  EXPECT_EQ(JobProgressCallback(kJobStart, 0, 3), 1);
  EXPECT_EQ(JobProgressCallback(kJobEnd, 3, 3), 1);
  // Two equal calls, but the expected log has one "copying window" line: the second call must not
  // make another window.
  EXPECT_EQ(CopyingProgressCallback(-1, -1), 1);
  EXPECT_EQ(CopyingProgressCallback(-1, -1), 1);
  ScanReportCallback(7, 0, 0, nullptr, "/photos", 1);
  app->SetTaskMode(true);
  app->SetTaskMode(false);
  // Full screen reaches the frame as menu hot keys: off while it is active, on again afterwards.
  app->SetFullScreenActive(true);
  EXPECT_TRUE(app->IsFullScreenActive());
  app->SetFullScreenActive(false);
  EXPECT_EQ(m_log, (Log{"job window over 1234", "copying window over 1234", "scan 7 /photos", "task mode on", "task mode off", "hot keys off", "hot keys on"}));
  app->ExitInstance();
  m_log.clear();
  // Without a main window nothing reaches one.
  ScanReportCallback(7, 0, 0, nullptr, "/photos", 1);
  // After exit there is no frame to tell, so the call must return without using one.
  app->SetTaskMode(true);
  EXPECT_TRUE(m_log.empty());
}

}  // namespace
