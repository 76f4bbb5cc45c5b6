#pragma once
// CFileSystemImage: the file system of a disc whose file data the caller
// places itself. It holds a tree of folders and files, each file a list of
// extents (first sector, bytes) on the disc, and lays out the structures
// that name them in the sectors below the first data sector: an ISO 9660
// volume (primary descriptor, path tables, directories; a file of several
// extents as a multi-extent record) bridged with UDF 1.02, or UDF 2.00
// alone.
//
// Sectors 0-15 stay zero; the ISO 9660 descriptors sit at 16-17, the
// volume recognition sequence follows, the UDF volume descriptors at 32
// (reserve copy at 48), the integrity descriptor at 64 and the anchor at
// 256. Directories, path tables, file entries and the file set follow from
// sector 257, where the UDF partition starts and runs to the volume's end.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct DiscFileExtent;

class CFileSystemImage {
 public:
  enum class Kind { kUdf102Iso, kUdf200 };

  // `volumeSectors` 0: the volume ends after the last extent.
  CFileSystemImage(Kind kind, std::string label, std::uint32_t volumeSectors);
  ~CFileSystemImage();

  // Paths take '/' or '\' between names; missing parent folders are made.
  // False for an empty path or a name that is already the other kind.
  bool AddDirectory(const std::string& path);
  bool AddFile(const std::string& path);
  // Replaces the file's extents; false for an unknown file.
  bool SetFileExtents(const std::string& path, const DiscFileExtent* extents, std::uint32_t count);

  // Lays the structures out into `image` (whole sectors, zeroed by the
  // caller) and answers the sectors used, or 0 when they do not fit in
  // `image` or reach a file's first extent.
  std::uint32_t Build(std::vector<std::uint8_t>& image) const;

 private:
  struct Node;
  Node* Find(const std::string& path, bool makeParents, bool wantDirectory, bool create);

  Kind m_kind;
  std::string m_label;
  std::uint32_t m_volumeSectors;
  std::unique_ptr<Node> m_root;
};
