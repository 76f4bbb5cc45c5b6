/*
 * Keeps one hook set, built on first call, shared by reference.
 */
#include "burning/manager/views/burn_view_hooks.h"

BurnViewHooks& GetBurnViewHooks() {
  static BurnViewHooks hooks;
  return hooks;
}
