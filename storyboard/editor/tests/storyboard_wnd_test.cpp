// The editor window: creation (tab 0, the buttons' states, the anchors),
// the tabs, Delete/Copy/Paste and Next, the task buttons through the host,
// Save Project's failures, resizing and the focus order.

#include "storyboard/editor/tests/storyboard_editor_fixture.h"

#include <algorithm>
#include <fstream>

#include "imaging/core/my_error.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTimer>

#include "playback/engine/transition_clip.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_element.h"
#include "testing/ui/modal_driver.h"
#include "platform/ui/window/window_qt.h"
#include "skin/controls/graph_combo.h"
#include "storyboard/render/export_tofile_dlg.h"

namespace {

// Indexed by tab number: the tests pair entry i with GetTab(i) and run i up to kTabCount. The
// order must follow the editor's tabs, and a new tab needs a name here, or the loops read past the
// end.
const char* const kTabButtonNames[] = {"Project", "BkMusic", "Transition", "Effect", "Title"};

// A tab that records what the editor asks of it.
class RecordingTab : public IStoryTabPage {
 public:
    // The page is borrowed from an empty tab made with index 0, whichever slot this tab is
    // installed in. The log belongs to the test; several recording tabs share it, which keeps
    // their calls in one sequence.
    RecordingTab(CStoryboardWnd& editor, std::vector<std::string>* log, int repeat)
        : m_inner(CStoryTabFactory::MakeEmptyTab(0, editor)), m_log(log), m_repeat(repeat) {}
    CGraphWnd& Page() override { return m_inner->Page(); }
    // A fixed answer per tab. The test gives its tabs different numbers, so GetRepeatState() shows
    // which one was asked.
    int GetRepeat() override { return m_repeat; }
    void SelectEffect(int type) override { m_log->push_back("effect " + std::to_string(type)); }
    void SelectTransition(int type) override { m_log->push_back("transition " + std::to_string(type)); }
    void LoadClipTitle(int clip) override { m_log->push_back("title " + std::to_string(clip)); }

 private:
    std::unique_ptr<IStoryTabPage> m_inner;
    std::vector<std::string>* m_log;
    int m_repeat;
};

// A music tab that counts the editor's requests.
class RecordingMusicTab : public IStoryTabPage {
 public:
    // Both counters belong to the test, so they can still be read after the editor and this tab
    // are gone.
    RecordingMusicTab(CStoryboardWnd& editor, int* asked, int* reloads)
        : m_inner(CStoryTabFactory::MakeEmptyTab(1, editor)), m_asked(asked), m_reloads(reloads) {}
    CGraphWnd& Page() override { return m_inner->Page(); }
    // An emptied list with true is an answer without music, and the save in the test still
    // succeeds with it.
    bool GetCheckedMusic(std::vector<SStripMusicEntry>* list) override {
        ++*m_asked;
        list->clear();
        return true;
    }
    void ReloadMusicList() override { ++*m_reloads; }

 private:
    std::unique_ptr<IStoryTabPage> m_inner;
    int* m_asked;
    int* m_reloads;
};

}  // namespace

TEST_F(StoryboardEditorTest, TheMusicTabIsAskedBeforeEverySaveAndReadsItsListAgainAfterALoad) {
    int asked = 0;
    int reloads = 0;
    // Installed before CreateEditor(), so that the editor gets this tab in the music slot instead
    // of an empty one.
    m_tabs.Install(CStoryTabFactory::kMusicTab, [&](int, CStoryboardWnd& editor) {
        return std::make_unique<RecordingMusicTab>(editor, &asked, &reloads);
    });
    CreateEditor();
    AddPictures(2);
    const std::string file = (m_folder / "music.mws").string();
    // Every save rebuilds the music track from the tab's list first.
    ASSERT_TRUE(m_editor->SaveProjectTo(file));
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(Project().IsMusicListChanged());
    // The music list is no longer marked as changed here, yet the second save asks again: the
    // request does not depend on that flag.
    ASSERT_TRUE(m_editor->SaveProjectTo(file));
    EXPECT_EQ(asked, 2);
    ASSERT_EQ(Project().LoadProjectFile(file), 1);
    EXPECT_EQ(reloads, 1);
    // Without the editor the project calls nobody.
    m_editor.reset();
    // The result of the load is not checked; what counts is that the counter stays at 1 once the
    // tab is destroyed.
    Project().LoadProjectFile(file);
    EXPECT_EQ(reloads, 1);
}

TEST_F(StoryboardEditorTest, CreationShowsTheSettingsTabWithTheEditButtonsOff) {
    CreateEditor();
    EXPECT_EQ(m_editor->GetCurrentTab(), 0);
    for (int i = 0; i < CStoryTabFactory::kTabCount; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(m_editor->GetTab(i), nullptr);
        // Both getters return integers, so the comparison with FALSE turns them into a bool that
        // can be matched against i == 0.
        EXPECT_EQ(m_editor->GetTab(i)->Page().IsWindowVisible() != FALSE, i == 0);
        EXPECT_EQ(Button(kTabButtonNames[i])->GetCheck() != FALSE, i == 0);
    }
    EXPECT_FALSE(Enabled("Delete"));
    EXPECT_FALSE(Enabled("Copy"));
    EXPECT_FALSE(Enabled("Paste"));
    m_editor->UpdateNextButton();
    EXPECT_FALSE(Enabled("Next"));
    EXPECT_FALSE(Enabled("ExportFile"));
    EXPECT_TRUE(Enabled("Back"));
    EXPECT_TRUE(Enabled("Cancel"));
    // The anchors the window sets.
    EXPECT_EQ(m_editor->GetLayout().FindGroup("StoryboardTop")->GetAnchor(), 6);
    EXPECT_EQ(m_editor->GetLayout().FindGroup("Split")->GetAnchor(), 9);
    // The tab pages stand at "TabSettingRect"; the strip at "Rect_Story".
    RECT tabs{};
    ASSERT_TRUE(m_editor->GetLayout().FindRect("TabSettingRect", &tabs));
    const RECT page = ChildRectInParent(&m_editor->GetTab(0)->Page());
    EXPECT_EQ(page.left, tabs.left);
    EXPECT_EQ(page.top, tabs.top);
    RECT story{};
    ASSERT_TRUE(m_editor->GetLayout().FindRect("Rect_Story", &story));
    EXPECT_EQ(ChildRectInParent(&Strip()), story);
    ASSERT_NE(m_editor->GetBackgroundImage(), nullptr);
    // No real transition or effect tab: no repeat.
    for (UINT command = 1801; command <= 1805; ++command) {
        Command(command);
        EXPECT_EQ(m_editor->GetRepeatState(), 0);
    }
}

// A skin folder like the packed one whose "CreateDVD" lacks one record (its
// name changed in place).
static std::filesystem::path SkinWithoutRecord(const std::string& name) {
    const std::filesystem::path folder = corvala::testing::MakeTempDir("editor_skin");
    for (const auto& entry : std::filesystem::directory_iterator(CORVALA_UI_DIR)) {
        // This package must not be linked: the stream opened below would follow the link and
        // overwrite the skin's own file.
        if (entry.path().filename() == "CreateDVD.WUI") continue;
        std::filesystem::create_symlink(entry.path(), folder / entry.path().filename());
    }
    std::vector<std::uint8_t> bytes = corvala::testing::ReadFileBytes(std::filesystem::path(CORVALA_UI_DIR) / "CreateDVD.WUI");
    const auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
    // EXPECT and not ASSERT, because the fatal form needs a function returning void. When the name
    // is not found, the test is already marked as failed and the package is written unchanged.
    EXPECT_NE(at, bytes.end()) << name;
    // Only the last character of the first match changes, so "Split" becomes "Spli#". The length
    // stays the same, which keeps the bytes after it at their offsets.
    if (at != bytes.end()) *(at + static_cast<long>(name.size()) - 1) = '#';
    std::ofstream(folder / "CreateDVD.WUI", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return folder;
}

TEST_F(StoryboardEditorTest, CreationFailsOnASkinWithoutItsPlaces) {
    AddPictures(2);
    for (const char* missing : {"StoryboardTop", "Split", "TabSettingRect"}) {
        SCOPED_TRACE(missing);
        SetSkinFolder(SkinWithoutRecord(missing).string());
        // The flush follows each change of folder in this test, so that Create() works from the
        // package just written and not from one kept from the skin before.
        FlushWuiPackageCache();
        CStoryboardWnd editor(*m_host, &m_tabs);
        EXPECT_FALSE(editor.Create(nullptr, WS_POPUP, nullptr));
    }
    // Without the strip's place the skin is unusable: EMyUIError.
    SetSkinFolder(SkinWithoutRecord("Rect_Story").string());
    FlushWuiPackageCache();
    CStoryboardWnd editor(*m_host, &m_tabs);
    EXPECT_THROW(editor.Create(nullptr, WS_POPUP, nullptr), EMyUIError);
    SetSkinFolder(CORVALA_UI_DIR);
    FlushWuiPackageCache();
    // A failed creation leaves the collection's clips alone.
    EXPECT_TRUE(m_host->log.empty());
    EXPECT_EQ(Project().GetClipCount(), 2);
}

TEST_F(StoryboardEditorTest, TabCommandsShowOneTabAndCheckItsButton) {
    CreateEditor();
    // The order starts away from tab 0, which is already shown, and jumps about, so each step has
    // to hide one page and show another.
    for (int chosen : {3, 1, 4, 2, 0}) {
        SCOPED_TRACE(chosen);
        // Needs the tab commands to be consecutive and in tab order: for chosen = 3 the sum must
        // be the command of tab 3.
        Command(CStoryboardWnd::kProjectTabCommand + static_cast<UINT>(chosen));
        EXPECT_EQ(m_editor->GetCurrentTab(), chosen);
        for (int i = 0; i < CStoryTabFactory::kTabCount; ++i) {
            CGraphWnd& page = m_editor->GetTab(i)->Page();
            EXPECT_EQ(page.IsWindowVisible() != FALSE, i == chosen);
            EXPECT_EQ(page.IsWindowEnabled() != FALSE, i == chosen);
            EXPECT_EQ(Button(kTabButtonNames[i])->GetCheck() != FALSE, i == chosen);
        }
    }
}

TEST_F(StoryboardEditorTest, InstalledTabsAnswerRepeatAndSelections) {
    std::vector<std::string> log;
    m_tabs.Install(CStoryTabFactory::kTransitionTab, [&](int, CStoryboardWnd& editor) {
        return std::make_unique<RecordingTab>(editor, &log, 1);
    });
    m_tabs.Install(CStoryTabFactory::kEffectTab, [&](int, CStoryboardWnd& editor) {
        return std::make_unique<RecordingTab>(editor, &log, 2);
    });
    m_tabs.Install(CStoryTabFactory::kTitleTab, [&](int, CStoryboardWnd& editor) {
        return std::make_unique<RecordingTab>(editor, &log, 3);
    });
    CreateEditor();
    AddPictures(3);
    EXPECT_EQ(m_editor->GetRepeatState(), 0);
    Command(CStoryboardWnd::kTransitionTabCommand);
    EXPECT_EQ(m_editor->GetRepeatState(), 1);
    Command(CStoryboardWnd::kEffectTabCommand);
    EXPECT_EQ(m_editor->GetRepeatState(), 2);
    Command(CStoryboardWnd::kTitleTabCommand);
    // The title tab would answer 3, but the state is 0: of the three installed tabs only the
    // transition and effect tabs count for the repeat.
    EXPECT_EQ(m_editor->GetRepeatState(), 0);

    // Transitions: into clip 1, and out of the last clip for the mark after it.
    AddTransition(7, 1);
    AddTransition(11, 3);
    // Back to tab 0 first, so that ShowTransitionFor() has to switch the tab itself.
    Command(CStoryboardWnd::kProjectTabCommand);
    m_editor->ShowTransitionFor(1);
    EXPECT_EQ(m_editor->GetCurrentTab(), CStoryTabFactory::kTransitionTab);
    m_editor->ShowTransitionFor(3);
    // No transition was added at mark 2, so this call leaves no entry in the log.
    m_editor->ShowTransitionFor(2);
    // ShowEffectFor(2) hands this number to the tab as "effect 5". Clip 0 has no effect, so the
    // later call for it adds nothing.
    ASSERT_EQ(Project().SetClipEffect(2, 5), 1);
    m_editor->ShowEffectFor(2);
    EXPECT_EQ(m_editor->GetCurrentTab(), CStoryTabFactory::kEffectTab);
    m_editor->ShowEffectFor(0);
    // The title tab only when forced or shown.
    m_editor->ShowTitleTab(1, false);
    EXPECT_EQ(m_editor->GetCurrentTab(), CStoryTabFactory::kEffectTab);
    m_editor->ShowTitleTab(1, true);
    EXPECT_EQ(m_editor->GetCurrentTab(), CStoryTabFactory::kTitleTab);
    m_editor->ShowTitleTab(2, false);
    // Order counts as well as content. ShowTitleTab(1, false) is absent because the effect tab was
    // current; ShowTitleTab(2, false) is present because the title tab was shown by then.
    EXPECT_EQ(log, (std::vector<std::string>{"transition 7", "transition 11", "effect 5", "title 1", "title 2"}));
}

TEST_F(StoryboardEditorTest, NextIsEnabledByThePasteOfTheFirstClip) {
    CreateEditor();
    AddPictures(1);
    EXPECT_TRUE(Enabled("Next"));
    EXPECT_TRUE(Enabled("ExportFile"));
    // Select the clip, copy it, delete it: no clip, Next off, Paste on.
    Strip().SelectAll();
    Command(CStoryboardWnd::kCopyCommand);
    EXPECT_TRUE(Enabled("Paste"));
    Command(CStoryboardWnd::kDeleteCommand);
    EXPECT_EQ(Project().GetClipCount(), 0);
    EXPECT_FALSE(Enabled("Next"));
    EXPECT_FALSE(Enabled("ExportFile"));
    // The copy outlives its original: the project is empty at this point, and the paste brings one
    // clip back.
    Command(CStoryboardWnd::kPasteCommand);
    EXPECT_EQ(Project().GetClipCount(), 1);
    EXPECT_TRUE(Enabled("Next"));
    // The test selects nothing after the paste, so the paste itself has to switch Delete and Copy
    // on.
    EXPECT_TRUE(Enabled("Delete"));
    EXPECT_TRUE(Enabled("Copy"));
    // The paste marks the music track for a rebuild.
    EXPECT_TRUE(Project().IsMusicListChanged());
}

TEST_F(StoryboardEditorTest, NextMakesTheOutputStepOnceAndBackAndCancelGoToTheFrame) {
    CreateEditor();
    AddPictures(2);
    // The first Next logs "output" and "push", Back logs "pop", and the second Next logs only
    // "forward", because the page made the first time is used again. That is why a single page is
    // counted.
    Command(CStoryboardWnd::kNextCommand);
    Command(CStoryboardWnd::kBackCommand);
    Command(CStoryboardWnd::kNextCommand);
    EXPECT_EQ(m_host->pages.size(), 1u);
    EXPECT_EQ(m_host->log, (std::vector<std::string>{"output", "push", "pop", "forward"}));
    m_host->log.clear();
    // Without a main frame Next does nothing.
    m_host->frame = false;
    Command(CStoryboardWnd::kNextCommand);
    EXPECT_TRUE(m_host->log.empty());
    // The frame is still missing here, and Cancel has to work all the same.
    Command(CStoryboardWnd::kCancelCommand);
    EXPECT_EQ(m_host->log, (std::vector<std::string>{"clear", "close", "end"}));
    EXPECT_EQ(Project().GetClipCount(), 0);
}

TEST_F(StoryboardEditorTest, SaveProjectWithoutClipsAsksNothing) {
    CreateEditor();
    Command(CStoryboardWnd::kSaveProjectCommand);
    // Lets waiting messages run, so that a box opened late would be recorded before the check.
    PumpPending();
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(StoryboardEditorTest, AFailedSaveNamesTheFileAndTheReasonAndKeepsTheOldFile) {
    CreateEditor();
    AddPictures(2);
    // A folder that does not exist.
    const std::string missing = (m_folder / "no" / "such" / "movie.mws").string();
    EXPECT_FALSE(m_editor->SaveProjectTo(missing));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(m_boxes[0].find(missing), std::string::npos);
    EXPECT_NE(m_boxes[0].find("kept"), std::string::npos);
    // A path longer than 259 bytes is refused before anything is written.
    const std::string longPath = (m_folder / (std::string(300, 'a') + ".mws")).string();
    EXPECT_FALSE(m_editor->SaveProjectTo(longPath));
    ASSERT_EQ(m_boxes.size(), 2u);
    EXPECT_NE(m_boxes[1].find("259"), std::string::npos);
    // A written project is kept when a later save fails.
    const std::filesystem::path good = m_folder / "movie.mws";
    ASSERT_TRUE(m_editor->SaveProjectTo(good.string()));
    const std::vector<std::uint8_t> before = corvala::testing::ReadFileBytes(good);
    // Guards the comparison further down, which would prove nothing between two empty reads.
    ASSERT_FALSE(before.empty());
    // Without write permission on the folder no file can be created, renamed or deleted in it. The
    // permissions of movie.mws itself are not touched.
    std::filesystem::permissions(m_folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    AddPictures(1);
    const bool written = m_editor->SaveProjectTo(good.string());
    // Write permission comes back before the checks, so that the folder can be cleaned up whatever
    // they find.
    std::filesystem::permissions(m_folder, std::filesystem::perms::owner_all);
    // A process run as root is not held back by the folder's permissions and its save succeeds, so
    // the checks apply only to a save that failed. Its box is the third, after the two from above.
    if (!written) {
        EXPECT_EQ(corvala::testing::ReadFileBytes(good), before);
        EXPECT_EQ(m_boxes.size(), 3u);
    }
}

TEST_F(StoryboardEditorTest, ResizeFollowsTheRules) {
    CreateEditor();
    // The design size is the base of the new window size, so the expected differences hold only if
    // the editor stands at that size when the three rectangles are taken.
    const RECT design = m_editor->GetDesignRect();
    const RECT preview = ChildRectInParent(m_editor->GetPreviewPanel());
    const RECT tab = ChildRectInParent(&m_editor->GetTab(0)->Page());
    const RECT strip = ChildRectInParent(&Strip());
    // The two amounts differ, so that a mix-up of width and height shows in the results.
    const int dx = 120;
    const int dy = 64;
    m_editor->MoveWindow(0, 0, design.Width() + dx, design.Height() + dy, TRUE);
    PumpPending();
    const RECT grownPreview = ChildRectInParent(m_editor->GetPreviewPanel());
    EXPECT_EQ(grownPreview.left, preview.left);
    EXPECT_EQ(grownPreview.top, preview.top);
    EXPECT_EQ(grownPreview.Width(), preview.Width() + dx);
    EXPECT_EQ(grownPreview.Height(), preview.Height() + dy);
    for (int i = 0; i < CStoryTabFactory::kTabCount; ++i) {
        SCOPED_TRACE(i);
        // Each page is compared with the old place of tab 0, so the pages must share one rectangle
        // and the hidden ones must be laid out too. They move right by dx and grow by dy, but keep
        // their width.
        const RECT moved = ChildRectInParent(&m_editor->GetTab(i)->Page());
        EXPECT_EQ(moved.left, tab.left + dx);
        EXPECT_EQ(moved.top, tab.top);
        EXPECT_EQ(moved.Width(), tab.Width());
        EXPECT_EQ(moved.Height(), tab.Height() + dy);
    }
    const RECT movedStrip = ChildRectInParent(&Strip());
    EXPECT_EQ(movedStrip.left, strip.left);
    EXPECT_EQ(movedStrip.top, strip.top + dy);
    EXPECT_EQ(movedStrip.Width(), strip.Width() + dx);
    EXPECT_EQ(movedStrip.Height(), strip.Height());
    // The task buttons keep to the bottom right.
    RECT next{};
    ASSERT_TRUE(GetChildRectInParent(Button("Next"), &next));
    // The lower edge of the button stays 4 pixels above that of the window, at the new height.
    EXPECT_EQ(next.bottom, design.Height() + dy - 4);
}

TEST_F(StoryboardEditorTest, FocusOrderRunsThroughTheButtonsThePanelAndTheStrip) {
    CreateEditor();
    CGraphFocusManager& focus = GetGraphFocusManager();
    m_editor->RegisterFocus();
    focus.SetFocusControl(m_editor.get(), Button("Project"));
    std::vector<CWindow*> seen;
    // 13 is the number of buttons in the expected list. The control is noted before the focus
    // moves on, so the first entry is the "Project" button.
    for (int i = 0; i < 13; ++i) {
        seen.push_back(focus.GetFocusControl());
        focus.FocusNext(FALSE);
    }
    const std::vector<CWindow*> expected = {Button("Project"), Button("BkMusic"), Button("Transition"),
                                            Button("Effect"),  Button("Title"),   Button("Delete"),
                                            Button("Copy"),    Button("Paste"),   Button("SaveProject"),
                                            Button("ExportFile"), Button("Back"), Button("Next"),
                                            Button("Cancel")};
    // Disabled buttons are passed over: compare the enabled ones in order.
    std::vector<CWindow*> enabled;
    for (CWindow* button : expected) {
        if (button->IsWindowEnabled()) enabled.push_back(button);
    }
    // A new editor has at least Delete, Copy and Paste off, so one round takes fewer than 13
    // steps. The entries of the next round are cut off here and not compared.
    std::vector<CWindow*> firstRound(seen.begin(), seen.begin() + static_cast<long>(enabled.size()));
    EXPECT_EQ(firstRound, enabled);
}

TEST_F(StoryboardEditorTest, DestroyingTheEditorEmptiesTheProjectAndWritesTheSettings) {
    CreateEditor();
    AddPictures(3);
    const std::filesystem::path settings = m_folder / "SBProjSetting.cfg";
    // Removed first, so that a file found afterwards must come from the editor's destruction.
    // Removing a file that is not there is no error.
    std::filesystem::remove(settings);
    m_editor.reset();
    EXPECT_EQ(Project().GetClipCount(), 0);
    EXPECT_TRUE(std::filesystem::exists(settings));
    EXPECT_EQ(m_host->log, (std::vector<std::string>{"clear"}));
}

// The Save dialog answered with a file in the test's folder: the name typed
// into its name box, accepted once the dialog has it.
class SaveDialogAnswer {
 public:
    // The Save dialog blocks the command that opens it, so the answer has to come from a timer
    // that fires inside the dialog's own event loop. The connection ends with m_timer, a member,
    // so the captured pointer is not used after this object is gone.
    explicit SaveDialogAnswer(const std::filesystem::path& file) : m_wanted(QString::fromStdString(file.string())) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            // Ticks before the file dialog is up do nothing and do not count as tries.
            if (files == nullptr) return;
            m_shown = true;
            const QStringList chosen = files->selectedFiles();
            // The counter rises only when the selection does not match yet. The first such tick
            // sets the folder and later ones enter the name. At the 101st, after about 2 seconds,
            // the dialog is accepted as it stands, so that the test cannot hang.
            if ((!chosen.isEmpty() && chosen.front() == m_wanted) || ++m_tries > 100) {
                title = files->windowTitle().toStdString();
                // QFileDialog::accept() is protected; the call through the public slot of QDialog
                // still reaches it, since it is virtual.
                static_cast<QDialog*>(files)->accept();
            } else if (m_tries == 1) {
                files->setDirectory(QFileInfo(m_wanted).absolutePath());
            } else if (auto* name = files->findChild<QLineEdit*>("fileNameEdit")) {
                name->setText(QFileInfo(m_wanted).fileName());
            } else {
                // Used when the dialog has no line edit of that name to type into.
                files->selectFile(m_wanted);
            }
        });
        m_timer.start(20);
    }
    bool Shown() const { return m_shown; }
    std::string title;

 private:
    QString m_wanted;
    QTimer m_timer;
    int m_tries = 0;
    bool m_shown = false;
};

TEST_F(StoryboardEditorTest, SaveProjectWritesTheChosenFileAndAsksBeforeReplacingOne) {
    CreateEditor();
    AddPictures(2);
    const std::filesystem::path file = m_folder / "movie.mws";
    {
        // Must exist before the command, which does not return until the dialog is closed. The
        // braces end the timer before the next step.
        SaveDialogAnswer answer(file);
        Command(CStoryboardWnd::kSaveProjectCommand);
        EXPECT_TRUE(answer.Shown());
        EXPECT_EQ(answer.title, "Tervel RodEdu Reriro Collection ");  // the filter text less "(*.mws;)"
    }
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_TRUE(m_boxes.empty());
    const std::vector<std::uint8_t> two = corvala::testing::ReadFileBytes(file);
    // Three clips now; the question answered No keeps the file.
    AddPictures(1);
    m_boxAnswer = IDNO;
    {
        SaveDialogAnswer answer(file);
        Command(CStoryboardWnd::kSaveProjectCommand);
    }
    // The boxes are not cleared between the saves, so the counts add up: 0 after the new file, 1
    // after No, 2 after Yes.
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(m_boxes[0].find("already exists"), std::string::npos);
    EXPECT_EQ(corvala::testing::ReadFileBytes(file), two);
    // Yes replaces it.
    m_boxAnswer = IDYES;
    {
        SaveDialogAnswer answer(file);
        Command(CStoryboardWnd::kSaveProjectCommand);
    }
    EXPECT_EQ(m_boxes.size(), 2u);
    EXPECT_NE(corvala::testing::ReadFileBytes(file), two);
}

TEST_F(StoryboardEditorTest, PropertiesOpenTheClipDialogOfTheCurrentClip) {
    CreateEditor();
    AddPictures(3);
    CStoryStripView& strip = Strip();
    strip.Control().SelectSingle(1, false);
    strip.Control().SetCurrent(1, false);
    std::string title;
    {
        // The driver has to be in place first, because SendMessage() returns only after the modal
        // dialog is closed, which reject() does here.
        ModalDriver<QDialog> driver([&](QDialog& dialog) {
            title = dialog.windowTitle().toStdString();
            dialog.reject();
        });
        strip.SendMessage(WM_COMMAND, CStoryStripView::kPropertiesCommand, 0);
        EXPECT_TRUE(driver.Acted());
    }
    EXPECT_EQ(title, "Image Information");
}

// Export to File: the button's tooltip, and the command opening the export
// dialog over the project's settings (Cancel leaves everything as it was).
TEST_F(StoryboardEditorTest, ExportFileOpensTheExportDialog) {
    CreateEditor();
    ASSERT_NE(Button("ExportFile"), nullptr);
    EXPECT_EQ(LoadResString(12197), "Export to File");
    // Without clips the command does nothing.
    Command(CStoryboardWnd::kExportFileCommand);
    AddPictures(2);
    // The dialog takes its start format from these settings: Type 4 with TVFormat 1 has to come up
    // as "VCD".
    m_host->GetProjectSettings()->Type = 4;
    m_host->GetProjectSettings()->TVFormat = 1;
    std::string format;
    std::string size;
    {
        ModalDriver<QDialog> driver([&](QDialog& widget) {
            auto* dialog = dynamic_cast<CExportTofileDlg*>(WindowFromWidget(&widget));
            if (dialog == nullptr) return;
            // Both texts are copied while the dialog is open, before the IDCANCEL below closes it.
            format = dialog->GetFormatCombo()->GetLBText(dialog->GetFormatCombo()->GetCurSel());
            size = dialog->GetDlgItemText(kExportSizeText);
            dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        });
        Command(CStoryboardWnd::kExportFileCommand);
        EXPECT_TRUE(driver.Acted());
    }
    EXPECT_EQ(format, "VCD");
    EXPECT_EQ(size, ExportSizeText(10000, 4));
    EXPECT_TRUE(m_boxes.empty());
}
