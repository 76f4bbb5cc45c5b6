#pragma once
// The program driver's run of the audio CD task: its start shows the track
// list in the collection; two MP3 files and a WAV file dragged from the
// library become "No. 1".."No. 3" with their lengths, the panel's free
// time follows, and a title edited in place is the track's title.
// Prints "audio cd ..." lines; "failed: ..." when a step cannot run.

class CMainApp;
class CMainFrame;

bool ProbeAudioCdTask(CMainApp& app, CMainFrame& frame);
