// The hand-over points from the demultiplexer to its audio path. No audio is
// decoded yet: an audio packet offered by NextPacket is passed over by its
// PES length, so that the video reading goes on right after it.

#include "mpeg/demux/mpeg_demuxer.h"

int CMpegDemuxer::ParseAudioHeader(int /*kind*/) {
  // The read position stands right after the packet's start code.
  payloadRemaining = ReadWord();
  audioPacketLength = payloadRemaining;
  Skip(payloadRemaining);
  payloadRemaining = 0;
  return 0;
}

void CMpegDemuxer::DecodeAudioPayload() {
  // Nothing is decoded: the payload is passed over.
  Skip(payloadRemaining);
  payloadRemaining = 0;
}

void CMpegDemuxer::ResetAudioDecoder() {}
