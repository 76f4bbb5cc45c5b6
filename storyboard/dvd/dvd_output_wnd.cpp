// The DVD output step's page itself: its controls made from the skin, the
// set-up, the focus order, the messages and commands, painting and size.

#include "storyboard/dvd/dvd_output_wnd.h"

#include <algorithm>
#include <string>
#include <vector>

#include "idl/dvd_author.h"
#include "idl/messages.h"
#include "imaging/display/font_text.h"
#include "imaging/model/image_buffer.h"
#include "imaging/settings/special_folders.h"
#include "platform/win/trace_file.h"
#include "libs/menurender/quolder.h"
#include "library/helpers/library_host.h"
#include "platform/ui/gdi/dc.h"
#include "platform/win/message_box.h"
#include "platform/win/temp_file.h"
#include "resources/strings/string_table.h"
#include "skin/controls/graph_combo.h"
#include "skin/controls/graph_edit.h"
#include "skin/controls/image_static.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/graph_element.h"
#include "skin/pages/progress_window.h"
#include "storyboard/dvd/dvd_author_wrapper.h"
#include "storyboard/dvd/dvd_chapter_pictures.h"
#include "storyboard/dvd/dvd_render_progress.h"
#include "storyboard/dvd/menu_theme_list.h"
#include "storyboard/dvd/theme_list_view.h"
#include "storyboard/editor/storyboard_host.h"
#include "storyboard/editor/storyboard_wnd.h"
#include "storyboard/model/project_settings.h"
#include "storyboard/render/movie_render_session.h"
#include "storyboard/render/output_presets.h"

namespace {

// Builds and runs the page's window: a table names its skin elements, OnCreate makes the combos,
// edits, preview and theme list in the skin's rectangles, and SetUp fills them from the project
// and the recorders found. After that, work arrives as commands, timer ticks and posted messages,
// which are handed on to the settings, preview, render and write methods. Preview changes are only
// flagged in m_previewDirty, and a timer tick passes the picture to the control. OnPaint and
// OnSize both work from the skin's design places plus the difference between the present and the
// design size.
const GraphControlRow* DvdOutputWndTable() {
    // Static, because the base class constructor is handed a pointer to the rows, which have to
    // outlive this call.
    static std::vector<GraphControlRow> table;
    using W = CDVDOutputWnd;
    return MakeGraphControlTable(table, {
        {"Top", 3, 0, 0, 0, 0, 0},
        {"Rect_Title", 4, 0, 0, 0, 0, 0},
        {"MenuPreviewRect", 4, 0, 0, 0, 0, 0},
        {"MenuEdit", 3, 0, 0, 0, 0, 0},
        {"Rect_Theme", 4, 0, 0, 0, 0, 0},
        {"Rect_ThemeCombo", 4, 0, 0, 0, 0, 0},
        {"Rect_MenuTitle", 4, 0, 0, 0, 0, 0},
        {"Rect_MenuTitleEdit", 4, 0, 0, 0, 0, 0},
        {"Rect_ThemeInfo", 4, 0, 0, 0, 0, 0},
        {"Rect_Tips", 4, 0, 0, 0, 0, 0},
        {"Back", 0, W::kBackCommand, 0, 12451, -1, -1},
        {"RightMargin", 3, 0, 0, 0, 0, 0},
        {"Rect_OutputSetting", 4, 0, 0, 0, 0, 0},
        {"Rect_Output", 4, 0, 0, 0, 0, 0},
        {"BurnToDisc", 0, W::kBurnToDiscCommand, 0, W::kWriteToDiscCaption, 22, -1},
        {"Rect_DeviceCombo", 4, 0, 0, 0, 0, 0},
        {"CreateMenu", 0, W::kCreateMenuCommand, 0, W::kCreateMenuCaption, 22, -1},
        {"BurnToHD", 0, W::kBurnToHDCommand, 0, W::kWriteToFileCaption, 22, -1},
        {"Rect_File", 4, 0, 0, 0, 0, 0},
        {"Browse", 0, W::kBrowseCommand, 0, 0, 0, 0},
        {"Rect_OutputFormat", 4, 0, 0, 0, 0, 0},
        {"Rect_VFormat", 4, 0, 0, 0, 0, 0},
        {"Rect_VFormatCombo", 4, 0, 0, 0, 0, 0},
        {"Rect_TFormat", 4, 0, 0, 0, 0, 0},
        {"Rect_TFormatCombo", 4, 0, 0, 0, 0, 0},
        {"Rect_Label", 4, 0, 0, 0, 0, 0},
        {"Rect_LabelEdit", 4, 0, 0, 0, 0, 0},
        {"Output", 0, W::kOutputCommand, 0, W::kOutputCaption, -1, -1},
        {"Cancel", 0, W::kCancelCommand, 0, 12200, -1, -1},
    });
}

// The order is part of the project's data: entry plus one is the settings' Type, so "DVD" is 1 and
// "SVCD" is 5. Entry 2 has to stay DVD-VR to match kDvdVrSelection, and a new entry also needs the
// clamp in FillFormatCombos widened.
constexpr const char* kDvdVideoFormats[] = {"DVD", "DVD+VR", "DVD-VR", "VCD", "SVCD"};
// Entry plus one is the settings' TVFormat: 1 for NTSC, 2 for PAL.
constexpr const char* kDvdTvFormats[] = {"NTSC", "PAL"};
constexpr COLORREF kDvdCaptionColour = RGB(70, 84, 147);

// Gives back -1 so that OnCreate can return the call directly; that value makes Windows give up
// creating the window.
int DvdOutputCreationFails(const char* element) {
    WriteTrace(0, "The DVD output step cannot be made: the skin has no \"%s\"\n", element);
    return -1;
}

// Named because OnPaint recognises the tip by this id and lays it out differently from the other
// labels.
constexpr UINT kTipsText = 12693;

// The painted labels: rectangle, string id, bold.
struct DvdOutputLabel {
    const char* rect;
    UINT text;
    bool bold;
};
constexpr DvdOutputLabel kDvdOutputLabels[] = {
    {"Rect_Title", 12683, true},      {"Rect_OutputSetting", 12684, true}, {"Rect_Output", 12685, true},
    {"Rect_OutputFormat", 12686, true}, {"Rect_Theme", 12687, false},    {"Rect_VFormat", 12688, false},
    {"Rect_TFormat", 12689, false},   {"Rect_Label", 12690, false},        {"Rect_MenuTitle", 12691, false},
    {"Rect_Tips", kTipsText, false},
};

}  // namespace

CDVDOutputWnd::CDVDOutputWnd(SDVDOutputContext context)
    : CGraphWnd(kSection, DvdOutputWndTable()), m_context(std::move(context)) {
    // The fonts are made before there is a window: CreateCombos and CreateEdits pass the LOGFONTs
    // to their controls, while OnPaint selects the CFont objects made from them.
    InitLogFont(&m_boldLogFont, -12, 700, 1, 0, 0, 6, 0, "Tahoma");
    InitLogFont(&m_normalLogFont, -11, 0, 1, 0, 0, 6, 0, "Tahoma");
    m_boldFont = CFont::CreateFontIndirect(m_boldLogFont);
    m_normalFont = CFont::CreateFontIndirect(m_normalLogFont);
}

CDVDOutputWnd::~CDVDOutputWnd() {
    // The window goes first, while the object is still a whole CDVDOutputWnd. Left to a base class
    // destructor, its messages would no longer reach the overrides here, such as the OnDestroy
    // that stops the timers.
    DestroyWindow();
    // A render still running is stopped and its thread joined by the
    // session's own destructor before the objects it uses go.
    m_session.reset();
    m_renderProgress.reset();
    ReleaseDiscObjects();
    m_progress.reset();
    // Nothing is written any more: the program is not busy because of this page.
    SetBusy(false);
    m_themeView.reset();
    // The renderer is uninitialised before it is deleted, and both happen here, ahead of the
    // members' own destruction, so m_chapterPictures is still alive at that point.
    if (m_quolder) m_quolder->fnUninitialize();
    m_quolder.reset();
}

CGraphButton* CDVDOutputWnd::GetButton(const char* name) const {
    // Null both for an unknown name and for an element that is not a CGraphButton, as a
    // dynamic_cast of null is null. Callers have to test the result.
    return dynamic_cast<CGraphButton*>(GetLayout().FindButton(name));
}

// The page keeps ownership of the control returned. The answer is null for an id of another kind
// and also before CreateCombos has made the combo.
CGraphCombo* CDVDOutputWnd::GetCombo(UINT id) const {
    switch (id) {
        case kDeviceComboId: return m_deviceCombo.get();
        case kVideoFormatComboId: return m_videoFormatCombo.get();
        case kTvFormatComboId: return m_tvFormatCombo.get();
        case kThemeComboId: return m_themeCombo.get();
        default: return nullptr;
    }
}

CGraphEdit* CDVDOutputWnd::GetEdit(UINT id) const {
    switch (id) {
        case kLabelEditId: return m_labelEdit.get();
        case kMenuTitleEditId: return m_menuTitleEdit.get();
        case kFileEditId: return m_fileEdit.get();
        default: return nullptr;
    }
}

// These three getters give an empty string while the edit objects do not exist yet, so callers
// need no check of their own.
std::string CDVDOutputWnd::GetVolumeLabel() const { return m_labelEdit ? m_labelEdit->GetWindowText() : std::string(); }
std::string CDVDOutputWnd::GetMenuTitle() const {
    return m_menuTitleEdit ? m_menuTitleEdit->GetWindowText() : std::string();
}
std::string CDVDOutputWnd::GetOutputPath() const { return m_fileEdit ? m_fileEdit->GetWindowText() : std::string(); }

// ---- creation ------------------------------------------------------------------------------------------

int CDVDOutputWnd::OnCreate(const CREATESTRUCT& create) {
    if (CGraphWnd::OnCreate(create) < 0) return -1;
    CGraphLayout& layout = GetLayout();
    CGraphGroup* menuEdit = layout.FindGroup("MenuEdit");
    if (menuEdit == nullptr) return DvdOutputCreationFails("MenuEdit");
    CGraphGroup* rightMargin = layout.FindGroup("RightMargin");
    if (rightMargin == nullptr) return DvdOutputCreationFails("RightMargin");
    menuEdit->SetAnchor(kMenuEditAnchor);
    rightMargin->SetAnchor(kRightMarginAnchor);
    // Each step answers null or the name of the element it failed on, and the first failure keeps
    // the later steps from running. The name ends up in the trace.
    const char* missing = CreateCombos();
    if (missing == nullptr) missing = CreateEdits();
    if (missing == nullptr) missing = CreatePreviewAndThemeList();
    if (missing != nullptr) return DvdOutputCreationFails(missing);

    // Has to follow the three creation steps, as it uses the combos and edits without testing for
    // null.
    SetUp();

    LOGFONT caption{};
    InitLogFont(&caption, -11, 700, 1, 0, 0, 6, 0, "Tahoma");
    for (const char* name : {"Back", "Output", "Cancel"}) {
        if (CGraphButton* button = GetButton(name)) {
            button->SetCaptionFont(caption, FALSE);
            button->SetTextColor(kDvdCaptionColour, TRUE);
        }
    }
    return 0;
}

// The rectangle's name is returned both when the skin lacks the place and when the window cannot
// be made. The names are string literals, so the pointer stays valid after the local table is
// gone.
const char* CDVDOutputWnd::CreateCombos() {
    struct ComboPlace {
        std::unique_ptr<CGraphCombo>* combo;
        const char* rect;
        UINT id;
    };
    const ComboPlace combos[] = {
        {&m_deviceCombo, "Rect_DeviceCombo", kDeviceComboId},
        {&m_videoFormatCombo, "Rect_VFormatCombo", kVideoFormatComboId},
        {&m_tvFormatCombo, "Rect_TFormatCombo", kTvFormatComboId},
        {&m_themeCombo, "Rect_ThemeCombo", kThemeComboId},
    };
    constexpr DWORD kDvdComboStyle = 0x50300613;  // visible child, scroll bars, owner-drawn drop-down list
    for (const ComboPlace& place : combos) {
        RECT rect{};
        if (!GetLayout().FindRect(place.rect, &rect)) return place.rect;
        // The combo is held locally and moved into its member only once its window exists. A
        // failure therefore leaves that member null and the combos made before it in place.
        auto combo = std::make_unique<CGraphCombo>();
        combo->SetBackFlag(1);
        combo->LoadImages({}, "combobox");
        combo->SetFont(m_boldLogFont);
        if (!combo->CreateAt(this, kDvdComboStyle, rect, place.id)) return place.rect;
        *place.combo = std::move(combo);
    }
    return nullptr;
}

const char* CDVDOutputWnd::CreateEdits() {
    struct EditPlace {
        CGraphEdit* edit;
        const char* rect;
        UINT id;
        DWORD extraStyle;
        int limit;
    };
    // Unlike the combos, the edit objects go into their members before their windows are made, so
    // a non-null edit may still have no window. RegisterFocus and OnSize test the handle as well
    // for that reason.
    m_labelEdit = std::make_unique<CGraphEdit>();
    m_menuTitleEdit = std::make_unique<CMenuTitleEdit>();
    // The owner is the page as IMenuTitleOwner, through which the title box can call
    // RebuildMenuPreview. It is set before the window exists, so no input can arrive without an
    // owner.
    m_menuTitleEdit->SetOwner(this);
    m_fileEdit = std::make_unique<CGraphEdit>();
    // The file box is read-only: its path comes from SetUp's default or from Browse, not from
    // typing.
    const EditPlace edits[] = {
        {m_labelEdit.get(), "Rect_LabelEdit", kLabelEditId, 0, kLabelLimit},
        {m_menuTitleEdit.get(), "Rect_MenuTitleEdit", kMenuTitleEditId, 0, CMenuTitleEdit::kTextLimit},
        {m_fileEdit.get(), "Rect_File", kFileEditId, ES_READONLY, kFileLimit},
    };
    for (const EditPlace& place : edits) {
        RECT rect{};
        if (!GetLayout().FindRect(place.rect, &rect)) return place.rect;
        if (!place.edit->CreateAt(this, WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | place.extraStyle, rect, place.id)) {
            return place.rect;
        }
        place.edit->SetLimitText(place.limit);
        place.edit->SetFont(m_normalLogFont);
    }
    return nullptr;
}

const char* CDVDOutputWnd::CreatePreviewAndThemeList() {
    CGraphLayout& layout = GetLayout();
    // This rectangle and the theme list's are kept in members because OnSize stretches them from
    // their design size; the other controls' places are looked up by name again on each resize.
    if (!layout.FindRect("MenuPreviewRect", &m_previewRect)) return "MenuPreviewRect";
    m_preview = std::make_unique<CImageStatic>();
    m_preview->SetBkColor(0);
    if (!m_preview->Create(this, WS_CHILD | WS_VISIBLE, m_previewRect, kPreviewId)) return "MenuPreviewRect";
    if (!layout.FindRect("Rect_ThemeInfo", &m_themeListRect)) return "Rect_ThemeInfo";
    m_themeView = std::make_unique<CThemeListView>();
    if (!m_themeView->Create(this, CThemeListView::kStyle, m_themeListRect, kThemeListId)) return "Rect_ThemeInfo";
    return nullptr;
}

void CDVDOutputWnd::SetUp() {
    if (m_editor != nullptr) {
        ILibraryHelperHost& library = GetLibraryHelperHost();
        if (library.IsWatching()) library.StopWatching();
    }
    // The recorders are listed before OfferRecorders, which sets m_outputKind by whether there are
    // any; ChooseOutputKind further down then shows that kind on the buttons.
    ListRecorders();
    m_createMenu = 0;
    CProjectSettings* settings = m_editor != nullptr ? m_editor->GetHost().GetProjectSettings() : nullptr;
    const int type = settings != nullptr ? settings->Type : 1;
    const int tv = settings != nullptr ? settings->TVFormat : 1;
    FillFormatCombos(type, tv);
    OfferRecorders();

    std::string folder = m_context.documentsFolder.empty() ? GetDefaultOutputFolder() : m_context.documentsFolder;
    // The slash is added only when lacking, so "D:/Films" and "D:/Films/" lead to the same default
    // path.
    if (folder.back() != '/') folder += '/';
    m_fileEdit->SetText(folder + LoadResString(kUntitledText) + ".mpg");
    m_labelEdit->SetText(LoadResString(kVolumeLabelText));
    m_menuTitleEdit->SetText(kDefaultMenuTitle);
    SetButtonState("CreateMenu", 1, -1);
    m_createMenu = 1;
    ChooseOutputKind(m_outputKind);
    // ChooseOutputKind has already disabled the menu box for DVD-VR but leaves the tick and
    // m_createMenu at the 1 set just above. Both are cleared here, so that a disc of that type
    // does not start out asking for a menu.
    if (m_outputKind == kWriteToDisc && type == kDvdVrSelection + 1) {
        m_createMenu = 0;
        SetButtonState("CreateMenu", 0, 0);
    }
    // Loading the themes is put off to a timer tick, so creation of the page does not wait for it.
    // OnTimer stops the timer at its first tick.
    SetTimer(kLoadThemesTimer, 1);
    MakeAuthor();
}

void CDVDOutputWnd::FillFormatCombos(int type, int tv) {
    for (const char* format : kDvdVideoFormats) m_videoFormatCombo->AddItem(nullptr, format);
    for (const char* format : kDvdTvFormats) m_tvFormatCombo->AddItem(nullptr, format);
    // A value out of range shows as the nearest entry without changing the project: Type 0 shows
    // entry 0, DVD, and Type 9 is clamped to 5 and shows entry 4, SVCD.
    m_videoFormatCombo->SetCurSel(std::clamp(type, 1, 5) - 1);
    m_tvFormatCombo->SetCurSel(std::clamp(tv, 1, 2) - 1);
}

// Without a recorder the disc choice is disabled and the page starts in file mode; otherwise it
// starts in disc mode with the first drive chosen.
void CDVDOutputWnd::OfferRecorders() {
    if (m_recorders.empty()) {
        m_deviceCombo->EnableWindow(FALSE);
        SetButtonState("BurnToDisc", -1, 0);
        m_outputKind = kWriteToFile;
        return;
    }
    m_outputKind = kWriteToDisc;
    // Entries follow the order of m_recorders with none skipped, because OnCommand uses the chosen
    // entry as an index into that vector. Sorting or filtering the combo alone would select the
    // wrong drive letter.
    for (const SDVDRecorder& recorder : m_recorders) {
        m_deviceCombo->AddItem(nullptr, std::string(1, recorder.letter) + ": " + recorder.vendor + " " + recorder.model);
    }
    m_deviceCombo->SetCurSel(0);
    m_selectedRecorder = m_recorders[0].letter;
}

void CDVDOutputWnd::MakeAuthor() {
    IDVDAuthor* author = nullptr;
    // The context may supply its own factory; the standard wrapper is used when it has none.
    const HRESULT made = m_context.makeAuthor ? m_context.makeAuthor(&author) : CreateDVDAuthorWrapper(&author);
    if (made != S_OK || author == nullptr) {
        // An object handed out along with a result other than S_OK is released here, or its
        // reference would be lost. m_author then stays null and the page still opens; on success
        // the reference passes to m_author.
        if (author != nullptr) author->Release();
        return;
    }
    m_author = author;
}

void CDVDOutputWnd::SetBusy(bool busy) {
    if (m_busy == busy) return;
    // The flag changes before the callback runs, so IsBusy already gives the new state there, and
    // a nested call with the same value returns at once. The callback hears of changes only, not
    // of repeated calls.
    m_busy = busy;
    if (m_context.busyChanged) m_context.busyChanged(busy);
}

int CDVDOutputWnd::ProjectType() const {
    const CProjectSettings* settings = m_editor != nullptr ? m_editor->GetHost().GetProjectSettings() : nullptr;
    // Without an editor or settings the page behaves as for Type 1, the plain DVD entry, the same
    // default SetUp and ChooseOutputKind use.
    return settings != nullptr ? settings->Type : 1;
}

int CDVDOutputWnd::ProjectTvFormat() const {
    const CProjectSettings* settings = m_editor != nullptr ? m_editor->GetHost().GetProjectSettings() : nullptr;
    return settings != nullptr ? settings->TVFormat : 1;
}

std::string CDVDOutputWnd::WorkFolder() const {
    return m_context.burnTempFolder.empty() ? GetTempPath() : m_context.burnTempFolder;
}

void CDVDOutputWnd::OnDestroy() {
    KillTimer(kPreviewTimer);
    KillTimer(kPartTimer);
    KillTimer(kGraphProgressTimer);
    CGraphWnd::OnDestroy();
}

// For both check and enable, a negative value means leave as it is, 0 means off and a positive
// value on: ("Browse", -1, 1) enables the button without touching its tick. A name the layout
// lacks is ignored.
void CDVDOutputWnd::SetButtonState(const char* name, int check, int enable) {
    CGraphButton* button = GetButton(name);
    if (button == nullptr) return;
    if (check >= 0) button->SetCheck(check != 0 ? TRUE : FALSE);
    if (enable >= 0) button->SetEnabled(enable != 0 ? TRUE : FALSE, TRUE);
}

void CDVDOutputWnd::RegisterFocus() {
    CGraphFocusManager& focus = GetGraphFocusManager();
    // The page is registered before its controls, each of which is added under it. The controls
    // are then added in the order they are meant to take the focus.
    focus.RegisterPage(this, TRUE);
    CGraphLayout& layout = GetLayout();
    auto addButton = [&](const char* name) {
        if (CWindow* button = layout.FindButton(name)) focus.AddControl(this, button, layout.FindButtonElement(name));
    };
    auto addControl = [&](CWindow* control, CGraphElement* element) {
        if (control != nullptr && control->GetSafeHwnd() != nullptr) focus.AddControl(this, control, element);
    };
    addButton("BurnToDisc");
    addControl(m_deviceCombo.get(), m_deviceCombo.get());
    addButton("CreateMenu");
    addButton("BurnToHD");
    addControl(m_fileEdit.get(), m_fileEdit.get());
    addButton("Browse");
    addControl(m_videoFormatCombo.get(), m_videoFormatCombo.get());
    addControl(m_tvFormatCombo.get(), m_tvFormatCombo.get());
    addControl(m_labelEdit.get(), m_labelEdit.get());
    addControl(m_menuTitleEdit.get(), m_menuTitleEdit.get());
    addControl(m_themeCombo.get(), m_themeCombo.get());
    // The theme list is registered as a page of its own, between the theme combo and the Back
    // button, rather than as a control of this page.
    if (m_themeView && m_themeView->GetSafeHwnd() != nullptr) focus.RegisterPage(m_themeView.get(), FALSE);
    addButton("Back");
    addButton("Output");
    addButton("Cancel");
}

// ---- messages ------------------------------------------------------------------------------------------

LRESULT CDVDOutputWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DVDOUT_THEMESELECT) {
        const int index = static_cast<int>(wParam);
        // A negative index, as for no selection, falls back to the first template. The page is
        // drawn into the preview picture at once, but the control receives it at the next preview
        // tick.
        m_selectedTheme = index < 0 ? 0 : index;
        BuildMenuPage();
        m_previewDirty = true;
        return 0;
    }
    if (message == WM_PLAYER_NOTIFY) {
        // The message carries the number of parts in wParam and the render's result in lParam.
        OnRenderEnd(static_cast<int>(wParam), static_cast<int>(lParam));
        return 0;
    }
    if (message == WM_DVDOUT_NOTIFY) {
        OnDvdNotify(wParam, lParam);
        return 0;
    }
    if (message == WM_DVDOUT_GRAPHEVENT) return OnGraphEvent();
    return CGraphWnd::WindowProc(message, wParam, lParam);
}

void CDVDOutputWnd::OnTimer(UINT_PTR id) {
    if (id == kLoadThemesTimer) {
        // The timer is stopped before the load, so a load that outlasts the short period cannot be
        // started again by another tick.
        KillTimer(kLoadThemesTimer);
        LoadThemes();
        return;
    }
    if (id == kPartTimer) {
        OnPartTimer();
        return;
    }
    if (id == kGraphProgressTimer) {
        ShowGraphProgress();
        return;
    }
    if (id == kPreviewTimer) {
        // Several changes between two ticks cost one update of the control, and ticks without a
        // change cost none. The picture remains owned by m_previewPicture.
        if (m_previewDirty && m_preview) {
            m_preview->SetImage(m_previewPicture.get(), FALSE);
            m_previewDirty = false;
        }
        return;
    }
    CGraphWnd::OnTimer(id);
}

void CDVDOutputWnd::OnKillFocus(CWindow* newFocus) {
    CGraphWnd::OnKillFocus(newFocus);
    // The title box is about to be edited: the preview shows its title as it stands.
    if (newFocus != nullptr && m_menuTitleEdit && newFocus == m_menuTitleEdit.get()) RebuildMenuPreview();
}

BOOL CDVDOutputWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    // A selection change is looked at first. What it does not handle goes on to the button switch
    // below, which goes by id alone; that works because button commands and control ids have
    // separate numbers.
    if (code == CBN_SELCHANGE) {
        switch (id) {
            case kVideoFormatComboId: ChooseVideoFormat(m_videoFormatCombo->GetCurSel()); return TRUE;
            case kTvFormatComboId:
                if (CProjectSettings* settings = m_editor != nullptr ? m_editor->GetHost().GetProjectSettings()
                                                                     : nullptr) {
                    // Entries count from 0 and the setting from 1, so choosing PAL, entry 1,
                    // stores 2.
                    settings->TVFormat = m_tvFormatCombo->GetCurSel() + 1;
                }
                return TRUE;
            case kThemeComboId: SelectCategory(m_themeCombo->GetCurSel()); return TRUE;
            case kDeviceComboId: {
                const int chosen = m_deviceCombo->GetCurSel();
                // Keeps the previous drive when the combo has no selection, which it reports as a
                // negative index.
                if (chosen >= 0 && chosen < static_cast<int>(m_recorders.size())) {
                    m_selectedRecorder = m_recorders[static_cast<std::size_t>(chosen)].letter;
                }
                return TRUE;
            }
            default: break;
        }
    }
    switch (id) {
        case kBurnToDiscCommand: ChooseOutputKind(kWriteToDisc); return TRUE;
        case kBurnToHDCommand: ChooseOutputKind(kWriteToFile); return TRUE;
        case kCreateMenuCommand:
            // The page holds the tick's state itself: each click flips m_createMenu, and the
            // button is then set to match it.
            m_createMenu = m_createMenu != 0 ? 0 : 1;
            SetButtonState("CreateMenu", m_createMenu, -1);
            return TRUE;
        case kBrowseCommand: Browse(); return TRUE;
        case kBackCommand: Back(); return TRUE;
        case kOutputCommand: Output(); return TRUE;
        case kCancelCommand: Cancel(); return TRUE;
        default: break;
    }
    return CGraphWnd::OnCommand(wParam, lParam);
}

void CDVDOutputWnd::Tell(UINT textId, UINT flags) {
    MessageBox(GetSafeHwnd(), LoadResString(textId), kCaption, flags);
}

// ---- painting and size ------------------------------------------------------------------------------------

void CDVDOutputWnd::OnPaint(CDC& dc) {
    // Where the page is larger than designed and no group lies, it takes the
    // colour of the band under the preview.
    FillWithGroupEdgeColour(dc, "MenuEdit");
    // The base class paints before the labels are drawn, so that they lie on top of the skin.
    CGraphWnd::OnPaint(dc);
    RECT client{};
    GetClientRect(&client);
    // The growth over the design size, negative when the page is smaller: a client width of 900
    // against a design width of 800 gives dx 100.
    const int dx = (client.right - client.left) - GetLayout().GetDesignWidth();
    const int dy = (client.bottom - client.top) - GetLayout().GetDesignHeight();
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 0, 0));
    for (const DvdOutputLabel& label : kDvdOutputLabels) {
        RECT rect{};
        if (!GetLayout().FindRect(label.rect, &rect)) return;
        // A label goes with its group: the settings' labels with the right
        // margin (beside their boxes, which move right), the theme's and the
        // title's with the band under the preview (down).
        const CGraphElement* element = GetLayout().FindElement(label.rect);
        // An element that is not found counts as anchor 0.
        const POINT offset = AnchorOffset(element != nullptr ? element->GetAnchor() : 0, dx, dy);
        rect.left += offset.x;
        rect.right += offset.x;
        rect.top += offset.y;
        rect.bottom += offset.y;
        // The tip may run over more lines, from the top of its place.
        const bool tip = label.text == kTipsText;
        if (tip) rect.bottom += 100;
        CFont* font = label.bold ? m_boldFont.get() : m_normalFont.get();
        CFont* previous = font != nullptr ? dc.SelectObject(font) : nullptr;
        // The tip is drawn without DT_VCENTER, which works only together with DT_SINGLELINE, and
        // with word breaks to use the 100 pixels added below its place.
        dc.DrawText(LoadResString(label.text), &rect, tip ? DT_WORDBREAK : DT_SINGLELINE | DT_VCENTER);
        // The earlier font is put back because the device context belongs to the caller and a font
        // must not be deleted while still selected into one.
        if (font != nullptr) dc.SelectObject(previous);
    }
}

void CDVDOutputWnd::OnSize(UINT type, int cx, int cy) {
    CGraphWnd::OnSize(type, cx, cy);
    const int dx = cx - GetLayout().GetDesignWidth();
    const int dy = cy - GetLayout().GetDesignHeight();
    // Places are worked out from the skin's design rectangle, not from where the control stands
    // now, so repeated resizing does not add up. A left edge of 500 goes to 600 at dx 100 and to
    // 550 when dx later becomes 50.
    auto moveBy = [&](CWindow* control, const char* rectName, int byX, int byY) {
        RECT rect{};
        if (control == nullptr || control->GetSafeHwnd() == nullptr || !GetLayout().FindRect(rectName, &rect)) return;
        control->MoveWindow(rect.left + byX, rect.top + byY, rect.right - rect.left, rect.bottom - rect.top, TRUE);
    };
    // The settings' boxes follow the right edge and keep their height on the page; the theme combo
    // and title box follow the bottom edge. None of them changes size.
    moveBy(m_deviceCombo.get(), "Rect_DeviceCombo", dx, 0);
    moveBy(m_videoFormatCombo.get(), "Rect_VFormatCombo", dx, 0);
    moveBy(m_tvFormatCombo.get(), "Rect_TFormatCombo", dx, 0);
    moveBy(m_labelEdit.get(), "Rect_LabelEdit", dx, 0);
    moveBy(m_fileEdit.get(), "Rect_File", dx, 0);
    moveBy(m_themeCombo.get(), "Rect_ThemeCombo", 0, dy);
    moveBy(m_menuTitleEdit.get(), "Rect_MenuTitleEdit", 0, dy);
    if (m_preview && m_preview->GetSafeHwnd() != nullptr) {
        // The preview keeps its top left corner and takes up the growth in both directions.
        m_preview->MoveWindow(m_previewRect.left, m_previewRect.top, m_previewRect.right - m_previewRect.left + dx,
                              m_previewRect.bottom - m_previewRect.top + dy, TRUE);
    }
    if (m_themeView && m_themeView->GetSafeHwnd() != nullptr) {
        // The theme list moves down with the bottom edge and grows in width, but keeps its height.
        m_themeView->MoveWindow(m_themeListRect.left, m_themeListRect.top + dy,
                                m_themeListRect.right - m_themeListRect.left + dx,
                                m_themeListRect.bottom - m_themeListRect.top, TRUE);
    }
    // Has the next preview tick hand the picture to the control again at its new size.
    m_previewDirty = true;
}
