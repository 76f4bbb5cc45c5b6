#pragma once
// CStoryTitleTab: the title tab of the storyboard editor (shown for
// command 1805), a skinned page of section "TextSetting". It edits the
// title of a clip: the Add To choice (1: beginning, end, the current clip,
// before or after it), the title type (2: one line, two lines, a
// multi-line tail) and its effect (3), the font (4), the font size field
// (8, 1..200) with its steps 9 and 10, bold, italic and underline
// (1960-1962), the alignment (1963-1965), the text and background colours
// (1966, 1967, shown in two swatches) and the text: line edit 6 (and 7 for
// two lines) or the credits grid 5. Add (1968) gives the play position's
// clip the title, or inserts a text card carrying it at the chosen place.
//
// While the play position's clip has a title and Add To is the current
// clip, every change is applied to that title at once (text changes on the
// next tick of timer 100, so at most ten times a second), and the preview
// shows the clip's start again. The stored choices (TitleWndSetting of the
// settings file) are read when the tab is made and written when it goes.
//
// The two line edits are one-line text boxes here (the window layer has no
// multi-line box yet); a line's text keeps its line breaks when it is only
// passed through.
//
// UI thread only.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/gdi/gdi_types.h"
#include "skin/pages/graph_wnd.h"
#include "storyboard/editor/story_tab_context.h"
#include "storyboard/tabs/title_tab_tables.h"

class CClipTitle;
class CGraphButton;
class CGraphCombo;
class CGraphEdit;
class CGraphTextButton;
class CGridCtrl;
class CNumberEdit;
class CWuiPackage;

class CStoryTitleTab : public CGraphWnd {
 public:
    static constexpr const char* kSection = "TextSetting";
    static constexpr int kShowCommand = 1805;
    // Control ids.
    static constexpr UINT kAddToCombo = 1;
    static constexpr UINT kTypeCombo = 2;
    static constexpr UINT kEffectCombo = 3;
    static constexpr UINT kFontCombo = 4;
    static constexpr UINT kGrid = 5;
    static constexpr UINT kLineEdit1 = 6;
    static constexpr UINT kLineEdit2 = 7;
    static constexpr UINT kSizeEdit = 8;
    static constexpr int kSizeUp = 9;
    static constexpr int kSizeDown = 10;
    static constexpr int kBold = 1960;
    static constexpr int kItalic = 1961;
    static constexpr int kUnderline = 1962;
    static constexpr int kAlignLeft = 1963;
    static constexpr int kAlignCentre = 1964;
    static constexpr int kAlignRight = 1965;
    static constexpr int kTextColour = 1966;
    static constexpr int kBackColour = 1967;
    static constexpr int kAdd = 1968;
    // Add To choices.
    enum AddTo : int { kAddAtBeginning = 0, kAddAtEnd = 1, kAddToCurrent = 2, kAddBefore = 3, kAddAfter = 4 };
    // The text tick.
    static constexpr UINT kTextTimer = 100;
    static constexpr UINT kTextTimerMs = 100;
    // The grid's cell-changed message (row, column).
    static constexpr UINT kGridCellChanged = 0x464;
    static constexpr int kMinFontSize = 1;
    static constexpr int kMaxFontSize = 200;
    // Colours (COLORREF).
    static constexpr COLORREF kEditTextColour = 0x7A5318;
    static constexpr COLORREF kSizeBackColour = 0xF6F4F1;
    static constexpr COLORREF kSizeTextColour = 0xA37A56;
    static constexpr COLORREF kGridLineColour = 0xBA976B;
    static constexpr COLORREF kGridOutsideColour = 0xF6F4F1;
    static constexpr COLORREF kAddCaptionColour = 0x935446;

    // Reads TitleWndSetting from the settings record's file.
    explicit CStoryTitleTab(const StoryTabContext& context);
    // Over the editor's package (shared, not freed here).
    CStoryTitleTab(const StoryTabContext& context, CWuiPackage* package);
    // Writes TitleWndSetting.
    ~CStoryTitleTab() override;

    // Shows the title of the clip; false (and Add enabled) when it has none.
    bool LoadClipTitle(int clipIndex);
    // Enables Add; taken as true when Add To is not the current clip.
    void EnableAdd(bool enable);

    // State, for the editor and tests.
    int GetAddTo() const { return m_addTo; }
    int GetType() const { return m_type; }
    int GetEffectIndex() const { return m_effectIndex; }
    int GetStyle() const { return m_style; }
    int GetFontIndex() const { return m_fontIndex; }
    int GetFontSize() const { return m_fontSize; }
    COLORREF GetTextColour() const { return m_textColour; }
    COLORREF GetBackColour() const { return m_backColour; }
    int GetFontStyle() const { return m_fontStyle; }
    int GetAlignment() const { return m_alignment; }
    int GetCurrentTitleClip() const { return m_currentTitleClip; }
    const std::string& GetLine1() const { return m_line1; }
    const std::string& GetLine2() const { return m_line2; }
    const std::string& GetLine(int index) const { return m_lines[static_cast<std::size_t>(index)]; }
    const std::vector<std::string>& GetFontList() const { return m_fonts; }
    // The font families offered: the scalable families of the system that
    // resolve to themselves, sorted, without duplicates.
    static std::vector<std::string> ListTitleFonts();

    CGraphCombo* GetAddToCombo() const { return m_addToCombo.get(); }
    CGraphCombo* GetTypeCombo() const { return m_typeCombo.get(); }
    CGraphCombo* GetEffectCombo() const { return m_effectCombo.get(); }
    CGraphCombo* GetFontCombo() const { return m_fontCombo.get(); }
    CNumberEdit* GetSizeEdit() const { return m_sizeEdit.get(); }
    CGraphEdit* GetLineEdit(int which) const { return which == 0 ? m_edit1.get() : m_edit2.get(); }
    CGridCtrl* GetGrid() const { return m_grid.get(); }
    CGraphTextButton* GetSwatch(int which) const { return which == 0 ? m_textSwatch.get() : m_backSwatch.get(); }
    CGraphButton* GetButton(const char* name) const;

    void RegisterFocus() override;

 protected:
    int OnCreate(const CREATESTRUCT& create) override;
    void OnDestroy() override;
    void OnPaint(CDC& dc) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnTimer(UINT_PTR id) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
    enum LiveKind : int { kLiveFont, kLiveStyle, kLiveFontStyle, kLiveAlignment, kLiveColours, kLiveSize, kLiveText };

    void Construct();
    bool CreateControls();
    std::unique_ptr<CGraphCombo> MakeCombo(UINT id, const RECT& place, DWORD extraStyle);
    void FillFontCombo();
    void ChangeType(int selection);
    void ChangeEffect(int selection);
    void ChangeAddTo(int selection);
    void ChangeFont(int selection);
    void ToggleFontStyle(int id);
    void ChangeAlignment(int id);
    void ChooseColour(int id);
    void StepSize(int delta);
    // The size field shows m_fontSize.
    void ShowFontSize();
    void RecordTextChange(int source);
    void LayoutTextControls();
    void DestroyTextControls();
    void ShowSwatches();
    void SetAddEnabled(bool enabled);
    bool ReadText();
    void LiveUpdate(LiveKind kind);
    void CopyLinesIn(CClipTitle& title);
    void ApplyLooks(CClipTitle& title);
    std::unique_ptr<CClipTitle> BuildTitle();
    void AddTitle();
    // The play position's clip index; false when nothing played.
    bool PlayPosition(int* index, int* what) const;
    CClipTitle* TitleOf(int clipIndex) const;
    std::string SelectedFontName() const;
    void Beep();

    StoryTabContext m_context;
    std::string m_settingsFile;
    // State.
    int m_addTo = kAddToCurrent;
    int m_type = kTitleTypeOneLine;
    int m_fontIndex = 0;
    int m_effectIndex = 0;
    int m_style = 0;
    int m_fontSize = 26;
    COLORREF m_textColour = 0xFFFFFF;
    COLORREF m_backColour = 0xFF0000;
    int m_fontStyle = 0;
    int m_alignment = 1;
    std::array<COLORREF, 16> m_customColours{};
    std::string m_line1;
    std::string m_line2;
    std::vector<std::string> m_lines;
    std::vector<std::string> m_fonts;
    int m_currentTitleClip = -1;
    bool m_initialising = false;
    bool m_typeChanged = false;
    bool m_textChanged = false;
    int m_textSource = -1;
    bool m_addEnabled = true;
    // Layout.
    RECT m_textArea{};
    int m_lowerHalfTop = 0;
    RECT m_designTextArea{};
    RECT m_sizeArea{};
    RECT m_foreArea{};
    RECT m_backArea{};
    POINT m_foreCorner{};
    POINT m_backCorner{};
    LOGFONT m_headingFont{};
    LOGFONT m_labelFont{};
    // Controls.
    std::unique_ptr<CGraphCombo> m_addToCombo;
    std::unique_ptr<CGraphCombo> m_typeCombo;
    std::unique_ptr<CGraphCombo> m_effectCombo;
    std::unique_ptr<CGraphCombo> m_fontCombo;
    std::unique_ptr<CNumberEdit> m_sizeEdit;
    std::unique_ptr<CGraphTextButton> m_textSwatch;
    std::unique_ptr<CGraphTextButton> m_backSwatch;
    std::unique_ptr<CGraphEdit> m_edit1;
    std::unique_ptr<CGraphEdit> m_edit2;
    std::unique_ptr<CGridCtrl> m_grid;
};
