#include "internet/model/grabbed_link.h"

int CGrabbedLinkList::Add(CGrabbedLink link) {
  if (Contains(link.Url)) return 1;
  m_links.push_back(std::move(link));
  return 0;
}

int CGrabbedLinkList::Contains(const std::string& url) const {
  for (const CGrabbedLink& link : m_links) {
    if (link.Url == url) return 1;
  }
  return 0;
}

void CGrabbedLinkList::RemoveAt(int index) {
  if (index >= 0 && index < GetCount()) m_links.erase(m_links.begin() + index);
}
