#pragma once
// The audio encoder filter (MPEG path, and the AVI path's "Brannock Audio
// Encoder"): takes PCM, makes it 16-bit stereo at the rate of id 261
// (CPcmResampler; 0 keeps the input's rate) and hands it on with the Layer
// II settings (id 258: the bit rate in kbit/s; 257: the coding, where 0, 2
// and 3 all mean Layer II). The multiplexers code it.

#include "platform/graph/base_filter.h"

HRESULT CreateMpegAudioEncoderFilter(REFIID riid, void** out);
