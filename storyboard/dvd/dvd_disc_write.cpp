// The disc write of the DVD output step after the render: the first write
// thread, each part pushed through a remultiplexing graph into the
// authoring filter and ended as a title, the final write thread, the
// notices of the writes and the end of the write.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "components/burnengine/tallyra.h"
#include "idl/dvd_author.h"
#include "idl/messages.h"
#include "platform/win/trace_file.h"
#include "platform/com/com_ptr.h"
#include "platform/win/message_box.h"
#include "platform/win/temp_file.h"
#include "resources/strings/string_table.h"
#include "skin/pages/progress_window.h"
#include "storyboard/dvd/dvd_output_notify_sink.h"
#include "storyboard/dvd/dvd_output_wnd.h"
#include "storyboard/dvd/menu_theme_list.h"
#include "storyboard/dvd/remux_graph.h"
#include "storyboard/editor/storyboard_host.h"
#include "storyboard/editor/storyboard_wnd.h"
#include "storyboard/model/story_project.h"

namespace {

// Length of one frame in 100 ns units: 10,000,000 / 333667 is about 29.97 frames a second,
// 10,000,000 / 400000 is 25.
constexpr LONG kDiscWriteNtscFrame = 333667;
constexpr LONG kDiscWritePalFrame = 400000;
constexpr int kDiscWriteMaxChapters = 99;
// How long the page waits for a write thread that has posted its end, and
// for one that was asked to stop when the page goes, before leaving it to
// finish on its own: a moment, since the UI thread waits meanwhile.
constexpr auto kDiscWriteJoinLimit = std::chrono::milliseconds(500);

}  // namespace

// ---- the writes ----------------------------------------------------------------------------------------

DWORD CDVDOutputWnd::FirstWriteFlags(int type, std::uint32_t media, bool menu) {
    // Project type 3 decides before the medium is looked at, and the menu flag is added on top of
    // either result. Type 1 on medium 32 with a menu gives the rewritable and the menu flag
    // together.
    DWORD flags = 0;
    if (type == 3) {
        flags = kDVDWriteFlagDVDVR;
    } else if (media == 4 || media == 32 || media == 64) {
        flags = kDVDWriteFlagRewritable;
    }
    return menu ? flags | kDVDWriteFlagMenu : flags;
}

DWORD CDVDOutputWnd::FinalWriteFlags(int type, std::uint32_t media) {
    if (type == 3) return kDVDFinalFlagDVDVR;
    if (MediaIn(media, {2, 4, 16, 256})) return kDVDFinalFlagWriteOnce;
    return kDVDFinalFlagOther;
}

// Turns a status code of the authoring into the id of the text to show. Zero stands for no text,
// and OnDvdNotify then resets the progress window with an empty caption.
UINT CDVDOutputWnd::StatusTextOf(LONG code) {
    switch (code) {
        case 5903: return 17015;
        case 5914: return 17006;
        case 5915: return 17007;
        case 5917:
        case 5936: return 17008;
        case 5937: return 17011;
        case 5939: return 17010;
        case 5940: return 17009;
        default: return 0;
    }
}

// Rounds to the nearest frame. A start of 10,000,000 (one second) gives 25 with the 400000 frame;
// with the 333667 one, 29.97 + 0.5 is floored to 30. Each format other than 1 takes the 400000
// frame.
LONG CDVDOutputWnd::ChapterFrame(std::uint64_t start, int tvFormat) {
    const double frame = tvFormat == 1 ? kDiscWriteNtscFrame : kDiscWritePalFrame;
    return static_cast<LONG>(std::floor(static_cast<double>(start) / frame + 0.5));
}

// Part 0 is the target file itself; later parts lie beside it. The names are not stored:
// RunPartGraph and DeletePartFiles work them out again, so one index must give the same path for
// as long as the target path stands.
std::string CDVDOutputWnd::PartFile(int index) const {
    if (index <= 0) return m_targetPath;
    std::string name;
    GetTempFileName(std::filesystem::path(m_targetPath).parent_path().string(), "Burn", static_cast<UINT>(256 + index),
                    name);
    return std::filesystem::path(name).replace_extension(".mpg").string();
}

void CDVDOutputWnd::DeletePartFiles() {
    // The error code form of remove does not throw on a file that is missing or still in use, and
    // its result is ignored.
    std::error_code error;
    if (!m_targetPath.empty()) std::filesystem::remove(m_targetPath, error);
    for (int index = 1; index < m_partCount; ++index) std::filesystem::remove(PartFile(index), error);
}

// Starts the first write and returns at once: 1 when the thread was started, 0 without an author
// or a sink. The outcome arrives later as a notice and goes on in OnWriteResult.
int CDVDOutputWnd::StartBurnThread() {
    if (m_author == nullptr) return 0;
    m_workFolder = WorkFolder();
    m_menuTemplate.clear();
    if (GetThemeList() != nullptr) GetThemeList()->GetTemplatePath(m_selectedTheme, &m_menuTemplate);
    IDVDAuthorCallback* sink = nullptr;
    const HRESULT made = m_context.makeSink ? m_context.makeSink(GetSafeHwnd(), &sink)
                                            : CreateDVDOutputNotifySink(GetSafeHwnd(), &sink);
    if (FAILED(made) || sink == nullptr) return 0;
    // The old sink goes only once a new one exists. The member keeps the reference that came with
    // the creation; the thread gets one of its own below.
    if (m_sink != nullptr) m_sink->Release();
    m_sink = sink;
    m_progress = std::make_shared<CProgressWindow>(GetSafeHwnd());
    m_writing = true;
    m_partIndex = 0;
    m_partFailed = false;
    m_firstWrite.Join(kDiscWriteJoinLimit);

    const DWORD flags = FirstWriteFlags(ProjectType(), static_cast<std::uint32_t>(m_discInfo[0]), m_createMenu != 0);
    const bool menu = m_createMenu != 0;
    // The thread may outlive the page, so it works on copies: counted pointers, strings and flags
    // captured by value, no member of the window.
    const CComPtr<IDVDAuthor> author(m_author);
    const CComPtr<IDVDAuthorCallback> callback(sink);
    m_firstWrite.Start(author,
                       [author, callback, flags, menu, theme = m_menuTemplate, folder = m_workFolder] {
                           return menu ? author->BeginMenuWrite(flags, 0, 0, theme.c_str(), folder.c_str(), callback)
                                       : author->BeginWrite(flags, folder.c_str(), callback);
                       },
                       GetSafeHwnd());
    return 1;
}

void CDVDOutputWnd::StartFinalWrite() {
    m_finalWrite.Join(kDiscWriteJoinLimit);
    const DWORD flags = FinalWriteFlags(ProjectType(), static_cast<std::uint32_t>(m_discInfo[0]));
    const bool menu = m_createMenu != 0;
    const CComPtr<IDVDAuthor> author(m_author);
    const CComPtr<IDVDAuthorCallback> callback(m_sink);
    m_finalWrite.Start(author,
                       [author, callback, flags, menu, title = m_menuTitleText, label = m_labelText] {
                           // The record only points at the title. The captured string owns the
                           // characters and lives until the call has returned.
                           DVDTitleRecord record;
                           record.title = title.c_str();
                           return menu ? author->FinalWriteWithTitle(flags, &record, label.c_str(), callback)
                                       : author->FinalWrite(flags, label.c_str(), callback);
                       },
                       GetSafeHwnd());
}

// Takes the notices by number: 1 is a status code, 2 a percentage, 3 the result of a write.
void CDVDOutputWnd::OnDvdNotify(WPARAM what, LPARAM value) {
    switch (what) {
        case 1: {
            m_lastStatus = static_cast<LONG>(value);
            if (m_progress) {
                const UINT text = StatusTextOf(m_lastStatus);
                m_progress->Reset(text != 0 ? LoadResString(text) : std::string());
            }
            return;
        }
        case 2: SetWriteProgress(static_cast<DWORD>(value), 100); return;
        case 3:
            // A result that comes while the bar lets messages through is
            // taken once the bar's call is over: the write's end lets the
            // progress window go before its message shows, and the window
            // cannot go while its own call runs.
            if (m_progressCalls > 0) {
                m_deferredResults.push_back(static_cast<HRESULT>(value));
                return;
            }
            OnWriteResult(static_cast<HRESULT>(value));
            return;
        default: return;
    }
}

// Moves the bar, which may dispatch other messages before it returns. The write can therefore be
// over when this comes back, so callers that go on with it must test m_writing again first.
void CDVDOutputWnd::SetWriteProgress(DWORD done, DWORD total) {
    {
        // Held for the call only: the bar lets messages through meanwhile,
        // and a handler that goes on to end the write must not keep the
        // window (it holds the mouse) past the end, over the message that
        // tells it.
        const std::shared_ptr<CProgressWindow> progress = m_progress;
        ++m_progressCalls;
        // A disc write cannot be stopped half-way.
        if (progress && !progress->SetPos(done, total)) progress->ClearCancel();
        --m_progressCalls;
    }
    // Only the outermost call gets here with the counter at zero; nested ones leave the queue to
    // it. Each result is taken out before it is handled, because OnWriteResult can call
    // SetWriteProgress and enter this loop again.
    while (m_progressCalls == 0 && !m_deferredResults.empty()) {
        const HRESULT result = m_deferredResults.front();
        m_deferredResults.erase(m_deferredResults.begin());
        OnWriteResult(result);
    }
}

// Moves the write on by asking which thread has returned: after the first write the parts begin,
// after the final one the burn ends as a success. A failed result ends it in either case.
void CDVDOutputWnd::OnWriteResult(HRESULT result) {
    // Drops a notice that arrives after the write has ended, so FinishBurn does not run twice.
    if (!m_writing) return;
    const int type = ProjectType();
    const bool first = m_firstWrite.HasReturned();
    if ((type == 4 || type == 5) && !first && m_progress) {
        SetWriteProgress(100, 100);
        // The bar lets messages through: a nested notice may have ended the write.
        if (!m_writing) return;
    }
    if (FAILED(result)) {
        FinishBurn(false);
        return;
    }
    if (first) {
        m_firstWrite.Join(kDiscWriteJoinLimit);
        if (m_progress) m_progress->SetCaptionId(kInitTitleText, TRUE);
        m_partIndex = 0;
        BeginBurnPart(0);
        return;
    }
    if (m_finalWrite.HasReturned()) {
        SetWriteProgress(100, 100);
        if (!m_writing) return;
        m_finalWrite.Join(kDiscWriteJoinLimit);
        FinishBurn(true);
    }
}

void CDVDOutputWnd::BeginBurnPart(int index) {
    if (!m_writing || m_author == nullptr) return;
    const int type = ProjectType();
    if (index == 0) {
        // The bar counts parts here; for types 1 to 3 ShowGraphProgress then moves it by the time
        // within the part.
        SetWriteProgress(0, static_cast<DWORD>(m_partCount));
        if (!m_writing) return;
    }
    if (type == 4 || type == 5) {
        LONG value = 0;
        m_author->BeginPart(0, &value);
    } else if (type >= 1 && type <= 3 && m_editor != nullptr) {
        // The chapter frames go to the authoring before the graph starts to push the part into it.
        SetPartChapters();
    }
    // On failure RunPartGraph has already ended the burn and released everything, so no timer may
    // be started after it.
    if (!RunPartGraph(index)) return;
    // OnPartTimer takes a false flag as the end of the part, so it is set before that timer
    // starts.
    m_graphRunning = true;
    if (type >= 1 && type <= 3) SetTimer(kGraphProgressTimer, kGraphProgressPeriod);
    SetTimer(kPartTimer, kPartPeriod);
}

void CDVDOutputWnd::SetPartChapters() {
    SStoryChapter chapters[kDiscWriteMaxChapters] = {};
    int count = 0;
    m_editor->GetHost().GetStoryProject().GetChapterTimes(chapters, &count, kDiscWriteMaxChapters);
    count = std::clamp(count, 0, kDiscWriteMaxChapters);
    std::vector<LONG> frames(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) frames[static_cast<std::size_t>(i)] = ChapterFrame(chapters[i].start, ProjectTvFormat());
    // Kept for EndBurnPart, which picks the title and numbers the chapter names by it. It is set
    // even when the authoring has no second interface level.
    m_chapterCount = count;
    IDVDAuthor2* level2 = nullptr;
    if (SUCCEEDED(m_author->QueryInterface(IID_IDVDAuthor2, reinterpret_cast<void**>(&level2))) && level2) {
        LONG value = 0;
        level2->SetChapterFrames(count, frames.data(), &value, 0);
        level2->Release();
    }
}

// Builds and runs the graph that feeds one part file into the authoring filter. Answers false
// after calling FinishBurn itself, so the caller just returns.
bool CDVDOutputWnd::RunPartGraph(int index) {
    IUnknown* filter = nullptr;
    m_author->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter));
    const std::string part = PartFile(index);
    IDShowRemuxGraph* graph = nullptr;
    HRESULT made = E_NOINTERFACE;
    if (filter != nullptr) {
        // The cast to IBaseFilter holds because the pointer came from a query for that very
        // interface. The query's reference is given back as soon as the graph has been made.
        made = m_context.makeRemuxGraph
                   ? m_context.makeRemuxGraph(filter, part, GetSafeHwnd(), &graph)
                   : CreateRemuxGraph(static_cast<IBaseFilter*>(filter), part.c_str(), GetSafeHwnd(), &graph);
        filter->Release();
    }
    if (m_graph != nullptr) m_graph->Release();
    m_graph = SUCCEEDED(made) ? graph : nullptr;
    if (m_graph == nullptr) {
        // A maker may report failure and still hand out an object; it is released here since the
        // member does not take it.
        if (graph != nullptr) graph->Release();
        FinishBurn(false);
        return false;
    }
    LONG kind = 0;
    m_author->GetDiscKind(&kind);
    // Set before Run, so the graph knows the disc kind when the data starts to flow.
    m_graph->SetDiscKind(kind);
    if (FAILED(m_graph->Run())) {
        WriteTrace(0, "DVD output: the graph of part %d does not run\n", index);
        FinishBurn(false);
        return false;
    }
    return true;
}

void CDVDOutputWnd::ShowGraphProgress() {
    if (m_graph == nullptr || !m_progress) return;
    const int type = ProjectType();
    if (type < 1 || type > 3) return;
    LONGLONG current = 0;
    LONGLONG duration = 0;
    m_graph->GetProgress(&current, &duration);
    // From 100 ns units to milliseconds, so that both values fit a DWORD: 50,000,000 becomes 5000.
    // The ratio the bar shows stays the same.
    SetWriteProgress(static_cast<DWORD>(current / 10000), static_cast<DWORD>(duration / 10000));
}

LRESULT CDVDOutputWnd::OnGraphEvent() {
    if (m_author == nullptr || m_graph == nullptr) return E_NOINTERFACE;
    ShowGraphProgress();
    // The bar let messages through: the write may have ended meanwhile.
    if (m_graph == nullptr) return S_OK;
    LONG code = 0;
    LONG_PTR first = 0;
    LONG_PTR second = 0;
    // Reads at most one event per call, with a wait of zero, so the UI thread is not held up.
    // Events other than these three leave the part running.
    if (m_graph->GetEvent(&code, &first, &second, 0) == S_OK &&
        (code == EC_COMPLETE || code == EC_USERABORT || code == EC_ERRORABORT)) {
        m_graph->Stop();
        // A part that could not be read whole must not be written as if it were.
        if (code != EC_COMPLETE) m_partFailed = true;
        // This only marks the part as over. The next tick of OnPartTimer sees the flag, ends the
        // title and starts what follows.
        m_graphRunning = false;
        KillTimer(kGraphProgressTimer);
    }
    return S_OK;
}

void CDVDOutputWnd::OnPartTimer() {
    if (m_graphRunning) return;
    // Stopped before the work below, because the progress calls let messages through and another
    // tick would end the same part twice.
    KillTimer(kPartTimer);
    if (!m_writing) return;
    if (m_partFailed) {
        FinishBurn(false);
        return;
    }
    EndBurnPart(m_partIndex);
    // Counts on only after the title was ended under the old index. With two parts, index 1 starts
    // the second graph and index 2 leads to the final write.
    ++m_partIndex;
    if (m_partIndex < m_partCount) {
        SetWriteProgress(static_cast<DWORD>(m_partIndex), static_cast<DWORD>(m_partCount));
        if (!m_writing) return;
        BeginBurnPart(m_partIndex);
        return;
    }
    SetWriteProgress(static_cast<DWORD>(m_partCount), static_cast<DWORD>(m_partCount));
    if (!m_writing) return;
    StartFinalWrite();
}

void CDVDOutputWnd::EndBurnPart(int index) {
    if (m_author == nullptr) return;
    const int type = ProjectType();
    std::string title;
    // The first part of a movie with two or more chapters carries the menu title; otherwise the
    // title is a fixed text and the part's number from 1, so index 1 ends in "2".
    if (index == 0 && m_chapterCount >= 2) {
        title = m_menuTitleText;
    } else {
        const std::string format = LoadResString(kTitleText);
        title = format + " " + std::to_string(index + 1);
    }
    DVDTitleRecord record;
    record.title = title.c_str();
    // Entries point into the names and the record points at both, so they are declared outside the
    // block and must live until EndTitle has returned. Both are sized before a pointer is taken,
    // as a later resize could move them.
    std::vector<std::array<char, kDVDChapterNameChars>> names;
    std::vector<DVDChapterEntry> entries;
    if (type >= 1 && type <= 3) {
        IDVDAuthor3* level3 = nullptr;
        if (SUCCEEDED(m_author->QueryInterface(IID_IDVDAuthor3, reinterpret_cast<void**>(&level3))) && level3) {
            if (level3->IsMenuRequested() == S_OK && m_chapterCount > 0) {
                names.resize(static_cast<std::size_t>(m_chapterCount));
                entries.resize(static_cast<std::size_t>(m_chapterCount));
                const std::string format = LoadResString(kChapterText);
                for (int i = 0; i < m_chapterCount; ++i) {
                    // The text from the string table serves as the format and must hold exactly
                    // one integer conversion. Chapters count from 1, and a long name is cut to the
                    // buffer.
                    std::snprintf(names[static_cast<std::size_t>(i)].data(), kDVDChapterNameChars, format.c_str(),
                                  i + 1);
                    entries[static_cast<std::size_t>(i)].name = names[static_cast<std::size_t>(i)].data();
                }
                record.chapters = entries.data();
                record.chapterCount = m_chapterCount;
            }
            level3->Release();
        }
    }
    m_author->EndTitle(&record);
}

// The single end of a burn, good or bad. The graph is released before the part files are deleted,
// as it may still hold one open, and the progress window goes before the message is shown.
void CDVDOutputWnd::FinishBurn(bool success) {
    KillTimer(kPartTimer);
    KillTimer(kGraphProgressTimer);
    ReleasePartGraph();
    ReleaseSink();
    m_progress.reset();
    m_firstWrite.Join(kDiscWriteJoinLimit);
    m_finalWrite.Join(kDiscWriteJoinLimit);
    DeletePartFiles();
    // Cleared before the message box, which lets messages through: a late result or timer tick
    // then finds no write to go on with.
    m_writing = false;
    Tell(success ? kBurnCompleteText : kBurnFailedText, MB_OK);
    if (m_author != nullptr) m_author->EndSession();
    SetBusy(false);
}

// Stops the graph first if its part is still running. A second call does nothing, since the
// pointer is null by then.
void CDVDOutputWnd::ReleasePartGraph() {
    if (m_graph != nullptr) {
        if (m_graphRunning) m_graph->Stop();
        m_graph->Release();
        m_graph = nullptr;
    }
    m_graphRunning = false;
}

// Gives back the page's reference only; a write thread still under way holds its own.
void CDVDOutputWnd::ReleaseSink() {
    if (m_sink != nullptr) {
        m_sink->Release();
        m_sink = nullptr;
    }
}

void CDVDOutputWnd::StopWriteForClose() {
    // The authoring stops its tools, so a write thread comes back; one that
    // entered the authoring only after this request ends the session itself
    // once back. The page waits a moment, no more: the threads own what
    // they touch and post to a window that is gone.
    m_firstWrite.RequestStop();
    m_finalWrite.RequestStop();
    // Needs an author, which ReleaseDiscObjects has tested. It comes before the joins because
    // ending the session is what lets a busy write return within the wait.
    m_author->EndSession();
    m_firstWrite.Join(kDiscWriteJoinLimit);
    m_finalWrite.Join(kDiscWriteJoinLimit);
    // Once more after the joins, for a write that got into the authoring after the first call and
    // has come back since.
    m_author->EndSession();
    DeletePartFiles();
    m_writing = false;
}

// Lets go in order of dependence: the writes are stopped, then the graph around the author's
// filter goes, then the sink, and the author after them. Pointers are nulled on the way, so a
// second call finds nothing to release.
void CDVDOutputWnd::ReleaseDiscObjects() {
    if (m_writing && m_author != nullptr) StopWriteForClose();
    m_firstWrite.Join(kDiscWriteJoinLimit);
    m_finalWrite.Join(kDiscWriteJoinLimit);
    ReleasePartGraph();
    ReleaseSink();
    if (m_author != nullptr) {
        m_author->Release();
        m_author = nullptr;
    }
    if (m_burnEngine != nullptr) {
        m_burnEngine->Release();
        m_burnEngine = nullptr;
    }
}
