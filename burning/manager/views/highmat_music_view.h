#pragma once
// CHighMATMusicView (5000): the audio files of a HighMAT project's document
// beside the category tree, one row per audio item in document order with
// the files whose source is gone at the end: the name (the disc path
// after its folder, without extension), the time, artist and album. It
// takes drags from the program's library only; each dropped file is added
// as audio. A file the HighMAT format does not take prompts "File %s is not
// a valid HighMAT file!" (with "OK for all" for the drop); the capacity
// limit shows "The number of files on disc exceeded capacity!" and ends
// the drop, the files before it staying added. Delete removes the
// selected items; 32787 selects all, 32785 deletes.
//
// UI thread only.

#include <string>
#include <vector>

#include "burning/manager/views/data_base_view.h"

class CBurnProject;
class CHighMATDocument;
struct CAudioTrackItem;

constexpr UINT IDC_HIGHMAT_MUSIC_VIEW = 5000;

class CHighMATMusicView : public CDataBaseView {
 public:
  CHighMATMusicView();
  ~CHighMATMusicView() override;

  void SetDocument(CHighMATDocument* document, CBurnProject* project);
  CHighMATDocument* GetDocument() const { return m_document; }

  // The columns, then the base (system icons, drop target).
  void InitView() override;
  LRESULT OnDragOver(COleDropInfo* info) override;
  void DeleteSelected() override;
  int Refill() override;
  // 1: the list was handled; 0 without a document or when the capacity
  // limit ended it.
  int AddDroppedFiles(const std::vector<BYTE>& drop) override;
  void Sort() override;

  const CAudioTrackItem* ItemOfRow(int row) const;
  // -1, 0 or 1 under a column (ascending).
  static int CompareItems(const CAudioTrackItem& a, const CAudioTrackItem& b, int column);
  // The name column's text of a disc path.
  static std::string NameOfDiscPath(const std::string& discPath);

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotifyReflect(NMHDR* header, LRESULT* result) override;

 private:
  CHighMATDocument* m_document = nullptr;
  CBurnProject* m_project = nullptr;
};
