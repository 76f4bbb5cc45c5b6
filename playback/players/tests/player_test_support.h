#pragma once
// What the video file player's tests share: a video item with a clip and a
// window that records the player's notices.

#include <algorithm>
#include <string>
#include <vector>

#include "idl/messages.h"
#include "library/items/media_item.h"
#include "platform/ui/window/window.h"

namespace corvala::testing {

// A video item of a file with its clip (start and length in ms; length 0:
// the whole file) and the file's length.
class CTestVideoItem : public CMediaItem {
 public:
  CTestVideoItem(const std::string& path, int startMs, int lengthMs, int fileLengthMs) : CMediaItem(path) {
    m_kind = kMediaKindVideo;
    m_info.m_start = startMs;
    m_info.m_duration = lengthMs > 0 ? lengthMs : fileLengthMs;
    m_info.m_length = fileLengthMs;
  }
  std::unique_ptr<CBaseImage> GetImage(int, int, int, CDDrawDisplay*) override { return nullptr; }
  int MakeThumbnail(int, int, int, int, int, int) override { return 0; }
};

struct Notice {
  WPARAM position;
  LPARAM step;
};

// Records WM_PLAYER_NOTIFY.
class CNoticeWindow : public CWindow {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_PLAYER_NOTIFY) {
      m_notices.push_back(Notice{wParam, lParam});
      return 0;
    }
    return CWindow::WindowProc(message, wParam, lParam);
  }
  void Clear() { m_notices.clear(); }
  std::size_t Count() const { return m_notices.size(); }
  bool Has(WPARAM position, LPARAM step) const {
    return std::any_of(m_notices.begin(), m_notices.end(),
                       [&](const Notice& n) { return n.position == position && n.step == step; });
  }
  std::vector<Notice> Take() {
    std::vector<Notice> taken;
    taken.swap(m_notices);
    return taken;
  }

 private:
  std::vector<Notice> m_notices;
};

}  // namespace corvala::testing
