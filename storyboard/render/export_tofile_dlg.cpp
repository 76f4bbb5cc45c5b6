/*
 * Lets the user pick a file and a disc format, then renders the project to that file while the
 * dialog waits hidden. Choices in the lists go straight into the context's settings, where GetKind
 * and StartExport read them back. OnOK checks the path, StartExport builds the progress window,
 * its adapter and the render session, and OnOK then pumps messages until WM_PLAYER_NOTIFY reaches
 * OnRenderEnd. m_session doubles as the sign that a render is running. The project's play mode is
 * 2 from StartExport until a failed start or OnRenderEnd sets it back to 1.
 */
#include "storyboard/render/export_tofile_dlg.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <thread>

#include "idl/messages.h"
#include "imaging/settings/special_folders.h"
#include "library/helpers/library_host.h"
#include "platform/shell/shell_launcher.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/dialogs/standard_dialogs.h"
#include "platform/ui/window/window.h"
#include "platform/win/message_box.h"
#include "resources/strings/string_table.h"
#include "skin/controls/graph_combo.h"
#include "skin/pages/progress_window.h"
#include "storyboard/model/project_settings.h"
#include "storyboard/model/story_project.h"
#include "storyboard/render/movie_render_session.h"
#include "storyboard/render/output_presets.h"

namespace {

namespace fs = std::filesystem;

constexpr DWORD kExportComboStyle = WS_TABSTOP | CBS_DROPDOWNLIST | CBS_HASSTRINGS;
// The kinds' entries in the format list, in order.
constexpr const char* kExportFormatNames[] = {"DVD", "VCD", "SVCD"};
// Runs parallel to the names: the list's entry number is the index here, both when the stored type
// is selected and when the user picks another.
constexpr int kExportFormatKinds[] = {kExportTypeDvd, kExportTypeVcd, kExportTypeSvcd};
// How long the hidden dialog sleeps between looks at its messages.
constexpr int kExportWaitStepMs = 10;

// The progress window as the render session's progress display.
class CExportRenderProgress : public IRenderProgress {
 public:
    // The window is borrowed, so it must outlive this object; DeleteRenderObjects keeps to that
    // order.
    explicit CExportRenderProgress(CProgressWindow* window) : m_window(window) {}
    BOOL SetPos(DWORD current, DWORD total) override { return m_window->SetPos(current, total); }
    bool ConfirmStop() override { return m_window->ConfirmCancel(nullptr) != FALSE; }

 private:
    CProgressWindow* m_window;
};

// Fills in the first %s only and returns text without one unchanged. The value goes in as plain
// text, so a percent sign in a path has no effect.
std::string ExportReplacePercentS(const std::string& text, const std::string& value) {
    const std::size_t at = text.find("%s");
    if (at == std::string::npos) return text;
    return text.substr(0, at) + value + text.substr(at + 2);
}

// Lowers only the text, and only A to Z, so tail must be given in lower case.
bool ExportEndsWithNoCase(const std::string& text, const std::string& tail) {
    if (text.size() < tail.size()) return false;
    for (std::size_t i = 0; i < tail.size(); ++i) {
        const char a = text[text.size() - tail.size() + i];
        const char lower = (a >= 'A' && a <= 'Z') ? static_cast<char>(a - 'A' + 'a') : a;
        if (lower != tail[i]) return false;
    }
    return true;
}

}  // namespace

// The rates are in KB per second. One minute of DVD gives 60 * 460 = 27600 KB, which
// ExportSizeText shows as 26.95 MB; an unknown kind gives 0.
double ExportEstimateKb(std::int64_t lengthMs, int kind) {
    double rate = 0.0;
    switch (kind) {
        case kExportTypeDvd: rate = 460.0; break;
        case kExportTypeVcd: rate = 169.0; break;
        case kExportTypeSvcd: rate = 323.0; break;
        default: break;
    }
    return static_cast<double>(lengthMs) / 1000.0 * rate;
}

std::string ExportSizeText(std::int64_t lengthMs, int kind) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f MB", ExportEstimateKb(lengthMs, kind) / 1024.0);
    return text;
}

std::string ExportCapacityText(int kind) {
    if (kind == kExportTypeDvd) return "4.7 GB";
    return "670 MB";
}

// Turns each run of slashes and backslashes into one slash and adds ".mpg" unless the name already
// ends in .mpg or .mpeg, in either case of letters. D:\clips\\trip becomes D:/clips/trip.mpg,
// trip.avi becomes trip.avi.mpg, and empty text becomes ".mpg".
std::string NormaliseExportPath(const std::string& typed) {
    std::string path;
    // The whole text counts: a long path is the system's to refuse, not cut.
    for (char c : typed) {
        const bool separator = c == '/' || c == '\\';
        if (separator) {
            if (path.empty() || path.back() != '/') path += '/';
        } else {
            path += c;
        }
    }
    if (!ExportEndsWithNoCase(path, ".mpg") && !ExportEndsWithNoCase(path, ".mpeg")) path += ".mpg";
    return path;
}

// Accepts TV format 1 (NTSC) or 2 (PAL) only. The preset is reset before it is filled, so nothing
// of an earlier export stays in it; an unknown kind leaves it at its defaults and returns false.
bool MakeExportPreset(int kind, int tvFormat, COutputPreset* preset) {
    if (preset == nullptr || (tvFormat != 1 && tvFormat != 2)) return false;
    *preset = COutputPreset{};
    const bool pal = tvFormat == 2;
    switch (kind) {
        case kExportTypeDvd: MakeFullD1Preset(preset, pal, 0); return true;
        case kExportTypeVcd: MakeCifPreset(preset, pal, 0); return true;
        case kExportTypeSvcd: MakeHalfD1Preset(preset, pal, 0); return true;
        default: return false;
    }
}

CExportTofileDlg::CExportTofileDlg(SExportContext context)
    : CDialogBase(kExportDialogId, "Dialog", SIZE{400, 210}), m_context(std::move(context)) {}

CExportTofileDlg::~CExportTofileDlg() {
    // A render still running is stopped; what it wrote is not a movie.
    const bool rendering = m_session != nullptr;
    // The flag is taken first because this call clears m_session, and the file is removed only
    // after the session is gone.
    DeleteRenderObjects();
    if (rendering) {
        std::error_code error;
        fs::remove(m_path, error);
    }
    DestroyControls();
    DestroyWindow();
}

int CExportTofileDlg::GetKind() const {
    return m_context.settings != nullptr ? m_context.settings->Type : 0;
}

BOOL CExportTofileDlg::OnInitDialog() {
    CDialogBase::OnInitDialog();
    DestroyControls();
    AddControl(std::make_unique<CStaticText>(), 0, RECT{10, 12, 100, 30}, static_cast<UINT>(-1), "Write to file:");
    auto* path = static_cast<CEdit*>(
        AddControl(std::make_unique<CEdit>(), ES_AUTOHSCROLL, RECT{100, 10, 300, 30}, kExportPathEdit, ""));
    AddControl(std::make_unique<CButton>(), 0, RECT{306, 8, 390, 32}, kExportBrowseButton, "Browse...");
    AddControl(std::make_unique<CButton>(), BS_GROUPBOX, RECT{10, 40, 390, 110}, static_cast<UINT>(-1),
               "Output format");
    AddControl(std::make_unique<CStaticText>(), 0, RECT{20, 60, 110, 78}, static_cast<UINT>(-1), "Video Foramt");
    m_format = AddControl(std::make_unique<CGraphCombo>(kExportFormatCombo), kExportComboStyle,
                          RECT{110, 58, 250, 78}, kExportFormatCombo, "");
    AddControl(std::make_unique<CStaticText>(), 0, RECT{20, 84, 110, 102}, static_cast<UINT>(-1), "Tv Format");
    m_tv = AddControl(std::make_unique<CGraphCombo>(kExportTvCombo), kExportComboStyle, RECT{110, 82, 250, 102},
                      kExportTvCombo, "");
    AddControl(std::make_unique<CStaticText>(), 0, RECT{10, 120, 100, 138}, static_cast<UINT>(-1), "Project Size:");
    AddControl(std::make_unique<CStaticText>(), 0, RECT{100, 120, 250, 138}, kExportSizeText, "0.0 MB");
    AddControl(std::make_unique<CStaticText>(), 0, RECT{10, 142, 100, 160}, static_cast<UINT>(-1), "Disc Space:");
    AddControl(std::make_unique<CStaticText>(), 0, RECT{100, 142, 250, 160}, kExportCapacityText, "0.0 MB");
    AddControl(std::make_unique<CButton>(), BS_DEFPUSHBUTTON, RECT{220, 174, 300, 200}, IDOK, "OK");
    AddControl(std::make_unique<CButton>(), 0, RECT{310, 174, 390, 200}, IDCANCEL, "Cancel");

    for (const char* name : kExportFormatNames) m_format->AddItem(nullptr, name);
    const int type = m_context.settings != nullptr ? m_context.settings->Type : 0;
    for (int i = 0; i < static_cast<int>(std::size(kExportFormatKinds)); ++i) {
        if (kExportFormatKinds[i] == type) m_format->SetCurSel(i);
    }
    m_tv->AddItem(nullptr, "NTSC");
    m_tv->AddItem(nullptr, "PAL");
    // TVFormat counts from 1 and the list from 0: NTSC is 1 and entry 0, PAL is 2 and entry 1.
    // OnCommand adds the 1 back.
    if (m_context.settings != nullptr) m_tv->SetCurSel(m_context.settings->TVFormat - 1);

    // The folder watcher would see the growing file; it rests while the
    // dialog is open.
    ILibraryHelperHost& library = GetLibraryHelperHost();
    // Remembers whether this dialog did the stopping, so WM_DESTROY does not start a watcher that
    // was off before.
    if (library.IsWatching()) m_watchingStopped = library.StopWatching();

    const std::string documents = GetDefaultOutputFolder();
    m_path = documents + (documents.back() == '/' ? "Untitled.mpg" : "/Untitled.mpg");
    path->SetText(m_path);
    ShowEstimate();
    return TRUE;
}

// The size depends on length and kind alone, so OnCommand calls this for a new format but not for
// a new TV format. A missing project counts as length 0.
void CExportTofileDlg::ShowEstimate() {
    const std::int64_t lengthMs = m_context.project != nullptr ? m_context.project->GetTotalLength() : 0;
    SetDlgItemText(kExportSizeText, ExportSizeText(lengthMs, GetKind()));
    SetDlgItemText(kExportCapacityText, ExportCapacityText(GetKind()));
}

void CExportTofileDlg::Tell(const std::string& text, UINT flags) { MessageBox(GetSafeHwnd(), text, "", flags); }

// A chooser set in m_chooser takes the place of the system dialog. Cancelling or an empty name
// keeps the old path. The choice must go into the edit box, because OnOK reads the path from there
// and overwrites m_path.
void CExportTofileDlg::Browse() {
    std::string chosen;
    bool accepted = false;
    if (m_chooser) {
        accepted = m_chooser(GetSafeHwnd(), chosen);
    } else {
        SaveFileNameOptions options;
        options.owner = GetSafeHwnd();
        options.title = LoadResString(kExportBrowseTitleText);
        options.initialName = LoadResString(kExportBrowseNameText);
        options.defaultExtension = "mpg";
        options.filters.push_back(OpenFileNameFilter{LoadResString(kExportFilterText), {"*.mpg"}});
        accepted = ShowSaveFileNameDialog(options, chosen);
    }
    if (!accepted || chosen.empty()) return;
    m_path = chosen;
    SetDlgItemText(kExportPathEdit, m_path);
}

// A list change reaches the settings at once, without waiting for OK. A negative selection leaves
// them as they are.
BOOL CExportTofileDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (id == kExportBrowseButton && code == BN_CLICKED) {
        Browse();
        return TRUE;
    }
    if (id == kExportFormatCombo && code == CBN_SELCHANGE && m_format != nullptr) {
        const int entry = m_format->GetCurSel();
        if (entry >= 0 && entry < static_cast<int>(std::size(kExportFormatKinds)) && m_context.settings != nullptr) {
            m_context.settings->Type = kExportFormatKinds[entry];
        }
        ShowEstimate();
        return TRUE;
    }
    if (id == kExportTvCombo && code == CBN_SELCHANGE && m_tv != nullptr) {
        if (m_tv->GetCurSel() >= 0 && m_context.settings != nullptr) m_context.settings->TVFormat = m_tv->GetCurSel() + 1;
        return TRUE;
    }
    return CDialogBase::OnCommand(wParam, lParam);
}

// A path that can't be written ends the dialog with IDCANCEL, while a declined replacement or a
// file the project uses returns with the dialog still open, so another name can be typed.
void CExportTofileDlg::OnOK() {
    m_path = NormaliseExportPath(GetDlgItemText(kExportPathEdit));
    const fs::path file(m_path);
    const fs::path folder = file.parent_path();
    std::error_code error;
    bool folderOk = !file.filename().empty();
    if (folderOk && !folder.empty() && !fs::is_directory(folder, error)) {
        fs::create_directories(folder, error);
        // Looks at the folder again instead of using the result of create_directories, which is
        // also false when there was nothing to create.
        folderOk = fs::is_directory(folder, error);
    }
    if (!folderOk) {
        Tell(LoadResString(kExportWriteErrorText), MB_OK | MB_ICONEXCLAMATION);
        EndDialog(IDCANCEL);
        return;
    }
    if (fs::exists(file, error)) {
        if (MessageBox(GetSafeHwnd(), ExportReplacePercentS(LoadResString(kExportReplaceText), m_path), "",
                       MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK) {
            return;
        }
        if (m_context.project != nullptr && m_context.project->ContainsFile(m_path.c_str(), 0)) {
            Tell(ExportReplacePercentS(LoadResString(kExportInUseText), m_path), MB_OK | MB_ICONEXCLAMATION);
            return;
        }
    }
    // A name the system refuses (too long, a read-only file or folder) is
    // told before anything renders; a probe file that was not there goes.
    const bool existed = fs::exists(file, error);
    // Append mode creates a missing file but leaves the content of an existing one alone, which
    // "wb" would erase. existed has to be read before this, as the file is there afterwards either
    // way.
    if (std::FILE* probe = std::fopen(m_path.c_str(), "ab")) {
        std::fclose(probe);
        if (!existed) fs::remove(file, error);
    } else {
        Tell(LoadResString(kExportWriteErrorText), MB_OK | MB_ICONEXCLAMATION);
        EndDialog(IDCANCEL);
        return;
    }
    if (StartExport()) {
        // Hidden until the render ends. A hidden modal dialog would leave
        // its loop, so the messages are handled here until the end arrives
        // (the end message deletes the session and ends the dialog).
        ShowWindow(SW_HIDE);
        while (m_session) {
            PumpMessages();
            // Tested again because PumpMessages may just have run OnRenderEnd, and then there is
            // nothing left to wait for.
            if (m_session) std::this_thread::sleep_for(std::chrono::milliseconds(kExportWaitStepMs));
        }
    } else {
        EndDialog(IDCANCEL);
    }
}

// The order matters: the session was given a pointer to the progress adapter, and the adapter
// holds one to the window, so each goes before what it uses. With nothing built the resets do
// nothing.
void CExportTofileDlg::DeleteRenderObjects() {
    m_session.reset();
    m_progress.reset();
    m_progressWindow.reset();
}

// Returns true with the render under way. When it does not start, the user is told, except when
// the project or settings are missing. Each failure after that first test puts the play mode back
// to 1; after success that is left to OnRenderEnd.
bool CExportTofileDlg::StartExport() {
    if (m_context.project == nullptr || m_context.settings == nullptr) return false;
    m_context.project->SetPlayMode(2);
    DeleteRenderObjects();
    const int tvFormat = m_context.settings->TVFormat;
    if (!MakeExportPreset(GetKind(), tvFormat, &m_preset)) {
        Tell(LoadResString(kExportRenderFailedText), MB_OK | MB_ICONEXCLAMATION);
        m_context.project->SetPlayMode(1);
        return false;
    }
    try {
        m_progressWindow = std::make_unique<CProgressWindow>(GetSafeHwnd());
        m_progressWindow->SetCaptionId(kExportProgressCaptionText, FALSE);
        m_progressWindow->SetQuestionId(kExportProgressQuestionText);
        m_progress = std::make_unique<CExportRenderProgress>(m_progressWindow.get());
        if (m_context.commitEdits) m_context.commitEdits();
        // m_preset is a member because the session gets its address and goes on working after this
        // method returns.
        m_session = std::make_unique<CMovieRenderSession>(GetSafeHwnd(), m_context.project, m_path, m_progress.get(),
                                                          &m_preset);
        if (m_session->Start() == 0) {
            DeleteRenderObjects();
            std::error_code error;
            fs::remove(m_path, error);
            Tell(LoadResString(kExportRenderFailedText), MB_OK | MB_ICONEXCLAMATION);
            m_context.project->SetPlayMode(1);
            return false;
        }
    } catch (const std::exception&) {
        // Any step above may have thrown, so some of the three pointers can still be empty here.
        DeleteRenderObjects();
        Tell(LoadResString(kExportWriteErrorText), MB_OK | MB_ICONEXCLAMATION);
        m_context.project->SetPlayMode(1);
        return false;
    }
    if (m_context.freezePreview) m_context.freezePreview(true);
    return true;
}

// Takes result 1 as finished, 2 as stopped and 0 as failed; only 1 keeps the file, and other
// values remove it without a message. Deleting the render objects is also what ends the wait loop
// in OnOK. The dialog ends with 1 in each case, so the outcome is in m_result and not in the
// dialog's return value.
void CExportTofileDlg::OnRenderEnd(int result) {
    m_result = result;
    DeleteRenderObjects();
    std::error_code error;
    switch (result) {
        case 1:
            Tell(LoadResString(kExportEncodingCompleteText), MB_OK);
            GetShellLauncher().ShowInFolder(m_path);
            break;
        case 2:
            fs::remove(m_path, error);
            Tell(LoadResString(kExportEncodingStoppedText), MB_OK);
            break;
        case 0:
            fs::remove(m_path, error);
            Tell(LoadResString(kExportEncodingErrorText), MB_OK);
            break;
        default: fs::remove(m_path, error); break;
    }
    EndDialog(1);
    if (m_context.freezePreview) m_context.freezePreview(false);
    if (m_context.project != nullptr) m_context.project->SetPlayMode(1);
}

// The end of the render arrives as WM_PLAYER_NOTIFY with the result in lParam. On WM_DESTROY the
// flag is cleared before the watcher starts, so a second one does not start it again, and the
// message still goes on to the base class.
LRESULT CExportTofileDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PLAYER_NOTIFY) {
        OnRenderEnd(static_cast<int>(lParam));
        return 0;
    }
    if (message == WM_DESTROY && m_watchingStopped) {
        m_watchingStopped = false;
        ILibraryHelperHost& library = GetLibraryHelperHost();
        if (!library.IsWatching()) library.StartWatching();
    }
    return CDialogBase::WindowProc(message, wParam, lParam);
}

// Blocks until the dialog ends. The value is 1 once a render has ended, however it went, and
// IDCANCEL when the path was refused or the render did not start.
INT_PTR ShowExportTofileDialog(CWindow* parent, SExportContext context) {
    CExportTofileDlg dialog(std::move(context));
    return dialog.DoModal(parent);
}
