#pragma once
// The file writer filters: the MPEG path's writer (its settings ids 1280
// and 1281 are recorded only) and the AVI path's CLSID_FileWriter. Both
// take a stream of bytes; a sample with a time is written at the byte
// position its start gives (the AVI multiplexer goes back to fill in its
// headers), one without at the end of what was written. The file is opened
// when the graph starts (overwritten in mode 1, else kept and written
// over) and closed at the end of the stream, after which the writer
// reports EC_COMPLETE.

#include "platform/graph/base_filter.h"

HRESULT CreateMpegFileWriterFilter(REFIID riid, void** out);
HRESULT CreateFileWriterFilter(REFIID riid, void** out);
