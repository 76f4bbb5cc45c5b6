/*
 * Serves each call on the transcoder or the preview settings under one mutex, so a Transcode in
 * progress makes the other calls wait. A change of sizes or dropped streams therefore takes hold
 * between buffers, not inside one.
 */
#include "components/wistane/wistane_ctrl.h"

#include <new>

HRESULT CWistaneCtrl::Transcode(BYTE* buffer, ULONG* bytes, BOOL) {
  if (buffer == nullptr || bytes == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  // The transcoder works on a local count, so *bytes still holds the caller's number on both
  // failure returns. The count never grows, so the cast back to ULONG below loses nothing.
  std::size_t size = *bytes;
  try {
    // The buffer is rewritten only once its VOBUs are all done: a refusal
    // or a failed allocation leaves it as it came.
    if (!transcoder_.Transcode(buffer, &size)) return E_FAIL;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  *bytes = static_cast<ULONG>(size);
  return S_OK;
}

HRESULT CWistaneCtrl::SetSizes(ULONG, ULONG, ULONGLONG source, ULONGLONG target) {
  std::lock_guard<std::mutex> lock(mutex_);
  transcoder_.SetSizes(source, target);
  return S_OK;
}

HRESULT CWistaneCtrl::ResetStreams() {
  std::lock_guard<std::mutex> lock(mutex_);
  transcoder_.ResetStreams();
  return S_OK;
}

HRESULT CWistaneCtrl::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  transcoder_.Reset();
  return S_OK;
}

HRESULT CWistaneCtrl::DropStream(BYTE streamId, BYTE substreamId) {
  std::lock_guard<std::mutex> lock(mutex_);
  transcoder_.DropStream(streamId, substreamId);
  return S_OK;
}

HRESULT CWistaneCtrl::EnablePreview(BOOL enable) {
  std::lock_guard<std::mutex> lock(mutex_);
  previewEnabled_ = enable != FALSE;
  return S_OK;
}

HRESULT CWistaneCtrl::SetPreviewWindow(HWND window) {
  std::lock_guard<std::mutex> lock(mutex_);
  previewWindow_ = window;
  return S_OK;
}
