// The authoring wrapper over a recording filter: its interfaces and the
// filter's IBaseFilter handed on, each forwarded operation reaching the
// filter slot it belongs to with its arguments, its own operations (kind
// and count, the menu flag, the frame decoder added to the menu write,
// the remembered value), and every operation answering E_NOINTERFACE
// without a filter.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "idl/dvd_author.h"
#include "platform/com/activation.h"
#include "platform/com/com_ptr.h"
#include "platform/graph/graph_interfaces.h"
#include "storyboard/dvd/dvd_author_wrapper.h"
#include "testing/build_paths.h"

namespace {

// One call as the fake filter saw it. The arguments are all widened to LONG_PTR so that numbers
// and pointers sit in one vector and a whole call can be compared with a single equality check.
struct FilterCall {
    int slot = 0;
    std::vector<LONG_PTR> args;
};

// The number is pasted into the method name and also recorded as the slot, so RESERVED_SLOT(7)
// overrides Reserved7 and records slot 7 with its two arguments. The override keyword makes the
// build fail if the interface has no such method.
#define RESERVED_SLOT(n)                                                                                 \
    HRESULT Reserved##n(LONG_PTR a, LONG_PTR b) override { return Record(n, {a, b}); }

// Records each call by the slot it came in through; answers kSlotResult + slot.
class RecordingAuthorFilter final : public IDVDAuthorFilter4 {
 public:
    // With false the filter denies its level 2, 3 and 4 interfaces, which lets a test stand in a
    // filter that knows only the base operations.
    explicit RecordingAuthorFilter(bool answersLevels) : m_answersLevels(answersLevels) {}

    // Every accepted id yields the same pointer with one reference added, and a refused id leaves
    // the output null. Levels 2 to 4 are accepted only when the constructor's flag allows them.
    HRESULT QueryInterface(REFIID riid, void** object) override {
        *object = nullptr;
        const bool level = riid == IID_IDVDAuthorFilter2 || riid == IID_IDVDAuthorFilter3 ||
                           riid == IID_IDVDAuthorFilter4;
        if (riid == IID_IUnknown || riid == IID_IDVDAuthorFilter || riid == IID_IBaseFilter ||
            (level && m_answersLevels)) {
            *object = static_cast<IDVDAuthorFilter4*>(this);
            // Counted so that a test can tell a request passed on to the filter from one the
            // wrapper answered by itself.
            if (riid == IID_IBaseFilter) ++baseFilterAsks;
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    // The counters only count and never delete, because the tests keep the filter on the stack. An
    // unbalanced reference therefore shows up as a wrong number in refs, not as a crash.
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }

    HRESULT SetDiscKind(LONG kind) override { return Record(3, {kind}); }
    HRESULT GetDiscKind(LONG* kind) override { return Record(4, {reinterpret_cast<LONG_PTR>(kind)}); }
    // Fills the output before recording and still answers 0x105, a success code. A count of 0 thus
    // reaches the wrapper as a successful call, and any failure that follows is the wrapper's own
    // decision.
    HRESULT GetRecorderCount(LONG* count) override {
        if (count) *count = recorderCount;
        return Record(5, {reinterpret_cast<LONG_PTR>(count)});
    }
    HRESULT GetRecorderName(LONG index, char* name) override {
        return Record(6, {index, reinterpret_cast<LONG_PTR>(name)});
    }
    RESERVED_SLOT(7)
    RESERVED_SLOT(8)
    HRESULT SelectRecorder(LONG index) override { return Record(9, {index}); }
    HRESULT EndSession() override { return Record(10, {}); }
    RESERVED_SLOT(11)
    RESERVED_SLOT(12)
    RESERVED_SLOT(13)
    RESERVED_SLOT(14)
    RESERVED_SLOT(15)
    HRESULT BeginWrite(DWORD flags, const char* folder, IDVDAuthorCallback* callback) override {
        return Record(16, {flags, reinterpret_cast<LONG_PTR>(folder), reinterpret_cast<LONG_PTR>(callback)});
    }
    HRESULT BeginPart(LONG reserved, LONG* value) override {
        return Record(17, {reserved, reinterpret_cast<LONG_PTR>(value)});
    }
    HRESULT EndTitle(const DVDTitleRecord* record) override {
        return Record(18, {reinterpret_cast<LONG_PTR>(record)});
    }
    HRESULT FinalWrite(DWORD flags, const char* label, IDVDAuthorCallback* callback) override {
        return Record(19, {flags, reinterpret_cast<LONG_PTR>(label), reinterpret_cast<LONG_PTR>(callback)});
    }
    RESERVED_SLOT(20)
    RESERVED_SLOT(21)
    RESERVED_SLOT(22)
    RESERVED_SLOT(23)
    RESERVED_SLOT(24)
    RESERVED_SLOT(25)
    RESERVED_SLOT(26)
    RESERVED_SLOT(27)
    RESERVED_SLOT(28)
    RESERVED_SLOT(29)
    RESERVED_SLOT(30)
    HRESULT BeginMenuWrite(DWORD flags, LONG r1, LONG r2, const char* theme, IFrameDecoder* decoder,
                           const char* folder, IDVDAuthorCallback* callback) override {
        // The decoder is recorded fifth, between the theme and the folder. The wrapper's own
        // BeginMenuWrite has no such parameter, so this is where the decoder it was created with
        // becomes visible.
        return Record(31, {flags, r1, r2, reinterpret_cast<LONG_PTR>(theme), reinterpret_cast<LONG_PTR>(decoder),
                           reinterpret_cast<LONG_PTR>(folder), reinterpret_cast<LONG_PTR>(callback)});
    }
    HRESULT FinalWriteWithTitle(DWORD flags, const DVDTitleRecord* record, const char* label,
                                IDVDAuthorCallback* callback) override {
        return Record(32, {flags, reinterpret_cast<LONG_PTR>(record), reinterpret_cast<LONG_PTR>(label),
                           reinterpret_cast<LONG_PTR>(callback)});
    }
    HRESULT SetChapterFrames(LONG count, const LONG* frames, LONG* value, LONG reserved) override {
        return Record(33, {count, reinterpret_cast<LONG_PTR>(frames), reinterpret_cast<LONG_PTR>(value), reserved});
    }
    RESERVED_SLOT(34)
    RESERVED_SLOT(35)
    RESERVED_SLOT(36)
    RESERVED_SLOT(37)
    HRESULT SetValueA(LONG id, LONG value) override { return Record(38, {id, value}); }
    HRESULT SetValueB(LONG id, LONG value) override { return Record(39, {id, value}); }
    RESERVED_SLOT(40)
    RESERVED_SLOT(41)
    RESERVED_SLOT(42)

    static constexpr HRESULT kSlotResult = 0x100;
    // Grows over a whole test unless the test clears it, so an index into it counts from the start
    // of the test or the last clear.
    std::vector<FilterCall> calls;
    // Starts at 1 for the test's own hold; a value of 1 after the wrapper is gone means each
    // reference it took was given back.
    ULONG refs = 1;
    int baseFilterAsks = 0;
    LONG recorderCount = 2;

 private:
    // Slot 9 answers 0x109: not negative, so it counts as success, yet different from S_OK and
    // from every other slot. A caller that gets this value back knows which slot answered and that
    // the result was passed through unchanged.
    HRESULT Record(int slot, std::vector<LONG_PTR> args) {
        calls.push_back({slot, std::move(args)});
        return kSlotResult + slot;
    }

    bool m_answersLevels;
};

#undef RESERVED_SLOT

// A frame decoder that is only passed along.
class InertFrameDecoder final : public IFrameDecoder {
 public:
    // Answers no interface at all, not even IUnknown, so it serves only where the pointer is
    // handed on as it is.
    HRESULT QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT Open(const char*) override { return E_NOTIMPL; }
    HRESULT GetFrameCount(LONG*) override { return E_NOTIMPL; }
    HRESULT GetFrameSize(LONG*, LONG*) override { return E_NOTIMPL; }
    HRESULT GetFrame(LONG, LONG, LONG, BYTE*, LONG) override { return E_NOTIMPL; }
    HRESULT Close() override { return E_NOTIMPL; }
    ULONG refs = 1;
};

// Builds a wrapper over the given filter and decoder, either of which may be null, and returns it
// as its level 5 interface. The checks are EXPECT because gtest's ASSERT macros need a function
// returning void.
CComPtr<IDVDAuthor5> MakeWrapper(IDVDAuthorFilter* filter, IFrameDecoder* decoder) {
    IDVDAuthor* raw = nullptr;
    EXPECT_EQ(CreateDVDAuthorWrapperOver(filter, decoder, &raw), S_OK);
    CComPtr<IDVDAuthor> level1;
    // Attach takes over the reference the factory returned without adding another. The query below
    // adds one for level5, so the object outlives level1 at the end of the function.
    level1.Attach(raw);
    CComPtr<IDVDAuthor5> level5;
    EXPECT_EQ(level1->QueryInterface(IID_IDVDAuthor5, reinterpret_cast<void**>(&level5)), S_OK);
    return level5;
}

// One forwarded operation: the wrapper's op, the filter slot it must reach
// and the arguments the filter must see.
struct ForwardCase {
    // The wrapper's operation number. It labels failure messages and, for the reserved operations,
    // also yields the argument values.
    int op;
    // Numbered separately from op: operation 6 lands in slot 5 and operation 29 in slot 17, while
    // 3, 4 and 32 happen to have the same number on both sides.
    int slot;
    std::function<HRESULT(IDVDAuthor5*)> call;
    std::vector<LONG_PTR> args;
};

// The outputs and inputs below have static storage because the table stores their addresses as
// expected arguments while the lambdas, which capture nothing, pass the same objects later.
LONG g_longOut = 0;
char g_nameOut[kDVDRecorderNameChars] = {};
const DVDTitleRecord g_record{};
const LONG g_frames[3] = {0, 100, 250};
const char g_folder[] = "/tmp/work";
const char g_label[] = "My CD";

// Builds the table shared by the tests with and without a filter. BeginWrite, BeginMenuWrite and
// SetDiscKindAndCount are not in it, since they do more than forward; the tests call them
// separately.
std::vector<ForwardCase> ForwardCases() {
    // Converts a pointer the same way the fake filter does when recording, so both sides compare
    // as equal numbers.
    const auto p = [](const void* pointer) { return reinterpret_cast<LONG_PTR>(pointer); };
    std::vector<ForwardCase> cases = {
        {3, 3, [](IDVDAuthor5* a) { return a->SetDiscKind(5); }, {5}},
        {4, 4, [](IDVDAuthor5* a) { return a->GetDiscKind(&g_longOut); }, {p(&g_longOut)}},
        {6, 5, [](IDVDAuthor5* a) { return a->GetRecorderCount(&g_longOut); }, {p(&g_longOut)}},
        {7, 6, [](IDVDAuthor5* a) { return a->GetRecorderName(1, g_nameOut); }, {1, p(g_nameOut)}},
        {12, 9, [](IDVDAuthor5* a) { return a->SelectRecorder(2); }, {2}},
        {13, 10, [](IDVDAuthor5* a) { return a->EndSession(); }, {}},
        {29, 17, [](IDVDAuthor5* a) { return a->BeginPart(0, &g_longOut); }, {0, p(&g_longOut)}},
        {30, 18, [](IDVDAuthor5* a) { return a->EndTitle(&g_record); }, {p(&g_record)}},
        {31, 19, [](IDVDAuthor5* a) { return a->FinalWrite(0x08100000u, g_label, nullptr); },
         {0x08100000, p(g_label), 0}},
        {32, 32, [](IDVDAuthor5* a) { return a->FinalWriteWithTitle(0x08240000u, &g_record, g_label, nullptr); },
         {0x08240000, p(&g_record), p(g_label), 0}},
        {34, 33, [](IDVDAuthor5* a) { return a->SetChapterFrames(3, g_frames, &g_longOut, 0); },
         {3, p(g_frames), p(&g_longOut), 0}},
        {37, 38, [](IDVDAuthor5* a) { return a->SetValueA(1, 77); }, {1, 77}},
        {38, 39, [](IDVDAuthor5* a) { return a->SetValueB(2, 88); }, {2, 88}},
    };
    // The reserved operations: wrapper op to filter slot.
    const std::vector<std::pair<int, int>> reserved = {
        {5, 24},  {8, 7},   {9, 8},   {10, 21}, {14, 11}, {15, 12}, {16, 13}, {17, 14}, {18, 15}, {19, 22},
        {20, 23}, {21, 25}, {22, 26}, {23, 27}, {24, 28}, {25, 29}, {26, 30}, {33, 20}, {36, 37}, {39, 40},
        {40, 41}, {41, 42}};
    for (const auto& [op, slot] : reserved) {
        // Each operation gets its own pair, for example 50 and 51 for operation 5 and 80 and 81
        // for operation 8. Swapped arguments or a neighbour's call would therefore fail the
        // comparison.
        const LONG_PTR a = op * 10;
        const LONG_PTR b = op * 10 + 1;
        std::function<HRESULT(IDVDAuthor5*)> call;
        // A method name cannot be formed from a number at run time, so each operation is spelled
        // out. There is no default: a pair added to the list above without a case here leaves call
        // empty, and invoking an empty std::function throws std::bad_function_call.
        switch (op) {
            // The captures are by value because a and b end with each loop pass, while the stored
            // function runs only after the table has been returned.
            case 5: call = [=](IDVDAuthor5* w) { return w->Reserved5(a, b); }; break;
            case 8: call = [=](IDVDAuthor5* w) { return w->Reserved8(a, b); }; break;
            case 9: call = [=](IDVDAuthor5* w) { return w->Reserved9(a, b); }; break;
            case 10: call = [=](IDVDAuthor5* w) { return w->Reserved10(a, b); }; break;
            case 14: call = [=](IDVDAuthor5* w) { return w->Reserved14(a, b); }; break;
            case 15: call = [=](IDVDAuthor5* w) { return w->Reserved15(a, b); }; break;
            case 16: call = [=](IDVDAuthor5* w) { return w->Reserved16(a, b); }; break;
            case 17: call = [=](IDVDAuthor5* w) { return w->Reserved17(a, b); }; break;
            case 18: call = [=](IDVDAuthor5* w) { return w->Reserved18(a, b); }; break;
            case 19: call = [=](IDVDAuthor5* w) { return w->Reserved19(a, b); }; break;
            case 20: call = [=](IDVDAuthor5* w) { return w->Reserved20(a, b); }; break;
            case 21: call = [=](IDVDAuthor5* w) { return w->Reserved21(a, b); }; break;
            case 22: call = [=](IDVDAuthor5* w) { return w->Reserved22(a, b); }; break;
            case 23: call = [=](IDVDAuthor5* w) { return w->Reserved23(a, b); }; break;
            case 24: call = [=](IDVDAuthor5* w) { return w->Reserved24(a, b); }; break;
            case 25: call = [=](IDVDAuthor5* w) { return w->Reserved25(a, b); }; break;
            case 26: call = [=](IDVDAuthor5* w) { return w->Reserved26(a, b); }; break;
            case 33: call = [=](IDVDAuthor5* w) { return w->Reserved33(a, b); }; break;
            case 36: call = [=](IDVDAuthor5* w) { return w->Reserved36(a, b); }; break;
            case 39: call = [=](IDVDAuthor5* w) { return w->Reserved39(a, b); }; break;
            case 40: call = [=](IDVDAuthor5* w) { return w->Reserved40(a, b); }; break;
            case 41: call = [=](IDVDAuthor5* w) { return w->Reserved41(a, b); }; break;
        }
        cases.push_back({op, slot, call, {a, b}});
    }
    return cases;
}

// The wrapper lives in an inner block so that it is released before the filter's reference count
// is checked.
TEST(DvdAuthorWrapperTest, EachForwardedOperationReachesItsFilterSlotWithItsArguments) {
    RecordingAuthorFilter filter(true);
    {
        auto wrapper = MakeWrapper(&filter, nullptr);
        for (const auto& c : ForwardCases()) {
            // Cleared for each case so that the size check below proves exactly one filter call
            // per operation.
            filter.calls.clear();
            // The filter's own code must come back unaltered: operation 6, which reaches slot 5,
            // has to return 0x105.
            EXPECT_EQ(c.call(wrapper.Get()), RecordingAuthorFilter::kSlotResult + c.slot) << "op " << c.op;
            // An ASSERT, because the next checks read the first element and an empty vector must
            // stop the test here.
            ASSERT_EQ(filter.calls.size(), 1u) << "op " << c.op;
            EXPECT_EQ(filter.calls[0].slot, c.slot) << "op " << c.op;
            EXPECT_EQ(filter.calls[0].args, c.args) << "op " << c.op;
        }
    }
    // The level interfaces asked for at each call were all given back.
    EXPECT_EQ(filter.refs, 1u);
}

// A decoder is supplied on purpose: having one does not make up for the missing filter, not even
// for the menu write that would use it.
TEST(DvdAuthorWrapperTest, WithoutTheFilterEveryForwardedOperationAnswersNoInterface) {
    InertFrameDecoder decoder;
    auto wrapper = MakeWrapper(nullptr, &decoder);
    for (const auto& c : ForwardCases()) EXPECT_EQ(c.call(wrapper.Get()), E_NOINTERFACE) << "op " << c.op;
    EXPECT_EQ(wrapper->BeginWrite(0, g_folder, nullptr), E_NOINTERFACE);
    EXPECT_EQ(wrapper->BeginMenuWrite(0x80, 0, 0, "theme.qmt", g_folder, nullptr), E_NOINTERFACE);
    LONG count = 0;
    EXPECT_EQ(wrapper->SetDiscKindAndCount(3, &count), E_NOINTERFACE);
    // Starts as a non-null value so that the null check afterwards proves the wrapper wrote the
    // output on failure.
    void* base = reinterpret_cast<void*>(1);
    EXPECT_EQ(wrapper->QueryInterface(IID_IBaseFilter, &base), E_NOINTERFACE);
    EXPECT_EQ(base, nullptr);
    // Its own operations still answer: the menu write set the flag before it
    // found no filter.
    EXPECT_EQ(wrapper->IsMenuRequested(), S_OK);
    EXPECT_EQ(wrapper->GetRememberedValue(&count), S_OK);
}

// The three operations tried here lead to slots 33, 37 and 38. With the level interfaces denied,
// none may be recorded, so the wrapper has to ask the filter for the interface instead of assuming
// it.
TEST(DvdAuthorWrapperTest, AFilterWithoutTheLevelInterfacesAnswersNoInterfaceForTheirOperations) {
    RecordingAuthorFilter filter(false);
    auto wrapper = MakeWrapper(&filter, nullptr);
    LONG value = 0;
    EXPECT_EQ(wrapper->SetChapterFrames(3, g_frames, &value, 0), E_NOINTERFACE);
    EXPECT_EQ(wrapper->Reserved36(1, 2), E_NOINTERFACE);
    EXPECT_EQ(wrapper->SetValueA(1, 5), E_NOINTERFACE);
    EXPECT_TRUE(filter.calls.empty());
    // The value is remembered even so.
    EXPECT_EQ(wrapper->GetRememberedValue(&value), S_OK);
    // SetValueA failed above with E_NOINTERFACE, yet its 5 is kept: remembering does not depend on
    // the filter's answer.
    EXPECT_EQ(value, 5);
}

TEST(DvdAuthorWrapperTest, AnswersItsFiveLevelsAndHandsOnTheFiltersBaseFilter) {
    RecordingAuthorFilter filter(true);
    auto wrapper = MakeWrapper(&filter, nullptr);
    for (const IID& iid : {IID_IUnknown, IID_IDVDAuthor, IID_IDVDAuthor2, IID_IDVDAuthor3, IID_IDVDAuthor4,
                           IID_IDVDAuthor5}) {
        void* object = nullptr;
        EXPECT_EQ(wrapper->QueryInterface(iid, &object), S_OK);
        // All six ids must give one and the same address, which also keeps the COM rule that
        // IUnknown is a single identity.
        EXPECT_EQ(object, static_cast<void*>(static_cast<IDVDAuthor5*>(wrapper.Get())));
        // Gives back the reference the query just added; the wrapper variable still holds its own.
        wrapper->Release();
    }
    void* base = nullptr;
    EXPECT_EQ(wrapper->QueryInterface(IID_IBaseFilter, &base), S_OK);
    // The pointer is the filter's own, not one to the wrapper, so the reference released below
    // belongs to the filter.
    EXPECT_EQ(base, static_cast<void*>(static_cast<IDVDAuthorFilter4*>(&filter)));
    EXPECT_EQ(filter.baseFilterAsks, 1);
    static_cast<IUnknown*>(base)->Release();
    void* other = reinterpret_cast<void*>(1);
    // The fake filter would accept this id, so the refusal shows that the wrapper does not pass on
    // every id it does not know itself.
    EXPECT_EQ(wrapper->QueryInterface(IID_IDVDAuthorFilter, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
}

TEST(DvdAuthorWrapperTest, KindAndCountFailsWithoutRecorders) {
    RecordingAuthorFilter filter(true);
    auto wrapper = MakeWrapper(&filter, nullptr);
    LONG count = -1;
    // Compared with 0 instead of S_OK because the fake filter's success codes are not zero.
    EXPECT_GE(wrapper->SetDiscKindAndCount(3, &count), 0);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(filter.calls.size(), 2u);
    // The order matters here: the kind goes to slot 3 first and only then is the count read from
    // slot 5.
    EXPECT_EQ(filter.calls[0].slot, 3);
    EXPECT_EQ(filter.calls[0].args, std::vector<LONG_PTR>{3});
    EXPECT_EQ(filter.calls[1].slot, 5);
    filter.recorderCount = 0;
    // The filter still reports success with a count of 0; the wrapper turns that into E_FAIL but
    // hands out the zero all the same.
    EXPECT_EQ(wrapper->SetDiscKindAndCount(5, &count), E_FAIL);
    EXPECT_EQ(count, 0);
}

TEST(DvdAuthorWrapperTest, TheMenuWriteSetsTheMenuFlagAndPassesTheFrameDecoder) {
    RecordingAuthorFilter filter(true);
    InertFrameDecoder decoder;
    auto wrapper = MakeWrapper(&filter, &decoder);
    const char theme[] = "/themes/Birthday/a.qmt";
    // The flag starts cleared, so the S_OK further down can only come from the menu write.
    EXPECT_EQ(wrapper->IsMenuRequested(), S_FALSE);
    EXPECT_EQ(wrapper->BeginMenuWrite(0x82, 0, 0, theme, g_folder, nullptr), RecordingAuthorFilter::kSlotResult + 31);
    ASSERT_EQ(filter.calls.size(), 1u);
    EXPECT_EQ(filter.calls[0].slot, 31);
    // The caller passed six arguments and the filter must see seven, with the decoder inserted
    // after the theme. It is cast to its interface first so that the address is the one the
    // wrapper was given.
    const std::vector<LONG_PTR> expected = {0x82, 0, 0, reinterpret_cast<LONG_PTR>(theme),
                                            reinterpret_cast<LONG_PTR>(static_cast<IFrameDecoder*>(&decoder)),
                                            reinterpret_cast<LONG_PTR>(g_folder), 0};
    EXPECT_EQ(filter.calls[0].args, expected);
    EXPECT_EQ(wrapper->IsMenuRequested(), S_OK);
    // An empty theme asks for no menu; the write without one clears it.
    EXPECT_GE(wrapper->BeginMenuWrite(0x80, 0, 0, "", g_folder, nullptr), 0);
    EXPECT_EQ(wrapper->IsMenuRequested(), S_FALSE);
    // Sets the flag again after the empty theme cleared it; otherwise the plain write below would
    // have nothing to clear.
    EXPECT_GE(wrapper->BeginMenuWrite(0x80, 0, 0, theme, g_folder, nullptr), 0);
    EXPECT_EQ(wrapper->BeginWrite(2, g_folder, nullptr), RecordingAuthorFilter::kSlotResult + 16);
    // The last entry is read because the earlier menu writes are still in the list.
    EXPECT_EQ(filter.calls.back().args,
              (std::vector<LONG_PTR>{2, reinterpret_cast<LONG_PTR>(g_folder), 0}));
    EXPECT_EQ(wrapper->IsMenuRequested(), S_FALSE);
}

TEST(DvdAuthorWrapperTest, RemembersTheValueOfTheLastSetValueCall) {
    RecordingAuthorFilter filter(true);
    auto wrapper = MakeWrapper(&filter, nullptr);
    // Starts at -1 so that reading 0 proves the output was written and that 0 is the value before
    // any call.
    LONG value = -1;
    EXPECT_EQ(wrapper->GetRememberedValue(&value), S_OK);
    EXPECT_EQ(value, 0);
    wrapper->SetValueA(9, 41);
    EXPECT_EQ(wrapper->GetRememberedValue(&value), S_OK);
    EXPECT_EQ(value, 41);
    // Both setters share one remembered value, and the id plays no part in reading it: 42 replaces
    // 41.
    wrapper->SetValueB(9, 42);
    EXPECT_EQ(wrapper->GetRememberedValue(&value), S_OK);
    EXPECT_EQ(value, 42);
}

// The first call also passes a null filter and decoder, but MakeWrapper shows those are accepted,
// so the refusal is due to the null output.
TEST(DvdAuthorWrapperTest, FactoryRefusesAMissingOut) {
    EXPECT_EQ(CreateDVDAuthorWrapperOver(nullptr, nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(CreateDVDAuthorWrapper(nullptr), E_INVALIDARG);
}

TEST(DvdAuthorWrapperServerTest, OverTheRegisteredAuthoringServer) {
    // Tested for not being negative because CoInitialize answers S_FALSE, a success, when the
    // thread is already initialised.
    ASSERT_EQ(CoInitialize(nullptr) >= 0, true);
    ASSERT_GE(EnsureInprocServerRegistered(CORVALA_AUTHORING_SERVER, CLSID_DVDAuthorFilter), 0);
    {
        // The inner block releases every interface before the libraries are unloaded and COM is
        // shut down; a pointer released after that could call into code no longer loaded.
        IDVDAuthor* raw = nullptr;
        ASSERT_EQ(CreateDVDAuthorWrapper(&raw), S_OK);
        CComPtr<IDVDAuthor> level1;
        level1.Attach(raw);
        CComPtr<IDVDAuthor5> wrapper;
        ASSERT_EQ(level1->QueryInterface(IID_IDVDAuthor5, reinterpret_cast<void**>(&wrapper)), S_OK);
        LONG count = 0;
        ASSERT_EQ(wrapper->SetDiscKindAndCount(5, &count), S_OK);
        // Only the image recorder is offered here, so the count is 1 and index 0 names it.
        EXPECT_EQ(count, 1);
        char name[kDVDRecorderNameChars] = {};
        ASSERT_EQ(wrapper->GetRecorderName(0, name), S_OK);
        EXPECT_STREQ(name, "[A:] Disc Image");
        LONG kind = 0;
        ASSERT_EQ(wrapper->GetDiscKind(&kind), S_OK);
        EXPECT_EQ(kind, 5);
        CComPtr<IBaseFilter> filter;
        ASSERT_EQ(wrapper->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter)), S_OK);
        EXPECT_EQ(filter->GetPinCount(), 2);
        // The extending interfaces answer through the wrapper.
        LONG value = 0;
        const LONG frames[] = {0, 100};
        EXPECT_EQ(wrapper->SetChapterFrames(2, frames, &value, 0), S_OK);
        // Two frames were passed and the real filter reports 2.
        EXPECT_EQ(value, 2);
        // DVD-VR is not written: both first writes refuse it.
        ASSERT_EQ(wrapper->SetDiscKind(2), S_OK);
        EXPECT_EQ(wrapper->BeginWrite(0x40000000, "/tmp", nullptr), E_NOTIMPL);
        EXPECT_EQ(wrapper->BeginMenuWrite(0x40000080, 0, 0, "menu.qmt", "/tmp", nullptr), E_NOTIMPL);
        // The menu write was refused with E_NOTIMPL, yet the flag stays set, so it tells that a
        // menu was asked for, not that one was written.
        EXPECT_EQ(wrapper->IsMenuRequested(), S_OK);
        EXPECT_EQ(wrapper->EndSession(), S_OK);
    }
    // Has to come before CoUninitialize, while COM is still running, and after the block above has
    // dropped the last references.
    CoFreeUnusedLibraries();
    CoUninitialize();
}

}  // namespace
