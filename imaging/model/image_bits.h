#pragma once
// IImageBits: the small reference-counted interface through which a memory
// RGB image (and the images derived from it) can be handed out.
//
// QueryInterface accepts IID_IUnknown and IID_IImageBits. The four getters
// copy the image's geometry fields and return S_OK; LockBits and UnlockBits
// reach the image's own locking. Ownership is not counted while the image is
// held through its class pointer: the count starts at 0, a receiver that
// keeps the interface calls AddRef (or QueryInterface) and Release, and the
// Release that brings the count to 0 deletes the whole image. A receiver
// given a pointer it did not add a reference to must not release it.

#include <cstdint>

#include "platform/com/guid.h"
#include "platform/com/unknown.h"
#include "platform/win/types.h"

struct IImageBits : IUnknown {
  virtual HRESULT GetSize(LONG* width, LONG* height) = 0;
  virtual HRESULT GetBitCount(LONG* bitsPerPixel) = 0;
  virtual HRESULT GetRowBytes(std::int64_t* rowBytes) = 0;
  virtual HRESULT GetPitch(std::int64_t* pitch) = 0;
  virtual HRESULT LockBits(BYTE** bits) = 0;
  virtual HRESULT UnlockBits() = 0;
};

constexpr IID IID_IImageBits = MakeGuid("{E69BD884-B25C-4D20-AECA-4F942C7DDE89}");
CORVALA_DECLARE_IID(IImageBits, IID_IImageBits);
