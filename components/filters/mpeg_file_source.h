#pragma once
// The file source (CLSID_AsyncReader): opens a file and offers it on one
// output pin, "Output", as a byte stream that the connected parser reads
// at will through the pin's IAsyncReader. The stream type is MPEG: the
// MPEG-2 program subtype when the first pack header has the MPEG-2 form,
// the MPEG-1 system subtype otherwise.

#include "platform/graph/graph_interfaces.h"

// A new file source queried for `riid`.
HRESULT CreateMpegFileSourceFilter(REFIID riid, void** out);

// The subtype of an MPEG file by its first pack header within `count`
// bytes: MEDIASUBTYPE_MPEG2_PROGRAM or MEDIASUBTYPE_MPEG1System.
GUID MpegStreamSubtype(const BYTE* bytes, std::size_t count);
