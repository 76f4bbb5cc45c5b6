#pragma once
// CStorySettingsTab: the storyboard editor's project settings tab, a
// skinned page of section "ProjectSetting". It edits the default durations
// of pictures, transitions and text cards in three time-code fields (25
// frames per second), chooses a library field whose text becomes a title on
// every picture and video clip ("Load From Field" and the field list), and
// applies both to the clips of the movie (Apply, after dialog 196).
//
// The durations are checked against each other while they are edited: a
// picture or title duration below two transitions plus a second is refused
// unless it grows (24363), a transition longer than half the shorter clip
// less a second (40 ms under 1080 ms clips) is refused unless it shrinks
// (24364). The settings record takes the fields on Apply and through
// ReadFields; it is written elsewhere (when the editor closes). Durations
// the movie cannot take (its clips would outlast the timeline, or the
// engine refuses a transition) are told in a box, and Apply changes
// nothing: the clips, the settings and the fields keep what they had.
//
// UI thread only.

#include <memory>
#include <string>
#include <vector>

#include "skin/pages/graph_wnd.h"
#include "storyboard/editor/story_tab_context.h"

class CFont;
class CGraphButton;
class CGraphCombo;
class CPrjApplyDlg;
class CTimeCodeEdit;

// The box's text when the movie refuses the durations: `refusal` is the
// engine's answer (0: the clips would outlast the timeline; -1: a
// transition would not fit), `clips` the movie's clip count.
std::string StoryDurationsRefusedText(int refusal, int pictureMs, int textMs, int clips);

class CStorySettingsTab : public CGraphWnd {
 public:
    static constexpr const char* kSection = "ProjectSetting";
    // Commands of the step buttons, Load From Field and Apply.
    static constexpr int kImageUp = 2;
    static constexpr int kImageDown = 3;
    static constexpr int kTransitionUp = 4;
    static constexpr int kTransitionDown = 5;
    static constexpr int kTitleUp = 6;
    static constexpr int kTitleDown = 7;
    static constexpr int kLoadFromField = 1920;
    static constexpr int kApply = 1921;
    // Control ids: the field list and the three time-code fields.
    static constexpr UINT kFieldListId = 8;
    // How far below the field list's top its dropped list may reach.
    static constexpr int kFieldListReach = 400;
    static constexpr UINT kImageFieldId = 9;
    static constexpr UINT kTransitionFieldId = 10;
    static constexpr UINT kTitleFieldId = 11;
    // The time-code fields' colours and the field list's enabled text colour.
    static constexpr COLORREF kFieldBackColour = 0xF6F4F1;
    static constexpr COLORREF kFieldTextColour = 0xA37A56;
    static constexpr double kFrameRate = 25.0;
    // Messages of the duration checks and their caption.
    static constexpr UINT kClipTooShortText = 24363;
    static constexpr UINT kTransitionTooLongText = 24364;
    static constexpr const char* kMessageCaption = "Info";
    // The automatic titles' style and alignment.
    static constexpr int kFieldTitleStyle = 3;
    static constexpr int kFieldTitleAlignment = 1;

    enum Field : int { kImageField = 0, kTransitionField = 1, kTitleField = 2 };

    // The page over its own "ProjectSetting" package; `context.project` and
    // `context.settings` are required.
    explicit CStorySettingsTab(StoryTabContext context);
    ~CStorySettingsTab() override;

    // The settings take the three fields when any differs (*changed then
    // true) and FieldID the field list's selection, which is returned.
    int ReadFields(bool* changed = nullptr);
    // Every picture and video clip gets the text of the chosen field as a
    // title (style 3, alignment 1, the title look); its old title goes
    // first, and a clip without text keeps none.
    void AddFieldTitles();
    // Every picture and video clip loses its title.
    void RemoveFieldTitles();
    // Load From Field: AddField flips; the check box and the list follow.
    void ToggleLoadFromField();
    // Apply: see the class comment; nothing without clips.
    void Apply();

    CTimeCodeEdit* GetTimeField(int field) const;
    CGraphCombo* GetFieldList() const { return m_fieldList.get(); }
    CPrjApplyDlg& GetApplyDialog() const { return *m_applyDialog; }
    CGraphButton* GetButton(const char* name) const;
    // The library field (or built-in id) behind each entry of the list.
    const std::vector<int>& GetFieldValues() const { return m_fieldValues; }

    void RegisterFocus() override;

 protected:
    int OnCreate(const CREATESTRUCT& create) override;
    void OnPaint(CDC& dc) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
    void FillFieldList();
    // The check box, the list's enabled state and its text colour from
    // AddField.
    void ShowLoadFromField();
    int AcceptClipDuration(int tested, int old);
    int AcceptTransition(int tested, int old);
    int FieldTime(int field) const;

    StoryTabContext m_context;
    LOGFONT m_boldFont{};
    LOGFONT m_normalFont{};
    COLORREF m_titleColour = 0;
    COLORREF m_labelColour = 0;
    std::unique_ptr<CTimeCodeEdit> m_fields[3];
    std::unique_ptr<CGraphCombo> m_fieldList;
    std::vector<int> m_fieldValues;
    std::unique_ptr<CPrjApplyDlg> m_applyDialog;
};
