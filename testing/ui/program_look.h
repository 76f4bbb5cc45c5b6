#pragma once
// The look the program gives its windows at start-up, for window tests that
// compare what is drawn (golden images): the packed default skin, the
// string table as the text source of skinned buttons' captions and tool
// tips (without one, captions by id stay empty), the layout's button makers
// and the skin's colours on dialogs and standard controls. Text carets stay
// on instead of blinking, so that a picture does not depend on the moment
// it was taken. The scope puts back the caption source, the application's
// palette and the caret's blinking when it ends.
//
// For test binaries that link the skinned pages. UI thread only.

#include <QApplication>
#include <QPalette>

#include "resources/strings/string_table.h"
#include "skin/package/wui_package.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/skin_colours.h"
#include "skin/pages/skin_resources.h"

class ProgramLookScope {
 public:
  explicit ProgramLookScope(const char* uiFolder)
      : m_palette(QApplication::palette()), m_flashTime(QApplication::cursorFlashTime()) {
    QApplication::setCursorFlashTime(0);
    SetSkinFolder(uiFolder);
    FlushWuiPackageCache();
    SetSkinTextLoader(&LoadResStringInto);
    InstallGraphButtonMakers();
    SetGraphToolTipControl(nullptr, &LoadResStringInto);
    ApplySkinColours();
  }
  ~ProgramLookScope() {
    SetGraphToolTipControl(nullptr, {});
    QApplication::setPalette(m_palette);
    QApplication::setCursorFlashTime(m_flashTime);
  }
  ProgramLookScope(const ProgramLookScope&) = delete;
  ProgramLookScope& operator=(const ProgramLookScope&) = delete;

 private:
  QPalette m_palette;
  int m_flashTime;
};
