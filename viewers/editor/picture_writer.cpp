#include "viewers/editor/picture_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "imaging/codecs/image_files.h"

bool WritePictureReplacing(const std::string& path, CBaseImage& image, int quality) {
  const int type = GetImageTypeFromName(path);
  if (type < 0) return false;
  struct stat target {};
  const bool exists = ::stat(path.c_str(), &target) == 0;
  if (exists && (target.st_mode & S_IWUSR) == 0) return false;
  // The passing file carries no picture extension, so that nothing that
  // watches the folder takes it for a new picture.
  std::string passing = path + ".saving-XXXXXX";
  const int fd = ::mkstemp(passing.data());
  if (fd < 0) return false;
  ::close(fd);
  bool written = SaveImageFileOfType(passing.c_str(), type, image, quality);
  if (written && exists) written = ::chmod(passing.c_str(), target.st_mode & 07777) == 0;
  if (written) written = ::rename(passing.c_str(), path.c_str()) == 0;
  if (!written) ::unlink(passing.c_str());
  return written;
}
