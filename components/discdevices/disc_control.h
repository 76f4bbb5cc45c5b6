#pragma once
// CDiscControl: files of a disc source for the copy engines, through
// IDiscControl. The source is a folder (a disc's copied tree, or the mount
// point of a drive) or an ISO 9660 image file (read by libcdio): paths are
// taken below its root, with '\' or '/' between names; sizes and seeks are
// 64-bit. The label is the image's volume id, else the folder's name.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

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
  // One open file: a descriptor (folder sources), closed with the entry,
  // or an extent of the image (image sources) with the read position.
  struct OpenedFile {
    int fd = -1;
    std::uint32_t firstSector = 0;
    std::uint64_t size = 0;
    std::uint64_t position = 0;
    ~OpenedFile();
  };
  HRESULT ReadImageFile(OpenedFile& file, BYTE* buffer, ULONG bytes, ULONG* read);
  // The open file behind a handle; null for an unknown handle.
  OpenedFile* Find(DiscFileHandle handle);

  std::string m_root;   // the folder, without a trailing '/'; or the image file
  struct _iso9660_s* m_image = nullptr;  // an image source
  std::string m_label;
  std::map<DiscFileHandle, std::unique_ptr<OpenedFile>> m_files;
  DiscFileHandle m_nextHandle = 1;
};

// The local path of `discPath` below `root`: '\' taken as '/', empty and
// "." names dropped; empty when a ".." name would leave the root.
std::string DiscPathBelow(const std::string& root, const std::string& discPath);
