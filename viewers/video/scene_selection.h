#pragma once
// The scene strip's multi-selection, free of windows: which media are
// marked, which one is current (the one shown), and which is the first
// visible slot, as clicks with Shift or Ctrl, a rubber band, steps, pages
// and deletions change them.

#include <cstdint>
#include <vector>

class CSceneSelection {
 public:
  // The media in strip order, none selected, the first current.
  void Reset(const std::vector<std::int32_t>& ids, std::int32_t selectedId);

  int GetCount() const { return static_cast<int>(m_ids.size()); }
  // -1 when nothing is current.
  int GetCurrent() const { return m_current; }
  std::int32_t GetCurrentId() const;
  int GetFirstVisible() const { return m_firstVisible; }
  void SetFirstVisible(int first);
  bool IsSelected(int index) const;
  // The selected ids in strip order.
  std::vector<std::int32_t> GetSelectedIds() const;
  // "SceneMerge" is enabled exactly with more than one selected.
  bool CanMerge() const { return GetSelectedIds().size() > 1; }

  // A press outside every item: nothing selected, the first current.
  void ClickOutside();
  // A press on item `index`: with Shift every unselected item between the
  // current one and it is selected and the last one so selected becomes
  // current (with none current, the item alone); with Ctrl its mark flips
  // (current when it becomes selected); otherwise it alone is selected and
  // current.
  void Click(int index, bool shift, bool ctrl);
  // A rubber band meeting the visible slots [firstMet, lastMet] (firstMet
  // > lastMet: none) of the visible ones [firstVisible, lastVisible]: those
  // met are selected, the other visible ones unselected (items out of view
  // keep their marks); the first met becomes current.
  void Band(int firstMet, int lastMet, int lastVisible);
  // The selection moves to the item before or after the current one (only
  // that one selected), scrolling it into the `slots` shown. False at
  // either end.
  bool Step(bool previous, int slots);
  // A page of `slots` back or forward; the selection does not change.
  void Page(bool back, int slots);
  // After a deletion: the ids the library still holds stay, in order. With
  // k the first selected index before, min(k, count - 1) becomes the only
  // selected and current item, scrolled into the `slots` shown. False when
  // nothing was removed (a refused deletion changes nothing).
  bool KeepOnly(const std::vector<std::int32_t>& remaining, int slots);

 private:
  void SelectOnly(int index);
  void ScrollIntoView(int index, int slots);

  std::vector<std::int32_t> m_ids;
  std::vector<bool> m_selected;
  int m_current = -1;
  int m_firstVisible = 0;
};
