/*
 * Posts copy notices through a replaceable function and computes the progress numbers they can
 * carry.
 */
#include "libs/copyengine/control/copy_notifier.h"

#include <utility>

#include "idl/messages.h"
#include "platform/win/host_post.h"

CCopyNotifier::CCopyNotifier() : m_poster(&HostPostMessage) {}

CCopyNotifier::CCopyNotifier(CopyNotifyPoster poster) : m_poster(std::move(poster)) {
  // Calling an empty std::function would throw, so the host's poster stands in.
  if (!m_poster) m_poster = &HostPostMessage;
}

void CCopyNotifier::Post(HWND window, CopyNotifyCode code, std::uint32_t value) const {
  if (!window) return;
  m_poster(window, WM_COPY_NOTIFY, static_cast<WPARAM>(code), static_cast<LPARAM>(value));
}

std::uint32_t CopyPercent(std::uint64_t done, std::uint64_t total) {
  if (total == 0) return 0;
  return static_cast<std::uint32_t>(done * 100 / total);
}

std::uint32_t DvdSectorPercent(std::uint32_t sectorsDone, std::uint32_t totalSectors) {
  // The divisor rounds down, so results can pass 100: 250 of 250 sectors gives 250 / 2 = 125.
  const std::uint32_t divisor = totalSectors < 101 ? 1 : totalSectors / 100;
  return sectorsDone / divisor;
}
