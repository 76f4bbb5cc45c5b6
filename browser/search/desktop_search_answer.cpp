/*
 * Reads hit counts and file paths out of an XML answer held in memory. Both parsers load the
 * answer into their own document and start from the same "results" element, so they share no state
 * and can be called in either order. The count parser turns bad input into 0, whereas the path
 * parser tells an unreadable answer from one without hits.
 */
#include "browser/search/desktop_search_answer.h"

#include <cctype>
#include <pugixml.hpp>

namespace {

bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The casts keep bytes above 127 from reaching tolower as negative values, which would be
    // undefined.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

pugi::xml_node FirstResults(const pugi::xml_document& document) {
  // The search goes depth first and gives a null node when nothing matches. This name is compared
  // with regard to case, unlike "url".
  return document.find_node([](pugi::xml_node node) {
    return node.type() == pugi::node_element && std::string_view(node.name()) == "results";
  });
}

bool LoadAnswer(pugi::xml_document* document, std::string_view answer) {
  // An empty answer fails too, since pugixml reports a missing document element.
  return document->load_buffer(answer.data(), answer.size(), pugi::parse_default).status == pugi::status_ok;
}

}  // namespace

int ParseDesktopSearchCount(std::string_view answer) {
  pugi::xml_document document;
  if (!LoadAnswer(&document, answer)) return 0;
  const pugi::xml_node results = FirstResults(document);
  if (!results) return 0;
  const pugi::xml_attribute count = results.attribute("count");
  if (!count) return 0;
  // The view points into the document, which lives until the return. As an example, " +0012 " is
  // trimmed to "+0012", then "0012", then "12", and gives 12.
  std::string_view text = count.value();
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // A minus sign, a decimal point or a second "+" ends here as 0, and so does a lone "+".
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return 0;
  // Any number of digits: past kMaxHitsPerType it is cut, never parsed into
  // an overflowing integer.
  while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
  // With leading zeros gone, seven digits mean at least 1000000, which is above the limit. Six
  // digits are at most 999999, so stoi cannot overflow.
  if (text.size() > 6) return kMaxHitsPerType;
  const int value = std::stoi(std::string(text));
  return value > kMaxHitsPerType ? kMaxHitsPerType : value;
}

bool ParseDesktopSearchPaths(std::string_view answer, std::vector<std::string>* paths) {
  pugi::xml_document document;
  if (!LoadAnswer(&document, answer)) return false;
  const pugi::xml_node results = FirstResults(document);
  // A readable answer without results is a success that appends nothing.
  if (!results) return true;
  for (pugi::xml_node hit : results.children()) {
    for (pugi::xml_node child : hit.children()) {
      if (child.type() == pugi::node_element && SameNoCase(child.name(), "url")) {
        // A "url" element without text still adds an empty path.
        paths->push_back(child.text().get());
        break;
      }
    }
  }
  return true;
}

