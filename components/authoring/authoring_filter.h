#pragma once
// The authoring filter (CLSID_DVDAuthorFilter): a filter with two inputs,
// "Video" (0) and "Audio" (1), that take the elementary streams of a part
// from a splitter; when every connected input has ended, the part is
// remultiplexed for the disc kind and the filter reports EC_COMPLETE
// (EC_ERRORABORT when the part cannot be remultiplexed). Its interfaces:
// the main one and its three extensions (IDVDAuthorFilter4), and the mux
// presets (IDVDMuxPreset).
//
// The recorder list holds one entry, the image writer "[A:] Disc Image":
// the final write puts a DVD-Video ISO image, or a Video CD / SVCD .cue and
// .bin, into the documents folder, named after the volume label (" (2)"
// and on when the name is taken).

#include "platform/com/unknown.h"

HRESULT CreateDVDAuthorFilter(REFIID riid, void** out);

// The name of the filter's one recorder.
constexpr char kAuthoringImageRecorderName[] = "[A:] Disc Image";
