#pragma once
// The AudioInfo tab of the audio CD, enhanced CD and mixed-mode CD write
// pages: "WriteCDText" and the six disc CD-Text edits, run by a CCdTextCtrl
// that the page makes when its window is created. The three classes differ
// in their skin section and the ids of "WriteCDText" and the code edit.
//
// UI thread only.

#include <array>
#include <memory>

#include "burning/pages/subpages/cd_text_ctrl.h"
#include "platform/ui/gdi/gdi_types.h"
#include "skin/pages/graph_wnd.h"

class CBurnProject;
class CGraphEdit;

// The code edit tells its page when it loses the focus.
constexpr UINT EN_KILLFOCUS = 0x0200;

class CCdTextPage : public CGraphWnd {
 public:
  static constexpr UINT kWriteCdTextCaption = 12562;
  static constexpr UINT kFirstCaptionText = 12563;

  ~CCdTextPage() override;

  // The controller's save, when the page has one.
  void SaveToProject();
  // The controller, null until the window is created.
  CCdTextCtrl* GetCdTextCtrl() const { return m_ctrl.get(); }
  CGraphEdit* GetEdit(int field) const;
  UINT GetWriteCdTextId() const { return m_writeCdTextId; }
  UINT GetCodeEditId() const { return m_codeEditId; }
  void RegisterFocus() override;

 protected:
  CCdTextPage(const char* section, UINT writeCdTextId, UINT codeEditId, CBurnProject& project,
              const GraphControlRow* table);

  int OnCreate(const CREATESTRUCT& create) override;
  void OnPaint(CDC& dc) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  CBurnProject& m_project;
  UINT m_writeCdTextId;
  UINT m_codeEditId;
  LOGFONT m_font{};
  COLORREF m_captionColour = 0;
  std::array<std::unique_ptr<CGraphEdit>, CCdTextCtrl::kFieldCount> m_edits;
  std::unique_ptr<CCdTextCtrl> m_ctrl;
};

class CCreateAudioCDAudio final : public CCdTextPage {
 public:
  static constexpr UINT kWriteCdTextId = 9120;
  static constexpr UINT kCodeEditId = 9121;
  explicit CCreateAudioCDAudio(CBurnProject& project);
};
class CCreateEnhanceAudio final : public CCdTextPage {
 public:
  static constexpr UINT kWriteCdTextId = 9420;
  static constexpr UINT kCodeEditId = 9421;
  explicit CCreateEnhanceAudio(CBurnProject& project);
};
class CCreateMixModeCDAudio final : public CCdTextPage {
 public:
  static constexpr UINT kWriteCdTextId = 9470;
  static constexpr UINT kCodeEditId = 9471;
  explicit CCreateMixModeCDAudio(CBurnProject& project);
};
