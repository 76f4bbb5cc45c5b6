/*
 * Shows a text above two buttons, one of which ends the dialog with a result of its own. The
 * constructors chain: a path is shortened and put into the loaded format, a text id is turned into
 * a string, and the last constructor stores the finished text. OnInitDialog later builds the
 * controls from that text, and OnCommand passes on to the base class what it does not handle.
 */
#include "skin/pages/prompt_dlg.h"

#include "skin/pages/skin_resources.h"

namespace {

// The rectangles in OnInitDialog are laid out for this size: a right edge at 324 leaves 16 of the
// 340.
constexpr SIZE kSize{340, 120};

// Byte offsets of the UTF-8 characters of the text.
std::vector<std::size_t> CharStarts(std::string_view text) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // UTF-8 continuation bytes look like 10xxxxxx and are skipped, so the bytes C3 A9 add one
    // entry, for C3.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  }
  return starts;
}

std::string FormatWith(const std::string& format, std::string_view argument) {
  const std::size_t at = format.find("%s");
  // Without a placeholder the argument is dropped.
  if (at == std::string::npos) return format;
  return format.substr(0, at) + std::string(argument) + format.substr(at + 2);
}

}  // namespace

std::string ShortenPath(std::string_view path, std::size_t limit) {
  const std::vector<std::size_t> starts = CharStarts(path);
  if (starts.size() <= limit) return std::string(path);
  // Takes character indexes, not bytes; an index past the last character stands for the end of the
  // path.
  const auto cut = [&](std::size_t firstChar, std::size_t endChar) {
    const std::size_t begin = firstChar < starts.size() ? starts[firstChar] : path.size();
    const std::size_t end = endChar < starts.size() ? starts[endChar] : path.size();
    return std::string(path.substr(begin, end - begin));
  };
  const std::size_t slash = path.find_last_of("/\\");
  const std::size_t nameBytes = slash == std::string_view::npos ? 0 : slash;
  std::size_t nameChar = 0;
  while (nameChar < starts.size() && starts[nameChar] < nameBytes) ++nameChar;
  const std::size_t nameChars = starts.size() - nameChar;  // the separator and the name
  // Without a separator the whole path counts as the name and, being longer than the limit, ends
  // up here.
  if (limit < 4 || nameChars + 3 >= limit) {
    // Only the end of the name fits, after "...".
    const std::size_t keep = limit > 3 ? limit - 3 : 0;
    return "..." + cut(starts.size() - keep, starts.size());
  }
  // With limit 30 and a 10-character name part, 17 + 3 + 10 characters remain.
  const std::size_t head = limit - 3 - nameChars;
  return cut(0, head) + "..." + cut(nameChar, starts.size());
}

CPromptDlg::CPromptDlg(std::string text) : CDialogBase(IDD_PROMPT, "Corvala", kSize), m_text(std::move(text)) {}

CPromptDlg::CPromptDlg(UINT textId) : CPromptDlg(LoadSkinText(textId)) {}

CPromptDlg::CPromptDlg(UINT textId, std::string_view path)
    : CPromptDlg(FormatWith(LoadSkinText(textId), ShortenPath(path, kPromptPathChars))) {}

// The window goes first, while m_controls and m_text still exist.
CPromptDlg::~CPromptDlg() { DestroyWindow(); }

BOOL CPromptDlg::OnInitDialog() {
  CDialogBase::OnInitDialog();
  // Repeated initialisation must not pile up controls.
  m_controls.clear();
  const auto add = [&](std::unique_ptr<CWindow> control, const RECT& r, UINT id, std::string_view text) {
    control->Create(this, WS_CHILD | WS_VISIBLE, r, id, text);
    m_controls.push_back(std::move(control));
  };
  add(std::make_unique<CStaticText>(), RECT{16, 16, 324, 66}, IDC_PROMPT_TEXT, m_text);
  add(std::make_unique<CButton>(), RECT{150, 82, 230, 106}, IDOK, "OK");
  add(std::make_unique<CButton>(), RECT{240, 82, 324, 106}, IDC_PROMPT_OK_FOR_ALL, "OK for all");
  CenterWindow();
  return TRUE;
}

BOOL CPromptDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == IDC_PROMPT_OK_FOR_ALL) {
    EndDialog(IDC_PROMPT_OK_FOR_ALL);
    return TRUE;
  }
  return CDialogBase::OnCommand(wParam, lParam);
}
