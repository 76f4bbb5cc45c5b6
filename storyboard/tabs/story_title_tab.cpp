/*
 * Lets the user compose a title from text, style, font and colours, then puts it on the clip at
 * the play position or on a new text card inserted into the project. The choices live in members;
 * while the target is the current clip, LiveUpdate also writes them into the title that clip
 * already has. Typing only raises a flag, which a timer turns into such an update. LoadClipTitle
 * works the other way, from a clip's title to the controls, with m_initialising holding live
 * updates back. The main choices are read from the settings file at construction and written at
 * destruction.
 */
#include "storyboard/tabs/story_title_tab.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <utility>

#include "imaging/display/font_text.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/dialogs/standard_dialogs.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "platform/ui/window/messages.h"
#include "platform/win/message_box.h"
#include "playback/engine/still_element.h"
#include "playback/titles/clip_title.h"
#include "resources/strings/string_table.h"
#include "skin/controls/graph_combo.h"
#include "skin/controls/graph_edit.h"
#include "skin/grid/grid_cell.h"
#include "skin/grid/grid_ctrl.h"
#include "skin/package/wui_package.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/graph_element.h"
#include "skin/pages/graph_text_button.h"
#include "storyboard/model/project_settings.h"
#include "storyboard/model/story_project.h"
#include "storyboard/strip/strip_control.h"
#include "storyboard/editor/number_edit.h"

namespace {

// The static vector is handed to MakeGraphControlTable as the table's storage, so the returned
// rows outlive the call. The names are the keys that FindRect, FindButton and FindButtonElement
// are asked for later; renaming one here means changing those lookups too.
const GraphControlRow* StoryTitleTabTable() {
    static std::vector<GraphControlRow> table;
    using T = CStoryTitleTab;
    return MakeGraphControlTable(table, {
        {"Setting", 3, 0, 0, 0, 0, 0},
        {"Rect_Title", 4, 0, 0, 0, 0, 0},
        {"Rect_AddTo", 4, 0, 0, 0, 0, 0},
        {"Rect_AddToCombo", 4, 0, 0, 0, 0, 0},
        {"Rect_Type", 4, 0, 0, 0, 0, 0},
        {"Rect_TypeCombo", 4, 0, 0, 0, 0, 0},
        {"Rect_TitleEffect", 4, 0, 0, 0, 0, 0},
        {"Rect_EffectList", 4, 0, 0, 0, 0, 0},
        {"Text", 3, 0, 0, 0, 0, 0},
        {"Rect_Font", 4, 0, 0, 0, 0, 0},
        {"Rect_FontCombo", 4, 0, 0, 0, 0, 0},
        {"Rect_FontSize", 4, 0, 0, 0, 0, 0},
        {"Rect_FontSizeArea", 4, 0, 0, 0, 0, 0},
        {"FontSizeAdd", 0, T::kSizeUp, 0, 0, 0, 0},
        {"FontSizeMinus", 0, T::kSizeDown, 0, 0, 0, 0},
        {"Bold", 0, T::kBold, 12243, 0, 0, 0},
        {"Italic", 0, T::kItalic, 12244, 0, 0, 0},
        {"Underline", 0, T::kUnderline, 12245, 0, 0, 0},
        {"AlignLeft", 0, T::kAlignLeft, 12246, 0, 0, 0},
        {"AlignCenter", 0, T::kAlignCentre, 12247, 0, 0, 0},
        {"AlignRight", 0, T::kAlignRight, 12248, 0, 0, 0},
        {"ForeColor", 0, T::kTextColour, 12249, 0, 0, 0},
        {"BkColor", 0, T::kBackColour, 12250, 0, 0, 0},
        {"Rect_ForeColorArea", 4, 0, 0, 0, 0, 0},
        {"Rect_BkColorArea", 4, 0, 0, 0, 0, 0},
        {"Rect_TxtArea", 4, 0, 0, 0, 0, 0},
        {"Add", 0, T::kAdd, 0, 12220, -1, 7},
    });
}

// WS_CHILD, WS_VISIBLE, WS_VSCROLL, WS_HSCROLL, a drop-down list drawn by
// the combo with strings and no integral height.
constexpr DWORD kTitleComboStyle = 0x50300613;
// The line edits: multi-line boxes with a vertical scroll bar that follow
// the caret down.
constexpr DWORD kTitleLineEditStyle = WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL;
// The position in this array is the combo's selection and the value kept in m_addTo, so the names
// follow the order of the add-to constants and not that of their string ids.
constexpr UINT kTitleAddToNames[] = {12264, 12265, 12261, 12263, 12262};
constexpr UINT kTitleTypeNames[] = {12266, 12267, 12268};
// The font size field leaves this much of its area on the right to the steps.
constexpr int kTitleSizeStepRoom = 14;
// Indexed by the alignment value 0 to 2, which is also the button id minus kAlignLeft.
constexpr const char* kTitleAlignButtons[] = {"AlignLeft", "AlignCenter", "AlignRight"};
// Entry i belongs to bit 1 << i of the font style and to the button id kBold + i; the three orders
// must stay the same.
constexpr const char* kTitleStyleButtons[] = {"Bold", "Italic", "Underline"};
constexpr int kTitleTextSourceEdit1 = 0;
constexpr int kTitleTextSourceEdit2 = 1;

// Packs a grid cell into one number for m_textSource. Row 3, column 1 gives 196609. Editable rows
// start at 1, so a cell gives at least 65536 and cannot be mistaken for the edit box sources 0 and
// 1.
int TitleGridSource(int row, int column) { return (row << 16) | column; }

LOGFONT TitleTabFont(LONG height, LONG weight) {
    LOGFONT font{};
    InitLogFont(&font, height, weight, DEFAULT_CHARSET, 0, 0, 6, 0, "Tahoma");
    return font;
}

// The first line of a text (up to its first line break), at most `count`
// characters.
std::string FirstTitleLine(const std::string& text, std::size_t bytes) {
    // Without a line break find_first_of gives npos, and substr then keeps the whole text.
    return CutTitleTabText(text.substr(0, text.find_first_of("\r\n")), bytes);
}

}  // namespace

// ---- construction --------------------------------------------------------------------------------------

CStoryTitleTab::CStoryTitleTab(const StoryTabContext& context)
    : CGraphWnd(kSection, StoryTitleTabTable()), m_context(context) {
    Construct();
}

CStoryTitleTab::CStoryTitleTab(const StoryTabContext& context, CWuiPackage* package)
    : CGraphWnd(package, StoryTitleTabTable()), m_context(context) {
    Construct();
}

// Shared by both constructors. Without a settings file the members keep their initial values and
// the destructor writes nothing.
void CStoryTitleTab::Construct() {
    m_customColours.fill(0xFFFFFF);
    // The vector keeps this size for the tab's life; ReadText empties the strings but not the
    // vector, so any line number below kTitleLineCount can be used as an index.
    m_lines.assign(kTitleLineCount, std::string());
    if (m_context.settings != nullptr) m_settingsFile = m_context.settings->GetPath();
    if (m_settingsFile.empty()) return;
    TitleTabSettings stored;
    stored.Read(m_settingsFile);
    m_addTo = stored.addTo;
    // The type is limited at once because it picks the text controls and the effect rows. The
    // other stored numbers are limited where they are used: the target and font size in
    // CreateControls, the font in FillFontCombo, the effect in ChangeType.
    m_type = std::clamp(stored.type, 0, kTitleTypeCount - 1);
    m_fontIndex = stored.fontIndex;
    m_effectIndex = stored.effectIndex;
    m_fontSize = stored.fontSize;
    m_textColour = stored.textColour;
    m_backColour = stored.backColour;
}

// Saves the choices first, then takes the window down before the control objects, which are its
// children. The path was copied in Construct, so saving does not touch the settings record. Values
// taken over from a clip's title by LoadClipTitle are saved like those the user picked.
CStoryTitleTab::~CStoryTitleTab() {
    if (!m_settingsFile.empty()) {
        TitleTabSettings stored;
        stored.addTo = m_addTo;
        stored.type = m_type;
        stored.fontIndex = m_fontIndex;
        stored.effectIndex = m_effectIndex;
        stored.fontSize = m_fontSize;
        stored.textColour = m_textColour;
        stored.backColour = m_backColour;
        stored.Write(m_settingsFile);
    }
    DestroyWindow();
    DestroyTextControls();
    m_sizeEdit.reset();
    m_textSwatch.reset();
    m_backSwatch.reset();
    m_addToCombo.reset();
    m_typeCombo.reset();
    m_effectCombo.reset();
    m_fontCombo.reset();
}

// Gives null when the layout has no button of that name or it is of another class, so callers test
// the result.
CGraphButton* CStoryTitleTab::GetButton(const char* name) const {
    return dynamic_cast<CGraphButton*>(GetLayout().FindButton(name));
}

// Asks fontconfig for the scalable families and returns their names sorted and without duplicates.
// A failure along the way gives an empty list; the font combo then has no selection and titles
// keep the family they have.
std::vector<std::string> CStoryTitleTab::ListTitleFonts() {
    std::vector<std::string> families;
    if (!FcInit()) return families;
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) return families;
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // The argument list is variadic, so the end marker is cast to a real pointer; a plain 0 could
    // be passed with the wrong size.
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, static_cast<char*>(nullptr));
    FcFontSet* fonts = objects != nullptr ? FcFontList(nullptr, pattern, objects) : nullptr;
    if (fonts != nullptr) {
        for (int i = 0; i < fonts->nfont; ++i) {
            FcChar8* name = nullptr;
            if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &name) != FcResultMatch || name == nullptr) continue;
            // The name belongs to the font set's pattern and is copied into a string here, before
            // FcFontSetDestroy frees it.
            const std::string family(reinterpret_cast<const char*>(name));
            // Only families a font can be made of under their own name.
            if (ResolveFontFamily(family) == family) families.push_back(family);
        }
        FcFontSetDestroy(fonts);
    }
    if (objects != nullptr) FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    std::sort(families.begin(), families.end());
    // unique removes only neighbouring duplicates, so the sort has to come first.
    families.erase(std::unique(families.begin(), families.end()), families.end());
    return families;
}

// ---- creation ------------------------------------------------------------------------------------------

int CStoryTitleTab::OnCreate(const CREATESTRUCT& create) {
    // Returning -1 from here makes the window creation fail. The fonts are set before
    // CreateControls because the combos and the size field take m_labelFont as they are made.
    if (CGraphWnd::OnCreate(create) < 0) return -1;
    m_headingFont = TitleTabFont(-12, 700);
    m_labelFont = TitleTabFont(-11, 400);
    // Filling the controls runs the same Change methods as a user's choice; the flag keeps
    // LiveUpdate from writing half-prepared values into a clip's title.
    m_initialising = true;
    if (!CreateControls()) {
        m_initialising = false;
        return -1;
    }
    // The lower box starts one pixel below the middle: an area from 100 to 201 gives 100 + 50 + 1
    // = 151, and the upper box then ends at 149.
    m_lowerHalfTop = m_textArea.top + (m_textArea.bottom - m_textArea.top) / 2 + 1;
    if (CGraphButton* align = GetButton(kTitleAlignButtons[std::clamp(m_alignment, 0, 2)])) align->SetCheck(TRUE);

    bool transitionMode = false;
    // Without a strip the current clip is -1, which skips the loading below and leads to the
    // stored type.
    const int current = m_context.strip != nullptr ? m_context.strip->GetCurrent(&transitionMode) : -1;
    const int clips = m_context.project != nullptr ? m_context.project->GetClipCount() : 0;
    bool loaded = false;
    if (current >= 0 && current < clips) loaded = LoadClipTitle(current);
    if (!loaded) {
        m_initialising = true;
        // The type is the one already in m_type; ChangeType accepts it only because m_initialising
        // is set, and so builds the first text controls.
        ChangeType(m_type);
    }
    // A successful LoadClipTitle has cleared the flag. It is set again so that SetAddEnabled below
    // reaches the button even when m_addEnabled already has that value.
    m_initialising = true;
    if (CGraphElement* add = GetLayout().FindButtonElement("Add")) add->SetAnchor(kAnchorBottom);
    // In current-clip mode there must be a clip to receive the title, so Add is off when the
    // position lies past the last clip or on a transition.
    if (m_addTo == kAddToCurrent && (current >= clips || transitionMode)) SetAddEnabled(false);
    // The timer collects typing: OnTimer applies a recorded text change on its next tick.
    SetTimer(kTextTimer, kTextTimerMs);
    m_initialising = false;
    if (CGraphButton* add = GetButton("Add")) {
        add->SetCaptionFont(m_labelFont, FALSE);
        add->SetTextColor(kAddCaptionColour, TRUE);
    }
    return 0;
}

// Makes a combo in the skin's look as a child of the tab. A null result means its window could not
// be created, and CreateControls then gives up.
std::unique_ptr<CGraphCombo> CStoryTitleTab::MakeCombo(UINT id, const RECT& place, DWORD extraStyle) {
    auto combo = std::make_unique<CGraphCombo>(static_cast<int>(id));
    // The back pictures are read only with the flag set.
    combo->SetBackFlag(1);
    combo->LoadImages(GetSkinFolder(), "combobox");
    combo->SetFont(m_labelFont);
    if (!combo->CreateAt(this, kTitleComboStyle | extraStyle, place, id)) return nullptr;
    return combo;
}

// Creates everything but the text boxes and the grid, which depend on the type and come from
// ChangeType. The first missing rectangle or failed control returns false, which makes OnCreate
// fail.
bool CStoryTitleTab::CreateControls() {
    CGraphLayout& layout = GetLayout();
    RECT place{};
    // The effect combo stays empty here; ChangeType fills it with the rows of the chosen type.
    if (!layout.FindRect("Rect_EffectList", &place) || !(m_effectCombo = MakeCombo(kEffectCombo, place, 0))) {
        return false;
    }
    if (!layout.FindRect("Rect_TypeCombo", &place) || !(m_typeCombo = MakeCombo(kTypeCombo, place, 0))) return false;
    for (UINT id : kTitleTypeNames) m_typeCombo->AddItem(nullptr, LoadResString(id));
    m_typeCombo->SetDroppedWidth(LoadResString(kTitleTypeNames[2]));
    m_typeCombo->SetCurSel(m_type);

    if (!layout.FindRect("Rect_AddToCombo", &place) || !(m_addToCombo = MakeCombo(kAddToCombo, place, 0))) {
        return false;
    }
    for (UINT id : kTitleAddToNames) m_addToCombo->AddItem(nullptr, LoadResString(id));
    // An empty project has no current, previous or next clip to refer to, so the target becomes
    // the beginning.
    if (m_context.project == nullptr || m_context.project->GetClipCount() == 0) m_addTo = kAddAtBeginning;
    m_addTo = std::clamp(m_addTo, 0, 4);
    m_addToCombo->SetCurSel(m_addTo);
    // Called directly so that the Add button also gets the state that fits the target.
    ChangeAddTo(m_addTo);

    // The font combo sorts its names.
    if (!layout.FindRect("Rect_FontCombo", &place) || !(m_fontCombo = MakeCombo(kFontCombo, place, 0x100))) {
        return false;
    }
    FillFontCombo();

    if (!layout.FindRect("Rect_FontSizeArea", &m_sizeArea)) return false;
    m_sizeEdit = std::make_unique<CNumberEdit>();
    // The field works on m_fontSize itself through this pointer. The callback below runs
    // LiveUpdate, which reads the size from that member.
    m_sizeEdit->SetValue(&m_fontSize);
    RECT sizeRect = m_sizeArea;
    // The steps at the right edge are skin buttons, so the field must not cover them: an area 60
    // wide leaves the field 46.
    sizeRect.right -= kTitleSizeStepRoom;
    m_sizeEdit->SetBkColor(kSizeBackColour);
    m_sizeEdit->SetTextColor(kSizeTextColour);
    m_sizeEdit->SetFont(m_labelFont);
    if (!m_sizeEdit->CreateAt(this, WS_CHILD | WS_VISIBLE | ES_NUMBER | ES_CENTER, sizeRect, kSizeEdit)) return false;
    m_sizeEdit->SetLimitText(3);
    // The maximum comes first in this call; ChangeEffect uses the same order.
    m_sizeEdit->SetRange(kMaxFontSize, kMinFontSize);
    m_sizeEdit->SetCallback([this](CWindow*) { LiveUpdate(kLiveSize); });
    // A stored size outside the range is corrected before it is shown.
    m_fontSize = std::clamp(m_fontSize, kMinFontSize, kMaxFontSize);
    ShowFontSize();

    // The colour swatches: disabled buttons showing their colour.
    const struct {
        // Each row pairs a skin rectangle with the members that receive its area and its swatch,
        // so one loop makes both swatches.
        const char* name;
        RECT* area;
        std::unique_ptr<CGraphTextButton>* swatch;
    } swatches[] = {{"Rect_ForeColorArea", &m_foreArea, &m_textSwatch}, {"Rect_BkColorArea", &m_backArea, &m_backSwatch}};
    for (const auto& s : swatches) {
        if (!layout.FindRect(s.name, s.area)) return false;
        *s.swatch = std::make_unique<CGraphTextButton>(0);
        (*s.swatch)->SetTextMode(FALSE);
        if (!(*s.swatch)->Create(this, "", WS_CHILD | WS_VISIBLE | WS_DISABLED, *s.area, 0)) return false;
    }
    ShowSwatches();
    // The colour dialogs' places, taken once.
    m_foreCorner = POINT{m_foreArea.left, m_foreArea.bottom};
    // The corners are still in client coordinates here; the two calls below turn them into the
    // screen positions that ChooseColour passes on.
    m_backCorner = POINT{m_backArea.left, m_backArea.bottom};
    ClientToScreen(&m_foreCorner);
    ClientToScreen(&m_backCorner);

    if (!layout.FindRect("Rect_TxtArea", &m_textArea)) return false;
    // This copy stays at the design size, and OnSize measures the edge distances from it. While it
    // is empty, OnSize knows that the controls are not ready.
    m_designTextArea = m_textArea;
    return true;
}

// Fills the font combo and selects m_fontIndex. The families are listed only while m_fonts is
// empty, so a second call reuses the list. An index outside the list, such as one stored when more
// fonts were installed, becomes 0.
void CStoryTitleTab::FillFontCombo() {
    if (m_fonts.empty()) m_fonts = ListTitleFonts();
    if (!m_fontCombo) return;
    m_fontCombo->ResetContent();
    std::string widest;
    int widestWidth = -1;
    for (const std::string& name : m_fonts) {
        m_fontCombo->AddItem(nullptr, name);
        // Names are compared by drawn width, since in a proportional font the name with the most
        // characters need not be the widest.
        const int width = MeasureTextGdi(name, m_labelFont).right;
        if (width > widestWidth) {
            widestWidth = width;
            widest = name;
        }
    }
    // Room for one average character more.
    if (!widest.empty()) m_fontCombo->SetDroppedWidth(widest + "x");
    if (m_fontIndex < 0 || m_fontIndex >= static_cast<int>(m_fonts.size())) m_fontIndex = 0;
    if (!m_fonts.empty()) m_fontCombo->SetCurSel(m_fontIndex);
}

// ---- painting and size ---------------------------------------------------------------------------------

void CStoryTitleTab::OnPaint(CDC& dc) {
    CGraphWnd::OnPaint(dc);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 0, 0));
    std::unique_ptr<CFont> heading = CFont::CreateFontIndirect(m_headingFont);
    std::unique_ptr<CFont> label = CFont::CreateFontIndirect(m_labelFont);
    CFont* old = dc.SelectObject(heading.get());
    const struct {
        const char* rect;
        UINT text;
        bool heading;
    } labels[] = {{"Rect_Title", 12236, true},    {"Rect_AddTo", 12239, false}, {"Rect_Type", 12238, false},
                  {"Rect_TitleEffect", 12237, false}, {"Rect_Font", 12240, false}, {"Rect_FontSize", 12242, false}};
    for (const auto& item : labels) {
        RECT rect{};
        if (!GetLayout().FindRect(item.rect, &rect)) break;
        dc.SelectObject(item.heading ? heading.get() : label.get());
        dc.DrawText(LoadResString(item.text), &rect, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    }
    // The previous font goes back into the device context before the two fonts made above are
    // destroyed at the end of the method; a font must not be deleted while it is selected.
    dc.SelectObject(old);
}

// Left and top stay where the skin puts them; right and bottom move with the window. With a design
// width of 400 and an area ending at 390, the distance is 10, so a window 500 wide puts the right
// edge at 490.
void CStoryTitleTab::OnSize(UINT type, int cx, int cy) {
    CGraphWnd::OnSize(type, cx, cy);
    if (m_designTextArea.IsEmpty()) return;
    // The text area keeps its distances to the right and bottom edges.
    const RECT design = GetDesignRect();
    m_textArea.right = cx - (design.Width() - m_designTextArea.right);
    m_textArea.bottom = cy - (design.Height() - m_designTextArea.bottom);
    // The split is computed again with the formula of OnCreate, so the two boxes share the new
    // height.
    m_lowerHalfTop = m_textArea.top + (m_textArea.bottom - m_textArea.top) / 2 + 1;
    LayoutTextControls();
}

// Fits whichever text controls exist into m_textArea. A type has either edit boxes or the grid, so
// the missing ones are skipped. With two lines, a gap of two pixels stays between the boxes.
void CStoryTitleTab::LayoutTextControls() {
    const RECT& a = m_textArea;
    if (m_type == kTitleTypeTwoLines) {
        if (m_edit1) m_edit1->MoveWindow(a.left, a.top, a.Width(), m_lowerHalfTop - 2 - a.top, TRUE);
        if (m_edit2) m_edit2->MoveWindow(a.left, m_lowerHalfTop, a.Width(), a.bottom - m_lowerHalfTop, TRUE);
    } else if (m_edit1) {
        m_edit1->MoveWindow(a.left, a.top, a.Width(), a.Height(), TRUE);
    }
    if (m_grid && m_grid->GetSafeHwnd() != nullptr) {
        m_grid->MoveWindow(a.left, a.top, a.Width(), a.Height(), TRUE);
        m_grid->ExpandColumnsToFit();
    }
}

void CStoryTitleTab::OnDestroy() {
    // The timer is stopped while the window it belongs to still exists.
    KillTimer(kTextTimer);
    CGraphWnd::OnDestroy();
}

// ---- the text controls ---------------------------------------------------------------------------------

void CStoryTitleTab::DestroyTextControls() {
    for (std::unique_ptr<CGraphEdit>* edit : {&m_edit1, &m_edit2}) {
        if (*edit && (*edit)->GetSafeHwnd() != nullptr) (*edit)->DestroyWindow();
        edit->reset();
    }
    if (m_grid && m_grid->GetSafeHwnd() != nullptr) m_grid->DestroyWindow();
    m_grid.reset();
}

// Switches between one line, two lines and the grid: it saves the typed text, replaces the
// controls, refills the effect combo and selects an effect. During initialisation it also accepts
// the type already set and does not read the old controls, so text just loaded from a clip is not
// overwritten.
void CStoryTitleTab::ChangeType(int selection) {
    if (selection < 0 || selection >= kTitleTypeCount) return;
    if (!m_initialising && selection == m_type) return;
    // Must run before m_type changes, because ReadText decides by m_type which controls to read.
    if (!m_initialising) ReadText();
    m_type = selection;
    DestroyTextControls();

    const auto makeEdit = [this](UINT id, const RECT& rect, const std::string& text) {
        auto edit = std::make_unique<CGraphEdit>();
        edit->SetTextColor(kEditTextColour);
        edit->SetFont(m_labelFont);
        // A box whose window cannot be made is returned as null; the other methods test for that.
        if (!edit->CreateAt(this, kTitleLineEditStyle, rect, id)) return std::unique_ptr<CGraphEdit>();
        edit->SetLimitText(kTitleEditLimit);
        edit->SetText(text);
        return edit;
    };
    const RECT& a = m_textArea;
    if (m_type == kTitleTypeOneLine || m_type == kTitleTypeTwoLines) {
        // Text moves between the kinds only into an empty place: the grid's first line fills an
        // empty first box here, and the first box fills an empty first grid line below.
        if (m_line1.empty()) m_line1 = CutTitleTabText(m_lines[0], kTitleEditBytes);
        RECT upper = a;
        // m_lowerHalfTop - 2 is the same split as in LayoutTextControls, so a later resize does
        // not shift the boxes against each other.
        if (m_type == kTitleTypeTwoLines) upper.bottom = m_lowerHalfTop - 2;
        m_edit1 = makeEdit(kLineEdit1, upper, m_line1);
        if (m_type == kTitleTypeTwoLines) m_edit2 = makeEdit(kLineEdit2, RECT{a.left, m_lowerHalfTop, a.right, a.bottom}, m_line2);
    } else {
        if (m_lines[0].empty()) m_lines[0] = FirstTitleLine(m_line1, kTitleCellLimit);
        m_grid = std::make_unique<CGridCtrl>(kTitleGridRows, kTitleGridColumns, 0, 0);
        m_grid->SetFont(m_labelFont);
        m_grid->SetGridColor(kGridLineColour);
        m_grid->SetBkColor(kGridOutsideColour);
        m_grid->SetTextColor(kEditTextColour);
        m_grid->SetEditLimit(kTitleCellLimit);
        if (m_grid->Create(a, this, kGrid, WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP)) {
            // Row 0 is the grid's header and is hidden by a height of 0; the text cells start at
            // row 1.
            m_grid->SetRowHeight(0, 0);
            // Joins the two cells of row 1 into one; ReadText skips the covered cell at row 1,
            // column 1.
            m_grid->MergeCells(1, 0, 0, 1, FALSE);
            for (int line = 0; line < kTitleLineCount; ++line) {
                int row = 0;
                int column = 0;
                if (TitleGridCellOfLine(line, &row, &column)) {
                    m_grid->SetItemText(row, column, CutTitleTabText(m_lines[static_cast<std::size_t>(line)],
                                                                  kTitleCellLimit));
                }
            }
            m_grid->ExpandColumnsToFit();
        } else {
            // Without a window the grid object is dropped, so ReadText reports failure and does
            // not clear the kept lines.
            m_grid.reset();
        }
    }
    // Tells the next style update to copy the text lines into the title as well. LiveUpdate clears
    // the flag only when it gets as far as a title, so during initialisation it stays set.
    m_typeChanged = true;

    if (m_effectCombo) {
        m_effectCombo->ResetContent();
        std::string widest;
        int widestWidth = -1;
        for (const TitleStyleRow& row : TitleEffectRows(m_type)) {
            const std::string name = LoadResString(static_cast<UINT>(row.nameId));
            m_effectCombo->AddItem(nullptr, name);
            const int width = MeasureTextGdi(name, m_labelFont).right;
            if (width > widestWidth) {
                widestWidth = width;
                widest = name;
            }
        }
        m_effectCombo->SetDroppedWidth(widest);
    }
    const int rows = static_cast<int>(TitleEffectRows(m_type).size());
    // A stored or loaded effect counts only while initialising. When the user changes the type,
    // the old row number means nothing in the new list, so the first effect is taken.
    int effect = m_initialising ? m_effectIndex : 0;
    if (effect < 0 || effect >= rows) effect = 0;
    if (m_effectCombo) m_effectCombo->SetCurSel(effect);
    // Sets m_style for the new type and, outside initialisation, brings the current clip's title
    // up to date.
    ChangeEffect(effect);
}

// Copies the text of the current controls into m_line1 and m_line2 or into m_lines. False means
// that the controls are missing or, for the grid, that no cell holds text; empty edit boxes still
// give true. BuildTitle makes no title on false.
bool CStoryTitleTab::ReadText() {
    switch (m_type) {
        case kTitleTypeOneLine:
            if (!m_edit1) return false;
            m_line1 = CutTitleTabText(m_edit1->GetText(), kTitleEditBytes);
            return true;
        case kTitleTypeTwoLines:
            if (!m_edit1 || !m_edit2) return false;
            m_line1 = CutTitleTabText(m_edit1->GetText(), kTitleEditBytes);
            m_line2 = CutTitleTabText(m_edit2->GetText(), kTitleEditBytes);
            return true;
        default: break;
    }
    if (!m_grid) return false;
    // Cells found empty are skipped below, so the old lines are cleared first; otherwise text
    // deleted from a cell would stay in its line.
    for (std::string& line : m_lines) line.clear();
    bool any = false;
    for (int row = 1; row < kTitleGridRows; ++row) {
        for (int column = 0; column < kTitleGridColumns; ++column) {
            // The merged cell's covered half holds nothing of its own.
            if (row == 1 && column == 1) continue;
            const std::string text = m_grid->GetItemText(row, column);
            if (text.empty()) continue;
            m_lines[static_cast<std::size_t>(TitleGridLine(row, column))] = CutTitleTabText(text, kTitleLineBytes);
            any = true;
        }
    }
    return any;
}

// ---- the choices ---------------------------------------------------------------------------------------

void CStoryTitleTab::ChangeEffect(int selection) {
    const std::vector<TitleStyleRow>& rows = TitleEffectRows(m_type);
    if (selection < 0 || selection >= static_cast<int>(rows.size())) return;
    m_effectIndex = selection;
    m_style = rows[static_cast<std::size_t>(selection)].style;
    if (m_sizeEdit) {
        m_sizeEdit->SetRange(kMaxFontSize, kMinFontSize);
        // The limits are read back from the field, so the size cannot leave the range the field
        // accepts.
        m_fontSize = std::clamp(m_fontSize, m_sizeEdit->GetMinimum(), m_sizeEdit->GetMaximum());
        ShowFontSize();
    } else {
        m_fontSize = std::clamp(m_fontSize, kMinFontSize, kMaxFontSize);
    }
    if (m_edit1) m_edit1->SetLimitText(kTitleEditLimit);
    if (m_edit2) m_edit2->SetLimitText(kTitleEditLimit);
    if (m_grid) m_grid->SetEditLimit(kTitleCellLimit);
    LiveUpdate(kLiveStyle);
}

void CStoryTitleTab::ChangeAddTo(int selection) {
    if (selection < 0 || selection > kAddAfter) return;
    m_addTo = selection;
    const bool titled = m_context.strip != nullptr && m_context.strip->CurrentClipHasTitle();
    // Add is off only when the title would go on a clip that already has one, since that title is
    // edited live. The other targets make a new card and leave Add on.
    SetAddEnabled(!(m_addTo == kAddToCurrent && titled));
}

void CStoryTitleTab::ChangeFont(int selection) {
    if (selection < 0) return;
    m_fontIndex = selection;
    LiveUpdate(kLiveFont);
}

// Flips one style bit and shows it on its button. With bold set (1), kItalic gives bit 2 and the
// style 3; a second click brings it back to 1.
void CStoryTitleTab::ToggleFontStyle(int id) {
    const int bit = id == kBold ? 1 : id == kItalic ? 2 : 4;
    CGraphButton* button = GetButton(kTitleStyleButtons[id - kBold]);
    const bool set = (m_fontStyle & bit) == 0;
    if (button != nullptr) button->SetCheck(set ? TRUE : FALSE);
    m_fontStyle = set ? (m_fontStyle | bit) : (m_fontStyle & ~bit);
    LiveUpdate(kLiveFontStyle);
}

// The three buttons act as one group: the old one is released before the new one is pressed. A
// click on the alignment already set changes nothing.
void CStoryTitleTab::ChangeAlignment(int id) {
    const int alignment = id - kAlignLeft;
    if (alignment == m_alignment) return;
    if (CGraphButton* old = GetButton(kTitleAlignButtons[std::clamp(m_alignment, 0, 2)])) old->SetCheck(FALSE);
    if (CGraphButton* now = GetButton(kTitleAlignButtons[alignment])) now->SetCheck(TRUE);
    m_alignment = alignment;
    LiveUpdate(kLiveAlignment);
}

void CStoryTitleTab::ChooseColour(int id) {
    // A reference to the member, so that accepting the dialog changes the right colour; cancelling
    // leaves it as it was.
    COLORREF& colour = id == kTextColour ? m_textColour : m_backColour;
    CHOOSECOLOR choose;
    choose.hwndOwner = GetSafeHwnd();
    choose.rgbResult = colour;
    // The dialog gets the tab's own array, so custom colours mixed in one call are there again in
    // the next.
    choose.lpCustColors = m_customColours.data();
    choose.Flags = CC_RGBINIT | CC_ANYCOLOR;
    // At the bottom-left corner of the clicked colour's swatch area.
    choose.placed = true;
    choose.topLeft = id == kTextColour ? m_foreCorner : m_backCorner;
    if (ChooseColor(&choose)) {
        colour = choose.rgbResult;
        ShowSwatches();
    }
    LiveUpdate(kLiveColours);
}

void CStoryTitleTab::ShowSwatches() {
    if (m_textSwatch) {
        m_textSwatch->SetBackgroundColor(m_textColour);
        if (m_textSwatch->GetSafeHwnd() != nullptr) m_textSwatch->Invalidate(TRUE);
    }
    if (m_backSwatch) {
        m_backSwatch->SetBackgroundColor(m_backColour);
        if (m_backSwatch->GetSafeHwnd() != nullptr) m_backSwatch->Invalidate(TRUE);
    }
}

void CStoryTitleTab::ShowFontSize() {
    if (m_sizeEdit && m_sizeEdit->GetSafeHwnd() != nullptr) m_sizeEdit->SetText(std::to_string(m_fontSize));
}

// Moves the size by one step and keeps it in range: at the maximum, a step up leaves the value as
// it is.
void CStoryTitleTab::StepSize(int delta) {
    const int low = m_sizeEdit ? m_sizeEdit->GetMinimum() : kMinFontSize;
    const int high = m_sizeEdit ? m_sizeEdit->GetMaximum() : kMaxFontSize;
    m_fontSize = std::clamp(m_fontSize + delta, low, high);
    ShowFontSize();
    LiveUpdate(kLiveSize);
}

// Only notes which control changed. The title is updated on the next timer tick, so several quick
// keystrokes cost one update and one seek of the preview.
void CStoryTitleTab::RecordTextChange(int source) {
    m_textSource = source;
    m_textChanged = true;
}

void CStoryTitleTab::SetAddEnabled(bool enabled) {
    // An unchanged state is skipped, except while initialising, when the button may not yet show
    // what m_addEnabled says.
    if (enabled == m_addEnabled && !m_initialising) return;
    m_addEnabled = enabled;
    if (CGraphElement* add = GetLayout().FindButtonElement("Add")) add->SetEnabled(enabled ? TRUE : FALSE, TRUE);
}

void CStoryTitleTab::EnableAdd(bool enable) {
    // A request to switch Add off counts only for the current clip; with the other targets a new
    // card can still be added.
    if (m_addTo != kAddToCurrent) enable = true;
    SetAddEnabled(enable);
}

// ---- messages ------------------------------------------------------------------------------------------

BOOL CStoryTitleTab::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    // The combo notice has the same code, 1, as an accelerator command; a control's handle in
    // lParam tells them apart. The range test needs the four combo ids to be consecutive, with the
    // font combo last.
    if (lParam != 0 && code == CBN_SELCHANGE && id >= static_cast<int>(kAddToCombo) &&
        id <= static_cast<int>(kFontCombo)) {
        switch (static_cast<UINT>(id)) {
            case kAddToCombo: ChangeAddTo(m_addToCombo->GetCurSel()); break;
            case kTypeCombo: ChangeType(m_typeCombo->GetCurSel()); break;
            case kEffectCombo: ChangeEffect(m_effectCombo->GetCurSel()); break;
            default: ChangeFont(m_fontCombo->GetCurSel()); break;
        }
        return TRUE;
    }
    if (code == EN_CHANGE && (id == static_cast<int>(kLineEdit1) || id == static_cast<int>(kLineEdit2))) {
        RecordTextChange(id == static_cast<int>(kLineEdit1) ? kTitleTextSourceEdit1 : kTitleTextSourceEdit2);
        return TRUE;
    }
    // The size field reports through its own callback set in CreateControls, so this notice ends
    // here.
    if (code == EN_CHANGE && id == static_cast<int>(kSizeEdit)) return TRUE;
    switch (id) {
        case kSizeUp: StepSize(1); return TRUE;
        case kSizeDown: StepSize(-1); return TRUE;
        case kBold:
        case kItalic:
        case kUnderline: ToggleFontStyle(id); return TRUE;
        case kAlignLeft:
        case kAlignCentre:
        case kAlignRight: ChangeAlignment(id); return TRUE;
        case kTextColour:
        case kBackColour: ChooseColour(id); return TRUE;
        case kAdd: AddTitle(); return TRUE;
        default: break;
    }
    return CGraphWnd::OnCommand(wParam, lParam);
}

LRESULT CStoryTitleTab::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kGridCellChanged) {
        // Only a cell of the tab's own grid: the number is shared with the
        // device notices, whose parameters name no cell.
        const auto row = static_cast<int>(wParam);
        const auto column = static_cast<int>(lParam);
        // The tests use the full parameters and not the shortened integers, because a foreign
        // value could look like a valid cell once cut to an int. WPARAM is unsigned, so its upper
        // limit is enough. Row 0 is the hidden header.
        if (m_grid && wParam < static_cast<WPARAM>(kTitleGridRows) && lParam >= 0 &&
            lParam < static_cast<LPARAM>(kTitleGridColumns) && row >= 1) {
            RecordTextChange(TitleGridSource(row, column));
        }
        return 0;
    }
    return CGraphWnd::WindowProc(message, wParam, lParam);
}

void CStoryTitleTab::OnTimer(UINT_PTR id) {
    if (id != kTextTimer) {
        CGraphWnd::OnTimer(id);
        return;
    }
    if (!m_textChanged) return;
    // Cleared before the update, so a change recorded while it runs waits for the next tick. If
    // LiveUpdate has no title to write to, nothing is lost: the text is still in the controls,
    // where BuildTitle reads it.
    m_textChanged = false;
    LiveUpdate(kLiveText);
}

// ---- live updates --------------------------------------------------------------------------------------

bool CStoryTitleTab::PlayPosition(int* index, int* what) const {
    return m_context.project != nullptr && m_context.project->GetPlayPosition(index, what);
}

// Null for an index outside the project, a clip without a title, or a title of another class, so
// callers need only this one test.
CClipTitle* CStoryTitleTab::TitleOf(int clipIndex) const {
    if (m_context.project == nullptr || clipIndex < 0 || clipIndex >= m_context.project->GetClipCount()) {
        return nullptr;
    }
    return dynamic_cast<CClipTitle*>(m_context.project->GetElementTitle(clipIndex));
}

// An empty name means that nothing is selected; callers then leave the title's own family alone.
std::string CStoryTitleTab::SelectedFontName() const {
    if (!m_fontCombo || m_fontCombo->GetCurSel() < 0) return {};
    return m_fontCombo->GetLBText(m_fontCombo->GetCurSel());
}

// Writes the looks that need no extra test. The font family is left out, because an empty
// selection must not replace it.
void CStoryTitleTab::ApplyLooks(CClipTitle& title) {
    title.SetFontStyle(m_fontStyle);
    title.SetAlignment(m_alignment);
    title.SetBackColor(m_backColour);
    title.SetTextColor(m_textColour);
    title.SetFontSize(static_cast<float>(m_fontSize));
}

void CStoryTitleTab::CopyLinesIn(CClipTitle& title) {
    const auto copy = [&title](const std::string& text, int index) {
        // Only lines that differ are set. A null line counts as different, so even an empty text
        // is then written.
        const char* now = title.GetTextLine(index);
        if (now == nullptr || text != now) title.SetTextLine(text.c_str(), index);
    };
    if (m_type == kTitleTypeMultiLine) {
        for (int i = 0; i < kTitleLineCount; ++i) copy(m_lines[static_cast<std::size_t>(i)], i);
        return;
    }
    copy(m_line1, 0);
    if (m_type == kTitleTypeTwoLines) copy(m_line2, 1);
}

// Writes one kind of change into the title of the clip at the play position and shows the result
// in the preview. It does nothing while controls are being filled, for targets other than the
// current clip, or when that clip has no title yet; Add is what creates one.
void CStoryTitleTab::LiveUpdate(LiveKind kind) {
    if (m_initialising || m_addTo != kAddToCurrent || m_context.project == nullptr) return;
    int index = -1;
    int what = 0;
    if (!PlayPosition(&index, &what)) return;
    const int clips = m_context.project->GetClipCount();
    // After a final transition the position lies past the clips: with 5 clips, 5 becomes 4. With
    // no clips it becomes -1, which TitleOf answers with null.
    if (index >= clips) index = clips - 1;
    CClipTitle* title = TitleOf(index);
    if (title == nullptr) return;
    // Playback is stopped before the title it may be showing is changed.
    if (m_context.preview != nullptr) m_context.preview->Stop(false);
    switch (kind) {
        case kLiveFont: {
            const std::string family = SelectedFontName();
            if (!family.empty()) title->SetFontFamily(family);
            break;
        }
        case kLiveStyle:
            if (CTitleRenderer* renderer = title->GetRenderer()) renderer->SetStyle(m_style);
            ApplyLooks(*title);
            // After a change of type, the title still has the lines of the old type, so the text
            // goes in together with the new style.
            if (m_typeChanged) {
                m_typeChanged = false;
                CopyLinesIn(*title);
            }
            break;
        case kLiveFontStyle: title->SetFontStyle(m_fontStyle); break;
        case kLiveAlignment: title->SetAlignment(m_alignment); break;
        case kLiveColours:
            title->SetBackColor(m_backColour);
            title->SetTextColor(m_textColour);
            break;
        case kLiveSize: title->SetFontSize(static_cast<float>(m_fontSize)); break;
        case kLiveText:
            if (m_type == kTitleTypeMultiLine) {
                // Values from 65536 on name a grid cell, so just that cell is read. A smaller
                // value comes from an edit box, and then the whole grid is read.
                if (m_grid && m_textSource >= (1 << 16)) {
                    // Undoes TitleGridSource: 196609 gives row 3 and column 1.
                    const int row = m_textSource >> 16;
                    const int column = m_textSource & 0xFFFF;
                    const int line = TitleGridLine(row, column);
                    if (line >= 0 && line < kTitleLineCount) {
                        const std::string text = CutTitleTabText(m_grid->GetItemText(row, column), kTitleLineBytes);
                        if (text != m_lines[static_cast<std::size_t>(line)]) {
                            m_lines[static_cast<std::size_t>(line)] = text;
                            title->SetTextLine(text.c_str(), line);
                        }
                    }
                } else if (ReadText()) {
                    CopyLinesIn(*title);
                }
            } else if (m_type == kTitleTypeTwoLines && m_textSource == kTitleTextSourceEdit2) {
                if (m_edit2) {
                    m_line2 = CutTitleTabText(m_edit2->GetText(), kTitleEditBytes);
                    title->SetTextLine(m_line2.c_str(), 1);
                }
            } else if (m_edit1) {
                m_line1 = CutTitleTabText(m_edit1->GetText(), kTitleEditBytes);
                title->SetTextLine(m_line1.c_str(), 0);
            }
            ApplyLooks(*title);
            break;
    }
    if (kind != kLiveColours && kind != kLiveText) {
        if (CTitleRenderer* renderer = title->GetRenderer()) renderer->ResetLayout();
    }
    if (m_context.strip != nullptr) m_context.strip->ResetSelection();
    if (m_context.preview != nullptr) {
        // Going to the clip's start makes the preview show the changed title.
        if (CTimelineElement* clip = m_context.project->GetClip(index)) m_context.preview->Seek(clip->start, 0);
    }
}

// ---- building and adding titles ------------------------------------------------------------------------

std::unique_ptr<CClipTitle> CStoryTitleTab::BuildTitle() {
    if (!ReadText()) return nullptr;
    auto title = std::make_unique<CClipTitle>(m_style);
    title->SetBackColor(m_backColour);
    const std::string family = SelectedFontName();
    if (!family.empty()) title->SetFontFamily(family);
    title->SetFontSize(static_cast<float>(m_fontSize));
    title->SetFontStyle(m_fontStyle);
    title->SetAlignment(m_alignment);
    title->SetTextColor(m_textColour);
    if (m_type == kTitleTypeMultiLine) {
        for (int i = 0; i < kTitleLineCount; ++i) title->SetTextLine(m_lines[static_cast<std::size_t>(i)].c_str(), i);
    } else {
        title->SetTextLine(m_line1.c_str(), 0);
        if (m_type == kTitleTypeTwoLines) title->SetTextLine(m_line2.c_str(), 1);
    }
    return title;
}

void CStoryTitleTab::Beep() { MessageBeep(0); }

// Adds the composed title in one of two ways. For the current clip it is put straight on that
// clip; for the other targets it goes on a new text card, which is inserted into the project. Both
// ways end in current-clip mode with Add off, so further changes go through LiveUpdate.
void CStoryTitleTab::AddTitle() {
    if (m_context.preview == nullptr || m_context.project == nullptr) return;
    m_context.preview->Stop(false);
    std::unique_ptr<CClipTitle> title = BuildTitle();
    if (!title) {
        Beep();
        return;
    }
    // The new title carries every text the boxes hold: a change typed before
    // Add is not applied again on the next tick, which would also stop a
    // preview started since.
    m_textChanged = false;
    CStoryProject& project = *m_context.project;
    int position = -1;
    int what = 0;
    const bool played = PlayPosition(&position, &what);
    const int clips = project.GetClipCount();
    int index = 0;
    bool madeCard = false;
    if (m_addTo == kAddToCurrent) {
        // After a final transition the position names no clip: the last one.
        if (played && position >= clips) position = clips - 1;
        // With no clips, the correction above has made the position -1, so this also catches an
        // empty project.
        if (!played || position < 0 || position >= clips) {
            title.reset();
            SetAddEnabled(false);
            Beep();
            return;
        }
        index = position;
        if (m_context.strip != nullptr) m_context.strip->ResetSelection();
        project.SetClipTitle(index, std::move(title));
        // The clip now has a title, so from here on it is edited live and not added again.
        SetAddEnabled(false);
    } else {
        auto card = std::make_unique<CTextClip>();
        card->SetBackgroundPath(GetSkinFolder() + "/textclip.UI");
        // Without a settings record the card gets a duration of 0.
        const int duration = m_context.settings != nullptr ? m_context.settings->TextClipDuration : 0;
        card->duration = duration;
        // The timing is set first, because the next line moves the title into the card and leaves
        // this pointer empty.
        title->SetTiming(duration, card->GetFrameInterval());
        card->SetTitle(std::move(title));
        card->LoadBackgroundImage();
        // Without a play position the first clip is the reference, so "before" gives 0 and "after"
        // gives 1.
        const int played0 = played && position >= 0 ? position : 0;
        switch (m_addTo) {
            case kAddAtBeginning: index = 0; break;
            case kAddAtEnd: index = clips; break;
            case kAddBefore: index = played0; break;
            default: index = played0 + 1; break;
        }
        // In an empty project "after" would give 1; this brings it back to 0, the only valid
        // place.
        index = std::clamp(index, 0, clips);
        // The transition at the place the card goes is removed first.
        if (clips > 0) {
            // At the end the place is the last clip's outgoing transition, elsewhere the incoming
            // one of the clip that will move up. With 5 clips, index 5 looks at clip 4 and index 2
            // at clip 2. This must happen before the insertion, while the index still names that
            // neighbour.
            CTimelineElement* neighbour = project.GetClip(index == clips ? clips - 1 : index);
            const int transition = index == clips ? neighbour->outTransition : neighbour->inTransition;
            // A negative number means that there is no transition at this place.
            if (transition >= 0) project.RemoveTransition(transition, true);
        }
        m_addTo = kAddToCurrent;
        if (m_addToCombo) m_addToCombo->SetCurSel(m_addTo);
        SetAddEnabled(false);
        if (m_context.strip != nullptr) m_context.strip->ResetSelection();
        // The project takes the card over, so the code below reaches the clip through its index.
        project.InsertClip(std::move(card), index);
        project.MarkChanged();
        madeCard = true;
        // The strip has one clip more, so its scroll range is computed after the insertion.
        if (m_context.strip != nullptr) m_context.strip->UpdateScrollRange();
        m_context.preview->UpdateSlider(true);
    }
    if (CTimelineElement* clip = project.GetClip(index)) m_context.preview->Seek(clip->start, 0);
    if (madeCard && m_context.redrawPreview) m_context.redrawPreview();
    if (m_context.strip != nullptr) m_context.strip->AddToSelection(index, false);
}

// Brings the controls to the title of the given clip. True means that the clip has a title, even
// if it was loaded already; false means it has none, and the user's choices stay as they are,
// ready for a new title.
bool CStoryTitleTab::LoadClipTitle(int clipIndex) {
    CClipTitle* title = TitleOf(clipIndex);
    if (title == nullptr) {
        // Forgetting the clip makes a later return to it load its title afresh.
        m_currentTitleClip = -1;
        EnableAdd(true);
        return false;
    }
    // Loading again would destroy and rebuild the text controls, and with them the caret of
    // someone typing.
    if (clipIndex == m_currentTitleClip) return true;
    // From here to the end the flag lets ChangeType accept the same type again, keeps it from
    // reading the old controls over the loaded lines, and stops values from being written back
    // into the title.
    m_initialising = true;
    m_currentTitleClip = clipIndex;
    m_addTo = kAddToCurrent;
    if (m_addToCombo) m_addToCombo->SetCurSel(m_addTo);
    SetAddEnabled(false);
    m_style = title->GetStyle();
    int type = 0;
    int row = 0;
    // The style alone determines both the type and the row in that type's effect list. The type
    // stays in a local variable until ChangeType sets m_type.
    TitleTypeAndRowOfStyle(m_style, &type, &row);
    m_effectIndex = row;
    if (m_typeCombo) m_typeCombo->SetCurSel(type);
    const auto line = [title](int index) {
        const char* text = title->GetTextLine(index);
        return std::string(text != nullptr ? text : "");
    };
    if (type == kTitleTypeMultiLine) {
        // At most 101 lines of at most 259 bytes each.
        for (int i = 0; i < kTitleLineCount; ++i) {
            m_lines[static_cast<std::size_t>(i)] = CutTitleTabText(line(i), kTitleLineBytes);
        }
    } else {
        m_line1 = CutTitleTabText(line(0), kTitleEditBytes);
        if (type == kTitleTypeTwoLines) m_line2 = CutTitleTabText(line(1), kTitleEditBytes);
    }
    // The family selects its entry only when the list has it.
    const std::string family = title->GetFontFamily();
    for (std::size_t i = 0; i < m_fonts.size(); ++i) {
        if (m_fonts[i] == family) {
            m_fontIndex = static_cast<int>(i);
            if (m_fontCombo) m_fontCombo->SetCurSel(m_fontIndex);
            break;
        }
    }
    m_fontStyle = title->GetFontStyle();
    for (int i = 0; i < 3; ++i) {
        if (CGraphButton* button = GetButton(kTitleStyleButtons[i])) {
            // Bit i belongs to button i: a style of 5 presses bold and underline and releases
            // italic.
            button->SetCheck((m_fontStyle & (1 << i)) != 0 ? TRUE : FALSE);
        }
    }
    m_alignment = std::clamp(title->GetAlignment(), 0, 2);
    for (int i = 0; i < 3; ++i) {
        if (CGraphButton* button = GetButton(kTitleAlignButtons[i])) button->SetCheck(i == m_alignment ? TRUE : FALSE);
    }
    m_textColour = title->GetTextColor();
    m_backColour = title->GetBackColor();
    ShowSwatches();
    // The title's size is a float and the field holds whole numbers, so 24.5 becomes 24;
    // ChangeEffect then limits it to the field's range.
    m_fontSize = static_cast<int>(title->GetFontSize());
    // Comes last because it builds the boxes or grid from the lines and selects m_effectIndex,
    // both loaded above.
    ChangeType(type);
    m_initialising = false;
    return true;
}

// ---- focus ---------------------------------------------------------------------------------------------

void CStoryTitleTab::RegisterFocus() {
    CGraphFocusManager& focus = GetGraphFocusManager();
    focus.RegisterPage(this, TRUE);
    for (CGraphCombo* combo : {m_addToCombo.get(), m_typeCombo.get(), m_effectCombo.get(), m_fontCombo.get()}) {
        if (combo != nullptr) focus.AddControl(this, combo, combo);
    }
    if (m_sizeEdit) focus.AddControl(this, m_sizeEdit.get(), m_sizeEdit.get());
    CGraphLayout& layout = GetLayout();
    for (const char* name : {"FontSizeAdd", "FontSizeMinus", "Bold", "Italic", "Underline", "AlignLeft", "AlignCenter",
                             "AlignRight", "ForeColor", "BkColor"}) {
        if (CWindow* button = layout.FindButton(name)) focus.AddControl(this, button, layout.FindButtonElement(name));
    }
    // Which boxes exist depends on the type at the time of this call; missing ones are skipped.
    for (CGraphEdit* edit : {m_edit1.get(), m_edit2.get()}) {
        if (edit != nullptr && edit->GetSafeHwnd() != nullptr) focus.AddControl(this, edit, edit);
    }
    if (CWindow* add = layout.FindButton("Add")) focus.AddControl(this, add, layout.FindButtonElement("Add"));
}
