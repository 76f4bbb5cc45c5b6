// The disc write of the DVD output step offscreen, with a scripted burning
// engine, a scripted authoring object and scripted remultiplexing graphs:
// the recorders offered, the disc check and erase, the disc kind and the
// recorder, the first write, the parts (chapters, titles), the final write,
// the end (message, part files deleted, the session ended) and the
// failures on the way.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include <QAbstractButton>
#include <QTimer>
#include <QMessageBox>

#include "components/burnengine/tallyra_unimplemented.h"
#include "idl/dvd_author.h"
#include "platform/com/activation.h"
#include "idl/messages.h"
#include "platform/ui/dialogs/standard_dialogs.h"
#include "platform/ui/window/message_filter.h"
#include "platform/win/message_box.h"
#include "resources/strings/string_table.h"
#include "skin/controls/graph_combo.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/progress_window.h"
#include "storyboard/dvd/dvd_output_wnd.h"
#include "storyboard/dvd/dvd_write_thread.h"
#include "storyboard/dvd/remux_graph.h"
#include "storyboard/editor/tests/storyboard_editor_fixture.h"
#include "testing/build_paths.h"
#include "testing/ui/modal_driver.h"
#include "testing/ui/real_mouse.h"

namespace {

// Counts references for the fakes the tests own on the stack of the fixture.
template <class Interface>
class FakeComObject : public Interface {
 public:
    // Release only counts and never deletes, because the fixture or the test owns the object. The
    // count starts at 1 for that owner, so Refs() == 1 means that nobody else holds a reference
    // any more, which is what TearDown and the thread tests wait for.
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override { return --m_refs; }
    ULONG Refs() const { return m_refs.load(); }

 protected:
    // Atomic because the write thread takes and gives up references while the test's thread reads
    // the count.
    std::atomic<ULONG> m_refs{1};
};

// ---- the burning engine ----

TallyraStatus EngineStatus(std::uint32_t state, std::uint32_t written, std::uint32_t total) {
    // The braces zero every field that is not set here, so a script states the state and the block
    // counts and nothing else.
    TallyraStatus status{};
    status.state = state;
    status.blocksWritten = written;
    status.blocksTotal = total;
    return status;
}

// The scripted burning engine. Calls that act on a drive (open, tray, erase, notify) go into one
// log so that tests can compare their order. Queries are answered from the public fields and leave
// no trace there. Methods not overridden keep the behaviour of the base class.
class ScriptedEngine : public FakeComObject<CTallyraUnimplemented> {
 public:
    HRESULT QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT Init() override { return initResult; }
    HRESULT GetStatus(TallyraStatus* status) override {
        // Each poll takes the next scripted status, but the last one stays and repeats. With
        // {running, finished} the polls see running, finished, finished and so on, so a polling
        // loop cannot run off the end of the script. An empty script makes the query itself fail.
        if (statuses.empty()) return E_FAIL;
        *status = statuses.front();
        if (statuses.size() > 1) statuses.pop_front();
        return S_OK;
    }
    HRESULT EnumRecorders(int* count, TallyraRecorderRecord* records) override {
        // The count goes in as the room in the caller's array and comes out as the number of
        // records written, so it is clamped before the copy.
        const int n = std::min(*count, static_cast<int>(recorders.size()));
        std::copy(recorders.begin(), recorders.begin() + n, records);
        *count = n;
        return S_OK;
    }
    HRESULT Open(std::uint32_t key) override {
        log.push_back(std::string("open ") + TallyraLetter(key));
        return openResult;
    }
    HRESULT Close(std::uint32_t) override { return S_OK; }
    HRESULT DiscInfo(std::uint32_t key, std::int32_t* values) override {
        auto found = discs.find(TallyraLetter(key));
        // A letter without an entry in discs stands for a drive with no readable disc. Otherwise
        // all nine values are copied, so the caller's array needs room for nine.
        if (found == discs.end()) return E_FAIL;
        std::copy(found->second.begin(), found->second.end(), values);
        return S_OK;
    }
    HRESULT Tray(std::uint32_t key, int open) override {
        log.push_back(std::string("tray ") + TallyraLetter(key) + " " + std::to_string(open));
        return S_OK;
    }
    HRESULT Erase(std::uint32_t key, int mode) override {
        log.push_back(std::string("erase ") + TallyraLetter(key) + " " + std::to_string(mode));
        return eraseResult;
    }
    HRESULT Notify(std::uint32_t key, int stage) override {
        log.push_back(std::string("notify ") + TallyraLetter(key) + " " + std::to_string(stage));
        return S_OK;
    }
    HRESULT SetImageProjectType(int type) override {
        // Kept apart from the log, so the log comparisons stay free of it and the disc check test
        // can read the type on its own.
        imageType = type;
        return S_OK;
    }

    static TallyraRecorderRecord Record(char letter, std::uint32_t mask, const char* vendor, const char* model) {
        TallyraRecorderRecord record{};
        // The letter goes through uint8_t so that a char is never sign-extended into the wider
        // key. A letter of 0 makes a recorder without a drive letter.
        record.key = static_cast<std::uint8_t>(letter);
        record.capabilities = mask;
        // snprintf cuts a long name to the field and still ends it with a zero.
        std::snprintf(record.vendor, sizeof(record.vendor), "%s", vendor);
        std::snprintf(record.product, sizeof(record.product), "%s", model);
        return record;
    }

    HRESULT initResult = S_OK;
    HRESULT openResult = S_OK;
    HRESULT eraseResult = S_OK;
    std::vector<TallyraRecorderRecord> recorders;
    // Keyed by drive letter. The nine values are in the order that DiscInfo hands out and the
    // fixture's Disc() fills: medium, data, closed, five zeros, layers.
    std::map<char, std::array<std::int32_t, 9>> discs;
    std::deque<TallyraStatus> statuses;
    std::vector<std::string> log;
    int imageType = 0;
};

// ---- the remultiplexing graph ----

struct GraphScript {
    // One script serves every graph that a write makes, one after the other. It outlives them, so
    // its log shows the order across graphs, and endCode and runResult apply to each graph run
    // while they are set.
    HWND window = nullptr;
    std::vector<std::string> log;
    LONG endCode = EC_COMPLETE;
    HRESULT runResult = S_OK;
};

// Unlike the other fakes this one lives on the heap: makeRemuxGraph hands it out with a count of 1
// that belongs to the caller, and the last Release deletes it.
class ScriptedGraph final : public IDShowRemuxGraph {
 public:
    ScriptedGraph(GraphScript* script, std::string part) : m_script(script), m_part(std::move(part)) {}
    virtual ~ScriptedGraph() = default;
    HRESULT QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override {
        // The new count is kept in a local because m_refs may not be read once the object has
        // deleted itself.
        const ULONG left = --m_refs;
        if (left == 0) delete this;
        return left;
    }
    HRESULT SetFile(const char*) override { return S_OK; }
    HRESULT SetNotifyWnd(HWND) override { return S_OK; }
    HRESULT SetMuxer(IBaseFilter*) override { return S_OK; }
    HRESULT SetDiscKind(LONG kind) override {
        m_script->log.push_back("kind " + std::to_string(kind));
        return S_OK;
    }
    HRESULT Run() override {
        m_script->log.push_back("run " + std::filesystem::path(m_part).filename().string());
        // A failing run is logged but queues no event and posts no message, so the page has only
        // the return value to learn of the failure from.
        if (FAILED(m_script->runResult)) return m_script->runResult;
        // The event is queued before the message is posted, so whoever handles the message finds
        // the event waiting. The message is posted, not sent, so Run returns before the page
        // reacts.
        m_events.push_back(m_script->endCode);
        ::PostMessage(m_script->window, WM_DVDOUT_GRAPHEVENT, 0, 0);
        return S_OK;
    }
    HRESULT Stop() override {
        m_script->log.push_back("stop");
        return S_OK;
    }
    HRESULT GetEvent(LONG* code, LONG_PTR*, LONG_PTR*, LONG) override {
        // An empty queue answers E_ABORT, which ends a loop that drains the events.
        if (m_events.empty()) return E_ABORT;
        *code = m_events.front();
        m_events.pop_front();
        return S_OK;
    }
    // A fixed position of 10000000 in 20000000, so every progress query reads as half done.
    HRESULT GetProgress(LONGLONG* current, LONGLONG* duration) override {
        *current = 10000000;
        *duration = 20000000;
        return S_OK;
    }

 private:
    ULONG m_refs = 1;
    GraphScript* m_script;
    std::string m_part;
    std::deque<LONG> m_events;
};

// ---- the authoring ----

// Keeps the first write inside the authoring, whatever the page asks, until
// released (or, so that no thread is left for ever, for 30 s).
class WriteHold {
 public:
    // Has to come before the call that is to be held, since Hang looks at the flag once on entry
    // and does not wait for it.
    void Arm() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_armed = true;
    }
    // On the write thread; true when the write was held.
    bool Hang() {
        // One arming holds one call: the flag is taken back at once, so a later write passes
        // straight through. The wait gives up the mutex, which lets Hanging, WaitHanging and
        // Release in while the write thread stands here.
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_armed) return false;
        m_armed = false;
        m_hanging = true;
        m_changed.notify_all();
        m_changed.wait_for(lock, std::chrono::seconds(30), [this] { return m_released; });
        // Reached on release and on the time-out alike, and true is returned in both cases.
        // Hanging() therefore turns false if somebody waited the full 30 s for the thread, which
        // the test of the hanging write relies on.
        m_hanging = false;
        return true;
    }
    // Blocks the calling thread without pumping messages, so it suits only a write that reaches
    // the hold without further help from the page. Where messages must still be handled first,
    // tests poll Hanging() inside PumpUntil instead. The 20 s are shorter than the 30 s hold, so a
    // waiter does not outlast it.
    bool WaitHanging() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_hanging; });
    }
    bool Hanging() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_hanging;
    }
    void Release() {
        std::lock_guard<std::mutex> lock(m_mutex);
        // This is a latch that is never reset. A release before the write arrives is not lost: an
        // armed Hang that comes later finds it set and goes on at once, so TearDown may release
        // whether or not anything hangs.
        m_released = true;
        m_changed.notify_all();
    }

 private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_armed = false;
    bool m_hanging = false;
    bool m_released = false;
};

// Pastes the number into the method name, so SCRIPTED_RESERVED(5) overrides Reserved5. The
// override keyword makes the compiler reject a number that the interface does not declare.
#define SCRIPTED_RESERVED(n) \
    HRESULT Reserved##n(LONG_PTR, LONG_PTR) override { return E_NOTIMPL; }

// The scripted authoring object. The page calls it on its own thread (disc kind, recorder, end of
// the session) while the writes come in on the write thread, so both log through one mutex. The
// log is therefore the true order of calls across the two threads, and most tests compare it as a
// whole or by its last line.
class ScriptedAuthor : public FakeComObject<IDVDAuthor5> {
 public:
    HRESULT QueryInterface(REFIID riid, void** out) override {
        *out = nullptr;
        // Every version of the authoring interface is answered with the same object and one more
        // reference, as COM expects of a successful query.
        if (riid == IID_IUnknown || riid == IID_IDVDAuthor || riid == IID_IDVDAuthor2 || riid == IID_IDVDAuthor3 ||
            riid == IID_IDVDAuthor4 || riid == IID_IDVDAuthor5) {
            *out = static_cast<IDVDAuthor5*>(this);
            AddRef();
            return S_OK;
        }
        // The filter is a member with a count of its own, so references to it do not show in
        // Refs() of the authoring. makeRemuxGraph checks that the page passes exactly this pointer
        // on as the muxer.
        if (riid == IID_IBaseFilter) {
            *out = &filter;
            filter.AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    HRESULT SetDiscKind(LONG kind) override {
        // Remembered so that GetDiscKind gives back what the page set.
        m_kind = kind;
        Log("disc kind " + std::to_string(kind));
        return S_OK;
    }
    HRESULT GetDiscKind(LONG* kind) override {
        *kind = m_kind;
        return S_OK;
    }
    SCRIPTED_RESERVED(5)
    HRESULT GetRecorderCount(LONG* count) override {
        *count = static_cast<LONG>(names.size());
        return S_OK;
    }
    HRESULT GetRecorderName(LONG index, char* name) override {
        // The name is cut to the fixed buffer size of the interface. An index outside the list
        // throws from at(), so a wrong index cannot pass unnoticed.
        std::snprintf(name, kDVDRecorderNameChars, "%s", names.at(static_cast<std::size_t>(index)).c_str());
        return S_OK;
    }
    SCRIPTED_RESERVED(8)
    SCRIPTED_RESERVED(9)
    SCRIPTED_RESERVED(10)
    HRESULT SetDiscKindAndCount(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT SelectRecorder(LONG index) override {
        Log("select " + std::to_string(index));
        return S_OK;
    }
    HRESULT EndSession() override {
        // Only logs. It does not wake a held write, so a page that ends the session while a write
        // hangs gets no help from the fake.
        Log("end session");
        return S_OK;
    }
    SCRIPTED_RESERVED(14)
    SCRIPTED_RESERVED(15)
    SCRIPTED_RESERVED(16)
    SCRIPTED_RESERVED(17)
    SCRIPTED_RESERVED(18)
    SCRIPTED_RESERVED(19)
    SCRIPTED_RESERVED(20)
    SCRIPTED_RESERVED(21)
    SCRIPTED_RESERVED(22)
    SCRIPTED_RESERVED(23)
    SCRIPTED_RESERVED(24)
    SCRIPTED_RESERVED(25)
    SCRIPTED_RESERVED(26)
    HRESULT BeginWrite(DWORD flags, const char* folder, IDVDAuthorCallback* callback) override {
        // Logged before the hold, so the line is already there while the write hangs.
        Log("begin " + Hex(flags) + " " + folder);
        m_menu = false;
        HoldFirstWrite();
        return Report(callback, firstResult);
    }
    // Only the extension of the theme file goes into the log, because its folder differs from
    // machine to machine; the expected line reads "begin menu 0x80 .qmt" and the work folder.
    HRESULT BeginMenuWrite(DWORD flags, LONG, LONG, const char* theme, const char* folder,
                           IDVDAuthorCallback* callback) override {
        Log("begin menu " + Hex(flags) + " " + std::filesystem::path(theme).extension().string() + " " + folder);
        // Decides what IsMenuRequested answers from here on.
        m_menu = theme != nullptr && *theme != '\0';
        HoldFirstWrite();
        return Report(callback, firstResult);
    }
    HRESULT BeginPart(LONG, LONG* value) override {
        *value = 0;
        Log("part");
        return S_OK;
    }
    HRESULT EndTitle(const DVDTitleRecord* record) override {
        // The chapter names follow the title behind bars, as in "title Brannock | Chapter 01 |
        // Chapter 02". A record without chapters leaves the bare title.
        std::string text = std::string("title ") + record->title;
        for (LONG i = 0; i < record->chapterCount; ++i) text += std::string(" | ") + record->chapters[i].name;
        Log(text);
        return S_OK;
    }
    HRESULT FinalWrite(DWORD flags, const char* label, IDVDAuthorCallback* callback) override {
        Log("final " + Hex(flags) + " " + label);
        // The result of the hold is ignored, so a held final write adds no "released" line and the
        // log is the same with and without the hold.
        finalHold.Hang();
        return Report(callback, finalResult);
    }
    HRESULT FinalWriteWithTitle(DWORD flags, const DVDTitleRecord* record, const char* label,
                                IDVDAuthorCallback* callback) override {
        Log("final title " + Hex(flags) + " " + record->title + " " + label);
        finalHold.Hang();
        return Report(callback, finalResult);
    }
    SCRIPTED_RESERVED(33)
    HRESULT SetChapterFrames(LONG count, const LONG* frames, LONG* value, LONG) override {
        // Three clips of 4 s in PAL give "chapters 0 100 200".
        std::string text = "chapters";
        for (LONG i = 0; i < count; ++i) text += " " + std::to_string(frames[i]);
        Log(text);
        *value = 0;
        return S_OK;
    }
    // S_FALSE is a success code, so a caller has to compare with S_OK; SUCCEEDED would take both
    // answers for yes.
    HRESULT IsMenuRequested() override { return m_menu ? S_OK : S_FALSE; }
    SCRIPTED_RESERVED(36)
    HRESULT SetValueA(LONG, LONG) override { return S_OK; }
    HRESULT SetValueB(LONG, LONG) override { return S_OK; }
    SCRIPTED_RESERVED(39)
    SCRIPTED_RESERVED(40)
    SCRIPTED_RESERVED(41)
    HRESULT GetRememberedValue(LONG* value) override {
        *value = 0;
        return S_OK;
    }

    std::vector<std::string> Log() {
        // Returns a copy made under the lock, since the write thread may append while the test
        // looks at the lines.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_log;
    }
    void ClearLog() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_log.clear();
    }

    struct Filter : FakeComObject<IUnknown> {
        HRESULT QueryInterface(REFIID, void** out) override {
            *out = nullptr;
            return E_NOINTERFACE;
        }
    } filter;
    // The position in this list is the index that SelectRecorder gets: E is 1 and A is 2. The
    // bracketed letter is what ties an entry to a drive; the name after it differs on purpose from
    // the engine's "Vendorname Model" for E.
    std::vector<std::string> names{"Virtual Drive", "[E:] Other Writer", "[A:] Disc Image"};
    // Both results are read on the write thread without the lock, so a test sets them before it
    // starts the write.
    HRESULT firstResult = S_OK;
    HRESULT finalResult = S_OK;
    WriteHold hold;
    // Keeps the final write the same way.
    WriteHold finalHold;

 private:
    void HoldFirstWrite() {
        // The "released" line is written only when this call was really held. It marks the point
        // in the log after which a late write went on.
        if (hold.Hang()) Log("released");
    }
    static std::string Hex(DWORD value) {
        char text[16];
        // No padding, so 0x08100000 appears in the log as "0x8100000" and zero as "0x0".
        std::snprintf(text, sizeof(text), "0x%X", static_cast<unsigned>(value));
        return text;
    }
    // The filter's threads report a status and a percent before the end.
    HRESULT Report(IDVDAuthorCallback* callback, HRESULT result) {
        // A failing write reports its status and percent as well, before the result is returned.
        // With the result this makes three notices for a write, the number that the test with the
        // held notices counts on.
        if (callback != nullptr) {
            callback->OnStatus(kDVDStatusWriting);
            callback->OnProgress(40, 0);
        }
        return result;
    }
    void Log(std::string text) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_log.push_back(std::move(text));
    }

    std::mutex m_mutex;
    std::vector<std::string> m_log;
    LONG m_kind = 0;
    bool m_menu = false;
};

// Masks of the recorders that the page is expected to offer: 0x160 here and 0x146 below, with 0x40
// and 0x100 in common. In the fixture the records whose only bit is 0x2 or 0x10 are not offered.
constexpr std::uint32_t kWriterMask = 0x20 | 0x40 | 0x100;
constexpr std::uint32_t kImageMask = 0x2 | 0x4 | 0x40 | 0x100;

// Builds the output page over the fakes and plays the parts around it. No render takes place:
// Output() runs the checks and asks for a render, WriteParts() puts the files there that a render
// would leave, and a WM_PLAYER_NOTIFY with the number of parts and 1 tells the page that the
// render ended well. From there the page writes by itself while the test pumps messages.
class DvdDiscWriteTest : public StoryboardEditorTest {
 protected:
    void SetUp() override {
        StoryboardEditorTest::SetUp();
        // Four recorders of which two qualify. The engine's order counts, since it is the order of
        // the rows in the page's list: E first, then A.
        m_engine.recorders = {ScriptedEngine::Record(0, 0x2, "Image", "Recorder"),
                              ScriptedEngine::Record('D', 0x10, "Only", "DVD-R"),
                              ScriptedEngine::Record('E', kWriterMask, "Vendorname", "Model"),
                              ScriptedEngine::Record('A', kImageMask, "Disc Image", "Writer")};
        // Beeps are counted instead of sounded. The handler is global to the process, so the
        // previous one is kept and put back in TearDown.
        m_previousBeep = SetMessageBeepHandler([this](UINT) { ++m_beeps; });
        m_work = m_folder / "work";
    }
    void TearDown() override {
        // The page goes first, while the fakes and the editor it points to still exist. Only then
        // are the holds released and the last references awaited.
        m_output.reset();
        // The environment belongs to the whole process, so a pseudo-recorder left in it would turn
        // up in later tests.
        unsetenv("CORVALA_EXTRA_RECORDERS");
        // A write thread the page left behind ends before the fakes it uses go.
        m_author.hold.Release();
        m_author.finalHold.Release();
        EXPECT_TRUE(PumpUntil([this] { return m_author.Refs() == 1; })) << "a write thread still holds the authoring";
        SetMessageBeepHandler(m_previousBeep);
        StoryboardEditorTest::TearDown();
    }

    // Project type and TV format are set before the page is created. m_realServers has to be set
    // before this call, because it decides here whether the fakes are plugged in at all. An ASSERT
    // in here leaves only this helper, not the test that called it.
    void CreateOutput(int type, int tv) {
        CreateEditor();
        m_host->GetProjectSettings()->Type = type;
        m_host->GetProjectSettings()->TVFormat = tv;
        SDVDOutputContext context;
        context.themeRoot = CORVALA_THEME_DIR;
        context.documentsFolder = (m_folder / "Documents").string();
        context.burnTempFolder = m_work.string();
        // The megabytes become bytes, so 517 gives 542113792. The field is read at each query,
        // which lets a test change the free space under a living page.
        context.freeSpace = [this](const std::string&) { return m_freeMb << 20; };
        // Over the real servers the page makes the burning engine and the
        // authoring wrapper itself.
        if (!m_realServers) {
            context.makeBurnEngine = [this](ITallyra** engine) {
                // Failing here stands for a burning engine that cannot be made; the page then has
                // to do without any recorder.
                if (!m_engineMade) return E_FAIL;
                // The reference handed out belongs to the page, as with a real COM factory;
                // without the AddRef its Release would take the fixture's own.
                m_engine.AddRef();
                *engine = &m_engine;
                return S_OK;
            };
            context.makeAuthor = [this](IDVDAuthor** author) {
                m_author.AddRef();
                *author = &m_author;
                return S_OK;
            };
        }
        context.makeRemuxGraph = [this](IUnknown* muxer, const std::string& part, HWND owner, IDShowRemuxGraph** out) {
            EXPECT_EQ(muxer, &m_author.filter);
            // The page's window has to be known to the script before the graph runs, because Run
            // posts its event message there.
            m_graphs.window = owner;
            *out = new ScriptedGraph(&m_graphs, part);
            return S_OK;
        };
        context.startRender = [this](CDVDOutputWnd& page) {
            // Stands in for the start of the render: it only notes the target path. The test
            // decides afterwards how the render ends.
            m_rendered.push_back(page.GetTargetPath());
            return m_renderStarts;
        };
        context.busyChanged = [this](bool busy) { m_busyChanges.push_back(busy); };
        m_output = std::make_unique<CDVDOutputWnd>(std::move(context));
        m_output->SetEditor(m_editor.get());
        ASSERT_TRUE(m_output->Create(nullptr, WS_POPUP | WS_VISIBLE, nullptr));
        // The theme list is not awaited by Create, so messages are pumped until it is there; a
        // test that went on sooner would work with a half-built page.
        ASSERT_TRUE(PumpUntil([this] { return m_output->GetThemeList() != nullptr; }));
        PumpPending();
    }
    void ChooseRecorder(char letter) {
        // The rows follow the order of GetRecorders(), so the index of the recorder is the row to
        // select. The selection change is then announced by hand, as a user's choice would be. A
        // letter that is not offered leaves the selection as it was.
        CGraphCombo* combo = m_output->GetCombo(CDVDOutputWnd::kDeviceComboId);
        for (int i = 0; i < static_cast<int>(m_output->GetRecorders().size()); ++i) {
            if (m_output->GetRecorders()[static_cast<std::size_t>(i)].letter == letter) combo->SetCurSel(i);
        }
        m_output->SendMessage(WM_COMMAND, MAKEWPARAM(CDVDOutputWnd::kDeviceComboId, CBN_SELCHANGE), 0);
    }
    void Output() {
        // Sent, not posted, so the checks before the render, their boxes and the call of
        // startRender are over when this returns.
        m_output->SendMessage(WM_COMMAND, MAKEWPARAM(CDVDOutputWnd::kOutputCommand, BN_CLICKED), 0);
    }
    // The rendered parts as the render session names them.
    void WriteParts(int count) {
        // Call it after Output(), which settles the target path that the part names follow: with
        // Bur100.mpg as part 0, part 2 is Bur102.mpg. Each stream is a temporary, so the file is
        // closed and complete before the next one.
        for (int i = 0; i < count; ++i) std::ofstream(m_output->PartFile(i)) << "part";
    }
    bool AnyPartLeft(int count) {
        for (int i = 0; i < count; ++i) {
            if (std::filesystem::exists(m_output->PartFile(i))) return true;
        }
        return false;
    }
    void Disc(char letter, std::int32_t media, std::int32_t data, std::int32_t closed, std::int32_t layers = 1) {
        // Puts a disc into the drive or replaces the one there. The values land at index 0, 1, 2
        // and 8 of the nine; the rest stay zero.
        m_engine.discs[letter] = {media, data, closed, 0, 0, 0, 0, 0, layers};
    }
    void AddVideos(int count, int ms) {
        for (int i = 0; i < count; ++i) {
            // No file is made at this path. Kind and duration are set directly, which is enough
            // for the length estimate and the chapter times.
            auto video = std::make_unique<CPictureClip>((m_folder / ("video" + std::to_string(i) + ".mpg")).string());
            video->kind = kKindVideoClip;
            video->duration = ms;
            Project().InsertClip(std::move(video), Project().GetClipCount());
        }
    }

    ScriptedEngine m_engine;
    // Read when the page asks for the engine, so it is set before CreateOutput.
    bool m_engineMade = true;
    bool m_realServers = false;
    ScriptedAuthor m_author;
    GraphScript m_graphs;
    std::vector<std::string> m_rendered;
    int m_renderStarts = 1;
    std::int64_t m_freeMb = 100000;
    // Each change the page reports, in order. {true, false} for a whole output shows that the page
    // stayed busy between render and write.
    std::vector<bool> m_busyChanges;
    std::unique_ptr<CDVDOutputWnd> m_output;
    std::filesystem::path m_work;
    int m_beeps = 0;
    MessageBeepHandler m_previousBeep;
};

TEST_F(DvdDiscWriteTest, QualifyingRecordersAreOfferedWithTheirNames) {
    CreateOutput(1, 1);
    const std::vector<SDVDRecorder>& recorders = m_output->GetRecorders();
    // The image recorder and a DVD-R-only drive are not offered.
    ASSERT_EQ(recorders.size(), 2u);
    EXPECT_EQ(recorders[0].letter, 'E');
    EXPECT_EQ(recorders[1].letter, 'A');
    EXPECT_EQ(m_output->GetCombo(CDVDOutputWnd::kDeviceComboId)->GetLBText(0), "E: Vendorname Model");
    EXPECT_EQ(m_output->GetCombo(CDVDOutputWnd::kDeviceComboId)->GetLBText(1), "A: Disc Image Writer");
    EXPECT_EQ(m_output->GetOutputKind(), CDVDOutputWnd::kWriteToDisc);
    // The first recorder offered is the one selected without any choice by the user.
    EXPECT_EQ(m_output->GetSelectedRecorder(), 'E');
    EXPECT_EQ(m_output->GetCreateMenu(), 1);
    ChooseRecorder('A');
    EXPECT_EQ(m_output->GetSelectedRecorder(), 'A');
}

// The recorder list opens on a user's click at its field (window-system
// input) and a click on its second row chooses that recorder; the format
// list opens the same way.
TEST_F(DvdDiscWriteTest, TheRecorderAndFormatListsOpenOnAClick) {
    CreateOutput(1, 1);
    // The clicks come as window-system input, so the page is made the active window and that is
    // let through before the first click.
    m_output->GetWidget()->activateWindow();
    PumpPending();
    CGraphCombo* devices = m_output->GetCombo(CDVDOutputWnd::kDeviceComboId);
    ASSERT_NE(devices, nullptr);
    ASSERT_TRUE(ClickWidgetCentre(*devices->GetWidget()));
    PumpPending();
    ASSERT_TRUE(devices->GetDroppedState());
    CWindow* list = devices->GetDroppedList();
    ASSERT_NE(list, nullptr);
    // Two rows: the lower quarter of the list is the second.
    ASSERT_EQ(devices->GetCount(), 2);
    // With two rows of equal height, three quarters down is the middle of the second row: in a
    // list 40 high, y = 30 lies in the row from 20 to 40.
    ASSERT_TRUE(ClickWidgetAt(*list->GetWidget(), QPoint(10, list->GetWidget()->height() * 3 / 4)));
    PumpPending();
    EXPECT_FALSE(devices->GetDroppedState());
    EXPECT_EQ(m_output->GetSelectedRecorder(), 'A');

    CGraphCombo* formats = m_output->GetCombo(CDVDOutputWnd::kVideoFormatComboId);
    ASSERT_NE(formats, nullptr);
    ASSERT_TRUE(ClickWidgetCentre(*formats->GetWidget()));
    PumpPending();
    EXPECT_TRUE(formats->GetDroppedState());
}

TEST_F(DvdDiscWriteTest, WithoutTheEngineThePageWritesToAFile) {
    // Must precede CreateOutput, which already leaves the recorder list empty.
    m_engineMade = false;
    CreateOutput(1, 1);
    EXPECT_TRUE(m_output->GetRecorders().empty());
    EXPECT_EQ(m_output->GetOutputKind(), CDVDOutputWnd::kWriteToFile);
    EXPECT_FALSE(m_output->GetButton("BurnToDisc")->IsWindowEnabled());
}

// Each row runs one disc check on the same page with a new disc, project type and answer to the
// erase question. For "DVD+RW closed, erase refused" the question is asked, the answer is no, the
// check fails with 13713, the disc is ejected and no erase is logged.
TEST_F(DvdDiscWriteTest, TheDiscIsCheckedByTypeAndMediumAndErasedWhenAgreed) {
    CreateOutput(1, 1);
    struct Case {
        const char* what;
        int type;
        std::int32_t media;
        std::int32_t data;
        std::int32_t closed;
        int answer;
        bool ready;
        UINT error;
        bool asked;
    };
    const Case cases[] = {
        {"blank DVD+R for DVD", 1, 256, 0, 0, IDYES, true, 0, false},
        {"closed DVD-R is refused", 1, 16, 1, 1, IDYES, false, 24415, false},
        {"DVD+RW with data, open, for DVD+VR", 2, 64, 1, 0, IDYES, true, 0, false},
        {"DVD+RW closed, erase refused", 2, 64, 1, 1, IDNO, false, 13713, true},
        {"DVD+RW closed, erased", 2, 64, 1, 1, IDYES, true, 0, true},
        {"CD-R for DVD", 1, 2, 0, 0, IDYES, false, 24415, false},
        {"DVD-RAM for DVD-VR", 3, 128, 0, 0, IDYES, true, 0, false},
        {"DVD-RAM for VCD", 4, 128, 0, 0, IDYES, false, 24415, false},
        {"CD-RW for SVCD", 5, 4, 0, 0, IDYES, true, 0, false},
        {"an unknown medium", 1, 8, 0, 0, IDYES, false, 24415, false},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        // Changed under the living page, so the check has to look at the project type anew each
        // time.
        m_host->GetProjectSettings()->Type = item.type;
        Disc('E', item.media, item.data, item.closed);
        m_engine.log.clear();
        // Filled anew for every row, since an erase uses up the first status. Rows without an
        // erase simply leave the script unread.
        m_engine.statuses = {EngineStatus(kTallyraRunning, 30, 60), EngineStatus(kTallyraFinished, 60, 60)};
        m_boxes.clear();
        m_boxAnswer = item.answer;
        UINT error = 0;
        EXPECT_EQ(m_output->PrepareDisc(&error), item.ready);
        // The error number is compared only for a refused disc; for a ready one the test makes no
        // claim about it.
        if (!item.ready) {
            EXPECT_EQ(error, item.error);
        }
        EXPECT_EQ(m_engine.imageType, item.type);
        EXPECT_EQ(!m_boxes.empty(), item.asked);
        if (item.asked) {
            EXPECT_EQ(m_boxes[0], LoadResString(13187));
        }
        const bool ejected = std::find(m_engine.log.begin(), m_engine.log.end(), "tray E 1") != m_engine.log.end();
        // The disc comes out in exactly the refused cases, and stays in for the write when it is
        // ready.
        EXPECT_EQ(ejected, !item.ready);
        const bool erased = std::find(m_engine.log.begin(), m_engine.log.end(), "erase E 16") != m_engine.log.end();
        EXPECT_EQ(erased, item.asked && item.answer == IDYES);
        if (erased) {
            // Here the whole log counts, not just the presence of the erase: notify 4 has to come
            // before it and notify 8 after it.
            EXPECT_EQ(m_engine.log, (std::vector<std::string>{"open E", "open E", "notify E 4", "erase E 16",
                                                              "notify E 8"}));
        }
    }

    // A recorder without a readable disc.
    m_engine.discs.clear();
    // Cleared so that the comparison below shows this check alone: without a readable disc the
    // recorder is not even opened, only its tray.
    m_engine.log.clear();
    UINT error = 0;
    EXPECT_FALSE(m_output->PrepareDisc(&error));
    EXPECT_EQ(error, 13188u);
    EXPECT_EQ(m_engine.log, (std::vector<std::string>{"tray E 1"}));

    // An erase that fails.
    m_host->GetProjectSettings()->Type = 2;
    Disc('E', 64, 1, 1);
    // A single status repeats for every poll, so the erase looks failed however often the page
    // asks.
    m_engine.statuses = {EngineStatus(kTallyraFailed, 0, 0)};
    m_boxAnswer = IDYES;
    EXPECT_FALSE(m_output->PrepareDisc(&error));
    EXPECT_EQ(error, 13711u);
    // An erase the engine reports as aborted ends too (it is neither busy,
    // done nor failed by its bits).
    m_engine.statuses = {EngineStatus(kTallyraRunning, 1, 2), EngineStatus(kTallyraAborted, 1, 2)};
    EXPECT_FALSE(m_output->PrepareDisc(&error));
    EXPECT_EQ(error, 13711u);
}

// A blank DVD+RW in a pseudo-recorder (an empty file) over the real burning
// engine and authoring: the page offers the recorder, the disc passes the
// check without an erase, and the authoring names it for the write.
TEST_F(DvdDiscWriteTest, ABlankDvdPlusRwPseudoRecorderIsReadyForTheWrite) {
    // The real servers must be registered before the page is created, because it makes them itself
    // when m_realServers is set.
    RegisterTallyraClass();
    ASSERT_GE(EnsureInprocServerRegistered(CORVALA_AUTHORING_SERVER, CLSID_DVDAuthorFilter), 0);
    const std::filesystem::path disc = m_folder / "blank.img";
    std::ofstream(disc).close();
    // Set before CreateOutput, so that the recorder is known by the time the page lists its
    // drives. TearDown takes it out again.
    setenv("CORVALA_EXTRA_RECORDERS", ("DVD+RW=" + disc.string()).c_str(), 1);
    m_realServers = true;
    CreateOutput(1, 1);
    const std::vector<SDVDRecorder>& recorders = m_output->GetRecorders();
    ASSERT_FALSE(recorders.empty());
    EXPECT_EQ(recorders[0].letter, 'Z');
    ChooseRecorder('Z');
    ASSERT_EQ(m_output->GetSelectedRecorder(), 'Z');
    UINT error = 0;
    // The text of the error is loaded only when the check fails, so the number 0 of a success is
    // never looked up.
    EXPECT_TRUE(m_output->PrepareDisc(&error)) << LoadResString(error);
    EXPECT_TRUE(m_boxes.empty());
    // After the authoring's image recorder.
    EXPECT_EQ(m_output->SetDiscKindFromType(), 1);
}

// Checks the static helpers that turn project type, medium and menu into the numbers for the
// authoring. A menu adds 0x80 to the first flags: type 3 on medium 16 gives 0x40000000 without it
// and 0x40000080 with it. The final flags do not depend on the menu.
TEST_F(DvdDiscWriteTest, FlagsKindsStatusTextsAndChapterFrames) {
    struct FlagCase {
        int type;
        std::uint32_t media;
        bool menu;
        DWORD first;
        DWORD final;
    };
    const FlagCase flags[] = {
        {3, 16, false, 0x40000000, 0x0D},      {3, 16, true, 0x40000080, 0x0D},  {1, 64, false, 2, 0x08240000},
        {1, 32, true, 0x82, 0x08240000},        {4, 4, false, 2, 0x08100000},     {1, 256, false, 0, 0x08100000},
        {5, 2, true, 0x80, 0x08100000},         {2, 128, false, 0, 0x08240000},
    };
    for (const FlagCase& item : flags) {
        // Type and medium packed into one number for the failure message, for example 3016 for
        // type 3 on medium 16.
        SCOPED_TRACE(item.type * 1000 + static_cast<int>(item.media));
        EXPECT_EQ(CDVDOutputWnd::FirstWriteFlags(item.type, item.media, item.menu), item.first);
        EXPECT_EQ(CDVDOutputWnd::FinalWriteFlags(item.type, item.media), item.final);
    }
    // Indexed by project type, with an unused 0 in front because types start at 1. Types 4 and 5
    // change places (5 and 4), which is why the VCD test below expects "disc kind 5".
    const int kinds[] = {0, 3, 1, 2, 5, 4};
    for (int type = 1; type <= 5; ++type) EXPECT_EQ(CDVDOutputWnd::DiscKindOfType(type), kinds[type]);
    const std::pair<LONG, UINT> texts[] = {{5903, 17015}, {5914, 17006}, {5915, 17007}, {5917, 17008},
                                           {5936, 17008}, {5937, 17011}, {5939, 17010}, {5940, 17009},
                                           {1234, 0}};
    // Two codes may share a text, as 5917 and 5936 do, and an unknown code such as 1234 gives 0
    // for no text.
    for (const auto& [code, text] : texts) EXPECT_EQ(CDVDOutputWnd::StatusTextOf(code), text) << code;
    // PAL 0 s and 4 s: frames 0 and 100; NTSC 4 s: 119.88 rounds to 120.
    EXPECT_EQ(CDVDOutputWnd::ChapterFrame(0, 2), 0);
    // Chapter times are in units of 100 ns, so 40000000 is 4 s.
    EXPECT_EQ(CDVDOutputWnd::ChapterFrame(40000000, 2), 100);
    EXPECT_EQ(CDVDOutputWnd::ChapterFrame(40000000, 1), 120);
}

TEST_F(DvdDiscWriteTest, AVcdCutInThreePartsRunsThreeGraphsThreeTitlesAndOneFinalWrite) {
    CreateOutput(4, 2);
    AddPictures(3, 2000);
    ChooseRecorder('A');
    Disc('A', 2, 0, 0);
    Output();
    // Output has only asked for the render so far; the write begins when the render's end is told.
    ASSERT_EQ(m_rendered.size(), 1u);
    EXPECT_EQ(m_rendered[0], (m_work / "Bur100.mpg").string());
    EXPECT_EQ(m_output->GetTargetPath(), m_rendered[0]);
    EXPECT_TRUE(m_output->IsBusy());
    // Kind and recorder reach the authoring before the render starts. The index is the authoring's
    // own: A is row 1 of the page's list but entry 2 of the authoring's names.
    EXPECT_EQ(m_author.Log(), (std::vector<std::string>{"disc kind 5", "select 2"}));
    m_author.ClearLog();

    // The render made three parts.
    WriteParts(3);
    EXPECT_EQ(std::filesystem::path(m_output->PartFile(2)).filename(), "Bur102.mpg");
    // The first number is the count of parts rendered, the second says that the render ended well.
    m_output->PostMessage(WM_PLAYER_NOTIFY, 3, 1);
    // This pump drives the rest of the output: the messages of the graphs and the notices of the
    // write thread arrive here.
    ASSERT_TRUE(PumpUntil([this] { return !m_output->IsBusy(); }));
    EXPECT_EQ(m_author.Log(), (std::vector<std::string>{
                                  "begin menu 0x80 .qmt " + m_work.string(),
                                  "part", "title Title 1",
                                  "part", "title Title 2",
                                  "part", "title Title 3",
                                  "final title 0x8100000 Brannock My CD",
                                  "end session",
                              }));
    // Each graph is stopped before the next part's graph runs, so two graphs never feed the muxer
    // at once.
    EXPECT_EQ(m_graphs.log, (std::vector<std::string>{"kind 5", "run Bur100.mpg", "stop", "kind 5", "run Bur101.mpg",
                                                      "stop", "kind 5", "run Bur102.mpg", "stop"}));
    EXPECT_EQ(m_boxes, (std::vector<std::string>{LoadResString(13714)}));
    // The status that the fake reports in each write, carried from the write thread to the page.
    EXPECT_EQ(m_output->GetLastStatus(), kDVDStatusWriting);
    EXPECT_FALSE(AnyPartLeft(3));
    EXPECT_FALSE(m_output->IsWriting());
    EXPECT_EQ(m_output->GetProgressWindow(), nullptr);
    // The program was busy from Output to the end of the write.
    EXPECT_EQ(m_busyChanges, (std::vector<bool>{true, false}));
}

// The end of a write is told in the program's message box, which a mouse
// click on OK closes: the progress window (which holds the mouse) is gone
// by the time the box shows, also when the write's last notices (its
// status, its percent, its result) wait together, so that the result
// comes while the bar draws the percent and lets messages through.
TEST_F(DvdDiscWriteTest, TheEndOfTheWriteIsToldInABoxThatTakesAClickOnOk) {
    for (const bool together : {false, true}) {
        SCOPED_TRACE(together ? "the last notices waiting together" : "the notices one by one");
        CreateOutput(4, 2);
        AddPictures(3, 2000);
        ChooseRecorder('A');
        Disc('A', 2, 0, 0);
        Output();
        ASSERT_EQ(m_rendered.size(), 1u);
        // The second pass counts its own render, so the path noted in this one must go.
        m_rendered.clear();
        WriteParts(3);
        // Armed before the render's end is told, since the write thread may reach the final write
        // as soon as messages are pumped.
        if (together) m_author.finalHold.Arm();

        // The fixture's recording handler is taken out so that a real box shows and can be
        // clicked; it is kept to be put back after the write.
        const MessageBoxHandler recording = SetMessageBoxHandler(nullptr);
        InstallStandardDialogs();
        std::string told;
        bool progressGone = false;
        bool closedByClick = false;
        ModalDriver<QMessageBox> driver([&](QMessageBox& box) {
            told = box.text().toStdString();
            // Looked at while the box is open, because afterwards the progress window would be
            // gone in any case.
            progressGone = m_output->GetProgressWindow() == nullptr && !CProgressWindow::Exists();
            for (QAbstractButton* button : box.buttons()) {
                if (box.standardButton(button) == QMessageBox::Ok) ClickWidgetCentre(*button);
            }
            closedByClick = !box.isVisible();
            // If the click did not reach the button, the box is closed this way, so the test fails
            // at closedByClick instead of waiting in the modal loop.
            if (!closedByClick) box.reject();
        });
        m_output->PostMessage(WM_PLAYER_NOTIFY, 3, 1);
        if (together) {
            // The final write waits in the authoring; let go, its notices
            // (status, percent, result) are held as they come. Then the
            // percent is drawn from a timer's turn with the result already
            // waiting, as the page's own timers draw the bar: the bar lets
            // the result through inside its call.
            ASSERT_TRUE(PumpUntil([this] { return m_author.finalHold.Hanging(); }));
            std::vector<MSG> held;
            const HWND page = m_output->GetSafeHwnd();
            const int filter = InstallMessageFilter([&held, page](const MSG& message) {
                // Only the write notices of this page are held back; everything else passes, or
                // the page would stand still. Returning true keeps the message from being
                // delivered.
                if (message.hwnd != page || message.message != WM_DVDOUT_NOTIFY) return false;
                held.push_back(message);
                return true;
            });
            m_author.finalHold.Release();
            // The result has wParam 3 and comes last, so once it is held the other two are held as
            // well.
            const bool resultHeld = PumpUntil([&held] { return !held.empty() && held.back().wParam == 3; });
            RemoveMessageFilter(filter);
            ASSERT_TRUE(resultHeld);
            ASSERT_EQ(held.size(), 3u);
            // The status goes first and directly, which keeps the order in which the write thread
            // sent the three.
            m_output->SendMessage(held[0].message, held[0].wParam, held[0].lParam);
            // The two messages are captured as copies: held ends with this block, while the timer
            // fires later, in the pump below.
            QTimer::singleShot(0, [this, percent = held[1], result = held[2]] {
                // Posted before the percent is sent, so the result already waits in the queue when
                // drawing the bar lets messages through. The other way round the two would be
                // handled one by one, as in the first pass.
                m_output->PostMessage(result.message, result.wParam, result.lParam);
                m_output->SendMessage(percent.message, percent.wParam, percent.lParam);
            });
        }
        const bool ended = PumpUntil([this] { return !m_output->IsBusy(); });
        // Put back before the checks below, so a failing ASSERT there does not leave the real
        // boxes installed.
        SetMessageBoxHandler(recording);
        ASSERT_TRUE(ended);
        ASSERT_TRUE(driver.Acted());
        EXPECT_EQ(told, LoadResString(13714));
        EXPECT_TRUE(progressGone);
        EXPECT_TRUE(closedByClick);
        EXPECT_FALSE(m_output->IsWriting());
        // The next pass builds its own page, so this one goes while its editor is still there.
        m_output.reset();
    }
}

TEST_F(DvdDiscWriteTest, ADvdGetsItsChapterFramesAndTheMenuTitleWithChapterNames) {
    CreateOutput(1, 2);
    AddVideos(3, 4000);
    Disc('E', 256, 0, 0);
    Output();
    ASSERT_EQ(m_rendered.size(), 1u);
    // Type 1 maps to disc kind 3, and E is entry 1 of the authoring's names.
    EXPECT_EQ(m_author.Log(), (std::vector<std::string>{"disc kind 3", "select 1"}));
    m_author.ClearLog();
    WriteParts(1);
    m_output->PostMessage(WM_PLAYER_NOTIFY, 1, 1);
    ASSERT_TRUE(PumpUntil([this] { return !m_output->IsBusy(); }));
    // Three clips of 4 s start at 0, 4 and 8 s, which at 25 frames a second are frames 0, 100 and
    // 200. The title goes to the authoring twice, once with its chapters and once in the final
    // write, where "My CD" is the label.
    EXPECT_EQ(m_author.Log(), (std::vector<std::string>{
                                  "begin menu 0x80 .qmt " + m_work.string(),
                                  "chapters 0 100 200",
                                  "title Brannock | Chapter 01 | Chapter 02 | Chapter 03",
                                  "final title 0x8100000 Brannock My CD",
                                  "end session",
                              }));
    EXPECT_EQ(m_output->GetChapterCount(), 3);
    EXPECT_EQ(m_boxes, (std::vector<std::string>{LoadResString(13714)}));

    // Without the menu the write begins plainly and the title has no chapters.
    m_output->SendMessage(WM_COMMAND, MAKEWPARAM(CDVDOutputWnd::kCreateMenuCommand, BN_CLICKED), 0);
    ASSERT_EQ(m_output->GetCreateMenu(), 0);
    m_author.ClearLog();
    m_boxes.clear();
    Output();
    WriteParts(1);
    m_output->PostMessage(WM_PLAYER_NOTIFY, 1, 1);
    ASSERT_TRUE(PumpUntil([this] { return !m_output->IsBusy(); }));
    const std::vector<std::string> log = m_author.Log();
    ASSERT_GE(log.size(), 6u);
    EXPECT_EQ(log[2], "begin 0x0 " + m_work.string());
    EXPECT_EQ(log[4], "title Brannock");
    // Without a menu the plain final write is used, which carries the label but no title record.
    EXPECT_EQ(log[5], "final 0x8100000 My CD");
}

TEST_F(DvdDiscWriteTest, FailuresEndTheWriteWithTheFailureAndNoPartLeft) {
    CreateOutput(4, 1);
    AddPictures(2, 2000);
    ChooseRecorder('A');
    Disc('A', 2, 0, 0);
    struct Case {
        const char* what;
        HRESULT first;
        HRESULT final;
        LONG graphEnd;
        HRESULT run;
    };
    const Case cases[] = {
        {"the first write fails", E_FAIL, S_OK, EC_COMPLETE, S_OK},
        {"a part cannot be read", S_OK, S_OK, EC_ERRORABORT, S_OK},
        {"a graph does not run", S_OK, S_OK, EC_COMPLETE, E_FAIL},
        {"the final write fails", S_OK, E_FAIL, EC_COMPLETE, S_OK},
    };
    // All cases run on one page, so each failure must also leave it able to start the next output.
    // The part that cannot be read fails through a graph event, the graph that does not run
    // through its return value, and the two writes through the result of the write thread.
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        // Set before Output, because the write thread reads them without a lock.
        m_author.firstResult = item.first;
        m_author.finalResult = item.final;
        m_graphs.endCode = item.graphEnd;
        m_graphs.runResult = item.run;
        m_author.ClearLog();
        m_boxes.clear();
        Output();
        WriteParts(2);
        m_output->PostMessage(WM_PLAYER_NOTIFY, 2, 1);
        ASSERT_TRUE(PumpUntil([this] { return !m_output->IsBusy(); }));
        EXPECT_EQ(m_boxes, (std::vector<std::string>{LoadResString(13711)}));
        EXPECT_FALSE(AnyPartLeft(2));
        const std::vector<std::string> log = m_author.Log();
        ASSERT_FALSE(log.empty());
        // The session is ended last in every case, even when the first write never succeeded.
        EXPECT_EQ(log.back(), "end session");
    }
}

TEST_F(DvdDiscWriteTest, OutputRefusesBeforeRendering) {
    CreateOutput(1, 1);
    // No disc in E: 13188, and the disc ejected.
    Output();
    EXPECT_EQ(m_boxes, (std::vector<std::string>{LoadResString(13188)}));
    EXPECT_TRUE(m_rendered.empty());
    EXPECT_FALSE(m_output->IsBusy());

    // The authoring lists no recorder E: 13712.
    Disc('E', 256, 0, 0);
    // Changed on the living page, so the entry for the recorder has to be looked up at each
    // Output.
    m_author.names = {"Virtual Drive", "[A:] Disc Image"};
    m_boxes.clear();
    Output();
    EXPECT_EQ(m_boxes, (std::vector<std::string>{LoadResString(13712)}));
    EXPECT_TRUE(m_rendered.empty());
    EXPECT_FALSE(m_output->IsBusy());

    // 4,400 MB on a single-layer DVD is too long; on two layers it is not.
    AddVideos(1, static_cast<int>(4400.0 * 1024 / 470 * 1000) + 2000);
    // At 470 KB a second 4,400 MB last 9586382 ms; with the 2 s on top the clip is 9588382 ms
    // long, just over the limit.
    m_boxes.clear();
    Output();
    // The authoring still lists no recorder E here, yet the length is what is told: it is checked
    // before the recorder is looked up.
    EXPECT_EQ(m_boxes, (std::vector<std::string>{LoadResString(13206)}));
    EXPECT_FALSE(m_output->IsBusy());
    Disc('E', 256, 0, 0, 2);
    m_author.names = {"[E:] Vendorname Model"};
    m_boxes.clear();
    Output();
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(m_rendered.size(), 1u);
}

// The project lasts 1920 s. As 516 MB free are refused and 517 are enough, the estimate with 200
// MB taken off lies between 316 and 317 MB.
TEST_F(DvdDiscWriteTest, TheWorkFilesNeedTheEstimateAnd200MegabytesMore) {
    CreateOutput(4, 1);
    ChooseRecorder('A');
    Disc('A', 2, 0, 0);
    AddPictures(1, 1920 * 1000);
    m_freeMb = 516;
    Output();
    EXPECT_EQ(m_boxes, (std::vector<std::string>{LoadResString(12779)}));
    EXPECT_FALSE(m_output->IsBusy());
    EXPECT_TRUE(m_rendered.empty());
    // One megabyte more on the same page is enough, so the free space is asked for again at each
    // Output.
    m_freeMb = 517;
    m_boxes.clear();
    Output();
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(m_rendered.size(), 1u);
}

TEST_F(DvdDiscWriteTest, CancelStopsARenderAndClosesAtItsEndButNotAWrite) {
    CreateOutput(4, 1);
    AddPictures(2, 2000);
    ChooseRecorder('A');
    Disc('A', 2, 0, 0);
    Output();
    ASSERT_TRUE(m_output->IsRendering());
    // Declining the question changes nothing.
    m_boxAnswer = IDNO;
    m_host->log.clear();
    m_output->SendMessage(WM_COMMAND, MAKEWPARAM(CDVDOutputWnd::kCancelCommand, BN_CLICKED), 0);
    EXPECT_EQ(m_boxes, (std::vector<std::string>{LoadResString(11001)}));
    EXPECT_TRUE(m_host->log.empty());
    // Yes: the pages close only when the render has ended.
    m_boxAnswer = IDYES;
    m_boxes.clear();
    m_output->SendMessage(WM_COMMAND, MAKEWPARAM(CDVDOutputWnd::kCancelCommand, BN_CLICKED), 0);
    // The answer was yes, but the render is still running and nothing may be closed under it.
    EXPECT_TRUE(m_host->log.empty());
    WriteParts(2);
    // The 2 in second place reports a render that was stopped, where 1 would start the write. It
    // is sent, so the page has dealt with it when the checks follow.
    m_output->SendMessage(WM_PLAYER_NOTIFY, 2, 2);
    EXPECT_EQ(m_boxes, (std::vector<std::string>{LoadResString(11001), LoadResString(13168)}));
    // The host here only logs these calls, so the same page is still there for the second half of
    // the test.
    EXPECT_EQ(m_host->log, (std::vector<std::string>{"close", "clear", "end"}));
    EXPECT_FALSE(AnyPartLeft(2));
    EXPECT_FALSE(m_output->IsBusy());

    // During the write Cancel only beeps.
    m_boxes.clear();
    m_host->log.clear();
    Output();
    WriteParts(2);
    // Sent, and no messages are pumped before Cancel, so the end of the write cannot reach the
    // page in between and IsWriting() holds for the click.
    m_output->SendMessage(WM_PLAYER_NOTIFY, 2, 1);
    ASSERT_TRUE(m_output->IsWriting());
    m_output->SendMessage(WM_COMMAND, MAKEWPARAM(CDVDOutputWnd::kCancelCommand, BN_CLICKED), 0);
    EXPECT_EQ(m_beeps, 1);
    EXPECT_TRUE(m_host->log.empty());
    ASSERT_TRUE(PumpUntil([this] { return !m_output->IsBusy(); }));
    EXPECT_EQ(m_boxes, (std::vector<std::string>{LoadResString(13714)}));
}

TEST_F(DvdDiscWriteTest, APageClosedDuringTheWriteEndsTheSessionAndJoinsItsThread) {
    CreateOutput(4, 1);
    AddPictures(1, 2000);
    ChooseRecorder('A');
    Disc('A', 2, 0, 0);
    Output();
    WriteParts(1);
    m_output->SendMessage(WM_PLAYER_NOTIFY, 1, 1);
    ASSERT_TRUE(m_output->IsWriting());
    m_output.reset();
    // Closing the page has to take back the busy state itself, since no end of a write will be
    // handled any more.
    EXPECT_EQ(m_busyChanges, (std::vector<bool>{true, false}));
    // The thread has come back (its begin is logged) and the session ended after it.
    ASSERT_TRUE(PumpUntil([this] { return m_author.Refs() == 1; }));
    const std::vector<std::string> log = m_author.Log();
    // Searched by its beginning, because the line goes on with flags, theme and the work folder.
    const auto begin = std::find_if(log.begin(), log.end(), [](const std::string& line) {
        return line.rfind("begin menu", 0) == 0;
    });
    ASSERT_NE(begin, log.end());
    EXPECT_EQ(log.back(), "end session");
    EXPECT_FALSE(std::filesystem::exists(m_work / "Bur100.mpg"));
}

TEST_F(DvdDiscWriteTest, APageClosedWhileAWriteHangsGoesAtOnceAndTheThreadEndsOnItsOwnState) {
    CreateOutput(4, 1);
    AddPictures(1, 2000);
    ChooseRecorder('A');
    Disc('A', 2, 0, 0);
    // Only the first write is armed, so the thread stops inside BeginMenuWrite, after its "begin"
    // line.
    m_author.hold.Arm();
    Output();
    WriteParts(1);
    m_output->SendMessage(WM_PLAYER_NOTIFY, 1, 1);
    ASSERT_TRUE(m_output->IsWriting());
    ASSERT_TRUE(m_author.hold.WaitHanging());
    // The page goes while the write still hangs: it asked the authoring to
    // end and did not wait for the thread.
    m_output.reset();
    // Had the page waited for the thread to come back, the hold would have run out first and this
    // would be false.
    EXPECT_TRUE(m_author.hold.Hanging());
    EXPECT_EQ(m_busyChanges, (std::vector<bool>{true, false}));
    EXPECT_FALSE(std::filesystem::exists(m_work / "Bur100.mpg"));
    // This line comes from the page, logged while the write has not yet returned.
    EXPECT_EQ(m_author.Log().back(), "end session");

    // Released, the thread ends on what it owns: its notice goes to a window
    // that is gone, and it ends the session the late write opened.
    m_author.hold.Release();
    ASSERT_TRUE(PumpUntil([this] { return m_author.Refs() == 1; }));
    PumpPending();
    const std::vector<std::string> log = m_author.Log();
    // The search for the end of the session starts at "released", so the earlier one by the page
    // does not count. The one found there can only come after the late write.
    const auto released = std::find(log.begin(), log.end(), "released");
    ASSERT_NE(released, log.end());
    EXPECT_NE(std::find(released, log.end(), "end session"), log.end());
    EXPECT_EQ(log.back(), "end session");
}

// A window that keeps the write notices it gets.
class WriteNoticeWindow : public CWindow {
 public:
    std::vector<LPARAM> results;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // Keeps the lParam of the result notice (wParam 3) and leaves out status and percent. The
        // message still goes on to the base class.
        if (message == WM_DVDOUT_NOTIFY && wParam == 3) results.push_back(lParam);
        return CWindow::WindowProc(message, wParam, lParam);
    }
};

// The thread's last act is to give up the authoring, so once the test
// holds the only reference the thread has told its window or never will.
TEST(DvdWriteThread, AThreadJoinedOrLetGoTellsItsWindowOnlyWhileItsOwnerWaits) {
    for (const bool letGo : {false, true}) {
        SCOPED_TRACE(letGo ? "let go" : "joined");
        WriteNoticeWindow window;
        ASSERT_TRUE(window.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
        ScriptedAuthor author;
        WriteHold hold;
        hold.Arm();
        {
            CDvdWriteThread thread;
            // The CComPtr adds a reference, so Refs() stays above 1 until the thread has given it
            // up.
            thread.Start(CComPtr<IDVDAuthor>(&author),
                         [&hold] {
                             hold.Hang();
                             // An arbitrary value that comes back as the lParam of the notice,
                             // which proves that the window got this function's result.
                             return static_cast<HRESULT>(0x12345);
                         },
                         window.GetSafeHwnd());
            // Makes sure that the function is running before the owner joins or leaves; otherwise
            // both cases would depend on how soon the thread starts.
            ASSERT_TRUE(hold.WaitHanging());
            if (letGo) {
                // The owner gives up waiting and goes; its window stays.
                EXPECT_FALSE(thread.Join(std::chrono::milliseconds(0)));
                hold.Release();
            } else {
                // Released before the join, which would otherwise sit out the hold.
                hold.Release();
                EXPECT_TRUE(thread.Join(std::chrono::seconds(30)));
            }
        }
        ASSERT_TRUE(PumpUntil([&] { return author.Refs() == 1; }));
        // A notice posted before the thread gave up the authoring may still be queued, so the
        // queue is emptied before the results are compared.
        PumpPending();
        // The window is alive in both cases, so an empty list means that no result was told, not
        // that it was sent to a window already gone.
        EXPECT_EQ(window.results, letGo ? std::vector<LPARAM>{} : std::vector<LPARAM>{0x12345});
        window.DestroyWindow();
    }
}

}  // namespace
