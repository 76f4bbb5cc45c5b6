/*
 * Keeps links in the order added beside a set of their addresses; both change together, so an
 * address can be added again once its link is removed.
 */
#include "internet/model/grabbed_link.h"

int CGrabbedLinkList::Add(CGrabbedLink link) {
  if (!m_urls.insert(link.Url).second) return 1;
  m_links.push_back(std::move(link));
  return 0;
}

int CGrabbedLinkList::Contains(const std::string& url) const { return m_urls.count(url) ? 1 : 0; }

void CGrabbedLinkList::RemoveAt(int index) {
  if (index < 0 || index >= GetCount()) return;
  m_urls.erase(m_links[static_cast<std::size_t>(index)].Url);
  m_links.erase(m_links.begin() + index);
}

void CGrabbedLinkList::RemoveAll() {
  m_links.clear();
  m_urls.clear();
}
