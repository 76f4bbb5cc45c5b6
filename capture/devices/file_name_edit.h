#pragma once
// CFileNameEdit: a skinned text box for a part of a file name. Typed
// characters that cannot stand in a file name (\ . / : * ? < > | ") are
// dropped; every other character, control characters included (Backspace,
// the clipboard keys), reaches the box. The users set the length limit.
//
// UI thread only.

#include "skin/controls/graph_edit.h"

class CFileNameEdit : public CGraphEdit {
 public:
  CFileNameEdit();
  ~CFileNameEdit() override;

 protected:
  void OnChar(UINT ch, UINT repeat, UINT flags) override;
};
