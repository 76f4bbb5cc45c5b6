#pragma once
// CLibraryBackupFolder: a folder that holds copies of the library's files.
//
// The copy that every successful open makes must survive a reboot and must
// belong to one library of one user: it lives below the per-user data
// folder, in "Backup/<library name> <key>", where the key is a hash of the
// library's own folder, so a library opened from a disc or from another
// folder keeps a copy of its own and never replaces this one.
//
// A private folder (OpenPrivate) is made with mode 0700; an existing one
// must be a real directory (a symbolic link in its place is refused, never
// followed) owned by the current user, and its mode is brought back to
// 0700. Files are written beside their final name under a name created
// exclusively (O_EXCL, O_NOFOLLOW) and renamed over it once whole, and read
// without following a link, so a link planted in the folder neither
// receives the library's bytes nor hands another file to a restore.

#include <cstdint>
#include <string>
#include <vector>

class CLibraryBackupFolder {
 public:
  CLibraryBackupFolder() = default;
  ~CLibraryBackupFolder();
  CLibraryBackupFolder(const CLibraryBackupFolder&) = delete;
  CLibraryBackupFolder& operator=(const CLibraryBackupFolder&) = delete;

  // The private backup folder of a library, with a trailing '/': the
  // per-user data folder + "/Backup/" + the library name (a name that could
  // leave the folder is replaced) + " " + 16 hex digits of a hash of the
  // absolute path of the library's files folder.
  static std::string DefaultPath(const std::string& libraryName, const std::string& filesFolder);
  // Opens (making it when missing) that private folder.
  bool OpenDefault(const std::string& libraryName, const std::string& filesFolder);

  // Opens `base`/`below[0]`/`below[1]`/..., creating what is missing. `base`
  // (the user's own folder) is created and followed as it is; every folder
  // of `below` is private (see above). False, with the reason in
  // GetError(), when a folder cannot be made or is not safe to use.
  bool OpenPrivate(const std::string& base, const std::vector<std::string>& below);
  // Opens a folder the caller chose (created when missing).
  bool OpenChosen(const std::string& folder);
  bool IsOpen() const { return m_fd >= 0; }
  const std::string& GetPath() const { return m_path; }
  const std::string& GetError() const { return m_error; }

  // Copies the file `source` into the folder as `name`; the previous copy is
  // replaced only by a whole new one. False when it could not be copied.
  bool Store(const std::string& source, const std::string& name);
  // Stores the bytes as `name`, as Store does a file's.
  bool StoreBytes(const std::vector<std::uint8_t>& bytes, const std::string& name);
  // Reads the regular file `name` of the folder (a link is not followed);
  // false when there is none or it cannot be read.
  bool LoadBytes(const std::string& name, std::vector<std::uint8_t>& bytes);
  // Whether the folder holds a regular file `name` (a link does not count).
  bool Has(const std::string& name) const;
  // Copies `name` from the folder over `target`, which is replaced only by a
  // whole copy. False when the folder holds no regular file of that name or
  // the copy failed.
  bool Restore(const std::string& name, const std::string& target);
  // Removes `name` from the folder (a link there is removed, not followed).
  void Remove(const std::string& name);

 private:
  void Close();
  bool Fail(const std::string& what, int error);

  int m_fd = -1;
  std::string m_path;
  std::string m_error;
};
