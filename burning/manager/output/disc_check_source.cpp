/*
 * Answers the insert-disc prompt from the burn manager's state, gathered anew on each call, and
 * passes on its tray and window requests. The device manager, project and options may each be
 * null; the fields they would fill then keep the defaults of DiscCheckInfo.
 */
#include "burning/manager/output/disc_check_source.h"

#include "burning/jobs/burn_manager.h"

DiscCheckInfo CBurnDiscCheckSource::GetDiscCheckInfo() const {
  DiscCheckInfo info;
  CBurnDeviceManager* devices = m_manager.GetDevices();
  if (devices) {
    const int current = devices->GetCurrentRecorder();
    RecorderRecord recorder{};
    if (devices->GetRecorderInfo(current, &recorder)) info.writableMask = recorder.capabilities;
    DiscRecord disc{};
    // A successful read is not enough: without a medium, or in the no-disc state, the disc counts
    // as absent.
    if (devices->GetDiscInfo(current, &disc) && disc.medium != 0 && disc.state != kNoDiscState) {
      info.discPresent = true;
      info.mediaType = static_cast<std::uint32_t>(disc.medium);
      info.discState = disc.state;
    }
    info.writesBluRay = devices->IsBluRayDrive(current);
  }
  if (CBurnProject* project = m_manager.GetBurnProject()) {
    info.projectSectors = static_cast<std::int64_t>(project->GetSizeInSectors(1));
    info.projectKind = project->GetKind();
  }
  if (const CBurnOptions* options = m_manager.GetOptions()) info.dvdWritingOff = (options->GetWriteFlags() & 1) != 0;
  return info;
}

void CBurnDiscCheckSource::EjectDisc(bool open) {
  if (CBurnDeviceManager* devices = m_manager.GetDevices()) devices->EjectDisc(open ? 1 : 0);
}

void CBurnDiscCheckSource::SetDiscCheckWindow(CWindow* window) {
  // Stored before the target runs, so a callback that asks GetDiscCheckWindow already gets the new
  // window, or null at the end.
  m_window = window;
  if (m_setTarget) m_setTarget(window);
}
