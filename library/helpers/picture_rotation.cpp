#include "library/helpers/picture_rotation.h"

#include <sys/stat.h>
#include <unistd.h>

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

bool SaveTurnedJpeg(const std::string& oldPath, const std::string& newPath, CBaseImage& image) {
  Bytes encoded;
  if (EncodeJpegToMemory(&image, kRotateJpegQuality, &encoded) <= 0) return false;
  Bytes old;
  const Bytes metadata = ReadWholeFile(oldPath, old) ? CollectMetadataSegments(old) : Bytes{};
  return WriteWholeFile(newPath, InsertMetadata(encoded, metadata));
}

}  // namespace

RotateFileResult RotatePictureFile(const std::string& path, bool counterClockwise) {
  std::unique_ptr<CBaseImage> picture = LoadImageFile(path.c_str(), -1, -1, 0, 32, false);
  if (!picture) return RotateFileResult::kNotLoaded;
  std::unique_ptr<CImageBuffer> turned = RotateImage90(picture.get(), counterClockwise);
  picture.reset();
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

  const bool saved = GetImageTypeFromName(path) == kImageTypeJpeg
                         ? SaveTurnedJpeg(path, newPath, *turned)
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
  if (width < 0) {
    small = LoadImageFile(path.c_str(), kRotateThumbnailSide, kRotateThumbnailSide, 0, 32, true);
  } else {
    large = LoadImageFile(path.c_str(), width, height, 0, 32, true);
    if (large) small = ResizeImage(*large, kRotateThumbnailSide, kRotateThumbnailSide, false);
  }
  if (thumbnail) *thumbnail = std::move(small);
  return large;
}
