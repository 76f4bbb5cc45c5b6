#pragma once
// CAudioCDView: the track list of audio CD projects (and of the audio part
// of enhanced and mixed-mode CDs), control id 5004. One striped row per
// track: "No. n", title, artist, length, date modified and original path.
// Tracks are reordered by dragging (before the row dropped on, or to the
// end below the last row), deleted with Delete, renamed in place (Title up
// to 160 characters, Artist up to 64), and added from files dropped from
// the library or pasted: MP3, WMA and PCM WAV files with a length; others
// are refused with "The format of file %s is not supported.".
//
// UI thread only.

#include <memory>
#include <string>
#include <vector>

#include "burning/manager/views/audio_base_view.h"

class CBurnNode;
class CBurnProject;
class CInPlaceEdit;

constexpr UINT IDC_AUDIO_CD_VIEW = 5004;
constexpr UINT ID_AUDIOCD_EDIT_TITLE = 32783;
constexpr UINT ID_AUDIOCD_EDIT_ARTIST = 32784;
constexpr UINT ID_AUDIOCD_DELETE = 32785;
constexpr UINT ID_AUDIOCD_PASTE = 32786;
constexpr UINT ID_AUDIOCD_SELECT_ALL = 32787;

class CAudioCDView : public CAudioBaseView {
 public:
  static constexpr int kTitleLimit = 160;
  static constexpr int kArtistLimit = 64;
  static constexpr DWORD kExtendedStyles = 0x2020;

  CAudioCDView();
  ~CAudioCDView() override;

  // Full-row selection, the six columns, then the drop target.
  void InitView() override;
  void DropAtIndex(int index) override;
  LRESULT OnDragOver(COleDropInfo* info) override;
  std::unique_ptr<CDragImage> CreateDragImage(POINT* hotSpot) override;
  void DeleteSelected() override;
  int Refill() override;
  int AddDroppedFiles(const std::vector<BYTE>& drop) override;
  int IsAcceptableFile(const std::string&) override { return 1; }

  // Binds the view to the node whose children are the tracks.
  void SetRoot(CBurnNode* root);
  CBurnNode* GetRoot() const { return m_root; }
  // Opens the editor over a cell; false when the cell cannot be edited.
  bool EditSubItem(int row, int column, int limit);
  // The row and column at a client point (row -1: none).
  void SubItemHitTest(POINT point, int* row, int* column) const;
  CInPlaceEdit* GetEditor() const { return m_editor.get(); }
  bool IsEditing() const { return m_editing != 0; }
  // The context menu's entries for the current state (ids; 0 a separator)
  // and whether each is enabled.
  std::vector<std::pair<UINT, bool>> ContextMenuEntries() const;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  // The add prompt: supported files go on (the add-progress dialog shows
  // them), others are refused with their message.
  int AddPrompt(const std::string& path, int* answer, int question);
  void EndEdit(const NMLVDISPINFO& notice);
  CBurnProject* Project() const;
  void ShowContextMenu(POINT screen);

  std::vector<CBurnNode*> m_dragged;
  CBurnNode* m_root = nullptr;
  int m_editing = 0;
  int m_contextItem = -1;
  std::unique_ptr<CInPlaceEdit> m_editor;
  // An editor whose edit ended while its own handler ran; deleted later.
  std::unique_ptr<CInPlaceEdit> m_retiredEditor;
};
