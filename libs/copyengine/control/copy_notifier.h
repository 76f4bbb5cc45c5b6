#pragma once
// Posting WM_COPY_NOTIFY from a copy thread to the client's notify window,
// and the percent arithmetic of the counted passes.
//
// Notices are posted, never sent, and the poster neither checks nor waits
// for the result. lParam is a plain 32-bit integer. A server has no window
// table of its own, so by default the notices go through the host
// program's exported poster (HostPostMessage); a test or a program that
// links the copy code directly may give its own poster.

#include <cstdint>
#include <functional>

#include "idl/tamsik.h"
#include "platform/win/types.h"

using CopyNotifyPoster = std::function<BOOL(HWND, UINT, WPARAM, LPARAM)>;

class CCopyNotifier {
 public:
  CCopyNotifier();
  explicit CCopyNotifier(CopyNotifyPoster poster);

  // Posts `code` with `value` to `window`; nothing when the window is null.
  void Post(HWND window, CopyNotifyCode code, std::uint32_t value = 0) const;

 private:
  CopyNotifyPoster m_poster;
};

// done × 100 / total in unsigned integer arithmetic; 0 for a total of 0.
std::uint32_t CopyPercent(std::uint64_t done, std::uint64_t total);
// The DVD engines' progress: sectors done / (total / 100), or / 1 when the
// total is below 101 (so a short pass reports its raw sector count).
std::uint32_t DvdSectorPercent(std::uint32_t sectorsDone, std::uint32_t totalSectors);
