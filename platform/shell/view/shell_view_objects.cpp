/*
 * Gives the namespace its context menu and folder view factories, then registers the shell link
 * class, in one call.
 */
#include "platform/shell/view/shell_view_objects.h"

#include "platform/shell/shell_link.h"
#include "platform/shell/shell_namespace.h"
#include "platform/shell/view/item_context_menu.h"
#include "platform/shell/view/shell_folder_view.h"

void InstallShellViewObjects() {
  SetShellUIObjectFactory(&CreateShellItemContextMenu);
  SetShellViewFactory(&CreateShellFolderView);
  RegisterShellLinkClass();
}
