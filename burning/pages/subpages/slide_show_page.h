#pragma once
// CCreateHighMATSlideShow: the SlideShow tab of the HighMAT write page: how
// long each picture stays (5 to 15 seconds) and the transition between
// pictures. Burn asks the page to save both into the HighMAT document
// (the duration in milliseconds).
//
// A new page shows the document's choice when the document holds one (its
// values are not the untouched 3 and 255), else "Cut" and 5 seconds.
//
// UI thread only.

#include <memory>

#include "platform/ui/gdi/gdi_types.h"
#include "skin/pages/graph_wnd.h"

class CBurnProject;
class CGraphCombo;

class CCreateHighMATSlideShow final : public CGraphWnd {
 public:
  static constexpr UINT kDurationListId = 9240;
  static constexpr UINT kTransitionListId = 9241;
  static constexpr UINT kDurationText = 12707;
  static constexpr UINT kTransitionText = 12708;
  static constexpr UINT kSecondText = 13138;
  static constexpr UINT kFirstTransitionText = 13129;
  static constexpr int kTransitionCount = 9;
  static constexpr int kShortestSeconds = 5;
  static constexpr int kLongestSeconds = 15;

  explicit CCreateHighMATSlideShow(CBurnProject& project);
  ~CCreateHighMATSlideShow() override;

  // The chosen transition and the chosen seconds x 1,000 to the document.
  void SaveToProject();
  void RegisterFocus() override;

  CGraphCombo* GetDurationList() const { return m_durationList.get(); }
  CGraphCombo* GetTransitionList() const { return m_transitionList.get(); }

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnPaint(CDC& dc) override;

 private:
  void SelectDocumentChoice();

  CBurnProject& m_project;
  LOGFONT m_font{};
  COLORREF m_labelColour = 0;
  std::unique_ptr<CGraphCombo> m_durationList;
  std::unique_ptr<CGraphCombo> m_transitionList;
};
