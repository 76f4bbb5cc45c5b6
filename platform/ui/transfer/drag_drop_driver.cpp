/*
 * Plays drags as direct calls on the registered drop targets. The constructor installs Play as the
 * drag loop, so DoDragDrop runs the script here; Enter remembers the target's window handle and
 * allowed effects, which Over, Drop and Leave then use.
 */
#include "platform/ui/transfer/drag_drop_driver.h"

#include "platform/ui/transfer/ole_data_private.h"
#include "platform/ui/transfer/ole_drop_target.h"
#include "platform/ui/window/window.h"

CDragDropDriver::CDragDropDriver() {
  // The lambda holds this, so the destructor has to empty the slot again.
  ole_private::SetDragLoop([this](const COleDataSource& data, DWORD allowed) { return Play(data, allowed); });
}

CDragDropDriver::~CDragDropDriver() {
  Leave();
  ole_private::SetDragLoop({});
}

DWORD CDragDropDriver::Enter(CWindow* target, std::map<CLIPFORMAT, std::vector<BYTE>> data, POINT point,
                             DWORD keyState, DWORD allowed) {
  // A target still entered gets its DragLeave before another is entered.
  Leave();
  COleDropTarget* dropTarget = target ? FindDropTarget(target->GetSafeHwnd()) : nullptr;
  DWORD answer = DROPEFFECT_NONE;
  if (dropTarget) {
    m_target = target->GetSafeHwnd();
    m_allowed = allowed;
    answer = dropTarget->DragEnter(std::move(data), keyState, point, allowed);
  }
  m_answers.push_back(answer);
  return answer;
}

DWORD CDragDropDriver::Over(POINT point, DWORD keyState) {
  // The target is looked up by handle at each step rather than kept as a pointer.
  COleDropTarget* target = FindDropTarget(m_target);
  const DWORD answer = target ? target->DragOver(keyState, point, m_allowed) : DROPEFFECT_NONE;
  m_answers.push_back(answer);
  return answer;
}

DWORD CDragDropDriver::Drop(POINT point, DWORD keyState) {
  COleDropTarget* target = FindDropTarget(m_target);
  const DWORD effect = target ? target->Drop(keyState, point, m_allowed) : DROPEFFECT_NONE;
  m_target = nullptr;
  m_answers.push_back(effect);
  return effect;
}

void CDragDropDriver::Leave() {
  if (COleDropTarget* target = FindDropTarget(m_target)) target->DragLeave();
  m_target = nullptr;
}

DWORD CDragDropDriver::Play(const COleDataSource& data, DWORD allowed) {
  ++m_drags;
  m_lastAllowed = allowed;
  m_lastData = data.GetData();
  DWORD effect = DROPEFFECT_NONE;
  // With several drops in the script, the last one's effect is the result.
  for (const Step& step : m_script) {
    switch (step.kind) {
      case StepKind::kEnter: Enter(step.target, data.GetData(), step.point, step.keyState, allowed); break;
      case StepKind::kOver: Over(step.point, step.keyState); break;
      case StepKind::kDrop: effect = Drop(step.point, step.keyState); break;
      case StepKind::kLeave: Leave(); break;
    }
  }
  // Sends nothing after a drop, because Drop has cleared m_target.
  Leave();
  return effect;
}
