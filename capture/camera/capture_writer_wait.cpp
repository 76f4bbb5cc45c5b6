#include "capture/camera/capture_writer_wait.h"

#include <QCoreApplication>
#include <QThread>

#include "platform/win/trace_file.h"

bool WaitForCaptureWriter(IDVCaptureOps& ops, IAvControl* control, std::chrono::milliseconds bound,
                          CaptureWriterWait rule) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  int lastPercent = -1;
  auto movedAt = std::chrono::steady_clock::now();
  for (;;) {
    if (rule == CaptureWriterWait::kWithinBound && std::chrono::steady_clock::now() >= deadline) break;
    int percent = 0;
    // 0 until the writer has started on the rest of its queue.
    if (FAILED(ops.RecordPercent(control, &percent)) || percent >= 100) return true;
    if (rule == CaptureWriterWait::kWhileMoving) {
      // The percent is read before the time is judged, so a window kept busy
      // past the bound still sees a writer that moved meanwhile.
      const auto now = std::chrono::steady_clock::now();
      if (percent != lastPercent) {
        lastPercent = percent;
        movedAt = now;
      } else if (now - movedAt >= bound) {
        break;
      }
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QThread::msleep(5);
  }
  if (rule == CaptureWriterWait::kWithinBound) {
    WriteTrace(0, "The recording's writer did not finish within %lld ms; its file is kept as it is\n",
               static_cast<long long>(bound.count()));
  } else {
    WriteTrace(0, "The recording's writer did not move for %lld ms; its file is kept as it is\n",
               static_cast<long long>(bound.count()));
  }
  return false;
}
