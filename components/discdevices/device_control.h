#pragma once
// CDeviceControl: disc information, capacity and erasing of the recorders
// for the copy engines, through IDeviceControl, over the burn engine
// (CLSID_Tallyra, made by class id when opened). A drive argument names a
// recorder by its letter ("Z:\", "Z:" or "Z"); the recorders are the
// engine's: the machine's drives and the pseudo-drives of
// CORVALA_EXTRA_RECORDERS.
//
// GetDiscInfo's words: 0 the medium (DiscMediumType), 2 nonzero when the
// disc holds data, 5 the number of layers, 6 free and 7 all sectors.
// Erasing runs on the engine's worker; WaitErase waits up to its poll time
// and reports the progress (done of total), S_OK while it runs and when it
// ends well, E_FAIL when it failed.

#include "components/burnengine/tallyra.h"
#include "idl/disc_devices.h"
#include "platform/com/com_ptr.h"
#include "platform/com/server.h"

class CDeviceControl final : public CComObjectBase<CDeviceControl, IDeviceControl> {
 public:
  HRESULT Open(ULONG aspiMode) override;
  HRESULT Close() override;
  HRESULT Reserved5() override { return E_NOTIMPL; }
  HRESULT Reserved6() override { return E_NOTIMPL; }
  HRESULT GetDiscInfo(BSTR drive, DiscInfoRecord* info) override;
  HRESULT Reserved8() override { return E_NOTIMPL; }
  HRESULT GetCapacity(BSTR drive, ULONG* freeSectors) override;
  HRESULT Reserved10() override { return E_NOTIMPL; }
  HRESULT Reserved11() override { return E_NOTIMPL; }
  HRESULT Reserved12() override { return E_NOTIMPL; }
  HRESULT EraseCD(BSTR drive, ULONG mode) override;
  HRESULT EraseDisc(BSTR drive, BSTR volumeLabel, ULONG mode) override;
  HRESULT Reserved15() override { return E_NOTIMPL; }
  HRESULT WaitErase(BSTR drive, ULONG pollMs, ULONG* done, ULONG* total) override;
  HRESULT Reserved17() override { return E_NOTIMPL; }
  HRESULT Reserved18() override { return E_NOTIMPL; }
  HRESULT Reserved19() override { return E_NOTIMPL; }
  HRESULT LockDrive(BSTR drive, BOOL lock) override;
  HRESULT SetSpeed(BSTR drive, float kilobytesPerSecond) override;
  HRESULT Reserved22() override { return E_NOTIMPL; }
  HRESULT ReadTOC(BSTR drive, BYTE* toc) override;

 private:
  // The recorder key of a drive argument; 0 when the engine has no such
  // recorder (or the control is not open).
  std::uint32_t KeyOf(BSTR drive);
  HRESULT Erase(BSTR drive);

  CComPtr<ITallyra> m_engine;
};

// The drive letter a drive argument names ('A'-'Z'); 0 for none.
char DriveLetterOf(BSTR drive);
