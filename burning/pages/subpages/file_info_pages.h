#pragma once
// The FileInfo tab of the MPV and HighMAT write pages: a drop-down list of
// the document's files and one edit per descriptive text of the file
// chosen. Typed texts go into the document when another file is chosen and
// when Burn asks the page to save; ReloadFileList fills the list again and
// drops what was typed since the last store.
//
// UI thread only.

#include <array>
#include <memory>
#include <string>

#include "platform/ui/gdi/gdi_types.h"
#include "skin/pages/graph_wnd.h"

class CBurnProject;
class CGraphCombo;
class CGraphEdit;

class CCreateMPVFileInfo final : public CGraphWnd {
 public:
  static constexpr UINT kFileListId = 9028;
  // The edits, in focus order.
  enum Edit : int { kTitle, kCreator, kFormat, kTime, kModified, kDescription, kEditCount };

  explicit CCreateMPVFileInfo(CBurnProject& project);
  ~CCreateMPVFileInfo() override;

  void FillFileList();
  // Stores the edits into the item shown, then shows the chosen one.
  void OnFileSelChange();
  // Stores the edits into the item shown.
  void SaveToProject();
  void ReloadFileList();
  void RegisterFocus() override;

  CGraphCombo* GetFileList() const { return m_fileList.get(); }
  CGraphEdit* GetEdit(int edit) const;
  int GetShownEntry() const { return m_shownEntry; }

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnPaint(CDC& dc) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  void ShowItem(int item);
  // Stores the edits into the item of the shown entry; false when it leads
  // to no item.
  bool StoreShown();

  CBurnProject& m_project;
  LOGFONT m_font{};
  COLORREF m_labelColour = 0;
  std::unique_ptr<CGraphCombo> m_fileList;
  std::array<std::unique_ptr<CGraphEdit>, kEditCount> m_edits;
  int m_shownEntry = 0;
};

class CCreateHighMATFileInfo final : public CGraphWnd {
 public:
  static constexpr UINT kFileListId = 9230;
  // The edits, in focus order.
  enum Edit : int { kTitle, kArtist, kComposer, kAlbum, kGenre, kLyrics, kCopyright, kArtistAlbum, kEditCount };

  explicit CCreateHighMATFileInfo(CBurnProject& project);
  ~CCreateHighMATFileInfo() override;

  void FillFileList();
  void OnFileSelChange();
  void SaveToProject();
  void ReloadFileList();
  void RegisterFocus() override;

  CGraphCombo* GetFileList() const { return m_fileList.get(); }
  CGraphEdit* GetEdit(int edit) const;
  int GetShownItem() const { return m_shownItem; }

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnPaint(CDC& dc) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  void ShowItem(int item);
  void StoreShown();

  CBurnProject& m_project;
  LOGFONT m_font{};
  COLORREF m_labelColour = 0;
  std::unique_ptr<CGraphCombo> m_fileList;
  std::array<std::unique_ptr<CGraphEdit>, kEditCount> m_edits;
  int m_shownItem = 0;
};
