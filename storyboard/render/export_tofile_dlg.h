#pragma once
// CExportTofileDlg: dialog 245, which renders the storyboard movie into one
// file instead of a disc. The user picks the file (edit 1289, Browse
// 1288), the video format (combo 1290: "DVD", "VCD", "SVCD" for the
// project types 1, 4 and 5) and the TV system (combo 1291: "NTSC", "PAL" for the TV
// formats 1 and 2). The dialog shows the expected size ("%.2f MB", 1293)
// against the matching disc's room (1294).
//
// OK makes the path sound (runs of '/' and '\' become one '/'; ".mpg"
// appended to the whole path unless it ends in .mpg or .mpeg in any case),
// makes the folder (a folder or name the system
// refuses: 13166, dialog closed), asks before replacing a file (13172) and
// refuses a file the movie itself plays (13173); then the render session
// writes the file under the progress window (11000, cancel asked with
// 11001) while the dialog is hidden and the preview frozen. The end
// (WM_PLAYER_NOTIFY) says 13169 and shows the file in the file manager
// (1), or 13168 (2) / 13167 (0) and deletes the file: a render that did not
// complete leaves no file. The dialog then ends with 1. Folder watching
// rests while the dialog is open.
//
// UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "library/items/media_element.h"
#include "platform/ui/dialogs/dialog.h"

class CGraphCombo;
class CMovieRenderSession;
class CProgressWindow;
class CProjectSettings;
class CStoryProject;
class IRenderProgress;

inline constexpr UINT kExportDialogId = 245;
inline constexpr UINT kExportBrowseButton = 1288;
inline constexpr UINT kExportPathEdit = 1289;
inline constexpr UINT kExportFormatCombo = 1290;
inline constexpr UINT kExportTvCombo = 1291;
inline constexpr UINT kExportSizeText = 1293;
inline constexpr UINT kExportCapacityText = 1294;

inline constexpr UINT kExportRenderFailedText = 13165;
inline constexpr UINT kExportWriteErrorText = 13166;
inline constexpr UINT kExportEncodingErrorText = 13167;
inline constexpr UINT kExportEncodingStoppedText = 13168;
inline constexpr UINT kExportEncodingCompleteText = 13169;
inline constexpr UINT kExportFilterText = 13170;
inline constexpr UINT kExportBrowseTitleText = 13171;
inline constexpr UINT kExportReplaceText = 13172;
inline constexpr UINT kExportInUseText = 13173;
inline constexpr UINT kExportBrowseNameText = 13203;
inline constexpr UINT kExportProgressCaptionText = 11000;
inline constexpr UINT kExportProgressQuestionText = 11001;

// The project types of the disc kinds.
inline constexpr int kExportTypeDvd = 1;
inline constexpr int kExportTypeVcd = 4;
inline constexpr int kExportTypeSvcd = 5;

// The expected size in KB of a movie of `lengthMs` in the project type:
// 460, 169 or 323 KB a second; 0 for any other type.
double ExportEstimateKb(std::int64_t lengthMs, int kind);
// "%.2f MB" of the estimate.
std::string ExportSizeText(std::int64_t lengthMs, int kind);
// "4.7 GB" for DVD, "670 MB" otherwise.
std::string ExportCapacityText(int kind);
// The path OK writes: separators made one '/', the extension appended to
// the whole path unless it ends in .mpg or .mpeg.
std::string NormaliseExportPath(const std::string& typed);
// The preset of the kind and TV format (1 NTSC, 2 PAL); false for any
// other combination.
bool MakeExportPreset(int kind, int tvFormat, COutputPreset* preset);

// What the dialog needs of the editor around it.
struct SExportContext {
    CStoryProject* project = nullptr;      // required
    CProjectSettings* settings = nullptr;  // required: type and TV format
    // Commits the strip's pending edits into the project before the render.
    std::function<void()> commitEdits;
    // Freezes (true) and releases (false) the preview's player; the release
    // also shows the movie's start again.
    std::function<void(bool frozen)> freezePreview;
};

class CExportTofileDlg : public CDialogBase {
 public:
    explicit CExportTofileDlg(SExportContext context);
    ~CExportTofileDlg() override;

    // Tests put their own save dialog in (true with the chosen path).
    using SaveChooser = std::function<bool(HWND owner, std::string& path)>;
    void SetSaveChooser(SaveChooser chooser) { m_chooser = std::move(chooser); }

    const std::string& GetPath() const { return m_path; }
    CGraphCombo* GetFormatCombo() const { return m_format; }
    CGraphCombo* GetTvCombo() const { return m_tv; }
    // The project type of the chosen entry.
    int GetKind() const;
    bool IsExporting() const { return m_session != nullptr; }
    // The last render's result (-1 before any end).
    int GetResult() const { return m_result; }

    void Browse();
    // The end of the render (what WM_PLAYER_NOTIFY carries).
    void OnRenderEnd(int result);

 protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
    void ShowEstimate();
    bool StartExport();
    void DeleteRenderObjects();
    void Tell(const std::string& text, UINT flags);

    SExportContext m_context;
    std::unique_ptr<CProgressWindow> m_progressWindow;
    std::unique_ptr<IRenderProgress> m_progress;
    std::unique_ptr<CMovieRenderSession> m_session;
    COutputPreset m_preset{};
    CGraphCombo* m_format = nullptr;
    CGraphCombo* m_tv = nullptr;
    std::string m_path;
    bool m_watchingStopped = false;
    int m_result = -1;
    SaveChooser m_chooser;
};

// Shows the dialog modally over `parent`; what DoModal answers.
INT_PTR ShowExportTofileDialog(CWindow* parent, SExportContext context);
