#include "components/wistane/wistane_ctrl.h"

HRESULT CWistaneCtrl::Transcode(BYTE* buffer, ULONG* bytes, BOOL) {
  if (buffer == nullptr || bytes == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  std::size_t size = *bytes;
  if (!transcoder_.Transcode(buffer, &size)) return E_FAIL;  // the buffer is as it came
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
