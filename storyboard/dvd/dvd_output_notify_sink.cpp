/*
 * Passes the authoring filter's callbacks on as messages posted to a window, so a callback returns
 * without waiting for the window to handle it; the factory at the end hands out the object with
 * one reference, which the receiver has to release.
 */
#include "storyboard/dvd/dvd_output_notify_sink.h"

#include <new>

#include "idl/messages.h"
#include "platform/com/local_object.h"
#include "platform/ui/window/window.h"

namespace {

class CDVDOutputNotifySink final : public CLocalComObject<CDVDOutputNotifySink, IDVDAuthorCallback> {
 public:
    explicit CDVDOutputNotifySink(HWND owner) : m_owner(owner) {}

    HRESULT OnStatus(LONG code) override { return Post(1, code); }
    HRESULT OnProgress(LONG percent, LONG /*reserved*/) override { return Post(2, percent); }

 private:
    HRESULT Post(WPARAM kind, LONG value) {
        // PostMessage with a null handle would post to the calling thread's own queue, so that
        // case is refused first.
        if (!m_owner) return E_NOINTERFACE;
        ::PostMessage(m_owner, WM_DVDOUT_NOTIFY, kind, static_cast<LPARAM>(value));
        return S_OK;
    }

    HWND m_owner;
};

}  // namespace

HRESULT CreateDVDOutputNotifySink(HWND owner, IDVDAuthorCallback** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (!owner) return E_INVALIDARG;
    auto* sink = new (std::nothrow) CDVDOutputNotifySink(owner);
    if (!sink) return E_OUTOFMEMORY;
    sink->AddRef();
    *out = sink;
    return S_OK;
}
