/*
 * Supplies the base's default answers: setters that record a value in the shared fields and return
 * S_OK, and a plain E_NOTIMPL for operations that do nothing until an engine overrides them.
 */
#include "libs/copyengine/control/copy_engine.h"

CCopyEngine::~CCopyEngine() = default;

HRESULT CCopyEngine::SetNotifyWindow(HWND window) {
  m_notifyWindow = window;
  return S_OK;
}

HRESULT CCopyEngine::SetASPIMode(ULONG mode) {
  m_aspiMode = mode;
  return S_OK;
}

// `option` is a bit mask: clearing 0x4 from 0x5 leaves 0x1, and bits outside the mask keep their
// state.
HRESULT CCopyEngine::SetOption(ULONG option, BOOL state) {
  if (state) {
    m_options |= option;
  } else {
    m_options &= ~option;
  }
  return S_OK;
}

HRESULT CCopyEngine::SetMenuTVSystem(ULONG value) {
  m_menuTVSystem = value;
  return S_OK;
}

// These defaults leave their output pointers unwritten, so a caller must check the result before
// reading them.
HRESULT CCopyEngine::EnablePreview(BOOL, HWND) { return E_NOTIMPL; }
HRESULT CCopyEngine::ResetBitrate() { return E_NOTIMPL; }
HRESULT CCopyEngine::SetBitrate(ULONG, ULONG, ULONG) { return E_NOTIMPL; }
HRESULT CCopyEngine::GetBitrate(ULONG, ULONG, ULONG*) { return E_NOTIMPL; }
HRESULT CCopyEngine::SetPartitionSize(ULONGLONG) { return E_NOTIMPL; }
HRESULT CCopyEngine::GetPartitionSize(ULONGLONG*) { return E_NOTIMPL; }
HRESULT CCopyEngine::StartDiscLookup(ULONG_PTR, ULONG_PTR, ULONG_PTR, ULONG_PTR, ULONG_PTR) { return E_NOTIMPL; }
HRESULT CCopyEngine::GetTitleSetSizes(ULONG, ULONGLONG*, ULONGLONG*) { return E_NOTIMPL; }
HRESULT CCopyEngine::GetTitlePlaybackType(ULONG, CopyPlaybackType*) { return E_NOTIMPL; }
HRESULT CCopyEngine::SetFileSystem(ULONG) { return E_NOTIMPL; }
