// The background music tab on the packed default skin in a host window:
// import of ffmpeg-made files through the answered open dialog, its cancel
// in the dialog and in the progress window, the remove and move tables,
// the Delete key, unchecking every entry, the list written when the tab
// goes, and the list read again after a project load.

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QImage>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "components/media/tests/media_test_files.h"
#include "imaging/core/my_error.h"
#include "imaging/display/font_text.h"
#include "platform/ui/window/messages.h"
#include "platform/win/message_box.h"
#include "playback/engine/media_clip.h"
#include "playback/engine/music_clip.h"
#include "resources/strings/string_table.h"
#include "skin/package/wui_package.h"
#include "skin/package/wui_writer.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/progress_window.h"
#include "skin/pages/skin_resources.h"
#include "storyboard/editor/story_music_tab.h"
#include "testing/build_paths.h"
#include "testing/test_support.h"
#include "testing/ui/gui_test_environment.h"
#include "testing/ui/modal_driver.h"

namespace fs = std::filesystem;

namespace {

// Logs each position; presses Esc in its window before position `cancelAt`.
class MusicTabProgress : public CProgressWindow {
 public:
    // The log belongs to the fixture, so it can still be read after the window has closed. The
    // default `cancelAt` of 0 presses nothing in these tests, whose positions start at 1.
    MusicTabProgress(HWND owner, std::vector<std::string>* log, DWORD cancelAt)
        : CProgressWindow(owner), m_log(log), m_cancelAt(cancelAt) {}
    BOOL SetPos(DWORD current, DWORD total) override {
        m_log->push_back(std::to_string(current) + "/" + std::to_string(total));
        // Posted and not sent, so the key waits in the queue until the window's messages are next
        // handled.
        if (current == m_cancelAt) ::PostMessage(GetHwnd(), WM_KEYDOWN, VK_ESCAPE, 0);
        return CProgressWindow::SetPos(current, total);
    }
    void SetCaptionId(UINT id, BOOL redraw) override {
        // Logs the caption's text and not its id, which needs the text loader installed in SetUp.
        m_log->push_back("caption " + LoadSkinText(id));
        CProgressWindow::SetCaptionId(id, redraw);
    }

 private:
    std::vector<std::string>* m_log;
    DWORD m_cancelAt;
};

// Accepts every media item and path, so that a project made of dummy files can be saved and
// loaded.
class MusicTabHost : public IStoryMediaHost {
 public:
    std::string GetDescription(int) override { return {}; }
    bool CheckMediaFile(int) override { return true; }
    bool HasMediaPath(const std::string&) override { return true; }
};

class StoryMusicTabTest : public ::testing::Test {
 protected:
    void SetUp() override {
        SetSkinFolder(CORVALA_UI_DIR);
        // Packages cached by an earlier test are dropped, so the skin is read from the folder just
        // set.
        FlushWuiPackageCache();
        SetSkinTextLoader(&LoadResStringInto);
        InstallGraphButtonMakers();
        SetGraphToolTipControl(nullptr, &LoadResStringInto);
        // The list file lies in the test's own temporary folder. The tab gets it in MakeTab; the
        // project knows it only where a test sets it.
        m_listFile = AudioAlbumPath(m_folder.string());
        // Beeps are counted and the old handler is kept, because TearDown must put it back: this
        // one holds `this`.
        m_oldBeep = SetMessageBeepHandler([this](UINT) { ++m_beeps; });
        ASSERT_TRUE(m_host.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 480, 400}));
    }
    void TearDown() override {
        // The tab goes before its host window, since it is that window's child, and its
        // destruction writes the list file.
        m_tab.reset();
        m_host.DestroyWindow();
        SetGraphToolTipControl(nullptr, {});
        SetMessageBeepHandler(m_oldBeep);
    }

    // A small file that passes for music when its length is given.
    std::string Dummy(const std::string& name) {
        const fs::path path = m_folder / name;
        // WriteTempFile takes a path relative to the test root, so the full path is turned into a
        // relative one first.
        corvala::testing::WriteTempFile(fs::relative(path, corvala::testing::TestRoot()).string(), "data");
        return path.string();
    }
    // The list file with entries a, b, c, d of 1..4 s.
    void WriteFourEntries() {
        int duration = 1000;
        for (const char* name : {"a.mp3", "b.mp3", "c.mp3", "d.mp3"}) {
            const int rate = 44100;
            // The length and rate are passed in, so the dummy contents do not have to be readable
            // as music. An ASSERT in a helper leaves only the helper; the calling test goes on.
            ASSERT_EQ(AppendToAudioAlbumFile(m_listFile, Dummy(name), &duration, &rate), 1);
            duration += 1000;
        }
    }
    void MakeTab(DWORD cancelAt = 0) {
        StoryTabContext context;
        context.project = &m_project;
        context.listFile = m_listFile;
        // The tab asks this factory for its progress window, which lets the test log the positions
        // and press Esc at `cancelAt`.
        context.progressFactory = [this, cancelAt](HWND owner) {
            return std::make_unique<MusicTabProgress>(owner, &m_progress, cancelAt);
        };
        m_tab = std::make_unique<CStoryMusicTab>(std::move(context));
        // As the editor places its tabs: at a corner, at the design size.
        ASSERT_TRUE(m_tab->CreateAt(&m_host, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0));
        // Clears whatever creation did to the flag, so the tests see only changes made by their
        // own steps.
        m_project.SetMusicListChanged(false);
    }
    // Does what a button click does. SendMessage returns only when the command is finished, so an
    // import runs its whole dialog inside this call and the dialog's driver must be set up
    // beforehand.
    void Command(int id) { m_tab->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    // Rows reads the names the list control shows and Items those of the list behind it; the tests
    // compare the two to see that they stay in step.
    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        CGraphListCtrl& list = *m_tab->GetListCtrl();
        for (int i = 0; i < list.GetItemCount(); ++i) rows.push_back(list.GetItemText(i, 0));
        return rows;
    }
    std::vector<std::string> Items() {
        std::vector<std::string> items;
        for (int i = 0; i < m_tab->GetMusicList().GetCount(); ++i) {
            items.push_back(m_tab->GetMusicList().GetItem(i)->label);
        }
        return items;
    }
    void Select(const std::vector<int>& rows) {
        // Each row is added to the selection, so several can be chosen together.
        for (int row : rows) m_tab->GetListCtrl()->SetItemSelected(row, TRUE);
    }
    bool Enabled(const char* name) { return m_tab->GetButton(name)->IsWindowEnabled() != 0; }

    // Must come before m_listFile and the tests' dummy files, whose paths are built from it.
    fs::path m_folder = corvala::testing::MakeTempDir("musictab");
    std::string m_listFile;
    CStoryProject m_project;
    std::vector<std::string> m_progress;
    int m_beeps = 0;
    MessageBeepHandler m_oldBeep;
    CWindow m_host;
    // Declared last, so that it would be destroyed before the project, the log and the host window
    // it refers to, even without TearDown.
    std::unique_ptr<CStoryMusicTab> m_tab;
};

struct MusicTabTones {
    std::string mp3, wav, wma;
    // A tone that could not be made has an empty path; the tests that need real music are then
    // skipped.
    bool Made() const { return !mp3.empty() && !wav.empty() && !wma.empty(); }
};

MusicTabTones MakeMusicTabTones() {
    using corvala::testing::MakeTone;
    // The three lengths differ, so the import test can tell from a duration which file it belongs
    // to.
    return {MakeTone("tab_tone.mp3", 1.5, "-c:a libmp3lame -b:a 64k"), MakeTone("tab_tone.wav", 2.0, "-c:a pcm_s16le"),
            MakeTone("tab_tone.wma", 2.5, "-c:a wmav2")};
}

// The returned driver has to be alive when the dialog opens. Empty `names` means the dialog is
// cancelled. `filters` and `title` are written while the dialog is open, so the caller's variables
// must last that long.
std::unique_ptr<ModalDriver<QFileDialog>> AnswerMusicOpen(const std::string& folder, const std::string& names,
                                                     QStringList* filters = nullptr, QString* title = nullptr) {
    return std::make_unique<ModalDriver<QFileDialog>>([=](QFileDialog& dialog) {
        if (filters != nullptr) *filters = dialog.nameFilters();
        if (title != nullptr) *title = dialog.windowTitle();
        if (names.empty()) {
            dialog.reject();
            return;
        }
        // The folder is set first because the names carry no path. Several names go in as one
        // string, each in quotes.
        dialog.setDirectory(QString::fromStdString(folder));
        dialog.selectFile(QString::fromStdString(names));
        // QFileDialog::accept is protected but QDialog::accept is public; the call is virtual, so
        // the file dialog's own version still runs.
        static_cast<QDialog&>(dialog).accept();
    });
}

TEST_F(StoryMusicTabTest, ImportsThreeFilesThroughTheDialog) {
    const MusicTabTones tones = MakeMusicTabTones();
    if (!tones.Made()) GTEST_SKIP() << "ffmpeg could not make the tones";
    MakeTab();
    EXPECT_TRUE(Rows().empty());
    // With an empty list, Import is the only one of the four buttons that works.
    EXPECT_FALSE(Enabled("Remove"));
    EXPECT_FALSE(Enabled("MoveUp"));
    EXPECT_FALSE(Enabled("MoveDown"));
    EXPECT_TRUE(Enabled("Import"));

    const std::string folder = fs::path(tones.mp3).parent_path().string();
    QStringList filters;
    QString title;
    auto driver = AnswerMusicOpen(folder, "\"tab_tone.mp3\" \"tab_tone.wav\" \"tab_tone.wma\"", &filters, &title);
    Command(CStoryMusicTab::kImport);
    ASSERT_TRUE(driver->Acted());
    EXPECT_EQ(title.toStdString(), "Audio Files");
    ASSERT_FALSE(filters.isEmpty());
    EXPECT_TRUE(filters[0].contains("*.mp3") && filters[0].contains("*.wav") && filters[0].contains("*.wma"));
    // The caption is set once, before the first file; positions count from 1 up to the number of
    // files chosen.
    EXPECT_EQ(m_progress, (std::vector<std::string>{"caption Importing", "1/3", "2/3", "3/3"}));
    EXPECT_FALSE(CProgressWindow::Exists());

    std::vector<std::string> rows = Rows();
    // Sorted because the order in which the dialog hands over the chosen files is not part of the
    // test. The next check compares both lists unsorted, so their order must agree.
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::string>{"tab_tone.mp3", "tab_tone.wav", "tab_tone.wma"}));
    EXPECT_EQ(Items(), Rows());
    for (const CMusicListItem* item : m_tab->GetMusicList().GetCheckedItems()) {
        const int made = item->label == "tab_tone.mp3" ? 1500 : item->label == "tab_tone.wav" ? 2000 : 2500;
        // Compressed formats are padded to whole frames, so up to 80 ms either way is allowed.
        EXPECT_NEAR(item->duration, made, 80) << item->label;
        EXPECT_EQ(item->rate, 44100);
    }
    // Imported files arrive checked.
    EXPECT_EQ(m_tab->GetCheckedEntries().size(), 3u);
    EXPECT_TRUE(m_project.IsMusicListChanged());
    EXPECT_TRUE(Enabled("Remove"));
    EXPECT_TRUE(Enabled("MoveDown"));
    EXPECT_GT(m_tab->GetListCtrl()->GetColumnWidth(0), 0);

    // The same files again: nothing is added, the music still counts as
    // changed.
    m_project.SetMusicListChanged(false);
    m_progress.clear();
    auto again = AnswerMusicOpen(folder, "\"tab_tone.mp3\" \"tab_tone.wav\"");
    Command(CStoryMusicTab::kImport);
    ASSERT_TRUE(again->Acted());
    EXPECT_EQ(Rows().size(), 3u);
    EXPECT_TRUE(m_project.IsMusicListChanged());

    // The list is written when the tab goes.
    m_tab.reset();
    const auto entries = ReadAudioAlbumEntries(m_listFile);
    ASSERT_EQ(entries.size(), 3u);
}

TEST_F(StoryMusicTabTest, CancelInTheDialogOrInTheProgressWindow) {
    const MusicTabTones tones = MakeMusicTabTones();
    if (!tones.Made()) GTEST_SKIP() << "ffmpeg could not make the tones";
    const std::string folder = fs::path(tones.mp3).parent_path().string();

    // Esc will be pressed when position 2 is reported. The first import never gets that far,
    // because its dialog is cancelled.
    MakeTab(2);
    auto cancelled = AnswerMusicOpen(folder, "");
    Command(CStoryMusicTab::kImport);
    ASSERT_TRUE(cancelled->Acted());
    EXPECT_TRUE(Rows().empty());
    // A cancelled dialog reports no progress at all, not even the caption.
    EXPECT_TRUE(m_progress.empty());
    EXPECT_FALSE(m_project.IsMusicListChanged());

    // Esc while the second file is due: the first stays.
    auto driver = AnswerMusicOpen(folder, "\"tab_tone.mp3\" \"tab_tone.wav\" \"tab_tone.wma\"");
    Command(CStoryMusicTab::kImport);
    ASSERT_TRUE(driver->Acted());
    // Position 2 is announced but its file is not added, and the third is never reached.
    EXPECT_EQ(m_progress, (std::vector<std::string>{"caption Importing", "1/3", "2/3"}));
    EXPECT_EQ(Rows().size(), 1u);
    EXPECT_EQ(Items(), Rows());
    // One file did come in before the cancel, so the music counts as changed.
    EXPECT_TRUE(m_project.IsMusicListChanged());
    EXPECT_FALSE(CProgressWindow::Exists());
}

TEST_F(StoryMusicTabTest, RemoveTable) {
    struct Case {
        const char* name;
        // Unchecks all rows before the removal, to see what removing music not in use does to the
        // flag.
        bool uncheckFirst;
        std::vector<int> selected;
        bool deleteKey;
        std::vector<std::string> left;
        bool changed;
        int beeps;
    };
    // The flag follows the checked music and not the rows: taking out checked rows sets it, while
    // in the last case rows 1 and 2 are already unchecked and removing them leaves it clear.
    const Case cases[] = {
        // Nothing chosen: a beep, and every entry stays.
        {"nothing selected", false, {}, false, {"a.mp3", "b.mp3", "c.mp3", "d.mp3"}, false, 1},
        {"nothing selected, Delete key", false, {}, true, {"a.mp3", "b.mp3", "c.mp3", "d.mp3"}, false, 1},
        {"one row", false, {1}, false, {"a.mp3", "c.mp3", "d.mp3"}, true, 0},
        {"three rows", false, {0, 2, 3}, false, {"b.mp3"}, true, 0},
        {"every row", false, {0, 1, 2, 3}, false, {}, true, 0},
        {"Delete key", false, {0}, true, {"b.mp3", "c.mp3", "d.mp3"}, true, 0},
        {"unchecked rows", true, {1, 2}, false, {"a.mp3", "d.mp3"}, false, 0},
    };
    for (const Case& c : cases) {
        // Entries are appended to the file, and the tab of the previous case wrote its own list
        // there, so each case starts by deleting it.
        fs::remove(m_listFile);
        WriteFourEntries();
        MakeTab();
        m_beeps = 0;
        if (c.uncheckFirst) {
            m_tab->UncheckAll();
            EXPECT_TRUE(m_project.IsMusicListChanged()) << c.name;
            // Unchecking sets the flag by itself, so it is cleared before the removal that is
            // being tested.
            m_project.SetMusicListChanged(false);
        }
        Select(c.selected);
        if (c.deleteKey) {
            // The key goes to the list control, as it does when the list has the focus, and must
            // lead to the same removal as the button.
            m_tab->GetListCtrl()->SendMessage(WM_KEYDOWN, VK_DELETE, 0);
        } else {
            Command(CStoryMusicTab::kRemove);
        }
        EXPECT_EQ(Rows(), c.left) << c.name;
        EXPECT_EQ(Items(), c.left) << c.name;
        EXPECT_EQ(m_project.IsMusicListChanged(), c.changed) << c.name;
        EXPECT_EQ(m_beeps, c.beeps) << c.name;
        // Remove is enabled only while a row is left.
        EXPECT_EQ(Enabled("Remove"), !c.left.empty()) << c.name;
        // Destroying the tab writes the file, so this has to come before the entries are read.
        m_tab.reset();
        // What the list held is what the file holds.
        std::vector<std::string> written;
        for (const SAudioAlbumEntry& entry : ReadAudioAlbumEntries(m_listFile)) {
            written.push_back(fs::path(entry.path).filename().string());
        }
        EXPECT_EQ(written, c.left) << c.name;
    }
}

TEST_F(StoryMusicTabTest, MoveTable) {
    struct Case {
        const char* name;
        // -1 leaves the list without a selection.
        int selected;
        bool up;
        std::vector<std::string> order;
        int selectedAfter;
        bool changed;
    };
    // With nothing selected, up takes the last row: d changes places with c and ends at row 2.
    // Down takes the first row: a changes places with b and ends at row 1. A row already at the
    // edge stays and leaves the flag clear.
    const Case cases[] = {
        {"nothing selected, up: the last row", -1, true, {"a.mp3", "b.mp3", "d.mp3", "c.mp3"}, 2, true},
        {"nothing selected, down: the first row", -1, false, {"b.mp3", "a.mp3", "c.mp3", "d.mp3"}, 1, true},
        {"second row up", 1, true, {"b.mp3", "a.mp3", "c.mp3", "d.mp3"}, 0, true},
        {"third row down", 2, false, {"a.mp3", "b.mp3", "d.mp3", "c.mp3"}, 3, true},
        {"first row up", 0, true, {"a.mp3", "b.mp3", "c.mp3", "d.mp3"}, 0, false},
        {"last row down", 3, false, {"a.mp3", "b.mp3", "c.mp3", "d.mp3"}, 3, false},
    };
    for (const Case& c : cases) {
        fs::remove(m_listFile);
        WriteFourEntries();
        MakeTab();
        if (c.selected >= 0) m_tab->GetListCtrl()->SelectItem(c.selected);
        Command(c.up ? CStoryMusicTab::kMoveUp : CStoryMusicTab::kMoveDown);
        EXPECT_EQ(Rows(), c.order) << c.name;
        EXPECT_EQ(Items(), c.order) << c.name;
        // The selection goes along with the moved row, so repeated clicks move the same entry on.
        EXPECT_EQ(m_tab->GetListCtrl()->GetSelectedItems(), std::vector<int>{c.selectedAfter}) << c.name;
        EXPECT_EQ(m_project.IsMusicListChanged(), c.changed) << c.name;
        if (c.changed) {
            // A move leaves all four rows at kRowNone, where a new tab shows them as kRowChecked.
            for (int row = 0; row < 4; ++row) EXPECT_EQ(m_tab->GetRowCheck(row), CStoryMusicTab::kRowNone) << c.name;
        }
        m_tab.reset();
    }
}

TEST_F(StoryMusicTabTest, UncheckAllClearsEveryEntryOnce) {
    WriteFourEntries();
    MakeTab();
    // The column fits the widest name and the cell's text inset.
    int widest = 0;
    for (const std::string& row : Rows()) {
        const RECT extent = MeasureTextGdi(row, m_tab->GetListCtrl()->GetLogFont());
        widest = std::max(widest, static_cast<int>(extent.right - extent.left));
    }
    // If the widest name measures 40 pixels, the column must be 44.
    EXPECT_EQ(m_tab->GetListCtrl()->GetColumnWidth(0), widest + 4);
    // Entries read from the list file start out checked.
    for (int row = 0; row < 4; ++row) EXPECT_EQ(m_tab->GetRowCheck(row), CStoryMusicTab::kRowChecked);
    m_tab->UncheckAll();
    EXPECT_TRUE(m_project.IsMusicListChanged());
    EXPECT_TRUE(m_tab->GetCheckedEntries().empty());
    for (int row = 0; row < 4; ++row) EXPECT_EQ(m_tab->GetRowCheck(row), CStoryMusicTab::kRowUnchecked);
    // Nothing was checked any more: the flag is not set again.
    m_project.SetMusicListChanged(false);
    m_tab->UncheckAll();
    EXPECT_FALSE(m_project.IsMusicListChanged());
}

TEST_F(StoryMusicTabTest, AProjectLoadIsReadAgainAndNotOverwrittenAtClose) {
    WriteFourEntries();
    MusicTabHost host;
    m_project.SetMediaHost(&host);
    // The project and the tab use the same list file, so music that comes with a loaded project
    // can reach the tab when it reads the file again.
    m_project.SetMusicListFile(m_listFile);
    MakeTab();
    ASSERT_EQ(Rows().size(), 4u);
    // The editor's after-load call, as the editor installs it.
    m_project.SetAfterLoad([this] { m_tab->ReloadList(); });

    // A project whose music is one other file.
    CStoryProject saved;
    saved.SetMediaHost(&host);
    auto picture = std::make_unique<CPictureClip>(Dummy("p.jpg"));
    picture->m_mediaId = 1;
    picture->duration = 5000;
    ASSERT_GE(saved.InsertClip(std::move(picture), 0), 0);
    const std::string song = Dummy("song.mp3");
    auto music = std::make_unique<CMusicClip>(song);
    music->start = 0;
    music->duration = 4000;
    saved.AddMusic(std::move(music));
    const std::string file = (m_folder / "music.mws").string();
    ASSERT_EQ(saved.SaveProjectFile(file), 1);

    // The song file holds only dummy data with no length to be found in it, so the probe answers
    // for it with the 4000 given above.
    m_project.SetMusicProbe([](const std::string&, int* duration, int* rate) {
        *duration = 4000;
        *rate = 44100;
        return true;
    });
    ASSERT_EQ(m_project.LoadProjectFile(file), 1);
    EXPECT_EQ(Rows(), std::vector<std::string>{"song.mp3"});
    EXPECT_EQ(Items(), std::vector<std::string>{"song.mp3"});
    // The callback uses m_tab, so it is removed before the tab is destroyed.
    m_project.SetAfterLoad(nullptr);
    m_tab.reset();
    // The tab writes its list as it goes. Had it kept the four old entries, they would have
    // replaced the loaded song here.
    const auto entries = ReadAudioAlbumEntries(m_listFile);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].path, song);
}

TEST_F(StoryMusicTabTest, ResizeMovesTheListsRightAndHalfItsBottom) {
    MakeTab();
    const RECT design = m_tab->GetDesignRect();
    RECT before{};
    ASSERT_TRUE(GetChildRectInParent(m_tab->GetListCtrl(), &before));
    // 40 more in width moves the list's right edge by 40, while 60 more in height moves its bottom
    // by only 30.
    m_tab->MoveWindow(0, 0, design.right - design.left + 40, design.bottom - design.top + 60, TRUE);
    RECT after{};
    ASSERT_TRUE(GetChildRectInParent(m_tab->GetListCtrl(), &after));
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.right, before.right + 40);
    EXPECT_EQ(after.bottom, before.bottom + 30);
}

// The tab is as high as the editor leaves it, less or more than its design:
// the four buttons stay inside it and on top (the widget under the middle
// of each is the button, not the list), at the tab's bottom.
TEST_F(StoryMusicTabTest, TheButtonsShowAtTheBottomOfATabOfAnyHeight) {
    MakeTab();
    const RECT design = m_tab->GetDesignRect();
    const int width = design.right - design.left;
    const int height = design.bottom - design.top;
    // Heights from 60 below the design to 300 above it, so both a cramped and a stretched tab are
    // covered.
    for (int grow : {-60, -20, 0, 40, 130, 300}) {
        SCOPED_TRACE(grow);
        m_tab->MoveWindow(0, 0, width, height + grow, TRUE);
        for (const char* name : {"Import", "Remove", "MoveUp", "MoveDown"}) {
            SCOPED_TRACE(name);
            CGraphButton* button = m_tab->GetButton(name);
            ASSERT_NE(button, nullptr);
            RECT at{};
            ASSERT_TRUE(GetChildRectInParent(button, &at));
            EXPECT_TRUE(button->IsWindowVisible());
            EXPECT_GE(at.top, 0);
            EXPECT_LE(at.bottom, height + grow);
            // The button's bottom edge may lie at most 20 pixels above the tab's: in a tab 240
            // high, between 220 and 240.
            EXPECT_GE(at.bottom, height + grow - 20);
            const QPoint middle((at.left + at.right) / 2, (at.top + at.bottom) / 2);
            // childAt gives the topmost visible child at that point, so a button covered by the
            // list fails here even though it counts as visible.
            EXPECT_EQ(m_tab->GetWidget()->childAt(middle), button->GetWidget());
        }
    }
}

TEST_F(StoryMusicTabTest, PaintsItsHeadingAndKeepsItsFocusOrder) {
    WriteFourEntries();
    MakeTab();
    RECT title{};
    ASSERT_TRUE(m_tab->GetLayout().FindRect("Rect_Title", &title));
    const QImage shot = m_tab->GetWidget()->grab().toImage();
    int dark = 0;
    for (int y = title.top; y < title.bottom; ++y) {
        // Counts the dark pixels inside the title's rectangle. More than 10 shows that text was
        // drawn, without tying the test to the exact shapes of the letters.
        for (int x = title.left; x < title.right; ++x) dark += qGray(shot.pixel(x, y)) < 64 ? 1 : 0;
    }
    EXPECT_GT(dark, 10);

    m_tab->RegisterFocus();
    CGraphFocusManager& focus = GetGraphFocusManager();
    // The list comes first, then the buttons in this order.
    std::vector<CWindow*> expected{m_tab->GetListCtrl()};
    for (const char* name : {"Import", "Remove", "MoveUp", "MoveDown"}) expected.push_back(m_tab->GetButton(name));
    ASSERT_TRUE(focus.SetFocusControl(m_tab.get(), expected[0]));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(focus.GetFocusControl(), expected[i]) << i;
        // The loop checks where the focus is before moving it, so the step after the last button
        // is not checked.
        focus.FocusNext(FALSE);
    }
}

TEST_F(StoryMusicTabTest, CreationWithoutTheListsRectangleRaisesTheSkinError) {
    const fs::path folder = corvala::testing::MakeTempDir("musicskin");
    // The whole skin is copied and only the music tab's package is replaced, so a missing file
    // elsewhere cannot be the cause of the error.
    fs::copy(CORVALA_UI_DIR, folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    WuiElementSpec music;
    music.name = "Music";
    music.kind = kWuiKindGroup;
    music.width = 220;
    music.height = 300;
    WuiPackageSpec package;
    package.header = {220, 300, 0, 0};
    package.records.push_back(music);
    std::string error;
    ASSERT_TRUE(WriteWuiPackage(package, (folder / "MusicSetting.WUI").string(), &error)) << error;
    SetSkinFolder(folder.string());
    // The cache is emptied after each change of folder; otherwise a package already loaded from
    // the other folder could be used again.
    FlushWuiPackageCache();
    StoryTabContext context;
    context.project = &m_project;
    context.listFile = m_listFile;
    CStoryMusicTab tab(std::move(context));
    EXPECT_THROW(tab.Create(&m_host, WS_CHILD | WS_VISIBLE, nullptr), EMyUIError);
    // The full skin is put back, so that nothing made later loads the reduced package.
    SetSkinFolder(CORVALA_UI_DIR);
    FlushWuiPackageCache();
}

}  // namespace
