// The DVD output step offscreen on the packed default skin, made by an
// editor over a recording host: the set-up without recorders (file mode),
// the theme categories and templates from theme folders, the menu preview
// rendered by the menu page renderer (on a theme click, on Enter in the
// title box; none for a damaged template), the format combos writing the
// project settings, and Back, Cancel and Output.

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <QColor>
#include <QImage>
#include <QWidget>
#include <fstream>

#include "idl/dvd_author.h"
#include "imaging/model/image_buffer.h"
#include "libs/menurender/quolder.h"
#include "platform/com/activation.h"
#include "playback/engine/still_element.h"
#include "playback/engine/video_clip.h"
#include "skin/controls/graph_combo.h"
#include "skin/controls/graph_edit.h"
#include "skin/controls/image_static.h"
#include "storyboard/dvd/dvd_chapter_pictures.h"
#include "storyboard/dvd/dvd_output_wnd.h"
#include "library/tests/exif_jpeg_maker.h"
#include "library/tests/quadrant_probe.h"
#include "storyboard/dvd/packed_dib_copy.h"
#include "storyboard/dvd/tests/dvd_output_page_check.h"
#include "storyboard/dvd/menu_theme_list.h"
#include "storyboard/dvd/theme_list_view.h"
#include "storyboard/editor/tests/storyboard_editor_fixture.h"
#include "testing/user_dirs.h"
#include "idl/messages.h"
#include "platform/ui/window/messages.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/skin_messages.h"

// Records the templates asked for and answers no picture.
class RecordingThumbnails : public IThemeThumbnailSource {
 public:
    explicit RecordingThumbnails(std::vector<std::string>* asked) : m_asked(asked) {}
    const BITMAPINFOHEADER* GetThumbnail(const std::string& templatePath) override {
        m_asked->push_back(templatePath);
        return nullptr;
    }

 private:
    std::vector<std::string>* m_asked;
};

class DvdOutputWndTest : public StoryboardEditorTest {
 protected:
    void TearDown() override {
        m_output.reset();
        StoryboardEditorTest::TearDown();
    }

    // The page over the editor, its themes from `themeRoot`.
    void CreateOutput(const std::string& themeRoot, std::unique_ptr<IThemeThumbnailSource> thumbnails = nullptr) {
        CreateEditor();
        SDVDOutputContext context;
        context.themeRoot = themeRoot;
        context.documentsFolder = (m_folder / "Documents").string();
        context.thumbnails = std::move(thumbnails);
        context.startRender = [this](CDVDOutputWnd& page) {
            m_rendered.push_back(page.GetTargetPath());
            return 1;
        };
        m_output = std::make_unique<CDVDOutputWnd>(std::move(context));
        m_output->SetEditor(m_editor.get());
        ASSERT_TRUE(m_output->Create(nullptr, WS_POPUP | WS_VISIBLE, nullptr));
        ASSERT_TRUE(PumpUntil([this] { return m_output->GetThemeList() != nullptr; }));
        PumpPending();
    }
    void OutputCommand(UINT id) { m_output->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    void ChooseInCombo(UINT id, int index) {
        CGraphCombo* combo = m_output->GetCombo(id);
        ASSERT_NE(combo, nullptr);
        combo->SetCurSel(index);
        m_output->SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), 0);
    }
    std::vector<std::string> ComboTexts(UINT id) {
        std::vector<std::string> texts;
        CGraphCombo* combo = m_output->GetCombo(id);
        for (int i = 0; combo != nullptr && i < combo->GetCount(); ++i) texts.push_back(combo->GetLBText(i));
        return texts;
    }
    // The preview picture's pixels (empty without one).
    std::vector<BYTE> PreviewPixels() {
        const CImageBuffer* picture = m_output->GetPreviewPicture();
        if (picture == nullptr || picture->GetBits() == nullptr) return {};
        std::int64_t pitch = 0;
        const_cast<CImageBuffer*>(picture)->GetPitch(&pitch);
        LONG width = 0;
        LONG height = 0;
        const_cast<CImageBuffer*>(picture)->GetSize(&width, &height);
        return std::vector<BYTE>(picture->GetBits(), picture->GetBits() + pitch * height);
    }
    CGraphButton* OutputButton(const char* name) { return m_output->GetButton(name); }
    bool OutputEnabled(const char* name) {
        return OutputButton(name) != nullptr && OutputButton(name)->IsWindowEnabled();
    }

    std::unique_ptr<CDVDOutputWnd> m_output;
    // The target paths of the renders started.
    std::vector<std::string> m_rendered;
};

TEST_F(DvdOutputWndTest, WithoutRecordersThePageOpensWritingToAFileWithItsDefaults) {
    m_host->GetProjectSettings()->Type = 4;
    m_host->GetProjectSettings()->TVFormat = 2;
    CreateOutput(CORVALA_THEME_DIR);
    EXPECT_EQ(m_output->GetOutputKind(), CDVDOutputWnd::kWriteToFile);
    EXPECT_FALSE(OutputEnabled("BurnToDisc"));
    EXPECT_FALSE(m_output->GetCombo(CDVDOutputWnd::kDeviceComboId)->IsWindowEnabled());
    EXPECT_TRUE(OutputButton("BurnToHD")->GetCheck());
    EXPECT_TRUE(OutputEnabled("Browse"));
    EXPECT_FALSE(OutputEnabled("CreateMenu"));
    EXPECT_EQ(m_output->GetCreateMenu(), 1);

    EXPECT_EQ(ComboTexts(CDVDOutputWnd::kVideoFormatComboId),
              (std::vector<std::string>{"DVD", "DVD+VR", "DVD-VR", "VCD", "SVCD"}));
    EXPECT_EQ(m_output->GetCombo(CDVDOutputWnd::kVideoFormatComboId)->GetCurSel(), 3);
    EXPECT_EQ(ComboTexts(CDVDOutputWnd::kTvFormatComboId), (std::vector<std::string>{"NTSC", "PAL"}));
    EXPECT_EQ(m_output->GetCombo(CDVDOutputWnd::kTvFormatComboId)->GetCurSel(), 1);
    EXPECT_EQ(m_output->GetVolumeLabel(), "My CD");
    EXPECT_EQ(m_output->GetMenuTitle(), "Brannock");
    EXPECT_EQ(m_output->GetOutputPath(), (m_folder / "Documents" / "untitled.mpg").string());

    // The format combos write the project's settings.
    ChooseInCombo(CDVDOutputWnd::kVideoFormatComboId, 0);
    EXPECT_EQ(m_host->GetProjectSettings()->Type, 1);
    ChooseInCombo(CDVDOutputWnd::kTvFormatComboId, 0);
    EXPECT_EQ(m_host->GetProjectSettings()->TVFormat, 1);
    // Writing to a file never makes a menu.
    EXPECT_EQ(m_output->GetCreateMenu(), 0);
    EXPECT_FALSE(OutputEnabled("CreateMenu"));
}

TEST_F(DvdOutputWndTest, TheShippedThemesFillTheCategoriesAndShowAPreview) {
    CreateOutput(CORVALA_THEME_DIR);
    std::vector<std::string> categories = ComboTexts(CDVDOutputWnd::kThemeComboId);
    std::sort(categories.begin(), categories.end());
    EXPECT_EQ(categories, (std::vector<std::string>{"Birthday", "Festivities", "General"}));
    EXPECT_EQ(m_output->GetCombo(CDVDOutputWnd::kThemeComboId)->GetCurSel(), 0);
    EXPECT_EQ(m_output->GetThemeView()->GetItemCount(), 2);
    EXPECT_EQ(m_output->GetThemeView()->GetSelected(), 0);

    // The page renders the first template's menu page at once and shows it
    // on the next preview tick.
    ASSERT_NE(m_output->GetPreviewPicture(), nullptr);
    EXPECT_TRUE(PumpUntil([this] { return !m_output->IsPreviewDirty(); }));
    // The picture is larger than the control: it shows a shrunken copy.
    EXPECT_NE(m_output->GetPreview()->GetImage(), nullptr);
    const std::vector<BYTE> first = PreviewPixels();

    // A click on the second template selects it and renders its page.
    const RECT second = m_output->GetThemeView()->GetPictureRect(1);
    m_output->GetThemeView()->SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(second.left + 5, second.top + 5));
    EXPECT_EQ(m_output->GetSelectedTheme(), 1);
    EXPECT_EQ(m_output->GetThemeView()->GetSelected(), 1);
    EXPECT_TRUE(m_output->IsPreviewDirty());
    EXPECT_NE(PreviewPixels(), first);

    // Another category starts again at its first template.
    ChooseInCombo(CDVDOutputWnd::kThemeComboId, 1);
    EXPECT_EQ(m_output->GetSelectedTheme(), 0);
    EXPECT_EQ(m_output->GetThemeView()->GetSelected(), 0);
    EXPECT_NE(m_output->GetPreviewPicture(), nullptr);
}

TEST_F(DvdOutputWndTest, EnterOrTheFocusInTheTitleBoxRendersThePreviewWithTheNewTitle) {
    CreateOutput(CORVALA_THEME_DIR);
    const std::vector<BYTE> before = PreviewPixels();
    ASSERT_FALSE(before.empty());
    CGraphEdit* title = m_output->GetEdit(CDVDOutputWnd::kMenuTitleEditId);
    ASSERT_NE(title, nullptr);
    title->SetWindowText("Summer holidays");
    EXPECT_EQ(PreviewPixels(), before);
    title->SendMessage(WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_TRUE(m_output->IsPreviewDirty());
    EXPECT_NE(PreviewPixels(), before);

    // The focus going from the page to the title box renders it too.
    ASSERT_TRUE(PumpUntil([this] { return !m_output->IsPreviewDirty(); }));
    const std::vector<BYTE> entered = PreviewPixels();
    title->SetWindowText("Winter");
    m_output->SendMessage(WM_KILLFOCUS, reinterpret_cast<WPARAM>(title->GetSafeHwnd()), 0);
    EXPECT_TRUE(m_output->IsPreviewDirty());
    EXPECT_NE(PreviewPixels(), entered);
    // Focus going elsewhere does not.
    ASSERT_TRUE(PumpUntil([this] { return !m_output->IsPreviewDirty(); }));
    m_output->SendMessage(WM_KILLFOCUS, 0, 0);
    EXPECT_FALSE(m_output->IsPreviewDirty());
}

TEST_F(DvdOutputWndTest, CategoryNamesAreLookedUpCaseSensitivelyAndDamagedTemplatesShowNothing) {
    const std::filesystem::path root = m_folder / "Theme";
    std::filesystem::create_directories(root / "birthday");
    std::filesystem::create_directories(root / "romantic");
    std::ofstream(root / "romantic" / "broken.qmt") << "not a template";
    CreateOutput(root.string());
    std::vector<std::string> categories = ComboTexts(CDVDOutputWnd::kThemeComboId);
    std::sort(categories.begin(), categories.end());
    // "birthday" is a known name ("Birthday"); "romantic" is not ("Romantic" is).
    EXPECT_EQ(categories, (std::vector<std::string>{"Birthday", "romantic"}));

    int romantic = -1;
    for (int i = 0; i < 2; ++i) {
        if (m_output->GetCombo(CDVDOutputWnd::kThemeComboId)->GetLBText(i) == "romantic") romantic = i;
    }
    ChooseInCombo(CDVDOutputWnd::kThemeComboId, romantic);
    EXPECT_EQ(m_output->GetThemeView()->GetItemCount(), 1);
    EXPECT_EQ(m_output->GetPreviewPicture(), nullptr);
    // The theme notice with a negative index takes the first template.
    m_output->SendMessage(WM_DVDOUT_THEMESELECT, static_cast<WPARAM>(-1), 0);
    EXPECT_EQ(m_output->GetSelectedTheme(), 0);
    EXPECT_EQ(m_output->GetPreviewPicture(), nullptr);
}

TEST_F(DvdOutputWndTest, BackCancelAndOutputGoThroughTheEditorsHost) {
    CreateOutput(CORVALA_THEME_DIR);
    m_host->log.clear();
    OutputCommand(CDVDOutputWnd::kBackCommand);
    EXPECT_EQ(m_host->log, (std::vector<std::string>{"pop"}));

    // Output renders into the file; the render's end tells the user.
    m_boxes.clear();
    OutputCommand(CDVDOutputWnd::kOutputCommand);
    EXPECT_EQ(m_rendered, (std::vector<std::string>{(m_folder / "Documents" / "untitled.mpg").string()}));
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_TRUE(m_output->IsBusy());
    m_output->SendMessage(WM_PLAYER_NOTIFY, 1, 1);
    EXPECT_EQ(m_boxes, (std::vector<std::string>{LoadResString(13169)}));
    EXPECT_FALSE(m_output->IsBusy());

    m_host->log.clear();
    OutputCommand(CDVDOutputWnd::kCancelCommand);
    EXPECT_EQ(m_host->log, (std::vector<std::string>{"close", "clear", "end"}));
}

TEST_F(DvdOutputWndTest, TheThemeListSelectsOnKeysAndHandsTabToTheFocusRing) {
    CreateOutput(CORVALA_THEME_DIR);
    CThemeListView* view = m_output->GetThemeView();
    ASSERT_EQ(view->GetItemCount(), 2);
    struct KeyCase {
        UINT key;
        int selected;
    };
    const KeyCase cases[] = {{VK_RIGHT, 1}, {VK_RIGHT, 1}, {VK_HOME, 0}, {VK_END, 1}, {VK_LEFT, 0}, {'A', 0}};
    for (const KeyCase& item : cases) {
        view->SendMessage(WM_KEYDOWN, item.key, 0);
        EXPECT_EQ(view->GetSelected(), item.selected) << item.key;
        EXPECT_EQ(m_output->GetSelectedTheme(), item.selected) << item.key;
        EXPECT_TRUE(m_output->IsPreviewDirty()) << item.key;
        ASSERT_TRUE(PumpUntil([this] { return !m_output->IsPreviewDirty(); }));
    }

    // Tab is no selection: the focus ring's owner gets it instead.
    std::vector<std::pair<WPARAM, LPARAM>> rings;
    struct RingOwner : CWindow {
        std::vector<std::pair<WPARAM, LPARAM>>* rings = nullptr;
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
            if (message == WM_FOCUS_RING) rings->emplace_back(wParam, lParam);
            return CWindow::WindowProc(message, wParam, lParam);
        }
    } ring;
    ring.rings = &rings;
    ASSERT_TRUE(ring.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
    CGraphFocusManager& focus = GetGraphFocusManager();
    const HWND previous = focus.GetOwnerWindow();
    focus.SetOwnerWindow(ring.GetSafeHwnd());
    view->SendMessage(WM_KEYDOWN, VK_TAB, 0);
    focus.SetOwnerWindow(previous);
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_EQ(rings[0].first, CThemeListView::kFocusRingCode);
    EXPECT_EQ(rings[0].second, reinterpret_cast<LPARAM>(view));
    EXPECT_FALSE(m_output->IsPreviewDirty());
}

TEST_F(DvdOutputWndTest, EveryPaintOfTheThemeListAsksForEachTemplatesThumbnail) {
    std::vector<std::string> asked;
    CreateOutput(CORVALA_THEME_DIR, std::make_unique<RecordingThumbnails>(&asked));
    const CMenuThemeList* themes = m_output->GetThemeList();
    ASSERT_NE(themes, nullptr);
    std::vector<std::string> paths(2);
    ASSERT_TRUE(themes->GetTemplatePath(0, &paths[0]));
    ASSERT_TRUE(themes->GetTemplatePath(1, &paths[1]));
    asked.clear();
    m_output->GetThemeView()->Invalidate(TRUE);
    ASSERT_TRUE(PumpUntil([&asked] { return asked.size() >= 2; }));
    EXPECT_EQ(std::vector<std::string>(asked.begin(), asked.begin() + 2), paths);
    asked.clear();
    m_output->GetThemeView()->Invalidate(TRUE);
    ASSERT_TRUE(PumpUntil([&asked] { return asked.size() >= 2; }));
    EXPECT_EQ(std::vector<std::string>(asked.begin(), asked.begin() + 2), paths);
}

TEST(DvdOutputPathTest, PathsAreNormalisedAndSizesEstimatedByFormat) {
    struct PathCase {
        const char* in;
        const char* out;
    };
    const PathCase paths[] = {
        {"/home/me//movies\\\\holiday", "/home/me/movies/holiday.mpg"},
        {"/home/me/movie.MPEG", "/home/me/movie.MPEG"},
        {"/home/me/movie.mpg", "/home/me/movie.mpg"},
        {"/home/me/movie.avi", "/home/me/movie.avi.mpg"},
        {"/home/me.d/movie", "/home/me.d/movie.mpg"},
    };
    for (const PathCase& item : paths) EXPECT_EQ(CDVDOutputWnd::NormaliseOutputPath(item.in), item.out) << item.in;
    // A long path is kept whole: the extension goes at its end.
    const std::string longPath = "/" + std::string(300, 'a');
    EXPECT_EQ(CDVDOutputWnd::NormaliseOutputPath(longPath), longPath + ".mpg");

    EXPECT_DOUBLE_EQ(CDVDOutputWnd::EstimateMegabytes(4, 1920 * 1000), 316.875);
    EXPECT_DOUBLE_EQ(CDVDOutputWnd::EstimateMegabytes(1, 1024 * 1000 + 999), 470.0);
    EXPECT_DOUBLE_EQ(CDVDOutputWnd::EstimateMegabytes(5, 1024 * 1000), 323.0);
    EXPECT_DOUBLE_EQ(CDVDOutputWnd::EstimateMegabytes(0, 1024 * 1000), 0.0);
}

TEST_F(DvdOutputWndTest, OutputChecksTheFolderTheSpaceAndAnExistingFileBeforeWriting) {
    std::int64_t freeMegabytes = 316;
    CreateEditor();
    m_host->GetProjectSettings()->Type = 4;
    auto picture = std::make_unique<CPictureClip>((m_folder / "long.jpg").string());
    picture->duration = 1920 * 1000;
    Project().InsertClip(std::move(picture), 0);
    SDVDOutputContext context;
    context.themeRoot = CORVALA_THEME_DIR;
    context.documentsFolder = (m_folder / "Documents").string();
    context.freeSpace = [&freeMegabytes](const std::string&) { return freeMegabytes << 20; };
    std::vector<std::string> written;
    context.startRender = [&written](CDVDOutputWnd& page) {
        written.push_back(page.GetTargetPath());
        return 1;
    };
    m_output = std::make_unique<CDVDOutputWnd>(std::move(context));
    m_output->SetEditor(m_editor.get());
    ASSERT_TRUE(m_output->Create(nullptr, WS_POPUP | WS_VISIBLE, nullptr));
    CGraphEdit* file = m_output->GetEdit(CDVDOutputWnd::kFileEditId);

    // 1,920 s of VCD need 317 MB.
    m_boxes.clear();
    OutputCommand(CDVDOutputWnd::kOutputCommand);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], LoadResString(12778));
    EXPECT_FALSE(m_output->IsBusy());
    freeMegabytes = 317;
    file->SetWindowText((m_folder / "Documents" / "new" / "movie").string());
    OutputCommand(CDVDOutputWnd::kOutputCommand);
    EXPECT_EQ(written, (std::vector<std::string>{(m_folder / "Documents" / "new" / "movie.mpg").string()}));
    EXPECT_TRUE(std::filesystem::is_directory(m_folder / "Documents" / "new"));
    // While busy a second Output does nothing.
    EXPECT_TRUE(m_output->IsBusy());
    OutputCommand(CDVDOutputWnd::kOutputCommand);
    EXPECT_EQ(written.size(), 1u);
    m_output->SetBusy(false);

    // A folder that cannot be made.
    std::ofstream(m_folder / "plain") << "x";
    file->SetWindowText((m_folder / "plain" / "movie.mpg").string());
    m_boxes.clear();
    OutputCommand(CDVDOutputWnd::kOutputCommand);
    EXPECT_EQ(m_boxes, (std::vector<std::string>{LoadResString(13166)}));
    EXPECT_FALSE(m_output->IsBusy());

    // An existing file: asked first; Cancel keeps it.
    const std::string existing = (m_folder / "long.jpg").string() + ".mpg";
    std::ofstream(existing) << "old";
    file->SetWindowText(existing);
    m_boxes.clear();
    m_boxAnswer = IDCANCEL;
    OutputCommand(CDVDOutputWnd::kOutputCommand);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(m_boxes[0].find("already exists"), std::string::npos);
    EXPECT_EQ(written.size(), 1u);
    EXPECT_FALSE(m_output->IsBusy());
    m_boxAnswer = IDOK;
    OutputCommand(CDVDOutputWnd::kOutputCommand);
    EXPECT_EQ(written.size(), 2u);
    m_output->SetBusy(false);

    // The file is one of the movie's videos: refused.
    auto video = std::make_unique<CPictureClip>(existing);
    video->kind = kKindVideoClip;
    video->duration = 1000;
    Project().InsertClip(std::move(video), 1);
    m_boxes.clear();
    OutputCommand(CDVDOutputWnd::kOutputCommand);
    ASSERT_EQ(m_boxes.size(), 2u);
    EXPECT_NE(m_boxes[1].find("is already in use"), std::string::npos);
    EXPECT_EQ(written.size(), 2u);
    EXPECT_FALSE(m_output->IsBusy());
}

TEST_F(DvdOutputWndTest, TheThemeListScrollsToRowsPastItsHeight) {
    // One category of many copies of a shipped template.
    CMenuThemeList shipped;
    shipped.ScanFolders(CORVALA_THEME_DIR);
    std::string folder;
    ASSERT_TRUE(shipped.GetFolderName(0, &folder));
    shipped.ScanTemplates(folder);
    std::string source;
    ASSERT_TRUE(shipped.GetTemplatePath(0, &source));
    const std::filesystem::path root = m_folder / "ManyThemes";
    std::filesystem::create_directories(root / "many");
    for (int i = 0; i < 40; ++i) {
        std::filesystem::copy_file(source, root / "many" / ("t" + std::to_string(100 + i) + ".qmt"));
    }
    CreateOutput(root.string());
    CThemeListView* view = m_output->GetThemeView();
    ASSERT_EQ(view->GetItemCount(), 40);
    RECT client{};
    view->GetClientRect(&client);
    ASSERT_GT(view->GetContentHeight(), client.bottom);
    EXPECT_TRUE(view->GetScrollBars().IsShown(SB_VERT));
    EXPECT_EQ(view->GetScrollTop(), 0);

    const RECT before = view->GetItemRect(view->GetColumnCount());
    view->SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(view->GetScrollTop(), CThemeListView::kCellHeight);
    EXPECT_EQ(view->GetItemRect(view->GetColumnCount()).top, before.top - CThemeListView::kCellHeight);
    // A click lands on the item drawn under it.
    const RECT second = view->GetItemRect(view->GetColumnCount());
    view->SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(second.left + 5, second.top + 5));
    EXPECT_EQ(m_output->GetSelectedTheme(), view->GetColumnCount());

    // The bottom keeps the last row in view; the top goes back.
    view->SendMessage(WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(view->GetScrollTop(), view->GetContentHeight() - client.bottom);
    view->SendMessage(WM_VSCROLL, SB_PAGEDOWN, 0);
    EXPECT_EQ(view->GetScrollTop(), view->GetContentHeight() - client.bottom);
    view->SendMessage(WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(view->GetScrollTop(), 0);
    // A key that moves the selection past the bottom brings its row in view.
    view->SendMessage(WM_KEYDOWN, VK_END, 0);
    const RECT last = view->GetItemRect(39);
    EXPECT_LE(last.bottom, client.bottom);
    EXPECT_GE(last.top, 0);
    // Another category starts at the top again.
    view->Refill();
    EXPECT_EQ(view->GetScrollTop(), 0);
}

// Without a folder from the program the page proposes the default output
// folder: the documents folder xdg-user-dirs names, made when missing.
TEST_F(DvdOutputWndTest, WithoutAFolderTheFileGoesToTheUserDirsDocumentsFolder) {
    const corvala::testing::CUserDirs dirs("XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    const std::filesystem::path home = corvala::testing::CUserDirs::Home();
    std::filesystem::remove_all(home / "Papers");
    CreateEditor();
    SDVDOutputContext context;
    context.themeRoot = CORVALA_THEME_DIR;
    m_output = std::make_unique<CDVDOutputWnd>(std::move(context));
    m_output->SetEditor(m_editor.get());
    ASSERT_TRUE(m_output->Create(nullptr, WS_POPUP | WS_VISIBLE, nullptr));
    EXPECT_EQ(m_output->GetOutputPath(), (home / "Papers" / "untitled.mpg").string());
    EXPECT_TRUE(std::filesystem::is_directory(home / "Papers"));
}


namespace {

// Makes a file with ffmpeg; false when it could not.
bool MakeWithFfmpeg(const std::string& arguments, const std::filesystem::path& file) {
    const std::string command = "ffmpeg -v error -y " + arguments + " '" + file.string() + "'";
    return std::system(command.c_str()) == 0 && std::filesystem::exists(file);
}

// Pixels of a 720 x 480 menu page, each true or false.
using PageMask = std::vector<bool>;

bool Near(const BYTE* p, std::uint32_t rgb, int tolerance) {
    return std::abs(p[2] - static_cast<int>(rgb >> 16 & 0xFF)) <= tolerance &&
           std::abs(p[1] - static_cast<int>(rgb >> 8 & 0xFF)) <= tolerance &&
           std::abs(p[0] - static_cast<int>(rgb & 0xFF)) <= tolerance;
}

bool Differ(const BYTE* p, const BYTE* q) {
    return std::abs(p[0] - q[0]) > 40 || std::abs(p[1] - q[1]) > 40 || std::abs(p[2] - q[2]) > 40;
}

const BYTE* PixelAt(const CImageBuffer& picture, std::size_t index) {
    const int x = static_cast<int>(index % 720), y = static_cast<int>(index / 720);
    return picture.GetBits() + y * picture.GetPitch() + x * 4;
}

// Where a page shows a colour.
PageMask MaskNear(const CImageBuffer& page, std::uint32_t rgb) {
    PageMask mask(720 * 480);
    for (std::size_t i = 0; i < mask.size(); ++i) mask[i] = Near(PixelAt(page, i), rgb, 40);
    return mask;
}

// Where two pages differ.
PageMask MaskDiffering(const CImageBuffer& a, const CImageBuffer& b) {
    PageMask mask(720 * 480);
    for (std::size_t i = 0; i < mask.size(); ++i) mask[i] = Differ(PixelAt(a, i), PixelAt(b, i));
    return mask;
}

// The share of the mask's pixels where a page shows a colour / matches another page.
double ShareNear(const CImageBuffer& page, const PageMask& mask, std::uint32_t rgb) {
    int in = 0, all = 0;
    for (std::size_t i = 0; i < mask.size(); ++i) {
        if (!mask[i]) continue;
        ++all;
        in += Near(PixelAt(page, i), rgb, 40);
    }
    return all > 0 ? static_cast<double>(in) / all : 0;
}
double ShareMatching(const CImageBuffer& page, const CImageBuffer& other, const PageMask& mask) {
    int in = 0, all = 0;
    for (std::size_t i = 0; i < mask.size(); ++i) {
        if (!mask[i]) continue;
        ++all;
        in += !Differ(PixelAt(page, i), PixelAt(other, i));
    }
    return all > 0 ? static_cast<double>(in) / all : 0;
}
int Count(const PageMask& mask) { return static_cast<int>(std::count(mask.begin(), mask.end(), true)); }

std::unique_ptr<CImageBuffer> CopyOf(const CImageBuffer& picture) {
    auto copy = std::make_unique<CImageBuffer>(picture.GetWidth(), picture.GetHeight(), picture.GetBitsPerPixel());
    for (int y = 0; y < picture.GetHeight(); ++y) {
        std::memcpy(copy->GetBits() + y * copy->GetPitch(), picture.GetBits() + y * picture.GetPitch(),
                    static_cast<std::size_t>(std::min(copy->GetPitch(), picture.GetPitch())));
    }
    return copy;
}

// A page of the template through the menu renderer: the preview form
// (scenes 0) or the first page of `scenes`, scene k in colours[k] (none:
// the template's pictures).
std::unique_ptr<CImageBuffer> RenderTemplatePage(const std::string& path, const std::string& title, int scenes,
                                                 const std::vector<std::uint32_t>& colours) {
    CQuolder quolder;
    if (!quolder.fnInitialize(path.c_str(), scenes)) return nullptr;
    quolder.fnSetTitleText(title.c_str());
    quolder.fnSetSceneText(nullptr);
    quolder.fnSetScenePictureSource([&colours](int scene, int width, int height, unsigned char* pixels) {
        if (scene >= static_cast<int>(colours.size())) return false;
        for (int i = 0; i < width * height; ++i) {
            pixels[i * 4] = static_cast<unsigned char>(colours[static_cast<std::size_t>(scene)]);
            pixels[i * 4 + 1] = static_cast<unsigned char>(colours[static_cast<std::size_t>(scene)] >> 8);
            pixels[i * 4 + 2] = static_cast<unsigned char>(colours[static_cast<std::size_t>(scene)] >> 16);
        }
        return true;
    });
    BITMAPINFOHEADER* dib = nullptr;
    const bool made = scenes == 0 ? quolder.fnRenderMenuPage(&dib, 0) : quolder.fnRenderScenePage(&dib, 0);
    return made ? CopyPackedDibTopDown(dib) : nullptr;
}

}  // namespace

// The preview of a movie of two chapters (a run of two pictures, then a
// video) on the shipped theme of six slots shows the menu's first page as
// the disc will: two slots, the first with the run's first picture, the
// second with the video's first frame through the frame decoder, the other
// four slots not there, neither "99/99" nor Previous and Next; a movie of
// eight chapters fills two pages, the first numbered.
TEST_F(DvdOutputWndTest, ThePreviewShowsTheMoviesChaptersWithTheirPictures) {
    ASSERT_GE(EnsureInprocServerRegistered(CORVALA_AUTHORING_SERVER, CLSID_LFrameDecoder), 0);
    const std::filesystem::path red = m_folder / "red.png";
    const std::filesystem::path white = m_folder / "white.png";
    const std::filesystem::path video = m_folder / "blue.mpg";
    ASSERT_TRUE(MakeWithFfmpeg("-f lavfi -i color=c=red:s=320x240 -frames:v 1", red));
    ASSERT_TRUE(MakeWithFfmpeg("-f lavfi -i color=c=white:s=320x240 -frames:v 1", white));
    ASSERT_TRUE(MakeWithFfmpeg("-f lavfi -i color=c=blue:s=720x480:r=25 -t 2 -c:v mpeg2video -q:v 2 -f mpeg", video));
    CStoryProject& project = m_host->GetStoryProject();
    for (const auto& file : {red, white}) {
        auto picture = std::make_unique<CPictureClip>(file.string());
        picture->duration = 3000;
        project.InsertClip(std::move(picture), project.GetClipCount());
    }
    auto clip = std::make_unique<CVideoClip>(video.string(), 0, 2000);
    ASSERT_TRUE(clip->IsValid());
    project.InsertClip(std::move(clip), project.GetClipCount());

    CreateOutput(CORVALA_THEME_DIR);
    EXPECT_EQ(m_output->GetPreviewChapterCount(), 2);
    EXPECT_EQ(m_output->GetPreviewPageCount(), 1);
    ASSERT_NE(m_output->GetPreviewPicture(), nullptr);
    const std::unique_ptr<CImageBuffer> shown = CopyOf(*m_output->GetPreviewPicture());
    ASSERT_EQ(shown->GetWidth(), 720);
    ASSERT_EQ(shown->GetHeight(), 480);

    // The template's six slots, each found by a colour of its own; its
    // preview form (every slot with the template's picture, "99/99",
    // Previous and Next); its single page of six scenes (neither).
    std::string path;
    ASSERT_TRUE(m_output->GetThemeList()->GetTemplatePath(m_output->GetSelectedTheme(), &path));
    const std::string title = m_output->GetMenuTitle();
    const std::vector<std::uint32_t> marks = {0x00FF00, 0xFF00FF, 0x00FFFF, 0xFFFF00, 0x808000, 0x008080};
    const std::unique_ptr<CImageBuffer> marked = RenderTemplatePage(path, title, 6, marks);
    const std::unique_ptr<CImageBuffer> previewForm = RenderTemplatePage(path, title, 0, {});
    const std::unique_ptr<CImageBuffer> sixScenes = RenderTemplatePage(path, title, 6, {});
    ASSERT_TRUE(marked && previewForm && sixScenes);
    std::vector<PageMask> slotMasks;
    for (std::uint32_t mark : marks) {
        slotMasks.push_back(MaskNear(*marked, mark));
        ASSERT_GT(Count(slotMasks.back()), 2000);
    }
    EXPECT_GT(ShareNear(*shown, slotMasks[0], 0xFF0000), 0.9);
    EXPECT_GT(ShareNear(*shown, slotMasks[1], 0x0000FF), 0.9);
    for (std::size_t k = 2; k < slotMasks.size(); ++k) {
        EXPECT_LT(ShareMatching(*shown, *previewForm, slotMasks[k]), 0.5) << "slot " << k + 1;
    }
    const PageMask navigation = MaskDiffering(*previewForm, *sixScenes);
    ASSERT_GT(Count(navigation), 100);
    EXPECT_GT(ShareMatching(*shown, *sixScenes, navigation), 0.9);

    // Eight chapters: two pages; the first numbered, with Next.
    for (int i = 0; i < 6; ++i) project.InsertClip(std::make_unique<CVideoClip>(video.string(), 0, 2000), project.GetClipCount());
    m_output->RebuildMenuPreview();
    EXPECT_EQ(m_output->GetPreviewChapterCount(), 8);
    EXPECT_EQ(m_output->GetPreviewPageCount(), 2);
    ASSERT_NE(m_output->GetPreviewPicture(), nullptr);
    const CImageBuffer& eight = *m_output->GetPreviewPicture();
    for (std::size_t k = 1; k < slotMasks.size(); ++k) {
        EXPECT_GT(ShareNear(eight, slotMasks[k], 0x0000FF), 0.9) << "slot " << k + 1;
    }
    const std::unique_ptr<CImageBuffer> firstOfTwo = RenderTemplatePage(path, title, 7, {});
    ASSERT_NE(firstOfTwo, nullptr);
    const PageMask numbered = MaskDiffering(*firstOfTwo, *sixScenes);
    ASSERT_GT(Count(numbered), 50);
    EXPECT_GT(ShareMatching(eight, *firstOfTwo, numbered), 0.9);
}

// A chapter that opens with a photo taken with the camera turned (Exif
// Orientation 6) shows the photo upright in the menu preview, fitted into
// the 4:3 frame with black bands beside it, as the movie shows it.
TEST(DvdChapterPictures, ATurnedPhotoShowsUpright) {
    const std::filesystem::path folder = corvala::testing::MakeTempDir("turned_chapter");
    corvala::testing::CExifJpegSpec spec;
    spec.width = 320;
    spec.height = 240;
    spec.quadrants = true;
    spec.orientation = 6;
    const std::string path = (folder / "turned.jpg").string();
    ASSERT_TRUE(corvala::testing::WriteExifJpeg(path, spec));
    CStoryProject project;
    auto picture = std::make_unique<CPictureClip>(path);
    picture->duration = 3000;
    project.InsertClip(std::move(picture), 0);
    CDvdChapterPictures pictures;
    ASSERT_EQ(pictures.Update(project), 1);
    CImageBuffer drawn(160, 120, 32);
    ASSERT_EQ(drawn.GetPitch(), 160 * 4);
    ASSERT_TRUE(pictures.Draw(0, 160, 120, drawn.GetBits()));
    // 240 x 320 fitted into 160 x 120: 90 x 120 in the middle.
    EXPECT_EQ(corvala::testing::SeenQuadrants(drawn, RECT{35, 0, 125, 120}), (std::array<int, 4>{2, 0, 3, 1}));
    for (const int x : {10, 150}) {
        const BYTE* band = drawn.GetBits() + 60 * drawn.GetPitch() + x * 4;
        EXPECT_LT(band[0] + band[1] + band[2], 30) << x;
    }
}

namespace {

// Pixels of two images of one size that differ by more than `tolerance`
// in a channel.
int DifferingPixels(const QImage& a, const QImage& b, int tolerance) {
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            differing += std::abs(p.red() - q.red()) > tolerance || std::abs(p.green() - q.green()) > tolerance ||
                         std::abs(p.blue() - q.blue()) > tolerance;
        }
    }
    return differing;
}

}  // namespace

// The page as the program shows it, larger than designed (1280 x 760): the
// labels of the left band and of the right margin (which moves right with
// its boxes) stand in their places as text on the panel, the buttons carry
// their captions ("Write to a disc", "Create Menu", "Write to a file",
// Back, Output, Cancel), the boxes their texts, and the preview the first
// menu page of a movie of two chapters (a run of two pictures, a text
// card). The whole page is compared with the reviewed picture
// tests/fixtures/dvd_output_page.png (CORVALA_WRITE_GOLDEN=1 writes it
// anew); a control drawn over another or cut off fails.
TEST_F(DvdOutputWndTest, ThePageShowsItsLabelsCaptionsAndPreviewAtItsRealSize) {
    SetGraphToolTipControl(nullptr, &LoadResStringInto);
    struct CaptionLoaderReset {
        ~CaptionLoaderReset() { SetGraphToolTipControl(nullptr, {}); }
    } reset;
    const std::filesystem::path red = m_folder / "red.png";
    const std::filesystem::path white = m_folder / "white.png";
    ASSERT_TRUE(MakeWithFfmpeg("-f lavfi -i color=c=red:s=320x240 -frames:v 1", red));
    ASSERT_TRUE(MakeWithFfmpeg("-f lavfi -i color=c=white:s=320x240 -frames:v 1", white));
    CStoryProject& project = m_host->GetStoryProject();
    for (const auto& file : {red, white}) {
        auto picture = std::make_unique<CPictureClip>(file.string());
        picture->duration = 3000;
        project.InsertClip(std::move(picture), project.GetClipCount());
    }
    auto card = std::make_unique<CTextClip>();
    card->duration = 3000;
    project.InsertClip(std::move(card), project.GetClipCount());
    std::vector<std::string> asked;
    CreateOutput(CORVALA_THEME_DIR, std::make_unique<RecordingThumbnails>(&asked));
    EXPECT_EQ(m_output->GetPreviewChapterCount(), 2);
    m_output->GetEdit(CDVDOutputWnd::kFileEditId)->SetText("/home/user/Videos/untitled.mpg");

    constexpr int kWidth = 1280, kHeight = 760;
    m_output->MoveWindow(0, 0, kWidth, kHeight, TRUE);
    PumpPending();
    ASSERT_TRUE(PumpUntil([this] { return !m_output->IsPreviewDirty(); }));
    PumpPending();
    const QImage page = m_output->GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(page.size(), QSize(kWidth, kHeight));

    // Each label's text on the panel where its group put it; each button's caption.
    const SDvdOutputPageShown read = ReadDvdOutputPage(*m_output, page);
    EXPECT_EQ(read.labels, SDvdOutputPageShown::kLabels);
    EXPECT_EQ(read.captions, SDvdOutputPageShown::kCaptions);
    EXPECT_EQ(read.missing, std::vector<std::string>{});
    // Back keeps to the bottom, and so do Output and Cancel.
    for (const char* name : {"Back", "Output", "Cancel"}) {
        RECT rect{};
        m_output->GetButton(name)->GetWindowRect(&rect);
        m_output->ScreenToClient(&rect);
        EXPECT_EQ(rect.bottom, kHeight - 6) << name;
    }

    const std::string golden = std::string(CORVALA_FIXTURE_DIR) + "/dvd_output_page.png";
    if (std::getenv("CORVALA_WRITE_GOLDEN") != nullptr) {
        ASSERT_TRUE(page.save(QString::fromStdString(golden)));
    }
    QImage reviewed(QString::fromStdString(golden));
    ASSERT_FALSE(reviewed.isNull()) << golden;
    reviewed = reviewed.convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(reviewed.size(), page.size());
    // A few pixels of text may fall otherwise; a control out of place moves thousands.
    const int differing = DifferingPixels(page, reviewed, 48);
    if (differing > kWidth * kHeight / 1000) {
        // Kept past the run (the test's folders go) for a look.
        const std::string shown = (std::filesystem::current_path() / "dvd_output_page.shown.png").string();
        page.save(QString::fromStdString(shown));
        ADD_FAILURE() << differing << " pixels differ from " << golden << "; the page as shown: " << shown;
    }
}
