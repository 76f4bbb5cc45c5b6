#pragma once
// CDataAudioBaseView: the base of every list that shows disc project
// content. A report list with the skinned header, an internal drag of the
// selected rows under one composite picture (DropAtIndex at the release),
// file drops from the file manager and the library (the drop messages
// WM_DROP_DRAGENTER..WM_DROP_DRAGLEAVE of its CShellDropTarget), pasting
// files from the clipboard, and selection notices to its parent:
// WM_COLLECTION_SELCHANGE (wParam 0, lParam the number of selected rows)
// and WM_COLLECTION_CHANGED.
//
// Keys: Ctrl+V pastes in the lists of the UI project codes 33, 37, 193, 194
// and 197 only (not in MP3 or WMA disc lists); Ctrl+A selects every row;
// Delete deletes the selection; Tab moves the skin's focus ring.
//
// The rows never own what they show: their item data are nodes the
// project owns, and a view refills itself from the project after a change.
//
// UI thread only.

#include <memory>
#include <vector>

#include "import/datamodule/shell_drop_target.h"
#include "platform/ui/controls/list_ctrl.h"
#include "skin/controls/skin_header_ctrl.h"

class CDragImage;

class CDataAudioBaseView : public CListCtrl {
 public:
  static constexpr COLORREF kHeaderColour = 0xC0C0C0;
  // The fill of the composite drag picture around and between the rows,
  // and its mask colour.
  static constexpr COLORREF kDragMask = 0x00FF00;
  // Pixels of the left edge repainted on a new size.
  static constexpr int kEdgeStrip = 6;

  CDataAudioBaseView();
  ~CDataAudioBaseView() override;

  // Called once by the owner after creation: (re)registers the drop target.
  virtual void InitView();
  // The end of an internal drag over the list (the insertion index, -1 none).
  virtual void DropAtIndex(int index);
  // The drop messages; `info` lives for the call only.
  virtual LRESULT OnDrop(COleDropInfo* info);
  virtual LRESULT OnDropEx(COleDropInfo* info);
  virtual LRESULT OnDragLeave(COleDropInfo* info);
  virtual LRESULT OnDragOver(COleDropInfo* info);
  virtual LRESULT OnDragEnter(COleDropInfo* info);
  // One picture of every selected row at its place relative to the others;
  // *hotSpot the cursor inside it. Null with nothing selected.
  virtual std::unique_ptr<CDragImage> CreateDragImage(POINT* hotSpot);
  // Puts the skinned header in place of the list's own, once.
  virtual void SubclassHeader();
  // WM_COLLECTION_CHANGED to the parent.
  virtual void NotifyChanged();
  virtual void SelectAll();
  virtual void DeleteSelected();
  // Fills the rows from the project; the base has none (0).
  virtual int Refill();
  // Adds the files on the clipboard, unless read-only.
  virtual void Paste();
  // Adds the files of a DROPFILES block; the number added (the base: 0).
  virtual int AddDroppedFiles(const std::vector<BYTE>& drop);

  // WM_COLLECTION_SELCHANGE to the parent with the number of selected rows.
  void NotifySelection();
  void ClearSelection();
  void SetReadOnly(int readOnly) { m_readOnly = readOnly; }
  int IsReadOnly() const { return m_readOnly; }
  // The UI project code of the task showing the view (decides Ctrl+V).
  void SetProjectCode(int code) { m_projectCode = code; }
  int GetProjectCode() const { return m_projectCode; }
  static bool PastesInProject(int code);

  CSkinHeaderCtrl& GetSkinHeader() { return m_header; }
  bool IsHeaderSubclassed() const { return m_headerSubclassed != 0; }
  // The picture of the running internal drag; null when none runs.
  CDragImage* GetRunningDragImage() const { return m_dragImage.get(); }
  int GetDropIndex() const { return m_dropIndex; }
  CShellDropTarget& GetDropTarget() { return m_dropTarget; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnLButtonUp(UINT flags, POINT point) override;
  void OnRButtonDown(UINT flags, POINT point) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnClose() override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  void OnChar(UINT ch, UINT repeat, UINT flags) override;
  void OnSetFocus(CWindow* oldFocus) override;
  BOOL OnNotifyReflect(NMHDR* header, LRESULT* result) override;

  // Ends a running internal drag: capture, picture and (when `drop`) the
  // drop at the drop index.
  void EndInternalDrag(bool drop);
  void SetDropIndex(int index) { m_dropIndex = index; }
  // Starts an internal drag from a press at the client point.
  void BeginInternalDrag(POINT press);

 private:
  CSkinHeaderCtrl m_header{kHeaderColour};
  std::unique_ptr<CDragImage> m_dragImage;
  int m_dropIndex = -1;
  CShellDropTarget m_dropTarget;
  int m_headerSubclassed = 0;
  int m_readOnly = 0;
  int m_projectCode = 0;
};
