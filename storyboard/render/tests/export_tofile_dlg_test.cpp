// The export dialog (245) offscreen: the size and capacity table, the
// path rules, the first state from the project settings, the format and TV
// choices, OK's refusals, the three ends of a render (the file kept and
// shown, or deleted), and a render into files (a Video CD's picture shape
// as ffmpeg's for a 4:3 movie, in PAL and NTSC).

#include "storyboard/render/export_tofile_dlg.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "idl/messages.h"
#include "library/helpers/library_host.h"
#include "platform/com/server.h"
#include "platform/shell/shell_launcher.h"
#include "platform/win/message_box.h"
#include "playback/engine/still_element.h"
#include "playback/engine/video_clip.h"
#include "skin/controls/graph_combo.h"
#include "storyboard/model/project_settings.h"
#include "storyboard/model/story_project.h"
#include "testing/build_paths.h"
#include "testing/server_module.h"
#include "testing/test_support.h"
#include "testing/ui/gui_test_environment.h"
#include "testing/user_dirs.h"

namespace {

namespace fs = std::filesystem;

// Checks the export dialog from its text helpers up to a finished movie file. The first tests call
// the size, path and preset functions directly and need no window. The dialog tests share a
// fixture that swaps the message box handler, the shell launcher and the documents folder for
// recorders and a temporary folder, then drives the window by sending it the commands a user would
// cause. They judge the outcome from the recorded boxes, freezes and shown paths, from the
// settings and from the files on disk. The last test adds the recorder servers to the same fixture
// and lets OK run real renders, which are compared with ffmpeg's own output.
TEST(ExportEstimateTest, SizeAndCapacityFollowTheKind) {
    struct Case {
        std::int64_t ms;
        int kind;
        const char* size;
        const char* capacity;
    };
    // Size depends on both length and kind, capacity on the kind alone: a movie of 0 ms still
    // reports 4.7 GB for DVD. Kinds with no export format (-1, 2, 3) give a zero size but fall
    // back to the 670 MB capacity instead of an empty text.
    const Case cases[] = {
        {60000, kExportTypeDvd, "26.95 MB", "4.7 GB"},
        {60000, kExportTypeVcd, "9.90 MB", "670 MB"},
        {60000, kExportTypeSvcd, "18.93 MB", "670 MB"},
        {60000, -1, "0.00 MB", "670 MB"},
        {0, kExportTypeDvd, "0.00 MB", "4.7 GB"},
        {60000, 2, "0.00 MB", "670 MB"},
        {60000, 3, "0.00 MB", "670 MB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExportSizeText(c.ms, c.kind), c.size) << c.ms << " " << c.kind;
        EXPECT_EQ(ExportCapacityText(c.kind), c.capacity) << c.kind;
    }
}

TEST(ExportPathTest, SeparatorsAndExtensions) {
    struct Case {
        const char* typed;
        const char* path;
    };
    // Runs of slashes and backslashes, mixed or not, collapse into one forward slash. An extension
    // counts only when it is .mpg or .mpeg in some letter case, and is then kept as typed; others
    // stay and get .mpg behind them, so a.avi becomes a.avi.mpg and not a.mpg.
    const Case cases[] = {
        {"C://Videos\\\\out", "C:/Videos/out.mpg"},
        {"/home//me\\/film.MPEG", "/home/me/film.MPEG"},
        {"/tmp/a.Mpg", "/tmp/a.Mpg"},
        {"/tmp/a.mp", "/tmp/a.mp.mpg"},
        {"/tmp/a.avi", "/tmp/a.avi.mpg"},
    };
    for (const Case& c : cases) EXPECT_EQ(NormaliseExportPath(c.typed), c.path) << c.typed;
    // The extension goes onto the whole path, however long.
    const std::string longName = "/tmp/" + std::string(300, 'n');
    // The name part is 304 characters with its extension, more than common file systems accept.
    // The helper works on text only and neither shortens nor refuses it; the refusal comes at OK,
    // as the writing error tests show.
    EXPECT_EQ(NormaliseExportPath(longName), longName + ".mpg");
}

TEST(ExportPresetTest, KindsAndTvFormats) {
    COutputPreset preset{};
    // TV format 2 gives the PAL heights and 1 the NTSC ones. The preset is reused from call to
    // call, so the ASSERT stops the test before a failed call could let it read the sizes left by
    // the one before.
    ASSERT_TRUE(MakeExportPreset(kExportTypeDvd, 2, &preset));
    EXPECT_EQ(preset.width, 720u);
    EXPECT_EQ(preset.height, 576u);
    ASSERT_TRUE(MakeExportPreset(kExportTypeVcd, 1, &preset));
    EXPECT_EQ(preset.width, 352u);
    EXPECT_EQ(preset.height, 240u);
    ASSERT_TRUE(MakeExportPreset(kExportTypeSvcd, 2, &preset));
    EXPECT_EQ(preset.width, 480u);
    EXPECT_FALSE(MakeExportPreset(-1, 2, &preset));
    EXPECT_FALSE(MakeExportPreset(2, 2, &preset));
    EXPECT_FALSE(MakeExportPreset(3, 1, &preset));
    // A valid kind is not enough: TV format 0 is refused too.
    EXPECT_FALSE(MakeExportPreset(kExportTypeDvd, 0, &preset));
}

// Stands in for the desktop's launcher so that no file manager opens during the tests. Only
// ShowInFolder is recorded, since that is the call by which the dialog presents a finished movie.
class RecordingExportLauncher : public IShellLauncher {
 public:
    int Open(const std::string&, const std::string&) override { return kShellOpenOk; }
    bool ShowInFolder(const std::string& path) override {
        shown.push_back(path);
        return true;
    }
    std::vector<std::string> shown;
};

// Folder watching as the library reports it.
class ExportWatchingHost : public ILibraryHelperHost {
 public:
    // Answers from the flag that the stop and start calls flip, so the dialog sees a consistent
    // state whenever it asks, while the call list keeps the order.
    bool IsWatching() const override { return watching; }
    bool StopWatching() override {
        calls.push_back("stop");
        watching = false;
        return true;
    }
    void StartWatching() override {
        calls.push_back("start");
        watching = true;
    }
    bool watching = false;
    std::vector<std::string> calls;
};

// Everything SetUp replaces is global to the process, so TearDown has to put each piece back or
// later tests would report into a destroyed fixture.
class ExportDialogTest : public ::testing::Test {
 protected:
    void SetUp() override {
        m_folder = corvala::testing::MakeTempDir("export_dialog");
        const char* documents = std::getenv("XDG_DOCUMENTS_DIR");
        if (documents != nullptr) m_oldDocuments = documents;
        setenv("XDG_DOCUMENTS_DIR", m_folder.c_str(), 1);
        // Each box is answered at once with m_answer, so no test waits for a user. A test picks
        // the button by setting m_answer before it presses OK; the default is IDOK.
        m_previousBox = SetMessageBoxHandler([this](HWND, const std::string& text, const std::string&, UINT) {
            m_boxes.push_back(text);
            return m_answer;
        });
        m_previousLauncher = SetShellLauncher(&m_launcher);
        m_settings = std::make_unique<CProjectSettings>((m_folder / "settings.cfg").string());
        m_settings->Type = kExportTypeDvd;
        m_settings->TVFormat = 2;
        // Three cards of 20000 ms make the 60000 ms movie of the estimate table, which is why the
        // dialog opens with 26.95 MB for DVD.
        for (int i = 0; i < 3; ++i) {
            auto card = std::make_unique<CTextClip>();
            card->duration = 20000;
            ASSERT_GE(m_project.InsertClip(std::move(card), i), 0);
        }
    }
    void TearDown() override {
        // The dialog goes first, while the handlers it may still call are in place. Left to the
        // member order it would be destroyed after m_launcher, m_freezes and m_boxes, which are
        // declared below it.
        m_dialog.reset();
        SetShellLauncher(m_previousLauncher);
        SetMessageBoxHandler(m_previousBox);
        // Empty means SetUp found nothing to save, so the variable is removed instead of being set
        // to an empty path.
        if (m_oldDocuments.empty()) {
            unsetenv("XDG_DOCUMENTS_DIR");
        } else {
            setenv("XDG_DOCUMENTS_DIR", m_oldDocuments.c_str(), 1);
        }
    }

    // Can be called again within a test: the new dialog object is constructed first, then the
    // assignment destroys the former one, and only then is the new window created. Tests that need
    // the old one gone earlier reset m_dialog themselves.
    void Open() {
        SExportContext context;
        context.project = &m_project;
        context.settings = m_settings.get();
        context.freezePreview = [this](bool frozen) { m_freezes.push_back(frozen); };
        m_dialog = std::make_unique<CExportTofileDlg>(context);
        ASSERT_TRUE(m_dialog->CreateModeless(nullptr));
    }
    // Sets the entry and then sends the selection notice by hand, so that the dialog's handler
    // runs as it would after a user's pick.
    void Choose(CGraphCombo* combo, UINT id, int entry) {
        combo->SetCurSel(entry);
        m_dialog->SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), 0);
    }
    void Ok() { m_dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); }
    // Only the window is gone after closing. The object stays until m_dialog is reset, so
    // GetResult and GetPath can still be read.
    bool Closed() const { return m_dialog->GetSafeHwnd() == nullptr; }

    fs::path m_folder;
    std::string m_oldDocuments;
    CStoryProject m_project;
    std::unique_ptr<CProjectSettings> m_settings;
    std::unique_ptr<CExportTofileDlg> m_dialog;
    std::vector<std::string> m_boxes;
    std::vector<bool> m_freezes;
    int m_answer = IDOK;
    RecordingExportLauncher m_launcher;
    MessageBoxHandler m_previousBox;
    IShellLauncher* m_previousLauncher = nullptr;
};

TEST_F(ExportDialogTest, OpensOnTheProjectsFormatAndTheDocumentsFile) {
    Open();
    EXPECT_EQ(m_dialog->GetTemplateId(), kExportDialogId);
    EXPECT_EQ(m_dialog->GetDlgItemText(kExportPathEdit), (m_folder / "Untitled.mpg").string());
    ASSERT_EQ(m_dialog->GetFormatCombo()->GetCount(), 3);
    EXPECT_EQ(m_dialog->GetFormatCombo()->GetLBText(0), "DVD");
    EXPECT_EQ(m_dialog->GetFormatCombo()->GetLBText(2), "SVCD");
    EXPECT_EQ(m_dialog->GetFormatCombo()->GetCurSel(), 0);
    // The TV list is offset by one from the setting: TVFormat 2 is entry 1, and choosing entry 0
    // below stores 1.
    EXPECT_EQ(m_dialog->GetTvCombo()->GetCurSel(), 1);
    EXPECT_EQ(m_dialog->GetDlgItemText(kExportSizeText), "26.95 MB");
    EXPECT_EQ(m_dialog->GetDlgItemText(kExportCapacityText), "4.7 GB");

    // VCD: the project's type follows, the estimate with it.
    Choose(m_dialog->GetFormatCombo(), kExportFormatCombo, 1);
    EXPECT_EQ(m_settings->Type, kExportTypeVcd);
    EXPECT_EQ(m_dialog->GetDlgItemText(kExportSizeText), "9.90 MB");
    EXPECT_EQ(m_dialog->GetDlgItemText(kExportCapacityText), "670 MB");
    Choose(m_dialog->GetTvCombo(), kExportTvCombo, 0);
    EXPECT_EQ(m_settings->TVFormat, 1);
}

// Without XDG_DOCUMENTS_DIR the documents folder is the one xdg-user-dirs
// names, made when it is missing; when it cannot be made, the home folder.
TEST_F(ExportDialogTest, ProposesTheUserDirsDocumentsFolder) {
    const corvala::testing::CUserDirs dirs("XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\nXDG_VIDEOS_DIR=\"$HOME/Films\"\n");
    const fs::path home = corvala::testing::CUserDirs::Home();
    // Removing the folder first makes the later is_directory check prove that the dialog created
    // it.
    fs::remove_all(home / "Papers");
    Open();
    EXPECT_EQ(m_dialog->GetDlgItemText(kExportPathEdit), (home / "Papers" / "Untitled.mpg").string());
    EXPECT_TRUE(fs::is_directory(home / "Papers"));
    m_dialog.reset();

    // A plain file used as a parent folder makes creation fail whatever rights the test runs with,
    // so this case needs no skip for root.
    std::ofstream(m_folder / "file") << "in the way";
    const corvala::testing::CUserDirs blocked("XDG_DOCUMENTS_DIR=\"" + (m_folder / "file" / "Papers").string() +
                                              "\"\n");
    Open();
    EXPECT_EQ(m_dialog->GetDlgItemText(kExportPathEdit), (home / "Untitled.mpg").string());
}

TEST_F(ExportDialogTest, FolderWatchingRestsWhileTheDialogIsOpen) {
    ExportWatchingHost host;
    ILibraryHelperHost* previous = SetLibraryHelperHost(&host);
    host.watching = true;
    Open();
    EXPECT_EQ(host.calls, std::vector<std::string>{"stop"});
    m_dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_TRUE(Closed());
    EXPECT_EQ(host.calls, (std::vector<std::string>{"stop", "start"}));
    // Not watching before: nothing started after.
    host.calls.clear();
    // Cancel has just restarted the watching and so set the flag, which must be cleared to test
    // the other case.
    host.watching = false;
    Open();
    // Destroying the dialog without a Cancel must happen before the calls are checked and before
    // the local host is replaced, as the dialog may reach the host while it ends.
    m_dialog.reset();
    EXPECT_TRUE(host.calls.empty());
    SetLibraryHelperHost(previous);
}

TEST_F(ExportDialogTest, BrowseReplacesThePathWhenAccepted) {
    Open();
    const std::string chosen = (m_folder / "chosen.mpg").string();
    bool accept = false;
    // The chooser writes the path on both runs and only its return value differs, so the first run
    // proves that a cancelled choice is dropped even when the path was changed. It holds
    // references to locals and must not be called after the test body.
    m_dialog->SetSaveChooser([&](HWND, std::string& path) {
        path = chosen;
        return accept;
    });
    m_dialog->SendMessage(WM_COMMAND, MAKEWPARAM(kExportBrowseButton, BN_CLICKED), 0);
    EXPECT_EQ(m_dialog->GetDlgItemText(kExportPathEdit), (m_folder / "Untitled.mpg").string());
    accept = true;
    m_dialog->SendMessage(WM_COMMAND, MAKEWPARAM(kExportBrowseButton, BN_CLICKED), 0);
    EXPECT_EQ(m_dialog->GetDlgItemText(kExportPathEdit), chosen);
    EXPECT_EQ(m_dialog->GetPath(), chosen);
}

TEST_F(ExportDialogTest, AProjectOfAnotherTypeHasNoFormatAndCannotRender) {
    m_settings->Type = 3;
    Open();
    EXPECT_EQ(m_dialog->GetFormatCombo()->GetCurSel(), -1);
    EXPECT_EQ(m_dialog->GetDlgItemText(kExportSizeText), "0.00 MB");
    EXPECT_EQ(m_dialog->GetDlgItemText(kExportCapacityText), "670 MB");
    Ok();
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "Failed to render source file.");
    EXPECT_TRUE(Closed());
    EXPECT_FALSE(fs::exists(m_folder / "Untitled.mpg"));
    // The start failed before the preview was frozen, so no release is due either.
    EXPECT_TRUE(m_freezes.empty());
}

TEST_F(ExportDialogTest, AFolderThatCannotBeMadeIsAWritingError) {
    const fs::path locked = m_folder / "locked";
    fs::create_directory(locked);
    chmod(locked.c_str(), 0500);
    // Root passes this check in spite of the mode. The answer is taken while the folder is locked,
    // but the skip waits until the mode is restored, so the temporary folder can be removed.
    const bool rootCanWrite = ::access(locked.c_str(), W_OK) == 0;
    Open();
    m_dialog->SetDlgItemText(kExportPathEdit, (locked / "inner" / "movie").string());
    Ok();
    chmod(locked.c_str(), 0700);
    if (rootCanWrite) GTEST_SKIP() << "running with rights over every folder";
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "File writing error.");
    EXPECT_TRUE(Closed());
}

TEST_F(ExportDialogTest, ANameTheSystemRefusesIsAWritingError) {
    // A file where the folder should be, and a name longer than a file
    // name may be (the extension goes onto it all the same).
    std::ofstream(m_folder / "plain") << "x";
    // The 254 letters alone would fit the usual limit of 255 bytes; with .mpg they make 258, so it
    // is the completed name that is refused.
    for (const fs::path& typed : {m_folder / "plain" / "movie.mpg", m_folder / std::string(254, 'n')}) {
        m_boxes.clear();
        Open();
        m_dialog->SetDlgItemText(kExportPathEdit, typed.string());
        Ok();
        ASSERT_EQ(m_boxes.size(), 1u) << typed;
        EXPECT_EQ(m_boxes[0], "File writing error.");
        EXPECT_TRUE(Closed());
        EXPECT_EQ(m_dialog->GetPath(), NormaliseExportPath(typed.string()));
    }
}

TEST_F(ExportDialogTest, AnExistingFileIsReplacedOnlyAfterOk) {
    const fs::path file = m_folder / "old.mpg";
    std::ofstream(file) << "old";
    m_settings->Type = 2;  // no preset: the start fails after the question
    Open();
    m_dialog->SetDlgItemText(kExportPathEdit, file.string());
    m_answer = IDCANCEL;
    Ok();
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], file.string() + " already exists, do you want to replace it?");
    EXPECT_FALSE(Closed());
    m_answer = IDOK;
    Ok();
    // The boxes add up over both presses: one question from the cancelled OK, then the same
    // question again and the failure.
    ASSERT_EQ(m_boxes.size(), 3u);
    EXPECT_EQ(m_boxes[2], "Failed to render source file.");
    EXPECT_TRUE(Closed());
}

TEST_F(ExportDialogTest, AFileTheMoviePlaysIsNotReplaced) {
    const fs::path file = m_folder / "used.mpg";
    std::ofstream(file) << "not really a movie";
    auto clip = std::make_unique<CVideoClip>(file.string(), 0, 1000);
    ASSERT_GE(m_project.InsertClip(std::move(clip), 0), 0);
    ASSERT_TRUE(m_project.ContainsFile(file.string().c_str(), 0));
    Open();
    m_dialog->SetDlgItemText(kExportPathEdit, file.string());
    Ok();
    // The replace question comes first and is answered with OK by default; the refusal is the
    // second box. The dialog stays open so that another path can be chosen.
    ASSERT_EQ(m_boxes.size(), 2u);
    EXPECT_EQ(m_boxes[1], "File [" + file.string() + "] is already in use.");
    EXPECT_FALSE(Closed());
    EXPECT_TRUE(fs::exists(file));
}

TEST_F(ExportDialogTest, TheEndOfTheRenderKeepsOrDeletesTheFile) {
    struct Case {
        int result;
        const char* text;
        bool kept;
    };
    const Case cases[] = {
        {1, "Encoding Complete.", true},
        {2, "Encoding Stopped.", false},
        {0, "Encoding Error.", false},
    };
    const fs::path file = m_folder / "Untitled.mpg";
    for (const Case& c : cases) {
        m_boxes.clear();
        m_launcher.shown.clear();
        m_freezes.clear();
        Open();
        // Written after opening, at the path the dialog proposes, to stand for a render's output.
        // No render runs here; the message below reports the end as the player would.
        std::ofstream(file) << "movie";
        m_dialog->SendMessage(WM_PLAYER_NOTIFY, 1, c.result);
        EXPECT_EQ(m_dialog->GetResult(), c.result);
        ASSERT_EQ(m_boxes.size(), 1u) << c.result;
        EXPECT_EQ(m_boxes[0], c.text);
        EXPECT_EQ(fs::exists(file), c.kept) << c.result;
        EXPECT_EQ(m_launcher.shown, c.kept ? std::vector<std::string>{file.string()} : std::vector<std::string>{});
        // The preview is released and the dialog ended.
        EXPECT_EQ(m_freezes, std::vector<bool>{false});
        EXPECT_TRUE(Closed());
    }
}

// OK over a real storyboard with the recorder servers registered: the
// dialog renders the movie while hidden and ends with the file kept.
class ExportRenderTest : public ExportDialogTest {
 protected:
    static void SetUpTestSuite() {
        for (const char* path : {CORVALA_LODWYN_SERVER, CORVALA_FILTERS_SERVER}) {
            ASSERT_NE(LoadRegisteredServer(path), nullptr);
        }
    }
};

// What ffprobe says of a file's video: size and the pictures' shape.
std::string ProbeVideoShape(const fs::path& file) {
    // Error output is merged into the result, so a failed probe returns its message and not an
    // empty text. Callers must look for an expected key before they trust a comparison.
    const std::string command = "ffprobe -v error -select_streams v:0 -show_entries "
                                "stream=width,height,sample_aspect_ratio,display_aspect_ratio -of default=nw=1 '" +
                                file.string() + "' 2>&1";
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    pclose(pipe);
    return out;
}

TEST_F(ExportRenderTest, OkRendersTheMovieIntoTheFile) {
    // A short movie: one card of a second.
    while (m_project.GetClipCount() > 0) m_project.RemoveClip(0, nullptr, true);
    auto card = std::make_unique<CTextClip>();
    card->duration = 1000;
    ASSERT_GE(m_project.InsertClip(std::move(card), 0), 0);
    struct Case {
        int entry;
        int tvEntry;  // 0 NTSC, 1 PAL
        const char* typed;
        const char* written;
        const char* magic;
        // A Video CD shows the movie at 4:3 as ffmpeg's does from a 4:3
        // picture of the TV system (null: not a Video CD).
        const char* reference;
    };
    // Format entry 1 is VCD and 2 is SVCD. The reference sources carry the pixel shape that makes
    // them 4:3: 720 x 16/15 = 768 by 576 for PAL, and 720 x 8/9 = 640 by 480 for NTSC.
    const Case cases[] = {
        {1, 1, "vcd", "vcd.mpg", "\x00\x00\x01\xba",
         "-f lavfi -i color=gray:s=720x576:r=25:d=1,setsar=16/15 -target pal-vcd"},
        {1, 0, "vcd_ntsc", "vcd_ntsc.mpg", "\x00\x00\x01\xba",
         "-f lavfi -i color=gray:s=720x480:r=30000/1001:d=1,setsar=8/9 -target ntsc-vcd"},
        {2, 1, "svcd.MPEG", "svcd.MPEG", "\x00\x00\x01\xba", nullptr},
    };
    for (const Case& c : cases) {
        m_boxes.clear();
        m_freezes.clear();
        SExportContext context;
        context.project = &m_project;
        context.settings = m_settings.get();
        context.freezePreview = [this](bool frozen) { m_freezes.push_back(frozen); };
        m_dialog = std::make_unique<CExportTofileDlg>(context);
        ASSERT_TRUE(m_dialog->CreateModeless(nullptr));
        Choose(m_dialog->GetFormatCombo(), kExportFormatCombo, c.entry);
        Choose(m_dialog->GetTvCombo(), kExportTvCombo, c.tvEntry);
        m_dialog->SetDlgItemText(kExportPathEdit, (m_folder / c.typed).string());
        // The whole render runs inside this call, so the result, the boxes and the file can be
        // checked right after it.
        Ok();
        EXPECT_EQ(m_dialog->GetResult(), 1) << c.typed;
        ASSERT_EQ(m_boxes.size(), 1u) << c.typed;
        EXPECT_EQ(m_boxes[0], "Encoding Complete.");
        EXPECT_EQ(m_freezes, (std::vector<bool>{true, false}));
        EXPECT_TRUE(Closed());
        const fs::path file = m_folder / c.written;
        ASSERT_TRUE(fs::exists(file)) << c.written;
        EXPECT_GT(fs::file_size(file), 4096u);
        std::ifstream in(file, std::ios::binary);
        char head[4] = {};
        in.read(head, 4);
        // The length is given on both sides because the expected bytes begin with zeros; built as
        // a plain C string, the text would be empty.
        EXPECT_EQ(std::string(head, 4), std::string(c.magic, 4)) << c.written;
        // The launcher's list is not cleared between cases, so only its last entry belongs to this
        // one.
        EXPECT_EQ(m_launcher.shown.back(), file.string());
        if (c.reference != nullptr) {
            const fs::path reference = m_folder / (std::string("reference_") + c.written);
            const std::string command =
                std::string("ffmpeg -v error -y ") + c.reference + " '" + reference.string() + "' 2>&1";
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
            const std::string want = ProbeVideoShape(reference);
            // Without this check, two probes failing with the same message would compare as equal
            // shapes.
            ASSERT_NE(want.find("display_aspect_ratio="), std::string::npos) << want;
            EXPECT_EQ(ProbeVideoShape(file), want) << c.written;
        }
    }
}

}  // namespace
