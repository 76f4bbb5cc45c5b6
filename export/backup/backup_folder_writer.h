#pragma once
// CBackupFolderWriter: the backup target of a folder backup. Files go into
// the media folder of their kind below the target folder (Picture, Video,
// Music, Document; other kinds at the target folder itself), under a name
// made unique in that folder ("%s_%d": a.jpg, a_1.jpg, ...). A destination
// that would reach 260 bytes gets "tmp." + the file's extension as its
// name instead.
//
// Resized pictures are written as JPEG at quality 90 with ".jpg" for their
// extension, upright, keeping a JPEG source's metadata (Exif date and
// camera, XMP, IPTC, colour profile) with its orientation set to upright
// and its size to the new one.
//
// The writer counts the files it could not put in place (copy or save
// failed) so that the backup can say how many were left out.
//
// Plain C++.

#include <cstdint>
#include <string>

#include "export/backup/backup_target.h"

class CBaseImage;

class CBackupFolderWriter : public CBackupTarget {
 public:
  CBackupFolderWriter() = default;
  ~CBackupFolderWriter() override = default;

  // The target folder (cut to 230 bytes), made with its parents when it is
  // missing.
  void SetTarget(const std::string& folder) override;
  bool AddFile(const std::string& source, const char* name, int kind) override;
  // Writes the image as a JPEG (quality 90) named after `name` or the
  // source's file name with ".jpg" for extension, made unique, in the
  // folder of the kind. True when the file was written.
  bool SaveResizedPicture(CBaseImage& image, const std::string& source, const char* name, int kind);

  const std::string& GetTarget() const { return m_target; }
  // The folder a kind's files go to (made when missing).
  std::string KindFolder(int kind);
  // Files that could not be copied or written since the writer was made.
  int GetFailedCount() const { return m_failed; }

 private:
  std::string m_target;
  int m_failed = 0;
};

// The destination as it is when it does not exist, else the first free
// "%s_%d" + extension in the same folder (n from 1).
std::string MakeUniqueBackupPath(const std::string& path);
