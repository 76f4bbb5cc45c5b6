/*
 * Builds the list of optical drives and gives each a letter. Refresh rebuilds m_drives from the
 * device nodes, the drive model's pseudo-drives and the registered images, in that order. m_images
 * and m_kept outlast a refresh, so images stay registered and drives tend to keep their letters.
 * Pointers from FindDrive point into m_drives and must not be held across a call that changes the
 * table.
 */
#include "components/optical/optical_drive_table.h"

#include <libudev.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <sstream>

#include "platform/win/drive_model.h"

// If udev cannot be reached the list is empty. Sorting by node fixes the order in which Refresh
// hands out letters; it compares text, so /dev/sr10 comes before /dev/sr2.
std::vector<OpticalNode> EnumerateUdevOpticalNodes() {
  std::vector<OpticalNode> nodes;
  udev* context = udev_new();
  if (context == nullptr) return nodes;
  udev_enumerate* walk = udev_enumerate_new(context);
  if (walk != nullptr) {
    udev_enumerate_add_match_subsystem(walk, "block");
    udev_enumerate_add_match_property(walk, "ID_CDROM", "1");
    udev_enumerate_scan_devices(walk);
    for (udev_list_entry* e = udev_enumerate_get_list_entry(walk); e != nullptr; e = udev_list_entry_get_next(e)) {
      udev_device* device = udev_device_new_from_syspath(context, udev_list_entry_get_name(e));
      if (device == nullptr) continue;
      const char* node = udev_device_get_devnode(device);
      const char* model = udev_device_get_property_value(device, "ID_MODEL");
      // The strings belong to the udev device, so they are copied before it is released. A missing
      // model becomes an empty string.
      if (node != nullptr) nodes.push_back(OpticalNode{node, model != nullptr ? model : ""});
      udev_device_unref(device);
    }
    udev_enumerate_unref(walk);
  }
  udev_unref(context);
  std::sort(nodes.begin(), nodes.end(), [](const OpticalNode& a, const OpticalNode& b) { return a.node < b.node; });
  return nodes;
}

// Tries the mount's letter, then the one kept for this path, then the first free one. With D in
// the drive model and E kept for another path, a new drive gets F. A result of 0 means D to Z are
// all taken.
int COpticalDriveTable::LetterFor(const CDriveModel& drives, const std::string& path, const std::string& node) {
  // A mounted disc: the drive model's letter.
  if (!node.empty()) {
    for (const DriveInfo& d : drives.GetDrives()) {
      if (d.device == node) return m_kept[path] = static_cast<unsigned char>(d.letter);
    }
  }
  const auto used = [&](int letter) {
    if (drives.FindDrive(static_cast<char>(letter)) != nullptr) return true;
    // Letters kept for other paths count as used even when those drives are not in the current
    // list.
    for (const auto& [other, kept] : m_kept) {
      if (other != path && kept == letter) return true;
    }
    return false;
  };
  const auto kept = m_kept.find(path);
  // A kept letter is given up once the drive model uses it, and the search below finds another.
  if (kept != m_kept.end() && !used(kept->second)) return kept->second;
  for (int letter = 'D'; letter <= 'Z'; ++letter) {
    if (!used(letter)) return m_kept[path] = letter;
  }
  m_kept.erase(path);
  return 0;
}

// "/a.iso::/b.cue" gives two paths, so a path containing a colon cannot be named here.
std::vector<std::string> DiscImagesOfEnvironment() {
  std::vector<std::string> images;
  const char* text = std::getenv("CORVALA_DISC_IMAGES");
  if (text == nullptr) return images;
  std::istringstream in(text);
  std::string part;
  while (std::getline(in, part, ':')) {
    if (!part.empty()) images.push_back(part);
  }
  return images;
}

void COpticalDriveTable::Refresh(const CDriveModel& drives, const std::vector<OpticalNode>& nodes) {
  // The user's images come in once; one ejected stays out.
  for (const std::string& path : DiscImagesOfEnvironment()) {
    // UnregisterImage leaves this set alone, which is what keeps an ejected image from coming back
    // on the next refresh.
    if (!m_fromEnvironment.insert(path).second) continue;
    if (std::none_of(m_images.begin(), m_images.end(), [&](const OpticalDrive& d) { return d.path == path; })) {
      m_images.push_back(OpticalDrive{0, path, "Disc Image", true, std::nullopt});
    }
  }
  m_drives.clear();
  for (const OpticalNode& n : nodes) {
    const int letter = LetterFor(drives, n.node, n.node);
    if (letter != 0) m_drives.push_back(OpticalDrive{letter, n.node, n.model, false, std::nullopt});
  }
  for (const DriveInfo& d : drives.GetDrives()) {
    if (!d.pseudoKind) continue;
    m_drives.push_back(OpticalDrive{static_cast<unsigned char>(d.letter), d.device, PseudoDriveModel(*d.pseudoKind),
                                    true, d.pseudoKind});
  }
  // Taken by reference so that m_images learns the new letter too. An image that gets 0 stays
  // registered and is tried again on the next refresh.
  for (OpticalDrive& image : m_images) {
    image.letter = LetterFor(drives, image.path, std::string());
    if (image.letter != 0) m_drives.push_back(image);
  }
}

// A path already registered returns its current letter and adds nothing. The image goes into
// m_drives to show at once and into m_images to survive the next refresh.
int COpticalDriveTable::RegisterImage(const CDriveModel& drives, const std::string& path) {
  for (const OpticalDrive& image : m_images) {
    if (image.path == path) return image.letter;
  }
  const int letter = LetterFor(drives, path, std::string());
  if (letter == 0) return 0;
  OpticalDrive image{letter, path, "Disc Image", true, std::nullopt};
  m_images.push_back(image);
  m_drives.push_back(image);
  return letter;
}

void COpticalDriveTable::UnregisterImage(const std::string& path) {
  std::erase_if(m_images, [&](const OpticalDrive& d) { return d.path == path; });
  // The pseudo-drives are the environment's, not registered: they stay.
  std::erase_if(m_drives, [&](const OpticalDrive& d) { return d.image && !d.pseudoKind && d.path == path; });
  // Frees the letter for other drives; the same image registered later may get a different one.
  m_kept.erase(path);
}

const OpticalDrive* COpticalDriveTable::FindDrive(int letter) const {
  for (const OpticalDrive& d : m_drives) {
    if (d.letter == letter) return &d;
  }
  return nullptr;
}
