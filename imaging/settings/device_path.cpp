/*
 * Splits a device interface path into bus, device id, instance id and interface class, and uses
 * the instance id to name the global mutex of a device. ParseDeviceInstancePath works on a
 * lowercased copy and writes its output only on success. GetDeviceInstancePart passes a display
 * name to it, and OpenDeviceMutex gets the instance id that way before it opens the mutex.
 */
#include "imaging/settings/device_path.h"

#include <algorithm>
#include <string_view>

#include "platform/win/last_error.h"
#include "platform/win/sync.h"
#include "platform/win/text.h"

namespace {

constexpr std::string_view kPrefix = "\\\\?\\";

// The device id without its "&cc_", "&mi_" and "&rev_" parts.
std::string_view TrimDeviceId(std::string_view id) {
  std::size_t cut = id.size();
  // find gives npos, the largest value, for an absent marker, so min then leaves cut alone. The
  // markers are lowercase, so id must be lowercased already.
  for (std::string_view marker : {"&cc_", "&mi_", "&rev_"}) cut = std::min(cut, id.find(marker));
  return id.substr(0, cut);
}

}  // namespace

HRESULT ParseDeviceInstancePath(const char* path, std::string* out, int part, bool exact) {
  if (!path || !out || part == 0) return E_INVALIDARG;
  if (exact && part != kDevicePathBus && part != kDevicePathDeviceId && part != kDevicePathInstanceId &&
      part != kDevicePathInterfaceClass) {
    return E_INVALIDARG;
  }
  // The string views below point into this copy, so it must live until the result has been written
  // to out.
  const std::string lower = ToLowerAscii(path);
  const std::size_t prefix = lower.find(kPrefix);
  if (prefix == std::string::npos || prefix + kPrefix.size() >= lower.size()) return E_FAIL;
  std::string_view head = std::string_view(lower).substr(prefix + kPrefix.size());
  head = head.substr(0, head.find('\\'));

  std::string_view pieces[4];
  for (int i = 0; i < 3; ++i) {
    const std::size_t hash = head.find('#');
    if (hash == std::string_view::npos) return E_FAIL;
    pieces[i] = head.substr(0, hash);
    head.remove_prefix(hash + 1);
  }
  pieces[3] = head;
  for (std::string_view piece : pieces) {
    if (piece.empty()) return E_FAIL;
  }
  const std::string_view bus = pieces[0];
  const std::string_view device = TrimDeviceId(pieces[1]);
  const std::string_view instance = pieces[2];
  const std::string_view interfaceClass = pieces[3];

  if (exact) {
    switch (part) {
      case kDevicePathBus:
        *out = bus;
        break;
      case kDevicePathDeviceId:
        *out = device;
        break;
      case kDevicePathInstanceId:
        *out = instance;
        break;
      default:
        *out = interfaceClass;
        break;
    }
    return S_OK;
  }
  // part is a threshold here, not a bit mask: 3 gives the same as 2. The class id is joined to the
  // bus without a separator, as in {65e8773d-...}usb for part 1.
  std::string text(interfaceClass);
  if (part > 0) text.append(bus).push_back('\\');
  if (part > 1) text.append(device).push_back('\\');
  if (part > 3) text.append(instance).push_back('\\');
  if (!text.empty() && text.back() == '\\') text.pop_back();
  *out = std::move(text);
  return S_OK;
}

HRESULT GetDeviceInstancePart(const char* deviceDisplayName, std::string* out, int part, bool exact) {
  if (!deviceDisplayName) return E_INVALIDARG;
  return ParseDeviceInstancePath(deviceDisplayName, out, part, exact);
}

HRESULT OpenDeviceMutex(const char* deviceDisplayName, HANDLE* mutex) {
  if (!deviceDisplayName || !mutex) return E_INVALIDARG;
  if (*mutex) return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
  std::string instance;
  const HRESULT hr = GetDeviceInstancePart(deviceDisplayName, &instance, kDevicePathInstanceId, true);
  if (FAILED(hr)) return hr;
  // GetLastError supplies the result on success too, so an error left by an earlier call has to be
  // cleared first.
  SetLastError(ERROR_SUCCESS);
  *mutex = OpenMutex(MUTEX_ALL_ACCESS, FALSE, ("Global\\" + instance).c_str());
  return HRESULT_FROM_WIN32(GetLastError());
}
