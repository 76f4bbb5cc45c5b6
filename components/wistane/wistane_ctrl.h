#pragma once
// CWistaneCtrl: the VOB transcoder class the DVD-Video copy creates by
// class id to shrink its VOBs (see idl/wistane.h). A front over
// CVobuTranscoder; calls may come from any thread, one at a time is served.
// The preview settings are kept, nothing is drawn: a server cannot draw in
// a client's window.

#include <mutex>

#include "components/wistane/vobu_transcoder.h"
#include "idl/wistane.h"
#include "platform/com/server.h"

class CWistaneCtrl final : public CComObjectBase<CWistaneCtrl, IWistaneTranscoder, IWistanePreview> {
 public:
  // IWistaneTranscoder
  HRESULT Transcode(BYTE* buffer, ULONG* bytes, BOOL isMenu) override;
  HRESULT SetSizes(ULONG reserved1, ULONG reserved2, ULONGLONG source, ULONGLONG target) override;
  HRESULT ResetStreams() override;
  HRESULT Reset() override;
  HRESULT DropStream(BYTE streamId, BYTE substreamId) override;

  // IWistanePreview
  HRESULT Reserved3() override { return E_NOTIMPL; }
  HRESULT Reserved4() override { return E_NOTIMPL; }
  HRESULT EnablePreview(BOOL enable) override;
  HRESULT Reserved6() override { return E_NOTIMPL; }
  HRESULT SetPreviewWindow(HWND window) override;

  bool PreviewEnabled() const { return previewEnabled_; }
  HWND PreviewWindow() const { return previewWindow_; }

 private:
  std::mutex mutex_;
  CVobuTranscoder transcoder_;
  bool previewEnabled_ = false;
  HWND previewWindow_ = nullptr;
};
