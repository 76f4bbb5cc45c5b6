/*
 * Follows changes of the mount table and udev events until they are device change notices, first
 * with the tracker alone, which returns them as lists, then with the source, which sends them to a
 * receiver as WM_DEVICECHANGE. The fixture gives a test its own folder, where rewriting a text
 * file stands for mounting and unmounting. The tracker compares with the table it last read,
 * beginning with the one present at its construction. A test therefore writes the old table,
 * builds the tracker or source, writes the new table and then asks for the changes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/session/device_change_source.h"
#include "platform/session/device_change_tracker.h"
#include "platform/session/tests/recording_receiver.h"
#include "testing/ui/gui_test_environment.h"

namespace fs = std::filesystem;

namespace {

// Bit 0 of a unit mask is A:, so D: is bit 3 (8), E: bit 4 (16) and F: bit 5 (32).
constexpr DWORD kD = 1u << 3;
constexpr DWORD kE = 1u << 4;
constexpr DWORD kF = 1u << 5;

// In this table /home has D: and proc has no letter, so the next drive added below it becomes E:.
const std::string kBase =
    "/dev/sda1 / ext4 rw 0 0\n"
    "proc /proc proc rw 0 0\n"
    "/dev/sda2 /home ext4 rw 0 0\n";

// A fake mount table and sysfs block folder in the test's own folder.
class DeviceChangeTest : public ::testing::Test {
 protected:
  // The folder carries the name of the running test, which keeps the tests of this fixture apart.
  // TMPDIR has to be set, since its value goes straight into a path.
  void SetUp() override {
    m_dir = fs::path(std::getenv("TMPDIR")) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(m_dir / "block");
    Mounts(kBase);
  }
  void TearDown() override { fs::remove_all(m_dir); }

  // Opening the stream empties the file, so a call replaces the whole table. The temporary stream
  // is closed at the end of the statement, and the text is in the file before the tracker reads
  // it.
  void Mounts(const std::string& text) { std::ofstream(m_dir / "mounts") << text; }
  std::string MountsFile() const { return (m_dir / "mounts").string(); }
  std::string BlockFolder() const { return (m_dir / "block").string(); }

  fs::path m_dir;
};

// Flags of 0 mean an ordinary volume; DBTF_MEDIA marks a disc and DBTF_NET a network share.
DeviceChangeNotice Volume(WPARAM event, DWORD mask, WORD flags = 0) {
  return DeviceChangeNotice{event, true, mask, flags};
}
// The default notice has no volume. The source sends it as DBT_DEVNODES_CHANGED with an lParam of
// 0.
const DeviceChangeNotice kNodes{};

// An event as `udevadm monitor --property` prints it.
UdevEventRecord Recorded(const std::string& text) {
  UdevEventRecord record;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // The first '=' splits the line, so a value may contain more of them. A line without one is
    // skipped.
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const std::string value = line.substr(eq + 1);
    // The map gets the whole record; the four properties below are also copied into their own
    // fields. A record without DEVTYPE, such as the sound device's, leaves devType as it was
    // constructed.
    record.properties[key] = value;
    if (key == "ACTION") record.action = value;
    if (key == "SUBSYSTEM") record.subsystem = value;
    if (key == "DEVTYPE") record.devType = value;
    if (key == "DEVNAME") record.devNode = value;
  }
  return record;
}

const char kDiscInserted[] =
    "ACTION=change\nDEVPATH=/devices/pci0000:00/0000:00:1f.2/ata2/host1/target1:0:0/1:0:0:0/block/sr0\n"
    "SUBSYSTEM=block\nDISK_MEDIA_CHANGE=1\nDEVNAME=/dev/sr0\nDEVTYPE=disk\nSEQNUM=4301\nID_CDROM=1\n"
    "ID_CDROM_DVD=1\nID_CDROM_MEDIA=1\nID_CDROM_MEDIA_DVD=1\nID_FS_TYPE=udf\nID_FS_LABEL=HOLIDAY\n";
// The request has no DISK_MEDIA_CHANGE and still lists the medium, so the state of the drive is
// the same as before.
const char kEjectRequest[] =
    "ACTION=change\nSUBSYSTEM=block\nDISK_EJECT_REQUEST=1\nDEVNAME=/dev/sr0\nDEVTYPE=disk\nSEQNUM=4310\n"
    "ID_CDROM=1\nID_CDROM_DVD=1\nID_CDROM_MEDIA=1\nID_CDROM_MEDIA_DVD=1\n";
// DISK_MEDIA_CHANGE is set here just as for the insertion. What differs is the missing
// ID_CDROM_MEDIA: the drive is empty now.
const char kDiscEjected[] =
    "ACTION=change\nSUBSYSTEM=block\nDISK_MEDIA_CHANGE=1\nDEVNAME=/dev/sr0\nDEVTYPE=disk\nSEQNUM=4311\n"
    "ID_CDROM=1\nID_CDROM_DVD=1\n";
const char kStickAdded[] =
    "ACTION=add\nSUBSYSTEM=block\nDEVNAME=/dev/sdb1\nDEVTYPE=partition\nSEQNUM=4402\nID_BUS=usb\n"
    "ID_FS_TYPE=vfat\nPARTN=1\n";
const char kCameraAdded[] =
    "ACTION=add\nSUBSYSTEM=usb\nDEVNAME=/dev/bus/usb/001/007\nDEVTYPE=usb_device\nSEQNUM=4500\n"
    "ID_VENDOR=Canon\nID_GPHOTO2=1\n";
// Follows the add event of the same node and must not give a second notice for one camera.
const char kCameraBound[] =
    "ACTION=bind\nSUBSYSTEM=usb\nDEVNAME=/dev/bus/usb/001/007\nDEVTYPE=usb_device\nSEQNUM=4501\n";
const char kSoundRemoved[] = "ACTION=remove\nSUBSYSTEM=sound\nDEVNAME=/dev/snd/pcmC1D0p\nSEQNUM=4600\n";

TEST_F(DeviceChangeTest, MountTableChangesBecomeVolumeNotices) {
  struct Case {
    const char* name;
    std::string mounts;
    bool udev;
    std::vector<DeviceChangeNotice> expected;
  };
  // The two disc rows have the same table and differ in `udev`. Without udev the mount is the sign
  // of a new disc and carries DBTF_MEDIA; with udev the insertion is reported separately and the
  // mount is an ordinary volume.
  const std::vector<Case> cases = {
      {"nothing changed", kBase, false, {}},
      {"stick mounted", kBase + "/dev/sdb1 /media/u/STICK vfat rw 0 0\n", false,
       {Volume(DBT_DEVICEARRIVAL, kE)}},
      {"disc mounted without udev", kBase + "/dev/sr0 /media/u/HOLIDAY udf ro 0 0\n", false,
       {Volume(DBT_DEVICEARRIVAL, kE, DBTF_MEDIA)}},
      {"disc mounted with udev", kBase + "/dev/sr0 /media/u/HOLIDAY udf ro 0 0\n", true,
       {Volume(DBT_DEVICEARRIVAL, kE)}},
      {"network share", kBase + "server:/photos /mnt/photos nfs4 rw 0 0\n", false,
       {Volume(DBT_DEVICEARRIVAL, kE, DBTF_NET)}},
      {"loop device and tmpfs are no drives", kBase + "/dev/loop3 /snap/x squashfs ro 0 0\ntmpfs /tmp tmpfs rw 0 0\n",
       false, {}},
      // D: goes; the drive after it takes its letter.
      {"home unmounted", "/dev/sda1 / ext4 rw 0 0\n", false, {Volume(DBT_DEVICEREMOVECOMPLETE, kD)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Mounts(kBase);
    // The base table has to be in the file at this point, because the tracker takes it as known
    // and reports differences from it.
    CDeviceChangeTracker tracker(MountsFile(), BlockFolder(), c.udev);
    Mounts(c.mounts);
    EXPECT_EQ(tracker.MountTableChanged(), c.expected);
    EXPECT_TRUE(tracker.MountTableChanged().empty());  // read once, reported once
  }
}

TEST_F(DeviceChangeTest, LettersMovingUpAreRemovalsFirstThenArrivals) {
  Mounts(kBase + "/dev/sdb1 /media/u/STICK vfat rw 0 0\n");
  CDeviceChangeTracker tracker(MountsFile(), BlockFolder(), false);
  // The stick moves from E: to D: because /home is gone. Both old letters are removed before D:
  // arrives with its new device; with the arrival first, the removal of D: would seem to take the
  // stick away again.
  Mounts("/dev/sda1 / ext4 rw 0 0\n/dev/sdb1 /media/u/STICK vfat rw 0 0\n");
  const std::vector<DeviceChangeNotice> expected = {Volume(DBT_DEVICEREMOVECOMPLETE, kD),
                                                    Volume(DBT_DEVICEREMOVECOMPLETE, kE),
                                                    Volume(DBT_DEVICEARRIVAL, kD)};
  EXPECT_EQ(tracker.MountTableChanged(), expected);
  EXPECT_EQ(tracker.GetDriveModel().FindDrive('D')->device, "/dev/sdb1");
}

TEST_F(DeviceChangeTest, RecordedDiscEventsCarryTheMediaFlagOncePerChange) {
  CDeviceChangeTracker tracker(MountsFile(), BlockFolder(), true);
  // Tells the tracker that the drive is empty, so that the insertion below is a change from a
  // known state.
  tracker.SetDiscPresent("/dev/sr0", false);

  // Inserted, not mounted yet: no letter.
  EXPECT_EQ(tracker.UdevEvent(Recorded(kDiscInserted)),
            (std::vector<DeviceChangeNotice>{Volume(DBT_DEVICEARRIVAL, 0, DBTF_MEDIA)}));
  // The desktop mounts it: an ordinary volume arrival.
  Mounts(kBase + "/dev/sr0 /media/u/HOLIDAY udf ro 0 0\n");
  // No media flag this time: the insertion above has already announced the disc.
  EXPECT_EQ(tracker.MountTableChanged(), (std::vector<DeviceChangeNotice>{Volume(DBT_DEVICEARRIVAL, kE)}));
  // The eject button: the disc is still in, nothing new.
  EXPECT_TRUE(tracker.UdevEvent(Recorded(kEjectRequest)).empty());
  // Unmounted and ejected before the mount table was looked at: the volume
  // goes, then the disc with the letter it had.
  Mounts(kBase);
  // UdevEvent looks at the mount table too, so the volume's removal comes out without a call of
  // MountTableChanged. The media notice still has E:, although the disc no longer has a letter in
  // the new table.
  EXPECT_EQ(tracker.UdevEvent(Recorded(kDiscEjected)),
            (std::vector<DeviceChangeNotice>{Volume(DBT_DEVICEREMOVECOMPLETE, kE),
                                             Volume(DBT_DEVICEREMOVECOMPLETE, kE, DBTF_MEDIA)}));
  // The drive is already known to be empty, so the same event a second time says nothing.
  EXPECT_TRUE(tracker.UdevEvent(Recorded(kDiscEjected)).empty());
}

TEST_F(DeviceChangeTest, RecordedDeviceNodeEvents) {
  CDeviceChangeTracker tracker(MountsFile(), BlockFolder(), true);
  EXPECT_EQ(tracker.UdevEvent(Recorded(kCameraAdded)), std::vector<DeviceChangeNotice>{kNodes});
  EXPECT_TRUE(tracker.UdevEvent(Recorded(kCameraBound)).empty());
  EXPECT_EQ(tracker.UdevEvent(Recorded(kSoundRemoved)), std::vector<DeviceChangeNotice>{kNodes});
  // A partition without a mount is a device node change ...
  EXPECT_EQ(tracker.UdevEvent(Recorded(kStickAdded)), std::vector<DeviceChangeNotice>{kNodes});
  // ... and one that is already mounted a volume arrival.
  Mounts(kBase + "/dev/sdb1 /media/u/STICK vfat rw 0 0\n");
  // The same record as above now gives a volume arrival in place of the node change, because the
  // table lists /dev/sdb1.
  EXPECT_EQ(tracker.UdevEvent(Recorded(kStickAdded)),
            (std::vector<DeviceChangeNotice>{Volume(DBT_DEVICEARRIVAL, kE)}));
}

TEST_F(DeviceChangeTest, SourceSendsVolumeRecordsThatLiveForTheCall) {
  DeviceChangeSourceOptions options;
  options.mountsFile = MountsFile();
  options.sysBlockFolder = BlockFolder();
  // Without udev the messages come from the table and from the event fed in by hand, whatever
  // devices the machine has.
  options.useUdev = false;
  auto owned = std::make_unique<CDeviceChangeSource>(options);
  CDeviceChangeSource* source = owned.get();
  CSystemEvents events;
  CRecordingReceiver receiver;
  events.SetReceiver(&receiver);
  events.AddSource(std::move(owned));
  EXPECT_TRUE(source->IsWatchingMounts());
  EXPECT_FALSE(source->IsWatchingUdev());

  Mounts(kBase + "/dev/sdb1 /media/u/STICK vfat rw 0 0\n/dev/sdc1 /media/u/CARD exfat rw 0 0\n");
  // Compares the table at once, so the test need not wait for the file watch.
  source->Rescan();
  source->FeedUdevEvent(Recorded(kCameraAdded));
  // Two drives arriving together are two messages with one letter each, not one message with a
  // joined mask.
  ASSERT_EQ(receiver.events.size(), 3u);
  for (int i = 0; i < 2; ++i) {
    const RecordedEvent& event = receiver.events[i];
    EXPECT_EQ(event.message, WM_DEVICECHANGE);
    EXPECT_EQ(event.wParam, DBT_DEVICEARRIVAL);
    ASSERT_TRUE(event.hasVolume);
    EXPECT_EQ(event.volume.dbcv_size, sizeof(DEV_BROADCAST_VOLUME));
    // Letters follow the order of the table: /dev/sdb1 gets E: (16) and /dev/sdc1 gets F: (32).
    EXPECT_EQ(event.volume.dbcv_unitmask, i == 0 ? kE : kF);
    EXPECT_EQ(event.volume.dbcv_flags, 0);
  }
  EXPECT_EQ(receiver.events[2].wParam, DBT_DEVNODES_CHANGED);
  EXPECT_EQ(receiver.events[2].lParam, 0);
}

TEST_F(DeviceChangeTest, SourceWithoutMountTableOrUdevStillStarts) {
  DeviceChangeSourceOptions options;
  // Neither path exists in the test's folder. The source must accept that and report both watches
  // as off.
  options.mountsFile = (m_dir / "missing").string();
  options.udevControl = (m_dir / "no-udev-control").string();
  auto owned = std::make_unique<CDeviceChangeSource>(options);
  CDeviceChangeSource* source = owned.get();
  CSystemEvents events;
  events.AddSource(std::move(owned));
  EXPECT_FALSE(source->IsWatchingMounts());
  EXPECT_FALSE(source->IsWatchingUdev());
  source->Rescan();  // nothing to compare, nothing sent
}

TEST_F(DeviceChangeTest, SourceOpensTheDeviceManagersMonitorWhenItRuns) {
  DeviceChangeSourceOptions options;
  options.mountsFile = MountsFile();
  options.sysBlockFolder = BlockFolder();
  options.udevControl = MountsFile();  // stands for the device manager's control socket
  auto owned = std::make_unique<CDeviceChangeSource>(options);
  CDeviceChangeSource* source = owned.get();
  CSystemEvents events;
  CRecordingReceiver receiver;
  events.SetReceiver(&receiver);
  events.AddSource(std::move(owned));
  // The monitor needs a netlink socket, which the surroundings of the test may not allow; that is
  // no failure of the source.
  if (!source->IsWatchingUdev()) GTEST_SKIP() << "no netlink socket for the device manager's monitor here";
  EXPECT_TRUE(source->IsWatchingMounts());
  // With the device manager a mounted disc is an ordinary volume; its
  // insertion comes from the device manager.
  Mounts(kBase + "/dev/sr0 /media/u/HOLIDAY udf ro 0 0\n");
  source->Rescan();
  // One message for the mount, matching the tracker's "disc mounted with udev" row above.
  ASSERT_EQ(receiver.events.size(), 1u);
  EXPECT_EQ(receiver.events[0].volume.dbcv_flags, 0);
}

}  // namespace
