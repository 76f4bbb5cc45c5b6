/*
 * Turns mouse, key and delete actions into changes of a CSceneSelection and shows the result
 * through the thumbnail strip base class. The selection object decides which items are marked and
 * current; Mirror then copies its state to the base, which does the layout. After that the owner
 * is told which media to show and whether a merge is possible. The first visible index lives in
 * both places, so whatever scrolls or resizes the strip must bring the two back into step.
 */
#include "viewers/video/scene_strip.h"

#include <algorithm>
#include <string>

#include "browser/dialogs/delete_media_dlg.h"
#include "imaging/model/base_image.h"
#include "imaging/pixels/image_blend.h"
#include "skin/pages/skin_resources.h"

namespace {

// Right and bottom edges are exclusive, so rectangles that only touch don't meet.
bool SceneRectsMeet(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

// The owner is a plain pointer that the strip never deletes; the handlers here check it for null
// before use.
CSceneStrip::CSceneStrip(ISceneStripOwner* owner) : m_sceneOwner(owner) {
  SetOwner(owner);
  SetLibraryMode(true);
}

CSceneStrip::~CSceneStrip() = default;

// Must follow each change of m_selection, or the base would go on showing the old marks.
void CSceneStrip::Mirror() {
  for (int i = 0; i < GetCount(); ++i) SetSelected(i, i, m_selection.IsSelected(i));
  SetCurrent(m_selection.GetCurrent());
  CThumbnailStrip::SetFirstVisible(m_selection.GetFirstVisible());
  // Read back because the base may settle on another first item than the one asked for.
  m_selection.SetFirstVisible(GetFirstVisible());
}

// The base and the selection get the same ids in the same order, since Mirror matches them by
// index. Reset puts the view at 0, so scrolling to the current item comes last.
void CSceneStrip::Fill(const std::vector<std::int32_t>& ids, std::int32_t selected) {
  Clear();
  AddMediaIds(ids, selected);
  m_selection.Reset(ids, selected);
  Relayout();
  Mirror();
  ScrollToCurrent();
}

void CSceneStrip::ScrollTo(int first) {
  CThumbnailStrip::SetFirstVisible(first);
  m_selection.SetFirstVisible(GetFirstVisible());
}

void CSceneStrip::ScrollToCurrent() {
  EnsureCurrentVisible();
  m_selection.SetFirstVisible(GetFirstVisible());
}

void CSceneStrip::OnSize(UINT type, int cx, int cy) {
  CThumbnailStrip::OnSize(type, cx, cy);
  m_selection.SetFirstVisible(GetFirstVisible());
}

void CSceneStrip::ShowCurrentMedia() {
  if (m_sceneOwner == nullptr) return;
  m_sceneOwner->ShowStripItem(m_selection.GetCurrentId());
}

// ---- mouse ----------------------------------------------------------------------------------------

void CSceneStrip::OnLButtonDown(UINT flags, POINT point) {
  // Capture keeps the move and release messages coming when the pointer leaves the strip during a
  // band.
  SetCapture();
  if (::GetFocus() != this) SetFocus();
  const int index = HitTest(point);
  if (index < 0) {
    m_selection.ClickOutside();
    // Only armed here: the band becomes active with the first move, so a plain press on empty
    // space draws nothing. The owner hears of the emptied selection on release.
    m_bandArmed = true;
    m_bandStart = point;
    Mirror();
    Invalidate(FALSE);
    return;
  }
  m_selection.Click(index, (flags & MK_SHIFT) != 0, (flags & MK_CONTROL) != 0);
  Mirror();
  ShowCurrentMedia();
  if (m_sceneOwner != nullptr) m_sceneOwner->SceneSelectionChanged(m_selection.CanMerge());
  Invalidate(FALSE);
}

void CSceneStrip::OnMouseMove(UINT flags, POINT point) {
  if (!m_bandArmed || (flags & MK_LBUTTON) == 0) {
    CThumbnailStrip::OnMouseMove(flags, point);
    return;
  }
  m_bandActive = true;
  // The band can be pulled in any direction. The added 1 keeps it from being empty: from (10, 20)
  // to (4, 25) it spans 4 to 11 across and 20 to 26 down.
  m_bandRect = RECT{std::min(m_bandStart.x, point.x), std::min(m_bandStart.y, point.y),
                    std::max(m_bandStart.x, point.x) + 1, std::max(m_bandStart.y, point.y) + 1};
  // These start values have firstMet above lastMet, which Band takes as no item met.
  int firstMet = GetCount();
  int lastMet = -1;
  for (int slot = 0; slot < GetVisibleCount(); ++slot) {
    const int index = GetFirstVisible() + slot;
    if (index >= GetCount()) break;
    if (!SceneRectsMeet(GetSlotRect(slot), m_bandRect)) continue;
    firstMet = std::min(firstMet, index);
    lastMet = std::max(lastMet, index);
  }
  // Each move judges all visible slots anew, so an item the band has left loses its mark again.
  // The last index may lie past the end of the list; Band limits it.
  m_selection.Band(firstMet, lastMet, GetFirstVisible() + GetVisibleCount() - 1);
  Mirror();
  Invalidate(FALSE);
}

void CSceneStrip::OnLButtonUp(UINT flags, POINT point) {
  ReleaseCapture();
  // Saved before the flags are cleared, because only a finished band that marked something changes
  // the media shown.
  const bool banded = m_bandActive;
  m_bandActive = false;
  m_bandArmed = false;
  m_bandRect = RECT{};
  if (banded && !m_selection.GetSelectedIds().empty()) ShowCurrentMedia();
  Invalidate(FALSE);
  if (m_sceneOwner != nullptr) m_sceneOwner->SceneSelectionChanged(m_selection.CanMerge());
  CThumbnailStrip::OnLButtonUp(flags, point);
}

void CSceneStrip::DrawOverlay(CBaseImage& backBuffer) {
  if (!m_bandActive) return;
  const RECT r = m_bandRect;
  // With the mouse captured the band can reach outside the strip, so it is cut to the buffer
  // before blending.
  const int left = std::max<int>(0, r.left);
  const int top = std::max<int>(0, r.top);
  const int right = std::min<int>(backBuffer.GetWidth(), r.right);
  const int bottom = std::min<int>(backBuffer.GetHeight(), r.bottom);
  if (right <= left || bottom <= top) return;
  BlendColorRect(backBuffer, left, top, right - left, bottom - top, kSceneBandColour, kSceneBandAlpha);
}

// ---- keys ----------------------------------------------------------------------------------------

void CSceneStrip::Step(bool previous) {
  // At either end nothing changed, so the owner isn't called and nothing is redrawn.
  if (!m_selection.Step(previous, GetVisibleCount())) return;
  Mirror();
  if (m_sceneOwner != nullptr) {
    m_sceneOwner->SetStripScrollPos(GetFirstVisible());
    ShowCurrentMedia();
    m_sceneOwner->SceneSelectionChanged(m_selection.CanMerge());
  }
  Invalidate(FALSE);
}

// Only the view moves, so no media is shown anew and the owner gets just the scroll position.
void CSceneStrip::Page(bool back) {
  m_selection.Page(back, GetVisibleCount());
  Mirror();
  if (m_sceneOwner != nullptr) m_sceneOwner->SetStripScrollPos(GetFirstVisible());
  Invalidate(FALSE);
}

// Deletes all marked items, not only the current one. Returns -1 when there is nothing to act on
// (no owner, a full screen owner or no marks), and 1 otherwise, even if the user cancels or the
// library refuses.
int CSceneStrip::DeleteCurrent() {
  if (m_sceneOwner == nullptr || m_sceneOwner->GetStripOwnerKind() == StripOwnerKind::kFullScreen) return -1;
  const std::vector<std::int32_t> selected = m_selection.GetSelectedIds();
  if (selected.empty()) return -1;
  CDeleteMediaDlg dialog;
  const std::string prompt =
      FormatDeletePrompt(LoadSkinText(kStripDeletePromptText), {}, static_cast<int>(selected.size()));
  dialog.SetTexts(prompt.c_str(), nullptr);
  if (dialog.DoModal() != IDOK) return 1;
  std::vector<std::int32_t> remaining;
  if (!m_sceneOwner->DeleteSceneMedia(selected, dialog.DeleteFromDisk(), &remaining)) return 1;
  // Only the media the library let go leave the strip.
  std::vector<std::int32_t> kept;
  // Walking the strip and not `remaining` keeps the strip's own order.
  for (int i = 0; i < GetCount(); ++i) {
    const std::int32_t id = GetId(i);
    if (std::find(remaining.begin(), remaining.end(), id) != remaining.end()) kept.push_back(id);
  }
  if (!m_selection.KeepOnly(kept, GetVisibleCount())) return 1;
  // Saved before the base is refilled and set again before Mirror, so the view stays where
  // KeepOnly put it.
  const int first = m_selection.GetFirstVisible();
  Clear();
  AddMediaIds(kept, -1);
  Relayout();
  m_selection.SetFirstVisible(first);
  Mirror();
  Invalidate(FALSE);
  if (GetCount() == 0) {
    m_sceneOwner->ShowStripItem(-1);
  } else {
    ShowCurrentMedia();
  }
  // KeepOnly leaves at most one item marked, so a merge can't be possible here.
  m_sceneOwner->SceneSelectionChanged(false);
  m_sceneOwner->UpdateStripScrollBar();
  return 1;
}
