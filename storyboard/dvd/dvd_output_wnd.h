#pragma once
// CDVDOutputWnd: the second page of the DVD video task (skin section
// "CreateDVDMenu"): where the movie goes (a disc or an MPEG file), the
// disc format and TV system, the volume label, whether the disc gets a
// menu, the menu's theme and title, and a live preview of the menu page
// drawn by the menu page renderer.
//
// The page reaches the project, its settings and the task pages through
// the editor that made it (SetEditor). Creation fails (-1) without the
// groups "MenuEdit" and "RightMargin" or any control rectangle.
//
// Writing the movie (the render and the disc write) is handed to the
// output handler; without one Output tells the user that writing is not
// available yet.
//
// UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/gdi/font.h"
#include "skin/pages/graph_wnd.h"
#include "storyboard/dvd/theme_list_view.h"
#include "storyboard/editor/menu_title_edit.h"

class CGraphButton;
class CGraphCombo;
class CGraphEdit;
class CImageBuffer;
class CImageStatic;
class CMenuThemeList;
class CQuolder;
class CStoryboardWnd;
class CThemeListView;

// What the page takes from the program.
struct SDVDOutputContext {
    // The folder of the menu themes ("<program>/Theme").
    std::string themeRoot;
    // The user's documents folder; empty: the page uses "C:".
    std::string documentsFolder;
    // The template thumbnails, kept by the page; null: frames only.
    std::unique_ptr<IThemeThumbnailSource> thumbnails;
    // The bytes the user may still write on the volume of a folder; -1
    // when it cannot be told. Empty: the file system is asked.
    std::function<std::int64_t(const std::string& folder)> freeSpace;
};

class CDVDOutputWnd : public CGraphWnd, public IMenuTitleOwner {
 public:
    static constexpr const char* kSection = "CreateDVDMenu";
    enum Command : UINT {
        kBurnToDiscCommand = 2050,
        kBurnToHDCommand = 2051,
        kCreateMenuCommand = 2052,
        kBrowseCommand = 2053,
        kBackCommand = 2054,
        kOutputCommand = 2055,
        kCancelCommand = 2056,
    };
    enum ControlId : UINT {
        kDeviceComboId = 2060,
        kVideoFormatComboId = 2061,
        kTvFormatComboId = 2062,
        kThemeComboId = 2063,
        kLabelEditId = 2064,
        kMenuTitleEditId = 2065,
        kPreviewId = 2067,
        kThemeListId = 2068,
        kFileEditId = 2069,
    };
    enum Timer : UINT_PTR {
        kPreviewTimer = 101,
        kLoadThemesTimer = 102,
    };
    static constexpr UINT kPreviewPeriod = 100;
    static constexpr int kLabelLimit = 100;
    static constexpr int kFileLimit = 200;
    static constexpr std::int32_t kMenuEditAnchor = 6;
    static constexpr std::int32_t kRightMarginAnchor = 9;
    static constexpr const char* kDefaultMenuTitle = "Brannock";
    static constexpr UINT kVolumeLabelText = 13710;
    static constexpr UINT kUntitledText = 13203;
    static constexpr UINT kFileWriteErrorText = 13166;
    static constexpr UINT kNoSpaceForFileText = 12778;
    static constexpr UINT kReplaceFileText = 13172;
    static constexpr UINT kFileInUseText = 13173;
    // Output kinds.
    static constexpr int kWriteToDisc = 1;
    static constexpr int kWriteToFile = 2;

    explicit CDVDOutputWnd(SDVDOutputContext context);
    ~CDVDOutputWnd() override;

    // Called by the editor right after construction (before Create).
    void SetEditor(CStoryboardWnd* editor) { m_editor = editor; }
    CStoryboardWnd* GetEditor() const { return m_editor; }
    // What Output runs once its checks have passed (the output path is
    // GetTargetPath); empty: the user is told that writing is not
    // available yet. The handler clears the busy state (SetBusy) when the
    // writing has ended.
    void SetOutputHandler(std::function<void(CDVDOutputWnd&)> handler) { m_outputHandler = std::move(handler); }
    bool IsBusy() const { return m_busy; }
    void SetBusy(bool busy) { m_busy = busy; }
    // The path Output checked and hands to the writing.
    const std::string& GetTargetPath() const { return m_targetPath; }

    // Backslashes become slashes and runs of separators one; ".mpg" is
    // appended to the whole path unless it ends in ".mpg" or ".mpeg" (any
    // case).
    static std::string NormaliseOutputPath(const std::string& path);
    // The movie's size in MB by disc format (project Type) and length:
    // seconds x 470 / 1024 for the DVD formats (1-3), x 169 / 1024 for VCD
    // (4), x 323 / 1024 for SVCD (5), 0 for others.
    static double EstimateMegabytes(int type, std::int64_t lengthMs);

    // The menu title box's Enter and the focus going to it.
    void RebuildMenuPreview() override;
    // Renders the menu page of the selected template with the title as it
    // stands into the preview picture (none when the template cannot be
    // rendered).
    void BuildMenuPage();
    // The theme step of the page (timer 102): the categories and the first
    // category's templates.
    void LoadThemes();
    // The templates of the category entry `index` of the theme combo.
    void SelectCategory(int index);

    // ---- state the tests read ----------------------------------------------------------------------
    int GetOutputKind() const { return m_outputKind; }
    int GetCreateMenu() const { return m_createMenu; }
    int GetSelectedTheme() const { return m_selectedTheme; }
    const CImageBuffer* GetPreviewPicture() const { return m_previewPicture.get(); }
    bool IsPreviewDirty() const { return m_previewDirty; }
    const CMenuThemeList* GetThemeList() const { return m_themes.get(); }
    CGraphCombo* GetCombo(UINT id) const;
    CGraphEdit* GetEdit(UINT id) const;
    CImageStatic* GetPreview() const { return m_preview.get(); }
    CThemeListView* GetThemeView() const { return m_themeView.get(); }
    CGraphButton* GetButton(const char* name) const;
    // The texts Output works with, read from the edits.
    std::string GetVolumeLabel() const;
    std::string GetMenuTitle() const;
    std::string GetOutputPath() const;

    void RegisterFocus() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
    int OnCreate(const CREATESTRUCT& create) override;
    void OnDestroy() override;
    void OnPaint(CDC& dc) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnTimer(UINT_PTR id) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
    void SetUp();
    void ChooseOutputKind(int kind);
    void ChooseVideoFormat(int selection);
    void Browse();
    void Output();
    void Back();
    void Cancel();
    void SetButtonState(const char* name, int check, int enable);

    SDVDOutputContext m_context;
    CStoryboardWnd* m_editor = nullptr;
    std::function<void(CDVDOutputWnd&)> m_outputHandler;
    int m_outputKind = kWriteToDisc;
    int m_createMenu = 0;
    int m_selectedTheme = 0;
    bool m_busy = false;
    std::string m_targetPath;
    std::unique_ptr<CQuolder> m_quolder;
    std::unique_ptr<CMenuThemeList> m_themes;
    std::unique_ptr<CImageBuffer> m_previewPicture;
    bool m_previewDirty = false;
    std::unique_ptr<CGraphCombo> m_deviceCombo;
    std::unique_ptr<CGraphCombo> m_videoFormatCombo;
    std::unique_ptr<CGraphCombo> m_tvFormatCombo;
    std::unique_ptr<CGraphCombo> m_themeCombo;
    std::unique_ptr<CGraphEdit> m_labelEdit;
    std::unique_ptr<CMenuTitleEdit> m_menuTitleEdit;
    std::unique_ptr<CGraphEdit> m_fileEdit;
    std::unique_ptr<CImageStatic> m_preview;
    std::unique_ptr<CThemeListView> m_themeView;
    std::unique_ptr<CFont> m_boldFont;
    std::unique_ptr<CFont> m_normalFont;
    LOGFONT m_boldLogFont{};
    LOGFONT m_normalLogFont{};
    // Design places of the controls that move or grow with the page.
    RECT m_previewRect{};
    RECT m_themeListRect{};
};
