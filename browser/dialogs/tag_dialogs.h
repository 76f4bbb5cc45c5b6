#pragma once
// The tag tree's two dialogs:
// - CNewFieldDlg ("New Field", 183): the name of a new user tag field and
//   of its first tag, both trimmed; refused with 12159 (blank field name),
//   12160 (blank tag name) or 12161 (a field of that name exists, compared
//   without case; also when there is no tag table).
// - CTagEditorDlg ("Tag Editor", 184): in tag mode the name of a new or
//   renamed tag and the tag it belongs under (the combo never offers the
//   edited tag or anything below it); in field mode ("Field Editor") the
//   new name of a field, without the parent combo and 55 pixels shorter.
//   Names in use by another tag of the field (any parent) or another field
//   are refused with 12162 or 12161; blank names with 12160 or 12159.
// Neither changes the library: the caller applies the result.
//
// UI thread only.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/dialogs/dialog.h"

class CEdit;
class CGraphCombo;
class CTagTable;

constexpr UINT IDD_NEW_FIELD = 183;
constexpr UINT IDD_TAG_EDITOR = 184;
constexpr UINT IDC_TAG_LABEL_1003 = 1003;
constexpr UINT IDC_NEW_FIELD_NAME = 1005;
constexpr UINT IDC_TAG_LABEL_1007 = 1007;
constexpr UINT IDC_TAG_NAME = 1008;
constexpr UINT IDC_TAG_PARENT = 1009;
constexpr int kTagEditorTagMode = 1;
constexpr int kTagEditorFieldMode = 0;
// How far field mode moves the lower controls up and shrinks the dialog.
constexpr int kFieldModeShrink = 55;

class CNewFieldDlg : public CDialogBase {
 public:
  explicit CNewFieldDlg(CTagTable* tags);
  ~CNewFieldDlg() override;

  // After IDOK: both trimmed.
  std::string m_fieldName;
  std::string m_tagName;

  CEdit* GetFieldEdit() const { return m_fieldEdit; }
  CEdit* GetTagEdit() const { return m_tagEdit; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  CTagTable* m_tags;
  std::vector<std::unique_ptr<CWindow>> m_controls;
  CEdit* m_fieldEdit = nullptr;
  CEdit* m_tagEdit = nullptr;
};

class CTagEditorDlg : public CDialogBase {
 public:
  explicit CTagEditorDlg(CTagTable* tags);
  ~CTagEditorDlg() override;

  // field, tag (-1: a new tag), mode (1 tag, 0 field).
  void SetTarget(int field, int tag, int mode);

  // For a new tag: the tag to preselect as parent (0xFFFF or -1: the field).
  int m_defaultParent = -1;
  // After IDOK: the trimmed name and the chosen parent (-1: the field).
  std::string m_name;
  int m_chosenParent = -1;

  int GetMode() const { return m_mode; }
  CEdit* GetNameEdit() const { return m_nameEdit; }
  CGraphCombo* GetParentCombo() const { return m_combo; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  void FillParents();
  // Adds an entry in text order (the combo keeps its entries sorted).
  void AddParentSorted(const std::string& text, int data);

  CTagTable* m_tags;
  int m_field = -1;
  int m_tag = -1;
  int m_mode = kTagEditorTagMode;
  std::vector<std::unique_ptr<CWindow>> m_controls;
  CEdit* m_nameEdit = nullptr;
  CGraphCombo* m_combo = nullptr;
};
