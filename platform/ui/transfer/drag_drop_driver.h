#pragma once
// CDragDropDriver: drag and drop without a drag loop, for tests (offscreen
// Qt runs none). While a driver lives it takes the place of the drag loop
// of COleDataSource::DoDragDrop: a drag started then plays the driver's
// script (enter, over, drop, leave on target windows at client points)
// with the source's data and answers the effect of the drop. The same
// steps can be played directly on a target window with any data.
//
// One driver at a time; UI thread only.

#include <map>
#include <vector>

#include "platform/ui/transfer/clipboard.h"
#include "platform/ui/window/messages.h"
#include "platform/ui/transfer/ole_drop_source.h"
#include "platform/win/types.h"

class CWindow;

class CDragDropDriver {
 public:
  enum class StepKind { kEnter, kOver, kDrop, kLeave };
  struct Step {
    StepKind kind = StepKind::kOver;
    CWindow* target = nullptr;  // kEnter only: the window entered
    POINT point{};              // client coordinates of the target
    DWORD keyState = MK_LBUTTON;
  };

  CDragDropDriver();
  ~CDragDropDriver();
  CDragDropDriver(const CDragDropDriver&) = delete;
  CDragDropDriver& operator=(const CDragDropDriver&) = delete;

  // The steps the next drags play (each drag plays the whole script; a
  // drag still over a target at the end leaves it).
  void SetScript(std::vector<Step> steps) { m_script = std::move(steps); }

  // ---- direct steps ----------------------------------------------------------
  // The answer of the target registered on the window (DROPEFFECT_NONE when
  // none is).
  DWORD Enter(CWindow* target, std::map<CLIPFORMAT, std::vector<BYTE>> data, POINT point,
              DWORD keyState = MK_LBUTTON, DWORD allowed = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK);
  DWORD Over(POINT point, DWORD keyState = MK_LBUTTON);
  // The effect of the drop; the drag ends.
  DWORD Drop(POINT point, DWORD keyState = 0);
  void Leave();

  // ---- what happened ---------------------------------------------------------------
  // Drags started through DoDragDrop, with their allowed effects and data.
  int GetDragCount() const { return m_drags; }
  DWORD GetLastAllowed() const { return m_lastAllowed; }
  const std::map<CLIPFORMAT, std::vector<BYTE>>& GetLastData() const { return m_lastData; }
  // Every answer of the steps played, in order.
  const std::vector<DWORD>& GetAnswers() const { return m_answers; }

 private:
  DWORD Play(const COleDataSource& data, DWORD allowed);

  std::vector<Step> m_script;
  HWND m_target = nullptr;
  DWORD m_allowed = 0;
  int m_drags = 0;
  DWORD m_lastAllowed = 0;
  std::map<CLIPFORMAT, std::vector<BYTE>> m_lastData;
  std::vector<DWORD> m_answers;
};
