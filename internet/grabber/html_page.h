#pragma once
// CHtmlPage: page text parsed into an IHtmlDocument by an HTML5 parser
// (gumbo), which reads any text, however damaged, into a tree.

#include <string>
#include <string_view>

#include "internet/grabber/html_document.h"
#include "platform/com/com_ptr.h"
#include "platform/com/local_object.h"

class CHtmlPage final : public CLocalComObject<CHtmlPage, IHtmlDocument> {
 public:
  // A document over `text`, loaded from `location`.
  static CComPtr<IHtmlDocument> Parse(std::string_view text, std::string location);

  HRESULT GetAttributeValues(const std::string& tag, const std::string& attribute,
                             std::vector<std::string>* values) override;
  HRESULT GetLocation(std::string* address) override;

 private:
  CHtmlPage(std::string_view text, std::string location);
  ~CHtmlPage();
  friend class CLocalComObject<CHtmlPage, IHtmlDocument>;

  struct Tree;
  Tree* m_tree;
  std::string m_location;
};
