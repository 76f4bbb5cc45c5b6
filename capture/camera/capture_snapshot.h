#pragma once
// Snapshots of a capture device window: the control's current picture
// written as a BMP file into the host's capture picture folder and offered
// to the library. UI thread only.

#include <ctime>
#include <string>

#include "capture/camera/dv_camcorder_wnd.h"

// Names a snapshot file in `folder` for the local time `now`.
using CaptureSnapshotName = std::string (*)(const std::string& folder, const std::tm& now);

// Grabs the picture, makes the picture folder when missing and writes the
// file `name` gives. Returns the file, added to the library; empty when
// there was no picture or the file could not be written (a trace line names
// it): a picture not written is not offered to the library.
std::string TakeCaptureSnapshot(IDVCaptureOps& ops, IAvControl* control, IDVCamcorderHost& host,
                                CaptureSnapshotName name);
