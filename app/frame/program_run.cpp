#include "app/frame/program_run.h"

#include <QApplication>

#include <atomic>
#include <memory>
#include <string>
#include <utility>

#include "app/frame/end_signals.h"
#include "app/frame/local_instance_channel.h"
#include "app/frame/main_app_frame.h"
#include "app/frame/program_errors.h"
#include "app/frame/splash_wnd.h"
#include "app/library_progress_window.h"
#include "app/app_settings.h"
#include "app/main_app.h"
#include "app/sheets/import_options_sheet.h"
#include "imaging/core/my_error.h"
#include "platform/win/trace_file.h"
#include "import/dialogs/detect_set_dlg.h"
#include "platform/shell/shell_launcher.h"
#include "platform/ui/dialogs/standard_dialogs.h"
#include "playback/titles/music_picture_title.h"
#include "playback/titles/qt_text/qt_title_rasterizer.h"
#include "platform/win/message_box.h"
#include "resources/strings/app_title.h"
#include "app/platform_app_system.h"
#include "resources/strings/string_table.h"
#include "skin/package/wui_package.h"
#include "skin/pages/skin_colours.h"
#include "skin/pages/skin_resources.h"
#include "storyboard/model/music_list.h"
#include "viewers/picture/slide_show_window.h"
#include "viewers/slideshow/slide_show_wnd.h"

namespace {

// The program's application object of Qt. An exception that escapes the
// handling of an event (a slot, an event filter, an object that is no
// window of the window layer, which catches its own) must not unwind
// through the event loop: it is reported as the window layer reports a
// handler's, and the loop goes on with the next event.
class CProgramApplication final : public QApplication {
 public:
  CProgramApplication(int& argc, char** argv) : QApplication(argc, argv) {}

  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (...) {
      const char* kind = receiver != nullptr ? receiver->metaObject()->className() : "event loop";
      ReportUncaughtError(kind, std::current_exception());
      return false;
    }
  }
};

}  // namespace

int RunProgram(int argc, char** argv, const ProgramOptions& options) {
  // The Internet module's web view shares OpenGL contexts with the
  // application; Qt asks for that before the application exists.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  CProgramApplication application(argc, argv);
  // The main window alone ends the program (closing it ends the loop).
  QApplication::setQuitOnLastWindowClosed(false);
  SetSkinTextLoader(&LoadResStringInto);
  // Titles set their text through the window layer's fonts; the audio
  // items' music picture gets its file name written by a title renderer.
  InstallQtTitleRasterizer();
  InstallMusicPictureTitles();
  // Every notice, question and error shows as a dialog from here on, each
  // titled with the program's title; without this a box would only be
  // written to the terminal and take its default answer unseen.
  MessageBoxHandler previousBoxes = InstallStandardDialogs(kAppTitle);
  // What escapes a window's handler shows in a box too, and the program
  // goes on.
  WindowHandlerErrorHook previousErrors = InstallProgramErrorBoxes();
  // The splash stays above other windows while start-up runs: a box of
  // start-up (a library that cannot be opened, a skin package missing) is
  // kept above it, or the user would not see why the program ends.
  std::atomic<bool> startingUp{true};
  MessageBoxHandler standardBoxes;
  standardBoxes = SetMessageBoxHandler(
      [&standardBoxes, &startingUp](HWND owner, const std::string& text, const std::string& caption, UINT type) {
        return standardBoxes(owner, text, caption, startingUp ? type | MB_TOPMOST : type);
      });
  if (options.onApplicationReady) options.onApplicationReady();
  // SIGTERM and SIGINT end the program as closing its window does.
  CEndSignals endSignals;

  CPlatformAppSystem system;
  CMainFrameFactory frames;
  CMainApp::Services services;
  services.system = &system;
  services.frames = &frames;
  services.progressWindows = &MakeLibraryProgressWindow;
  services.programFolder = options.programFolder;
  CLocalInstanceChannel instances;
  services.instances = &instances;
  CSplashWnd splash;
  services.splash = &splash;
  if (options.arguments) {
    services.arguments = *options.arguments;
  } else {
    // QApplication has taken its own arguments out of argv.
    for (int i = 1; i < argc; ++i) services.arguments.emplace_back(argv[i]);
  }
  CMainApp app(std::move(services));
  // Dialogs, sheets and standard controls carry the skin's colours, from
  // start-up's notices on.
  SetSkinFolder(app.GetModuleFilePath("UI"));
  // The skin's first package: damaged, it ends start-up with the interface
  // error as a damaged main window package does (a missing one leaves the
  // standard colours).
  bool skinColoursRead = true;
  try {
    ApplySkinColours();
  } catch (const EMyError& error) {
    WriteTrace(0, "The skin's colours cannot be read: %s\n", error.what());
    ::MessageBox(nullptr, LoadResString(IDS_INTERFACE_ERROR), kAppTitle, MB_OK | MB_ICONERROR);
    skinColoursRead = false;
  }

  // The detection settings dialog's Options... runs the import options.
  SetImportOptionsHook([&app](CWindow* parent, const std::string& title) {
    if (!app.GetSettings()) return;
    CWizardSheet sheet(title, *app.GetSettings(), app.GetMediaLibrary());
    if (sheet.DoModal(parent) == IDOK) sheet.ApplyImportOptions();
  });
  // The slide shows of the picture pane and of full screen play the
  // library's media with the settings record and the user's music list.
  SetSlideShowWindowMaker([&app]() -> std::unique_ptr<ISlideShowWindow> {
    CAppSettings* settings = app.GetSettings();
    if (settings == nullptr) return nullptr;
    return std::make_unique<CSlideShowWnd>(
        [&app] { return app.GetMediaLibrary(); },
        SSlideShowSettings{&settings->PictureTime, &settings->Transition, &settings->Effect, &settings->Text},
        AudioAlbumPath(app.GetUserDataFolder()));
  });
  const BOOL started = skinColoursRead && app.InitInstance();
  startingUp = false;
  auto* window = dynamic_cast<CMainFrameWindow*>(app.GetMainFrame());
  if (started && window) {
    window->GetFrame().SetQuitOnDestroy(true);
    // A program the shell launcher had counted as started (an opener, the
    // trash, the mail client) that fails afterwards is told over the main
    // window; the handler runs on the launcher's thread and only posts.
    SetShellProgramFailureHandler(MakeShellProgramFailurePoster(window->GetFrame().GetSafeHwnd()));
    if (options.onStarted) options.onStarted(app, window->GetFrame());
    // A signal of start-up closes the window as soon as the loop runs.
    endSignals.SetFrame(&window->GetFrame());
    // Unless the hook closed it already, the loop runs until the window is
    // destroyed.
    if (window->GetFrame().GetSafeHwnd()) QApplication::exec();
    endSignals.SetFrame(nullptr);
  }
  SetShellProgramFailureHandler({});
  StopShellProgramWatch();
  // As after the message loop, exit runs whether start-up finished or not.
  const int exitCode = app.ExitInstance();
  SetImportOptionsHook({});
  SetSlideShowWindowMaker({});
  SetSkinTextLoader({});
  SetWindowHandlerErrorHook(std::move(previousErrors));
  SetMessageBoxHandler(std::move(previousBoxes));
  return started || app.IsSecondInstance() ? exitCode : kStartUpFailedExitCode;
}
