/*
 * Parses page text with gumbo once, in the constructor, and answers attribute queries from a flat
 * list of the elements found. The list points into the parser's output, so both live in one Tree
 * that the destructor frees. A failed parse leaves the output null, and GetAttributeValues then
 * reports E_FAIL.
 */
#include "internet/grabber/html_page.h"

#include <gumbo.h>
#include <strings.h>

#include <vector>

// Owned by CHtmlPage. The element pointers are valid only until the output is destroyed.
struct CHtmlPage::Tree {
  GumboOutput* output = nullptr;
  std::vector<const GumboElement*> elements;  // document order
};

namespace {

// An element's tag name: the known name, else the name as the source wrote
// it (after '<', up to a blank, '/' or '>').
std::string_view TagName(const GumboElement& element) {
  // For an unknown tag gumbo keeps only a pointer into the source text, so that text must outlive
  // the document whenever tag names are looked up.
  if (element.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(element.tag);
  std::string_view original(element.original_tag.data ? element.original_tag.data : "", element.original_tag.length);
  if (!original.empty() && original[0] == '<') original.remove_prefix(1);
  const std::size_t end = original.find_first_of(" \t\r\n\f/>");
  return original.substr(0, end);
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  // Equal sizes are checked first, which lets strncasecmp read a.size() bytes from both views
  // without relying on a terminator.
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

CComPtr<IHtmlDocument> CHtmlPage::Parse(std::string_view text, std::string location) {
  return CComPtr<IHtmlDocument>(new CHtmlPage(text, std::move(location)));
}

CHtmlPage::CHtmlPage(std::string_view text, std::string location)
    : m_tree(new Tree), m_location(std::move(location)) {
  m_tree->output = gumbo_parse_with_options(&kGumboDefaultOptions, text.data(), text.size());
  if (!m_tree->output) return;
  // Walked once, depth first without recursion, into document order.
  std::vector<const GumboNode*> stack = {m_tree->output->root};
  while (!stack.empty()) {
    const GumboNode* node = stack.back();
    stack.pop_back();
    // Text and comment nodes are skipped: they hold no v.element, and reading that union member
    // for them would be wrong.
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) continue;
    m_tree->elements.push_back(&node->v.element);
    const GumboVector& children = node->v.element.children;
    // Children are pushed last to first, so the first child is popped next and the list comes out
    // in document order.
    for (unsigned i = children.length; i > 0; --i) stack.push_back(static_cast<const GumboNode*>(children.data[i - 1]));
  }
}

CHtmlPage::~CHtmlPage() {
  if (m_tree->output) gumbo_destroy_output(&kGumboDefaultOptions, m_tree->output);
  delete m_tree;
}

HRESULT CHtmlPage::GetAttributeValues(const std::string& tag, const std::string& attribute,
                                      std::vector<std::string>* values) {
  if (!values) return E_POINTER;
  // Cleared on every call, so a caller can use one vector for several queries without mixing their
  // results.
  values->clear();
  if (!m_tree->output) return E_FAIL;
  for (const GumboElement* element : m_tree->elements) {
    if (!EqualNoCase(TagName(*element), tag)) continue;
    for (unsigned i = 0; i < element->attributes.length; ++i) {
      const auto* attr = static_cast<const GumboAttribute*>(element->attributes.data[i]);
      if (EqualNoCase(attr->name, attribute)) {
        values->emplace_back(attr->value);
        // Adds at most one value per element.
        break;
      }
    }
  }
  return S_OK;
}

HRESULT CHtmlPage::GetLocation(std::string* address) {
  if (!address) return E_POINTER;
  *address = m_location;
  return S_OK;
}
