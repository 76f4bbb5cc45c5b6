#pragma once
// The packed default skin and the program's texts for the dialog tests.

namespace dialogs_test {

void UseDefaultSkin();

// The process-wide focus manager, from a unit of its own (its constants and
// the message table never meet in one unit).
void SetFocusOwner(void* ownerHwnd);
void RegisterFocusPage(void* page);
void* GetFocusControl();

}  // namespace dialogs_test
