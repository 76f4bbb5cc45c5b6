#pragma once
// CArtAlbumTemplateDlg: the modal dialog (189, "Art Album Template") in which
// the user makes an album template of their own: a name, a background
// picture, 1 to 9 photos laid out in a grid on an 800 x 600 page and one
// edge look for every frame. OK writes it into one of the three user slots
// of RoreDoz.cfg (print/album/user_template_slots.h), reloads the library's
// template set and makes the template its current one. CPhotoCountEdit is
// the photo number's edit: it holds its text to the dialog's limits as the
// user types.
//
// UI thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/controls/edit.h"
#include "platform/ui/dialogs/dialog.h"
#include "print/album/user_template_slots.h"

class CAlbumTemplate;
class CArtAlbumTemplateDlg;
class CButton;
class CGraphCombo;
class CGraphTextButton;
class CImageStatic;
class CUpDownCtrl;
class IAlbumHost;

constexpr UINT IDD_ART_ALBUM_TEMPLATE = 189;
constexpr UINT IDC_TEMPLATE_NAME = 1111;
constexpr UINT IDC_TEMPLATE_IMPORT = 1112;
constexpr UINT IDC_TEMPLATE_PHOTO_COUNT = 1113;
constexpr UINT IDC_TEMPLATE_PHOTO_SPIN = 1114;
constexpr UINT IDC_TEMPLATE_THUMB_FRAME = 1115;
constexpr UINT IDC_TEMPLATE_SOFT_EDGE = 1117;
constexpr UINT IDC_TEMPLATE_COLOR = 1118;
constexpr UINT IDC_TEMPLATE_COLOR_BUTTON = 1119;
constexpr UINT IDC_TEMPLATE_PREVIEW = 1120;
constexpr UINT IDC_TEMPLATE_SHAPE = 1121;
constexpr UINT IDS_TEMPLATE_NO_NAME = 14005;
constexpr UINT IDS_TEMPLATE_SELECT_IMAGE = 14006;
constexpr UINT IDS_TEMPLATE_NO_BACKGROUND = 14007;
constexpr UINT IDS_TEMPLATE_IMAGE_FILE = 14008;
constexpr UINT IDS_TEMPLATE_USER_DEFINED = 14009;
constexpr UINT IDS_TEMPLATE_SAVE_FAILED = 14099;
// The preview's frame.
constexpr COLORREF kTemplatePreviewFrameInner = 0x3C3C3C;
constexpr COLORREF kTemplatePreviewFrameOuter = 0xDEDEDE;
constexpr int kTemplatePreviewFrameWidth = 4;

class CPhotoCountEdit : public CEdit {
 public:
  void SetOwner(CArtAlbumTemplateDlg* owner) { m_owner = owner; }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void ApplyLimits();
  CArtAlbumTemplateDlg* m_owner = nullptr;
};

// What the dialog works with; tests give their own.
struct ArtAlbumTemplateServices {
  IAlbumHost* host = nullptr;
  // RoreDoz.cfg; empty: the file of the host's template set.
  std::string configFile;
  // The names of the edge shapes (the "Edge" icon set); empty: the
  // program's set.
  std::function<std::vector<std::string>()> edgeShapes;
};

class CArtAlbumTemplateDlg : public CDialogBase {
 public:
  explicit CArtAlbumTemplateDlg(ArtAlbumTemplateServices services);
  ~CArtAlbumTemplateDlg() override;

  // The value the edit shows for a typed one.
  int ClampPhotoCount(int value) const { return ::ClampPhotoCount(value, m_photoCountMin, m_photoCountMax); }

  // ---- state (tests) ------------------------------------------------------------------------
  const UserTemplateSlots& GetSlots() const { return m_slots; }
  int GetSlot() const { return m_slot; }
  COLORREF GetEdgeColor() const { return m_edgeColor; }
  int GetPhotoCount() const { return m_photoCount; }
  const std::string& GetBackgroundPath() const { return m_backgroundPath; }
  const COLORREF* GetCustomColors() const { return m_customColors; }
  CGraphCombo* GetNameCombo() const { return m_nameCombo.get(); }
  CGraphCombo* GetShapeCombo() const { return m_shapeCombo.get(); }
  CPhotoCountEdit* GetPhotoCountEdit() const { return m_countEdit.get(); }
  CUpDownCtrl* GetPhotoSpin() const { return m_spin.get(); }
  CButton* GetButton(UINT id) const;
  CGraphTextButton* GetColorButton() const { return m_colorButton.get(); }
  CImageStatic* GetPreview() const { return m_preview.get(); }
  // The edge style the controls make now.
  int GetEdgeStyleFromControls() const;
  // The shapes the list offers (from the last filling).
  int GetShapeCount() const { return m_shapeCount; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnPaint(CDC& dc) override;

 private:
  void MakeControls();
  void FillNameCombo();
  void LoadSlot(int n);
  void ResetControls();
  void MakePreview();
  void ShowBackground(const std::string& path);
  int FillEdgeCombo();
  void ShowPhotoCount(int count);
  void EnableEdgeControls(bool frame, bool colour);
  void OnThumbFrame();
  void OnColor();
  void OnSoftEdge();
  void OnColorButton();
  void OnImport();
  void OnDeltaPos(int delta);
  bool Checked(UINT id) const;
  void SetChecked(UINT id, bool checked);
  void Enable(UINT id, bool enabled);
  void Message(UINT stringId, UINT type);
  std::string ConfigFile() const;

  ArtAlbumTemplateServices m_services;
  std::string m_backgroundPath;
  int m_fieldCapacity = 3;
  std::unique_ptr<CAlbumTemplate> m_editTemplate;
  UserTemplateSlots m_slots;
  int m_slot = 0;
  COLORREF m_customColors[16];
  COLORREF m_edgeColor = 0xFF0000;
  int m_photoCount = 6;
  int m_photoCountMax = kUserTemplateMaxPhotos;
  int m_photoCountMin = kUserTemplateMinPhotos;
  int m_shapeCount = 0;
  std::unique_ptr<CImageStatic> m_preview;
  std::unique_ptr<CGraphCombo> m_nameCombo;
  std::unique_ptr<CGraphCombo> m_shapeCombo;
  std::unique_ptr<CPhotoCountEdit> m_countEdit;
  std::unique_ptr<CUpDownCtrl> m_spin;
  std::unique_ptr<CGraphTextButton> m_colorButton;
  std::vector<std::unique_ptr<CWindow>> m_others;
};
