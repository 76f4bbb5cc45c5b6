// The disc side of the DVD output step: the recorders of the burning
// engine, the check (and erase) of the disc, the first write thread, the
// parts pushed through remultiplexing graphs into the authoring filter,
// the final write thread and the end of the write.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "components/burnengine/tallyra.h"
#include "idl/dvd_author.h"
#include "idl/messages.h"
#include "imaging/settings/trace_file.h"
#include "platform/com/activation.h"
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

constexpr const char* kDiscWriteCaption = "Create Video Disc";
// Capability bits that make a recorder worth offering: CD-RW, DVD-RW,
// DVD+RW, DVD-RAM, DVD+R and DVD-RAM with protection.
constexpr std::uint32_t kDiscWriteQualifyingMask = 0x4 | 0x20 | 0x40 | 0x80 | 0x100 | 0x200;
constexpr LONG kDiscWriteNtscFrame = 333667;
constexpr LONG kDiscWritePalFrame = 400000;
constexpr int kDiscWriteMaxChapters = 99;
constexpr const char* kDiscWriteVirtualDrive = "Virtual Drive";
// How long the page waits for a write thread that has posted its end, and
// for one that was asked to stop when the page goes, before leaving it to
// finish on its own: a moment, since the UI thread waits meanwhile.
constexpr auto kDiscWriteJoinLimit = std::chrono::milliseconds(500);

// A text field of an engine record, read within its bytes.
std::string DiscWriteField(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }

bool DiscWriteMediaIn(std::uint32_t media, std::initializer_list<std::uint32_t> set) {
    return std::find(set.begin(), set.end(), media) != set.end();
}

}  // namespace

// ---- recorders ----------------------------------------------------------------------------------------

void CDVDOutputWnd::ListRecorders() {
    m_recorders.clear();
    ITallyra* engine = nullptr;
    const HRESULT made = m_context.makeBurnEngine
                             ? m_context.makeBurnEngine(&engine)
                             : CobindCoCreateInstance(CLSID_Tallyra, nullptr, 0x17, IID_OF<ITallyra>(),
                                                      reinterpret_cast<void**>(&engine));
    if (FAILED(made) || engine == nullptr) return;
    m_burnEngine = engine;
    if (FAILED(m_burnEngine->Init())) return;
    TallyraRecorderRecord records[kMaxRecorders] = {};
    int count = kMaxRecorders;
    if (FAILED(m_burnEngine->EnumRecorders(&count, records))) return;
    count = std::clamp(count, 0, kMaxRecorders);
    // Record 0 is the engine's image recorder, not a drive.
    for (int index = 1; index < count; ++index) {
        const TallyraRecorderRecord& record = records[index];
        if ((record.mediaMask & kDiscWriteQualifyingMask) == 0) continue;
        SDVDRecorder recorder;
        recorder.letter = record.driveLetter;
        recorder.vendor = DiscWriteField(record.vendor, sizeof(record.vendor));
        recorder.model = DiscWriteField(record.model, sizeof(record.model));
        m_recorders.push_back(std::move(recorder));
    }
}

// ---- the disc ------------------------------------------------------------------------------------------

bool CDVDOutputWnd::PrepareDisc(UINT* errorText) {
    *errorText = kBurnFailedText;
    if (m_burnEngine == nullptr) return false;
    const char letter = m_selectedRecorder;
    const int type = ProjectType();
    m_burnEngine->SetImageProjectType(type);
    m_discInfo.fill(0);
    if (FAILED(m_burnEngine->DiscInfo(letter, m_discInfo.data())) || FAILED(m_burnEngine->Open(letter))) {
        *errorText = kNotReadyText;
        m_burnEngine->Tray(letter, 1);
        return false;
    }
    const auto media = static_cast<std::uint32_t>(m_discInfo[0]);
    bool compatible = false;
    switch (type) {
        case 1: compatible = DiscWriteMediaIn(media, {16, 32, 64, 256}); break;
        case 2: compatible = DiscWriteMediaIn(media, {256, 64}); break;
        case 3: compatible = DiscWriteMediaIn(media, {16, 32, 128}); break;
        case 4:
        case 5: compatible = DiscWriteMediaIn(media, {2, 4}); break;
        default: break;
    }
    bool usable = false;
    if (DiscWriteMediaIn(media, {2, 16, 256})) {
        usable = m_discInfo[2] == 0;
    } else if (DiscWriteMediaIn(media, {4, 32, 64, 128})) {
        usable = true;
    }
    if (!compatible || !usable) {
        *errorText = kIncompatibleText;
        m_burnEngine->Tray(letter, 1);
        return false;
    }
    if (m_discInfo[1] == 0 || m_discInfo[2] == 0) return true;

    if (MessageBox(GetSafeHwnd(), LoadResString(kEraseQuestionText), kDiscWriteCaption, MB_YESNO | MB_ICONQUESTION) !=
        IDYES) {
        m_burnEngine->Tray(letter, 1);
        *errorText = kBurnCanceledText;
        return false;
    }
    if (FAILED(m_burnEngine->Open(letter))) return false;
    m_progress = std::make_shared<CProgressWindow>(GetSafeHwnd());
    const std::shared_ptr<CProgressWindow> progress = m_progress;
    m_burnEngine->Notify(letter, kTallyraBeforeErase);
    bool erased = false;
    if (SUCCEEDED(m_burnEngine->Erase(letter, kTallyraQuickErase))) {
        progress->SetCaptionId(kErasingText, TRUE);
        for (;;) {
            TallyraStatus status{};
            if (FAILED(m_burnEngine->GetStatus(&status))) break;
            if ((status.flags & kTallyraRunning) != 0) {
                if (status.total != 0 && !progress->SetPos(status.done * 100 / status.total, 100)) {
                    progress->ClearCancel();
                }
            } else if ((status.flags & kTallyraFinished) != 0) {
                progress->SetPos(100, 100);
                erased = true;
                break;
            } else if ((status.flags & kTallyraFailed) != 0) {
                break;
            }
            progress->PumpMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(kErasePollMs));
        }
    }
    m_burnEngine->Notify(letter, kTallyraAfterErase);
    return erased;
}

int CDVDOutputWnd::DiscKindOfType(int type) {
    switch (type) {
        case 1: return kDVDKindVideo;
        case 2: return kDVDKindPlusVR;
        case 3: return kDVDKindMinusVR;
        case 4: return kDVDKindVCD;
        case 5: return kDVDKindSVCD;
        default: return 0;
    }
}

int CDVDOutputWnd::SetDiscKindFromType() {
    if (m_author == nullptr) return -1;
    m_author->SetDiscKind(DiscKindOfType(ProjectType()));
    return FindRecorderIndex();
}

int CDVDOutputWnd::FindRecorderIndex() {
    if (m_author == nullptr) return -1;
    LONG count = 0;
    if (FAILED(m_author->GetRecorderCount(&count))) return -1;
    for (LONG index = 0; index < count; ++index) {
        char name[kDVDRecorderNameChars] = {};
        if (FAILED(m_author->GetRecorderName(index, name))) continue;
        name[kDVDRecorderNameChars - 1] = '\0';
        if (std::strcmp(name, kDiscWriteVirtualDrive) == 0) continue;
        if (name[0] != '\0' && name[1] == m_selectedRecorder) {
            m_author->SelectRecorder(index);
            return static_cast<int>(index);
        }
    }
    return -1;
}

// ---- the writes ----------------------------------------------------------------------------------------

DWORD CDVDOutputWnd::FirstWriteFlags(int type, std::uint32_t media, bool menu) {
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
    if (DiscWriteMediaIn(media, {2, 4, 16, 256})) return kDVDFinalFlagWriteOnce;
    return kDVDFinalFlagOther;
}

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

LONG CDVDOutputWnd::ChapterFrame(std::uint64_t start, int tvFormat) {
    const double frame = tvFormat == 1 ? kDiscWriteNtscFrame : kDiscWritePalFrame;
    return static_cast<LONG>(std::floor(static_cast<double>(start) / frame + 0.5));
}

std::string CDVDOutputWnd::PartFile(int index) const {
    if (index <= 0) return m_targetPath;
    std::string name;
    GetTempFileName(std::filesystem::path(m_targetPath).parent_path().string(), "Burn", static_cast<UINT>(256 + index),
                    name);
    return std::filesystem::path(name).replace_extension(".mpg").string();
}

void CDVDOutputWnd::DeletePartFiles() {
    std::error_code error;
    if (!m_targetPath.empty()) std::filesystem::remove(m_targetPath, error);
    for (int index = 1; index < m_partCount; ++index) std::filesystem::remove(PartFile(index), error);
}

int CDVDOutputWnd::StartBurnThread() {
    if (m_author == nullptr) return 0;
    m_workFolder = m_context.burnTempFolder.empty() ? GetTempPath() : m_context.burnTempFolder;
    m_menuTemplate.clear();
    if (GetThemeList() != nullptr) GetThemeList()->GetTemplatePath(m_selectedTheme, &m_menuTemplate);
    IDVDAuthorCallback* sink = nullptr;
    const HRESULT made = m_context.makeSink ? m_context.makeSink(GetSafeHwnd(), &sink)
                                            : CreateDVDOutputNotifySink(GetSafeHwnd(), &sink);
    if (FAILED(made) || sink == nullptr) return 0;
    if (m_sink != nullptr) m_sink->Release();
    m_sink = sink;
    m_progress = std::make_shared<CProgressWindow>(GetSafeHwnd());
    m_writing = true;
    m_partIndex = 0;
    m_partFailed = false;
    m_firstWrite.Join(kDiscWriteJoinLimit);

    const DWORD flags = FirstWriteFlags(ProjectType(), static_cast<std::uint32_t>(m_discInfo[0]), m_createMenu != 0);
    const bool menu = m_createMenu != 0;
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
                           DVDTitleRecord record;
                           record.title = title.c_str();
                           return menu ? author->FinalWriteWithTitle(flags, &record, label.c_str(), callback)
                                       : author->FinalWrite(flags, label.c_str(), callback);
                       },
                       GetSafeHwnd());
}

void CDVDOutputWnd::OnDvdNotify(WPARAM what, LPARAM value) {
    const std::shared_ptr<CProgressWindow> progress = m_progress;
    switch (what) {
        case 1: {
            m_lastStatus = static_cast<LONG>(value);
            if (progress) {
                const UINT text = StatusTextOf(m_lastStatus);
                progress->Reset(text != 0 ? LoadResString(text) : std::string());
            }
            return;
        }
        case 2:
            if (progress && !progress->SetPos(static_cast<DWORD>(value), 100)) progress->ClearCancel();
            return;
        case 3: break;
        default: return;
    }
    if (!m_writing) return;
    const auto result = static_cast<HRESULT>(value);
    const int type = ProjectType();
    const bool first = m_firstWrite.HasReturned();
    if ((type == 4 || type == 5) && !first && progress) {
        progress->SetPos(100, 100);
        // The bar lets messages through: a nested notice may have ended the write.
        if (!m_writing) return;
    }
    if (FAILED(result)) {
        FinishBurn(false);
        return;
    }
    if (first) {
        m_firstWrite.Join(kDiscWriteJoinLimit);
        if (progress) progress->SetCaptionId(kInitTitleText, TRUE);
        m_partIndex = 0;
        BeginBurnPart(0);
        return;
    }
    if (m_finalWrite.HasReturned()) {
        if (progress) progress->SetPos(100, 100);
        if (!m_writing) return;
        m_finalWrite.Join(kDiscWriteJoinLimit);
        FinishBurn(true);
    }
}

void CDVDOutputWnd::BeginBurnPart(int index) {
    const std::shared_ptr<CProgressWindow> progress = m_progress;
    if (!m_writing || m_author == nullptr) return;
    const int type = ProjectType();
    if (index == 0 && progress && !progress->SetPos(0, static_cast<DWORD>(m_partCount))) progress->ClearCancel();
    if (type == 4 || type == 5) {
        LONG value = 0;
        m_author->BeginPart(0, &value);
    } else if (type >= 1 && type <= 3 && m_editor != nullptr) {
        SStoryChapter chapters[kDiscWriteMaxChapters] = {};
        int count = 0;
        m_editor->GetHost().GetStoryProject().GetChapterTimes(chapters, &count, kDiscWriteMaxChapters);
        count = std::clamp(count, 0, kDiscWriteMaxChapters);
        std::vector<LONG> frames(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) frames[static_cast<std::size_t>(i)] = ChapterFrame(chapters[i].start, ProjectTvFormat());
        m_chapterCount = count;
        IDVDAuthor2* level2 = nullptr;
        if (SUCCEEDED(m_author->QueryInterface(IID_IDVDAuthor2, reinterpret_cast<void**>(&level2))) && level2) {
            LONG value = 0;
            level2->SetChapterFrames(count, frames.data(), &value, 0);
            level2->Release();
        }
    }

    IUnknown* filter = nullptr;
    m_author->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter));
    const std::string part = PartFile(index);
    IDShowRemuxGraph* graph = nullptr;
    HRESULT made = E_NOINTERFACE;
    if (filter != nullptr) {
        made = m_context.makeRemuxGraph
                   ? m_context.makeRemuxGraph(filter, part, GetSafeHwnd(), &graph)
                   : CreateRemuxGraph(static_cast<IBaseFilter*>(filter), part.c_str(), GetSafeHwnd(), &graph);
        filter->Release();
    }
    if (m_graph != nullptr) m_graph->Release();
    m_graph = SUCCEEDED(made) ? graph : nullptr;
    if (m_graph == nullptr) {
        if (graph != nullptr) graph->Release();
        FinishBurn(false);
        return;
    }
    LONG kind = 0;
    m_author->GetDiscKind(&kind);
    m_graph->SetDiscKind(kind);
    if (FAILED(m_graph->Run())) {
        WriteTrace(0, "DVD output: the graph of part %d does not run\n", index);
        FinishBurn(false);
        return;
    }
    m_graphRunning = true;
    if (type >= 1 && type <= 3) SetTimer(kGraphProgressTimer, kGraphProgressPeriod);
    SetTimer(kPartTimer, kPartPeriod);
}

void CDVDOutputWnd::ShowGraphProgress() {
    const std::shared_ptr<CProgressWindow> progress = m_progress;
    if (m_graph == nullptr || !progress) return;
    const int type = ProjectType();
    if (type < 1 || type > 3) return;
    LONGLONG current = 0;
    LONGLONG duration = 0;
    m_graph->GetProgress(&current, &duration);
    if (!progress->SetPos(static_cast<DWORD>(current / 10000), static_cast<DWORD>(duration / 10000))) {
        progress->ClearCancel();
    }
}

LRESULT CDVDOutputWnd::OnGraphEvent() {
    if (m_author == nullptr || m_graph == nullptr) return E_NOINTERFACE;
    ShowGraphProgress();
    LONG code = 0;
    LONG_PTR first = 0;
    LONG_PTR second = 0;
    if (m_graph->GetEvent(&code, &first, &second, 0) == S_OK &&
        (code == EC_COMPLETE || code == EC_USERABORT || code == EC_ERRORABORT)) {
        m_graph->Stop();
        // A part that could not be read whole must not be written as if it were.
        if (code != EC_COMPLETE) m_partFailed = true;
        m_graphRunning = false;
        KillTimer(kGraphProgressTimer);
    }
    return S_OK;
}

void CDVDOutputWnd::OnPartTimer() {
    const std::shared_ptr<CProgressWindow> progress = m_progress;
    if (m_graphRunning) return;
    KillTimer(kPartTimer);
    if (!m_writing) return;
    if (m_partFailed) {
        FinishBurn(false);
        return;
    }
    EndBurnPart(m_partIndex);
    ++m_partIndex;
    if (m_partIndex < m_partCount) {
        if (progress && !progress->SetPos(static_cast<DWORD>(m_partIndex), static_cast<DWORD>(m_partCount))) {
            progress->ClearCancel();
        }
        BeginBurnPart(m_partIndex);
        return;
    }
    if (progress) progress->SetPos(static_cast<DWORD>(m_partCount), static_cast<DWORD>(m_partCount));
    StartFinalWrite();
}

void CDVDOutputWnd::EndBurnPart(int index) {
    if (m_author == nullptr) return;
    const int type = ProjectType();
    std::string title;
    if (index == 0 && m_chapterCount >= 2) {
        title = m_menuTitleText;
    } else {
        const std::string format = LoadResString(kTitleText);
        title = format + " " + std::to_string(index + 1);
    }
    DVDTitleRecord record;
    record.title = title.c_str();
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

void CDVDOutputWnd::FinishBurn(bool success) {
    KillTimer(kPartTimer);
    KillTimer(kGraphProgressTimer);
    if (m_graph != nullptr) {
        if (m_graphRunning) m_graph->Stop();
        m_graph->Release();
        m_graph = nullptr;
    }
    m_graphRunning = false;
    if (m_sink != nullptr) {
        m_sink->Release();
        m_sink = nullptr;
    }
    m_progress.reset();
    m_firstWrite.Join(kDiscWriteJoinLimit);
    m_finalWrite.Join(kDiscWriteJoinLimit);
    DeletePartFiles();
    m_writing = false;
    Tell(success ? kBurnCompleteText : kBurnFailedText, MB_OK);
    if (m_author != nullptr) m_author->EndSession();
    SetBusy(false);
}

void CDVDOutputWnd::ReleaseDiscObjects() {
    if (m_writing && m_author != nullptr) {
        // The authoring stops its tools, so a write thread comes back; one
        // that entered the authoring only after this request ends the
        // session itself once back. The page waits a moment, no more: the
        // threads own what they touch and post to a window that is gone.
        m_firstWrite.RequestStop();
        m_finalWrite.RequestStop();
        m_author->EndSession();
        m_firstWrite.Join(kDiscWriteJoinLimit);
        m_finalWrite.Join(kDiscWriteJoinLimit);
        m_author->EndSession();
        DeletePartFiles();
        m_writing = false;
    }
    m_firstWrite.Join(kDiscWriteJoinLimit);
    m_finalWrite.Join(kDiscWriteJoinLimit);
    if (m_graph != nullptr) {
        if (m_graphRunning) m_graph->Stop();
        m_graph->Release();
        m_graph = nullptr;
    }
    if (m_sink != nullptr) {
        m_sink->Release();
        m_sink = nullptr;
    }
    if (m_author != nullptr) {
        m_author->Release();
        m_author = nullptr;
    }
    if (m_burnEngine != nullptr) {
        m_burnEngine->Release();
        m_burnEngine = nullptr;
    }
}
