#pragma once
// What a download task tells its window, and how it reaches it.
//
// Notices go out as WM_DOWNLOAD_NOTIFY (or the message the model gives)
// with wParam = (task id's low 16 bits << 16) | code, always posted, never
// sent, so no task thread waits for the window's thread.

#include <cstdint>

#include "platform/win/types.h"

// Notice codes (the low word of wParam).
enum DownloadNotice : int {
  kNoticeFileName = 0,      // lParam: the task's file name (const char*, valid while the task lives)
  kNoticeLength = 1,        // lParam: the total length in bytes
  kNoticeComplete = 2,      // the target is already complete; final
  kNoticeNoSize = 3,        // no usable size; final
  kNoticeProgress = 4,      // lParam: percent done (not clamped)
  kNoticeBadUrl = 6,        // the URL cannot be parsed; final
  kNoticeConnecting = 16,   // FTP: connecting
  kNoticeRefused = 18,      // FTP: connection or login refused; final
  kNoticeStopped = 23,      // final
  kNoticeDone = 25,         // all segments done and joined; final
  kNoticeFailed = 26,       // final
};

// The message number of a task's thread messages to its pump.
inline constexpr UINT DOWNLOAD_THREAD_MSG = 1000;

inline WPARAM MakeDownloadNotifyWParam(std::int32_t id, int code) {
  const std::uint32_t low = static_cast<std::uint32_t>(code) & 0xFFFFu;
  return static_cast<WPARAM>((static_cast<std::uint32_t>(id) & 0xFFFFu) << 16 | low);
}

// The way notices reach a window: the window layer by default; tests and
// benchmarks may give their own (the poster must outlive the tasks).
class IDownloadPoster {
 public:
  virtual ~IDownloadPoster() = default;
  virtual bool IsWindow(HWND window) = 0;
  virtual bool Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

// ::IsWindow and ::PostMessage of platform/ui/window.
IDownloadPoster& GetWindowPoster();
