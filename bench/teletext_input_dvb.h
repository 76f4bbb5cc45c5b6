#pragma once
// The DVB part of the teletext input benchmark: a 10-minute DVB transport
// stream (video, sound and teletext) through the DVB teletext input to
// pages, against FFmpeg's demultiplexer and teletext decoder on the same
// file. Prints its figures; returns 0, or 1 when the input cannot be made
// or a run fails.
int RunDvbInputBench();
