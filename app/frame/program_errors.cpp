/*
 * Sends errors that escape window handlers to the trace file, then to a message box.
 */
#include "app/frame/program_errors.h"

#include "platform/win/trace_file.h"
#include "platform/ui/window/window.h"
#include "platform/win/message_box.h"
#include "resources/strings/app_title.h"

WindowHandlerErrorHook InstallProgramErrorBoxes() {
  return SetWindowHandlerErrorHook([](const WindowHandlerError& error) {
    WriteTrace(0, "Error: %s\n", error.text.c_str());
    // The failing window may already be destroyed; the box then has no owner.
    const HWND owner = error.hwnd != nullptr && IsWindow(error.hwnd) ? error.hwnd : nullptr;
    MessageBox(owner, error.text, kAppTitle, MB_OK | MB_ICONHAND);
  });
}
