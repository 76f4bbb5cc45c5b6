/*
 * Gives the collection host's default file test, message boxes, prompt and Open dialog, all
 * virtual, so an implementation can replace them. The dialogs are modal: a call returns only once
 * the user has answered. Texts come from string ids, and a null owner window is passed on as a
 * null handle.
 */
#include "browser/collection/collection_host.h"

#include "library/helpers/supported_extensions.h"
#include "platform/ui/dialogs/standard_dialogs.h"
#include "platform/ui/window/window.h"
#include "platform/win/message_box.h"
#include "skin/pages/prompt_dlg.h"
#include "skin/pages/skin_resources.h"
#include "resources/strings/app_title.h"

namespace {

constexpr UINT IDS_PROJECT_FILTER = 24476;

HWND HandleOf(CWindow* window) { return window ? window->GetSafeHwnd() : nullptr; }

}  // namespace

bool ICollectionHost::IsSupportedDropFile(const std::string& path) const {
  return IsSupportedMediaFile(path, 1) != 0;
}

int ICollectionHost::ShowPrompt(CWindow* owner, UINT textId, const std::string& path) {
  CPromptDlg prompt = path.empty() ? CPromptDlg(textId) : CPromptDlg(textId, path);
  return static_cast<int>(prompt.DoModal(owner));
}

void ICollectionHost::ShowInformation(CWindow* owner, UINT textId) {
  ::MessageBox(HandleOf(owner), LoadSkinText(textId), kAppTitle, MB_OK | MB_ICONINFORMATION);
}

int ICollectionHost::AskQuestion(CWindow* owner, UINT textId) {
  return ::MessageBox(HandleOf(owner), LoadSkinText(textId), kAppTitle, MB_YESNO | MB_ICONQUESTION);
}

bool ICollectionHost::ChooseProjectFile(CWindow* owner, std::string* path) {
  OpenFileNameOptions options;
  options.owner = HandleOf(owner);
  options.filters.push_back(OpenFileNameFilter{LoadSkinText(IDS_PROJECT_FILTER), {"*.mws"}});
  std::vector<std::string> paths;
  // The dialog can return several paths and only the first is used. *path is written on success
  // alone, so a cancel leaves the caller's string as it was.
  if (!ShowOpenFileNameDialog(options, paths) || paths.empty()) return false;
  *path = paths.front();
  return true;
}

void ICollectionHost::Beep() { ::MessageBeep(MB_OK); }
