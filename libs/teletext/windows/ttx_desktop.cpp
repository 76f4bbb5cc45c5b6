/*
 * Serves the teletext window's needs from the desktop: asking for a file to save to, filling the
 * clipboard and showing the wait cursor. The clipboard and cursor methods first check that they
 * run on the application's thread, and do nothing on another one; the save dialog makes no such
 * check. InstallTtxDesktop registers the single instance through SetTtxDesktop.
 */
#include "libs/teletext/windows/ttx_desktop.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QThread>
#include <filesystem>
#include <memory>

#include "platform/ui/dialogs/standard_dialogs.h"
#include "platform/ui/transfer/clipboard.h"
#include "platform/win/message_box.h"

namespace {

bool OnDesktopThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

// "description|pattern|..." pairs as the dialog's filters (patterns split
// at ";").
std::vector<OpenFileNameFilter> FiltersOf(const std::string& list) {
  // The list is cut at the bars first and paired afterwards: "Text|*.txt|Web|*.htm;*.html" gives
  // four entries and two filters, the second with two patterns. A bar at the very end adds no
  // entry.
  std::vector<std::string> entries;
  std::size_t start = 0;
  while (start < list.size()) {
    const std::size_t bar = list.find('|', start);
    entries.push_back(list.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  std::vector<OpenFileNameFilter> filters;
  // A last description without a pattern is dropped, because a filter needs both.
  for (std::size_t i = 0; i + 1 < entries.size(); i += 2) {
    OpenFileNameFilter filter;
    filter.description = entries[i];
    std::size_t from = 0;
    const std::string& patterns = entries[i + 1];
    while (from <= patterns.size()) {
      const std::size_t semicolon = patterns.find(';', from);
      filter.patterns.push_back(patterns.substr(from, semicolon == std::string::npos ? std::string::npos : semicolon - from));
      if (semicolon == std::string::npos) break;
      from = semicolon + 1;
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

}  // namespace

// Returns false on cancel or an empty name. The caller's path and filterIndex are written just
// before the return of true, so a cancelled dialog leaves them as they were.
bool CTtxDesktop::AskSavePath(HWND owner, const std::string& name, const std::string& filters, int& filterIndex,
                              std::string& path) {
  SaveFileNameOptions options;
  options.owner = owner;
  options.initialName = name;
  options.defaultExtension = "txt";
  options.filters = FiltersOf(filters);
  options.filterIndex = filterIndex;
  for (;;) {
    int chosen = filterIndex;
    options.chosenFilter = &chosen;
    std::string answer;
    if (!ShowSaveFileNameDialog(options, answer) || answer.empty()) return false;
    std::error_code error;
    // The form with an error code does not throw; a path that cannot be examined counts as not
    // existing.
    if (std::filesystem::exists(answer, error)) {
      const std::string text = answer + " already exists.\nDo you want to replace it?";
      if (MessageBox(owner, text, "Save As", MB_YESNO | MB_ICONWARNING) != IDYES) {
        // Back to the dialog with the name and the filter chosen.
        options.initialName = answer;
        options.filterIndex = chosen;
        continue;
      }
    }
    path = answer;
    filterIndex = chosen;
    return true;
  }
}

bool CTtxDesktop::SetClipboard(HWND, const std::vector<STtxClip>& forms) {
  // The clipboard belongs to the window thread.
  if (!OnDesktopThread() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
  auto source = std::make_unique<COleDataSource>();
  for (const STtxClip& form : forms) {
    switch (form.format) {
      case ETtxClipFormat::kText:
        source->CacheGlobalData(CF_TEXT, form.bytes);
        break;
      case ETtxClipFormat::kBitmap:
        source->CacheGlobalData(CF_BITMAP, form.bytes);
        break;
      case ETtxClipFormat::kRichText:
        // Registering a name gives the same number to each program that asks for it, which is how
        // others find this form.
        source->CacheGlobalData(static_cast<CLIPFORMAT>(RegisterClipboardFormat("Rich Text Format")), form.bytes);
        break;
      case ETtxClipFormat::kHtml:
        source->CacheGlobalData(static_cast<CLIPFORMAT>(RegisterClipboardFormat("HTML Format")), form.bytes);
        break;
    }
  }
  // The source replaces whatever the clipboard held.
  COleDataSource::SetClipboard(std::move(source));
  return true;
}

void CTtxDesktop::BeginWaitCursor() {
  if (!OnDesktopThread() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  // Qt stacks override cursors, so the count lets EndWaitCursor take back just those set here.
  ++m_waits;
}

void CTtxDesktop::EndWaitCursor() {
  if (!OnDesktopThread() || m_waits == 0) return;
  QGuiApplication::restoreOverrideCursor();
  --m_waits;
}

void InstallTtxDesktop() {
  // Built on the first call and kept until the program ends, so the registered pointer stays
  // valid.
  static CTtxDesktop desktop;
  SetTtxDesktop(&desktop);
}
