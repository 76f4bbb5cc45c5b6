#pragma once
// CStoryboardWnd: the movie editor, first page of the DVD video task
// (skin section "CreateDVD"): the preview panel, the strip view over the
// collection's storyboard project, the five setting tabs and the buttons
// of the task (Back, Next, Cancel) and of the strip (Delete, Copy, Paste,
// Save Project). The window owns no project data: the project and its
// settings belong to the collection, reached through the host.
//
// Creation fails (-1) without the groups "StoryboardTop" and "Split" or
// the rectangle "TabSettingRect"; a skin without "Rect_Story" raises
// EMyUIError.
//
// UI thread only.

#include <array>
#include <memory>
#include <string>

#include "platform/ui/gdi/font.h"
#include "skin/pages/graph_wnd.h"
#include "storyboard/editor/story_tab_pages.h"

class CGraphButton;
class CImageBuffer;
class CStoryPreviewPanel;
class CStoryStripView;
class IStoryboardHost;

class CStoryboardWnd : public CGraphWnd {
 public:
    static constexpr const char* kSection = "CreateDVD";
    // Commands of the skin buttons.
    enum Command : UINT {
        kProjectTabCommand = 1801,
        kMusicTabCommand = 1802,
        kTransitionTabCommand = 1803,
        kEffectTabCommand = 1804,
        kTitleTabCommand = 1805,
        kDeleteCommand = 1806,
        kCopyCommand = 1807,
        kPasteCommand = 1808,
        kExportFileCommand = 1809,
        kSaveProjectCommand = 1810,
        kNextCommand = 1820,
        kCancelCommand = 1821,
        kBackCommand = 1822,
    };
    // The title drawn in "Rect_Title" and its font.
    static constexpr UINT kTitleText = 12079;
    static constexpr int kTitleFontHeight = -12;
    static constexpr int kTitleFontWeight = 700;
    // The project file dialog: its filter text (and title less its last
    // eight characters), the extension, the message of a failed save and
    // the question before replacing a file.
    static constexpr UINT kProjectFilterText = 24473;
    static constexpr const char* kProjectExtension = "mws";
    static constexpr UINT kSaveFailedText = 12760;
    static constexpr UINT kReplaceFileText = 12762;
    // The anchors the window gives to "StoryboardTop" and "Split".
    static constexpr std::int32_t kStoryboardTopAnchor = 6;
    static constexpr std::int32_t kSplitAnchor = 9;

    // The tabs from `tabs` (the program's factory when null).
    explicit CStoryboardWnd(IStoryboardHost& host, const CStoryTabFactory* tabs = nullptr);
    ~CStoryboardWnd() override;

    IStoryboardHost& GetHost() { return m_host; }
    CStoryStripView* GetStripView() const { return m_strip.get(); }
    CStoryPreviewPanel* GetPreviewPanel() const { return m_preview.get(); }
    const CImageBuffer* GetBackgroundImage() const { return m_background.get(); }
    IStoryTabPage* GetTab(int index) const;
    int GetCurrentTab() const { return m_currentTab; }
    CGraphButton* GetButton(const char* name) const;

    // ---- what the strip view, the tabs and the later steps call -------------------------------
    // "Next" enabled while the project's main track has a clip.
    void UpdateNextButton();
    void EnableEditButtons(bool enableDelete, bool enableCopy);
    void EnablePasteButton(bool enable);
    // The "Repeat" state of the transition or effect tab when it is shown;
    // 0 otherwise.
    int GetRepeatState();
    void ShowTitleTab(int clip, bool force);
    void ShowEffectFor(int clip);
    // Mark i stands before clip i; the clip count is the mark after the
    // last clip (its out-transition).
    void ShowTransitionFor(int mark);
    // Rebuilds the music track from the music tab's checked list when the
    // project's music list changed.
    void ApplyPendingMusic();
    // Shows tab 0-4 (the tab buttons' check states follow).
    void ShowTab(int index);
    // The preview's Stop keeping its picture.
    void StopPreview();

    // Asks for a project file name (the Save dialog); empty when cancelled.
    std::string ShowProjectFileDialog();
    // Writes the project to the file: true when written; a failure tells
    // the user the file and the reason, the old file kept.
    bool SaveProjectTo(const std::string& path);
    // "Export to File": the export dialog over the project, modal; the
    // preview is stopped while the movie renders and shows its start after.
    void ExportToFile();

    void RegisterFocus() override;

 protected:
    int OnCreate(const CREATESTRUCT& create) override;
    void OnDestroy() override;
    void OnPaint(CDC& dc) override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
    void SaveProject();
    void Next();
    void Back();
    void Cancel();

    IStoryboardHost& m_host;
    const CStoryTabFactory& m_tabFactory;
    std::unique_ptr<CStoryPreviewPanel> m_preview;
    std::unique_ptr<CStoryStripView> m_strip;
    std::array<std::unique_ptr<IStoryTabPage>, CStoryTabFactory::kTabCount> m_tabs;
    std::unique_ptr<CImageBuffer> m_background;
    std::unique_ptr<CFont> m_titleFont;
    int m_currentTab = 0;
    POINT m_tabOrigin{};
    SIZE m_stripSize{};
    RECT m_previewRect{};
    std::array<SIZE, CStoryTabFactory::kTabCount> m_tabSizes{};
};
