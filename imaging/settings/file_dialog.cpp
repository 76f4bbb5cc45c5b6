/*
 * Turns a title and a list of extensions into a double-NUL filter, hands it with the other choices
 * to an installed handler, and splits the handler's answer into a list of paths.
 * ShowOpenFileDialog drives this path from end to end; the filter builder and the two splitters
 * keep no state. The handler is shared between threads, so a mutex guards it, held just long
 * enough to swap or copy it.
 */
#include "imaging/settings/file_dialog.h"

#include <algorithm>
#include <mutex>

#include "platform/win/module_path.h"

namespace {

std::mutex g_fileDialogMutex;
OpenFileDialogHandler g_handler;  // empty: the default

bool CancelDialog(const OpenFileDialogRequest&, std::string&) { return false; }

// The next NUL-terminated string of a double-NUL buffer, or nothing at its
// end (an empty string, or the end of the data).
bool NextString(std::string_view& rest, std::string_view& out) {
  if (rest.empty() || rest.front() == '\0') return false;
  const std::size_t nul = rest.find('\0');
  out = rest.substr(0, nul);
  // Data that ends without a NUL still yields its last string; rest is then empty, and the next
  // call returns false.
  rest.remove_prefix(nul == std::string_view::npos ? rest.size() : nul + 1);
  return true;
}

}  // namespace

std::string BuildFileDialogFilter(const char* title, const std::vector<std::string>& extensions,
                                  const std::vector<std::string>* descriptions) {
  std::size_t count = 0;
  while (count < extensions.size() && !extensions[count].empty()) ++count;
  std::string filter;
  if (title) {
    filter.append(title);
    filter.push_back('\0');
    for (std::size_t i = 0; i < count; ++i) filter.append("*." + extensions[i] + ";");
    filter.push_back('\0');
  }
  for (std::size_t i = 0; i < count; ++i) {
    const std::string pattern = "*." + extensions[i];
    if (descriptions && i < descriptions->size()) {
      filter.append((*descriptions)[i]);
    } else {
      filter.append(pattern);
    }
    filter.push_back('\0');
    filter.append(pattern);
    filter.push_back('\0');
  }
  filter.push_back('\0');
  return filter;
}

std::vector<FileDialogFilterEntry> SplitFileDialogFilter(std::string_view filter) {
  std::vector<FileDialogFilterEntry> entries;
  std::string_view rest = filter;
  std::string_view description;
  std::string_view patterns;
  // A title without extensions is stored as the title and three NULs. Its pattern part then reads
  // as empty, so the loop ends and no entry is made for it.
  while (NextString(rest, description) && NextString(rest, patterns)) {
    FileDialogFilterEntry entry;
    entry.description = description;
    while (!patterns.empty()) {
      const std::size_t semicolon = patterns.find(';');
      std::string_view pattern = patterns.substr(0, semicolon);
      if (!pattern.empty()) entry.patterns.emplace_back(pattern);
      patterns.remove_prefix(semicolon == std::string_view::npos ? patterns.size() : semicolon + 1);
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

OpenFileDialogHandler SetOpenFileDialogHandler(OpenFileDialogHandler handler) {
  std::lock_guard lock(g_fileDialogMutex);
  OpenFileDialogHandler previous = std::move(g_handler);
  g_handler = std::move(handler);
  // The caller gets something it can call even when nothing was installed; installing it again
  // later keeps the cancelling behaviour.
  if (!previous) previous = CancelDialog;
  return previous;
}

std::unique_ptr<CPathList> ShowOpenFileDialog(HWND owner, const char* initialFolder, const char* filterTitle,
                                              const std::vector<std::string>& extensions, int maxFiles) {
  OpenFileDialogRequest request;
  request.owner = owner;
  request.initialFolder = initialFolder ? initialFolder : "";
  request.filter = BuildFileDialogFilter(filterTitle, extensions, nullptr);
  request.filters = SplitFileDialogFilter(request.filter);
  request.maxFiles = std::max(maxFiles, 1);

  OpenFileDialogHandler handler;
  {
    std::lock_guard lock(g_fileDialogMutex);
    // The handler is copied and then called with the mutex released, so a dialog that stays open
    // blocks nobody, and a handler may itself call SetOpenFileDialogHandler without a deadlock.
    handler = g_handler;
  }
  std::string result;
  if (!handler || !handler(request, result)) return nullptr;
  return SplitMultiSelectResult(result);
}

std::unique_ptr<CPathList> SplitMultiSelectResult(std::string_view result) {
  std::string_view rest = result;
  std::string_view first;
  if (!NextString(rest, first)) return nullptr;
  auto list = std::make_unique<CPathList>(5);
  std::string_view name;
  // Tells the two result forms apart: "/photos", "a.jpg", "b.jpg" gives two joined paths, while
  // "/photos/a.jpg" alone has no name after it and is taken as the full path.
  bool any = false;
  while (NextString(rest, name)) {
    list->SetAtGrow(std::make_unique<std::string>(PathJoin(first, name)), -1);
    any = true;
  }
  if (!any) list->SetAtGrow(std::make_unique<std::string>(first), -1);
  return list;
}
