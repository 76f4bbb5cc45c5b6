// Output of the DVD output step: the checks before anything is written
// (the disc's length, the folder, the free space, the disc and recorder or
// the file), the render of the movie into the target path and its end
// (the file kept, or the disc write started), and Back and Cancel.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win/message_box.h"
#include "platform/win/temp_file.h"
#include "resources/strings/string_table.h"
#include "skin/pages/progress_window.h"
#include "storyboard/dvd/dvd_output_wnd.h"
#include "storyboard/dvd/dvd_render_progress.h"
#include "storyboard/editor/storyboard_host.h"
#include "storyboard/editor/storyboard_wnd.h"
#include "storyboard/model/project_settings.h"
#include "storyboard/model/story_project.h"
#include "storyboard/preview/preview_player.h"
#include "storyboard/preview/story_preview_panel.h"
#include "storyboard/render/movie_render_session.h"
#include "storyboard/render/output_presets.h"
#include "components/burnengine/tallyra.h"

namespace {

constexpr const char* kDvdWriteCannotStart =
    "The movie was rendered, but the disc write could not start: nothing was written.";

}  // namespace

// ---- the checks ------------------------------------------------------------------------------------------

void CDVDOutputWnd::Output() {
    // Busy is set further down and stays set through the render, so a second call during a run
    // does nothing. From there on a check that fails tells the user where needed and clears busy
    // itself, which is why the failing branches here simply return.
    if (m_busy || m_editor == nullptr) return;
    if (m_outputKind == kWriteToDisc && LengthExceeded()) {
        m_progress.reset();
        Tell(kTooLongText, MB_OK | MB_ICONWARNING);
        return;
    }
    SetBusy(true);
    m_labelText = GetVolumeLabel();
    m_menuTitleText = GetMenuTitle();
    // For a disc this path matters just for its folder, which is created and measured below;
    // PrepareDiscTarget makes the name the render really writes to.
    const std::string path = NormaliseOutputPath(m_outputKind == kWriteToDisc ? WorkFolder() + "/Corvala.mpg"
                                                                              : GetOutputPath());
    const std::string folder = std::filesystem::path(path).parent_path().string();
    if (!MakeOutputFolder(folder) || !HasRoomFor(folder)) return;
    if (m_outputKind == kWriteToDisc) {
        if (PrepareDiscTarget(folder)) RenderMovie();
        return;
    }
    if (!ConfirmFileTarget(path)) return;
    m_targetPath = path;
    RenderMovie();
}

// Types 4 and 5 are held against the CD limit without asking the recorder, types 1 to 3 against a
// DVD limit that depends on the disc, and a type outside 1 to 5 never counts as too long.
bool CDVDOutputWnd::LengthExceeded() {
    if (m_editor == nullptr) return false;
    const int type = ProjectType();
    const double megabytes = EstimateMegabytes(type, m_editor->GetHost().GetStoryProject().GetDuration());
    if (type == 4 || type == 5) return megabytes > kCdLimitMb;
    if (type < 1 || type > 3) return false;
    // A single-layer disc holds about 4.3 GB of the estimate; checking it
    // here spares a whole render that the write would refuse.
    m_discInfo.fill(0);
    if (m_burnEngine != nullptr) {
        m_burnEngine->SetImageProjectType(type);
        m_burnEngine->DiscInfo(m_selectedRecorder, m_discInfo.data());
    }
    // The array was zeroed above, so without an engine slot 8 is 0 and the single-layer limit
    // applies; a 2 there selects the double-layer one.
    return megabytes > (m_discInfo[8] == 2 ? kDoubleLayerLimitMb : kSingleLayerLimitMb);
}

bool CDVDOutputWnd::MakeOutputFolder(const std::string& folder) {
    std::error_code error;
    // create_directories returns false for a folder that already exists, so is_directory has to be
    // asked first. An empty folder, as a bare file name gives, is refused.
    if (!folder.empty() &&
        (std::filesystem::is_directory(folder, error) || std::filesystem::create_directories(folder, error))) {
        return true;
    }
    Tell(kFileWriteErrorText, MB_OK | MB_ICONWARNING);
    m_progress.reset();
    SetBusy(false);
    return false;
}

// Compares whole megabytes and relies on the editor having been checked by Output. Free bytes are
// rounded down: an estimate of 1200.4 needs 1200, and 1258291199 free bytes, one short of 1200 *
// 1048576, count as 1199 and are refused.
bool CDVDOutputWnd::HasRoomFor(const std::string& folder) {
    const int type = ProjectType();
    std::int64_t needed = std::llround(EstimateMegabytes(type, m_editor->GetHost().GetStoryProject().GetDuration()));
    if (m_outputKind == kWriteToDisc) needed += kDiscWorkMarginMb;
    std::int64_t freeBytes = -1;
    if (m_context.freeSpace) {
        freeBytes = m_context.freeSpace(folder);
    } else {
        std::error_code error;
        const std::filesystem::space_info space = std::filesystem::space(folder, error);
        // If the query fails, freeBytes stays -1 and the output is refused like a full volume.
        if (!error) freeBytes = static_cast<std::int64_t>(space.available);
    }
    if (freeBytes >= 0 && freeBytes / (1 << 20) >= needed) return true;
    Tell(m_outputKind == kWriteToDisc ? kNoSpaceForDiscText : kNoSpaceForFileText, MB_OK | MB_ICONWARNING);
    SetBusy(false);
    return false;
}

bool CDVDOutputWnd::PrepareDiscTarget(const std::string& folder) {
    UINT errorText = kBurnFailedText;
    if (!PrepareDisc(&errorText)) {
        Tell(errorText, MB_OK | MB_ICONWARNING);
        m_progress.reset();
        SetBusy(false);
        return false;
    }
    if (SetDiscKindFromType() < 0) {
        SetBusy(false);
        Tell(kRecorderNotFoundText, MB_OK | MB_ICONWARNING);
        m_progress.reset();
        return false;
    }
    std::error_code error;
    const std::string base = std::filesystem::is_directory(folder, error) ? folder : GetTempPath();
    std::string name;
    GetTempFileName(base, "Burn", 256, name);
    // The extension is swapped so that the target ends in .mpg, whatever the temporary name ended
    // in.
    m_targetPath = std::filesystem::path(name).replace_extension(".mpg").string();
    return true;
}

// A path where nothing exists yet passes without a question. An existing file needs the user's OK
// and must not be used by the project, since the render would overwrite its own source.
bool CDVDOutputWnd::ConfirmFileTarget(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) return true;
    const std::string question = LoadResString(kReplaceFileText);
    // The string resource is itself the format and receives one argument, so its text must keep
    // exactly one %s. A question of 40 characters with a 30-character path then needs 40 - 2 + 30
    // + 1 = 69 bytes, and the buffer has 78.
    std::vector<char> text(question.size() + path.size() + 8);
    std::snprintf(text.data(), text.size(), question.c_str(), path.c_str());
    if (MessageBox(GetSafeHwnd(), text.data(), kCaption, MB_OKCANCEL | MB_ICONWARNING) != IDOK) {
        SetBusy(false);
        return false;
    }
    if (m_editor->GetHost().GetStoryProject().ContainsFile(path.c_str(), 0)) {
        const std::string inUse = LoadResString(kFileInUseText);
        std::vector<char> message(inUse.size() + path.size() + 8);
        std::snprintf(message.data(), message.size(), inUse.c_str(), path.c_str());
        MessageBox(GetSafeHwnd(), message.data(), kCaption, MB_OK | MB_ICONWARNING);
        SetBusy(false);
        return false;
    }
    return true;
}

// ---- the render ----------------------------------------------------------------------------------------

int CDVDOutputWnd::RenderMovie() {
    // A supplied startRender replaces the whole built-in path below, so no session, preset or
    // progress window is made here; a result other than 1 just ends the busy state.
    if (m_context.startRender) {
        if (m_context.startRender(*this) == 1) {
            m_rendering = true;
            return 1;
        }
        SetBusy(false);
        return 0;
    }
    CStoryProject& project = m_editor->GetHost().GetStoryProject();
    // Play mode 2 lasts for the render; fail puts it back to 1 when the start does not succeed,
    // and OnRenderEnd does so after a render that ran.
    project.SetPlayMode(2);
    m_session.reset();
    m_renderProgress.reset();
    const int type = ProjectType();
    const int tv = ProjectTvFormat();
    auto fail = [&](UINT text) {
        // The session holds a raw pointer to m_renderProgress, which in turn was given one to
        // m_progress, so they are released in that order; OnRenderEnd keeps to it too.
        m_session.reset();
        m_renderProgress.reset();
        m_progress.reset();
        std::error_code error;
        // The error_code overload keeps a target that was never created from throwing here.
        std::filesystem::remove(m_targetPath, error);
        Tell(text, MB_OK | MB_ICONWARNING);
        project.SetPlayMode(1);
        SetBusy(false);
        return 0;
    };
    // An exception from building the progress window, the preset or the session ends as a file
    // write error instead of leaving the page busy.
    try {
        m_progress = std::make_shared<CProgressWindow>(GetSafeHwnd());
        m_progress->SetCaptionId(kRenderingText, FALSE);
        m_progress->SetQuestionId(kStopRenderText);
        if (!MakeRenderPreset(type, tv)) return fail(kRenderFailedText);
        m_editor->ApplyPendingMusic();
        m_renderProgress = std::make_unique<CDvdRenderProgress>(m_progress.get());
        m_session = std::make_unique<CMovieRenderSession>(GetSafeHwnd(), &project, m_targetPath,
                                                          m_renderProgress.get(), m_preset.get());
        if (m_outputKind == kWriteToDisc && (type == 4 || type == 5)) m_session->SetChapters(&project);
    } catch (const std::exception&) {
        return fail(kFileWriteErrorText);
    }
    // Comes after the setup that can fail, so a preset that is refused returns before the preview
    // is stopped.
    m_editor->StopPreview();
    if (m_session->Start() == 0) return fail(kRenderFailedText);
    m_rendering = true;
    return 1;
}

// The session is given a raw pointer to m_preset, so the old session must be gone before this
// replaces it; RenderMovie resets it first. Type 5 with tv 2, for example, gives the half D1
// preset with pal TRUE, and a tv other than 1 or 2 is refused.
bool CDVDOutputWnd::MakeRenderPreset(int type, int tv) {
    m_preset = std::make_unique<COutputPreset>();
    if ((tv != 1 && tv != 2) || type < 1 || type > 5) return false;
    const BOOL pal = tv == 2 ? TRUE : FALSE;
    if (type <= 3) {
        MakeFullD1Preset(m_preset.get(), pal, 0);
    } else if (type == 4) {
        MakeCifPreset(m_preset.get(), pal, 0);
    } else {
        MakeHalfD1Preset(m_preset.get(), pal, 0);
    }
    return true;
}

// Result 1 is a finished render, 2 a stopped one, and other values are errors; the last two delete
// the part files. A part count below 1 is taken as 1.
void CDVDOutputWnd::OnRenderEnd(int parts, int result) {
    m_rendering = false;
    m_partCount = std::max(1, parts);
    // The session has posted its end: its thread is over, so it may go.
    m_session.reset();
    m_renderProgress.reset();
    m_progress.reset();
    std::error_code error;
    switch (result) {
        case 1:
            if (m_outputKind == kWriteToFile) {
                Tell(kEncodingCompleteText, MB_OK);
                SetBusy(false);
            } else if (StartBurnThread() == 0) {
                DeletePartFiles();
                MessageBox(GetSafeHwnd(), kDvdWriteCannotStart, kCaption, MB_OK | MB_ICONWARNING);
                SetBusy(false);
            }
            break;
        case 2:
            DeletePartFiles();
            Tell(kEncodingStoppedText, MB_OK);
            SetBusy(false);
            break;
        default:
            DeletePartFiles();
            Tell(kEncodingErrorText, MB_OK);
            SetBusy(false);
            break;
    }
    if (m_editor != nullptr) {
        // Brings back the preview that RenderMovie stopped, whatever the result was, and rewinds
        // it to the start.
        if (CStoryPreviewPanel* preview = m_editor->GetPreviewPanel()) {
            if (IPreviewPlayer* player = preview->GetControl().GetPlayer()) player->Reopen();
            preview->Seek(0, 0);
        }
        m_editor->GetHost().GetStoryProject().SetPlayMode(1);
    }
    // Set by Cancel during the render. m_rendering is already false by now, so this second Cancel
    // does not ask again, and it stands last because it may destroy the window.
    if (m_closeAfterRender) {
        m_closeAfterRender = false;
        Cancel();
    }
}

void CDVDOutputWnd::Back() {
    if (m_editor != nullptr) m_editor->GetHost().PopTaskPage();
}

void CDVDOutputWnd::Cancel() {
    if (m_editor == nullptr) return;
    if (m_rendering) {
        // The render thread is stopped, not cut off: the pages close when
        // its end message has come.
        if (MessageBox(GetSafeHwnd(), LoadResString(kStopRenderText), kCaption,
                       MB_YESNO | MB_ICONQUESTION) == IDYES) {
            m_closeAfterRender = true;
            // With a render started through startRender there is no m_renderProgress, so the flag
            // alone is set and the pages close once that render reports its end.
            if (m_renderProgress) m_renderProgress->RequestStop();
        }
        return;
    }
    if (m_writing) {
        // A disc write cannot be stopped half-way.
        MessageBeep(0);
        return;
    }
    // Closing the pages destroys this window: nothing of it is used after.
    IStoryboardHost& host = m_editor->GetHost();
    // The calls after this go through the local reference because m_editor is a member of the
    // window being destroyed.
    host.CloseTaskPages();
    host.ClearCollection();
    host.EndTaskMode();
}
