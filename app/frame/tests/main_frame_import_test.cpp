// The main frame with media detection over the real library: the deferred
// start makes the manager from the settings file (its start-up sync adds
// the watched folder's pictures, watching follows and a new picture there
// reaches the library) and imports the command line's files; the window's
// end stops everything and deletes the manager; the scan messages show
// the scan progress panel at the bottom of the module container; dropped
// files are imported; the import dialog's roads (folders, a typed folder,
// files) bring in every kind and say what cannot be imported; the window
// closed while the watched folder's new files are being added stops that
// batch and keeps what it added.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <atomic>
#include <fstream>
#include <functional>

#include "app/frame/main_frame.h"
#include "app/frame/main_menu.h"
#include "app/frame/module_container.h"
#include "app/frame/tests/frame_test_support.h"
#include "idl/messages.h"
#include "import/detect/detect_library.h"
#include "import/detect/tests/detect_test_support.h"
#include "import/files/file_importer.h"
#include "import/files/import_file_dialog.h"
#include "import/files/scan_progress_panel.h"
#include "import/files/scan_show_wnd.h"
#include "import/detect/media_scan_settings.h"
#include "import/dialogs/detect_set_dlg.h"
#include "components/media/tests/media_test_files.h"
#include "library/storage/media_kind.h"
#include "library/tests/add_test_support.h"
#include "testing/ui/modal_driver.h"
#include "platform/ui/window/window_qt.h"

namespace {

namespace fs = std::filesystem;
using frame_test::RecordingFactory;
using frame_test::ScriptedMessageBoxes;

// Takes the default for everything but the seed, so Picture(1) and Picture(2) ask for JPEGs that
// differ by that number alone.
corvala::testing::CExifJpegSpec Picture(std::uint32_t seed) {
  corvala::testing::CExifJpegSpec spec;
  spec.seed = seed;
  return spec;
}

// The media library, the detection host and the main frame wired together, with no window shown
// yet. The deferred start waits for Show(), so a test can first write detection settings, post a
// file list or replace the detection factory, and then let the start find them.
class MainFrameImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_test::UseDefaultSkin();
    library = folder.Make();
    ASSERT_TRUE(library);
    fs::create_directories(root / "data");
    access = std::make_unique<CMediaLibraryAccess>(*library);
    host.library = library.get();
    host.excluded = &detectHost.excluded;
    // Runs when the frame makes its manager, not here. It therefore uses whatever factory stands
    // in the host at Show(), which lets one test put its own in place after SetUp.
    host.detectFactory = [this] {
      return std::make_unique<CMediaDetectManager>(detectHost, *access, detect_test::MakeEnvironment(root));
    };
    frame = std::make_unique<CMainFrame>("main_tervel", host, factory);
    ASSERT_TRUE(frame->CreateFrame(RECT{0, 0, 800, 600}, WS_POPUP | WS_CLIPCHILDREN));
    // The window handle exists only once CreateFrame has succeeded. It is handed over before
    // Show(), so the manager made by the deferred start already has a window to report to.
    detectHost.hwnd = frame->GetSafeHwnd();
    // The library's report after each add goes to the scan panel, as the
    // application hands it on.
    library->SetMediaAddedCallback([this](int index, int count, int reserved, CBaseImage* thumbnail,
                                          const std::string& path, int faces) {
      frame->ReportScan(index, count, reserved, thumbnail, path, faces);
    });
  }
  // The frame goes first, while the library, the access object and the host it works with still
  // exist. The callback captures the fixture and is taken off before the members die. A test may
  // have reset the frame already, since resetting an empty pointer does nothing, but it must leave
  // a library behind for the second line.
  void TearDown() override {
    frame.reset();
    library->SetMediaAddedCallback({});
    PumpPending();
  }
  // Returns when the frame reports itself ready, which is after the deferred start has made the
  // manager and imported a pending file list. A failed assertion in here leaves only this helper,
  // and the test that called it goes on.
  void Show() {
    frame->ShowWindow(SW_SHOW);
    ASSERT_TRUE(PumpUntil([&] { return frame->IsReady() != FALSE; }));
  }
  // FindMedia answers with a negative number for a path the library does not hold, so an id of 0
  // counts as held.
  bool Held(const std::string& path) const { return library->FindMedia(path) >= 0; }
  // Writes settings with a single watched folder: Total=1 goes with the one [Node0] section. Call
  // it before Show(), because the start-up sync works from this file. The stream closes at the end
  // of the method, so the text is on disk when the caller goes on.
  void WriteDetectSettings(const fs::path& watched) {
    std::ofstream out(root / "data" / "MediaDetect.cfg");
    out << "[Main]\nTreeSelPath=\nTotal=1\n[Node0]\nPath=" << watched.string() << "\nStatus=2\n";
  }

  fs::path root = corvala::testing::MakeTempDir("frame_import");
  corvala::testing::CLibraryFolder folder;
  std::unique_ptr<CMediaLibrary> library;
  std::unique_ptr<CMediaLibraryAccess> access;
  detect_test::FakeLibrary fakeLibrary;
  // Its initializer reads root, so root has to stay declared above it: members are initialized in
  // the order of their declaration.
  detect_test::TestHost detectHost{root / "data"};
  CFrameHostState host;
  RecordingFactory factory;
  // Declared after the host and the pane factory it is built on, so that it would also be
  // destroyed before them.
  std::unique_ptr<CMainFrame> frame;
  ScriptedMessageBoxes boxes;
};

TEST_F(MainFrameImportTest, TheDeferredStartSyncsTheWatchedFolderAndWatchingFollows) {
  // CLibraryFolder puts its pictures under "media", so "watched/a.jpg" below lands inside this
  // path. The second picture lies one folder deeper and shows that the sync goes into sub-folders.
  const fs::path watched = folder.Folder() / "media" / "watched";
  const std::string a = folder.Jpeg("watched/a.jpg", Picture(1));
  const std::string b = folder.Jpeg("watched/sub/b.jpg", Picture(2));
  WriteDetectSettings(watched);

  Show();
  EXPECT_EQ(host.detectsCreated, 1);
  CMediaDetectManager* manager = host.GetMediaDetectManager();
  ASSERT_NE(manager, nullptr);
  // Both conditions are needed: a picture can be held while a worker is still busy, and the checks
  // below are about the state after the whole scan.
  ASSERT_TRUE(PumpUntil([&] { return !manager->HasWorkers() && Held(a) && Held(b); }, 60000));
  // The workers being gone does not mean that the window has handled the scan's end, which reaches
  // it as a message. This lets it do so before the tree and the panel are looked at.
  PumpPending();
  // The scan's end: the batch in the tree, the library written, the panel
  // gone.
  EXPECT_GE(library->GetMediaTree()->FindMediaNode(library->FindMedia(b)), 0);
  EXPECT_FALSE(library->IsModified());
  EXPECT_FALSE(frame->GetFileImporter().IsScanActive());
  // The frame keeps its CScanProgressPanel object between scans. Only the window inside it goes,
  // so the object is expected to exist while its GetPanel() is null.
  ASSERT_NE(frame->GetScanProgressPanel(), nullptr);
  EXPECT_EQ(frame->GetScanProgressPanel()->GetPanel(), nullptr);
  EXPECT_TRUE(manager->IsWatching());

  // A picture copied into the watched folder reaches the library.
  const std::string c = folder.Jpeg("watched/c.jpg", Picture(3));
  ASSERT_TRUE(PumpUntil([&] { return Held(c); }));

  // The window's end: the manager goes.
  frame->DestroyWindow();
  EXPECT_EQ(host.detectsDeleted, 1);
  EXPECT_EQ(host.GetMediaDetectManager(), nullptr);
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(MainFrameImportTest, TheCommandLinesFilesAreImportedByTheDeferredStart) {
  const std::string a = folder.Jpeg("cmd/a.jpg", Picture(4));
  const std::string b = folder.Jpeg("cmd/b.jpg", Picture(5));
  auto files = std::make_unique<FileListPayload>();
  files->paths = {a, b};
  // The message takes over the payload, so files is empty after this line. The frame handles it in
  // PumpPending() and keeps the list pending, as the window has not been shown: nothing is
  // imported yet.
  ASSERT_TRUE(PostWParamPayloadMessage(frame->GetSafeHwnd(), WM_OPEN_FILE_LIST, std::move(files), 0));
  PumpPending();
  ASSERT_NE(frame->GetPendingFileList(), nullptr);
  EXPECT_FALSE(Held(a));

  Show();
  // Checked without pumping again: the import has to be complete by the time the frame calls
  // itself ready.
  EXPECT_TRUE(Held(a));
  EXPECT_TRUE(Held(b));
  EXPECT_EQ(frame->GetPendingFileList(), nullptr);
  EXPECT_EQ(host.selectionClears, 1);
  // Two files came in but a single node is selected, that of the first path in the list.
  EXPECT_EQ(host.selectedNodes, (std::vector<int>{library->GetMediaTree()->FindMediaNode(library->FindMedia(a))}));
  EXPECT_FALSE(library->IsModified());

  // A list after the deferred start is dropped.
  auto late = std::make_unique<FileListPayload>();
  late->paths = {folder.Jpeg("cmd/late.jpg", Picture(6))};
  ASSERT_TRUE(PostWParamPayloadMessage(frame->GetSafeHwnd(), WM_OPEN_FILE_LIST, std::move(late), 0));
  PumpPending();
  EXPECT_EQ(frame->GetPendingFileList(), nullptr);
}

TEST_F(MainFrameImportTest, TheScanMessagesShowThePanelAtTheBottomOfTheModuleContainer) {
  Show();
  CModuleContainer* container = frame->GetModuleContainer();
  ASSERT_NE(container, nullptr);
  // SendMessage returns after the frame has handled the message, so the panel can be asked for on
  // the next line. The progress block further down is posted instead and needs PumpPending()
  // before its effect can be seen.
  frame->SendMessage(WM_SCAN_STARTED, 0, 0);
  CScanShowWnd* panel = frame->GetScanProgressPanel()->GetPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->GetParent(), container);
  RECT client{};
  container->GetClientRect(&client);
  RECT rect{};
  // Gives the rectangle in the container's own coordinates, which is why it can be compared
  // directly with the container's client rectangle.
  ASSERT_TRUE(GetChildRectInParent(panel, &rect));
  EXPECT_EQ(rect.bottom, client.bottom);
  EXPECT_EQ(rect.left, 0);

  auto block = std::make_unique<ScanFolderRecord>();
  block->path = "/pictures/2004";
  block->value = 10;
  ASSERT_TRUE(PostPayloadMessage(frame->GetSafeHwnd(), WM_SCAN_PROGRESS, 1, std::move(block)));
  PumpPending();
  EXPECT_EQ(panel->GetFileCountText(), "Scanning 10 files");
  EXPECT_EQ(panel->GetCurrentName(), "/pictures/2004");

  frame->SendMessage(WM_SCAN_FINISHED, 0, 0);
  EXPECT_EQ(frame->GetScanProgressPanel()->GetPanel(), nullptr);
}

TEST_F(MainFrameImportTest, DroppedFilesAreImportedAndFoldersPassedOver) {
  Show();
  const std::string a = folder.Jpeg("drop/a.jpg", Picture(7));
  const std::string inside = folder.Jpeg("drop/folder/inside.jpg", Picture(8));
  // A folder, a picture and a path that does not exist, in that order. The folder comes first, so
  // passing it over must not end the list. The picture inside it stays out, and the missing file
  // brings up no message box.
  frame->OnDropFiles({(folder.Folder() / "media" / "drop" / "folder").string(), a,
                      (folder.Folder() / "media" / "drop" / "missing.jpg").string()});
  EXPECT_TRUE(Held(a));
  EXPECT_FALSE(Held(inside));
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(MainFrameImportTest, ScanMediaCommandHandsTheLimitsToTheLibraryAndRunsTheDetectionDialog) {
  // Replaces the factory from SetUp before Show(), so the manager works on the fake library, whose
  // limits can be read back at the end.
  host.detectFactory = [this] {
    return std::make_unique<CMediaDetectManager>(detectHost, fakeLibrary, detect_test::MakeEnvironment(root));
  };
  // Five different values, so that two limits swapped on their way to the library would fail the
  // checks below.
  struct Limits : IMediaScanSettings {
    MediaScanLimits GetLimits() const override { return MediaScanLimits{100, 90, 80, 70, 5}; }
  } limits;
  IMediaScanSettings* previous = SetMediaScanSettings(&limits);
  Show();
  CMediaDetectManager* manager = host.GetMediaDetectManager();
  ASSERT_NE(manager, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return !manager->HasWorkers(); }, 60000));
  // With the settings file removed, its presence at the end can only come from what happens after
  // this line. The start-up workers have finished by now.
  fs::remove(root / "data" / "MediaDetect.cfg");

  // The driver has to exist before the command is sent: the dialog is modal, so SendMessage does
  // not return until something has closed it.
  ModalDriver<QDialog> driver([](QDialog& widget) {
    auto* dialog = dynamic_cast<CDetectSetDlg*>(WindowFromWidget(&widget));
    ASSERT_NE(dialog, nullptr);
    static_cast<CButton*>(dialog->GetDlgItem(IDCANCEL))->Click();
  });
  frame->SendMessage(WM_COMMAND, ID_FILE_SCAN_MEDIA, 0);
  // limits lives on this test's stack, so the earlier settings go back before it ends.
  SetMediaScanSettings(previous);
  EXPECT_TRUE(driver.Acted());
  EXPECT_EQ(fakeLibrary.limits.minPictureWidth, 100);
  EXPECT_EQ(fakeLibrary.limits.minPictureHeight, 90);
  EXPECT_EQ(fakeLibrary.limits.minVideoWidth, 80);
  EXPECT_EQ(fakeLibrary.limits.minVideoHeight, 70);
  EXPECT_EQ(fakeLibrary.limits.minAudioDuration, 5);
  // The dialog saved the settings on its way out.
  EXPECT_TRUE(fs::exists(root / "data" / "MediaDetect.cfg"));
}

TEST_F(MainFrameImportTest, ImportCommandImportsWhatTheDialogTakesAndNothingOnCancel) {
  const std::string a = folder.Jpeg("chosen/a.jpg", Picture(7));
  const std::string b = folder.Jpeg("chosen/deeper/b.jpg", Picture(8));
  Show();
  const fs::path chosen = fs::path(a).parent_path();
  // One run of the import command. The dialog is opened on the parent folder so that "chosen" is
  // itself an entry in the list and can be selected as a folder. The list fills while messages are
  // handled, so the entry is waited for before it is selected.
  const auto run = [&](bool take) {
    ModalDriver<QDialog> driver([&](QDialog& widget) {
      auto* dialog = dynamic_cast<CImportFileDialog*>(WindowFromWidget(&widget));
      ASSERT_NE(dialog, nullptr);
      dialog->SetFolderPath(chosen.parent_path().string());
      ASSERT_TRUE(PumpUntil([&] { return dialog->IsFolderLoaded() && dialog->FindListItem("chosen") >= 0; }));
      ASSERT_TRUE(dialog->SelectListItems({"chosen"}));
      if (take) {
        dialog->GetGetMediaButton()->Click();
      } else {
        dialog->ClickCancel();
      }
    });
    frame->SendMessage(WM_COMMAND, ID_FILE_IMPORT, 0);
    EXPECT_TRUE(driver.Acted());
  };
  // The cancelled run comes first: after a real import the picture would be held and the check for
  // cancelling would say nothing.
  run(false);
  EXPECT_FALSE(Held(a));
  run(true);
  EXPECT_TRUE(Held(a));
  // This picture is in chosen/deeper, so selecting a folder takes its sub-folders too.
  EXPECT_TRUE(Held(b));
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(MainFrameImportTest, ImportCommandTakesMusicAndDocumentsAsWellAsPictures) {
  const fs::path mixed = root / "mixed";
  fs::create_directories(mixed);
  const std::string song = corvala::testing::MakeTone("song.mp3", 1.0, "-c:a libmp3lame -b:a 64k");
  ASSERT_FALSE(song.empty());
  fs::copy_file(song, mixed / "song.mp3");
  // The unnamed stream is destroyed at the end of the statement, which writes and closes the file
  // before the dialog lists it.
  std::ofstream(mixed / "letter.txt") << "Dear reader";
  const std::string picture = folder.Jpeg("mixed/photo.jpg", Picture(9));
  fs::copy_file(picture, mixed / "photo.jpg");
  Show();
  ModalDriver<QDialog> driver([&](QDialog& widget) {
    auto* dialog = dynamic_cast<CImportFileDialog*>(WindowFromWidget(&widget));
    ASSERT_NE(dialog, nullptr);
    dialog->SetFolderPath(mixed.string());
    // The dialog lists every kind the library takes.
    ASSERT_TRUE(PumpUntil([&] { return dialog->IsFolderLoaded() && dialog->GetListItemCount() == 3; }));
    ASSERT_TRUE(dialog->SelectListItems({"letter.txt", "photo.jpg", "song.mp3"}));
    dialog->GetGetMediaButton()->Click();
  });
  frame->SendMessage(WM_COMMAND, ID_FILE_IMPORT, 0);
  ASSERT_TRUE(driver.Acted());
  const std::pair<fs::path, std::int32_t> expected[] = {
      {mixed / "letter.txt", kMediaKindDocument}, {mixed / "photo.jpg", kMediaKindPicture},
      {mixed / "song.mp3", kMediaKindAudio}};
  for (const auto& [path, kind] : expected) {
    const std::int32_t id = library->FindMedia(path.string());
    ASSERT_GE(id, 0) << path;
    std::int32_t held = -1;
    library->GetMediaPathAndKind(id, nullptr, &held);
    EXPECT_EQ(held, kind) << path;
  }
  EXPECT_TRUE(boxes.shown.empty());
}

// The import dialog driven as a user drives it, one road per folder of the
// four kinds (a picture, an MPEG video and music in a sub-folder, a
// document) with a file of no kind the library takes and a damaged picture:
// folders selected and Get Media, a folder's path typed and Get Media,
// files selected and Open. Each brings in its files, each with its kind,
// while the scan progress shows; what cannot be imported is named in one
// box; folders that hold nothing to import are said.
TEST_F(MainFrameImportTest, TheDialogsRoadsBringInEveryKindAndSayWhatCannotBeImported) {
  const std::string song = corvala::testing::MakeTone("road_song.mp3", 1.0, "-c:a libmp3lame -b:a 64k");
  const std::string clip = corvala::testing::MakeTestMedia(
      "road_clip.mpg", "-f lavfi -i testsrc=size=160x120:rate=25 -t 1 -c:v mpeg2video -f mpeg");
  ASSERT_FALSE(song.empty());
  ASSERT_FALSE(clip.empty());
  // One road's folder with what is expected of it: the files that must come in, each with its
  // kind, and the files that must be named as impossible to import.
  struct Made {
    fs::path folder;
    std::vector<std::pair<fs::path, std::int32_t>> media;
    std::vector<fs::path> refused;
  };
  // Builds a folder with four files to import and two to refuse. With deep set, the song and the
  // clip go one level down: makeFolder("selected", true) puts the song at
  // roads/selected/inner/song.mp3 and the photo at roads/selected/photo.jpg. The name is also part
  // of the source picture's file name, so the three folders do not write over each other's source.
  const auto makeFolder = [&](const std::string& name, bool deep) {
    Made made;
    made.folder = root / "roads" / name;
    const fs::path inner = deep ? made.folder / "inner" : made.folder;
    fs::create_directories(inner);
    fs::copy_file(folder.Jpeg("roads_" + name + ".jpg", Picture(11)), made.folder / "photo.jpg");
    fs::copy_file(song, inner / "song.mp3");
    fs::copy_file(clip, inner / "clip.mpg");
    std::ofstream(made.folder / "letter.txt") << "Dear reader";
    std::ofstream(made.folder / "notes.odt") << "not a kind the library takes";
    std::ofstream(made.folder / "broken.jpg") << "not a picture";
    made.media = {{made.folder / "photo.jpg", kMediaKindPicture},
                  {inner / "song.mp3", kMediaKindAudio},
                  {inner / "clip.mpg", kMediaKindVideo},
                  {made.folder / "letter.txt", kMediaKindDocument}};
    made.refused = {made.folder / "broken.jpg", made.folder / "notes.odt"};
    return made;
  };
  const Made selected = makeFolder("selected", true);
  const Made typed = makeFolder("typed", true);
  // Flat, because this road selects files in one listing and the dialog has to show the song and
  // the clip there too.
  const Made files = makeFolder("files", false);
  // Two folders without anything to import, for two different answers: "nothing" holds just an
  // empty sub-folder, while "other" holds a file that can be named.
  fs::create_directories(root / "roads" / "nothing" / "empty");
  fs::create_directories(root / "roads" / "other");
  std::ofstream(root / "roads" / "other" / "notes.odt") << "not a kind the library takes";

  // Whether the scan progress showed while the media came in.
  bool progressShown = false;
  // Takes the place of the callback from SetUp, so it has to hand the report on itself. Once the
  // panel has been seen, progressShown stays true until the next run clears it.
  library->SetMediaAddedCallback([&](int index, int count, int reserved, CBaseImage* thumbnail,
                                     const std::string& path, int faces) {
    CScanProgressPanel* panel = frame->GetScanProgressPanel();
    progressShown = progressShown || (panel != nullptr && panel->GetPanel() != nullptr &&
                                       panel->GetPanel()->IsWindowVisible());
    frame->ReportScan(index, count, reserved, thumbnail, path, faces);
  });
  Show();
  const auto typeInto = [](QLineEdit* box, const std::string& text) {
    box->setFocus(Qt::MouseFocusReason);
    for (const char c : text) {
      // Qt's key codes for letters are those of the capitals, and for digits and ASCII punctuation
      // they equal the character. So 'r' (114) becomes 82, which is Qt::Key_R, and '/' stays as it
      // is. The text of the event still carries the character as typed.
      const int key = c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(QChar(c)));
      QCoreApplication::sendEvent(box, &press);
      QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(QChar(c)));
      QCoreApplication::sendEvent(box, &release);
    }
  };
  // One run of File > Import: the dialog opens in `shown`, then `act`.
  const auto run = [&](const fs::path& shown, const std::function<void(CImportFileDialog&)>& act) {
    ModalDriver<QDialog> driver([&](QDialog& widget) {
      auto* dialog = dynamic_cast<CImportFileDialog*>(WindowFromWidget(&widget));
      ASSERT_NE(dialog, nullptr);
      dialog->SetFolderPath(shown.string());
      ASSERT_TRUE(PumpUntil([&] { return dialog->IsFolderLoaded() && dialog->GetListItemCount() > 0; }));
      act(*dialog);
    });
    // Both records are cleared for each run, so that the checks afterwards speak of this run
    // alone. What the boxes held before is lost, so check it before the next run.
    boxes.shown.clear();
    progressShown = false;
    frame->SendMessage(WM_COMMAND, ID_FILE_IMPORT, 0);
    EXPECT_TRUE(driver.Acted());
  };
  // Checks a road after its run: the media are held with their kinds, the refused files are not,
  // the progress was seen, and exactly one box came up.
  const auto expectImported = [&](const Made& made, const char* road) {
    for (const auto& [path, kind] : made.media) {
      const std::int32_t id = library->FindMedia(path.string());
      ASSERT_GE(id, 0) << road << " " << path;
      std::int32_t held = -1;
      library->GetMediaPathAndKind(id, nullptr, &held);
      EXPECT_EQ(held, kind) << road << " " << path;
    }
    for (const fs::path& path : made.refused) EXPECT_FALSE(Held(path.string())) << road << " " << path;
    EXPECT_TRUE(progressShown) << road;
    ASSERT_EQ(boxes.shown.size(), 1u) << road;
    const std::string& box = boxes.shown.front();
    // rfind with position 0 can only match at the very start, so this asks whether the box begins
    // with that sentence.
    EXPECT_EQ(box.rfind("The following files cannot be opened:", 0), 0u) << road << "\n" << box;
    for (const fs::path& path : made.refused) {
      // The line break is part of the search, so the path has to end its line and a longer name
      // beginning the same way would not do.
      EXPECT_NE(box.find(path.string() + "\n"), std::string::npos) << road << "\n" << box;
    }
  };

  run(root / "roads", [&](CImportFileDialog& dialog) {
    ASSERT_TRUE(dialog.SelectListItems({"selected"}));
    dialog.GetGetMediaButton()->Click();
  });
  expectImported(selected, "folders and Get Media");

  run(root / "roads", [&](CImportFileDialog& dialog) {
    // The path is typed key by key and not set on the edit, so the Get Media button has to become
    // enabled through the typing, with nothing selected in the list.
    typeInto(dialog.GetWidget()->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")), typed.folder.string());
    ASSERT_TRUE(dialog.GetGetMediaButton()->IsWindowEnabled());
    dialog.GetGetMediaButton()->Click();
  });
  expectImported(typed, "a typed folder and Get Media");

  run(files.folder, [&](CImportFileDialog& dialog) {
    ASSERT_TRUE(dialog.SelectListItems({"broken.jpg", "clip.mpg", "letter.txt", "photo.jpg", "song.mp3"}));
    ASSERT_TRUE(dialog.IsOpenButtonEnabled());
    dialog.ClickOpen();
  });
  // notes.odt was not among the selected files, so this road's box is expected to name the damaged
  // picture alone. That notes.odt stayed out is checked separately.
  Made chosenFiles = files;
  chosenFiles.refused = {files.folder / "broken.jpg"};
  expectImported(chosenFiles, "files and Open");
  EXPECT_FALSE(Held((files.folder / "notes.odt").string()));

  // Folders with nothing to import: what they hold is named, or that they
  // hold nothing.
  const std::int32_t records = library->GetMediaTable()->GetRecordCount();
  run(root / "roads", [&](CImportFileDialog& dialog) {
    ASSERT_TRUE(dialog.SelectListItems({"other"}));
    dialog.GetGetMediaButton()->Click();
  });
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_NE(boxes.shown.front().find((root / "roads" / "other" / "notes.odt").string()), std::string::npos)
      << boxes.shown.front();
  run(root / "roads", [&](CImportFileDialog& dialog) {
    ASSERT_TRUE(dialog.SelectListItems({"nothing"}));
    dialog.GetGetMediaButton()->Click();
  });
  // Compares the whole list, so it fails on a second box as well as on another text.
  EXPECT_EQ(boxes.shown, std::vector<std::string>{
                             "No pictures, videos, music or documents that can be imported were found in the chosen "
                             "folder(s)."});
  EXPECT_EQ(library->GetMediaTable()->GetRecordCount(), records);
}

TEST_F(MainFrameImportTest, ClosingTheWindowDuringAWatchedFolderBatchStopsItAndKeepsEveryMediaAdded) {
  const fs::path watched = folder.Folder() / "media" / "watched";
  // The folder is there but empty when the detection starts, so the start-up sync has nothing to
  // add and the pictures made later are the first to come in.
  fs::create_directories(watched);
  WriteDetectSettings(watched);
  Show();
  CMediaDetectManager* manager = host.GetMediaDetectManager();
  ASSERT_NE(manager, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return !manager->HasWorkers(); }, 60000));
  ASSERT_TRUE(manager->IsWatching());

  // The worker holds after its fifth picture, as if the window closed
  // while it was adding.
  std::atomic<int> added{0};
  library->SetMediaAddedCallback([&, manager](int index, int count, int reserved, CBaseImage* thumbnail,
                                              const std::string& path, int faces) {
    frame->ReportScan(index, count, reserved, thumbnail, path, faces);
    // Pausing from within the callback holds the worker before it can take a sixth picture, so the
    // count stands at 5 for as long as the test needs.
    if (++added == 5) manager->PauseScan(true);
  });
  // Made while watching is off: the additions are the test's own posts.
  manager->StopWatching();
  std::vector<std::string> paths{folder.Jpeg("watched/card/p0.jpg", Picture(9))};
  // Makes p1.jpg to p39.jpg as copies of p0.jpg, 40 files in all. Their bytes are the same, so the
  // records are told apart by path.
  for (int i = 1; i < 40; ++i) {
    paths.push_back(folder.Media("watched/card/p" + std::to_string(i) + ".jpg"));
    fs::copy_file(paths.front(), paths.back());
  }
  // One message for each file, posted in the order of paths. The check after the window's end
  // relies on that order: the first five added are p0 to p4.
  for (const std::string& path : paths) {
    auto change = std::make_unique<MediaFolderChange>();
    change->path = path;
    ASSERT_TRUE(
        PostPayloadMessage(frame->GetSafeHwnd(), WM_MEDIA_FOLDER_CHANGE, MEDIA_FOLDER_ADDED, std::move(change)));
  }
  // Waits for the window's side as well as the worker's: the fifth picture is in, and the importer
  // knows that a scan is running.
  ASSERT_TRUE(PumpUntil([&] { return added.load() == 5 && frame->GetFileImporter().IsScanActive(); }));
  ASSERT_NE(frame->GetScanProgressPanel()->GetPanel(), nullptr);

  // Has to end a worker that is paused in the middle of its batch. The count still being 5
  // afterwards shows that it was not simply let run on through the other 35 files.
  frame->DestroyWindow();
  EXPECT_EQ(host.detectsDeleted, 1);
  EXPECT_EQ(added.load(), 5);
  // The five media are in the library, its tree and its files.
  EXPECT_FALSE(library->IsBatchOpen());
  EXPECT_FALSE(library->IsModified());
  for (int i = 0; i < 40; ++i) {
    SCOPED_TRACE(paths[i]);
    const std::int32_t media = library->FindMedia(paths[i]);
    EXPECT_EQ(media >= 0, i < 5);
    if (media >= 0) {
      EXPECT_GE(library->GetMediaTree()->FindMediaNode(media), 0);
    }
  }
  // The library read again from its files.
  frame.reset();
  // This callback holds the manager's pointer, and the manager was deleted with the window, so it
  // is taken off before the library is touched again. The old library is then released before a
  // new one is made from the same folder.
  library->SetMediaAddedCallback({});
  library.reset();
  library = folder.Make();
  ASSERT_TRUE(library);
  EXPECT_EQ(library->GetMediaTable()->GetRecordCount(), 5);
  for (int i = 0; i < 5; ++i) {
    const std::int32_t media = library->FindMedia(paths[i]);
    ASSERT_GE(media, 0);
    EXPECT_GE(library->GetMediaTree()->FindMediaNode(media), 0);
  }
}

TEST_F(MainFrameImportTest, AnAddBatchStillOpenWhenTheWindowGoesReachesTheTreeAndTheFiles) {
  Show();
  // A worker's batch whose end the window will not see (its WM_SCAN_FINISHED
  // comes after the window).
  const std::string a = folder.Jpeg("late/a.jpg", Picture(10));
  // Opens the batch by hand on the test's own thread, with no worker and no scan messages, so
  // nothing but the window's end is there to close it.
  library->BeginAddBatch(nullptr, nullptr, nullptr, 0);
  CMediaLibrary::CAddMediaArgs args;
  args.path = a;
  const int media = library->AddMedia(args);
  ASSERT_GE(media, 0);
  // While a batch is open, AddMedia gives the media its record and id but no node in the tree. The
  // node comes when the batch ends, as the check after DestroyWindow shows.
  EXPECT_LT(library->GetMediaTree()->FindMediaNode(media), 0);

  frame->DestroyWindow();
  EXPECT_FALSE(library->IsBatchOpen());
  EXPECT_GE(library->GetMediaTree()->FindMediaNode(media), 0);
  // Not modified means that nothing is left to write: closing the batch also saved the library.
  EXPECT_FALSE(library->IsModified());
}

}  // namespace
