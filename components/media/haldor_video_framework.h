#pragma once
// CHaldorVideoFramework: the video framework's player class
// (CLSID_HaldorVideoFramework). It opens a video file (MPEG program streams
// with the program's own readers, every other file with FFmpeg), shows the
// picture at the start position at once, and while running shows each
// picture when the clock reaches its time: the clock is the played
// position of its sound at the sound server, else the monotonic clock. It
// calls the callback's OnPosition for every picture shown (the time in
// units of 1024 x 100 ns) and OnEndOfPlay when play reaches the stop
// position or the end of the file, and then pauses. Pictures are drawn on
// the UI thread into the output window and rectangle (CVideoFramePresenter).
//
// Threads: the object is made, driven and released on the UI thread; one
// play thread of its own decodes, feeds the sound and paces the pictures,
// and calls the callback (never while holding the object's lock). The play
// thread ends with a stop flag; the release waits for it at most
// kHaldorPlayThreadStopMs and otherwise reports it and leaves it to end
// with the state it uses.

#include "components/media/haldor_video_interfaces.h"

constexpr int kHaldorPlayThreadStopMs = 5000;

// Registers the class in this process; *cookie is for CoRevokeClassObject.
HRESULT RegisterHaldorVideoFramework(DWORD* cookie);
// Registers the class once for the process (revoked as the process ends).
void RegisterHaldorVideoFrameworkClass();
// A new framework object queried for `riid`.
HRESULT CreateHaldorVideoFramework(REFIID riid, void** out);
