/*
 * Puts one authoring object in front of a DVD author filter and a disc burning engine. Authoring
 * work is passed on to the filter, and the engine's drives are offered as further recorders after
 * the filter's own. Callers count the recorders before naming or selecting one, because the count
 * sets where the drives begin. Selecting a drive leaves its key behind: the begin call then gives
 * the filter a private image folder, and the final call burns the image and deletes that folder.
 */
#include "storyboard/dvd/dvd_author_wrapper.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>

#include "platform/com/activation.h"
#include "platform/com/com_ptr.h"
#include "platform/graph/graph_interfaces.h"
#include "storyboard/dvd/dvd_recorder_burn.h"

namespace {

// Its life is ruled by the reference count alone: the destructor is private, so only Release can
// delete it. The filter may be null, in which case the calls that need it return E_NOINTERFACE.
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
            // The pointer handed out carries its own reference, which the caller must release.
            AddRef();
            return S_OK;
        }
        // The filter's own pointer: the caller builds its graph around it.
        if (riid == IID_IBaseFilter) return m_filter ? m_filter->QueryInterface(riid, object) : E_NOINTERFACE;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override {
        // The count is kept in a local because m_refs no longer exists once the object is deleted.
        const ULONG left = --m_refs;
        if (left == 0) delete this;
        return left;
    }

    // Level 1 ----------------------------------------------------------------------------------------
    HRESULT SetDiscKind(LONG kind) override { return m_filter ? m_filter->SetDiscKind(kind) : E_NOINTERFACE; }
    HRESULT GetDiscKind(LONG* kind) override { return m_filter ? m_filter->GetDiscKind(kind) : E_NOINTERFACE; }
    HRESULT Reserved5(LONG_PTR a, LONG_PTR b) override { return m_filter ? m_filter->Reserved24(a, b) : E_NOINTERFACE; }
    // The filter's recorders (its image recorder), then the burning
    // engine's drives: a disc for one of those is authored as an image
    // and written to it through the engine.
    HRESULT GetRecorderCount(LONG* count) override {
        if (!m_filter) return E_NOINTERFACE;
        if (!count) return E_POINTER;
        const HRESULT hr = m_filter->GetRecorderCount(count);
        if (FAILED(hr)) return hr;
        // Remembered as the border between the two groups of recorders. With 1 filter recorder and
        // 2 drives the count is 3, index 0 is the filter's, and indexes 1 and 2 are drives 0 and
        // 1.
        m_filterRecorders = *count;
        *count += static_cast<LONG>(m_drives.List().size());
        return hr;
    }
    HRESULT GetRecorderName(LONG index, char* name) override {
        if (!m_filter) return E_NOINTERFACE;
        const LONG drive = index - m_filterRecorders;
        // An index past the last drive also goes to the filter, so its answer to a bad index is
        // the one the caller sees. With 1 filter recorder and 2 drives, index 3 gives drive 2,
        // which is not below 2.
        if (index < m_filterRecorders || drive >= static_cast<LONG>(m_drives.Recorders().size())) {
            return m_filter->GetRecorderName(index, name);
        }
        if (!name) return E_POINTER;
        // Cuts a long name to fit and always ends it with a zero; the caller's buffer must hold
        // kDVDRecorderNameChars bytes.
        std::snprintf(name, kDVDRecorderNameChars, "%s",
                      m_drives.Recorders()[static_cast<std::size_t>(drive)].name.c_str());
        return S_OK;
    }
    // The reserved slots are numbered differently on the two interfaces: 8 here is the filter's 7,
    // and 10 is its 21. Match them by this table of forwards, not by equal numbers.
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
        // Written even when the counting failed, but left alone when the filter refused the disc
        // kind above.
        if (count) *count = found;
        if (hr < 0) return hr;
        // A successful count of zero is turned into a failure, so success means there is a
        // recorder to select.
        return found < 1 ? E_FAIL : hr;
    }
    HRESULT SelectRecorder(LONG index) override {
        if (!m_filter) return E_NOINTERFACE;
        const LONG drive = index - m_filterRecorders;
        if (index < m_filterRecorders || drive >= static_cast<LONG>(m_drives.Recorders().size())) {
            // Key 0 stands for the filter's own recorders, so a drive's key must never be 0. It is
            // cleared before the filter answers, which drops an earlier drive even if the filter
            // refuses the index.
            m_driveKey = 0;
            return m_filter->SelectRecorder(index);
        }
        // The filter writes the image with its own recorder.
        const HRESULT hr = m_filter->SelectRecorder(0);
        // The key is kept rather than the index, so the later burn does not depend on a position
        // in the list. It is taken only after the filter has accepted its own recorder.
        if (SUCCEEDED(hr)) m_driveKey = m_drives.Recorders()[static_cast<std::size_t>(drive)].key;
        return hr;
    }
    HRESULT EndSession() override {
        // Told to stop before the filter ends its session, and also when there is no filter. The
        // stop is cleared again when the next write is prepared.
        m_drives.Stop();
        return m_filter ? m_filter->EndSession() : E_NOINTERFACE;
    }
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
        if (!m_filter) return E_NOINTERFACE;
        // The image folder has to be settled before the filter begins, so a failure here ends the
        // write before the filter hears of it.
        if (const HRESULT hr = PrepareImageRoad(workFolder); FAILED(hr)) return hr;
        return m_filter->BeginWrite(flags, workFolder, callback);
    }
    HRESULT BeginMenuWrite(DWORD flags, LONG reserved1, LONG reserved2, const char* menuTheme, const char* workFolder,
                           IDVDAuthorCallback* callback) override {
        // Set ahead of the checks below, so IsMenuRequested reports what was asked for even when
        // the write fails to begin. A null or empty theme counts as no menu.
        m_menu = menuTheme && *menuTheme;
        if (!m_filter) return E_NOINTERFACE;
        if (const HRESULT hr = PrepareImageRoad(workFolder); FAILED(hr)) return hr;
        return m_filter->BeginMenuWrite(flags, reserved1, reserved2, menuTheme, m_decoder.Get(), workFolder, callback);
    }
    HRESULT BeginPart(LONG reserved, LONG* value) override {
        return m_filter ? m_filter->BeginPart(reserved, value) : E_NOINTERFACE;
    }
    HRESULT EndTitle(const DVDTitleRecord* record) override {
        return m_filter ? m_filter->EndTitle(record) : E_NOINTERFACE;
    }
    HRESULT FinalWrite(DWORD flags, const char* volumeLabel, IDVDAuthorCallback* callback) override {
        if (!m_filter) return E_NOINTERFACE;
        // The filter's final write is an argument and so has finished before ToTheDrive starts;
        // the image is complete by then.
        return ToTheDrive(m_filter->FinalWrite(flags, volumeLabel, callback), callback);
    }
    HRESULT FinalWriteWithTitle(DWORD flags, const DVDTitleRecord* record, const char* volumeLabel,
                                IDVDAuthorCallback* callback) override {
        if (!m_filter) return E_NOINTERFACE;
        return ToTheDrive(m_filter->FinalWriteWithTitle(flags, record, volumeLabel, callback), callback);
    }
    HRESULT Reserved33(LONG_PTR a, LONG_PTR b) override {
        return m_filter ? m_filter->Reserved20(a, b) : E_NOINTERFACE;
    }

    // Levels 2-5 -------------------------------------------------------------------------------------
    HRESULT SetChapterFrames(LONG count, const LONG* frames, LONG* value, LONG reserved) override {
        // Holds the filter's level 2 interface for this call only; the reference is released on
        // return. The methods below do the same with levels 3 and 4.
        CComPtr<IDVDAuthorFilter2> level;
        if (!Level(IID_IDVDAuthorFilter2, level)) return E_NOINTERFACE;
        return level->SetChapterFrames(count, frames, value, reserved);
    }
    // S_FALSE is a success code, so a caller must compare with S_OK; SUCCEEDED is true for both
    // answers.
    HRESULT IsMenuRequested() override { return m_menu ? S_OK : S_FALSE; }
    HRESULT Reserved36(LONG_PTR a, LONG_PTR b) override {
        CComPtr<IDVDAuthorFilter3> level;
        if (!Level(IID_IDVDAuthorFilter3, level)) return E_NOINTERFACE;
        return level->Reserved37(a, b);
    }
    HRESULT SetValueA(LONG id, LONG value) override {
        // Shared with SetValueB and stored without its id, so the last call of either wins: A with
        // 5, then B with 9, leaves 9. It is stored even when the filter has no level 4.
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
        // Reads 0 until a value has been set; a null pointer is accepted and still gives S_OK.
        if (value) *value = m_remembered;
        return S_OK;
    }

 private:
    // Covers a write that was begun for a drive but never reached its final call, whose folder
    // would otherwise stay on disk.
    ~CDVDAuthorWrapper() { RemoveImageRoad(); }

    // A write for a drive: the filter puts its image into a folder of its
    // own under the working folder (the per-user temporary area), removed
    // when the write ends. Otherwise the image goes where the filter puts
    // it by default. Video CDs are cue/bin images, which the engine does
    // not write: refused for a drive.
    HRESULT PrepareImageRoad(const char* workFolder) {
        // Also empties m_imageRoad, which ToTheDrive tests: a path left from an earlier write
        // would make it act on the wrong folder.
        RemoveImageRoad();
        m_drives.ClearStop();
        CComPtr<IDVDAuthorImage> image;
        // A filter without the image interface can still write to its own recorder, but not for a
        // drive, because its image could not be directed or found.
        if (!Level(IID_IDVDAuthorImage, image)) return m_driveKey != 0 ? E_NOINTERFACE : S_OK;
        // Sent for each such write, since an earlier write for a drive may have left its own
        // folder set in the filter.
        if (m_driveKey == 0) return image->SetImageFolder("");
        LONG kind = 0;
        // A disc kind that cannot be read is refused like a Video CD, before a folder is made.
        if (FAILED(m_filter->GetDiscKind(&kind)) || kind == kDVDKindVCD || kind == kDVDKindSVCD) {
            std::fprintf(stderr, "DVD output: a Video CD is written as an image file only\n");
            return E_NOTIMPL;
        }
        if (!workFolder || !*workFolder) return E_INVALIDARG;
        std::error_code ec;
        const std::filesystem::path folder = std::filesystem::path(workFolder) / "disc image";
        // Starts from an empty folder, so that files left by an interrupted run do not mix with
        // the new image.
        std::filesystem::remove_all(folder, ec);
        std::filesystem::create_directories(folder, ec);
        // The two calls above put their errors in ec, which is not read; whether the folder exists
        // now is what decides.
        if (!std::filesystem::is_directory(folder)) return E_FAIL;
        // Recorded only once the folder exists. From here on RemoveImageRoad deletes it with its
        // contents, so nothing else may be kept there.
        m_imageRoad = folder.string();
        return image->SetImageFolder(m_imageRoad.c_str());
    }

    // After the filter's final write: for a drive, its image written there
    // through the burning engine, and removed.
    HRESULT ToTheDrive(HRESULT written, IDVDAuthorCallback* callback) {
        // With no drive chosen or no folder prepared, the filter's result passes through
        // unchanged.
        if (m_driveKey == 0 || m_imageRoad.empty()) return written;
        HRESULT result = written;
        // After a failed write nothing is burned and the filter's own error is returned; only the
        // folder is still removed.
        if (SUCCEEDED(written)) {
            CComPtr<IDVDAuthorImage> image;
            char path[4096] = {};
            // The path is asked from the filter, as the name of the image inside the folder is the
            // filter's choice.
            if (!Level(IID_IDVDAuthorImage, image) || FAILED(image->GetImagePath(path, sizeof path))) {
                result = E_FAIL;
            } else if (!m_drives.Burn(m_driveKey, path, callback)) {
                result = E_FAIL;
            }
        }
        // Runs after success and failure alike, and after the burn because that reads the image;
        // Burn must be done with the file when it returns.
        RemoveImageRoad();
        return result;
    }

    void RemoveImageRoad() {
        if (m_imageRoad.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(m_imageRoad, ec);
        // Makes a second call do nothing, which matters because a finished write, the next write
        // and the destructor each call this.
        m_imageRoad.clear();
    }

    // The filter's interface `iid`, asked for at each call.
    template <class Interface>
    bool Level(REFIID iid, CComPtr<Interface>& level) {
        if (!m_filter) return false;
        void* raw = nullptr;
        if (m_filter->QueryInterface(iid, &raw) < 0 || !raw) return false;
        // QueryInterface has already added a reference; Attach takes it over without adding
        // another, so the smart pointer's release balances it.
        level.Attach(static_cast<Interface*>(raw));
        return true;
    }

    // Starts at 1 for the creator, so the factory hands the object out without an AddRef.
    std::atomic<ULONG> m_refs{1};
    // Set by the first write's thread, asked on the UI thread.
    std::atomic<bool> m_menu{false};
    CComPtr<IDVDAuthorFilter> m_filter;
    CComPtr<IFrameDecoder> m_decoder;
    LONG m_remembered = 0;
    // The engine's drives after the filter's recorders; the chosen drive's
    // key (0: the filter's own recorder) and the image's folder for it.
    CDvdRecorderBurn m_drives;
    // Valid only after GetRecorderCount; until then it is 0.
    LONG m_filterRecorders = 0;
    std::uint32_t m_driveKey = 0;
    std::string m_imageRoad;
};

}  // namespace

HRESULT CreateDVDAuthorWrapperOver(IDVDAuthorFilter* filter, IFrameDecoder* decoder, IDVDAuthor** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    // The nothrow form gives null when memory runs out, so the failure leaves as an HRESULT and
    // not as an exception across the interface.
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
    // The local pointers drop their references on return; the wrapper lives on those held by its
    // own members.
    return CreateDVDAuthorWrapperOver(filter.Get(), decoder.Get(), out);
}
