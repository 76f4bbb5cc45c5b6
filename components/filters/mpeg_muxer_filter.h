#pragma once
// The MPEG multiplexer filter: two inputs (each takes the video encoder's
// pictures or the audio encoder's PCM), one output of program-stream
// bytes. It codes the pictures with our MPEG video encoder and the sound
// with our Layer II encoder and multiplexes them with CProgramMultiplexer
// (id 515, the stream type: 2 -> mux type 1 (VCD), 3 -> 2 (MPEG-2
// program stream), 1 -> 4 (DVD), 0 -> 0 (MPEG-1 system stream); 513 the
// sector size). Pictures and sound are fed to the encoder in time order:
// each picture with the sound up to its end; the input that runs ahead
// waits for the other. Without a sound input each picture gets silence.
// Once every input has ended the rest is coded, the stream ends and the
// end of stream goes on to the writer.

#include "platform/graph/base_filter.h"

HRESULT CreateMpegMuxerFilter(REFIID riid, void** out);
