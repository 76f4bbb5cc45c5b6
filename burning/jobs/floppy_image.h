#pragma once
// CFloppyImage: copies a whole floppy, cylinder by cylinder, into a plain
// image file (no header: the sectors in order), which becomes the boot
// image of a bootable CD ("BOOT.img" in the work folder).

#include <string>

class CFloppyImage {
 public:
  CFloppyImage() = default;
  virtual ~CFloppyImage() = default;

  // `drive` as "A:"; true when the whole floppy was copied. The floppy is
  // held with an exclusive lock while it is read; a floppy another program
  // holds fails. A failure leaves a partly written image on disk.
  bool CreateImage(const std::string& drive, const std::string& imagePath);
};
