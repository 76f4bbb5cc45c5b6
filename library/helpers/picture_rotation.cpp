#include "library/helpers/picture_rotation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "imaging/codecs/image_files.h"
#include "imaging/codecs/jpeg_codec.h"
#include "imaging/codecs/jpeg_metadata.h"
#include "imaging/codecs/picture_orientation.h"
#include "imaging/core/stream.h"
#include "imaging/filters/image_filters.h"
#include "imaging/pixels/blit.h"
#include "imaging/settings/path_helpers.h"
#include "library/helpers/unique_name.h"

namespace {

using Bytes = std::vector<BYTE>;

bool ReadWholeFile(const std::string& path, Bytes& bytes) {
  CWin32FileStream stream(path, 0);
  if (stream.GetHandle() < 0) return false;
  const std::int64_t size = stream.GetSize();
  if (size < 0) return false;
  bytes.resize(static_cast<std::size_t>(size));
  return size == 0 || stream.Read(bytes.data(), size) == size;
}

// Writes the bytes to a new file and forces them to the disk; false on a
// short write (a full disk, a size limit) or a failed sync.
bool WriteWholeFile(const std::string& path, const Bytes& bytes) {
  CWin32FileStream stream(path, 1);
  if (stream.GetHandle() < 0) return false;
  const auto size = static_cast<std::int64_t>(bytes.size());
  if (stream.Write(bytes.data(), size) != size) return false;
  return ::fsync(stream.GetHandle()) == 0;
}

bool SaveTurnedJpeg(const std::string& newPath, CBaseImage& image, Bytes metadata) {
  // The kept Exif block describes the new pixels: their size, and no
  // thumbnail of the old ones.
  UpdateMetadataForPixels(metadata, image.GetWidth(), image.GetHeight());
  Bytes encoded;
  if (!EncodeJpegWithMetadata(image, kRotateJpegQuality, metadata, &encoded)) return false;
  return WriteWholeFile(newPath, encoded);
}

// The picture turned a quarter turn as it is shown. With `baked` the
// orientation is applied to the pixels first (the file's tag is then set
// to 1); otherwise the file keeps its tag and the stored pixels are turned
// so that the shown picture turns the asked way: a turn commutes with the
// turned orientations and is reversed by the mirrored ones.
std::unique_ptr<CImageBuffer> TurnAsShown(std::unique_ptr<CBaseImage> picture, int orientation, bool baked,
                                          bool counterClockwise) {
  if (orientation == kOrientationUpright) return RotateImage90(picture.get(), counterClockwise);
  if (!baked) {
    return RotateImage90(picture.get(), OrientationMirrors(orientation) ? !counterClockwise : counterClockwise);
  }
  const CBaseImage* stored = picture.get();
  std::unique_ptr<CBaseImage> upright = OrientImage(std::move(picture), orientation);
  if (upright.get() == stored) return nullptr;  // not applied: turning would show it wrong
  return RotateImage90(upright.get(), counterClockwise);
}

}  // namespace

RotateFileResult RotatePictureFile(const std::string& path, bool counterClockwise) {
  std::unique_ptr<CBaseImage> picture = LoadImageFile(path.c_str(), -1, -1, 0, 32, false);
  if (!picture) return RotateFileResult::kNotLoaded;
  const bool jpeg = GetImageTypeFromName(path) == kImageTypeJpeg;
  Bytes metadata;
  int orientation = kOrientationUpright;
  bool baked = false;
  if (jpeg) {
    Bytes old;
    if (ReadWholeFile(path, old) && !old.empty()) {
      metadata = CollectJpegMetadata(old);
      CMemoryStream stream(old.data(), static_cast<std::int64_t>(old.size()));
      orientation = ReadJpegOrientation(stream);
    }
    // A picture shown turned or mirrored is written upright, its kept Exif
    // block saying so, whenever the tag can be changed in place.
    baked = orientation != kOrientationUpright && ResetMetadataOrientation(metadata);
  }
  std::unique_ptr<CImageBuffer> turned = TurnAsShown(std::move(picture), orientation, baked, counterClockwise);
  if (!turned) return RotateFileResult::kNotRotated;

  // The new file lies in the same folder, so that the rename that puts it
  // in place cannot cross file systems, and keeps the extension that
  // chooses its format.
  const std::string folder = RemoveFileSpec(path);
  const std::string_view name = GetFileNamePart(path);
  const std::string_view extension = GetFileExtension(name);
  std::string stem(name.substr(0, name.size() - extension.size()));
  std::string newPath;
  if (!MakeUniqueTempName("." + stem + ".rotating" + std::string(extension), newPath,
                          folder.empty() ? "." : folder.c_str()))
    return RotateFileResult::kNotSaved;

  const bool saved = jpeg ? SaveTurnedJpeg(newPath, *turned, metadata)
                         : SaveImageFile(newPath.c_str(), *turned, kRotateJpegQuality);
  if (!saved) {
    std::remove(newPath.c_str());
    return RotateFileResult::kNotSaved;
  }
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) ::chmod(newPath.c_str(), info.st_mode & 07777);
  if (std::rename(newPath.c_str(), path.c_str()) != 0) {
    std::remove(newPath.c_str());
    return RotateFileResult::kNotReplaced;
  }
  return RotateFileResult::kDone;
}

std::unique_ptr<CBaseImage> LoadPictureAndThumbnail(const std::string& path, int width, int height,
                                                    std::unique_ptr<CBaseImage>* thumbnail) {
  std::unique_ptr<CBaseImage> large;
  std::unique_ptr<CBaseImage> small;
  // Shown upright, as every view shows the file.
  if (width < 0) {
    small = LoadUprightImageFile(path.c_str(), kRotateThumbnailSide, kRotateThumbnailSide, 32, true);
  } else {
    large = LoadUprightImageFile(path.c_str(), width, height, 32, true);
    if (large) small = ResizeImage(*large, kRotateThumbnailSide, kRotateThumbnailSide, false);
  }
  if (thumbnail) *thumbnail = std::move(small);
  return large;
}
