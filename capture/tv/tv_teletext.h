#pragma once
// CTVTeletext: teletext of the TV window. While the tuner's capture
// control decodes VBI (property 77 is 2) it keeps a teletext decoder
// object of the teletext library bound to the control's VBI graph
// (property 317), so that pages and station names are gathered in the
// background. Teletext opens a 400 x 300 popup whose teletext window binds
// to the same engine; closing that window ends the shared engine, so the
// owner is posted `closedMessage` and restarts decoding (Stop, Start: the
// pages come back from the page store's file). UI thread only.

#include <memory>

#include "platform/win/types.h"

class CTeletextEPG;
class CTeletextWnd;
class CWindow;
class IAvControl;

class CTVTeletext {
 public:
  // `owner` is posted `closedMessage` when the teletext popup closes.
  CTVTeletext(HWND owner, UINT closedMessage);
  ~CTVTeletext();
  CTVTeletext(const CTVTeletext&) = delete;
  CTVTeletext& operator=(const CTVTeletext&) = delete;

  // Binds a decoder object to `control`'s VBI graph: false without a
  // control, when one is bound already, while the control does not decode
  // VBI or when the library refuses (the object is then dropped).
  bool Start(IAvControl* control);
  // Ends decoding, then closes the popups.
  void Stop();
  bool IsRunning() const { return m_decoder != nullptr; }

  // The teletext popup: opened (false without decoding or when it cannot
  // be made), brought up when open.
  bool ShowTeletextWindow(CWindow* parent);
  CTeletextWnd* GetTeletextWindow() const { return m_teletextWnd; }
  CWindow* GetTeletextPopup() const;
  // The popup closed by the user: its window is gone with the engine, and
  // the guide popup closes.
  void OnTeletextPopupClosed();

  // The guide popup: made with the programme guide grid on the first
  // press, hidden on the next, shown on the one after. False without
  // decoding or when the grid cannot be made.
  bool ToggleGuide(CWindow* parent);
  CWindow* GetGuidePopup() const;
  bool IsGuideShown() const;

 private:
  class CPopup;
  HWND m_owner;
  UINT m_closedMessage;
  std::unique_ptr<CTeletextEPG> m_decoder;
  std::unique_ptr<CPopup> m_teletextPopup;
  CTeletextWnd* m_teletextWnd = nullptr;
  std::unique_ptr<CPopup> m_guidePopup;
  void CloseGuide();
};
