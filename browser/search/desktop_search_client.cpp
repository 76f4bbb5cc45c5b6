/*
 * Looks up the search service in the registry, sends it HTTP queries and maps the returned paths
 * to media ids. A search rereads the URL, then for each file type asks for the count, asks again
 * for that many hits and appends their paths to m_results. m_answer holds one answer at a time:
 * RequestAnswer replaces it, and ReadResultCount and ReadResults must run before the next request.
 * Request failures are printed and skip the file type concerned, so a search can succeed with
 * partial or empty results.
 */
#include "browser/search/desktop_search_client.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "browser/search/desktop_search_answer.h"
#include "browser/search/web_form.h"
#include "library/media_library.h"
#include "platform/registry/registry.h"
#include "platform/win/text.h"

namespace {

std::string_view BaseName(std::string_view path) {
  // Both separators count, so a Windows path such as "C:\dir\app.exe" in a command line also gives
  // "app.exe".
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The process's executable base name, else its first argument's.
std::string ProcessName(const std::string& pid) {
  const std::string base = "/proc/" + pid;
  char target[4096];
  // readlink adds no terminating zero, so the returned length marks the end of the path.
  const ssize_t length = ::readlink((base + "/exe").c_str(), target, sizeof(target) - 1);
  if (length > 0) {
    std::string_view path(target, static_cast<std::size_t>(length));
    // Linux appends this suffix to the link target once the executable file has been removed, for
    // example by an update while the process runs. Without the cut the name would not match.
    constexpr std::string_view kDeleted = " (deleted)";
    if (path.size() > kDeleted.size() && path.substr(path.size() - kDeleted.size()) == kDeleted) {
      path.remove_suffix(kDeleted.size());
    }
    return std::string(BaseName(path));
  }
  // The link cannot be read for kernel threads or without permission. Arguments in cmdline are
  // separated by zero bytes, so reading up to the first one gives the program name.
  std::ifstream cmdline(base + "/cmdline", std::ios::binary);
  std::string first;
  if (cmdline && std::getline(cmdline, first, '\0')) return std::string(BaseName(first));
  return "unknown";
}

}  // namespace

CDesktopSearchClient::CDesktopSearchClient(CMediaLibrary* library) : m_library(library) {}
CDesktopSearchClient::~CDesktopSearchClient() = default;

void CDesktopSearchClient::SetTimeouts(int connectMs, int readMs) {
  m_connectTimeoutMs = connectMs;
  m_readTimeoutMs = readMs;
}

bool CDesktopSearchClient::ReadSearchUrl() {
  const std::optional<std::string> value = corvala::registry::ReadString(HKEY_CURRENT_USER, kDesktopSearchKey, kDesktopSearchValue);
  // A missing value leaves the earlier m_searchUrl as it was.
  if (!value) return false;
  m_searchUrl = *value;
  return true;
}

bool CDesktopSearchClient::IsProcessRunning(std::string_view baseName) {
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return false;
  bool found = false;
  while (dirent* entry = ::readdir(proc)) {
    const std::string pid = entry->d_name;
    // Entries made up of digits alone are processes; the rest of /proc is skipped.
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    if (EqualsNoCaseAscii(ProcessName(pid), baseName)) {
      found = true;
      // Leaves the loop instead of returning, so that the directory is closed below.
      break;
    }
  }
  ::closedir(proc);
  return found;
}

// The URL is read first, which spares the scan of /proc when there is none.
bool CDesktopSearchClient::IsAvailable() { return ReadSearchUrl() && IsProcessRunning(); }

std::string CDesktopSearchClient::EndpointOf(std::string_view searchUrl) {
  // The URL "HOST/search&s=KEY" splits into the endpoint "HOST" and the prefix "/search&s=KEY".
  // Without the marker the endpoint is empty and QueryPrefixOf returns the whole URL.
  const std::size_t marker = searchUrl.find(kDesktopSearchMarker);
  return marker == std::string_view::npos ? std::string() : std::string(searchUrl.substr(0, marker));
}

std::string CDesktopSearchClient::QueryPrefixOf(std::string_view searchUrl) {
  const std::size_t marker = searchUrl.find(kDesktopSearchMarker);
  return std::string(marker == std::string_view::npos ? searchUrl : searchUrl.substr(marker));
}

bool CDesktopSearchClient::Search(const std::string& text, std::vector<std::int32_t>* ids) {
  if (ids == nullptr) return false;
  ids->clear();
  // QueryAllTypes appends to the list, so hits of an earlier search must go first.
  m_results.clear();
  if (!QueryAllTypes(text)) return false;
  ids->reserve(m_results.size());
  // ids[i] belongs to m_results[i]; unknown paths keep their place as -1 and duplicates are not
  // merged.
  for (const std::string& path : m_results) ids->push_back(m_library != nullptr ? m_library->FindMedia(path) : -1);
  return true;
}

bool CDesktopSearchClient::QueryAllTypes(const std::string& text) {
  if (!ReadSearchUrl()) return false;
  // The text is encoded, so that blanks, "&" and other bytes neither break
  // the query nor add parameters to it.
  const std::string base = QueryPrefixOf(m_searchUrl) + openutils::WebForm::UrlEncode(text) + "+filetype:";
  for (const char* type : kDesktopSearchTypes) {
    const std::string query = base + type + "&format=xml";
    // Asks for a single hit just to learn the count. A count of 37 then leads to a second request
    // with "&num=37".
    if (!RequestAnswer(query + "&num=1", 1)) continue;
    const int count = ReadResultCount();
    if (count <= 0) continue;
    if (RequestAnswer(query + "&num=" + std::to_string(count), count)) ReadResults();
  }
  m_answer.clear();
  // An answer may have grown to many megabytes; clear alone would keep that memory.
  m_answer.shrink_to_fit();
  return true;
}

bool CDesktopSearchClient::RequestAnswer(const std::string& script, int count) {
  m_answer.clear();
  // The clamp also bounds the size computed below: 10000 hits allow 20480000 bytes.
  if (count < 1) count = 1;
  if (count > kMaxHitsPerType) count = kMaxHitsPerType;
  openutils::WebForm form;
  form.SetHost(EndpointOf(m_searchUrl));
  form.SetScriptFile(script);
  form.SetTimeouts(m_connectTimeoutMs, m_readTimeoutMs);
  std::printf("Contacting %s...\n", form.GetHost().c_str());
  try {
    form.SendRequest();
    // Up to 32 hits the minimum of 65536 bytes applies; 100 hits allow 204800.
    const std::size_t limit = std::max(kMinAnswerBytes, static_cast<std::size_t>(count) * kAnswerBytesPerHit);
    if (!form.ReadResponse(&m_answer, limit)) {
      std::printf("No response from server\n");
      // Drops whatever was read, so that the readers do not see part of an answer.
      m_answer.clear();
      return false;
    }
  } catch (const openutils::WebFormException& error) {
    std::printf("%s\n", error.getMessage().c_str());
    m_answer.clear();
    return false;
  }
  return true;
}

int CDesktopSearchClient::ReadResultCount() const { return ParseDesktopSearchCount(m_answer); }

bool CDesktopSearchClient::ReadResults() {
  std::vector<std::string> paths;
  if (!ParseDesktopSearchPaths(m_answer, &paths)) return false;
  for (std::string& path : paths) AppendEntry(std::move(path));
  return true;
}

int CDesktopSearchClient::InsertEntry(int position, std::string path) {
  // A position equal to the size is valid here and appends, but is out of range for RemoveEntry.
  // With three entries, 3 inserts at the end and removes nothing.
  if (position < 0 || position > static_cast<int>(m_results.size())) return -1;
  m_results.insert(m_results.begin() + position, std::move(path));
  return position;
}

int CDesktopSearchClient::RemoveEntry(int position) {
  if (position < 0 || position >= static_cast<int>(m_results.size())) return 0;
  m_results.erase(m_results.begin() + position);
  return 1;
}
