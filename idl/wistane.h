#pragma once
// The VOB transcoder the DVD-Video copy shrinks menus and titles through
// (wistane.so, class WistaneCtrl): a buffer of whole packs (one VOBU or
// more) rewritten in place at the rate of the target size over the source
// size. Interfaces list their methods in slot order (the slot after
// IUnknown's three is 3); Reserved<N> slots answer E_NOTIMPL.

#include <cstdint>

#include "platform/com/guid.h"
#include "platform/com/unknown.h"
#include "platform/win/types.h"

inline constexpr CLSID CLSID_WistaneCtrl = MakeGuid("{E915CCB1-446B-4D19-9407-28A1B54E9EF0}");
inline constexpr IID IID_IWistaneTranscoder = MakeGuid("{5B9AD859-9FE9-4189-8CE1-F785BF3A9F12}");
inline constexpr IID IID_IWistanePreview = MakeGuid("{2C65D894-0F08-4AF9-BEB2-DC8B59379B94}");

struct IWistaneTranscoder : IUnknown {
  // `*bytes` in: the buffer's bytes; out: the bytes it now holds (never
  // more). A failure leaves the buffer as it came.
  virtual HRESULT Transcode(BYTE* buffer, ULONG* bytes, BOOL isMenu) = 0;                           // 3
  virtual HRESULT SetSizes(ULONG reserved1, ULONG reserved2, ULONGLONG source, ULONGLONG target) = 0;  // 4
  virtual HRESULT ResetStreams() = 0;                                                                // 5
  virtual HRESULT Reset() = 0;                                                                       // 6
  // Removes the packets of a stream (and of a private-stream substream).
  virtual HRESULT DropStream(BYTE streamId, BYTE substreamId) = 0;                                   // 7
};
CORVALA_DECLARE_IID(IWistaneTranscoder, IID_IWistaneTranscoder);

// The preview is kept, not drawn: a server cannot draw in a client's window.
struct IWistanePreview : IUnknown {
  virtual HRESULT Reserved3() = 0;                  // 3
  virtual HRESULT Reserved4() = 0;                  // 4
  virtual HRESULT EnablePreview(BOOL enable) = 0;   // 5
  virtual HRESULT Reserved6() = 0;                  // 6
  virtual HRESULT SetPreviewWindow(HWND window) = 0;  // 7
};
CORVALA_DECLARE_IID(IWistanePreview, IID_IWistanePreview);
