/*
 * Turns the control's current picture into a library file in one pass: grab, make the folder,
 * name, write, then offer; a failed grab or write ends it with an empty name.
 */
#include "capture/camera/capture_snapshot.h"

#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

#include "capture/base/dv_capture_events.h"
#include "platform/win/trace_file.h"

std::string TakeCaptureSnapshot(IDVCaptureOps& ops, IAvControl* control, IDVCamcorderHost& host,
                                CaptureSnapshotName name) {
  std::vector<std::uint8_t> dib;
  if (FAILED(ops.GrabStill(control, &dib)) || dib.empty()) return {};
  const std::string folder = host.CapturePictureFolder();
  std::error_code error;
  // The error is not examined, because a missing folder shows up as a failed SaveDib.
  std::filesystem::create_directories(folder, error);
  const std::string file = name(folder, host.LocalTime());
  if (SaveDib(file, dib) != 1) {
    WriteTrace(0, "The snapshot \"%s\" could not be written\n", file.c_str());
    return {};
  }
  host.AddFileToLibrary(file);
  return file;
}
