#pragma once
// CBackupTarget: where a backup puts its files (a folder, or a disc or
// image through the disc writer). Created with new, deleted through the
// interface.

#include <string>

class CBackupTarget {
 public:
  virtual ~CBackupTarget() = default;
  // The destination: "E:" (a drive letter and a colon) for the disc
  // writer, a folder path for the folder writer.
  virtual void SetTarget(const std::string& target) = 0;
  // Puts one file into the backup under `name` (null: its own file name),
  // in the place of its library media kind; true on success.
  virtual bool AddFile(const std::string& source, const char* name, int kind) = 0;
};
