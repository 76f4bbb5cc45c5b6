#pragma once
// The parts of the teletext input benchmark (teletext_input_bench): each a
// function that makes its input, times ours against the reference on it,
// prints its figures and returns 0 (non-zero when it could not run). The
// program's main runs them in turn.

// (a) Ten minutes of NTSC line-21 fields with captions and XDS through the
// line-21 decoder, against libzvbi's raw decoder and vbi_decode.
int RunNtscFieldsBench();

// (b) A 10-minute DVB transport stream (video, sound and teletext) through
// the DVB teletext input to pages, against FFmpeg's demultiplexer and
// teletext decoder on the same file, timed as a process.
int RunDvbInputBench();
