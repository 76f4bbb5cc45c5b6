/*
 * Turns an address into entries of the model's link list. GrabAddress sends it to FtpGrab, which
 * walks directories over one connection, or to ParsePage, which lists a file's own address or
 * loads a page and collects its attribute values; both paths end in AddLink. FtpGrab and ParsePage
 * empty the list before they start. m_address is shared by these steps and rewritten on the way,
 * so it holds its final form only once GrabAddress has returned.
 */
#include "internet/grabber/media_grabber.h"

#include <cctype>
#include <chrono>
#include <iterator>

#include "internet/download/download_names.h"
#include "internet/grabber/ftp_site.h"
#include "internet/grabber/grab_address.h"
#include "internet/grabber/html_page.h"
#include "internet/model/web_grabber.h"
#include "platform/net/http_get.h"

namespace {

std::string TrimEnd(std::string text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  return text;
}

}  // namespace

CMediaGrabber::CMediaGrabber(CWebGrabber& model) : m_model(model) {}
// Defined here, where CFtpSite is a complete type, because the unique_ptr member needs that to
// delete it.
CMediaGrabber::~CMediaGrabber() = default;

HRESULT CMediaGrabber::Grab(const std::string& address, const std::string& user, const std::string& password,
                            const std::string& folder) {
  m_address = address;
  m_user = user;
  m_password = password;
  m_model.SetDownloadFolder(folder);
  const HRESULT result = GrabAddress(m_address, m_user, m_password);
  m_model.SetGrabSource(m_address, m_user, m_password);
  return result;
}

HRESULT CMediaGrabber::GrabAddress(const std::string& address, const std::string& user,
                                   const std::string& password) {
  if (address.empty()) return E_FAIL;
  m_address = address;
  // Works on the member and strips the FTP scheme from it, so both branches below receive the
  // shortened or trimmed form.
  if (IsFtpAddress(m_address)) return FtpGrab(m_address, user, password);
  return ParsePage(m_address);
}

bool CMediaGrabber::Full() const {
  // Asked before each entry of an FTP walk. Without a stop flag only the link count can end it.
  return m_model.GetLinkList()->GetCount() >= kGrabMaxLinks || (m_stop && m_stop->load());
}

HRESULT CMediaGrabber::FtpGrab(const std::string& address, const std::string& user, const std::string& password) {
  m_model.GetLinkList()->RemoveAll();
  const std::size_t slash = address.find('/');
  const std::string host = address.substr(0, slash);
  // "host/pub" gives the host "host" and the path "/pub/"; a bare "host" starts at "/". The path
  // is never empty, which the back() call below relies on.
  std::string path = slash == std::string::npos ? "/" : address.substr(slash);
  if (path.back() != '/') path += '/';
  // From GrabAddress, the address parameter is a reference to m_address, so host and path must be
  // copied out before this assignment overwrites it.
  m_address = host;
  m_ftp = std::make_unique<CFtpSite>(m_timeoutMs);
  if (!m_ftp->Connect(host, user.empty() ? "anonymous" : user, password)) return E_FAIL;
  // The visited set and the error flag outlive a grab; left over from an earlier one, they would
  // make this walk skip folders or fail.
  m_walked.clear();
  m_ftpError = false;
  const bool found = FtpWalk(host, path, 0);
  return found && !m_ftpError ? S_OK : E_FAIL;
}

bool CMediaGrabber::FtpWalk(const std::string& host, std::string path, int depth) {
  std::string current;
  if (!m_ftp->GetCurrentDirectory(&current)) {
    m_ftpError = true;
    return false;
  }
  const auto same = [](std::string a, std::string b) {
    while (a.size() > 1 && a.back() == '/') a.pop_back();
    while (b.size() > 1 && b.back() == '/') b.pop_back();
    return a == b;
  };
  // Saves a directory change when the connection is already there, as it can be after the link
  // test below. Closing slashes are ignored, so "/pub" equals "/pub/".
  if (!same(current, path) && !m_ftp->SetCurrentDirectory(path)) {
    // Only the starting directory falls back on its parent (an address
    // naming a file lists the file's folder).
    if (depth > 0 || !m_ftp->IsOpen()) return false;
    // "/pub/a.mp3/" becomes "/pub/". For "/" nothing remains to search, and the walk gives up.
    path.pop_back();
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return false;
    path.erase(slash);
    path += '/';
    if (!m_ftp->SetCurrentDirectory(path)) return false;
  }
  // The same path is listed once at most. The set compares text only, so a link leading back to
  // its parent gets a new, longer path each time and is stopped by the depth limit instead.
  if (!m_walked.insert(path).second) return false;
  // Set after the fallback, so the root is the folder really entered. With the root "/pub/", the
  // path "/pub/day1/" gives the folder "day1/".
  if (depth == 0) m_ftpRoot = path;
  // The folder below the walked one, kept when the files are downloaded.
  const std::string folder = path.rfind(m_ftpRoot, 0) == 0 ? path.substr(m_ftpRoot.size()) : std::string();
  std::vector<FtpListEntry> entries;
  // The listing is read completely before any entry is followed, because going into a subfolder
  // moves the directory of this one connection.
  if (!m_ftp->List(&entries)) {
    m_ftpError = true;
    return false;
  }
  bool found = false;
  for (const FtpListEntry& entry : entries) {
    if (Full() || m_ftpError) break;
    const std::string full = path + entry.name;
    if (entry.kind == FtpListEntry::kFile) {
      AddLink(entry.name, full, host, folder);
      found = true;
      continue;
    }
    // The start has depth 0, so folders down to depth 15 are listed, 16 levels in all. At the
    // deepest level directories and links are both passed over.
    if (depth + 1 >= kFtpWalkMaxDepth) continue;
    if (entry.kind == FtpListEntry::kLink) {
      // A link is a folder when it can be entered, else a file.
      if (!m_ftp->SetCurrentDirectory(full + "/")) {
        // A refused directory change means the link is a file only while the connection is still
        // open; a lost connection ends the walk as an error.
        if (!m_ftp->IsOpen()) {
          m_ftpError = true;
          break;
        }
        AddLink(entry.name, full, host, folder);
        found = true;
        continue;
      }
    }
    // The result is not used: found speaks of files directly in this folder. A child's listing
    // failure reaches this loop through m_ftpError.
    FtpWalk(host, full + "/", depth + 1);
  }
  return found;
}

HRESULT CMediaGrabber::ParsePage(std::string& address) {
  m_model.GetLinkList()->RemoveAll();
  if (m_document) {
    // The browser's document serves the grab of its own address only.
    std::string location;
    if (SUCCEEDED(m_document->GetLocation(&location)) && location == TrimSpace(address)) {
      return HarvestDocument(*m_document, address);
    }
  }
  address = TrimSpace(address);
  if (StartsWithNoCase(address, "mms:")) {
    const std::string name(LastPathPart(address));
    address.erase(0, 4);
    for (int i = 0; i < 2; ++i) {
      if (!address.empty() && address[0] == '/') address.erase(0, 1);
    }
    m_address = address;
    AddLink(name, address, "");
    return S_OK;
  }
  const std::string name(LastPathPart(address));
  if (!name.empty() && IsMediaExtension(NameExtension(name))) {
    AddLink(name, address, "");
    return S_OK;
  }
  std::string text;
  if (!LoadPageText(address, &text)) return E_FAIL;
  CComPtr<IHtmlDocument> page = CHtmlPage::Parse(text, address);
  if (!page) return E_FAIL;
  return HarvestText(*page, address);
}

int CMediaGrabber::LoadPageText(const std::string& address, std::string* text) const {
  text->clear();
  std::string url = address;
  // One deadline for the whole load, redirects included: 30 seconds with the default timeout of
  // 10000 ms.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(3 * m_timeoutMs);
  CHttpGet::Options options;
  options.connectTimeoutMs = m_timeoutMs;
  options.readTimeoutMs = m_timeoutMs;
  for (int redirects = 0;; ++redirects) {
    if (!StartsWithNoCase(url, "http://") && url.find("://") == std::string::npos) url = "http://" + url;
    // Every exchange ends by the page's deadline, however the server
    // paces its bytes.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return 0;
    // Worked out anew for each exchange, so every redirect gets only the time that is left.
    options.totalTimeoutMs = static_cast<int>(left.count());
    CHttpGet get;
    if (!get.Open(url, {}, options)) return 0;
    const int status = get.GetStatus();
    // 304 points to no other address, so it falls through to the failure below.
    if (status >= 300 && status < 400 && status != 304) {
      // Resolved against the current url, not the first one, so relative targets work along a
      // chain. A target that is not http comes back empty and ends the load, as does the eleventh
      // redirect.
      const std::string next = ResolveAddress(url, get.GetLocation());
      if (redirects >= kPageMaxRedirects || next.empty()) return 0;
      url = next;
      continue;
    }
    if (status < 200 || status >= 300) return 0;
    std::string body;
    char buffer[65536];
    for (;;) {
      if (std::chrono::steady_clock::now() > deadline || (m_stop && m_stop->load())) return 0;
      const long long n = get.Read(buffer, sizeof(buffer));
      // A read error discards the part already received; text is filled only from a complete body.
      if (n < 0) return 0;
      if (n == 0) break;
      // Checked before appending, so body never grows past the limit.
      if (body.size() + static_cast<std::size_t>(n) > kPageMaxBytes) return 0;
      body.append(buffer, static_cast<std::size_t>(n));
    }
    // Lines joined by LF, so a tag split over lines stays one tag.
    text->reserve(body.size());
    for (std::size_t i = 0; i < body.size(); ++i) {
      // Only a CR directly before an LF is dropped: "a\r\nb" becomes "a\nb", while a lone CR
      // stays.
      if (body[i] == '\r' && i + 1 < body.size() && body[i + 1] == '\n') continue;
      text->push_back(body[i]);
    }
    return 1;
  }
}

HRESULT CMediaGrabber::HarvestDocument(IHtmlDocument& document, const std::string& address) {
  static constexpr Tag kLive[] = {{"A", "href"}, {"embed", "src"}, {"img", "src"}, {"AREA", "href"},
                                  {"BGSOUND", "src"}};
  return Harvest(document, address, kLive, std::size(kLive));
}

HRESULT CMediaGrabber::HarvestText(IHtmlDocument& document, const std::string& address) {
  static constexpr Tag kText[] = {{"A", "href"}, {"embed", "src"}, {"img", "src"}};
  return Harvest(document, address, kText, std::size(kText));
}

HRESULT CMediaGrabber::Harvest(IHtmlDocument& document, const std::string& address, const Tag* table,
                               std::size_t count) {
  std::vector<std::string> values;
  for (std::size_t i = 0; i < count; ++i) {
    // Links come grouped by table row, and in document order within a row. On a failure the links
    // of earlier rows remain in the list.
    if (FAILED(document.GetAttributeValues(table[i].tag, table[i].attribute, &values))) return E_FAIL;
    for (const std::string& value : values) ResolveAndAddLink(address, value);
  }
  return S_OK;
}

int CMediaGrabber::ResolveAndAddLink(const std::string& pageAddress, const std::string& value) {
  const std::string resolved = ResolveLinkValue(pageAddress, value);
  if (resolved.empty()) return 0;
  // Listed by the name the file is saved under: "caf%C3%A9.jpg" is café.jpg.
  return AddLink(SafeDownloadName(DecodePercent(LastPathPart(resolved))), resolved, "");
}

int CMediaGrabber::AddLink(const std::string& name, const std::string& url, const std::string& host,
                           const std::string& folder) {
  CGrabbedLink link;
  link.Name = name;
  // Only the end is trimmed; blanks inside or in front of the address are kept.
  link.Url = TrimEnd(url);
  link.Host = host;
  link.Folder = folder;
  m_model.GetLinkList()->Add(std::move(link));
  return 1;
}
