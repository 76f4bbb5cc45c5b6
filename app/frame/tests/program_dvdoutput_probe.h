#pragma once
// The program driver's look at the DVD video task's output step as a user
// meets it (--probe-dvd-output 1), during the disc write of the DVD step
// (program_dvdstory_probe.h): the page as it is shown in the main window,
// and the box that tells the end of the write, answered with the mouse.
// While the probe is off, both hooks do nothing.

#include "platform/win/message_box.h"

class CDVDOutputWnd;

// The driver's option.
void EnableDvdOutputProbe();

// The page grabbed at its size in the main window: each of its ten labels
// as text on the panel where its group puts it, each of its six buttons
// with a caption, and the chapters and pages of the menu its preview
// shows. Prints "dvd output page size W x H labels L of 10 captions C of 6
// preview chapters N pages P missing ..."; false when a label or caption
// is missing.
bool ProbeDvdOutputPage(CDVDOutputWnd& page);

// The handler for the boxes of the disc write, on top of `next`: the box
// telling the end of the write ("Burning complete." or "Burning Failed.")
// shows as the program's own message box and is answered by a mouse click
// at the centre of its OK, given through Qt's window-system input; every
// box then goes on to `next`. Prints "dvd output end box <text> progress
// gone <0|1> closed by click <0|1>".
MessageBoxHandler DvdOutputEndBoxByClick(MessageBoxHandler next);
