#pragma once
// What the File System and Date tabs of a write page share: the project
// they edit comes from the write page that hosts them (IWriteSubPageParent),
// so that they keep the construction without arguments that the write page
// relies on; fonts and caption drawing.
//
// UI thread only.

#include <string_view>

#include "platform/ui/gdi/gdi_types.h"
#include "skin/controls/graph_edit.h"

class CBurnProject;
class CDC;
class CGraphLayout;
class CWindow;

class IWriteSubPageParent {
 public:
  virtual ~IWriteSubPageParent() = default;
  // The project of the task (null: none).
  virtual CBurnProject* GetWriteProject() = 0;
  // Whether the recorder chosen for writing is a Blu-ray drive.
  virtual bool IsBluRayRecorder() = 0;
};

// The parent of `page` as a write page, null when it is none.
IWriteSubPageParent* WriteSubPageParentOf(const CWindow& page);

// "Tahoma" at the height and weight, default character set, quality 6.
LOGFONT WritePageFont(int height, int weight);

// Draws the texts, each in the layout's rectangle of that name with
// DT_VCENTER, in order; the first rectangle the layout lacks ends the
// drawing. False when it ended early.
struct WriteCaption {
  const char* rect;
  unsigned text;
};
bool DrawWriteCaptions(CDC& dc, const CGraphLayout& layout, const WriteCaption* captions, int count);

// The edit notice of a box that lost the focus, sent to the parent as
// WM_COMMAND with MAKEWPARAM(id, kEditKillFocus).
constexpr UINT kEditKillFocus = 0x0200;

// A skinned edit that tells its parent when it loses the focus.
class CWritePageEdit : public CGraphEdit {
 protected:
  void OnKillFocus(CWindow* newFocus) override;
};
