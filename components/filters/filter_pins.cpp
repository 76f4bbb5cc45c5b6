/*
 * Cuts a run of bytes into samples of the pin's own buffer size and delivers them in order, so a
 * payload may be larger than one buffer. The pieces of one call share the same times and sync
 * flag.
 */
#include "components/filters/filter_pins.h"

#include <cstring>

HRESULT DeliverBytes(CBaseOutputPin* pin, const BYTE* bytes, LONG size, const REFERENCE_TIME* start,
                     const REFERENCE_TIME* end, bool sync) {
  // A size of zero or less delivers nothing and counts as success.
  while (size > 0) {
    CComPtr<IMediaSample> sample;
    HRESULT hr = pin->GetDeliveryBuffer(&sample.p);
    if (FAILED(hr)) return hr;
    BYTE* target = nullptr;
    sample->GetPointer(&target);
    const LONG part = std::min(size, sample->GetSize());
    if (part <= 0) return E_FAIL;
    std::memcpy(target, bytes, static_cast<std::size_t>(part));
    sample->SetActualDataLength(part);
    sample->SetTime(start, end);
    sample->SetSyncPoint(sync ? TRUE : FALSE);
    hr = pin->Deliver(sample);
    // S_FALSE stops the loop too and goes back to the caller, with the remaining bytes
    // undelivered.
    if (hr != S_OK) return hr;
    bytes += part;
    size -= part;
  }
  return S_OK;
}
