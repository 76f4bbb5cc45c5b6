/*
 * Two stateless tests recognise the disc-menu button, either in a raw HID report or as a key code
 * from the input layer.
 */
#include "capture/dvd/dvd_remote_keys.h"

#include <QtCore/qnamespace.h>

bool IsDvdDiscMenuReport(std::uint16_t usagePage, std::uint16_t usage, const std::uint8_t* report,
                         std::size_t size) {
  if (usagePage != kDvdRemoteUsagePage || usage != kDvdRemoteUsage) return false;
  // The null and size tests come first, so report[1] is read only when two bytes exist.
  return report != nullptr && size >= 2 && report[1] == kDvdRemoteDiscMenuCode;
}

bool IsDvdDiscMenuKey(int qtKey) { return qtKey == Qt::Key_TopMenu; }
