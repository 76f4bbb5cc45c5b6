#pragma once
// Building the recorder's graphs: the MPEG graph (encoders, multiplexer
// and file writer created by class id) and the AVI graph (encoders bound
// by moniker, the AVI multiplexer and the file writer), each filter
// configured with its set-value calls in their fixed order.

#include <string>

#include "libs/tv/lodwyn/recording_parameters.h"
#include "platform/graph/graph_interfaces.h"

// `videoPin` and `audioPin` are the sources' output pins (either may be
// null). Results: S_OK, or the codes of idl/lodwyn.h, or the creation or
// query error that stopped the building. A partly built graph stays.
HRESULT BuildMpegRecordingGraph(IGraphBuilder* graph, IPin* videoPin, IPin* audioPin, const std::u16string& target,
                                const RecordingParameters& p);
HRESULT BuildAviRecordingGraph(IGraphBuilder* graph, IPin* videoPin, IPin* audioPin, const std::u16string& target,
                               const RecordingParameters& p);

// The block handed with id 3843 to the MPEG video encoder: settings at
// fixed byte offsets, the other bytes zero.
constexpr std::size_t kMpegVideoBlockSize = 372;
void FillMpegVideoBlock(const RecordingParameters& p, BYTE* block);
