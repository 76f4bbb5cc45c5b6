#pragma once
// CDiscControl: files of a disc source for the copy engines, through
// IDiscControl. The source is a folder (a disc's copied tree), a drive
// letter (the drive model's drive: a pseudo-drive of CORVALA_EXTRA_RECORDERS
// holding an image, else the drive's mount point) or an image file, whose
// files our UDF reader (udf_volume.h) finds (libcdio's ISO 9660 reader when
// the image has no UDF): paths are taken below its root, with '\' or '/'
// between names;
// sizes and seeks are 64-bit, a file may lie in several extents. The label
// is the image's volume id, else the folder's name.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/discdevices/udf_volume.h"
#include "idl/disc_devices.h"
#include "platform/com/server.h"

class CDiscControl final : public CComObjectBase<CDiscControl, IDiscControl> {
 public:
  CDiscControl() = default;
  ~CDiscControl() override;

  HRESULT Open(BSTR driveOrFolder, ULONG aspiMode) override;
  HRESULT Reserved4() override { return E_NOTIMPL; }
  HRESULT Close() override;
  HRESULT Reserved6() override { return E_NOTIMPL; }
  HRESULT OpenFile(BSTR path, ULONG access, ULONG share, ULONG disposition, ULONG flags,
                   DiscFileHandle* handle) override;
  HRESULT CloseFile(DiscFileHandle handle) override;
  HRESULT Reserved9() override { return E_NOTIMPL; }
  HRESULT Reserved10() override { return E_NOTIMPL; }
  HRESULT SeekFile(DiscFileHandle handle, LONG low, LONG high, ULONG method) override;
  HRESULT Reserved12() override { return E_NOTIMPL; }
  HRESULT Reserved13() override { return E_NOTIMPL; }
  HRESULT ReadFile(DiscFileHandle handle, BYTE* buffer, ULONG bytes, ULONG* read) override;
  HRESULT Reserved15() override { return E_NOTIMPL; }
  HRESULT Reserved16() override { return E_NOTIMPL; }
  HRESULT GetFileSize(DiscFileHandle handle, ULONGLONG* size) override;
  HRESULT Reserved18() override { return E_NOTIMPL; }
  HRESULT Reserved19() override { return E_NOTIMPL; }
  HRESULT Reserved20() override { return E_NOTIMPL; }
  HRESULT GetVolumeLabel(BSTR* label, ULONG* value) override;

 private:
  // One extent of a file in an image: its first sector and bytes; no
  // sector (kUnrecorded) for an extent that reads as zeros.
  struct Extent {
    std::uint64_t sector;
    std::uint64_t bytes;
  };
  static constexpr std::uint64_t kUnrecorded = ~std::uint64_t{0};
  // One open file: a descriptor (folder sources), closed with the entry,
  // or its extents in the image (image sources) with the read position.
  struct OpenedFile {
    int fd = -1;
    std::vector<Extent> extents;
    std::vector<std::uint8_t> embedded;  // or the data its UDF entry holds
    bool isEmbedded = false;
    std::uint64_t size = 0;
    std::uint64_t position = 0;
    ~OpenedFile();
  };
  HRESULT OpenImage(const std::string& path);
  HRESULT OpenImageFile(const std::string& inside, OpenedFile& file);
  // Whether the ISO 9660 folders libiso9660 may read to find a path of
  // `names` names have extents inside the image and of a sane size.
  bool IsoFoldersSound(int names);
  HRESULT ReadImageFile(OpenedFile& file, BYTE* buffer, ULONG bytes, ULONG* read);
  // The open file behind a handle; null for an unknown handle.
  OpenedFile* Find(DiscFileHandle handle);

  std::string m_root;   // the folder, without a trailing '/'; or the image file
  int m_imageFd = -1;                    // an image source
  struct _iso9660_s* m_iso = nullptr;    // its ISO 9660 volume
  std::uint64_t m_imageBytes = 0;
  // The ISO 9660 folder levels found sound so far (-1 none, see
  // IsoFoldersSound in disc_control.cpp); a damaged tree stays damaged.
  int m_isoSoundLevels = -1;
  bool m_isoDamaged = false;
  std::optional<CUdfVolume> m_udf;       // its UDF volume
  std::string m_label;
  std::map<DiscFileHandle, std::unique_ptr<OpenedFile>> m_files;
  DiscFileHandle m_nextHandle = 1;
};

// The local path of `discPath` below `root`: '\' taken as '/', empty and
// "." names dropped; empty when a ".." name would leave the root.
std::string DiscPathBelow(const std::string& root, const std::string& discPath);

// Where DiscControl finds the drive model's mount table ("/proc/self/mounts"
// unless set; tests give a fake one). The module exports it as
// RyxDiscUseMountTable.
void SetDiscControlMountTable(const std::string& mountsFile);
