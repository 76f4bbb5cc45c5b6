/*
 * Points the skin at the built interface folder, flushing cached packages afterwards so none from
 * an earlier folder remains, then installs texts and buttons.
 */
#include "import/files/tests/import_test_skin.h"

#include "resources/strings/string_table.h"
#include "skin/package/wui_package.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/skin_resources.h"
#include "testing/build_paths.h"

namespace import_test {

void UseDefaultSkin() {
  SetSkinFolder(CORVALA_UI_DIR);
  FlushWuiPackageCache();
  SetSkinTextLoader(&LoadResStringInto);
  InstallGraphButtonMakers();
}

}  // namespace import_test
