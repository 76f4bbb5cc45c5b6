#pragma once
// CDeviceWriter: sector writing for the copy engines, through
// IDeviceWriter (and IDeviceWriter2 on the DeviceWriter class; the
// DataCDWriter class answers the first only). Open takes either a drive
// letter, a pseudo-drive of CORVALA_EXTRA_RECORDERS written through
// libburn's random-access write on its stdio: drive, or a staging folder,
// whose image file disc.img is written directly.
//
// Random-access media (DVD+RW, DVD-RW, DVD-RAM) and folders take writes
// anywhere; sequential media (CD-R, CD-RW, DVD-R, DVD+R and their two-layer
// kinds) take one reserved track written in ascending order, and a write
// behind the last refuses with E_FAIL. Writes finish before WriteSectors
// returns, so WaitReady never finds the writer busy.
//
// A target that is a regular file (an image recorder's ISO file, a staged
// image, the file behind a pseudo-drive) is written directly, each block in
// one write into the page cache, which the kernel stores on its own; the
// disc's close stores the rest with one flush and fails when it fails (the
// image recorder's and the pseudo-drive's files; a staged image is read back
// and removed by the engine, and is not flushed). A device behind a
// pseudo-drive is written through libburn, its written sectors sent on to it
// behind the writes (CWriteBehind), so that the flush at the close waits for
// the last few megabytes only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "components/burnengine/burn_media.h"
#include "components/discdevices/write_behind.h"
#include "idl/disc_devices.h"
#include "platform/com/server.h"

class CBurnDriveHandle;

// The pseudo-drive a letter names: FindPseudoDrive of the drive layer
// (platform/win/pseudo_drives.h), which letters them for every reader.
using PseudoDriveTarget = PseudoDrive;

// The image file a staging folder holds.
inline constexpr const char kStagedImageName[] = "disc.img";
// The bytes of one sector.
inline constexpr ULONG kDiscSectorBytes = 2048;

class CDeviceWriter final : public CComObjectBase<CDeviceWriter, IDeviceWriter, IDeviceWriter2> {
 public:
  // `dataCdWriter`: the DataCDWriter class, which answers IDeviceWriter only.
  explicit CDeviceWriter(bool dataCdWriter = false);
  ~CDeviceWriter() override;

  static HRESULT CreateDeviceWriter(REFIID riid, void** out);
  static HRESULT CreateDataCdWriter(REFIID riid, void** out);

  HRESULT QueryInterface(REFIID riid, void** out) override;

  HRESULT Open(BSTR driveOrFolder, ULONG aspiMode) override;
  HRESULT ReserveTrack(BSTR drive, ULONG kind, ULONG mode, ULONG sectors) override;
  HRESULT GetSectorSize(ULONG* bytes, ULONG* value) override;
  HRESULT GetCapacity(ULONG* sectors) override;
  HRESULT Reserved7() override { return E_NOTIMPL; }
  HRESULT Reserved8() override { return E_NOTIMPL; }
  HRESULT SetLayerBreak(ULONG sector) override;
  HRESULT Close() override;
  HRESULT Reserved11() override { return E_NOTIMPL; }
  HRESULT CloseDisc(ULONG mode) override;
  HRESULT Reserved13() override { return E_NOTIMPL; }
  HRESULT WaitReady(ULONG milliseconds) override;
  HRESULT WriteSectors(ULONG firstSector, ULONG bytes, const BYTE* buffer) override;
  HRESULT Reserved16() override { return E_NOTIMPL; }
  HRESULT Reserved17() override { return E_NOTIMPL; }
  HRESULT Reserved18() override { return E_NOTIMPL; }
  HRESULT EjectDisc() override;

 private:
  bool IsOpen() const { return m_drive != nullptr || m_fd >= 0; }
  // Flushes the pseudo-drive's buffer; false when it fails.
  bool FlushDrive();
  // Stores the image file's written bytes when they must outlast the
  // writer; false when that fails.
  bool FlushImage();

  bool m_dataCdWriter;
  std::unique_ptr<CBurnDriveHandle> m_drive;  // a pseudo-drive
  int m_fd = -1;                              // the regular file written directly
  int m_driveFile = -1;                       // the pseudo-drive's device, for its writeback
  bool m_flushImage = false;                  // m_fd is kept: flushed at the close
  bool m_imageDirty = false;                  // m_fd written since its last flush
  bool m_imageFailed = false;                 // a flush of m_fd failed
  CWriteBehind m_writeBehind;
  std::string m_path;                         // the file written
  std::uint32_t m_capacity = 0;               // sectors
  int m_layers = 1;
  bool m_sequential = false;
  std::uint32_t m_reserved = 0;  // the reserved track's sectors, 0 none
  std::uint32_t m_next = 0;      // sequential: the first sector not yet written
};
