#pragma once
// The scanner source manager: the image source protocol's DSM_Entry over
// SANE, which is loaded at run time ("libsane.so.1"; without it there is no
// source manager). Each SANE device is one source.
//
// Triplets answered:
//   DG_CONTROL / DAT_PARENT / MSG_OPENDSM, MSG_CLOSEDSM   sane_init, sane_exit
//   DG_CONTROL / DAT_IDENTITY / MSG_GETFIRST, MSG_GETNEXT sane_get_devices
//   DG_CONTROL / DAT_IDENTITY / MSG_OPENDS, MSG_CLOSEDS   sane_open, sane_close
//   DG_CONTROL / DAT_CAPABILITY / MSG_GET, MSG_SET        ICAP_XFERMECH, ICAP_PIXELTYPE,
//                                                         ICAP_BITDEPTH, ICAP_PIXELFLAVOR,
//                                                         CAP_FEEDERENABLED
//   DG_CONTROL / DAT_USERINTERFACE / MSG_ENABLEDS, MSG_DISABLEDS
//   DG_CONTROL / DAT_EVENT / MSG_PROCESSEVENT
//   DG_CONTROL / DAT_SETUPMEMXFER / MSG_GET
//   DG_CONTROL / DAT_PENDINGXFERS / MSG_ENDXFER, MSG_RESET
//   DG_CONTROL / DAT_STATUS / MSG_GET
//   DG_IMAGE / DAT_IMAGEINFO / MSG_GET
//   DG_IMAGE / DAT_IMAGEMEMXFER / MSG_GET
//
// Enabling a source starts a thread that reads one page into memory and
// then posts kScannerSourceEventMessage to the parent window; the
// application hands that message to MSG_PROCESSEVENT, which answers
// MSG_XFERREADY (a page is ready) or MSG_CLOSEDSREQ (no page: the last page
// was transferred, the feeder is empty, or the device failed). The memory
// transfer copies from the page read, on the caller's thread.
//
// Everything but the reading thread runs on the caller's (UI) thread.

#include <string>

#include "components/imaging-devices/twain_dsm_types.h"

// The message a scanner source posts to its parent window when a page has
// been read or reading ended; wParam the source's identity Id.
constexpr unsigned int kScannerSourceEventMessage = 0x7F3A;

// The product family of sources that the camera import lists itself.
inline constexpr char kTwainSourceOnWiaFamily[] = "Twain Data Source On WIA";

// The entry point, or null when the SANE library cannot be loaded. The
// library stays loaded for the process once it loaded.
DSMENTRYPROC LoadScannerSourceManager();

// The SANE library name tried by LoadScannerSourceManager ("libsane.so.1"
// unless changed); tests name a missing library to run without scanners.
// Takes effect at the next load while the manager is not open.
void SetScannerLibraryName(const std::string& name);

// Container blocks of TW_CAPABILITY (zero-filled).
TW_HANDLE TwainAllocContainer(unsigned size);
void TwainFreeContainer(TW_HANDLE container);

// The source manager's entry point (what LoadScannerSourceManager gives).
TW_UINT16 DSM_Entry(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 dataGroup, TW_UINT16 dataType,
                    TW_UINT16 message, TW_MEMREF data);

// Cuts a text to fit a TW_STR32 (at most 33 bytes and its NUL), never
// inside a UTF-8 character.
void CopyTwainText(char (&target)[34], const std::string& text);

// The identity of the source of a SANE device: Id, the protocol version,
// Manufacturer the vendor, ProductName the model, ProductFamily the device
// type or, for "gphoto2:" and "v4l:" devices (which the camera import
// lists), kTwainSourceOnWiaFamily; Version.Info the SANE device name.
void FillScannerSourceIdentity(TW_IDENTITY* identity, const std::string& deviceName, const std::string& vendor,
                               const std::string& model, const std::string& type, TW_UINT32 id);
