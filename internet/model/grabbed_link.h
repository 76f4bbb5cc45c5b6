#pragma once
// The links a grab found, in the order found, each address once (compared
// byte for byte, through a set of the addresses, so a page of many links
// is listed in linear time). A link's Url is not changed once listed.

#include <string>
#include <unordered_set>
#include <vector>

struct CGrabbedLink {
  std::string Name;  // file name shown to the user
  std::string Url;   // address to download; for an FTP site the path on it
  std::string Host;  // FTP host of a link found by an FTP walk; else empty
  std::string Folder;  // FTP walk: the file's folder below the walked one ("day1/"); else empty
  int Marked = 0;    // 1 when marked for download
  int Id = 0;        // id of the queue entry last made from this link
};

class CGrabbedLinkList {
 public:
  // Appends unless the address is listed: 1 when it was, 0 when appended.
  int Add(CGrabbedLink link);
  int Contains(const std::string& url) const;
  int GetCount() const { return static_cast<int>(m_links.size()); }
  CGrabbedLink& GetAt(int index) { return m_links.at(static_cast<std::size_t>(index)); }
  const CGrabbedLink& GetAt(int index) const { return m_links.at(static_cast<std::size_t>(index)); }
  void RemoveAt(int index);
  void RemoveAll();

 private:
  std::vector<CGrabbedLink> m_links;
  std::unordered_set<std::string> m_urls;
};
