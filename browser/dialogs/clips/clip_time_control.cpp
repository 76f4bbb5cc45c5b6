/*
 * Combines a time code edit with two step buttons, placed to the right of a label. Create derives
 * the edit's rectangle from the label, and the buttons and painted frames are computed from that
 * rectangle. The parent dialog has to forward its commands to Step and call PaintFrames from its
 * own painting. ShowDuration fills the edit and records whether the duration had to be clamped.
 */
#include "browser/dialogs/clips/clip_time_control.h"

#include <algorithm>

#include "imaging/model/image_buffer.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/pen_brush.h"
#include "skin/controls/time_code_edit.h"
#include "skin/pages/graph_text_button.h"

namespace {

constexpr int kEditWidth = 100;
constexpr int kEditHeight = 20;
constexpr int kLabelGap = 6;
constexpr int kButtonLeft = 7;
constexpr int kButtonRight = 16;
constexpr int kButtonHeight = 8;
constexpr int kColumnLeft = 5;
constexpr int kColumnRight = 18;
constexpr char kUpPicture[] = "btnAdd";
constexpr char kDownPicture[] = "btnReduce";

std::unique_ptr<CGraphTextButton> MakeStepButton(CWindow* parent, const RECT& rect, UINT id, const char* picture) {
  auto button = std::make_unique<CGraphTextButton>(static_cast<int>(id));
  button->LoadImages("", picture);
  button->SetTextMode(FALSE);
  button->SetAutoRepeat(TRUE);
  button->Create(parent, "", WS_CHILD | WS_VISIBLE, rect, id);
  return button;
}

}  // namespace

CClipTimeControl::CClipTimeControl() = default;

CClipTimeControl::~CClipTimeControl() { Destroy(); }

// May run more than once: an owner can call it early and the destructor calls it again, when the
// pointers are already null.
void CClipTimeControl::Destroy() {
  m_up.reset();
  m_down.reset();
  m_edit.reset();
}

bool CClipTimeControl::Create(CWindow* parent, const RECT& labelRect, UINT editId, UINT upId, UINT downId) {
  // A label with right 72 and top 44 gives an edit from (78, 44) to (178, 64).
  m_editRect = RECT{labelRect.right + kLabelGap, labelRect.top, labelRect.right + kLabelGap + kEditWidth,
                    labelRect.top + kEditHeight};
  m_upId = upId;
  m_downId = downId;
  m_edit = std::make_unique<CTimeCodeEdit>();
  if (!m_edit->Create(parent, m_editRect, WS_CHILD | WS_VISIBLE, editId, TRUE)) {
    // A null edit marks the control as not created; PaintFrames, Step and ShowDuration test for
    // it.
    m_edit.reset();
    return false;
  }
  m_up = MakeStepButton(parent, GetUpRect(), upId, kUpPicture);
  m_down = MakeStepButton(parent, GetDownRect(), downId, kDownPicture);
  return true;
}

RECT CClipTimeControl::GetUpRect() const {
  // Up shares the edit's top and Down its bottom. For an edit from (78, 44) to (178, 64) they span
  // y 44 to 52 and 56 to 64, both at x 185 to 194.
  return RECT{m_editRect.right + kButtonLeft, m_editRect.top, m_editRect.right + kButtonRight,
              m_editRect.top + kButtonHeight};
}

RECT CClipTimeControl::GetDownRect() const {
  return RECT{m_editRect.right + kButtonLeft, m_editRect.bottom - kButtonHeight, m_editRect.right + kButtonRight,
              m_editRect.bottom};
}

RECT CClipTimeControl::GetEditFrame() const {
  return RECT{m_editRect.left - 1, m_editRect.top - 1, m_editRect.right + 1, m_editRect.bottom + 1};
}

RECT CClipTimeControl::GetButtonFrame() const {
  const RECT grown = GetEditFrame();
  // Takes its height from the edit's frame so that both boxes line up.
  return RECT{m_editRect.right + kColumnLeft, grown.top, m_editRect.right + kColumnRight, grown.bottom};
}

void CClipTimeControl::PaintFrames(CDC& dc) const {
  if (!m_edit) return;
  const CBrush brush(kClipTimeFrameColour);
  dc.FrameRect(GetEditFrame(), brush);
  dc.FrameRect(GetButtonFrame(), brush);
}

bool CClipTimeControl::Step(UINT command) {
  // Zero is refused outright, so a command without an id is never taken for a step. The two known
  // ids count as handled even when there is no edit.
  if (command == 0 || (command != m_upId && command != m_downId)) return false;
  if (m_edit) {
    if (command == m_upId) {
      m_edit->StepUp(-1);
    } else {
      m_edit->StepDown(-1);
    }
  }
  return true;
}

void CClipTimeControl::ShowDuration(std::uint32_t durationMs) {
  if (!m_edit) return;
  // Capped at the largest int before the cast, as a larger duration would turn negative and be
  // clamped to the minimum instead of the maximum.
  const int shown = std::clamp(static_cast<int>(std::min<std::uint32_t>(durationMs, 0x7FFFFFFF)),
                               m_edit->GetMinTime(), m_edit->GetMaxTime());
  // Compared with the duration as passed in: 700000 ms against a maximum of 600000 shows 600000
  // and sets the flag.
  m_clamped = static_cast<std::uint32_t>(shown) != durationMs;
  m_edit->SetTimeMs(shown, FALSE);
  // Read back from the edit rather than copied from shown, so that it matches what GetTimeMs
  // reports for an untouched edit.
  m_shownAtOpen = m_edit->GetTimeMs();
}
