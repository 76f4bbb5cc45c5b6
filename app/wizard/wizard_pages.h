#pragma once
// The start-up wizard's two skinned pages (see startup_wizard.h).
//
// CWizardFirst: the welcome title and text, the choice between
// Recommended (selected at first, Next then reads "OK") and Advanced (Next
// reads "Next"), Next and Cancel.
//
// CWizardSecond: the folder tree (control 1) with the scan-state pictures,
// the selected folder's path (cut with an ellipsis), the preview of its
// first media file (its thumbnail at the preview's size, centred where it
// is smaller, cut where it is larger), the three scan choices of the
// selected folder, and Option, Back, Finish and Cancel. A click on a
// folder's state picture toggles it: not scanned becomes scanned once, any
// other state not scanned.
//
// Both pages join the focus ring (RegisterFocus, in Tab order): Tab on a
// page goes to the focus ring's window as WM_FOCUS_RING, and a page that
// gets the keyboard focus becomes the ring's current page.
//
// UI thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/controls/tree_ctrl.h"
#include "skin/pages/graph_wnd.h"

class CDirTreeCtrl;
class CFont;
class CGraphButton;
class CImageStatic;
class CStartupWizard;

class CWizardFirst : public CGraphWnd {
 public:
  explicit CWizardFirst(CStartupWizard& wizard);
  ~CWizardFirst() override;
  CGraphButton* GetButton(const char* name) const;
  void RegisterFocus() override;

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnPaint(CDC& dc) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  void OnSetFocus(CWindow* oldFocus) override;

 private:
  void Choose(bool recommended);
  CStartupWizard& m_wizard;
  std::unique_ptr<CFont> m_textFont;
  std::unique_ptr<CFont> m_titleFont;
};

class CWizardSecond : public CGraphWnd {
 public:
  explicit CWizardSecond(CStartupWizard& wizard);
  ~CWizardSecond() override;
  CGraphButton* GetButton(const char* name) const;
  CDirTreeCtrl* GetTree() const { return m_tree.get(); }
  CImageStatic* GetPreview() const { return m_preview.get(); }
  const std::string& GetShownPath() const { return m_shownPath; }
  // The selected folder becomes the shown one: its path, its preview and
  // the scan choice of its state.
  void ShowFolder(HTREEITEM item);
  void RegisterFocus() override;

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnPaint(CDC& dc) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  void OnSetFocus(CWindow* oldFocus) override;

 private:
  void OnScanChoice(UINT id);
  void OnTreeClick();
  CStartupWizard& m_wizard;
  std::unique_ptr<CFont> m_textFont;
  std::unique_ptr<CDirTreeCtrl> m_tree;
  std::unique_ptr<CImageStatic> m_preview;
  std::string m_shownPath;
  RECT m_pathRect{};
  RECT m_previewRect{};
};
