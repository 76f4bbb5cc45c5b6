#pragma once
// CMpvBaseView: the family of list views that show the items of a disc
// document of one kind (MPV music, documents and other data; the HighMAT
// music view reuses it). One row per document item of the view's asset
// type, in document order with rows whose source file is gone at the end;
// the rows' data are the document's items (the document owns them).
//
// Files are added by drops: each dropped path is resolved through the
// shell and added to the document with the view's type; refusals show
// "The file does not exist!", "File %s has been added!" or "The file or
// folder can not be added!", each with its own "OK for all" for the drop.
// Delete removes the selected items; in page mode (read-only) the parent
// gets WM_COLLECTION_ITEMS_REMOVED. Column clicks sort with a three-way
// comparison that keeps equal keys in their order.
//
// UI thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "burning/manager/views/data_base_view.h"

class CBurnProject;
class CMpvDocument;
struct CMpvItem;

// "%02d:%02d.%02d": whole minutes, seconds, and the CD frames (75 a second)
// of the remaining milliseconds. 125,500 ms: "02:05.37".
std::string FormatTrackTime(int milliseconds);
// The size in whole 2,048-byte sectors, in KB with commas: 4,096,001 bytes
// give "4,002 KB".
std::string FormatSectorKilobytes(std::uint64_t bytes);

class CMpvBaseView : public CDataBaseView {
 public:
  // What a member of the family shows and takes.
  struct SFamily {
    LONG assetType;         // the items listed and the type files are added as
    bool musicColumns;      // Title, Time, Artist, Album; else the file columns
    bool libraryDragsOnly;  // drags from the shell are refused
  };
  // Column indexes of the two layouts.
  static constexpr int kTimeColumn = 1;
  static constexpr int kSizeColumn = 1;
  static constexpr int kTypeColumn = 2;
  static constexpr int kDateColumn = 3;
  static constexpr int kPathColumn = 4;

  explicit CMpvBaseView(const SFamily& family);
  ~CMpvBaseView() override;

  void SetDocument(CMpvDocument* document, CBurnProject* project);
  CMpvDocument* GetDocument() const { return m_document; }
  const SFamily& GetFamily() const { return m_family; }

  // The columns, then the base (system icons, drop target).
  void InitView() override;
  LRESULT OnDragOver(COleDropInfo* info) override;
  void DeleteSelected() override;
  int Refill() override;
  // 1: the list was handled (refusals prompted); 0 without a document.
  int AddDroppedFiles(const std::vector<BYTE>& drop) override;
  void Sort() override;
  // Whether a dropped path is offered to the document at all.
  virtual int IsAcceptableFile(const std::string&) { return 1; }

  // The document item a row shows.
  const CMpvItem* ItemOfRow(int row) const;
  // -1, 0 or 1: how the two items order under the sort state's column
  // (ascending); used by Sort.
  int CompareItems(const CMpvItem& a, const CMpvItem& b, int column) const;

 protected:
  BOOL OnNotifyReflect(NMHDR* header, LRESULT* result) override;
  // The row's name column text.
  std::string NameOf(const CMpvItem& item) const;

 private:
  void InsertRow(int index, const CMpvItem& item, bool exists);

  SFamily m_family;
  CMpvDocument* m_document = nullptr;
  CBurnProject* m_project = nullptr;
};
