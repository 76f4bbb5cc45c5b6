/*
 * Builds and runs the movie editor page: a preview panel, a strip view and five tab pages are
 * created as children on the skin's rectangles, and the skin buttons' commands are routed to them.
 * The project is fetched from the host where it is needed, so the window itself keeps child
 * windows and layout numbers. Creation makes the preview first, then the strip, which is given the
 * preview, then the tabs. Music edits wait in the music tab until ApplyPendingMusic hands the
 * checked list to the strip; the preview panel, the project's save and the export each get a
 * callback to it.
 */
#include "storyboard/editor/storyboard_wnd.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include "imaging/core/my_error.h"
#include "imaging/display/font_text.h"
#include "imaging/model/image_buffer.h"
#include "platform/win/trace_file.h"
#include "platform/ui/dialogs/standard_dialogs.h"
#include "platform/ui/gdi/dc.h"
#include "platform/win/message_box.h"
#include "playback/effects/clip_effect.h"
#include "playback/engine/transition_clip.h"
#include "resources/strings/string_table.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/graph_element.h"
#include "skin/pages/skin_resources.h"
#include "storyboard/editor/story_strip_view.h"
#include "storyboard/editor/storyboard_host.h"
#include "storyboard/model/project_settings.h"
#include "storyboard/model/story_project.h"
#include "storyboard/preview/story_preview_panel.h"
#include "storyboard/render/export_tofile_dlg.h"

namespace {

// The rows' storage is static, so it outlives this call and the constructor that passes the
// pointer to the base class.
const GraphControlRow* StoryboardWndTable() {
    static std::vector<GraphControlRow> table;
    using W = CStoryboardWnd;
    // The names are looked up again as strings further down, by FindGroup, FindRect, GetButton and
    // RegisterFocus, so a renamed row must be renamed there too. The command ids come back through
    // OnCommand.
    return MakeGraphControlTable(table, {
        {"Top", 3, 0, 0, 0, 0, 0},
        {"TitleArea", 3, 0, 0, 0, 0, 0},
        {"Rect_Title", 4, 0, 0, 0, 0, 0},
        {"LeftMargin", 3, 0, 0, 0, 0, 0},
        {"Split", 3, 0, 0, 0, 0, 0},
        {"TabArea", 3, 0, 0, 0, 0, 0},
        {"Project", 0, W::kProjectTabCommand, 12189, 0, 0, 0},
        {"BkMusic", 0, W::kMusicTabCommand, 12190, 0, 0, 0},
        {"Transition", 0, W::kTransitionTabCommand, 12191, 0, 0, 0},
        {"Effect", 0, W::kEffectTabCommand, 12192, 0, 0, 0},
        {"Title", 0, W::kTitleTabCommand, 12193, 0, 0, 0},
        {"RightMargin", 3, 0, 0, 0, 0, 0},
        {"StoryboardTop", 3, 0, 0, 0, 0, 0},
        {"Delete", 0, W::kDeleteCommand, 12194, 0, 0, 0},
        {"Copy", 0, W::kCopyCommand, 12195, 0, 0, 0},
        {"Paste", 0, W::kPasteCommand, 12196, 0, 0, 0},
        {"SaveProject", 0, W::kSaveProjectCommand, 12198, 0, 0, 0},
        {"ExportFile", 0, W::kExportFileCommand, 12197, 0, 0, 0},
        {"Storyboard", 3, 0, 0, 0, 0, 0},
        {"Rect_Story", 4, 0, 0, 0, 0, 0},
        {"Back", 0, W::kBackCommand, 0, 12451, -1, -1},
        {"Next", 0, W::kNextCommand, 0, 12452, -1, -1},
        {"Cancel", 0, W::kCancelCommand, 0, 12200, -1, -1},
        {"TabSettingRect", 4, 0, 0, 0, 0, 0},
    });
}

// The tab buttons by tab index.
constexpr const char* kStoryTabButtons[CStoryTabFactory::kTabCount] = {"Project", "BkMusic", "Transition", "Effect",
                                                                       "Title"};
// The order the tab pages are made in.
constexpr int kStoryTabCreationOrder[CStoryTabFactory::kTabCount] = {1, 2, 3, 4, 0};
// The task buttons' caption: the task area's bold caption font and colour.
constexpr COLORREF kStoryTaskCaptionColour = RGB(70, 84, 147);
// The longest path the project file may have.
constexpr std::size_t kStoryMaxProjectPath = 259;

// Returns the -1 that OnCreate hands on, so a failed step can write its trace and leave in one
// statement.
int StoryboardCreationFails(const char* element) {
    WriteTrace(0, "The storyboard editor cannot be made: the skin has no \"%s\"\n", element);
    return -1;
}

// The text may hold at most two %s conversions and no others; one with a single %s ignores `b`.
// The buffer takes the lengths of the format and both arguments plus 16: a format of 20 with
// arguments of 30 and 10 gets 76 bytes, and the finished text needs 57 with its end mark.
std::string FormatStoryText(UINT id, const std::string& a, const std::string& b = {}) {
    const std::string format = LoadResString(id);
    std::vector<char> text(format.size() + a.size() + b.size() + 16);
    std::snprintf(text.data(), text.size(), format.c_str(), a.c_str(), b.c_str());
    return text.data();
}

}  // namespace

// Only the title font is made here; the child windows follow in OnCreate. The host and the factory
// are kept as references, so both must outlive the window.
CStoryboardWnd::CStoryboardWnd(IStoryboardHost& host, const CStoryTabFactory* tabs)
    : CGraphWnd(kSection, StoryboardWndTable()),
      m_host(host),
      m_tabFactory(tabs != nullptr ? *tabs : GetStoryTabFactory()) {
    LOGFONT font{};
    InitLogFont(&font, kTitleFontHeight, kTitleFontWeight, 1, 0, 0, 6, 0, "Tahoma");
    m_titleFont = CFont::CreateFontIndirect(font);
}

// The children are taken down by hand because the members' own order is wrong for them: destroyed
// in reverse of their declaration, the tabs would go before the strip. The preview goes last of
// the three, since the strip was given a plain pointer to it.
CStoryboardWnd::~CStoryboardWnd() {
    StopPreview();
    // The strip view goes first: its destruction empties the collection and
    // writes the settings while the tabs still exist.
    if (m_strip && m_strip->GetSafeHwnd() != nullptr) m_strip->DestroyWindow();
    m_strip.reset();
    for (auto& tab : m_tabs) {
        // A page whose creation failed is still kept in m_tabs, so the window handle is tested as
        // well as the pointer.
        if (tab && tab->Page().GetSafeHwnd() != nullptr) tab->Page().DestroyWindow();
        tab.reset();
    }
    if (m_preview && m_preview->GetSafeHwnd() != nullptr) m_preview->DestroyWindow();
    m_preview.reset();
    // Called here and not left to the base destructor: by then virtual calls no longer reach this
    // class's OnDestroy, which takes back the project's callbacks that hold `this`.
    DestroyWindow();
}

// Null both when the skin has no such button and when the element found is not a CGraphButton, so
// callers test the result.
CGraphButton* CStoryboardWnd::GetButton(const char* name) const {
    return dynamic_cast<CGraphButton*>(GetLayout().FindButton(name));
}

// Null for an index out of range and for a tab not made yet. The second case occurs while OnCreate
// is still filling the array.
IStoryTabPage* CStoryboardWnd::GetTab(int index) const {
    if (index < 0 || index >= CStoryTabFactory::kTabCount) return nullptr;
    return m_tabs[static_cast<std::size_t>(index)].get();
}

// ---- creation ------------------------------------------------------------------------------------------

int CStoryboardWnd::OnCreate(const CREATESTRUCT& create) {
    if (CGraphWnd::OnCreate(create) < 0) return -1;
    CGraphLayout& layout = GetLayout();
    CGraphGroup* top = layout.FindGroup("StoryboardTop");
    if (top == nullptr) return StoryboardCreationFails("StoryboardTop");
    CGraphGroup* split = layout.FindGroup("Split");
    if (split == nullptr) return StoryboardCreationFails("Split");
    top->SetAnchor(kStoryboardTopAnchor);
    split->SetAnchor(kSplitAnchor);

    m_background = LoadSkinImage("video_background");

    // The panel shares this page's package; its design rectangle is in
    // package coordinates, this page's elements start at the origin.
    m_preview = std::make_unique<CStoryPreviewPanel>(layout.GetPackage(), m_host.MakePreviewPlayerFactory());
    // The panel belongs to this window and is destroyed in its destructor, so the captured `this`
    // lasts as long as the panel can call back.
    m_preview->SetApplyPendingMusic([this] { ApplyPendingMusic(); });
    const RECT design = GetDesignRect();
    m_previewRect = m_preview->GetDesignRect();
    // Moves the rectangle to this page's origin without changing its size: with the page at left
    // 100, a panel from 130 to 430 lands at 30 to 330. OnSize later adds the window's growth to
    // this stored design rectangle.
    m_previewRect.left -= design.left;
    m_previewRect.right -= design.left;
    m_previewRect.top -= design.top;
    m_previewRect.bottom -= design.top;
    if (!m_preview->Create(this, WS_CHILD | WS_VISIBLE, &m_previewRect)) return StoryboardCreationFails("CreateDVD");
    m_host.PreparePreview(*m_preview);

    RECT story{};
    if (!layout.FindRect("Rect_Story", &story)) {
        WriteTrace(0, "The storyboard editor cannot be made: the skin has no \"Rect_Story\"\n");
        throw EMyUIError();
    }
    // Both places are known before the strip exists: a strip destroyed by a
    // failed creation would empty the collection.
    RECT tabs{};
    if (!layout.FindRect("TabSettingRect", &tabs)) return StoryboardCreationFails("TabSettingRect");
    // The strip gets its panel before its window is created, while the panel learns of the strip
    // only after that has succeeded.
    m_strip = std::make_unique<CStoryStripView>(*this, m_host.GetStoryProject());
    m_strip->SetPreviewPanel(m_preview.get());
    if (!m_strip->Create(this, WS_CHILD | WS_VISIBLE, story, 0)) return StoryboardCreationFails("Rect_Story");
    m_preview->SetStripView(m_strip.get());
    // The design size is kept because OnSize works out the strip's size from it each time; adding
    // to the current size would pile up the growth of successive resizes.
    m_stripSize = SIZE{story.Width(), story.Height()};

    m_tabOrigin = POINT{tabs.left, tabs.top};
    for (int index : kStoryTabCreationOrder) {
        auto tab = m_tabFactory.Make(index, *this);
        const RECT pageDesign = tab->Page().GetDesignRect();
        SIZE size{pageDesign.Width(), pageDesign.Height()};
        // A page without a usable design size takes the size of the skin's "TabSettingRect".
        if (size.cx <= 0 || size.cy <= 0) size = SIZE{tabs.Width(), tabs.Height()};
        m_tabSizes[static_cast<std::size_t>(index)] = size;
        const RECT at{tabs.left, tabs.top, tabs.left + size.cx, tabs.top + size.cy};
        // The page is created without WS_VISIBLE and stays hidden until ShowTab picks it. A
        // failure is only traced and the editor still opens, which is why other methods test each
        // page's handle before using it.
        if (!tab->Page().Create(this, WS_CHILD, &at)) {
            WriteTrace(0, "The storyboard tab %d could not be made\n", index);
        }
        // The tab goes into the slot of its index, so the creation order has no effect on which
        // button shows it.
        m_tabs[static_cast<std::size_t>(index)] = std::move(tab);
    }
    // Comes after the loop because ShowTab hides the other pages, which must exist by then.
    ShowTab(CStoryTabFactory::kProjectTab);

    LOGFONT caption{};
    InitLogFont(&caption, -11, 700, 1, 0, 0, 6, 0, "Tahoma");
    for (const char* name : {"Back", "Next", "Cancel"}) {
        if (CGraphButton* button = GetButton(name)) {
            button->SetCaptionFont(caption, FALSE);
            button->SetTextColor(kStoryTaskCaptionColour, TRUE);
        }
    }
    // Delete, Copy and Paste start disabled; the public Enable methods turn them on later.
    EnableEditButtons(false, false);
    EnablePasteButton(false);

    CStoryProject& project = m_host.GetStoryProject();
    // The project belongs to the host and can outlive this window, so OnDestroy must clear both
    // callbacks. Before a save, music edits still waiting in the tab are moved into the track;
    // after a load, the music tab reads its list again.
    project.SetBeforeSave([this] { ApplyPendingMusic(); });
    project.SetAfterLoad([this] {
        if (IStoryTabPage* music = GetTab(CStoryTabFactory::kMusicTab)) music->ReloadMusicList();
    });
    return 0;
}

// Without clearing these, a save or load after the window is gone would call into a destroyed
// object.
void CStoryboardWnd::OnDestroy() {
    CStoryProject& project = m_host.GetStoryProject();
    project.SetBeforeSave(nullptr);
    project.SetAfterLoad(nullptr);
    CGraphWnd::OnDestroy();
}

// ---- painting and size ------------------------------------------------------------------------------------

void CStoryboardWnd::OnPaint(CDC& dc) {
    // The base paints first, so that the title lies on top of the skin.
    CGraphWnd::OnPaint(dc);
    RECT title{};
    if (!GetLayout().FindRect("Rect_Title", &title)) return;
    CFont* previous = m_titleFont ? dc.SelectObject(m_titleFont.get()) : nullptr;
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 0, 0));
    dc.DrawText(LoadResString(kTitleText), &title, DT_VCENTER);
    // The old font goes back into the DC, so that m_titleFont is not left selected when the window
    // deletes it.
    if (m_titleFont) dc.SelectObject(previous);
}

// Every place is worked out from the design values plus the growth, never from the current size.
// With a design of 800 x 600 and a window of 900 x 650, dx is 100 and dy is 50: the preview grows
// by both, the tabs move right by 100 and gain 50 in height, the strip moves down by 50 and gains
// 100 in width. A smaller window gives negative growth. Children that do not exist yet are passed
// over.
void CStoryboardWnd::OnSize(UINT type, int cx, int cy) {
    CGraphWnd::OnSize(type, cx, cy);
    const int dx = cx - GetLayout().GetDesignWidth();
    const int dy = cy - GetLayout().GetDesignHeight();
    if (m_preview && m_preview->GetSafeHwnd() != nullptr) {
        m_preview->MoveWindow(m_previewRect.left, m_previewRect.top, m_previewRect.Width() + dx,
                              m_previewRect.Height() + dy, TRUE);
    }
    const int projectHeight = m_tabSizes[CStoryTabFactory::kProjectTab].cy;
    for (int index = 0; index < CStoryTabFactory::kTabCount; ++index) {
        IStoryTabPage* tab = GetTab(index);
        if (tab == nullptr || tab->Page().GetSafeHwnd() == nullptr) continue;
        const SIZE size = m_tabSizes[static_cast<std::size_t>(index)];
        // The music tab is as high as the settings tab.
        const int height = (index == CStoryTabFactory::kMusicTab ? projectHeight : size.cy) + dy;
        tab->Page().MoveWindow(m_tabOrigin.x + dx, m_tabOrigin.y, size.cx, height, TRUE);
    }
    RECT story{};
    // Only the corner of "Rect_Story" is used here; the size comes from m_stripSize.
    if (m_strip && m_strip->GetSafeHwnd() != nullptr && GetLayout().FindRect("Rect_Story", &story)) {
        m_strip->MoveWindow(story.left, story.top + dy, m_stripSize.cx + dx, m_stripSize.cy, TRUE);
    }
}

// ---- focus ---------------------------------------------------------------------------------------------

void CStoryboardWnd::RegisterFocus() {
    CGraphFocusManager& focus = GetGraphFocusManager();
    focus.RegisterPage(this, TRUE);
    CGraphLayout& layout = GetLayout();
    for (const char* name : {"Project", "BkMusic", "Transition", "Effect", "Title", "Delete", "Copy", "Paste",
                             "SaveProject", "ExportFile", "Back", "Next", "Cancel"}) {
        // Buttons the skin lacks are left out. The list fixes the order in which the controls are
        // added.
        if (CWindow* button = layout.FindButton(name)) focus.AddControl(this, button, layout.FindButtonElement(name));
    }
    // The preview and the tabs are registered only if they are visible at the time of the call, so
    // hidden tab pages add nothing.
    if (m_preview && m_preview->IsWindowVisible()) m_preview->RegisterFocus();
    for (const auto& tab : m_tabs) {
        if (tab && tab->Page().GetSafeHwnd() != nullptr && tab->Page().IsWindowVisible()) tab->Page().RegisterFocus();
    }
    if (m_strip && m_strip->GetSafeHwnd() != nullptr) focus.RegisterPage(m_strip.get(), FALSE);
}

// ---- the operations ------------------------------------------------------------------------------------

void CStoryboardWnd::UpdateNextButton() {
    // Nothing here watches the clip count, so code that adds or removes clips must call this
    // afterwards, as OnCommand does for Delete and Paste.
    if (CGraphButton* next = GetButton("Next")) {
        next->EnableWindow(m_host.GetStoryProject().GetClipCount() > 0 ? TRUE : FALSE);
    }
    // The export needs a movie as the output step does.
    if (CGraphButton* exportFile = GetButton("ExportFile")) {
        exportFile->EnableWindow(m_host.GetStoryProject().GetClipCount() > 0 ? TRUE : FALSE);
    }
}

void CStoryboardWnd::EnableEditButtons(bool enableDelete, bool enableCopy) {
    if (CGraphButton* button = GetButton("Delete")) button->EnableWindow(enableDelete ? TRUE : FALSE);
    if (CGraphButton* button = GetButton("Copy")) button->EnableWindow(enableCopy ? TRUE : FALSE);
}

void CStoryboardWnd::EnablePasteButton(bool enable) {
    if (CGraphButton* button = GetButton("Paste")) button->EnableWindow(enable ? TRUE : FALSE);
}

int CStoryboardWnd::GetRepeatState() {
    // The other tabs count as no repeat, whatever state the transition and effect pages hold while
    // hidden.
    if (m_currentTab != CStoryTabFactory::kTransitionTab && m_currentTab != CStoryTabFactory::kEffectTab) return 0;
    IStoryTabPage* tab = GetTab(m_currentTab);
    return tab != nullptr ? tab->GetRepeat() : 0;
}

// The buttons are checked in a loop of their own, so the chosen button and m_currentTab follow
// even when that tab's page has no window. An index out of range leaves everything as it was.
void CStoryboardWnd::ShowTab(int index) {
    if (index < 0 || index >= CStoryTabFactory::kTabCount) return;
    for (int i = 0; i < CStoryTabFactory::kTabCount; ++i) {
        if (CGraphButton* button = GetButton(kStoryTabButtons[i])) button->SetCheck(i == index ? TRUE : FALSE);
    }
    for (int i = 0; i < CStoryTabFactory::kTabCount; ++i) {
        IStoryTabPage* tab = GetTab(i);
        if (tab == nullptr || tab->Page().GetSafeHwnd() == nullptr) continue;
        if (i == index) {
            tab->Page().ShowWindow(SW_SHOW);
            tab->Page().EnableWindow(TRUE);
        } else {
            tab->Page().ShowWindow(SW_HIDE);
            // Disabled as well as hidden, so that a page not on show takes no input.
            tab->Page().EnableWindow(FALSE);
        }
    }
    m_currentTab = index;
}

// Without `force` this only refreshes a title tab already on show; with it, the editor switches to
// that tab first.
void CStoryboardWnd::ShowTitleTab(int clip, bool force) {
    if (!force && m_currentTab != CStoryTabFactory::kTitleTab) return;
    if (m_currentTab != CStoryTabFactory::kTitleTab) ShowTab(CStoryTabFactory::kTitleTab);
    if (IStoryTabPage* tab = GetTab(CStoryTabFactory::kTitleTab)) tab->LoadClipTitle(clip);
    // The focus goes back to the strip, so the keyboard keeps working on the clips after the tab
    // has loaded a title. It is not set again when the strip already has it.
    if (m_strip && m_strip->GetSafeHwnd() != nullptr && GetFocus() != m_strip.get()) m_strip->SetFocus();
}

// The tab is switched before the clip is looked up, so an unknown clip or one without an effect
// still shows the effect tab, with its selection untouched.
void CStoryboardWnd::ShowEffectFor(int clip) {
    if (m_currentTab != CStoryTabFactory::kEffectTab) ShowTab(CStoryTabFactory::kEffectTab);
    CTimelineElement* element = m_host.GetStoryProject().GetClip(clip);
    if (element == nullptr) return;
    const auto* effect = dynamic_cast<const CClipEffect*>(element->GetEffect());
    if (effect != nullptr && effect->GetType() >= 0) {
        if (IStoryTabPage* tab = GetTab(CStoryTabFactory::kEffectTab)) tab->SelectEffect(effect->GetType());
    }
}

void CStoryboardWnd::ShowTransitionFor(int mark) {
    if (m_currentTab != CStoryTabFactory::kTransitionTab) ShowTab(CStoryTabFactory::kTransitionTab);
    CStoryProject& project = m_host.GetStoryProject();
    const int clips = project.GetClipCount();
    // Without the test for no clips, mark 0 would pass as the mark after the last clip and ask for
    // clip -1.
    if (mark < 0 || mark > clips || clips == 0) return;
    // With three clips, marks 0 to 2 read the in-transition of clips 0 to 2, and mark 3 reads the
    // out-transition of clip 2. A negative index means there is no transition, and the tab's
    // selection stays.
    const int index = mark < clips ? project.GetClip(mark)->inTransition : project.GetClip(clips - 1)->outTransition;
    const auto* transition = dynamic_cast<const CTransitionClip*>(
        index >= 0 ? project.GetTrackElement(CStoryProject::kTransitionTrack, index) : nullptr);
    if (transition != nullptr && transition->GetType() >= 0) {
        if (IStoryTabPage* tab = GetTab(CStoryTabFactory::kTransitionTab)) tab->SelectTransition(transition->GetType());
    }
}

void CStoryboardWnd::ApplyPendingMusic() {
    CStoryProject& project = m_host.GetStoryProject();
    if (!project.IsMusicListChanged()) return;
    IStoryTabPage* music = GetTab(CStoryTabFactory::kMusicTab);
    std::vector<SStripMusicEntry> list;
    // When the tab cannot give its list, the changed flag stays set and the next call tries again.
    // It is cleared only after the list has been handed on.
    if (music == nullptr || !music->GetCheckedMusic(&list)) return;
    if (m_strip) m_strip->Control().FillMusicTrack(list);
    project.SetMusicListChanged(false);
}

void CStoryboardWnd::StopPreview() {
    if (m_preview) m_preview->Stop(false);
}

// ---- commands ------------------------------------------------------------------------------------------

BOOL CStoryboardWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The low word of wParam is the control's id; the notification code in the high word is not
    // looked at.
    const UINT id = LOWORD(wParam);
    switch (id) {
        case kProjectTabCommand:
        case kMusicTabCommand:
        case kTransitionTabCommand:
        case kEffectTabCommand:
        // The five tab commands must stay consecutive and in the order of kStoryTabButtons,
        // because the difference is the tab index: 1803 - 1801 = 2, the transition tab.
        case kTitleTabCommand: ShowTab(static_cast<int>(id - kProjectTabCommand)); return TRUE;
        case kDeleteCommand:
            // The preview is stopped before the clips change under it; the same holds for Paste.
            StopPreview();
            if (m_strip) m_strip->DeleteSelection();
            UpdateNextButton();
            return TRUE;
        case kCopyCommand:
            if (m_strip) m_strip->CopySelection();
            return TRUE;
        case kPasteCommand:
            StopPreview();
            if (m_strip) m_strip->Paste();
            UpdateNextButton();
            return TRUE;
        case kSaveProjectCommand: SaveProject(); return TRUE;
        case kExportFileCommand: ExportToFile(); return TRUE;
        case kNextCommand: Next(); return TRUE;
        // The window no longer exists when Cancel comes back, so nothing but the return may
        // follow.
        case kCancelCommand: Cancel(); return TRUE;
        case kBackCommand: Back(); return TRUE;
        default: break;
    }
    return CGraphWnd::OnCommand(wParam, lParam);
}

std::string CStoryboardWnd::ShowProjectFileDialog() {
    SaveFileNameOptions options;
    options.owner = GetSafeHwnd();
    const std::string filter = LoadResString(kProjectFilterText);
    // Text of 8 characters or fewer gives an empty title; without the test the unsigned
    // subtraction would wrap round. A text of 20 characters gives its first 12.
    options.title = filter.size() > 8 ? filter.substr(0, filter.size() - 8) : std::string();
    options.filters = {{filter, {"*.mws"}}};
    options.filterIndex = 1;
    options.defaultExtension = kProjectExtension;
    std::string path;
    if (!ShowSaveFileNameDialog(options, path)) return {};
    return path;
}

void CStoryboardWnd::SaveProject() {
    // An empty project is not saved, and no message is shown.
    if (m_host.GetStoryProject().GetDuration() == 0) return;
    const std::string path = ShowProjectFileDialog();
    if (path.empty()) return;
    // With an error_code, exists does not throw; if the path cannot be examined it gives false,
    // and the save goes on without the question.
    std::error_code error;
    if (std::filesystem::exists(path, error)) {
        const int answer = MessageBox(GetSafeHwnd(), FormatStoryText(kReplaceFileText, path), LoadResString(kTitleText),
                                      MB_YESNO | MB_ICONQUESTION);
        if (answer != IDYES) return;
    }
    // The preview keeps playing through the dialog and the question, and stops only once the save
    // is certain to be tried.
    StopPreview();
    SaveProjectTo(path);
}

// Both kinds of failure leave `written` at 0 and a text in `reason`, so one trace and one message
// below serve them both.
bool CStoryboardWnd::SaveProjectTo(const std::string& path) {
    std::string reason;
    int written = 0;
    // A path of 259 bytes is accepted and one of 260 is refused before the project is asked to
    // write.
    if (path.size() > kStoryMaxProjectPath) {
        reason = "the path is longer than 259 bytes";
    } else {
        written = m_host.GetStoryProject().SaveProjectFile(path, &reason);
        // Covers a failed write for which the project gave no reason, so the message is never left
        // without one.
        if (written == 0 && reason.empty()) reason = "the file could not be written";
    }
    if (written != 0) return true;
    WriteTrace(0, "The project could not be saved to %s: %s\n", path.c_str(), reason.c_str());
    MessageBox(GetSafeHwnd(), FormatStoryText(kSaveFailedText, path, reason), LoadResString(kTitleText),
               MB_OK | MB_ICONERROR);
    return false;
}

void CStoryboardWnd::Next() {
    StopPreview();
    if (!m_host.HasMainFrame()) return;
    // More than one page means a later step already exists: the task moves forward to it and no
    // second output step is made.
    if (m_host.GetTaskPageCount() > 1) {
        m_host.ForwardTaskPage();
        return;
    }
    // The host takes ownership of the new page. If it makes none, the editor stays where it is.
    if (std::unique_ptr<CWindow> output = m_host.MakeOutputStep(*this)) m_host.PushTaskPage(std::move(output));
}

void CStoryboardWnd::Cancel() {
    StopPreview();
    // Closing the pages destroys this window: nothing of it is used after.
    IStoryboardHost& host = m_host;
    host.ClearCollection();
    host.CloseTaskPages();
    host.EndTaskMode();
}

void CStoryboardWnd::Back() {
    StopPreview();
    m_host.PopTaskPage();
}

// ---- export to file ------------------------------------------------------------------------------------

void CStoryboardWnd::ExportToFile() {
    CProjectSettings* settings = m_host.GetProjectSettings();
    // The condition that enables the button is tested again, since this method is public and can
    // be reached without it.
    if (settings == nullptr || m_host.GetStoryProject().GetClipCount() == 0) return;
    StopPreview();
    // The context carries plain pointers and callbacks that hold `this`, so it must not be used
    // after this window or the project is gone.
    SExportContext context;
    context.project = &m_host.GetStoryProject();
    context.settings = settings;
    context.commitEdits = [this] { ApplyPendingMusic(); };
    context.freezePreview = [this](bool frozen) {
        if (!m_preview) return;
        if (frozen) {
            m_preview->Stop(false);
            return;
        }
        // The player is reopened before the seek, so that the start picture is asked of the
        // reopened player.
        if (IPreviewPlayer* player = m_preview->GetControl().GetPlayer()) player->Reopen();
        m_preview->Seek(0, 0);
    };
    ShowExportTofileDialog(this, std::move(context));
}
