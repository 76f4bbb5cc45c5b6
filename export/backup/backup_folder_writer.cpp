/*
 * Copies files, or writes resized pictures as JPEG, into one folder per media kind below a target
 * folder. SetTarget has to run first, because AddFile refuses every file while the target is
 * empty. Both ways of writing take their folder from KindFolder, join a file name to it and pass
 * the result through MakeUniqueBackupPath, so a name already in use gets a number. Each call that
 * returns false adds one to the failure count they share.
 */
#include "export/backup/backup_folder_writer.h"

#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "imaging/codecs/image_files.h"
#include "imaging/codecs/jpeg_codec.h"
#include "imaging/codecs/jpeg_metadata.h"
#include "imaging/codecs/picture_orientation.h"
#include "imaging/model/base_image.h"
#include "imaging/settings/path_helpers.h"

namespace {

namespace fs = std::filesystem;

constexpr int kBackupJpegQuality = 90;
// Past this many taken names the folder is not worth searching further.
constexpr int kMaxUniqueTries = 1000000;

std::string FileNameOf(std::string_view path) { return std::string(GetFileNamePart(path)); }

// The extension of a file name with its dot ("" without one).
std::string ExtensionOf(std::string_view name) {
  // The last dot decides: "a.tar.gz" gives ".gz", and a name such as ".profile" is all extension.
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

void MakeParentFolder(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return;
  const std::string parent = path.substr(0, slash);
  if (!PathExists(parent)) CreateFolderTree(parent);
}

// The source's metadata (Exif with its date and camera, XMP, IPTC, the
// colour profile) made true of the resized picture, which is written
// upright at its new size; empty when the source is no JPEG or holds none.
std::vector<BYTE> MetadataOfResized(const std::string& source, const CBaseImage& image) {
  if (GetImageTypeFromName(source) != kImageTypeJpeg) return {};
  std::vector<BYTE> metadata = ReadJpegMetadata(source);
  if (metadata.empty()) return metadata;
  // The resized pixels already stand upright, so an old orientation value would make viewers turn
  // the picture a second time. If it can't be reset, the Exif segments go, and the date and camera
  // with them.
  if (ReadPictureOrientation(source) != kOrientationUpright && !ResetMetadataOrientation(metadata)) {
    DropExifSegments(metadata);
  }
  UpdateMetadataForPixels(metadata, image.GetWidth(), image.GetHeight());
  return metadata;
}

}  // namespace

std::string MakeUniqueBackupPath(const std::string& path) {
  if (!PathExists(path)) return path;
  const std::size_t slash = path.find_last_of('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::string folder = path.substr(0, nameStart);
  const std::string name = path.substr(nameStart);
  // The dot is searched in the name alone, so the dot of a folder like "/b.old/" is not taken for
  // an extension. "/b/a.jpg" splits into "/b/", "a" and ".jpg", and the first candidate is
  // "/b/a_1.jpg".
  const std::size_t dot = name.rfind('.');
  const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
  for (int n = 1; n <= kMaxUniqueTries; ++n) {
    std::string candidate = folder + base + "_" + std::to_string(n) + ext;
    if (!PathExists(candidate)) return candidate;
  }
  // An empty path means that no number was free; both callers count it as a failed file.
  return {};
}

void CBackupFolderWriter::SetTarget(const std::string& folder) {
  // Cutting comes before the slashes are stripped, since the cut itself may leave one at the end.
  // A lone "/" stays.
  m_target = CutUtf8(folder, kBackupTargetLimit);
  while (m_target.size() > 1 && m_target.back() == '/') m_target.pop_back();
  if (!m_target.empty() && !PathExists(m_target)) CreateFolderTree(m_target);
}

std::string CBackupFolderWriter::KindFolder(int kind) {
  const std::string name = BackupFolderName(kind);
  if (name.empty()) return m_target;
  std::string folder = m_target + "/" + name;
  if (!PathExists(folder)) CreateFolderTree(folder);
  return folder;
}

bool CBackupFolderWriter::AddFile(const std::string& source, const char* name, int kind) {
  if (source.empty() || m_target.empty()) {
    ++m_failed;
    return false;
  }
  std::string destination = KindFolder(kind) + "/";
  const std::string fileName = name ? std::string(name) : FileNameOf(source);
  // The limit itself is already too long: a 240-byte folder part with a 20-byte name makes 260 and
  // takes the short name, while a 19-byte name is kept.
  if (destination.size() + fileName.size() >= kBackupPathLimit) {
    destination += "tmp." + ExtensionOf(FileNameOf(fileName));
  } else {
    destination += fileName;
  }
  // A given name may hold folders of its own.
  if (name) MakeParentFolder(destination);
  destination = MakeUniqueBackupPath(destination);
  std::error_code error;
  // The error_code overload returns file system errors instead of throwing them. A folder that
  // could not be made earlier also shows up here, as a failed copy.
  const bool copied = !destination.empty() &&
                      fs::copy_file(fs::path(source), fs::path(destination), fs::copy_options::overwrite_existing, error) &&
                      !error;
  if (!copied) ++m_failed;
  return copied;
}

bool CBackupFolderWriter::SaveResizedPicture(CBaseImage& image, const std::string& source, const char* name,
                                             int kind) {
  std::string fileName = name ? std::string(name) : FileNameOf(source);
  const std::size_t dot = fileName.rfind('.');
  // The old extension goes before the uniqueness check, so "photo.png" and "photo.jpg" compete for
  // the same name and the second becomes "photo_1.jpg".
  if (dot != std::string::npos) fileName.erase(dot);
  std::string destination = MakeUniqueBackupPath(KindFolder(kind) + "/" + fileName + ".jpg");
  bool saved = false;
  if (!destination.empty()) {
    const std::vector<BYTE> metadata = MetadataOfResized(source, image);
    if (metadata.empty()) {
      saved = SaveJpegFile(image, destination.c_str(), kBackupJpegQuality, nullptr);
    } else {
      std::vector<BYTE> bytes;
      saved = EncodeJpegWithMetadata(image, kBackupJpegQuality, metadata, &bytes);
      if (saved) {
        std::ofstream out(destination, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffered bytes, so the stream is tested only afterwards; a full disk
        // may not show before that. A failed open is caught by the same test.
        out.close();
        saved = !out.fail();
      }
    }
  }
  if (!saved) ++m_failed;
  return saved;
}
