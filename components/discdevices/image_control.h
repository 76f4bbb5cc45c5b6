#pragma once
// CImageControl: the file system of a disc a copy engine writes sector by
// sector (IImageControl). The engine names the folders and files and the
// sectors each file's data occupies; the control lays out the ISO 9660 and
// UDF structures naming them (CFileSystemImage) into a buffer of the
// disc's first sectors, or writes them through a device writer.
//
// File-system codes: 0x900 and 768 UDF 1.02 bridged with ISO 9660;
// 0x11200, 0x40200 and 0x20300 UDF 2.00 alone.

#include <memory>

#include "components/discdevices/file_system_image.h"
#include "idl/disc_devices.h"
#include "platform/com/server.h"

class CImageControl final : public CComObjectBase<CImageControl, IImageControl> {
 public:
  CImageControl();
  ~CImageControl() override;

  HRESULT Init(ULONG fileSystem, BSTR volumeLabel, ULONG sectors) override;
  HRESULT Reserved4() override { return E_NOTIMPL; }
  HRESULT WriteFileSystem(IUnknown* writer) override;
  HRESULT BuildFileSystem(BYTE* buffer, ULONG bytes) override;
  HRESULT Reserved7() override { return E_NOTIMPL; }
  HRESULT AddDirectory(BSTR discPath) override;
  HRESULT Reserved9() override { return E_NOTIMPL; }
  HRESULT Reserved10() override { return E_NOTIMPL; }
  HRESULT AddFile(BSTR discPath, ULONG flags) override;
  HRESULT Reserved12() override { return E_NOTIMPL; }
  HRESULT SetFileExtent(BSTR discPath, ULONG count, const DiscFileExtent* extents) override;

 private:
  std::unique_ptr<CFileSystemImage> m_image;
};
