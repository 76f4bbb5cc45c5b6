#pragma once
// COpticalDriveTable: the machine's optical drives under drive letters.
// udev's block devices with ID_CDROM=1 are the drives; a drive whose disc
// is mounted takes the letter the drive model gives that mount, any other
// the first letter (from D:) that neither the drive model nor another
// drive uses, and keeps it for the life of the table. Disc images (cue/bin
// files, ISO images, or the other image forms libcdio reads) can be
// registered as drives holding that disc: by `RegisterImage`, or by the
// user naming them in the environment variable CORVALA_DISC_IMAGES (paths
// separated by ':'), which each refresh reads; an image ejected (taken out
// with `UnregisterImage`) stays out until the program starts again. The
// pseudo-drives of CORVALA_EXTRA_RECORDERS are drives under the letters the
// drive model gives them, after the device nodes: an image disc (its image
// file), a recorder over a file (the file: blank while it holds no image)
// or the image recorder (its folder: always blank).

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/win/pseudo_drives.h"

class CDriveModel;

struct OpticalDrive {
  int letter = 0;     // 'D' ... 'Z'
  std::string path;   // the device node, the image file or the pseudo-drive's path
  std::string model;  // the drive's model, "Disc Image", or PseudoDriveModel's
  bool image = false;  // no device node: a disc image or a pseudo-drive
  std::optional<PseudoRecorderKind> pseudoKind;  // set on the pseudo-drives
};

// udev's optical drive nodes ("/dev/sr0", ...) with their models.
struct OpticalNode {
  std::string node;
  std::string model;
};
std::vector<OpticalNode> EnumerateUdevOpticalNodes();

class COpticalDriveTable {
 public:
  // Reads the nodes (udev's when `nodes` is not given) against the drive
  // model's letters; the drive model's pseudo-drives follow the nodes, then
  // the registered images, those of CORVALA_DISC_IMAGES registered first
  // when they are new.
  void Refresh(const CDriveModel& drives, const std::vector<OpticalNode>& nodes);
  void Refresh(const CDriveModel& drives) { Refresh(drives, EnumerateUdevOpticalNodes()); }

  // Registers a disc image as a drive (its letter chosen as for a node);
  // the letter, 0 when none is free.
  int RegisterImage(const CDriveModel& drives, const std::string& path);
  void UnregisterImage(const std::string& path);

  const std::vector<OpticalDrive>& Drives() const { return m_drives; }
  const OpticalDrive* FindDrive(int letter) const;

 private:
  int LetterFor(const CDriveModel& drives, const std::string& path, const std::string& node);

  std::vector<OpticalDrive> m_drives;
  std::vector<OpticalDrive> m_images;
  std::map<std::string, int> m_kept;  // path -> letter
  std::set<std::string> m_fromEnvironment;  // the images of CORVALA_DISC_IMAGES taken in once
};

// The variable's images, in its order, empty parts left out.
std::vector<std::string> DiscImagesOfEnvironment();
