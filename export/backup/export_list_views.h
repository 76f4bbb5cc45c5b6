#pragma once
// The list views of the export window's music and document tabs
// (CAudioExportView 5000, CDocExportView 5002): report lists over an item
// list of their own, one collection item per library media (library id and
// media kind, no path). Media come only from the library: a drop is taken
// while the library's thumbnail-view drag runs and offers a file list, and
// it adds the library's selected media of the view's kind; files from the
// file manager are refused. A media added twice is prompted with "File %s
// has been added!" (with "OK for all" for the rest of the call); a media
// whose file is gone is reported to the main frame as missing and left out.
// Rows are reordered by the base's internal drag and deleted by Delete.
//
// UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "burning/manager/views/audio_base_view.h"

class CCollectionList;
class ICollectionHost;

constexpr UINT IDC_AUDIO_EXPORT_VIEW = 5000;
constexpr UINT IDC_DOC_EXPORT_VIEW = 5002;

// Library fields the views show.
inline constexpr int kExportFieldAlbum = 18;
inline constexpr int kExportFieldFilename = 256;
inline constexpr int kExportFieldPath = 257;
inline constexpr int kExportFieldSize = 258;
inline constexpr int kExportFieldModified = 260;
inline constexpr int kExportFieldDuration = 263;

// The library's text of a field of a media (empty: none).
using ExportFieldText = std::function<std::string(std::int32_t id, int field)>;

class CExportListView : public CAudioBaseView {
 public:
  struct SColumn {
    UINT textId;
    int width;
    int format;
    // A library field, or a default field slot (below 0: slot -field - 1).
    int field;
  };
  ~CExportListView() override;

  // The host's library facts, prompts, drag flags and selection; must be
  // set before media are added.
  void SetHost(ICollectionHost* host) { m_host = host; }
  // The field texts (unset: file name, path, size and duration from the
  // media's facts).
  void SetFieldText(ExportFieldText text) { m_fieldText = std::move(text); }

  // The columns (full-row select), then the drop target.
  void InitView() override;
  // Internal drag: the selected rows go before the row.
  void DropAtIndex(int row) override { MoveItemsTo(row); }
  LRESULT OnDrop(COleDropInfo* info) override;
  LRESULT OnDragOver(COleDropInfo* info) override;
  void DeleteSelected() override;
  int Refill() override;
  // The views take no files from outside the library.
  int AddDroppedFiles(const std::vector<BYTE>&) override { return 0; }
  int IsAcceptableFile(const std::string&) override { return 1; }

  // Library ids with the count first; see the class comment.
  void AddItems(std::vector<std::int32_t>& ids);
  void MoveItemsTo(int row);
  bool Contains(std::int32_t id) const;
  bool AcceptsKind(std::int32_t id) const;
  CCollectionList& GetItems() const { return *m_items; }
  // Empties the item list and the rows.
  void ClearAll();
  std::int32_t AcceptedKind() const { return m_kind; }

 protected:
  CExportListView(std::int32_t kind, const SColumn* columns, int columnCount);
  std::string FieldText(std::int32_t id, int field) const;
  ICollectionHost* Host() const { return m_host; }

 private:
  std::int32_t m_kind;
  const SColumn* m_columns;
  int m_columnCount;
  std::unique_ptr<CCollectionList> m_items;
  ICollectionHost* m_host = nullptr;
  ExportFieldText m_fieldText;
};

class CAudioExportView : public CExportListView {
 public:
  CAudioExportView();

 protected:
  // A click clears the library view's selection first.
  void OnLButtonDown(UINT flags, POINT point) override;
};

class CDocExportView : public CExportListView {
 public:
  CDocExportView();
};
