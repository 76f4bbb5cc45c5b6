#pragma once
// The AVI path's filters:
// - the MPEG-4 video encoder ("Brannock MPEG4 Video Encoder", libavcodec's
//   mpeg4 with the "XVID" tag): RGB32/RGB24 frames in, coded frames out;
//   id 9 the bit rate (kbit/s), id 11 the picture rate x 1000; the other
//   ids, and the log file named by id 21, are recorded only;
// - "1PCM": PCM passed through, with no configuration interface;
// - "17IMA ADPCM": PCM coded as IMA ADPCM (libavcodec's adpcm_ima_wav),
//   no configuration interface;
// - the AVI multiplexer (CLSID_AviDest, libavformat's "avi" muxer): video
//   first, then sound (PCM, IMA ADPCM, or the audio encoder's PCM coded
//   here as Layer II by our encoder); interleaved, with the index; the
//   software tag "ISFT" from its property bag; its writes go to the file
//   writer with their byte positions.

#include "platform/graph/base_filter.h"

HRESULT CreateMpeg4VideoEncoderFilter(REFIID riid, void** out);
HRESULT CreatePcmPassThroughFilter(REFIID riid, void** out);
HRESULT CreateImaAdpcmEncoderFilter(REFIID riid, void** out);
HRESULT CreateAviMuxFilter(REFIID riid, void** out);
