#pragma once
// Camera connect and disconnect events: a udev monitor of USB devices
// marked ID_GPHOTO2=1 (add: connected, remove: disconnected), each event
// carrying the port "usb:BBB,DDD" as the device id. The device manager's
// RegisterEventCallbackInterface registrations receive them; the monitor
// runs while at least one registration lives. Tests inject events.

#include <map>
#include <string>

#include "components/imaging-devices/wia_interfaces.h"

// One udev event as the monitor sees it.
struct CameraUdevEvent {
  std::string action;     // "add", "remove", ...
  std::string subsystem;  // "usb"
  std::string devType;    // "usb_device"
  std::map<std::string, std::string> properties;  // ID_GPHOTO2, BUSNUM, DEVNUM, ...
};

// The port of a camera event ("usb:001,004"), empty when the event is not
// a camera's add or remove.
std::string CameraPortOfUdevEvent(const CameraUdevEvent& event, bool* connected);

// Hands the event to the registrations as the monitor would (any thread;
// the callbacks run on the caller's thread).
void InjectCameraUdevEvent(const CameraUdevEvent& event);

// Registers `callback` for `eventGuid` (connected or disconnected) of the
// device (empty: every device); the registration object ends it when
// released. Used by the device manager.
HRESULT RegisterCameraEventCallback(const std::string& deviceId, const GUID& eventGuid, IWiaEventCallback* callback,
                                    IUnknown** registration);
// Whether the udev monitor thread runs (it needs a udev daemon).
bool IsCameraUdevMonitorRunning();
