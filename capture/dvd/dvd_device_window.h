#pragma once
// CDvdDeviceWindow: the DVD page as the Capture module's right pane and
// device tree see it (IDeviceWindow of kind kDVD). It makes the page and its
// control, reaches the device tree for the page (remove the selected item,
// select the DVD node, add a DVD folder) and turns the pane's calls into the
// page's: HidePlayer stops and hides, Resume shows and plays again, a DVD
// source chosen in the tree shows the page and starts it.
//
// UI thread only.

#include <memory>

#include "capture/devices/device_window.h"
#include "capture/dvd/dvd_device_wnd.h"

// The pane's command for its own ShowLeft button (the left pane again).
inline constexpr UINT kDvdPaneShowLeftCommand = 9830;

class CDvdDeviceWindow : public IDeviceWindow {
 public:
  // Services left empty that the device centre can serve are filled here
  // (drive list, tree operations, the left pane).
  CDvdDeviceWindow(CDeviceCenter& center, DvdDeviceServices services, CComPtr<IDravionX> control = {});
  ~CDvdDeviceWindow() override;

  bool Create(CWindow* parent) override;
  CWindow* GetWindow() override { return m_wnd.get(); }
  SIZE GetDesignSize() const override;
  void ShowLeftButton() override;
  void HideLeftButton() override;
  void RegisterFocus() override;
  void StopForSession() override;
  bool RouteAppCommand(WPARAM wParam, LPARAM lParam) override;
  bool IsFullScreen() const override;
  void HidePlayer() override;
  void Resume() override;
  void PlayDvdSource(bool folder) override;
  bool ShowDiscMenu() override;

  CDeviceDVDWnd* GetPage() const { return m_wnd.get(); }

 private:
  CDeviceCenter& m_center;
  CComPtr<IDravionX> m_control;
  std::unique_ptr<CDeviceDVDWnd> m_wnd;
};

// Installs the DVD window's maker for the right panes made from then on
// and the DVD category (after the root, "My DVD") for the device trees.
// `control`, when given, is the control every page gets (tests).
void InstallDvdDeviceWindow(DvdDeviceServices services, std::function<CComPtr<IDravionX>()> control = {});
inline constexpr UINT kDvdCategoryTextId = 24490;
