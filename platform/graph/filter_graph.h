#pragma once
// The graph manager (CLSID_FilterGraph): holds filters by name, connects
// their pins directly, runs, pauses and stops them (downstream filters
// change state before the filters that feed them, so a stop releases a
// streaming thread waiting inside a downstream filter before the source
// joins it), and tells when every rendering filter has had its end of
// stream.
//
// The class is registered in-process by RegisterFilterGraphClass (once per
// module that links this library), after which CoCreateInstance and
// CobindCoCreateInstance create it like any other class.

#include "platform/graph/graph_interfaces.h"

// Registers the graph manager's class object in this module's class table;
// later calls do nothing. S_OK.
HRESULT RegisterFilterGraphClass();
// A new graph manager queried for `riid`.
HRESULT CreateFilterGraph(REFIID riid, void** out);
// A pin enumerator over a filter's pins, in index order, taken now.
HRESULT CreatePinEnumerator(IBaseFilter* filter, IEnumPins** pins);
