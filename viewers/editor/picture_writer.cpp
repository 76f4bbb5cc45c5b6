#include "viewers/editor/picture_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <vector>

#include "imaging/codecs/image_files.h"
#include "imaging/codecs/jpeg_metadata.h"
#include "imaging/codecs/picture_orientation.h"
#include "imaging/model/base_image.h"

namespace {

// Creates a new passing file beside `path` with mode 0666 (the umask
// applies, as for every file the program makes). Its name carries no
// picture extension, so that nothing that watches the folder takes it for a
// new picture. -1 when none can be made.
int CreatePassingFile(const std::string& path, std::string* passing) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::mt19937 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = path + ".saving-";
    for (int i = 0; i < 6; ++i) name.push_back(kLetters[random() % (sizeof kLetters - 1)]);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      *passing = std::move(name);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

bool WriteAll(int fd, const std::vector<BYTE>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<std::size_t>(written);
  }
  return true;
}

// The source's metadata made true of the upright picture written at its
// new size; empty when the source is no JPEG or holds none.
std::vector<BYTE> MetadataFor(const std::string& source, const CBaseImage& image) {
  if (source.empty() || GetImageTypeFromName(source) != kImageTypeJpeg) return {};
  std::vector<BYTE> metadata = ReadJpegMetadata(source);
  if (metadata.empty()) return metadata;
  if (ReadPictureOrientation(source) != kOrientationUpright && !ResetMetadataOrientation(metadata)) {
    DropExifSegments(metadata);
  }
  UpdateMetadataForPixels(metadata, image.GetWidth(), image.GetHeight());
  return metadata;
}

}  // namespace

bool WritePictureReplacing(const std::string& path, CBaseImage& image, int quality, const std::string& source) {
  const int type = GetImageTypeFromName(path);
  if (type < 0) return false;
  struct stat target {};
  const bool exists = ::stat(path.c_str(), &target) == 0;
  if (exists && (target.st_mode & S_IWUSR) == 0) return false;
  const std::vector<BYTE> metadata = type == kImageTypeJpeg ? MetadataFor(source, image) : std::vector<BYTE>{};
  std::string passing;
  const int fd = CreatePassingFile(path, &passing);
  if (fd < 0) return false;
  bool written = false;
  if (!metadata.empty()) {
    std::vector<BYTE> bytes;
    written = EncodeJpegWithMetadata(image, quality, metadata, &bytes) && WriteAll(fd, bytes);
    ::close(fd);
  } else {
    ::close(fd);
    written = SaveImageFileOfType(passing.c_str(), type, image, quality);
  }
  if (written) {
    // On the disk before it takes the target's place.
    const int sync = ::open(passing.c_str(), O_WRONLY | O_CLOEXEC);
    written = sync >= 0 && ::fsync(sync) == 0;
    if (sync >= 0) ::close(sync);
  }
  if (written && exists) written = ::chmod(passing.c_str(), target.st_mode & 07777) == 0;
  if (written) written = ::rename(passing.c_str(), path.c_str()) == 0;
  if (!written) ::unlink(passing.c_str());
  return written;
}
