/*
 * Turns mount table changes and device manager events into notices to send. The tracker keeps the
 * last reading of the drive model, and Reread compares it with a fresh one, so volume notices are
 * the differences between two readings. MountTableChanged does just that. UdevEvent adds what the
 * mount table cannot show, such as a disc going in or out, using the disc state kept per device
 * node.
 */
#include "platform/session/device_change_tracker.h"

#include <algorithm>

namespace {

// Identity is letter, mount point and device together, so a letter that passes to another device
// counts as one volume gone and one arrived.
bool SameVolume(const DriveInfo& a, const DriveInfo& b) {
  return a.letter == b.letter && a.mountPoint == b.mountPoint && a.device == b.device;
}

bool Contains(const std::vector<DriveInfo>& drives, const DriveInfo& drive) {
  return std::any_of(drives.begin(), drives.end(), [&](const DriveInfo& d) { return SameVolume(d, drive); });
}

bool IsAddOrRemove(const std::string& action) { return action == "add" || action == "remove"; }

}  // namespace

std::string UdevEventRecord::Property(const std::string& name) const {
  auto it = properties.find(name);
  return it != properties.end() ? it->second : std::string();
}

// 'e' is folded to 'E' and gives bit 4, 0x10. The 0 that LetterOfDevice returns for no letter
// gives an empty mask.
DWORD UnitMaskOfLetter(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z') return 0;
  return DWORD{1} << (letter - 'A');
}

// The model reads from the members, since the parameters are already moved from; m_model must
// therefore stay declared after both paths.
CDeviceChangeTracker::CDeviceChangeTracker(std::string mountsFile, std::string sysBlockFolder,
                                           bool discEventsFromUdev)
    : m_mountsFile(std::move(mountsFile)),
      m_sysBlockFolder(std::move(sysBlockFolder)),
      m_discEventsFromUdev(discEventsFromUdev),
      m_model(m_mountsFile, m_sysBlockFolder) {}

std::vector<DeviceChangeNotice> CDeviceChangeTracker::Reread() {
  CDriveModel fresh(m_mountsFile, m_sysBlockFolder);
  std::vector<DeviceChangeNotice> notices;
  auto noticeFor = [&](WPARAM event, const DriveInfo& drive) {
    DeviceChangeNotice notice;
    notice.event = event;
    notice.volume = true;
    notice.unitMask = UnitMaskOfLetter(drive.letter);
    if (drive.type == DRIVE_REMOTE) notice.flags |= DBTF_NET;
    if (drive.type == DRIVE_CDROM && !m_discEventsFromUdev) notice.flags |= DBTF_MEDIA;
    notices.push_back(notice);
  };
  // Removals go first: when E: moves from one device to another, the receiver sees 0x10 leave
  // before 0x10 arrives.
  for (const auto& drive : m_model.GetDrives()) {
    if (!Contains(fresh.GetDrives(), drive)) noticeFor(DBT_DEVICEREMOVECOMPLETE, drive);
  }
  for (const auto& drive : fresh.GetDrives()) {
    if (!Contains(m_model.GetDrives(), drive)) noticeFor(DBT_DEVICEARRIVAL, drive);
  }
  m_model = std::move(fresh);
  return notices;
}

std::vector<DeviceChangeNotice> CDeviceChangeTracker::MountTableChanged() { return Reread(); }

char CDeviceChangeTracker::LetterOfDevice(const std::string& devNode, const CDriveModel& model) const {
  if (devNode.empty()) return 0;
  for (const auto& drive : model.GetDrives()) {
    if (drive.device == devNode) return drive.letter;
  }
  return 0;
}

void CDeviceChangeTracker::SetDiscPresent(const std::string& devNode, bool present) {
  if (!devNode.empty()) m_discPresent[devNode] = present;
}

std::vector<DeviceChangeNotice> CDeviceChangeTracker::UdevEvent(const UdevEventRecord& event) {
  if (event.subsystem != "block") {
    if (!IsAddOrRemove(event.action)) return {};
    return {DeviceChangeNotice{}};
  }

  if (event.action == "change" && event.Property("ID_CDROM") == "1") {
    const bool present = event.Property("ID_CDROM_MEDIA") == "1";
    // A drive with no recorded state counts as changed, so its first event yields a disc notice.
    auto known = m_discPresent.find(event.devNode);
    const bool changed = known == m_discPresent.end() || known->second != present;
    // An eject request or a lock change of the tray says nothing new about
    // the disc: only a different disc state is a notice.
    if (!changed) return Reread();
    m_discPresent[event.devNode] = present;
    // The letter while the disc's file system is mounted: before an
    // unmount for an ejection, after a mount for an insertion.
    char letter = LetterOfDevice(event.devNode, m_model);
    std::vector<DeviceChangeNotice> notices = Reread();
    // Reread has replaced m_model, so this second lookup sees a file system mounted since the last
    // reading.
    if (letter == 0) letter = LetterOfDevice(event.devNode, m_model);
    DeviceChangeNotice disc;
    disc.event = present ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE;
    disc.volume = true;
    disc.unitMask = UnitMaskOfLetter(letter);
    disc.flags = DBTF_MEDIA;
    notices.push_back(disc);
    return notices;
  }

  std::vector<DeviceChangeNotice> notices = Reread();
  if (IsAddOrRemove(event.action)) {
    // Forgotten so that a drive returning under the same node starts with no known disc state.
    if (event.action == "remove") m_discPresent.erase(event.devNode);
    if (notices.empty()) notices.push_back(DeviceChangeNotice{});
  }
  return notices;
}
