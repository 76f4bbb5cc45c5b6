#include "platform/shell/view/shell_view_objects.h"

#include "platform/shell/shell_namespace.h"
#include "platform/shell/view/item_context_menu.h"

void InstallShellViewObjects() { SetShellUIObjectFactory(&CreateShellItemContextMenu); }
