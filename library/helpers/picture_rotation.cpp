#include "library/helpers/picture_rotation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "imaging/codecs/image_files.h"
#include "imaging/codecs/jpeg_codec.h"
#include "imaging/codecs/jpeg_markers.h"
#include "imaging/core/stream.h"
#include "imaging/filters/image_filters.h"
#include "imaging/pixels/blit.h"
#include "imaging/settings/path_helpers.h"
#include "library/helpers/unique_name.h"
#include "library/items/picture_orientation.h"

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

bool IsKeptMetadata(BYTE marker) {
  return marker == 0xE1 || marker == 0xE2 || marker == 0xED;  // Exif/XMP, ICC profile, IPTC
}

// The metadata segments of the old JPEG, whole (marker and length
// included), in file order; none when the file is not a readable JPEG.
Bytes CollectMetadataSegments(const Bytes& file) {
  Bytes kept;
  if (file.empty()) return kept;
  CMemoryStream stream(const_cast<BYTE*>(file.data()), static_cast<std::int64_t>(file.size()));
  std::vector<JpegSegment> segments;
  WalkJpegSegments(stream, &segments);  // segments before a damaged part are still good
  for (const JpegSegment& segment : segments) {
    if (!IsKeptMetadata(segment.marker) || segment.length < 2) continue;
    if (segment.End() > static_cast<std::int64_t>(file.size())) continue;
    kept.insert(kept.end(), file.begin() + segment.start, file.begin() + segment.End());
  }
  return kept;
}

// The encoded picture with the metadata inserted after its SOI and JFIF
// header.
Bytes InsertMetadata(const Bytes& encoded, const Bytes& metadata) {
  if (metadata.empty()) return encoded;
  CMemoryStream stream(const_cast<BYTE*>(encoded.data()), static_cast<std::int64_t>(encoded.size()));
  std::vector<JpegSegment> segments;
  WalkJpegSegments(stream, &segments);
  std::int64_t insertAt = 2;  // after SOI
  for (std::size_t i = 1; i < segments.size() && segments[i].marker == kJpegMarkerApp0; ++i)
    insertAt = segments[i].End();
  Bytes out(encoded.begin(), encoded.begin() + insertAt);
  out.insert(out.end(), metadata.begin(), metadata.end());
  out.insert(out.end(), encoded.begin() + insertAt, encoded.end());
  return out;
}

// Sets the orientation of the first Exif segment among the kept ones to 1;
// false when none says anything that could be changed.
bool ResetKeptOrientation(Bytes& metadata) {
  std::size_t at = 0;
  while (at + 4 <= metadata.size()) {
    const std::size_t size = ((static_cast<std::size_t>(metadata[at + 2]) << 8) | metadata[at + 3]) + 2;
    if (size < 4 || size > metadata.size() - at) return false;
    const bool exif = metadata[at + 1] == kJpegMarkerApp1 && size >= 4 + sizeof kExifHeader &&
                      std::equal(kExifHeader, kExifHeader + sizeof kExifHeader, metadata.begin() + at + 4);
    if (exif) return ResetExifOrientation(metadata.data() + at, size);
    at += size;
  }
  return false;
}

bool SaveTurnedJpeg(const std::string& newPath, CBaseImage& image, const Bytes& metadata) {
  Bytes encoded;
  if (EncodeJpegToMemory(&image, kRotateJpegQuality, &encoded) <= 0) return false;
  return WriteWholeFile(newPath, InsertMetadata(encoded, metadata));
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
      metadata = CollectMetadataSegments(old);
      CMemoryStream stream(old.data(), static_cast<std::int64_t>(old.size()));
      orientation = ReadJpegOrientation(stream);
    }
    // A picture shown turned or mirrored is written upright, its kept Exif
    // block saying so, whenever the tag can be changed in place.
    baked = orientation != kOrientationUpright && ResetKeptOrientation(metadata);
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
  // Shown upright: the stored picture is fitted into the box turned as the
  // picture is.
  const int orientation = ReadPictureOrientation(path);
  if (width < 0) {
    small = OrientImage(LoadImageFile(path.c_str(), kRotateThumbnailSide, kRotateThumbnailSide, 0, 32, true),
                        orientation);
  } else {
    const bool swap = OrientationSwapsSides(orientation);
    large = OrientImage(LoadImageFile(path.c_str(), swap ? height : width, swap ? width : height, 0, 32, true),
                        orientation);
    if (large) small = ResizeImage(*large, kRotateThumbnailSide, kRotateThumbnailSide, false);
  }
  if (thumbnail) *thumbnail = std::move(small);
  return large;
}
