/*
 * Declares the binary contract between the copy engines and the device servers: ids to create
 * objects by, records and codes that cross the boundary, and abstract interfaces without any
 * implementation. Drive queries and erasing go through one interface, raw sectors through the
 * reader and writers, and single files on a disc through handles. The image interface lays out a
 * file system, which goes either to a writer object or into a buffer of the caller. Since calls
 * are bound to slots, inserting, removing or reordering a virtual method sends callers built
 * against the old order to the wrong operation.
 */
#pragma once
// The device servers the copy engines reach drives and discs through:
// quarnel.so (DeviceControl, DeviceWriter, DataCDWriter, DeviceReader,
// ImageControl) and ryxdisc.so (DiscControl). A caller makes each object
// by class id, opens it first and releases it when done.
//
// Interfaces list their methods in slot order (the slot after IUnknown's
// three is 3). Slots named Reserved<N> have no meaning to any caller and
// answer E_NOTIMPL; they keep the numbered operations at their places.
//
// A drive argument is the drive's root ("E:\", or the letter alone); paths
// are UTF-8 in BSTRs.

#include <cstdint>

#include "platform/com/bstr.h"
#include "platform/com/guid.h"
#include "platform/com/unknown.h"
#include "platform/win/types.h"

inline constexpr CLSID CLSID_DeviceControl = MakeGuid("{30D8C0E7-96BB-4B60-A141-BCE3DC1F98D7}");
inline constexpr CLSID CLSID_DeviceWriter = MakeGuid("{DB555D52-7260-4187-8EC0-CEA0FB4E4448}");
inline constexpr CLSID CLSID_DataCDWriter = MakeGuid("{90772EF9-5767-4F7A-87F5-2110B7524C8F}");
inline constexpr CLSID CLSID_DeviceReader = MakeGuid("{BA8F7D2F-0459-46F9-A8C6-BC440E332EB0}");
inline constexpr CLSID CLSID_ImageControl = MakeGuid("{C3BA6548-A287-4821-92BF-E188F2BEBCBC}");
inline constexpr CLSID CLSID_DiscControl = MakeGuid("{9C7632D9-A3E4-4E63-ABDA-354EB64445A1}");

// Class ids and interface ids don't pair up one to one: the writer has two interface ids, and none
// here is named after DataCDWriter.
inline constexpr IID IID_IDeviceControl = MakeGuid("{05A7DD5C-5DF8-4D70-819C-820746B25515}");
inline constexpr IID IID_IDeviceWriter = MakeGuid("{E2B3E72D-3B99-4DB3-B91C-BD7D416C8DA4}");
inline constexpr IID IID_IDeviceWriter2 = MakeGuid("{8BCA0D85-229B-492B-8C25-662261790687}");
inline constexpr IID IID_IDeviceReader = MakeGuid("{D9DD944B-67DC-4B15-90EA-F8DF488E5BAA}");
inline constexpr IID IID_IImageControl = MakeGuid("{A1A2BD61-0AEF-4132-B6F9-4247F0D4B7C6}");
inline constexpr IID IID_IDiscControl = MakeGuid("{7B894F24-F621-47D7-B576-4C9A4D068E86}");

inline constexpr const char kDeviceControlProgId[] = "RyxDevice.DeviceControl.2";
inline constexpr const char kDeviceWriterProgId[] = "RyxDevice.DeviceWriter.2";
inline constexpr const char kDeviceReaderProgId[] = "RyxDevice.DeviceReader.2";
inline constexpr const char kImageControlProgId[] = "RyxDevice.ImageControl.2";
// This one ends in .1 while the others end in .2, so the suffix can't be assumed when a name is
// put together.
inline constexpr const char kDataCDWriterProgId[] = "RyxDevice.DataCDWriter.1";
inline constexpr const char kDiscControlProgId[] = "RyxDisc.DiscControl.2";

// WaitReady while the writer is still busy.
inline constexpr HRESULT E_DEVICE_BUSY = static_cast<HRESULT>(0x80041002u);

// Medium type values of GetDiscInfo's word 0.
enum DiscMediumType : std::uint32_t {
  // The values are single bits, yet the code below compares them whole, as alternatives and not as
  // a mask.
  DISC_MEDIUM_CD_R = 2,
  DISC_MEDIUM_CD_RW = 4,
  DISC_MEDIUM_DVD_R = 16,
  DISC_MEDIUM_DVD_RW = 32,
  DISC_MEDIUM_DVD_PLUS_RW = 64,
  DISC_MEDIUM_DVD_RAM = 128,
  DISC_MEDIUM_DVD_PLUS_R = 256,
};
// Tests for equality, so a combined value such as 36 (4 | 32) gives false, as does any medium not
// listed here.
constexpr bool IsRewritableDiscMedium(std::uint32_t medium) {
  return medium == DISC_MEDIUM_CD_RW || medium == DISC_MEDIUM_DVD_RW || medium == DISC_MEDIUM_DVD_PLUS_RW ||
         medium == DISC_MEDIUM_DVD_RAM;
}

// GetDiscInfo's record: twelve 32-bit words (48 bytes).
struct DiscInfoRecord {
  // Nothing initializes the words, so the helpers below mean something only after GetDiscInfo has
  // succeeded or the caller has zeroed the record.
  std::uint32_t words[12];
  std::uint32_t Medium() const { return words[0]; }
  bool HoldsData() const { return words[2] != 0; }
  std::uint32_t Layout() const { return words[5]; }  // the number of layers
};
// The server fills the record through a bare pointer and gets no size with it, so the two sides
// must agree on 48 bytes.
static_assert(sizeof(DiscInfoRecord) == 48);

// ReadTOC fills this many bytes (MMC READ TOC layout, MSF addresses).
inline constexpr ULONG kDiscTocBytes = 4096;

// One extent of a file placed on an image: its first sector, its length in
// bytes and 1.
struct DiscFileExtent {
  std::uint32_t firstSector;
  // A 32-bit byte count ends at 4294967295, so a file of 4 GiB or more takes several extents;
  // SetFileExtent accepts an array for that.
  std::uint32_t bytes;
  std::uint32_t kind;
};
static_assert(sizeof(DiscFileExtent) == 12);

// The file-system codes of ImageControl::Init.
inline constexpr ULONG kImageUdf102Iso = 0x900;
// 768 is 0x300 in the notation of its neighbours.
inline constexpr ULONG kImageUdf102IsoAlt = 768;
inline constexpr ULONG kImageUdf200A = 0x11200;
inline constexpr ULONG kImageUdf200B = 0x40200;
inline constexpr ULONG kImageUdf200C = 0x20300;

// Open names no drive; the operations on a drive take it as an argument instead, unlike the
// writers, which are opened on one drive or folder.
struct IDeviceControl : IUnknown {
  virtual HRESULT Open(ULONG aspiMode) = 0;                                        // 3
  virtual HRESULT Close() = 0;                                                     // 4
  virtual HRESULT Reserved5() = 0;                                                 // 5
  virtual HRESULT Reserved6() = 0;                                                 // 6
  virtual HRESULT GetDiscInfo(BSTR drive, DiscInfoRecord* info) = 0;               // 7
  virtual HRESULT Reserved8() = 0;                                                 // 8
  virtual HRESULT GetCapacity(BSTR drive, ULONG* freeSectors) = 0;                 // 9
  virtual HRESULT Reserved10() = 0;                                                // 10
  virtual HRESULT Reserved11() = 0;                                                // 11
  virtual HRESULT Reserved12() = 0;                                                // 12
  virtual HRESULT EraseCD(BSTR drive, ULONG mode) = 0;                             // 13
  virtual HRESULT EraseDisc(BSTR drive, BSTR volumeLabel, ULONG mode) = 0;         // 14
  virtual HRESULT Reserved15() = 0;                                                // 15
  // Progress comes back as a pair. A caller that turns it into a share divides done by total and
  // has to allow for a total of 0.
  virtual HRESULT WaitErase(BSTR drive, ULONG pollMs, ULONG* done, ULONG* total) = 0;  // 16
  virtual HRESULT Reserved17() = 0;                                                // 17
  virtual HRESULT Reserved18() = 0;                                                // 18
  virtual HRESULT Reserved19() = 0;                                                // 19
  // One call both locks and unlocks, so code that locks a drive needs the call with FALSE on its
  // error paths too.
  virtual HRESULT LockDrive(BSTR drive, BOOL lock) = 0;                            // 20
  // The unit is not the usual "x" factor: 16x is about 2400 for a CD, but about 22160 for a DVD.
  virtual HRESULT SetSpeed(BSTR drive, float kilobytesPerSecond) = 0;              // 21
  virtual HRESULT Reserved22() = 0;                                                // 22
  // No buffer length is passed, so a buffer smaller than kDiscTocBytes would be overrun. In MSF
  // form an address counts 75 frames a second from two seconds before sector 0: 00:02:00 is 2 * 75
  // - 150 = 0.
  virtual HRESULT ReadTOC(BSTR drive, BYTE* toc) = 0;                              // 23: kDiscTocBytes
};
CORVALA_DECLARE_IID(IDeviceControl, IID_IDeviceControl);

// The writers' layout, shared by DeviceWriter's two interfaces and
// DataCDWriter's one.
struct IDeviceWriterSlots : IUnknown {
  virtual HRESULT Open(BSTR driveOrFolder, ULONG aspiMode) = 0;                       // 3
  virtual HRESULT ReserveTrack(BSTR drive, ULONG kind, ULONG mode, ULONG sectors) = 0;  // 4
  virtual HRESULT GetSectorSize(ULONG* bytes, ULONG* value) = 0;                       // 5
  virtual HRESULT GetCapacity(ULONG* sectors) = 0;                                     // 6
  virtual HRESULT Reserved7() = 0;                                                     // 7
  virtual HRESULT Reserved8() = 0;                                                     // 8
  virtual HRESULT SetLayerBreak(ULONG sector) = 0;                                     // 9
  virtual HRESULT Close() = 0;                                                         // 10
  virtual HRESULT Reserved11() = 0;                                                    // 11
  // Not the counterpart of Open, which is Close in slot 10; this one concerns the medium.
  virtual HRESULT CloseDisc(ULONG mode) = 0;                                           // 12
  virtual HRESULT Reserved13() = 0;                                                    // 13
  // E_DEVICE_BUSY has the failure bit set, so FAILED() is true for it. A polling caller must test
  // for that code first, or it takes a writer still at work for a broken one.
  virtual HRESULT WaitReady(ULONG milliseconds) = 0;                                   // 14
  // The position counts sectors but the length counts bytes. With 2048-byte sectors, a write of
  // 65536 bytes at sector 100 covers 32 sectors, and the next one starts at 132.
  virtual HRESULT WriteSectors(ULONG firstSector, ULONG bytes, const BYTE* buffer) = 0;  // 15
  virtual HRESULT Reserved16() = 0;                                                    // 16
  virtual HRESULT Reserved17() = 0;                                                    // 17
  virtual HRESULT Reserved18() = 0;                                                    // 18
  virtual HRESULT EjectDisc() = 0;                                                     // 19
};
// The two writer interfaces add nothing, but being separate types lets each carry its own id over
// the same slots. A method added to the shared base moves into both.
struct IDeviceWriter : IDeviceWriterSlots {};
CORVALA_DECLARE_IID(IDeviceWriter, IID_IDeviceWriter);
struct IDeviceWriter2 : IDeviceWriterSlots {};
CORVALA_DECLARE_IID(IDeviceWriter2, IID_IDeviceWriter2);

// The slots differ from the writers' ones: Close is 5 here and 10 there, so a pointer of one kind
// must not be used as the other.
struct IDeviceReader : IUnknown {
  virtual HRESULT Open(BSTR stagingFolder, ULONG aspiMode) = 0;                      // 3
  virtual HRESULT Reserved4() = 0;                                                   // 4
  virtual HRESULT Close() = 0;                                                       // 5
  virtual HRESULT Reserved6() = 0;                                                   // 6
  // Widen to 64 bits before multiplying into bytes: 2295104 sectors of 2048 bytes make 4700372992,
  // more than 32 bits hold.
  virtual HRESULT GetSize(ULONG* sectors) = 0;                                       // 7
  virtual HRESULT Reserved8() = 0;                                                   // 8
  virtual HRESULT ReadSectors(ULONG firstSector, ULONG bytes, BYTE* buffer) = 0;     // 9
};
CORVALA_DECLARE_IID(IDeviceReader, IID_IDeviceReader);

struct IImageControl : IUnknown {
  virtual HRESULT Init(ULONG fileSystem, BSTR volumeLabel, ULONG sectors) = 0;       // 3
  virtual HRESULT Reserved4() = 0;                                                   // 4
  // Takes a plain IUnknown, so either writer interface can be passed; BuildFileSystem puts its
  // result into memory of the caller instead.
  virtual HRESULT WriteFileSystem(IUnknown* writer) = 0;                             // 5
  virtual HRESULT BuildFileSystem(BYTE* buffer, ULONG bytes) = 0;                    // 6
  virtual HRESULT Reserved7() = 0;                                                   // 7
  virtual HRESULT AddDirectory(BSTR discPath) = 0;                                   // 8
  virtual HRESULT Reserved9() = 0;                                                   // 9
  virtual HRESULT Reserved10() = 0;                                                  // 10
  // Carries neither contents nor size. SetFileExtent supplies the file's place and length under
  // the same disc path, and the data itself doesn't pass through this interface.
  virtual HRESULT AddFile(BSTR discPath, ULONG flags) = 0;                           // 11
  virtual HRESULT Reserved12() = 0;                                                  // 12
  virtual HRESULT SetFileExtent(BSTR discPath, ULONG count, const DiscFileExtent* extents) = 0;  // 13
};
CORVALA_DECLARE_IID(IImageControl, IID_IImageControl);

using DiscFileHandle = ULONG_PTR;

struct IDiscControl : IUnknown {
  virtual HRESULT Open(BSTR driveOrFolder, ULONG aspiMode) = 0;                      // 3
  virtual HRESULT Reserved4() = 0;                                                   // 4
  virtual HRESULT Close() = 0;                                                       // 5
  virtual HRESULT Reserved6() = 0;                                                   // 6
  // The arguments follow the order of Win32 CreateFile, without its security and template ones.
  // The handle belongs to this interface: it goes back through CloseFile, not to a platform call.
  virtual HRESULT OpenFile(BSTR path, ULONG access, ULONG share, ULONG disposition, ULONG flags,
                           DiscFileHandle* handle) = 0;                              // 7
  virtual HRESULT CloseFile(DiscFileHandle handle) = 0;                              // 8
  virtual HRESULT Reserved9() = 0;                                                   // 9
  virtual HRESULT Reserved10() = 0;                                                  // 10
  // Moves to (high << 32 | low) from the start (method 0), the current
  // position (1) or the end (2); the 64-bit offset is signed.
  virtual HRESULT SeekFile(DiscFileHandle handle, LONG low, LONG high, ULONG method) = 0;  // 11
  virtual HRESULT Reserved12() = 0;                                                  // 12
  virtual HRESULT Reserved13() = 0;                                                  // 13
  // The count in read is what tells how much of the buffer is filled; near the end of a file it
  // can be below the bytes asked for.
  virtual HRESULT ReadFile(DiscFileHandle handle, BYTE* buffer, ULONG bytes, ULONG* read) = 0;  // 14
  virtual HRESULT Reserved15() = 0;                                                  // 15
  virtual HRESULT Reserved16() = 0;                                                  // 16
  virtual HRESULT GetFileSize(DiscFileHandle handle, ULONGLONG* size) = 0;           // 17
  virtual HRESULT Reserved18() = 0;                                                  // 18
  virtual HRESULT Reserved19() = 0;                                                  // 19
  virtual HRESULT Reserved20() = 0;                                                  // 20
  // By COM convention the returned string belongs to the caller, who has to free it.
  virtual HRESULT GetVolumeLabel(BSTR* label, ULONG* value) = 0;                     // 21
};
CORVALA_DECLARE_IID(IDiscControl, IID_IDiscControl);
