#include "storyboard/dvd/dvd_author_wrapper.h"

#include <atomic>
#include <new>

#include "platform/com/activation.h"
#include "platform/com/com_ptr.h"
#include "platform/graph/graph_interfaces.h"

namespace {

class CDVDAuthorWrapper final : public IDVDAuthor5 {
 public:
    CDVDAuthorWrapper(IDVDAuthorFilter* filter, IFrameDecoder* decoder) : m_filter(filter), m_decoder(decoder) {}

    // IUnknown ------------------------------------------------------------------------------------
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (riid == IID_IUnknown || riid == IID_IDVDAuthor || riid == IID_IDVDAuthor2 || riid == IID_IDVDAuthor3 ||
            riid == IID_IDVDAuthor4 || riid == IID_IDVDAuthor5) {
            *object = static_cast<IDVDAuthor5*>(this);
            AddRef();
            return S_OK;
        }
        // The filter's own pointer: the caller builds its graph around it.
        if (riid == IID_IBaseFilter) return m_filter ? m_filter->QueryInterface(riid, object) : E_NOINTERFACE;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override {
        const ULONG left = --m_refs;
        if (left == 0) delete this;
        return left;
    }

    // Level 1 ----------------------------------------------------------------------------------------
    HRESULT SetDiscKind(LONG kind) override { return m_filter ? m_filter->SetDiscKind(kind) : E_NOINTERFACE; }
    HRESULT GetDiscKind(LONG* kind) override { return m_filter ? m_filter->GetDiscKind(kind) : E_NOINTERFACE; }
    HRESULT Reserved5(LONG_PTR a, LONG_PTR b) override { return m_filter ? m_filter->Reserved24(a, b) : E_NOINTERFACE; }
    HRESULT GetRecorderCount(LONG* count) override {
        return m_filter ? m_filter->GetRecorderCount(count) : E_NOINTERFACE;
    }
    HRESULT GetRecorderName(LONG index, char* name) override {
        return m_filter ? m_filter->GetRecorderName(index, name) : E_NOINTERFACE;
    }
    HRESULT Reserved8(LONG_PTR a, LONG_PTR b) override { return m_filter ? m_filter->Reserved7(a, b) : E_NOINTERFACE; }
    HRESULT Reserved9(LONG_PTR a, LONG_PTR b) override { return m_filter ? m_filter->Reserved8(a, b) : E_NOINTERFACE; }
    HRESULT Reserved10(LONG_PTR a, LONG_PTR b) override {
        return m_filter ? m_filter->Reserved21(a, b) : E_NOINTERFACE;
    }
    HRESULT SetDiscKindAndCount(LONG kind, LONG* count) override {
        HRESULT hr = SetDiscKind(kind);
        if (hr < 0) return hr;
        LONG found = 0;
        hr = GetRecorderCount(&found);
        if (count) *count = found;
        if (hr < 0) return hr;
        return found < 1 ? E_FAIL : hr;
    }
    HRESULT SelectRecorder(LONG index) override { return m_filter ? m_filter->SelectRecorder(index) : E_NOINTERFACE; }
    HRESULT EndSession() override { return m_filter ? m_filter->EndSession() : E_NOINTERFACE; }
    HRESULT Reserved14(LONG_PTR a, LONG_PTR b) override {
        return m_filter ? m_filter->Reserved11(a, b) : E_NOINTERFACE;
    }
    HRESULT Reserved15(LONG_PTR a, LONG_PTR b) override {
        return m_filter ? m_filter->Reserved12(a, b) : E_NOINTERFACE;
    }
    HRESULT Reserved16(LONG_PTR a, LONG_PTR b) override {
        return m_filter ? m_filter->Reserved13(a, b) : E_NOINTERFACE;
    }
    HRESULT Reserved17(LONG_PTR a, LONG_PTR b) override {
        return m_filter ? m_filter->Reserved14(a, b) : E_NOINTERFACE;
    }
    HRESULT Reserved18(LONG_PTR a, LONG_PTR b) override {
        return m_filter ? m_filter->Reserved15(a, b) : E_NOINTERFACE;
    }
    HRESULT Reserved19(LONG_PTR a, LONG_PTR b) override {
        return m_filter ? m_filter->Reserved22(a, b) : E_NOINTERFACE;
    }
    HRESULT Reserved20(LONG_PTR a, LONG_PTR b) override {
        return m_filter ? m_filter->Reserved23(a, b) : E_NOINTERFACE;
    }
    HRESULT Reserved21(LONG_PTR a, LONG_PTR b) override {
        return m_filter ? m_filter->Reserved25(a, b) : E_NOINTERFACE;
    }
    HRESULT Reserved22(LONG_PTR a, LONG_PTR b) override {
        return m_filter ? m_filter->Reserved26(a, b) : E_NOINTERFACE;
    }
    HRESULT Reserved23(LONG_PTR a, LONG_PTR b) override {
        return m_filter ? m_filter->Reserved27(a, b) : E_NOINTERFACE;
    }
    HRESULT Reserved24(LONG_PTR a, LONG_PTR b) override {
        return m_filter ? m_filter->Reserved28(a, b) : E_NOINTERFACE;
    }
    HRESULT Reserved25(LONG_PTR a, LONG_PTR b) override {
        return m_filter ? m_filter->Reserved29(a, b) : E_NOINTERFACE;
    }
    HRESULT Reserved26(LONG_PTR a, LONG_PTR b) override {
        return m_filter ? m_filter->Reserved30(a, b) : E_NOINTERFACE;
    }
    HRESULT BeginWrite(DWORD flags, const char* workFolder, IDVDAuthorCallback* callback) override {
        m_menu = false;
        return m_filter ? m_filter->BeginWrite(flags, workFolder, callback) : E_NOINTERFACE;
    }
    HRESULT BeginMenuWrite(DWORD flags, LONG reserved1, LONG reserved2, const char* menuTheme, const char* workFolder,
                           IDVDAuthorCallback* callback) override {
        m_menu = menuTheme && *menuTheme;
        if (!m_filter) return E_NOINTERFACE;
        return m_filter->BeginMenuWrite(flags, reserved1, reserved2, menuTheme, m_decoder.Get(), workFolder, callback);
    }
    HRESULT BeginPart(LONG reserved, LONG* value) override {
        return m_filter ? m_filter->BeginPart(reserved, value) : E_NOINTERFACE;
    }
    HRESULT EndTitle(const DVDTitleRecord* record) override {
        return m_filter ? m_filter->EndTitle(record) : E_NOINTERFACE;
    }
    HRESULT FinalWrite(DWORD flags, const char* volumeLabel, IDVDAuthorCallback* callback) override {
        return m_filter ? m_filter->FinalWrite(flags, volumeLabel, callback) : E_NOINTERFACE;
    }
    HRESULT FinalWriteWithTitle(DWORD flags, const DVDTitleRecord* record, const char* volumeLabel,
                                IDVDAuthorCallback* callback) override {
        return m_filter ? m_filter->FinalWriteWithTitle(flags, record, volumeLabel, callback) : E_NOINTERFACE;
    }
    HRESULT Reserved33(LONG_PTR a, LONG_PTR b) override {
        return m_filter ? m_filter->Reserved20(a, b) : E_NOINTERFACE;
    }

    // Levels 2-5 -------------------------------------------------------------------------------------
    HRESULT SetChapterFrames(LONG count, const LONG* frames, LONG* value, LONG reserved) override {
        CComPtr<IDVDAuthorFilter2> level;
        if (!Level(IID_IDVDAuthorFilter2, level)) return E_NOINTERFACE;
        return level->SetChapterFrames(count, frames, value, reserved);
    }
    HRESULT IsMenuRequested() override { return m_menu ? S_OK : S_FALSE; }
    HRESULT Reserved36(LONG_PTR a, LONG_PTR b) override {
        CComPtr<IDVDAuthorFilter3> level;
        if (!Level(IID_IDVDAuthorFilter3, level)) return E_NOINTERFACE;
        return level->Reserved37(a, b);
    }
    HRESULT SetValueA(LONG id, LONG value) override {
        m_remembered = value;
        CComPtr<IDVDAuthorFilter4> level;
        if (!Level(IID_IDVDAuthorFilter4, level)) return E_NOINTERFACE;
        return level->SetValueA(id, value);
    }
    HRESULT SetValueB(LONG id, LONG value) override {
        m_remembered = value;
        CComPtr<IDVDAuthorFilter4> level;
        if (!Level(IID_IDVDAuthorFilter4, level)) return E_NOINTERFACE;
        return level->SetValueB(id, value);
    }
    HRESULT Reserved39(LONG_PTR a, LONG_PTR b) override {
        CComPtr<IDVDAuthorFilter4> level;
        if (!Level(IID_IDVDAuthorFilter4, level)) return E_NOINTERFACE;
        return level->Reserved40(a, b);
    }
    HRESULT Reserved40(LONG_PTR a, LONG_PTR b) override {
        CComPtr<IDVDAuthorFilter4> level;
        if (!Level(IID_IDVDAuthorFilter4, level)) return E_NOINTERFACE;
        return level->Reserved41(a, b);
    }
    HRESULT Reserved41(LONG_PTR a, LONG_PTR b) override {
        CComPtr<IDVDAuthorFilter4> level;
        if (!Level(IID_IDVDAuthorFilter4, level)) return E_NOINTERFACE;
        return level->Reserved42(a, b);
    }
    HRESULT GetRememberedValue(LONG* value) override {
        if (value) *value = m_remembered;
        return S_OK;
    }

 private:
    ~CDVDAuthorWrapper() = default;

    // The filter's interface `iid`, asked for at each call.
    template <class Interface>
    bool Level(REFIID iid, CComPtr<Interface>& level) {
        if (!m_filter) return false;
        void* raw = nullptr;
        if (m_filter->QueryInterface(iid, &raw) < 0 || !raw) return false;
        level.Attach(static_cast<Interface*>(raw));
        return true;
    }

    std::atomic<ULONG> m_refs{1};
    // Set by the first write's thread, asked on the UI thread.
    std::atomic<bool> m_menu{false};
    CComPtr<IDVDAuthorFilter> m_filter;
    CComPtr<IFrameDecoder> m_decoder;
    LONG m_remembered = 0;
};

}  // namespace

HRESULT CreateDVDAuthorWrapperOver(IDVDAuthorFilter* filter, IFrameDecoder* decoder, IDVDAuthor** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    auto* wrapper = new (std::nothrow) CDVDAuthorWrapper(filter, decoder);
    if (!wrapper) return E_OUTOFMEMORY;
    *out = wrapper;
    return S_OK;
}

HRESULT CreateDVDAuthorWrapper(IDVDAuthor** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    CComPtr<IFrameDecoder> decoder;
    CComPtr<IDVDAuthorFilter> filter;
    // Either may be missing; the operations that need it say so.
    CobindCoCreateInstance(CLSID_LFrameDecoder, nullptr, CLSCTX_INPROC_SERVER, IID_IFrameDecoder,
                           reinterpret_cast<void**>(&decoder));
    CobindCoCreateInstance(CLSID_DVDAuthorFilter, nullptr, CLSCTX_INPROC, IID_IDVDAuthorFilter,
                           reinterpret_cast<void**>(&filter));
    return CreateDVDAuthorWrapperOver(filter.Get(), decoder.Get(), out);
}
