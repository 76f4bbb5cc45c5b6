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
// Output renders the movie through the render session into an MPEG file
// (file mode) or into parts that the disc authoring then writes to the
// chosen recorder (disc mode): the disc is checked and erased through the
// burning engine, a first write thread starts the authoring, each part is
// pushed through a remultiplexing graph into the authoring filter, and a
// final write thread writes the disc.
//
// The page's code, by file:
//   dvd_output_wnd.cpp       creation, set-up, focus, messages, painting, size
//   dvd_output_settings.cpp  the output settings: kind, formats, file, path rule, size estimate
//   dvd_menu_preview.cpp     the themes and the menu preview
//   dvd_chapter_pictures.cpp the chapters' pictures in the preview's slots
//   dvd_output_render.cpp    Output's checks, the render and its end, Back and Cancel
//   dvd_disc_check.cpp       the recorders, the disc check and erase, the disc kind
//   dvd_disc_write.cpp       the write: its threads, parts, notices and end
//
// UI thread only; the two write threads (dvd_write_thread.h) only call the
// authoring and post WM_DVDOUT_NOTIFY, and own what they touch.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/gdi/font.h"
#include "skin/pages/graph_wnd.h"
#include "storyboard/dvd/dvd_output_context.h"
#include "storyboard/dvd/dvd_write_thread.h"
#include "storyboard/editor/menu_title_edit.h"

struct COutputPreset;
class CGraphButton;
class CMovieRenderSession;
class CProgressWindow;
class CDvdRenderProgress;
class CDvdChapterPictures;
class CGraphCombo;
class CGraphEdit;
class CImageBuffer;
class CImageStatic;
class CMenuThemeList;
class CQuolder;
class CStoryboardWnd;
class CThemeListView;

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
        kPartTimer = 103,
        kGraphProgressTimer = 104,
    };
    static constexpr UINT kPartPeriod = 300;
    static constexpr UINT kGraphProgressPeriod = 500;
    static constexpr UINT kErasePollMs = 500;
    static constexpr int kMaxRecorders = 24;
    // Length limits of a disc, in MB of the estimate.
    static constexpr double kCdLimitMb = 670;
    static constexpr double kSingleLayerLimitMb = 4300;
    static constexpr double kDoubleLayerLimitMb = 8300;
    static constexpr std::int64_t kDiscWorkMarginMb = 200;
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
    static constexpr UINT kTooLongText = 13206;
    static constexpr UINT kNoSpaceForDiscText = 12779;
    static constexpr UINT kRecorderNotFoundText = 13712;
    static constexpr UINT kNotReadyText = 13188;
    static constexpr UINT kIncompatibleText = 24415;
    static constexpr UINT kEraseQuestionText = 13187;
    static constexpr UINT kBurnCanceledText = 13713;
    static constexpr UINT kBurnFailedText = 13711;
    static constexpr UINT kBurnCompleteText = 13714;
    static constexpr UINT kErasingText = 13183;
    static constexpr UINT kInitTitleText = 24223;
    static constexpr UINT kTitleText = 17012;
    static constexpr UINT kChapterText = 24431;
    static constexpr UINT kRenderingText = 11000;
    static constexpr UINT kStopRenderText = 11001;
    static constexpr UINT kRenderFailedText = 13165;
    static constexpr UINT kEncodingErrorText = 13167;
    static constexpr UINT kEncodingStoppedText = 13168;
    static constexpr UINT kEncodingCompleteText = 13169;
    // Output kinds.
    static constexpr int kWriteToDisc = 1;
    static constexpr int kWriteToFile = 2;
    // Captions of the page's buttons.
    static constexpr UINT kWriteToDiscCaption = 12681;
    static constexpr UINT kOutputCaption = 12682;
    static constexpr UINT kCreateMenuCaption = 12683;
    static constexpr UINT kWriteToFileCaption = 13171;
    // The caption of the page's messages.
    static constexpr const char* kCaption = "Create Video Disc";

    explicit CDVDOutputWnd(SDVDOutputContext context);
    ~CDVDOutputWnd() override;

    // Called by the editor right after construction (before Create).
    void SetEditor(CStoryboardWnd* editor) { m_editor = editor; }
    CStoryboardWnd* GetEditor() const { return m_editor; }
    bool IsBusy() const { return m_busy; }
    // The busy state, shared with the program (its busy flag) through the
    // context's busyChanged.
    void SetBusy(bool busy);
    // The path Output checked and renders into (in disc mode the first
    // part's file in the work folder).
    const std::string& GetTargetPath() const { return m_targetPath; }

    // ---- the disc check (dvd_disc_check.cpp) -----------------------------------------------------
    // Checks the disc in the chosen recorder (and erases it when the user
    // agrees); false with the message's string id in *errorText.
    bool PrepareDisc(UINT* errorText);
    // The authoring's disc kind of the project type: 1-5 give 3, 1, 2, 5, 4.
    static int DiscKindOfType(int type);
    // Sets the disc kind; the authoring's recorder index of the chosen
    // drive letter (-1: none), selected in the authoring when found.
    int SetDiscKindFromType();
    int FindRecorderIndex();
    const std::vector<SDVDRecorder>& GetRecorders() const { return m_recorders; }
    char GetSelectedRecorder() const { return m_selectedRecorder; }

    // ---- the disc write (dvd_disc_write.cpp) ------------------------------------------------------
    // Starts the first write thread; 0 when the write cannot start.
    int StartBurnThread();
    void BeginBurnPart(int index);
    void EndBurnPart(int index);
    void FinishBurn(bool success);
    // The flags of the first and the final write.
    static DWORD FirstWriteFlags(int type, std::uint32_t media, bool menu);
    static DWORD FinalWriteFlags(int type, std::uint32_t media);
    // The status text id of an authoring status code; 0 for none.
    static UINT StatusTextOf(LONG code);
    // Chapter frame of a start time (100-ns units): floor(t / d + 0.5).
    static LONG ChapterFrame(std::uint64_t start, int tvFormat);
    // The file of part `index`: the target path for part 0, else
    // "Bur<hex 256 + index>.mpg" beside it.
    std::string PartFile(int index) const;
    int GetPartCount() const { return m_partCount; }
    int GetPartIndex() const { return m_partIndex; }
    int GetChapterCount() const { return m_chapterCount; }
    LONG GetLastStatus() const { return m_lastStatus; }
    bool IsWriting() const { return m_writing; }
    bool IsRendering() const { return m_rendering; }
    CProgressWindow* GetProgressWindow() const { return m_progress.get(); }

    // ---- the render (dvd_output_render.cpp) -----------------------------------------------------
    // Renders the movie into the target path (the render session); 1 when
    // it runs.
    int RenderMovie();

    // ---- the output settings (dvd_output_settings.cpp) --------------------------------------------
    // Backslashes become slashes and runs of separators one; ".mpg" is
    // appended to the whole path unless it ends in ".mpg" or ".mpeg" (any
    // case).
    static std::string NormaliseOutputPath(const std::string& path);
    // The movie's size in MB by disc format (project Type) and length:
    // seconds x 470 / 1024 for the DVD formats (1-3), x 169 / 1024 for VCD
    // (4), x 323 / 1024 for SVCD (5), 0 for others.
    static double EstimateMegabytes(int type, std::int64_t lengthMs);

    // ---- the menu preview (dvd_menu_preview.cpp) --------------------------------------------------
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
    // The chapters and pages of the menu the preview shows.
    int GetPreviewChapterCount() const;
    int GetPreviewPageCount() const;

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
    void OnKillFocus(CWindow* newFocus) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
    // The video format combo's entry whose discs get no menu (DVD-VR).
    static constexpr int kDvdVrSelection = 2;

    // dvd_output_wnd.cpp
    // Each answers the skin element it misses, or null.
    const char* CreateCombos();
    const char* CreateEdits();
    const char* CreatePreviewAndThemeList();
    void SetUp();
    void FillFormatCombos(int type, int tv);
    void OfferRecorders();
    void MakeAuthor();
    void SetButtonState(const char* name, int check, int enable);
    int ProjectType() const;
    int ProjectTvFormat() const;
    // The work folder of disc writing: the context's, else the system's
    // temporary folder.
    std::string WorkFolder() const;
    void Tell(UINT textId, UINT flags);

    // dvd_output_settings.cpp
    void ChooseOutputKind(int kind);
    void ChooseVideoFormat(int selection);
    void Browse();

    // dvd_output_render.cpp
    void Output();
    bool LengthExceeded();
    // The folder made or there; false (told) when it cannot be made.
    bool MakeOutputFolder(const std::string& folder);
    // Room for the movie's estimate (and the disc's work files); false
    // (told) when the volume lacks it.
    bool HasRoomFor(const std::string& folder);
    // Disc mode: the disc, the disc kind and the recorder checked and the
    // first part's file in the work folder chosen; false (told, not busy)
    // when the write cannot go on.
    bool PrepareDiscTarget(const std::string& folder);
    // File mode: an existing file replaced only when the user agrees and it
    // is none of the movie's own videos; false (told) otherwise.
    bool ConfirmFileTarget(const std::string& path);
    // The render preset of the project's Type and TV format; false for a
    // pair there is none for.
    bool MakeRenderPreset(int type, int tv);
    void OnRenderEnd(int parts, int result);
    void Back();
    void Cancel();

    // dvd_disc_check.cpp
    // Whether a disc's media type bit is one of `set`.
    static bool MediaIn(std::uint32_t media, std::initializer_list<std::uint32_t> set);
    void ListRecorders();
    // 0 when the disc suits the project Type, else the message's string id.
    UINT CheckDiscMedium(int type) const;
    // Erases the disc in `letter` under a progress window; true when done.
    bool EraseDisc(char letter);

    // dvd_disc_write.cpp
    void DeletePartFiles();
    void OnDvdNotify(WPARAM what, LPARAM value);
    // The write's progress bar (a cancel is refused).
    void SetWriteProgress(DWORD done, DWORD total);
    void OnWriteResult(HRESULT result);
    // The chapters of the project as frames, handed to the authoring.
    void SetPartChapters();
    // Runs the part's remultiplexing graph; false (the write ended) when it
    // cannot run.
    bool RunPartGraph(int index);
    LRESULT OnGraphEvent();
    void ShowGraphProgress();
    void OnPartTimer();
    void StartFinalWrite();
    void ReleasePartGraph();
    void ReleaseSink();
    // The page goes mid-write: the write is asked to end and its files go.
    void StopWriteForClose();
    void ReleaseDiscObjects();

    SDVDOutputContext m_context;
    CStoryboardWnd* m_editor = nullptr;
    // Disc check and write state.
    ITallyra* m_burnEngine = nullptr;
    IDVDAuthor* m_author = nullptr;
    IDVDAuthorCallback* m_sink = nullptr;
    IDShowRemuxGraph* m_graph = nullptr;
    std::vector<SDVDRecorder> m_recorders;
    char m_selectedRecorder = 0;
    std::array<std::int32_t, 9> m_discInfo{};
    std::string m_workFolder;
    std::string m_menuTemplate;
    std::string m_labelText;
    std::string m_menuTitleText;
    int m_partCount = 1;
    int m_partIndex = 0;
    int m_chapterCount = 1;
    LONG m_lastStatus = 0;
    bool m_writing = false;
    bool m_graphRunning = false;
    bool m_partFailed = false;
    // Calls of the write's bar under way, and the write results that came
    // meanwhile (taken when the last call is over).
    int m_progressCalls = 0;
    std::vector<HRESULT> m_deferredResults;
    // The two write threads, one at a time; each owns what it touches.
    CDvdWriteThread m_firstWrite;
    CDvdWriteThread m_finalWrite;
    // Render state.
    // Shared so that a handler keeps the window alive while its calls let
    // messages through (a nested notice may end the write meanwhile).
    std::shared_ptr<CProgressWindow> m_progress;
    std::unique_ptr<CDvdRenderProgress> m_renderProgress;
    std::unique_ptr<CMovieRenderSession> m_session;
    std::unique_ptr<COutputPreset> m_preset;
    bool m_rendering = false;
    bool m_closeAfterRender = false;
    int m_outputKind = kWriteToDisc;
    int m_createMenu = 0;
    int m_selectedTheme = 0;
    bool m_busy = false;
    std::string m_targetPath;
    // Before the menu renderer, which asks it for the chapters' pictures.
    std::unique_ptr<CDvdChapterPictures> m_chapterPictures;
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
