/*
 * Implements a COM object that treats symbolic links as shortcuts and keeps two strings: the link
 * loaded and the target found. Load only records the link, so GetPath and GetIDList have no target
 * to give until Resolve has filled it in; SetPath sets the target directly. CreateShellLink hands
 * the object out, and RegisterShellLinkClass puts its factory in COM's class table.
 */
#include "platform/shell/shell_link.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/com/com_runtime.h"
#include "platform/com/server.h"
#include "platform/shell/shell_namespace.h"
#include "platform/win/text.h"

namespace {

namespace fs = std::filesystem;

class CShellLink final : public CComObjectBase<CShellLink, IShellLinkA, IPersistFile> {
 public:
  // IPersistFile
  HRESULT IsDirty() override { return S_FALSE; }
  HRESULT Load(LPCWSTR fileName, DWORD) override {
    if (!fileName) return E_POINTER;
    const std::string path = Utf16ToUtf8(fileName);
    std::error_code error;
    // The link itself is examined, not what it points to, so a dangling link still loads and fails
    // only in Resolve.
    if (path.empty() || !fs::is_symlink(fs::symlink_status(path, error)) || error) return E_FAIL;
    m_link = path;
    m_target.clear();
    return S_OK;
  }
  HRESULT Save(LPCWSTR, BOOL) override { return E_NOTIMPL; }
  HRESULT GetCurFile(LPWSTR*) override { return E_NOTIMPL; }

  // IShellLinkA
  HRESULT GetPath(char* path, int size, WIN32_FIND_DATA* data, DWORD) override {
    if (!path || size <= 0) return E_INVALIDARG;
    path[0] = '\0';
    if (m_target.empty()) return S_FALSE;
    // The final zero needs a byte too: a target of 260 bytes does not fit a buffer of 260.
    if (m_target.size() >= static_cast<std::size_t>(size)) return E_NOT_SUFFICIENT_BUFFER;
    std::memcpy(path, m_target.c_str(), m_target.size() + 1);
    if (data) {
      *data = WIN32_FIND_DATA{};
      std::error_code error;
      if (fs::is_directory(m_target, error)) data->dwFileAttributes = 0x10;  // FILE_ATTRIBUTE_DIRECTORY
      const auto bytes = fs::file_size(m_target, error);
      if (!error) data->nFileSize = bytes;
      const std::string name = fs::path(m_target).filename().string();
      std::strncpy(data->cFileName, name.c_str(), sizeof(data->cFileName) - 1);
    }
    return S_OK;
  }
  HRESULT GetIDList(PIDLIST_ABSOLUTE* list) override {
    if (!list) return E_POINTER;
    *list = m_target.empty() ? nullptr : ShellParsePath(m_target);
    return *list ? S_OK : E_FAIL;
  }
  HRESULT SetPath(const char* path) override {
    if (!path) return E_POINTER;
    // Forgetting the link keeps a later Resolve from replacing this path with the old link's
    // target.
    m_link.clear();
    m_target = path;
    return S_OK;
  }
  HRESULT Resolve(HWND, DWORD) override {
    // A path given by SetPath counts as resolved as it stands; the disk is not asked.
    if (m_link.empty()) return m_target.empty() ? E_FAIL : S_OK;
    std::error_code error;
    const fs::path target = fs::canonical(m_link, error);
    if (error) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    m_target = target.string();
    return S_OK;
  }

 private:
  std::string m_link;
  std::string m_target;
};

}  // namespace

HRESULT CreateShellLink(REFIID riid, void** out) { return CShellLink::Create(riid, out); }

void RegisterShellLinkClass() {
  // Registered once for the process and revoked as it ends, so that the
  // class table gives its reference back.
  static const struct Registration {
    // Stays 0 when registration gave no cookie, and then nothing is revoked.
    DWORD cookie = 0;
    Registration() {
      CComPtr<CComClassFactory<CShellLink>> factory = CComClassFactory<CShellLink>::Make();
      CoRegisterClassObject(CLSID_ShellLink, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    }
    ~Registration() {
      if (cookie != 0) CoRevokeClassObject(cookie);
    }
  } registration;
}
