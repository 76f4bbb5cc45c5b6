#pragma once
// The program's authoring object: `IDVDAuthor` (all five levels) over the
// authoring filter and the frame decoder. Most operations go on to the
// filter unchanged; the wrapper keeps the menu flag, inserts the frame
// decoder into the menu write and remembers the last value handed to
// operations 37 and 38. QueryInterface for IID_IBaseFilter answers the
// filter's own pointer, which is how callers reach the filter to build a
// graph around it.

#include "idl/dvd_author.h"

// Creates the frame decoder and the authoring filter through the activation
// entry and the wrapper over them. Their creation is not checked: an
// operation that needs a missing object answers E_NOINTERFACE. E_INVALIDARG
// without `out`, E_OUTOFMEMORY when the wrapper cannot be made; else S_OK
// with a wrapper counted once.
HRESULT CreateDVDAuthorWrapper(IDVDAuthor** out);

// The wrapper over objects the caller made (either may be null); the
// wrapper takes its own references.
HRESULT CreateDVDAuthorWrapperOver(IDVDAuthorFilter* filter, IFrameDecoder* decoder, IDVDAuthor** out);
