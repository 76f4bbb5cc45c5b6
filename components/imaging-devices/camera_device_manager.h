#pragma once
// Cameras through libgphoto2 behind the picture device interfaces
// (wia_interfaces.h).
//
// Devices: the cameras gp_camera_autodetect finds, except those on "disk:"
// ports (mounted storage belongs to the flash-disk import), then the ones
// CORVALA_EXTRA_CAMERAS names ("name=model@port;name=model@port"). A
// device's id is "model@port"; property 7 is its name, 2 its id.
// CreateDevice opens the camera (gp_camera_init); a camera another program
// holds ("could not claim") answers WIA_ERROR_BUSY.
// Items: the root and the camera's folders are folder items (4); files of
// a picture type the program's codecs read are image items (1); other
// files are not listed. The root answers 2050 (image count); an image item
// 4099 ("model@port\DCIM\100TEST\IMG_0001": the folder path and the name
// without its extension), 4118 (65536), and keeps 4106 and 4108 as
// written. DeleteItem deletes the file on the camera.
// idtGetBandedData: a header (JPEG, the data size), the data in blocks of
// the transfer's buffer size and the termination; a JPEG file passes byte
// for byte, any other picture is converted to JPEG at quality 90.

#include <string>
#include <vector>

#include "components/imaging-devices/wia_interfaces.h"

// One camera of the listing.
struct CameraDeviceEntry {
  std::string name;
  std::string model;
  std::string port;
  std::string Id() const { return model + "@" + port; }
};

// The cameras as the device manager lists them (autodetected minus disk:
// ports, then CORVALA_EXTRA_CAMERAS).
std::vector<CameraDeviceEntry> ListCameraDevices();
// Parses the CORVALA_EXTRA_CAMERAS form; malformed entries are skipped.
std::vector<CameraDeviceEntry> ParseExtraCameras(const std::string& text);

// A new device manager (one reference).
HRESULT CreateCameraDeviceManager(IWiaDevMgr** manager);
// Registers the device manager's class object as CLSID_WiaDevMgr in this
// process, once; later calls do nothing. S_OK when registered.
HRESULT EnsureCameraDeviceManagerClass();
