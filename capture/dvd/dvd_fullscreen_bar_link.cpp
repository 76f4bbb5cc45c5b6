/*
 * Runs full screen for the DVD playback window from one blocking call. RunDvdFullScreen keeps the
 * presenter and the link as locals, hands the link to the playback window before ShowDvd starts,
 * and supplies the callback that builds the bar. The link must not be used after the call returns.
 */
#include "capture/dvd/dvd_fullscreen_bar_link.h"

#include <memory>
#include <utility>

#include "viewers/picture/full_screen_presenter.h"

void CDvdFullScreenLink::Restore() { m_presenter.Restore(); }

IDvdFullScreenBar* CDvdFullScreenLink::GetDvdBar() {
  // The cast gives null when there is no bar or the window is of another class.
  return dynamic_cast<CDVDFullScreenBar*>(m_presenter.GetDvdBar());
}

void RunDvdFullScreen(IViewerHost& host, CWindow* owner, CPopUpPlayBackBK* playback, DvdBarServices services,
                      std::function<void(CDvdFullScreenLink&)> onShown) {
  if (owner == nullptr || playback == nullptr) return;
  CFullScreenPresenter presenter(host);
  CDvdFullScreenLink link(presenter);
  playback->SetPresenter(&link);
  if (onShown) presenter.SetOnShown([&link, &onShown] { onShown(link); });
  presenter.ShowDvd(owner, playback, [&services](CWindow* barOwner, CWindow* shown) -> std::unique_ptr<CWindow> {
    auto bar = std::make_unique<CDVDFullScreenBar>(std::move(services));
    if (!bar->CreateAtBottom(barOwner)) return nullptr;
    bar->SetFocusWnd(dynamic_cast<CPopUpPlayBackBK*>(shown));
    return bar;
  });
  // Restore normally cleared it; a loop ended another way leaves no stale
  // presenter behind.
  if (playback->GetPresenter() == &link) playback->SetPresenter(nullptr);
}
