#pragma once
// The MPEG splitters: CLSID_MMSPLITTER takes MPEG-2 program streams,
// CLSID_MPEG1Splitter MPEG-1 system streams, each on its input pin
// ("Input") from a source that answers IAsyncReader.
//
// On connection the splitter walks the start of the stream and makes one
// output pin per video or audio stream, in the order the streams first
// appear, named "Video" or "Audio". While paused or running one thread
// reads the stream packet by packet and delivers each payload on its
// stream's pin (pins left unconnected are passed over), with the packet's
// presentation time from the first one, then ends every connected pin's
// stream. The filter seeks only to the start: its duration runs from the
// first to the last time stamp of the stream, its position is the time of
// the last payload delivered.

#include "platform/graph/graph_interfaces.h"

// A new splitter of `clsid` (one of the two above) queried for `riid`;
// CLASS_E_CLASSNOTAVAILABLE for another class.
HRESULT CreateMpegSplitterFilter(const CLSID& clsid, REFIID riid, void** out);
HRESULT CreateMpeg2SplitterFilter(REFIID riid, void** out);
HRESULT CreateMpeg1SplitterFilter(REFIID riid, void** out);

// How far into the stream the splitter looks for its streams when it is
// connected, and how far back from the end for the last time stamp.
constexpr long long kSplitterScanBytes = 4 * 1024 * 1024;
