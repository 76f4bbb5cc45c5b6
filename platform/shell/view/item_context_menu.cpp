/*
 * Offers a fixed set of file commands on a list of paths as a COM context menu and runs the one
 * chosen. The constructor picks the commands that apply, and their positions in m_commands are the
 * offsets shared by the other methods. QueryContextMenu adds an offset to the caller's first id,
 * while InvokeCommand and GetCommandString take the bare offset back. The list must therefore stay
 * unchanged once the object is built.
 */
#include "platform/shell/view/item_context_menu.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/com/local_object.h"
#include "platform/shell/file_operations.h"
#include "platform/shell/shell_launcher.h"
#include "platform/ui/controls/menu.h"
#include "platform/ui/transfer/clipboard.h"
#include "platform/ui/transfer/drop_files.h"
#include "platform/win/message_box.h"
#include "platform/win/text.h"

namespace {

enum class Command { kOpen, kShow, kCopy, kTrash, kProperties };

// The verb serves in two directions: GetCommandString hands it out and Find accepts it back from a
// caller.
struct CommandText {
  Command command;
  const char* text;
  const char* help;
  const char* verb;
};

// Menus keep pointers into this table, and the constructor picks a row by its position, so a new
// or moved row has to be matched there.
constexpr CommandText kCommands[] = {
    {Command::kOpen, "Open", "Opens the selected items with their programs.", "open"},
    {Command::kShow, "Show in File Manager", "Shows the selected item in the file manager.", "show"},
    {Command::kCopy, "Copy", "Copies the selected items to the clipboard.", "copy"},
    {Command::kTrash, "Move to Trash", "Moves the selected items to the trash.", "delete"},
    {Command::kProperties, "Properties", "Shows the properties of the selected items.", "properties"},
};

class CShellItemMenu final : public CLocalComObject<CShellItemMenu, IContextMenu3, IContextMenu, IContextMenu2> {
 public:
  CShellItemMenu(HWND owner, std::vector<std::string> paths) : m_owner(owner), m_paths(std::move(paths)) {
    if (m_paths.empty()) {
      // Row 4 is Properties, the one command whose code copes with an empty path list; Show, for
      // example, reads m_paths.front().
      m_commands.push_back(&kCommands[4]);
    } else {
      for (const CommandText& command : kCommands) m_commands.push_back(&command);
    }
  }

  // Returns the number of ids used as a success code. With first = 1 and room enough, five
  // commands get ids 1 to 5 and the result is 5.
  HRESULT QueryContextMenu(HMENU menu, UINT index, UINT first, UINT last, UINT) override {
    if (!menu) return E_INVALIDARG;
    UINT used = 0;
    for (const CommandText* command : m_commands) {
      // Stops when the id range is used up: first = 1 and last = 3 leave room for three commands,
      // and the result is 3.
      if (first + used > last) break;
      menu->InsertMenu(index + used, MF_BYPOSITION | MF_STRING, first + used, command->text);
      ++used;
    }
    return static_cast<HRESULT>(used);
  }

  // The verb may be an offset or a string; Find resolves both. The caller must have set cbSize,
  // since a smaller structure is refused before its other fields are read.
  HRESULT InvokeCommand(CMINVOKECOMMANDINFO* info) override {
    if (!info || info->cbSize < kCmInvokeCommandInfoSize) return E_INVALIDARG;
    const CommandText* command = Find(info->lpVerb);
    if (!command) return E_INVALIDARG;
    const HWND owner = info->hwnd ? info->hwnd : m_owner;
    switch (command->command) {
      case Command::kOpen:
        for (const std::string& path : m_paths) {
          // "/home/a/b.txt" is opened with "/home/a" as second argument. A result of 32 or less
          // means failure, as with ShellExecute, and ends the loop with the later items unopened.
          const std::size_t slash = path.find_last_of('/');
          if (GetShellLauncher().Open(path, slash == std::string::npos ? std::string() : path.substr(0, slash)) <=
              32) {
            return E_FAIL;
          }
        }
        return S_OK;
      case Command::kShow:
        return GetShellLauncher().ShowInFolder(m_paths.front()) ? S_OK : E_FAIL;
      case Command::kCopy: {
        auto source = std::make_unique<COleDataSource>();
        source->CacheGlobalData(CF_HDROP, BuildDropFiles(m_paths));
        COleDataSource::SetClipboard(std::move(source));
        return S_OK;
      }
      case Command::kTrash: {
        const std::string question = m_paths.size() == 1
                                         ? "Move \"" + m_paths.front() + "\" to the trash?"
                                         : "Move these " + std::to_string(m_paths.size()) + " items to the trash?";
        // A declined question is a normal end and not an error, hence S_OK.
        if (MessageBox(owner, question, kTrashCaption, MB_YESNO | MB_ICONQUESTION) != IDYES) return S_OK;
        std::string failed;
        if (!MoveToTrash(m_paths, &failed)) {
          MessageBox(owner, "\"" + failed + "\" could not be moved to the trash.", kTrashCaption,
                     MB_OK | MB_ICONERROR);
          return E_FAIL;
        }
        return S_OK;
      }
      case Command::kProperties:
        // The box is the fallback: it appears when there is no path or the file manager did not
        // take the request, and it describes the first path only.
        if (!m_paths.empty() && ShowItemPropertiesInFileManager(m_paths)) return S_OK;
        MessageBox(owner, m_paths.empty() ? std::string("A place of the computer with no folder on disk.")
                                          : DescribeItemProperties(m_paths.front()),
                   kPropertiesCaption, MB_OK | MB_ICONINFORMATION);
        return S_OK;
    }
    return E_FAIL;
  }

  HRESULT GetCommandString(UINT_PTR offset, UINT kind, UINT*, char* name, UINT size) override {
    if (!name || size == 0 || offset >= m_commands.size()) return E_INVALIDARG;
    const CommandText& command = *m_commands[offset];
    // Any kind other than the two help kinds gets the verb.
    const char* text = (kind == GCS_HELPTEXTA || kind == GCS_HELPTEXTW) ? command.help : command.verb;
    if (kind == GCS_HELPTEXTW || kind == GCS_VERBW) {
      const std::u16string wide = Utf8ToUtf16(text);
      auto* out = reinterpret_cast<WCHAR*>(name);
      // size counts characters and includes the terminator: "properties" in a buffer of 8 is cut
      // to "propert" plus the zero.
      const std::size_t n = std::min<std::size_t>(wide.size(), size - 1);
      std::copy(wide.begin(), wide.begin() + static_cast<std::ptrdiff_t>(n), out);
      out[n] = 0;
      return S_OK;
    }
    std::snprintf(name, size, "%s", text);
    return S_OK;
  }

  // No owner-drawn items and no sub-menus: nothing to handle.
  HRESULT HandleMenuMsg(UINT, WPARAM, LPARAM) override { return S_FALSE; }
  HRESULT HandleMenuMsg2(UINT, WPARAM, LPARAM, LRESULT* result) override {
    if (result) *result = 0;
    return S_FALSE;
  }

 private:
  const CommandText* Find(const char* verb) const {
    // A small integer can travel in the pointer itself. This has to be tested before strcmp, which
    // would read it as an address.
    if (IsIntResource(verb)) {
      const auto offset = reinterpret_cast<ULONG_PTR>(verb);
      return offset < m_commands.size() ? m_commands[offset] : nullptr;
    }
    // Only this menu's own commands are searched, so "open" finds nothing in a menu without paths.
    for (const CommandText* command : m_commands) {
      if (std::strcmp(command->verb, verb) == 0) return command;
    }
    return nullptr;
  }

  HWND m_owner;
  std::vector<std::string> m_paths;
  std::vector<const CommandText*> m_commands;
};

}  // namespace

HRESULT CreateShellItemContextMenu(HWND owner, const std::vector<std::vector<BYTE>>&,
                                   const std::vector<std::string>& paths, REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (riid != IID_IContextMenu && riid != IID_IContextMenu2 && riid != IID_IContextMenu3) return E_NOINTERFACE;
  // The AddRef below is the reference the caller receives and must release. The id lists are not
  // used; the paths alone decide the commands.
  auto* menu = new CShellItemMenu(owner, paths);
  menu->AddRef();
  *out = static_cast<IContextMenu3*>(menu);
  return S_OK;
}
