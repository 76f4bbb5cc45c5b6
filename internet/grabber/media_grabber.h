#pragma once
// CMediaGrabber: the grab side of the download model. Given an address it
// fills the model's found-link list with the files there: every file of an
// FTP site and its subdirectories, a single media file, or the files a web
// page names in its anchors, embedded objects and images (in the page the
// browser shows also image-map areas and background sounds). Runs on the
// calling thread; every wait for a server is bounded.

#include <atomic>
#include <memory>
#include <set>
#include <string>

#include "internet/grabber/html_document.h"
#include "platform/com/com_ptr.h"
#include "platform/win/types.h"

class CFtpSite;
class CWebGrabber;

// Bounds of an FTP walk.
inline constexpr int kFtpWalkMaxDepth = 16;
inline constexpr int kGrabMaxLinks = 10000;
// Redirects a page load follows.
inline constexpr int kPageMaxRedirects = 10;
inline constexpr std::size_t kPageMaxBytes = 32 * 1024 * 1024;

class CMediaGrabber {
 public:
  explicit CMediaGrabber(CWebGrabber& model);
  ~CMediaGrabber();
  CMediaGrabber(const CMediaGrabber&) = delete;
  CMediaGrabber& operator=(const CMediaGrabber&) = delete;

  // Keeps address, user and password, sets the model's download folder
  // and grabs the address; the model then holds the links and the source.
  HRESULT Grab(const std::string& address, const std::string& user, const std::string& password,
               const std::string& folder);
  // E_FAIL for an empty address (the links stay); an FTP site, else a page.
  HRESULT GrabAddress(const std::string& address, const std::string& user, const std::string& password);
  // The document the browser shows, used by the grab of its own address.
  void SetDocument(IHtmlDocument* document) { m_document = document; }

  HRESULT FtpGrab(const std::string& address, const std::string& user, const std::string& password);
  HRESULT ParsePage(std::string& address);
  // 1 with the page's text (lines joined by LF), else 0.
  int LoadPageText(const std::string& address, std::string* text) const;
  // Live document: A href, embed src, img src, AREA href, BGSOUND src.
  HRESULT HarvestDocument(IHtmlDocument& document, const std::string& address);
  // Page text: A href, embed src, img src.
  HRESULT HarvestText(IHtmlDocument& document, const std::string& address);
  int ResolveAndAddLink(const std::string& pageAddress, const std::string& value);
  // `folder`: an FTP file's folder below the walked one ("day1/").
  int AddLink(const std::string& name, const std::string& url, const std::string& host,
              const std::string& folder = {});

  // What the last grab left: the trimmed address, an MMS address without
  // its scheme, or an FTP site's host.
  const std::string& GetAddress() const { return m_address; }
  // Bounds every wait for a server (tests shorten it).
  void SetTimeout(int ms) { m_timeoutMs = ms; }
  // A flag that ends the grab early (a grab on a worker that its owner
  // stops); the links found so far stay.
  void SetStopFlag(const std::atomic<bool>* stop) { m_stop = stop; }

 private:
  struct Tag {
    const char* tag;
    const char* attribute;
  };
  HRESULT Harvest(IHtmlDocument& document, const std::string& address, const Tag* table, std::size_t count);
  // Walks `path` (ending in '/'); true when a file was found in it directly.
  bool FtpWalk(const std::string& host, std::string path, int depth);
  bool Full() const;

  CWebGrabber& m_model;
  std::string m_address;
  std::string m_user;
  std::string m_password;
  CComPtr<IHtmlDocument> m_document;
  std::unique_ptr<CFtpSite> m_ftp;
  std::set<std::string> m_walked;
  std::string m_ftpRoot;  // the folder the FTP walk started in
  const std::atomic<bool>* m_stop = nullptr;
  bool m_ftpError = false;
  int m_timeoutMs = 10000;
};
