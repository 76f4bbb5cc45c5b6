#pragma once
// CDataBaseView: the project list of files. Adds to the base the system
// icons, a sortable column (clicking the sorted column toggles the order,
// another column becomes the sorted one, ascending) drawn on a shaded band
// in the report view, and the add-progress dialog of adding files.
//
// UI thread only.

#include "burning/manager/views/data_audio_base_view.h"

class CDataBaseView : public CDataAudioBaseView {
 public:
  // The band under the sorted column when the window colour is white.
  static constexpr COLORREF kSortBand = 0xF7F7F7;
  // The first display column's band starts this far in (past the icons).
  static constexpr int kFirstColumnBandIndent = 20;
  static constexpr int kDescending = 0x100;

  CDataBaseView();
  ~CDataBaseView() override;

  // System icons as the list's images, then the base's drop target.
  void InitView() override;

  virtual std::unique_ptr<CDragImage> GetDragImage(POINT* hotSpot);
  // The add-progress dialog of adding files (1 when shown, 0 without it:
  // adding goes on without it).
  virtual int OpenAddProgress();
  virtual void CloseAddProgress();
  // Orders the rows by the sort state; nothing here.
  virtual void Sort();

  // Low byte: the sorted column; kDescending: descending order.
  int GetSortState() const { return m_sortState; }
  void SetSortState(int state) { m_sortState = state; }
  int GetFolderIcon() const { return m_folderIcon; }
  // The band of the sorted column in client coordinates (empty outside the
  // report view or without columns).
  RECT GetSortBand() const;

 protected:
  // Reorders the rows (texts, image, item data, selection and focus) by the
  // sort state, comparing their item data three-way for the sorted column;
  // rows of equal keys keep their order. Rows without data stay put.
  void SortRowsByData(const std::function<int(LPARAM, LPARAM, int column)>& compare);

  BOOL OnEraseBkgnd(CDC& dc) override;
  BOOL OnNotifyReflect(NMHDR* header, LRESULT* result) override;

 private:
  int m_sortState = 0;
  int m_folderIcon = -1;
};
