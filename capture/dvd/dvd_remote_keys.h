#pragma once
// The remote control's disc-menu key, as the DVD page answers it: the
// report of the remote's own HID collection (vendor usage page 0xFFBC,
// usage 0x88) whose second byte (after the report id) is 0x24, and the
// desktop's Top Menu key, which the input layer gives for a remote's
// disc-menu button (Qt::Key_TopMenu). Both show the disc's root menu.

#include <cstddef>
#include <cstdint>

inline constexpr std::uint16_t kDvdRemoteUsagePage = 0xFFBC;
inline constexpr std::uint16_t kDvdRemoteUsage = 0x88;
inline constexpr std::uint8_t kDvdRemoteDiscMenuCode = 0x24;

// True for a report of the remote's collection that carries the disc-menu
// code; a report shorter than two bytes carries nothing.
bool IsDvdDiscMenuReport(std::uint16_t usagePage, std::uint16_t usage, const std::uint8_t* report,
                         std::size_t size);
// True for the key code (Qt::Key) of the disc-menu key.
bool IsDvdDiscMenuKey(int qtKey);
