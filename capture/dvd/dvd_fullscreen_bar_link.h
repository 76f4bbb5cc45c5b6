#pragma once
// Full screen for the DVD playback window through the program's full-screen
// presenter: the presenter sizes the playback window to the screen, makes
// the DVD bar (CDVDFullScreenBar) at the bottom and runs the owner's modal
// loop; the playback window reaches the presenter and its bar through
// CDvdFullScreenLink while the loop runs. UI thread only.

#include <functional>

#include "capture/dvd/dvd_fullscreen_bar.h"
#include "capture/dvd/popup_playback_wnd.h"

class CFullScreenPresenter;
class IViewerHost;

class CDvdFullScreenLink : public IDvdFullScreenPresenter {
 public:
  explicit CDvdFullScreenLink(CFullScreenPresenter& presenter) : m_presenter(presenter) {}
  void Restore() override;
  IDvdFullScreenBar* GetDvdBar() override;

 private:
  CFullScreenPresenter& m_presenter;
};

// The device window's EnterFullScreen: does nothing when either window is
// null; else returns when full screen ends (the bar's Back, Esc or a
// double click on the picture). `onShown` runs inside the loop once the
// windows are up (tests drive full screen from there).
void RunDvdFullScreen(IViewerHost& host, CWindow* owner, CPopUpPlayBackBK* playback, DvdBarServices services,
                      std::function<void(CDvdFullScreenLink&)> onShown = {});
