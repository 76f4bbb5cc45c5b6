/*
 * Edits the project's three durations and the choice of titles taken from a library field.
 * OnCreate caps and shows the stored settings, the validate callbacks test a new time against the
 * other fields, and ReadFields copies the fields back into the shared settings. The clips change
 * in Apply, which tries the durations first and then writes or removes the titles; OnCreate also
 * adds titles when the option is already on. Arrays of three are ordered picture, transition,
 * title, and FieldID is a position in the combo list that m_fieldValues turns into a library
 * field.
 */
#include "storyboard/editor/story_settings_tab.h"

#include <algorithm>
#include <string>

#include "browser/dialogs/task_dialogs.h"
#include "imaging/display/font_text.h"
#include "imaging/settings/ini_settings.h"
#include "platform/win/trace_file.h"
#include "library/media_library.h"
#include "library/storage/tag_table.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "platform/ui/gdi/system_colours.h"
#include "platform/win/message_box.h"
#include "playback/titles/clip_title.h"
#include "skin/controls/graph_combo.h"
#include "skin/controls/time_code_edit.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/skin_messages.h"
#include "skin/pages/skin_resources.h"
#include "storyboard/model/project_settings.h"
#include "storyboard/strip/strip_control.h"

namespace {

const GraphControlRow* StorySettingsTabTable() {
    static std::vector<GraphControlRow> table;
    using T = CStorySettingsTab;
    return MakeGraphControlTable(table, {
        {"Top", 3, 0, 0, 0, 0, 0},
        {"Rect_Title", 4, 0, 0, 0, 0, 0},
        {"Project", 3, 0, 0, 0, 0, 0},
        {"Rect_ImgDurTitle", 4, 0, 0, 0, 0, 0},
        {"Rect_ImgDurEdit", 4, 0, 0, 0, 0, 0},
        {"ImgDurAdd", 0, T::kImageUp, 0, 0, 0, 0},
        {"ImgDurMinus", 0, T::kImageDown, 0, 0, 0, 0},
        {"Rect_TransDurTitle", 4, 0, 0, 0, 0, 0},
        {"Rect_TransDurEdit", 4, 0, 0, 0, 0, 0},
        {"TransDurAdd", 0, T::kTransitionUp, 0, 0, 0, 0},
        {"TransDurMinus", 0, T::kTransitionDown, 0, 0, 0, 0},
        {"Rect_TitleDurTitle", 4, 0, 0, 0, 0, 0},
        {"Rect_TitleDurEdit", 4, 0, 0, 0, 0, 0},
        {"TitleDurAdd", 0, T::kTitleUp, 0, 0, 0, 0},
        {"TitleDurMinus", 0, T::kTitleDown, 0, 0, 0, 0},
        {"LoadFromField", 0, T::kLoadFromField, 0, 12227, 20, -1},
        {"Rect_FieldCombo", 4, 0, 0, 0, 0, 0},
        {"Apply", 0, T::kApply, 0, 12228, -1, -1},
    });
}

// In field order: the index is also that of m_fields, `places` and `shown`.
constexpr const char* kSettingsFieldRects[3] = {"Rect_ImgDurEdit", "Rect_TransDurEdit", "Rect_TitleDurEdit"};
// The flag of a field's flags word that offers it for titles, and the
// table's test of a field that can hold a value for a media.
constexpr std::uint32_t kTitleFieldOffered = 0x10;
constexpr std::uint32_t kTitleFieldHasValue = 0x08;
// The painted labels, in order, with their rectangles.
struct SettingsTabLabel {
    const char* rect;
    UINT text;
    bool bold;
};
constexpr SettingsTabLabel kSettingsTabLabels[] = {
    {"Rect_Title", 12229, true},
    {"Rect_ImgDurTitle", 12230, false},
    {"Rect_TransDurTitle", 12231, false},
    {"Rect_TitleDurTitle", 12232, false},
};

// Its -1 is passed on as OnCreate's result, which makes Windows drop the new window.
int SettingsTabCreationFails(const char* element) {
    WriteTrace(0, "The project settings tab cannot be made: the skin has no \"%s\"\n", element);
    return -1;
}

// The filter that both title loops share: elements of other kinds keep whatever they have, and a
// null clip is skipped.
bool IsFieldTitledClip(const CTimelineElement* clip) {
    return clip != nullptr && (clip->kind == kKindVideoClip || clip->kind == kKindMediaClip);
}

}  // namespace

// ---- the tab ---------------------------------------------------------------------------------

CStorySettingsTab::CStorySettingsTab(StoryTabContext context)
    : CGraphWnd(kSection, StorySettingsTabTable()),
      m_context(std::move(context)),
      m_applyDialog(std::make_unique<CPrjApplyDlg>()) {}

// Destroying the window first lets its last messages find the controls still alive. The fields'
// callbacks capture `this`, so the fields must not outlive the tab.
CStorySettingsTab::~CStorySettingsTab() {
    DestroyWindow();
    for (auto& field : m_fields) field.reset();
    m_fieldList.reset();
    m_applyDialog.reset();
}

CGraphButton* CStorySettingsTab::GetButton(const char* name) const {
    return dynamic_cast<CGraphButton*>(GetLayout().FindButton(name));
}

CTimeCodeEdit* CStorySettingsTab::GetTimeField(int field) const {
    return field >= 0 && field < 3 ? m_fields[field].get() : nullptr;
}

// A field not yet made counts as 0 ms. The index is not tested, so callers pass one of the three
// field constants.
int CStorySettingsTab::FieldTime(int field) const {
    return m_fields[field] ? m_fields[field]->GetTimeMs() : 0;
}

int CStorySettingsTab::OnCreate(const CREATESTRUCT& create) {
    if (CGraphWnd::OnCreate(create) < 0) return -1;
    InitLogFont(&m_boldFont, -12, 700, DEFAULT_CHARSET, 0, 0, 6, 0, "Tahoma");
    InitLogFont(&m_normalFont, -11, 0, DEFAULT_CHARSET, 0, 0, 6, 0, "Tahoma");
    CProjectSettings& settings = *m_context.settings;

    // A transition never outlasts half of the shorter clip.
    const int shorter = std::max(std::min(settings.ImgDuration, settings.TextClipDuration), 120);
    if (settings.TransDuration > shorter / 2) settings.TransDuration = shorter / 2;

    RECT combo{};
    RECT places[3]{};
    if (!GetLayout().FindRect("Rect_FieldCombo", &combo)) return SettingsTabCreationFails("Rect_FieldCombo");
    for (int i = 0; i < 3; ++i) {
        if (!GetLayout().FindRect(kSettingsFieldRects[i], &places[i])) {
            return SettingsTabCreationFails(kSettingsFieldRects[i]);
        }
    }

    m_fieldList = std::make_unique<CGraphCombo>();
    m_fieldList->LoadImages({}, "combobox");
    m_fieldList->SetFont(m_normalFont);
    constexpr DWORD kFieldListStyle = 0x50300613;  // visible child, scroll bars, owner-drawn drop-down list
    if (!m_fieldList->CreateAt(this, kFieldListStyle, combo, kFieldListId)) {
        return SettingsTabCreationFails("Rect_FieldCombo");
    }
    m_fieldList->SetColors(0, kComboBackColour, kComboFrameColour);
    // The items fill the box less its frame; the dropped list may reach
    // 400 pixels below the box's top.
    m_fieldList->SetItemHeight(combo.Height() - 6);
    m_fieldList->SetDroppedReach(kFieldListReach);
    FillFieldList();

    const int shown[3] = {settings.ImgDuration, settings.TransDuration, settings.TextClipDuration};
    const UINT ids[3] = {kImageFieldId, kTransitionFieldId, kTitleFieldId};
    for (int i = 0; i < 3; ++i) {
        auto field = std::make_unique<CTimeCodeEdit>();
        RECT place = places[i];
        place.top -= 2;
        field->SetBkColor(kFieldBackColour);
        field->SetTextColor(kFieldTextColour);
        field->SetFont(m_normalFont);
        field->SetFrameRate(kFrameRate);
        if (!field->Create(this, place, WS_CHILD | WS_VISIBLE, ids[i], TRUE)) {
            return SettingsTabCreationFails(kSettingsFieldRects[i]);
        }
        if (i == kTransitionField) {
            field->SetMinTime(0, 0, 0, 1);
            field->SetMaxTime(0, 5, 0, 0);
        } else {
            field->SetMinTime(0, 0, 2, 0);
            field->SetMaxTime(0, 10, 0, 0);
        }
        // A stored duration outside the field's limits is shown as it is:
        // leaving the field empty would turn it into 0 on the next Apply.
        if (!field->SetTimeMs(shown[i], TRUE)) field->SetTimeMs(shown[i], FALSE);
        m_fields[i] = std::move(field);
    }
    // Set only after the loop, when all three fields hold their times: each test reads other
    // fields, and one not made yet would count as 0.
    m_fields[kImageField]->SetValidateCallback(
        [this](CWindow*, int tested, int old) { return AcceptClipDuration(tested, old); });
    m_fields[kTitleField]->SetValidateCallback(
        [this](CWindow*, int tested, int old) { return AcceptClipDuration(tested, old); });
    m_fields[kTransitionField]->SetValidateCallback(
        [this](CWindow*, int tested, int old) { return AcceptTransition(tested, old); });

    ShowLoadFromField();
    // When the option was left on, the clips get their titles as soon as the tab is created,
    // without waiting for Apply. FillFieldList must have run by then.
    if (settings.AddField) AddFieldTitles();

    if (CGraphButton* apply = GetButton("Apply")) {
        apply->SetCaptionFont(m_context.buttonLook.font, FALSE);
        apply->SetTextColor(m_context.buttonLook.colour, TRUE);
    }
    return 0;
}

// Fills the combo and m_fieldValues in step, so that a list position leads to a field id: if tag
// fields 2 and 5 qualify, positions 0 and 1 give 2 and 5, and the built-in fields follow. A stored
// FieldID is such a position, so changing the order of adding changes what it selects. Without a
// library or tag table the list stays empty.
void CStorySettingsTab::FillFieldList() {
    m_fieldList->ResetContent();
    m_fieldValues.clear();
    std::string longest;
    const auto add = [&](const std::string& name, int value) {
        const int index = m_fieldList->AddItem(nullptr, name);
        m_fieldList->SetItemValue(index, value);
        m_fieldValues.push_back(value);
        if (name.size() > longest.size()) longest = name;
    };
    if (CTagTable* tags = m_context.library ? m_context.library->GetTagTable() : nullptr) {
        for (int field = 0; field < tags->GetFieldSlotCount() && field < kMaxTagFields; ++field) {
            const CTagField* record = tags->GetField(field);
            // A tag field must be offered for titles and, below, able to hold a value; the
            // built-in ones need only the second.
            if (record == nullptr || (record->m_flags & kTitleFieldOffered) == 0) continue;
            const std::string* name = tags->GetFieldName(field);
            if (name == nullptr || name->empty() || !tags->TestFieldFlag(field, kTitleFieldHasValue)) continue;
            add(*name, field);
        }
        for (int id = kFirstBuiltinField; id <= kLastBuiltinField; ++id) {
            const CBuiltinField* builtin = tags->GetBuiltinField(id);
            if (builtin == nullptr || builtin->m_name.empty() || !tags->TestFieldFlag(id, kTitleFieldHasValue)) {
                continue;
            }
            add(builtin->m_name, id);
        }
    }
    if (!longest.empty()) m_fieldList->SetDroppedWidth(longest);
    CProjectSettings& settings = *m_context.settings;
    // With four entries a stored 7 falls back to 0. An empty list also gives 0, but then nothing
    // is selected.
    if (settings.FieldID < 0 || settings.FieldID >= m_fieldList->GetCount()) settings.FieldID = 0;
    m_fieldList->SetCurSel(m_fieldList->GetCount() > 0 ? settings.FieldID : -1);
}

// Brings the check mark and the combo in line with AddField, so it has to follow each change of
// that setting. The combo part is skipped until the combo exists.
void CStorySettingsTab::ShowLoadFromField() {
    const bool on = m_context.settings->AddField;
    if (CGraphButton* button = GetButton("LoadFromField")) button->SetCheck(on ? TRUE : FALSE);
    if (m_fieldList && m_fieldList->GetSafeHwnd() != nullptr) {
        m_fieldList->EnableWindow(on ? TRUE : FALSE);
        m_fieldList->SetColors(on ? kFieldTextColour : GetSysColor(COLOR_GRAYTEXT), kComboBackColour,
                               kComboFrameColour);
        m_fieldList->Invalidate(FALSE);
    }
}

// Pictures and titles must hold two transitions and a second between them;
// a longer duration is always taken, so that a too short one can be mended.
int CStorySettingsTab::AcceptClipDuration(int tested, int old) {
    // With a transition of 1000 the least is 2 * 1000 + 1000 = 3000. Going from 2000 to 2500 still
    // passes because it is longer than before; going from 4000 to 2500 is refused with a message.
    if (tested >= 2 * FieldTime(kTransitionField) + 1000 || tested > old) return 1;
    MessageBox(GetSafeHwnd(), LoadSkinText(kClipTooShortText), kMessageCaption, MB_OK);
    return 0;
}

// A transition takes at most half of the shorter clip less a second (40 ms
// for clips under 1080 ms); a shorter one is always taken.
int CStorySettingsTab::AcceptTransition(int tested, int old) {
    const int shorter = std::min(FieldTime(kImageField), FieldTime(kTitleField));
    // The mirror of the clip test: clips of 5000 leave room for 4000 and so a transition of 2000,
    // and 2 * 2000 + 1000 is 5000 again. The fixed 80 equals the room at 1080, so below that the
    // limit stays at 40 instead of falling to 0 or less.
    const int room = shorter >= 1080 ? shorter - 1000 : 80;
    if (tested < old || tested <= room / 2) return 1;
    MessageBox(GetSafeHwnd(), LoadSkinText(kTransitionTooLongText), kMessageCaption, MB_OK);
    return 0;
}

// Copies the fields into the settings, the durations only when all three fields exist, so that a
// missing one cannot store a 0. `changed` reports the durations alone, not a new field choice. A
// combo without a selection leaves FieldID as it was.
int CStorySettingsTab::ReadFields(bool* changed) {
    if (changed != nullptr) *changed = false;
    CProjectSettings& settings = *m_context.settings;
    if (m_fields[0] && m_fields[1] && m_fields[2]) {
        const int image = FieldTime(kImageField);
        const int transition = FieldTime(kTransitionField);
        const int title = FieldTime(kTitleField);
        if (image != settings.ImgDuration || transition != settings.TransDuration ||
            title != settings.TextClipDuration) {
            settings.ImgDuration = image;
            settings.TransDuration = transition;
            settings.TextClipDuration = title;
            if (changed != nullptr) *changed = true;
        }
    }
    if (m_fieldList && m_fieldList->GetCurSel() >= 0) settings.FieldID = m_fieldList->GetCurSel();
    return settings.FieldID;
}

// Gives each video and media clip a fresh title from the chosen field. The early returns, for an
// empty project, an entry outside the list or no library, leave existing titles untouched.
void CStorySettingsTab::AddFieldTitles() {
    CStoryProject& project = *m_context.project;
    if (project.GetClipCount() == 0) return;
    const int entry = m_context.settings->FieldID;
    if (entry < 0 || entry >= static_cast<int>(m_fieldValues.size()) || m_context.library == nullptr) return;
    const int field = m_fieldValues[static_cast<std::size_t>(entry)];
    const SFieldTitleLook look =
        m_context.titleLook ? m_context.titleLook() : ReadFieldTitleLook(m_context.settings->GetPath());
    for (int i = 0; i < project.GetClipCount(); ++i) {
        CTimelineElement* clip = project.GetClip(i);
        if (!IsFieldTitledClip(clip)) continue;
        // The old title goes before the text is looked up, so a clip without a text for the field
        // ends with no title instead of a stale one.
        if (project.GetTitleState(clip) >= 0) project.RemoveClipTitle(i, clip);
        const std::optional<std::string> text =
            m_context.library->GetFieldText(project.GetElementMediaId(i, clip), field, 0);
        if (!text || text->empty()) continue;
        auto title = std::make_unique<CClipTitle>(kFieldTitleStyle);
        title->SetTextColor(look.textColour);
        title->SetBackColor(look.backColour);
        title->SetFontSize(static_cast<float>(look.fontSize));
        title->SetAlignment(kFieldTitleAlignment);
        title->SetTextLine(text->c_str(), 0);
        project.SetClipTitle(i, std::move(title), clip);
    }
}

void CStorySettingsTab::RemoveFieldTitles() {
    CStoryProject& project = *m_context.project;
    for (int i = 0; i < project.GetClipCount(); ++i) {
        CTimelineElement* clip = project.GetClip(i);
        if (IsFieldTitledClip(clip)) project.RemoveClipTitle(i, clip);
    }
}

// Changes only the setting and the controls; the clips follow at the next Apply.
void CStorySettingsTab::ToggleLoadFromField() {
    m_context.settings->AddField = !m_context.settings->AddField;
    ShowLoadFromField();
}

// `refusal` is the result that Apply got from SetAllDurations: 0 is worded as too long for the
// timeline, anything else as a transition too long for its clips. Times are cut to whole seconds,
// so 3500 ms reads as 3.
std::string StoryDurationsRefusedText(int refusal, int pictureMs, int textMs, int clips) {
    if (refusal == 0) {
        return "The movie cannot show each picture for " + std::to_string(pictureMs / 1000) +
               " seconds and each title card for " + std::to_string(textMs / 1000) + " seconds: its " +
               std::to_string(clips) + " clips would then last longer than the timeline can hold.";
    }
    return "The movie cannot take these durations: a transition would then be longer than the clips beside it.";
}

void CStorySettingsTab::Apply() {
    CStoryProject& project = *m_context.project;
    if (project.GetClipCount() == 0) return;
    CProjectSettings& settings = *m_context.settings;
    // Kept before ReadFields overwrites them, for the way back if the project refuses.
    const int before[3] = {settings.ImgDuration, settings.TransDuration, settings.TextClipDuration};
    ReadFields();
    // The fields are already in the settings at this point: leaving the dialog without applying to
    // all keeps the new settings but touches no clip.
    if (m_applyDialog->DoModal(this) != IDOK || m_applyDialog->m_applyToAll != 1) return;
    if (m_context.preview != nullptr && m_context.preview->GetPlayState() == 0) m_context.preview->Stop(false);
    // The durations go first: a movie that cannot take them keeps its clips
    // and titles as they were, and the settings and fields what they held.
    const int applied = project.SetAllDurations(settings.ImgDuration, settings.TransDuration, settings.TextClipDuration);
    if (applied <= 0) {
        const std::string text =
            StoryDurationsRefusedText(applied, settings.ImgDuration, settings.TextClipDuration, project.GetClipCount());
        settings.ImgDuration = before[kImageField];
        settings.TransDuration = before[kTransitionField];
        settings.TextClipDuration = before[kTitleField];
        for (int i = 0; i < 3; ++i) {
            // FALSE as in OnCreate, so that an earlier value outside the field's limits is put
            // back too.
            if (m_fields[i]) m_fields[i]->SetTimeMs(before[i], FALSE);
        }
        MessageBox(GetSafeHwnd(), text, kMessageCaption, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (settings.AddField) {
        AddFieldTitles();
    } else {
        RemoveFieldTitles();
    }
    // The music is topped up before the next play or save when the show now
    // outlasts it.
    if (m_context.checkedMusic && !m_context.checkedMusic().empty()) {
        const CTimelineTrack* main = project.GetTrack(CTimelineEngine::kMainTrack);
        if (main != nullptr && project.GetMusicLength() < main->GetEndTime()) project.SetMusicListChanged(true);
    }
    // These come last, when durations and titles are final, so that the strip and the preview show
    // the finished state. Each of the three is optional.
    if (m_context.refreshStrip) m_context.refreshStrip();
    if (m_context.preview != nullptr) m_context.preview->UpdateSlider(true);
    if (m_context.seekPreviewToStart) m_context.seekPreviewToStart();
}

// ---- messages ---------------------------------------------------------------------------------

BOOL CStorySettingsTab::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    switch (id) {
        case kImageUp:
        case kImageDown:
        case kTransitionUp:
        case kTransitionDown:
        case kTitleUp:
        case kTitleDown: {
            // Needs the six ids to be consecutive in the order of the cases, up before down. For
            // kTransitionDown the difference is 3: 3 / 2 gives field 1, the transition, and the
            // remainder 1 means down.
            CTimeCodeEdit* field = m_fields[(id - kImageUp) / 2].get();
            if (field == nullptr) return TRUE;
            if ((id - kImageUp) % 2 == 0) {
                field->StepUp(-1);
            } else {
                field->StepDown(-1);
            }
            return TRUE;
        }
        case kLoadFromField: ToggleLoadFromField(); return TRUE;
        case kApply: Apply(); return TRUE;
        default: return CGraphWnd::OnCommand(wParam, lParam);
    }
}

LRESULT CStorySettingsTab::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PLAYER_CHILD_NOTIFY) return 0;
    return CGraphWnd::WindowProc(message, wParam, lParam);
}

void CStorySettingsTab::OnPaint(CDC& dc) {
    CGraphWnd::OnPaint(dc);
    std::unique_ptr<CFont> bold = CFont::CreateFontIndirect(m_boldFont);
    std::unique_ptr<CFont> normal = CFont::CreateFontIndirect(m_normalFont);
    dc.SetBkMode(TRANSPARENT);
    CFont* old = nullptr;
    for (const SettingsTabLabel& label : kSettingsTabLabels) {
        RECT rect{};
        if (!GetLayout().FindRect(label.rect, &rect)) break;
        CFont* font = label.bold ? bold.get() : normal.get();
        if (font != nullptr) {
            CFont* previous = dc.SelectObject(font);
            // Only the first replaced font is kept: it is the context's own, while later ones are
            // the bold or normal font made here. It goes back at the end, before both are
            // destroyed with their scope.
            if (old == nullptr) old = previous;
        }
        dc.SetTextColor(label.bold ? m_titleColour : m_labelColour);
        dc.DrawText(LoadSkinText(label.text), &rect, DT_VCENTER);
    }
    if (old != nullptr) dc.SelectObject(old);
}

// The combo goes between the LoadFromField button and Apply, which is why Apply is not in the
// loop. The three time fields are not added here.
void CStorySettingsTab::RegisterFocus() {
    CGraphFocusManager& focus = GetGraphFocusManager();
    focus.RegisterPage(this, TRUE);
    CGraphLayout& layout = GetLayout();
    for (const char* name : {"ImgDurAdd", "ImgDurMinus", "TransDurAdd", "TransDurMinus", "TitleDurAdd",
                             "TitleDurMinus", "LoadFromField"}) {
        if (CWindow* button = layout.FindButton(name)) focus.AddControl(this, button, layout.FindButtonElement(name));
    }
    if (m_fieldList && m_fieldList->GetSafeHwnd() != nullptr) {
        focus.AddControl(this, m_fieldList.get(), m_fieldList.get());
    }
    if (CWindow* apply = layout.FindButton("Apply")) focus.AddControl(this, apply, layout.FindButtonElement("Apply"));
}
