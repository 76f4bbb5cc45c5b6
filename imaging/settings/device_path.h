#pragma once
// Device instance paths and the device mutex.
//
// A device interface path reads "\\?\" + bus # device id # instance id #
// interface class id, then "\" and more, for example
// \\?\usb#vid_046d&pid_0825&mi_00#6&2b7fb0e&0&0000#{65e8773d-...}\global.
// The capture layer hands the display name of its device object (this
// path) to the functions below.

#include <string>

#include "platform/win/types.h"

// The parts of a path, as `part` asks for them.
enum DevicePathPart : int {
  kDevicePathBus = 1,
  kDevicePathDeviceId = 2,
  kDevicePathInstanceId = 4,
  kDevicePathInterfaceClass = 8,
};

// Parses the lowercased path. E_INVALIDARG for a null path or out or a part
// of 0 (or, with `exact`, a part other than the four above); E_FAIL when
// "\\?\" with text after it is missing or one of the four pieces is missing.
// The device id loses everything from the first "&cc_", "&mi_" or "&rev_".
// With `exact` out is the requested part alone. Otherwise out is the
// interface class id followed by the bus, the trimmed device id and the
// instance id, each followed by a backslash, up to the requested level (part
// > 0 adds the bus, > 1 the device id, > 3 the instance id), without the last
// backslash.
HRESULT ParseDeviceInstancePath(const char* path, std::string* out, int part, bool exact);

// ParseDeviceInstancePath of the device object's display name (used whole,
// whatever its length); E_INVALIDARG for a null name.
HRESULT GetDeviceInstancePart(const char* deviceDisplayName, std::string* out, int part, bool exact);

// Whether another process holds the device: E_INVALIDARG for a null name or
// mutex pointer; HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS) (0x800700B7) when
// *mutex is already set. Otherwise the mutex "Global\" + the instance id is
// opened (not created) into *mutex: 0 when it exists (another process holds
// the device; the caller closes the handle), else HRESULT_FROM_WIN32 of the
// error (ERROR_FILE_NOT_FOUND: nobody holds it) with *mutex null. A path
// that does not parse gives the parser's error.
HRESULT OpenDeviceMutex(const char* deviceDisplayName, HANDLE* mutex);
