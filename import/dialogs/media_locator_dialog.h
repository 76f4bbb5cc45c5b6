#pragma once
// CEFileDialog: the open-file dialog with which the user points a missing
// library media at its new file. Beside the file list it shows the missing
// media's thumbnail ("Original file:") and the candidate file ("Matched
// file:"). Whenever the user enters a folder, the locating object searches
// that folder's tree for the missing file; when it finds it, the file is
// previewed, its path relative to the folder goes into the name box and its
// first folder (or the file itself) is focused in the list. A file whose
// extension differs from the missing file's is refused with a message and
// the dialog stays open; an accepted one becomes the locating object's
// matched path.
//
// UI thread only.

#include <memory>
#include <string>

#include "platform/ui/dialogs/file_dialog.h"
#include "platform/ui/gdi/gdi_types.h"

class CBaseImage;
class CGraphStatic;
class CImageStatic;

// What the dialog asks of the object that locates the missing file (the
// media reconnect dialog's).
class IMediaLocator {
 public:
  virtual ~IMediaLocator() = default;
  // The missing file's former path.
  virtual std::string GetFormerPath() const = 0;
  // Searches the folder's tree for the missing file: 0 or more when found
  // (GetMatchedPath then names it), negative when not.
  virtual int SearchFolder(const std::string& folder) = 0;
  virtual std::string GetMatchedPath() const = 0;
  virtual void SetMatchedPath(const std::string& path) = 0;
};

class CEFileDialog : public CFileDialogBase {
 public:
  // Preview and label sizes, and the room the side panel keeps.
  static constexpr int kPreviewSize = 96;
  static constexpr SIZE kLabelSize{150, 16};
  static constexpr int kPanelReserve = 150;
  static constexpr int kLowerHalfHeight = 193;

  // openFlag and defaultExtension are kept for the callers' sake (the
  // dialog always opens); filter is a pattern such as "*.*".
  CEFileDialog(CWindow* parent, bool openFlag, const char* defaultExtension, const char* initialFolder,
               const char* filter);
  ~CEFileDialog() override;

  void SetSearcher(IMediaLocator* searcher) { m_searcher = searcher; }
  // The missing file's preview shows the image (taken over); the matched
  // preview is cleared.
  void SetMissingImage(std::unique_ptr<CBaseImage> image);
  void SetLabelFont(const LOGFONT& font);
  INT_PTR RunModal() { return DoModal(m_parent); }

  CImageStatic* GetMissingPreview() const { return m_missingPreview.get(); }
  CImageStatic* GetMatchedPreview() const { return m_matchedPreview.get(); }
  // 0 "Original file:", 1 the missing name, 2 "Matched file:", 3 the
  // matched name.
  CGraphStatic* GetLabel(int index) const { return m_labels[static_cast<std::size_t>(index)].get(); }
  int GetListWidth() const { return m_listWidth; }

 protected:
  BOOL OnInitDialog() override;
  void OnFileNameChange() override;
  void OnFolderChange() override;
  void OnFolderLoaded() override;
  BOOL OnFileNameOK() override;
  void OnCancel() override;
  void OnSize(UINT type, int cx, int cy) override;

 private:
  void FocusPending();

  CWindow* m_parent;
  IMediaLocator* m_searcher = nullptr;
  int m_listWidth = 0;
  std::unique_ptr<LOGFONT> m_labelFont;
  std::unique_ptr<CBaseImage> m_missingImage;
  std::unique_ptr<CImageStatic> m_missingPreview;
  std::unique_ptr<CImageStatic> m_matchedPreview;
  std::unique_ptr<CGraphStatic> m_labels[4];
  // The list item to focus once the folder's items are read.
  std::string m_pendingFocus;
};
