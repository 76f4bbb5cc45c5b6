#pragma once
// CDeviceReader: reading back the image a writer staged in a folder
// (disc.img), through IDeviceReader. Close deletes the image: it is the
// last use of the staged copy.

#include <string>

#include "idl/disc_devices.h"
#include "platform/com/server.h"

class CDeviceReader final : public CComObjectBase<CDeviceReader, IDeviceReader> {
 public:
  ~CDeviceReader() override;

  HRESULT Open(BSTR stagingFolder, ULONG aspiMode) override;
  HRESULT Reserved4() override { return E_NOTIMPL; }
  HRESULT Close() override;
  HRESULT Reserved6() override { return E_NOTIMPL; }
  HRESULT GetSize(ULONG* sectors) override;
  HRESULT Reserved8() override { return E_NOTIMPL; }
  HRESULT ReadSectors(ULONG firstSector, ULONG bytes, BYTE* buffer) override;

 private:
  void Forget();

  int m_fd = -1;
  std::string m_path;
};
