#pragma once
// CDeviceLeftPane: the Capture module's left page (skin section
// "DeviceLeft"): the device tree in the rectangle "TreeRect", whose value is
// the tree's background colour, grown with the page beyond its design size;
// and the button "CloseLeftTree" (command 1565), which hides the pane
// through the action it was given. A section without "TreeRect" fails the
// creation (-1) with a trace line naming it.
//
// UI thread only.

#include <functional>
#include <memory>

#include "skin/pages/graph_wnd.h"

class CDeviceCenter;
class CDeviceTree;

inline constexpr UINT ID_DEVICE_CLOSE_LEFT_TREE = 1565;

class CDeviceLeftPane : public CGraphWnd {
 public:
  // `hideLeft`: asks the frame to hide the module's left pane.
  CDeviceLeftPane(CDeviceCenter* center, std::function<void()> hideLeft, const char* section = "DeviceLeft");
  ~CDeviceLeftPane() override;

  CDeviceTree* GetTree() const { return m_tree.get(); }
  // The tree's DVD category, when the tree exists.
  void SelectDVDCategory();
  void RegisterFocus() override;

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnSize(UINT type, int cx, int cy) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  CDeviceCenter* m_center;
  std::function<void()> m_hideLeft;
  std::unique_ptr<CDeviceTree> m_tree;
  RECT m_treeRect{};
  SIZE m_designSize{};
};
