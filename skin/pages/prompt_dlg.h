#pragma once
// CPromptDlg: a message with "OK" and "OK for all" (dialog 271, caption
// "Corvala"). Operations that may show one message many times (adding a
// batch of files) treat "OK for all" as the request not to show it again
// for the rest of that operation.
//
// UI thread only.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/dialogs/dialog.h"

constexpr UINT IDD_PROMPT = 271;
constexpr UINT IDC_PROMPT_OK_FOR_ALL = 1312;
constexpr UINT IDC_PROMPT_TEXT = 1341;
// Longest path a prompt shows; longer ones are shortened in the middle.
constexpr std::size_t kPromptPathChars = 30;

// The path shortened to at most `limit` characters (UTF-8 sequences count
// as one and are never split): the start and the file name with "..."
// between, or the name's end alone when even that does not fit.
std::string ShortenPath(std::string_view path, std::size_t limit);

class CPromptDlg : public CDialogBase {
 public:
  explicit CPromptDlg(std::string text);
  // The string's text.
  explicit CPromptDlg(UINT textId);
  // The string used as a format ("%s") with the path shortened to 30
  // characters.
  CPromptDlg(UINT textId, std::string_view path);
  ~CPromptDlg() override;

  const std::string& GetText() const { return m_text; }

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  std::string m_text;
  std::vector<std::unique_ptr<CWindow>> m_controls;
};
