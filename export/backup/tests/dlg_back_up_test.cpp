// The Export dialog offscreen: its first state without a recorder, the name
// rule while typing, the size rule of the locations, the choosers, and
// folder backups of real library media (pictures resized into their box,
// the other kinds copied), with the ends of a run: the folder opened and no
// message, files left out named, a cancel in the progress window, a
// picture without size, an image file not replaced.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "browser/collection/collection_list.h"
#include "components/burnengine/tallyra_engine.h"
#include "components/media/tests/media_test_files.h"
#include "export/backup/backup_disc_writer.h"
#include "export/backup/backup_name_edit.h"
#include "export/backup/dlg_back_up.h"
#include "imaging/codecs/image_files.h"
#include "imaging/codecs/jpeg_codec.h"
#include "imaging/model/image_buffer.h"
#include "library/helpers/library_import.h"
#include "library/storage/media_file_info.h"
#include "library/tests/add_test_support.h"
#include "platform/com/server.h"
#include "platform/shell/shell_launcher.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/window/messages.h"
#include "platform/win/message_box.h"
#include "skin/controls/graph_combo.h"
#include "skin/package/wui_package.h"
#include "skin/pages/progress_window.h"
#include "testing/class_registration.h"
#include "testing/recording_launcher.h"
#include "testing/scoped_env.h"
#include "testing/test_support.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "testing/ui/modal_driver.h"

namespace {

namespace fs = std::filesystem;
using corvala::testing::CLibraryFolder;
using corvala::testing::CScopedEnv;

// Drives CDlgBackUp offscreen with window messages and checks what a run leaves behind: files,
// message texts, opened folders and busy signals. The fixture points the documents, pictures,
// recorder and skin settings into a temporary root, and replaces the message box and the shell
// launcher with recording ones. A test fills the collection lists, opens the dialog on pointers to
// them, makes its choices and sends IDOK. A folder backup is finished when that command returns. A
// disc or image backup goes on afterwards, so those tests pump events until the window is gone.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The burning engine as the program registers it; a test may make it
// refuse to be created.
bool g_engineRefused = false;

// Hands creation on to CTallyraEngine unless a test has set g_engineRefused, in which case
// creation fails with E_FAIL. Aggregation is turned down first, as the class factory contract
// asks.
class CBackupEngineFactory final : public CComObjectBase<CBackupEngineFactory, IClassFactory> {
 public:
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    if (g_engineRefused) return E_FAIL;
    return CTallyraEngine::Create(riid, out);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

// The registration is a function-local static: the first SetUp makes it, later calls find it in
// place, and it lasts until the process ends.
void RegisterBackupEngine() {
  static const CTestClassRegistration registration(CLSID_Tallyra, CBackupEngineFactory::Make().Get());
}

class DlgBackUpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = corvala::testing::MakeTempDir("backup-dlg");
    RegisterBackupEngine();
    // The engine's recorders besides its image recorder: pseudo-drives on
    // files, none until a test inserts one.
    m_recorderList = m_root / "recorders.txt";
    std::ofstream(m_recorderList).close();
    // The variable holds "@" and the path of the list file rather than the drives themselves.
    // InsertDisc can therefore add a drive by rewriting the file, with the environment left alone.
    m_recorders = std::make_unique<CScopedEnv>("CORVALA_EXTRA_RECORDERS", ("@" + m_recorderList.string()).c_str());
    fs::create_directories(m_root / "Documents");
    fs::create_directories(m_root / "Pictures");
    fs::create_directories(m_root / "skin");
    m_documents = std::make_unique<CScopedEnv>("XDG_DOCUMENTS_DIR", (m_root / "Documents").c_str());
    m_pictures = std::make_unique<CScopedEnv>("XDG_PICTURES_DIR", (m_root / "Pictures").c_str());
    const RgbChannels grey{200, 200, 200};
    ASSERT_TRUE(SaveImageFile((m_root / "skin/progress_normal.UI").c_str(), *CImageBufferFilled(300, 60, 24, &grey), 0));
    ASSERT_TRUE(SaveImageFile((m_root / "skin/progress_highlight.UI").c_str(), *CImageBufferFilled(272, 12, 24, &grey), 0));
    SetSkinFolder((m_root / "skin").string());
    // Each text is recorded and answered at once, so no box can block a test. An OK/Cancel
    // question gets m_okCancelAnswer and other types get IDOK, which is neither yes nor no, so a
    // test with a Yes/No question installs its own handler. The mask strips icon and button flags
    // from the type before the comparison.
    m_previousBox = SetMessageBoxHandler([this](HWND, const std::string& text, const std::string&, UINT type) {
      m_boxes.push_back(text);
      return (type & MB_TYPEMASK) == MB_OKCANCEL ? m_okCancelAnswer : IDOK;
    });
    m_previousLauncher = SetShellLauncher(&m_launcher);
    m_library = m_folder.Make();
    ASSERT_TRUE(m_library);
  }
  // The dialog goes first, while the lists, the library and the recording handlers it may still
  // use exist. Pending events are then run before the previous launcher and handler return. The
  // handler captures this fixture, so it must not stay installed after the test.
  void TearDown() override {
    m_dialog.reset();
    PumpPending();
    SetShellLauncher(m_previousLauncher);
    SetMessageBoxHandler(m_previousBox);
  }

  // A picture of the size, in the library and in the picture list.
  std::int32_t AddPicture(const std::string& name, int width, int height) {
    const RgbChannels colour{30, 120, 220};
    auto image = CImageBufferFilled(width, height, 32, &colour);
    const std::string path = m_folder.Media(name);
    EXPECT_TRUE(SaveJpegFile(*image, path.c_str(), 85, nullptr));
    return AddTo(m_pictures_, path);
  }
  // The file is imported, found again by path for its id, and appended with both id and path. The
  // id leads back to the library's record, which is how a test can change a picture's stored width
  // after it was added.
  std::int32_t AddTo(CCollectionList& list, const std::string& path) {
    EXPECT_EQ(AddFileToLibrary(*m_library, path.c_str()), 1) << path;
    const std::int32_t id = m_library->FindMedia(path);
    EXPECT_GE(id, 0) << path;
    CCollectionItem item;
    item.libraryId = id;
    item.SetPath(path);
    list.Append(item, false);
    return id;
  }
  // One of each other kind: a clip, a song and a document.
  void AddOthers() {
    m_clip = corvala::testing::MakeTestMedia(
        "backup-clip.mpg", "-f lavfi -i testsrc=size=64x48:rate=25:duration=1 -c:v mpeg1video");
    ASSERT_FALSE(m_clip.empty());
    AddTo(m_videos, m_clip);
    m_song = corvala::testing::MakeTone("backup-song.mp3", 1.0, "-c:a libmp3lame -b:a 64k");
    ASSERT_FALSE(m_song.empty());
    // The generated tone is copied into the test's own media folder and m_song then names the
    // copy. Tests that delete m_song thus leave the generated file alone.
    const std::string song = m_folder.Media("song.mp3");
    fs::copy_file(m_song, song);
    m_song = song;
    AddTo(m_audio, m_song);
    m_document = m_folder.Media("notes.txt");
    std::ofstream(m_document) << "backup notes";
    AddTo(m_documentsList, m_document);
  }

  // The context carries pointers to the fixture's lists and library, so these must outlive the
  // dialog. A name is set before the window is created, and an empty one leaves the dialog's
  // default. Busy signals are recorded in order, so a complete run reads true, false.
  void Open(const std::string& name = {}) {
    SBackupContext context;
    context.videos = &m_videos;
    context.pictures = &m_pictures_;
    context.audio = &m_audio;
    context.documents = &m_documentsList;
    context.library = m_library.get();
    context.setBusy = [this](bool busy) { m_busy.push_back(busy); };
    m_dialog = std::make_unique<CDlgBackUp>(context);
    if (!name.empty()) m_dialog->SetBackupName(name);
    ASSERT_TRUE(m_dialog->CreateModeless(nullptr));
  }
  // SendMessage returns only after the dialog has handled the command, so a test can check the
  // outcome on its next line.
  void Command(UINT id, UINT code = BN_CLICKED) { m_dialog->SendMessage(WM_COMMAND, MAKEWPARAM(id, code), 0); }
  // The selection is set first and the change notification is then sent by hand, because the
  // handler works from the list's current selection.
  void ChooseSize(int index) {
    m_dialog->GetSizeList()->SetCurSel(index);
    Command(kBackupSizeCombo, CBN_SELCHANGE);
  }
  // Closed means that the window is gone. The CDlgBackUp object remains, so its result, left-out
  // count and failure flag can still be read.
  bool Closed() const { return m_dialog->GetSafeHwnd() == nullptr; }
  BOOL Enabled(UINT id) const { return m_dialog->GetDlgItem(id)->IsWindowEnabled(); }
  // Reads the button that is checked on screen. GetLocation gives the dialog's own stored choice,
  // and some tests check both to see that they agree.
  UINT Location() const { return m_dialog->GetCheckedRadioButton(kBackupDiscRadio, kBackupImageRadio); }
  UINT SizeChoice() const { return m_dialog->GetCheckedRadioButton(kBackupKeepRadio, kBackupResizeRadio); }
  // Holds for a dialog opened without a name and with its base folder unchanged.
  fs::path Target() const { return m_root / "Documents" / "Brannock Exports" / "My Media BackUp"; }

  // A drive Z: of `medium` over the file (made empty, a blank disc, when missing).
  void InsertDisc(const fs::path& disc, const std::string& medium = "CD-RW:20000") {
    if (!fs::exists(disc)) std::ofstream(disc).close();
    // Opening the stream truncates the list, so there is one drive at most. For blank.img the line
    // is "CD-RW:20000=" followed by the file's path. Call this before Open, as the tests expect
    // the drive in the list as soon as the dialog is open.
    std::ofstream(m_recorderList) << medium << "=" << disc.string() << "\n";
  }
  // Needs an open dialog and has to come before IDOK, since the hook gets hold of the writer that
  // the run uses. The short waits keep disc and image tests quick.
  void FastWriter() {
    m_dialog->SetDiscWriterHook([](CBackupDiscWriter& writer) {
      BackupWriterTimings timings;
      timings.discPoll = std::chrono::milliseconds(10);
      timings.imagePoll = std::chrono::milliseconds(5);
      timings.settle = std::chrono::milliseconds(20);
      writer.SetTimings(timings);
    });
  }
  // The listing puts each path in single quotes. Tests search with the quotes included, so
  // "'/Music/song.mp3'" matches that whole path and not a part of a longer one. Error output is
  // dropped, so an unreadable image simply lacks the paths.
  static std::string DiscFiles(const fs::path& disc) {
    return corvala::testing::CommandOutput("xorriso -indev stdio:'" + disc.string() + "' -find / 2>/dev/null");
  }

  fs::path m_root;
  fs::path m_recorderList;
  std::unique_ptr<CScopedEnv> m_recorders;
  std::unique_ptr<CScopedEnv> m_documents;
  // Guards the XDG_PICTURES_DIR variable. The picture list is m_pictures_, with a trailing
  // underscore.
  std::unique_ptr<CScopedEnv> m_pictures;
  MessageBoxHandler m_previousBox;
  IShellLauncher* m_previousLauncher = nullptr;
  CRecordingLauncher m_launcher;
  std::vector<std::string> m_boxes;
  int m_okCancelAnswer = IDOK;
  std::vector<bool> m_busy;
  CLibraryFolder m_folder;
  std::unique_ptr<CMediaLibrary> m_library;
  CCollectionList m_videos{nullptr, nullptr};
  CCollectionList m_pictures_{nullptr, nullptr};
  CCollectionList m_audio{nullptr, nullptr};
  CCollectionList m_documentsList{nullptr, nullptr};
  std::string m_clip;
  std::string m_song;
  std::string m_document;
  // Declared last, so it would also be destroyed before the lists and the library it points to if
  // TearDown had not already reset it.
  std::unique_ptr<CDlgBackUp> m_dialog;
};

TEST_F(DlgBackUpTest, WithoutRecorderItOpensOnFolderWithTheDefaults) {
  Open();
  EXPECT_EQ(Location(), kBackupFolderRadio);
  EXPECT_FALSE(Enabled(kBackupDiscRadio));
  EXPECT_FALSE(Enabled(kBackupDriveCombo));
  EXPECT_EQ(m_dialog->GetDriveList()->GetCount(), 0);
  EXPECT_EQ(m_dialog->GetBackupName(), "My Media BackUp");
  EXPECT_EQ(m_dialog->GetDlgItemText(kBackupFolderEdit), Target().string());
  EXPECT_EQ(m_dialog->GetDlgItemText(kBackupImageEdit), (m_root / "Pictures" / "untitled.iso").string());
  EXPECT_FALSE(fs::exists(Target()));  // nothing is made before OK
  CGraphCombo* sizes = m_dialog->GetSizeList();
  ASSERT_EQ(sizes->GetCount(), 7);
  EXPECT_EQ(sizes->GetLBText(0), "200 x 150 Pixels");
  EXPECT_EQ(sizes->GetLBText(6), "1280 x 960 Pixels");
  // The list opens on entry 4 of 0 to 6, although the size choice itself starts at keeping the
  // original.
  EXPECT_EQ(sizes->GetLBText(sizes->GetCurSel()), "800 x 600 Pixels");
  EXPECT_EQ(SizeChoice(), kBackupKeepRadio);
  EXPECT_TRUE(Enabled(kBackupResizeRadio));
  EXPECT_TRUE(Enabled(kBackupSizeCombo));
}

TEST_F(DlgBackUpTest, TheNameKeepsOnlyFileNameCharactersAndMakesTheTarget) {
  Open("12/10.2007_1530");
  EXPECT_EQ(m_dialog->GetBackupName(), "12102007_1530");
  CBackupNameEdit* edit = m_dialog->GetNameEdit();
  edit->SetText("");
  // One message per character runs the filter as typing does: '.', '/' and ':' are dropped as they
  // arrive, leaving "abcd". The cast keeps a byte above 127 from turning negative on its way into
  // the parameter.
  for (char c : std::string("a.b/c:d")) edit->SendMessage(WM_CHAR, static_cast<unsigned char>(c), 1);
  EXPECT_EQ(edit->GetText(), "abcd");
  const fs::path expected = m_root / "Documents" / "Brannock Exports" / "abcd";
  EXPECT_EQ(m_dialog->GetTargetFolder(), expected.string());
  EXPECT_EQ(m_dialog->GetDlgItemText(kBackupFolderEdit), expected.string());
  // Losing the focus changes nothing; the next key press runs the rule.
  edit->SetText("later");
  edit->SendMessage(WM_KILLFOCUS, 0, 0);
  EXPECT_EQ(m_dialog->GetTargetFolder(), expected.string());
  // The End key changes no text, so the new target can only come from the rule that runs on a key
  // press.
  edit->SendMessage(WM_KEYDOWN, VK_END, 1);
  EXPECT_EQ(m_dialog->GetTargetFolder(), (m_root / "Documents" / "Brannock Exports" / "later").string());

  // A base folder of 190 and a name of 45 give base + "/" + the first 30.
  const std::string base = m_root.string() + "/" + std::string(189 - m_root.string().size(), 'b');
  ASSERT_EQ(base.size(), 190u);
  fs::create_directories(base);
  m_dialog->SetFolderChooser([&](HWND, const std::string&, std::string& folder) {
    folder = base;
    return true;
  });
  Command(kBackupBrowseFolder);
  edit->SetText(std::string(45, 'n'));
  // SetText alone does not update the target, so a key press follows to run the rule on the 45
  // characters.
  edit->SendMessage(WM_KEYDOWN, 'N', 1);
  EXPECT_EQ(m_dialog->GetTargetFolder(), base + "/" + std::string(30, 'n'));
  // The whole name would give 190 + 1 + 45 = 236 bytes, over the limit of 230. With the first 30
  // characters it is 190 + 1 + 30 = 221.
  EXPECT_EQ(m_dialog->GetTargetFolder().size(), 221u);
}

TEST_F(DlgBackUpTest, ChoosersChangeTheBaseFolderAndTheImageFile) {
  Open();
  const fs::path chosen = m_root / "Elsewhere";
  fs::create_directories(chosen);
  std::string start;
  m_dialog->SetFolderChooser([&](HWND, const std::string& from, std::string& folder) {
    start = from;
    // The trailing slash must not survive: the base folder is later expected without it, and the
    // target with a single separator.
    folder = chosen.string() + "/";
    return true;
  });
  Command(kBackupBrowseFolder);
  // The chooser starts at the base folder, not at the target with the backup name added.
  EXPECT_EQ(start, (m_root / "Documents" / "Brannock Exports").string());
  EXPECT_EQ(m_dialog->GetTargetFolder(), (chosen / "My Media BackUp").string());
  // A folder that does not exist changes nothing.
  m_dialog->SetFolderChooser([&](HWND, const std::string&, std::string& folder) {
    folder = (m_root / "missing").string();
    return true;
  });
  Command(kBackupBrowseFolder);
  EXPECT_EQ(m_dialog->GetBaseFolder(), chosen.string());

  // A new image file may be named; the location stays.
  const std::string image = (m_root / "new.cdi").string();
  m_dialog->SetImageChooser([&](HWND, const std::string&, std::string& path) {
    path = image;
    return true;
  });
  Command(kBackupBrowseImage);
  EXPECT_EQ(m_dialog->GetImagePath(), image);
  EXPECT_EQ(m_dialog->GetDlgItemText(kBackupImageEdit), image);
  EXPECT_EQ(m_dialog->GetLocation(), kBackupToFolder);
}

TEST_F(DlgBackUpTest, DiscAndImageNeverResize) {
  Open();
  Command(kBackupResizeRadio);
  m_dialog->CheckRadioButton(kBackupKeepRadio, kBackupResizeRadio, kBackupResizeRadio);
  EXPECT_FALSE(m_dialog->GetKeepOriginalSize());
  m_dialog->CheckRadioButton(kBackupDiscRadio, kBackupImageRadio, kBackupImageRadio);
  Command(kBackupImageRadio);
  EXPECT_EQ(m_dialog->GetLocation(), kBackupToImage);
  EXPECT_EQ(SizeChoice(), kBackupKeepRadio);
  EXPECT_FALSE(Enabled(kBackupResizeRadio));
  EXPECT_FALSE(Enabled(kBackupSizeCombo));
  EXPECT_TRUE(m_dialog->GetKeepOriginalSize());
  Command(kBackupFolderRadio);
  // Going to the image location forced the choice back to keeping the size. Returning to the
  // folder enables resizing again but does not bring the earlier choice back.
  EXPECT_EQ(SizeChoice(), kBackupKeepRadio);
  EXPECT_TRUE(Enabled(kBackupResizeRadio));
  EXPECT_TRUE(Enabled(kBackupSizeCombo));
}

TEST_F(DlgBackUpTest, FolderBackupResizesPicturesCopiesTheRestAndOpensTheFolder) {
  AddPicture("wide.jpg", 1600, 1200);
  AddPicture("tall.jpg", 1200, 1600);
  AddOthers();
  Open();
  Command(kBackupResizeRadio);
  // Entry 4 is "800 x 600 Pixels", and its longer side, 800, becomes the resize length.
  ChooseSize(4);
  EXPECT_EQ(m_dialog->GetResizeLength(), 800);
  Command(IDOK);

  EXPECT_TRUE(Closed());
  EXPECT_EQ(m_dialog->GetResult(), IDOK);
  // The streamed part is evaluated only if the check fails, so front() is read only when there is
  // a box.
  EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
  EXPECT_EQ(m_launcher.opened, std::vector<std::string>{Target().string()});
  EXPECT_EQ(m_busy, (std::vector<bool>{true, false}));
  const struct {
    const char* name;
    // The longer side becomes 800 and the other follows in proportion: 1600 x 1200 gives 800 x
    // 600, and 1200 x 1600 gives 600 x 800.
    int width, height;
  } pictures[] = {{"wide.jpg", 800, 600}, {"tall.jpg", 600, 800}};
  for (const auto& p : pictures) {
    auto back = LoadImageFile((Target() / "Picture" / p.name).c_str(), -1, -1, 0, 32, false);
    ASSERT_TRUE(back) << p.name;
    EXPECT_EQ(back->GetWidth(), p.width) << p.name;
    EXPECT_EQ(back->GetHeight(), p.height) << p.name;
  }
  EXPECT_EQ(ReadBytes(Target() / "Video" / "backup-clip.mpg"), ReadBytes(m_clip));
  EXPECT_EQ(ReadBytes(Target() / "Music" / "song.mp3"), ReadBytes(m_song));
  EXPECT_EQ(ReadBytes(Target() / "Document" / "notes.txt"), "backup notes");
  EXPECT_EQ(m_dialog->GetLeftOutCount(), 0);
}

TEST_F(DlgBackUpTest, FilesLeftOutAreNamedAtTheEnd) {
  AddPicture("kept.jpg", 64, 48);
  const std::string unreadable = m_folder.Media("broken.jpg");
  // The picture is valid when it is imported, so the library has its size. It is overwritten
  // afterwards, so the trouble first shows when the backup loads it for resizing.
  AddPicture("broken.jpg", 64, 48);
  AddOthers();
  fs::remove(m_song);                                     // gone since it was added
  std::ofstream(unreadable, std::ios::trunc) << "not a picture";  // cannot be resized
  Open();
  Command(kBackupResizeRadio);
  Command(IDOK);
  EXPECT_TRUE(Closed());
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0], "Backup Complete, but 2 file(s) could not be backed up.");
  // The two are the deleted song and the broken picture. Neither stops the run: the files after
  // them are still copied and the folder is opened at the end.
  EXPECT_EQ(m_dialog->GetLeftOutCount(), 2);
  EXPECT_TRUE(fs::exists(Target() / "Picture" / "kept.jpg"));
  EXPECT_FALSE(fs::exists(Target() / "Picture" / "broken.jpg"));
  EXPECT_FALSE(fs::exists(Target() / "Music"/ "song.mp3"));
  EXPECT_EQ(ReadBytes(Target() / "Document" / "notes.txt"), "backup notes");
  EXPECT_EQ(m_launcher.opened.size(), 1u);
}

TEST_F(DlgBackUpTest, AFolderNoFileManagerShowsIsToldInWordsOnce) {
  // The desktop has no program to show a folder: the one message at the
  // end says where the backup is, after what was left out.
  struct CNoFileManager : CRecordingLauncher {
    // The base class still records the path, so the test can see that the dialog tried to open the
    // right folder. Its return value is replaced by the "no association" code.
    int Open(const std::string& path, const std::string& folder) override {
      CRecordingLauncher::Open(path, folder);
      return kShellNoAssociation;
    }
  } noFileManager;
  SetShellLauncher(&noFileManager);
  AddPicture("kept.jpg", 64, 48);
  AddOthers();
  fs::remove(m_song);
  Open();
  Command(IDOK);
  EXPECT_TRUE(Closed());
  // The local launcher dies with the test body, before TearDown runs, so the fixture's own is put
  // back while both still exist.
  SetShellLauncher(&m_launcher);
  EXPECT_EQ(noFileManager.opened, std::vector<std::string>{Target().string()});
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0], "Backup Complete, but 1 file(s) could not be backed up.\nThe backup is in " +
                            Target().string() + ". No file manager could be started to show it.");
  EXPECT_EQ(m_boxes[0].find("xdg-open"), std::string::npos);
}

TEST_F(DlgBackUpTest, FailuresOfTheStagingCloseWithBackUpFailed) {
  const std::int32_t first = AddPicture("first.jpg", 64, 48);
  AddPicture("second.jpg", 64, 48);
  AddPicture("third.jpg", 64, 48);
  const std::string image = (m_root / "Pictures" / "untitled.iso").string();
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::vector<std::string> boxes;
    const char* copied;  // a file the run put in place before it failed (or null)
  };
  // Each case opens a fresh dialog, arranges its trouble just before IDOK and lists the exact
  // boxes expected. The cases share one library, so the width set to 0 by the second still stands
  // in the third, which does not resize.
  const Case cases[] = {
      {"cancel in the progress window",
       [this] {
         // The hook gets the number of items done. At 1 the first picture is already in place,
         // which is why first.jpg is expected to remain although the run is cancelled. sendEvent
         // delivers the key before it returns, so the event can live on the stack.
         m_dialog->SetItemHook([this](int done) {
           if (done != 1) return;
           QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
           QCoreApplication::sendEvent(CWindow::FromHandle(m_dialog->GetProgressWindow()->GetHwnd())->GetWidget(),
                                       &press);
         });
       },
       {"BackUp Failed"},
       "first.jpg"},
      {"a picture without size while resizing",
       [this, first] {
         m_library->GetFileInfo(first)->m_width = 0;
         Command(kBackupResizeRadio);
       },
       {"BackUp Failed"},
       nullptr},
      {"an image file that is not replaced",
       [this, image] {
         // The existing file brings up the replace question, and Cancel as the answer ends the
         // run. The old content is compared after the loop.
         std::ofstream(image) << "old image";
         m_okCancelAnswer = IDCANCEL;
         Command(kBackupImageRadio);
       },
       {image + " already exists, do you want to replace it?", "BackUp Failed"},
       nullptr},
  };
  for (const Case& c : cases) {
    // The folder of the case before is removed, so a first.jpg found later was copied by this run.
    fs::remove_all(m_root / "Documents");
    m_boxes.clear();
    m_busy.clear();
    Open();
    c.arrange();
    Command(IDOK);
    EXPECT_TRUE(Closed()) << c.what;
    // The dialog ends with IDOK after a failed run too. Callers have to ask RunFailed to tell
    // success from failure.
    EXPECT_EQ(m_dialog->GetResult(), IDOK) << c.what;
    EXPECT_EQ(m_boxes, c.boxes) << c.what;
    EXPECT_EQ(m_busy, (std::vector<bool>{true, false})) << c.what;
    EXPECT_TRUE(m_launcher.opened.empty()) << c.what;
    EXPECT_FALSE(CProgressWindow::Exists()) << c.what;
    // The task keeps the user's selection for another try.
    EXPECT_TRUE(m_dialog->RunFailed()) << c.what;
    if (c.copied) {
      EXPECT_TRUE(fs::exists(Target() / "Picture" / c.copied)) << c.what;
    }
    m_dialog.reset();
  }
  EXPECT_EQ(ReadBytes(image), "old image");  // never replaced without OK
}

// ---- disc and image backups on the burning engine ------------------------------------------

TEST_F(DlgBackUpTest, ARecorderIsOfferedAndChosenFirst) {
  InsertDisc(m_root / "blank.img");
  Open();
  ASSERT_EQ(m_dialog->GetDriveList()->GetCount(), 1);
  EXPECT_EQ(m_dialog->GetDriveList()->GetLBText(0).substr(0, 3), "Z: ");
  EXPECT_EQ(m_dialog->GetDriveList()->GetCurSel(), 0);
  EXPECT_EQ(Location(), kBackupDiscRadio);
  EXPECT_EQ(m_dialog->GetLocation(), kBackupToDisc);
  EXPECT_TRUE(Enabled(kBackupDiscRadio));
  EXPECT_EQ(SizeChoice(), kBackupKeepRadio);
  EXPECT_FALSE(Enabled(kBackupResizeRadio));
  EXPECT_FALSE(Enabled(kBackupSizeCombo));
}

TEST_F(DlgBackUpTest, DiscAndImageBackupsHoldTheMediaFoldersAndFiles) {
  if (!corvala::testing::HaveTool("xorriso")) GTEST_SKIP() << "xorriso is needed to read the discs back";
  AddPicture("wide.jpg", 1600, 1200);
  AddOthers();
  const fs::path disc = m_root / "blank.img";
  struct Case {
    const char* what;
    int location;
    fs::path written;
  };
  const Case cases[] = {
      {"disc", kBackupToDisc, disc},
      {"ISO image", kBackupToImage, m_root / "Pictures" / "backup.ISO"},
  };
  for (const Case& c : cases) {
    // A new empty file is a blank disc, so the writer has nothing to ask about erasing.
    fs::remove(disc);
    InsertDisc(disc);
    m_boxes.clear();
    m_busy.clear();
    Open("HOLIDAY");
    FastWriter();
    // Set in both cases, but it is the location that decides whether it is used. The extension is
    // in capitals, and the result is still read back as an ISO image.
    m_dialog->SetImagePath(cases[1].written.string());
    const UINT radio = c.location == kBackupToDisc ? kBackupDiscRadio : kBackupImageRadio;
    m_dialog->CheckRadioButton(kBackupDiscRadio, kBackupImageRadio, radio);
    Command(radio);
    Command(IDOK);
    // The write goes on after IDOK returns, and its end reaches the dialog through the event loop,
    // so events are pumped until the window is gone or a minute has passed.
    EXPECT_TRUE(PumpUntil([&] { return Closed(); }, 60000)) << c.what;
    EXPECT_EQ(m_boxes, std::vector<std::string>{"Backup Complete"}) << c.what;
    EXPECT_EQ(m_busy, (std::vector<bool>{true, false})) << c.what;
    EXPECT_TRUE(m_launcher.opened.empty()) << c.what;
    // A written disc leaves the drive (the pseudo-drive's tray renames its file).
    const fs::path written = c.location == kBackupToDisc ? fs::path(disc.string() + ".ejected") : c.written;
    const std::string files = DiscFiles(written);
    for (const char* path : {"'/Picture/wide.jpg'", "'/Video/backup-clip.mpg'", "'/Music/song.mp3'",
                             "'/Document/notes.txt'"}) {
      EXPECT_NE(files.find(path), std::string::npos) << c.what << ": " << path << " in\n" << files;
    }
    m_dialog.reset();
  }
}

// Two cameras' IMG_0001.JPG and two notes whose names differ only in case
// all reach the image with their own bytes; the default image folder, the
// user's Pictures, is made on a fresh home; the selection stays.
TEST_F(DlgBackUpTest, SameNamedFilesKeepTheirOwnBytesInAnImageOnAFreshHome) {
  if (!corvala::testing::HaveTool("xorriso") || !corvala::testing::HaveTool("isoinfo")) {
    GTEST_SKIP() << "xorriso and isoinfo are needed to read the image back";
  }
  const RgbChannels red{220, 30, 30};
  const RgbChannels blue{30, 30, 220};
  const std::string first = m_folder.Media("cam1/IMG_0001.JPG");
  const std::string second = m_folder.Media("cam2/IMG_0001.JPG");
  // The two pictures differ in colour and shape, so their bytes differ and a swapped or doubled
  // file would show.
  ASSERT_TRUE(SaveJpegFile(*CImageBufferFilled(64, 48, 32, &red), first.c_str(), 85, nullptr));
  ASSERT_TRUE(SaveJpegFile(*CImageBufferFilled(48, 64, 32, &blue), second.c_str(), 85, nullptr));
  AddTo(m_pictures_, first);
  AddTo(m_pictures_, second);
  const std::string lower = m_folder.Media("desk/Notes.txt");
  const std::string upper = m_folder.Media("shelf/NOTES.TXT");
  std::ofstream(lower) << "lower notes";
  std::ofstream(upper) << "upper notes";
  AddTo(m_documentsList, lower);
  AddTo(m_documentsList, upper);
  const fs::path pictures = m_root / "fresh" / "Pictures";
  // The old guard is ended before the new one is made. A plain assignment would build the new
  // guard first and destroy the old one after it, too late for the old one to restore the variable
  // without disturbing the new value.
  m_pictures.reset();
  m_pictures = std::make_unique<CScopedEnv>("XDG_PICTURES_DIR", pictures.c_str());
  ASSERT_FALSE(fs::exists(pictures));

  Open("CAMERAS");
  FastWriter();
  m_dialog->CheckRadioButton(kBackupDiscRadio, kBackupImageRadio, kBackupImageRadio);
  Command(kBackupImageRadio);
  Command(IDOK);
  ASSERT_TRUE(PumpUntil([&] { return Closed(); }, 60000));
  EXPECT_EQ(m_boxes, std::vector<std::string>{"Backup Complete"});
  EXPECT_FALSE(m_dialog->RunFailed());
  const fs::path image = pictures / "untitled.iso";
  ASSERT_TRUE(fs::exists(image));
  EXPECT_EQ(m_pictures_.GetCount(), 2);
  EXPECT_EQ(m_documentsList.GetCount(), 2);

  const fs::path out = m_root / "out";
  corvala::testing::CommandOutput("xorriso -osirrox on -indev stdio:'" + image.string() + "' -extract / '" +
                                  out.string() + "' 2>&1");
  const auto bytes = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(bytes(out / "Picture/IMG_0001.JPG"), bytes(first));
  EXPECT_EQ(bytes(out / "Picture/IMG_0001_1.JPG"), bytes(second));
  EXPECT_EQ(bytes(out / "Document/Notes.txt"), "lower notes");
  // "NOTES.TXT" equals "Notes.txt" once case is ignored, so the second gets a number although a
  // case-sensitive folder could hold both. Numbering keeps the case of the name it changes.
  EXPECT_EQ(bytes(out / "Document/NOTES_1.TXT"), "upper notes");
  // The Joliet tree, which its readers take case-blind, names four files.
  const std::string joliet = corvala::testing::CommandOutput("isoinfo -J -f -i '" + image.string() + "'");
  // The listing ends each name with the version ";1" and a line break, so a search with both
  // matches the complete name.
  for (const char* path : {"/Picture/IMG_0001.JPG;1\n", "/Picture/IMG_0001_1.JPG;1\n", "/Document/Notes.txt;1\n",
                           "/Document/NOTES_1.TXT;1\n"}) {
    EXPECT_NE(joliet.find(path), std::string::npos) << path << " in\n" << joliet;
  }
}

// An image the engine cannot write ends "BackUp Failed" with the engine's
// reason, which names the file, and keeps the user's selection.
TEST_F(DlgBackUpTest, AFailedImageBackupNamesTheFileItCouldNotWrite) {
  const std::string notes = m_folder.Media("desk/notes.txt");
  std::ofstream(notes) << "notes";
  AddTo(m_documentsList, notes);
  // The Pictures "folder" is a file: no image can be made inside it.
  const fs::path pictures = m_root / "blocked" / "Pictures";
  fs::create_directories(pictures.parent_path());
  std::ofstream(pictures) << "not a folder";
  m_pictures.reset();
  m_pictures = std::make_unique<CScopedEnv>("XDG_PICTURES_DIR", pictures.c_str());

  Open("BLOCKED");
  FastWriter();
  m_dialog->CheckRadioButton(kBackupDiscRadio, kBackupImageRadio, kBackupImageRadio);
  Command(kBackupImageRadio);
  Command(IDOK);
  ASSERT_TRUE(PumpUntil([&] { return Closed(); }, 60000));
  // The reason follows the usual failure text after an empty line and ends with the full path of
  // the image.
  EXPECT_EQ(m_boxes, std::vector<std::string>{"BackUp Failed\n\nimage file cannot be made: " +
                                              (pictures / "untitled.iso").string()});
  EXPECT_TRUE(m_dialog->RunFailed());
  EXPECT_EQ(m_documentsList.GetCount(), 1);
}

TEST_F(DlgBackUpTest, ADiscWithDataIsErasedOnlyAfterYes) {
  if (!corvala::testing::HaveTool("xorriso")) GTEST_SKIP() << "xorriso is needed to read the discs back";
  AddPicture("wide.jpg", 64, 48);
  const fs::path disc = m_root / "used.img";
  // A first backup leaves data on the rewritable disc.
  InsertDisc(disc);
  Open("FIRST");
  FastWriter();
  Command(IDOK);
  ASSERT_TRUE(PumpUntil([&] { return Closed(); }, 60000));
  ASSERT_EQ(m_boxes, std::vector<std::string>{"Backup Complete"});
  m_dialog.reset();
  fs::rename(disc.string() + ".ejected", disc);  // back into the drive

  // No: the run does not start and the dialog stays open.
  int answer = IDNO;
  std::vector<std::string> questions;
  // The fixture's handler would answer a Yes/No box with IDOK, so this one takes over. It holds
  // answer by reference, so changing that variable later changes the reply without a new handler.
  SetMessageBoxHandler([&](HWND, const std::string& text, const std::string&, UINT type) {
    m_boxes.push_back(text);
    if ((type & MB_TYPEMASK) == MB_YESNO) questions.push_back(text);
    return (type & MB_TYPEMASK) == MB_YESNO ? answer : IDOK;
  });
  m_boxes.clear();
  m_busy.clear();
  Open("SECOND");
  FastWriter();
  Command(IDOK);
  // Unlike the failures that close the dialog, a No leaves it open and visible, so the same dialog
  // can be used for another try.
  EXPECT_FALSE(Closed());
  EXPECT_TRUE(m_dialog->IsWindowVisible());
  EXPECT_EQ(questions, std::vector<std::string>{"This disc is not empty, Do you want to erase it?"});
  EXPECT_EQ(m_boxes.back(), "BackUp Failed");
  EXPECT_EQ(m_busy, (std::vector<bool>{true, false}));

  // Yes on the second try: the disc is erased and written again.
  answer = IDYES;
  m_boxes.clear();
  // The same dialog runs again without being reopened, and the question is now answered with yes.
  Command(IDOK);
  EXPECT_TRUE(PumpUntil([&] { return Closed(); }, 60000));
  EXPECT_EQ(m_boxes.back(), "Backup Complete");
  EXPECT_NE(DiscFiles(disc.string() + ".ejected").find("'/Picture/wide.jpg'"), std::string::npos);
}

TEST_F(DlgBackUpTest, ADialogClosedDuringAWriteEndsItsWorkerFirst) {
  for (int i = 0; i < 3; ++i) AddPicture("p" + std::to_string(i) + ".jpg", 64, 48);
  Open("GONE");
  m_dialog->SetDiscWriterHook([](CBackupDiscWriter& writer) {
    BackupWriterTimings timings;
    timings.imagePoll = std::chrono::milliseconds(5);
    timings.settle = std::chrono::seconds(30);  // the run is still on when the dialog goes
    writer.SetTimings(timings);
  });
  m_dialog->SetImagePath((m_root / "gone.iso").string());
  m_dialog->CheckRadioButton(kBackupDiscRadio, kBackupImageRadio, kBackupImageRadio);
  Command(kBackupImageRadio);
  Command(IDOK);
  // The long settle time keeps the run going. If it had already ended, the reset below would not
  // test the stop in the middle of a write.
  ASSERT_FALSE(Closed());
  EXPECT_TRUE(m_dialog->IsWriting());
  m_dialog.reset();  // the writer's worker is stopped and joined before the dialog's parts go
  PumpPending();
  EXPECT_FALSE(CProgressWindow::Exists());
  // Destroying the dialog still has to send the closing false, or the program would stay marked as
  // busy. No message is shown, since the run neither completed nor failed.
  EXPECT_EQ(m_busy, (std::vector<bool>{true, false}));
  EXPECT_TRUE(m_boxes.empty());
}

TEST_F(DlgBackUpTest, AModalImageBackupRunsUntilTheWriterEnds) {
  if (!corvala::testing::HaveTool("xorriso")) GTEST_SKIP() << "xorriso is needed to read the image back";
  AddPicture("wide.jpg", 64, 48);
  SBackupContext context;
  // Only the picture list and the library are given here; the other lists stay unset and the
  // backup still completes.
  context.pictures = &m_pictures_;
  context.library = m_library.get();
  context.setBusy = [this](bool busy) { m_busy.push_back(busy); };
  CDlgBackUp dialog(context);
  dialog.SetDiscWriterHook([](CBackupDiscWriter& writer) {
    BackupWriterTimings timings;
    timings.imagePoll = std::chrono::milliseconds(5);
    timings.settle = std::chrono::milliseconds(200);
    writer.SetTimings(timings);
  });
  const fs::path image = m_root / "modal.iso";
  dialog.SetImagePath(image.string());
  // DoModal does not return until the dialog ends, so the commands are queued first and run once
  // its event loop is turning.
  QTimer::singleShot(0, [&] {
    dialog.CheckRadioButton(kBackupDiscRadio, kBackupImageRadio, kBackupImageRadio);
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(kBackupImageRadio, BN_CLICKED), 0);
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  // The dialog hides itself while the image is written; its modal run ends
  // only with the writer's end.
  EXPECT_EQ(dialog.DoModal(nullptr), IDOK);
  EXPECT_EQ(m_boxes, std::vector<std::string>{"Backup Complete"});
  EXPECT_EQ(m_busy, (std::vector<bool>{true, false}));
  EXPECT_NE(DiscFiles(image).find("'/Picture/wide.jpg'"), std::string::npos);
}

TEST_F(DlgBackUpTest, TheImageDialogTakesANewFileName) {
  Open();
  // The save dialog of the platform: a name that does not exist yet is taken.
  QString title;
  QString proposed;
  QStringList filters;
  // The command below opens the file dialog and waits for it, so the driver is set up beforehand
  // and acts from within that wait.
  ModalDriver<QFileDialog> driver([&](QFileDialog& dialog) {
    title = dialog.windowTitle();
    proposed = dialog.selectedFiles().value(0);
    filters = dialog.nameFilters();
    // The name has no extension; the dialog is expected to supply ".iso", giving "fresh.iso".
    dialog.selectFile("fresh");
    // accept is protected in QFileDialog but public in QDialog. The call goes through the base
    // class and, being virtual, still runs the file dialog's own version.
    static_cast<QDialog&>(dialog).accept();
  });
  Command(kBackupBrowseImage);
  ASSERT_TRUE(driver.Acted());
  EXPECT_EQ(title.toStdString(), "Export to file");
  EXPECT_TRUE(proposed.endsWith("/untitled") || proposed.endsWith("/untitled.iso")) << proposed.toStdString();
  ASSERT_EQ(filters.size(), 2);
  EXPECT_TRUE(filters[0].contains("*.iso")) << filters[0].toStdString();
  EXPECT_TRUE(filters[1].contains("*.cdi")) << filters[1].toStdString();
  // canonical needs a path that exists, so links are resolved in the folder alone and the new file
  // name is added afterwards.
  const fs::path fresh = fs::canonical(m_root / "Pictures") / "fresh.iso";
  EXPECT_FALSE(fs::exists(fresh));
  EXPECT_EQ(m_dialog->GetImagePath(), fresh.string());
  EXPECT_EQ(m_dialog->GetDlgItemText(kBackupImageEdit), fresh.string());
}

TEST_F(DlgBackUpTest, WithoutTheBurningEngineTheDialogEndsAtOnce) {
  g_engineRefused = true;
  SBackupContext context;
  context.library = m_library.get();
  CDlgBackUp dialog(context);
  const INT_PTR result = dialog.DoModal(nullptr);
  // The flag is global, so it is cleared as soon as the modal call returns; otherwise later tests
  // in this process could not create the engine.
  g_engineRefused = false;
  // The refused engine ends the dialog as a cancel, and no message box tells the user about it.
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_TRUE(m_boxes.empty());
}

}  // namespace
