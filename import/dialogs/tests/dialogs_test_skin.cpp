/*
 * Points the skin code at the default skin and its texts, dropping cached packages so that no
 * earlier skin is reused, and passes the focus manager's calls through as plain void pointers.
 */
#include "import/dialogs/tests/dialogs_test_skin.h"

#include "resources/strings/string_table.h"
#include "skin/package/wui_package.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/skin_resources.h"
#include "testing/build_paths.h"

namespace dialogs_test {

void UseDefaultSkin() {
  SetSkinFolder(CORVALA_UI_DIR);
  FlushWuiPackageCache();
  SetSkinTextLoader(&LoadResStringInto);
  InstallGraphButtonMakers();
}

void SetFocusOwner(void* ownerHwnd) { GetGraphFocusManager().SetOwnerWindow(static_cast<HWND>(ownerHwnd)); }

// The argument must have been converted to CWindow* by the caller, since a void* cannot adjust a
// derived pointer.
void RegisterFocusPage(void* page) { GetGraphFocusManager().RegisterPage(static_cast<CWindow*>(page), FALSE); }

void* GetFocusControl() { return GetGraphFocusManager().GetFocusControl(); }

}  // namespace dialogs_test
