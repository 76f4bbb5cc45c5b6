/*
 * Runs the real editor window against fakes that write down what it asks for, so a test can
 * compare plain vectors afterwards. SetUp prepares the skin, a temp folder, the host and a message
 * box handler, but makes no window; a test may change the host or fill m_tabs before it calls
 * CreateEditor. The add helpers edit the host's project directly, the same one the editor reaches
 * through the host, and commands are then sent to the window as button clicks. The editor refers
 * to both the host and m_tabs, so it has to be destroyed before them.
 */
#pragma once
// The editor on the packed default skin over a real project with a
// recording preview player and a recording host (task pages, the output
// step, the collection's clearing, the selection reports).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/message_box.h"
#include "resources/strings/string_table.h"
#include "skin/package/wui_package.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/skin_resources.h"
#include "storyboard/editor/story_strip_view.h"
#include "storyboard/editor/storyboard_host.h"
#include "storyboard/editor/storyboard_wnd.h"
#include "storyboard/model/project_settings.h"
#include "storyboard/model/story_collection_project.h"
#include "storyboard/model/story_project.h"
#include "storyboard/preview/story_preview_panel.h"
#include "playback/engine/media_clip.h"
#include "playback/engine/transition_clip.h"
#include "testing/build_paths.h"
#include "testing/test_support.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

class EditorFakePlayer : public IPreviewPlayer {
 public:
    // The log is borrowed and must outlive the player; the host passes its own playerLog.
    explicit EditorFakePlayer(std::vector<std::string>* log) : m_log(log) {}
    // Playback time doesn't run here: GetPosition gives back the last Seek, so Seek(1500) logs
    // "seek 1500" and the position stays 1500 until the next one.
    int Seek(int ms) override {
        m_log->push_back("seek " + std::to_string(ms));
        m_position = static_cast<unsigned>(ms);
        return 1;
    }
    int Play() override {
        m_log->push_back("play");
        m_playing = true;
        return 1;
    }
    // Leaves m_playing alone, so GetState still answers 0 after a Pause; only Stop brings it back
    // to 2.
    void Pause() override { m_log->push_back("pause"); }
    // The position is kept even with rewind; the flag shows only in the log.
    void Stop(bool rewind) override {
        m_playing = false;
        m_log->push_back(rewind ? "stop 1" : "stop 0");
    }
    void GoToStart() override {}
    void GoToEnd() override {}
    void StepForward() override {}
    void StepBackward() override {}
    void SetVolume(int) override {}
    unsigned GetPosition() override { return m_position; }
    int GetState() override { return m_playing ? 0 : 2; }
    void GetPictureRect(RECT* rect) override { *rect = RECT{0, 0, 320, 240}; }
    int Reopen() override { return 1; }

 private:
    std::vector<std::string>* m_log;
    unsigned m_position = 0;
    bool m_playing = false;
};

class EditorFakeHost : public IStoryboardHost {
 public:
    explicit EditorFakeHost(const std::filesystem::path& folder)
        : m_settings((folder / "SBProjSetting.cfg").string()) {}

    CStoryProject& GetStoryProject() override { return m_project; }
    IStoryProject* GetCollectionStoryProject() override { return &m_story; }
    CProjectSettings* GetProjectSettings() override { return &m_settings; }
    void ClearCollection() override {
        log.push_back("clear");
        m_project.Clear();
    }
    bool HasMainFrame() const override { return frame; }
    // Counts one page that is there from the start plus the pushed ones: after two pushes it
    // answers 3. Popping and closing are only logged, so the count doesn't go down again.
    int GetTaskPageCount() const override { return 1 + static_cast<int>(pages.size()); }
    void ForwardTaskPage() override { log.push_back("forward"); }
    void PushTaskPage(std::unique_ptr<CWindow> page) override {
        log.push_back("push");
        pages.push_back(std::move(page));
    }
    void PopTaskPage() override { log.push_back("pop"); }
    void CloseTaskPages() override { log.push_back("close"); }
    void EndTaskMode() override { log.push_back("end"); }
    // An empty window that was never created stands in for the output step; the caller owns it.
    std::unique_ptr<CWindow> MakeOutputStep(CStoryboardWnd&) override {
        log.push_back("output");
        return std::make_unique<CWindow>();
    }
    PreviewPlayerFactory MakePreviewPlayerFactory() override {
        // The lambda holds the host's address and each player writes to playerLog, so the host
        // must outlive the factory and its players.
        return [this](CTimelineElement*, int, int, int, int) { return std::make_unique<EditorFakePlayer>(&playerLog); };
    }
    void ReportSelection(const std::vector<std::int32_t>& ids) override { reports.push_back(ids); }

    // The project as the collection (and the clip dialogs) see it.
    CStoryCollectionProject m_story;
    // Refers into m_story, so it has to be declared after it: members are built in the order of
    // declaration.
    CStoryProject& m_project = m_story.GetProject();
    CProjectSettings m_settings;
    bool frame = true;
    std::vector<std::string> log;
    std::vector<std::string> playerLog;
    std::vector<std::unique_ptr<CWindow>> pages;
    std::vector<std::vector<std::int32_t>> reports;
};

class StoryboardEditorTest : public ::testing::Test {
 protected:
    void SetUp() override {
        SetSkinFolder(CORVALA_UI_DIR);
        FlushWuiPackageCache();
        SetSkinTextLoader(&LoadResStringInto);
        InstallGraphButtonMakers();
        m_folder = corvala::testing::MakeTempDir("storyboard_editor");
        m_host = std::make_unique<EditorFakeHost>(m_folder);
        // Answers boxes without showing them, which would block the test. m_boxAnswer is read at
        // each call, so a test can change the answer between two boxes.
        m_previousBox = SetMessageBoxHandler([this](HWND, const std::string& text, const std::string&, UINT) {
            m_boxes.push_back(text);
            return m_boxAnswer;
        });
    }
    void TearDown() override {
        // The editor holds a reference to the host and goes first. The box handler captures this
        // fixture, so it is put back before the fixture dies, but late enough to catch boxes
        // raised while closing.
        m_editor.reset();
        m_host.reset();
        SetMessageBoxHandler(m_previousBox);
    }

    void CreateEditor() {
        m_editor = std::make_unique<CStoryboardWnd>(*m_host, &m_tabs);
        // A failed ASSERT leaves only this helper, not the calling test.
        ASSERT_TRUE(m_editor->Create(nullptr, WS_POPUP | WS_VISIBLE, nullptr));
        PumpPending();
    }
    // Pictures of `ms` each, then the strip reloaded as the task panel does.
    void AddPictures(int count, int ms = 5000) {
        CStoryProject& project = m_host->GetStoryProject();
        for (int i = 0; i < count; ++i) {
            // A file that is there (a paste passes over gone media).
            const std::filesystem::path file = m_folder / ("picture" + std::to_string(m_pictures++) + ".jpg");
            // The temporary stream closes at the end of the statement, so the file is complete
            // before the clip is made. It holds text, not an image; tests that compare pixels must
            // write real pictures.
            std::ofstream(file) << "picture";
            auto picture = std::make_unique<CPictureClip>(file.string());
            picture->duration = ms;
            project.InsertClip(std::move(picture), project.GetClipCount());
        }
        if (m_editor) {
            m_editor->GetStripView()->Reload();
            m_editor->UpdateNextButton();
            PumpPending();
        }
    }
    // A transition of a second before clip `index` (-1: after the last).
    void AddTransition(int type, int index) {
        auto transition = std::make_unique<CTransitionClip>(type);
        transition->duration = 1000;
        // Doesn't reload the strip, unlike AddPictures; a test that looks at the strip does so
        // itself.
        ASSERT_GE(Project().InsertTransition(std::move(transition), index), 0);
    }
    // SendMessage returns after the handler has run, but posted messages still wait for
    // PumpPending.
    void Command(UINT id) { m_editor->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    CGraphButton* Button(const char* name) { return m_editor->GetButton(name); }
    // A missing button counts as disabled, so false alone doesn't show that the button exists.
    bool Enabled(const char* name) { return Button(name) != nullptr && Button(name)->IsWindowEnabled(); }
    CStoryStripView& Strip() { return *m_editor->GetStripView(); }
    CStoryProject& Project() { return m_host->GetStoryProject(); }

    std::filesystem::path m_folder;
    // Runs on across calls, so file names don't repeat: AddPictures(2) twice gives picture0 to
    // picture3.
    int m_pictures = 0;
    std::unique_ptr<EditorFakeHost> m_host;
    CStoryTabFactory m_tabs;
    std::unique_ptr<CStoryboardWnd> m_editor;
    std::vector<std::string> m_boxes;
    int m_boxAnswer = IDOK;
    MessageBoxHandler m_previousBox;
};
