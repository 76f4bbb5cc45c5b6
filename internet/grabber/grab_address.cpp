/*
 * Decides what kind of address a text is and turns references found in pages into full http
 * addresses. ResolveLinkValue trims and filters a raw value, hands it to ResolveAddress, then
 * checks that the result names a file. ResolveAddress splits page and value into host and path,
 * picks the case by how the value begins, and cleans the path with RemoveDotSegments. An empty
 * string is the answer for "no usable address" throughout. The functions share no state, and those
 * returning a string_view point into their argument, which must outlive the result.
 */
#include "internet/grabber/grab_address.h"

#include <array>
#include <cctype>
#include <vector>

#include "internet/download/download_names.h"

namespace {

// The size test comes first because the subtraction is unsigned and would wrap for a text shorter
// than the suffix.
bool EndsNoCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && StartsWithNoCase(text.substr(text.size() - suffix.size()), suffix);
}

// The scheme of a reference ("http", "mailto" ...): letters, digits, '+',
// '-' and '.' after a letter, ended by ':'. Empty when there is none.
std::string_view SchemeOf(std::string_view value) {
  // The cast matters for bytes above 127: isalpha is undefined for a negative char.
  if (value.empty() || !std::isalpha(static_cast<unsigned char>(value[0]))) return {};
  for (std::size_t i = 1; i < value.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(value[i]);
    if (c == ':') return value.substr(0, i);
    // A '/' or '?' before any ':' ends the search, so "pics/a:b.jpg" has no scheme and stays a
    // relative reference.
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return {};
  }
  return {};
}

// Removes "." and ".." segments (RFC 3986, 5.2.4).
std::string RemoveDotSegments(std::string_view path) {
  std::vector<std::string_view> out;
  const bool absolute = !path.empty() && path[0] == '/';
  std::size_t pos = absolute ? 1 : 0;
  bool trailing = false;
  // The bound is <=, not <, so that a closing '/' yields one last empty segment. "/dir/" gives
  // "dir" and "", which join to "/dir/" again; with < the final slash would be lost.
  while (pos <= path.size()) {
    std::size_t slash = path.find('/', pos);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view segment = path.substr(pos, slash - pos);
    const bool last = slash == path.size();
    if (segment == ".") {
      trailing = true;
    } else if (segment == "..") {
      // A ".." with nothing left to remove is dropped, so a path cannot climb above its root:
      // "/dir/../../e.jpg" becomes "/e.jpg".
      if (!out.empty()) out.pop_back();
      trailing = true;
    } else {
      out.push_back(segment);
      trailing = false;
    }
    if (last) break;
    pos = slash + 1;
  }
  std::string result = absolute ? "/" : "";
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i) result += '/';
    result += out[i];
  }
  // A path whose last segment was "." or ".." names a folder and ends in '/': "/a/b/.." becomes
  // "/a/". The check on back() keeps a bare "/" from being doubled.
  if (trailing && (result.empty() || result.back() != '/')) result += '/';
  return result;
}

struct Parts {
  std::string authority;
  std::string path;
};

// "host/path?query" after the scheme's "//".
Parts SplitAuthority(std::string_view rest) {
  const std::size_t end = rest.find_first_of("/?");
  Parts parts;
  parts.authority = std::string(rest.substr(0, end));
  // The path keeps its leading '/' or '?'. "h?x=1" gives the path "?x=1", which is why callers
  // that need a real path also test for '/' in front.
  parts.path = end == std::string_view::npos ? std::string() : std::string(rest.substr(end));
  return parts;
}

}  // namespace

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

bool IsPageAddress(std::string_view text) {
  static constexpr std::array<std::string_view, 5> kPages = {".htm", ".asp", ".php", ".html", ".shtml"};
  for (std::string_view ending : kPages) {
    if (EndsNoCase(text, ending)) return true;
  }
  return false;
}

std::string_view NameExtension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(dot);
}

bool IsMediaExtension(std::string_view extension) { return !extension.empty() && !IsPageAddress(extension); }

std::string_view LastPathPart(std::string_view text) {
  const std::size_t slash = text.rfind('/');
  return slash == std::string_view::npos ? text : text.substr(slash + 1);
}

bool IsFtpAddress(std::string& address) {
  // The trimmed text stays in place when the answer is no, so GrabAddress passes ParsePage an
  // address without outer blanks.
  address = TrimSpace(address);
  if (StartsWithNoCase(address, "ftp:")) {
    address.erase(0, 4);
    for (int i = 0; i < 2; ++i) {
      if (!address.empty() && (address[0] == '/' || address[0] == '\\')) address.erase(0, 1);
    }
    return true;
  }
  // Here "ftp." is part of the host name, so nothing is removed.
  return StartsWithNoCase(address, "ftp.");
}

// Serves both links in pages and redirect targets. The page address is trimmed here, but the value
// is not: callers pass it ready to use.
std::string ResolveAddress(std::string_view pageAddress, std::string_view value) {
  if (value.empty()) return {};
  const std::string_view scheme = SchemeOf(value);
  if (!scheme.empty()) {
    // An absolute address: only http ones with a path after the host.
    if (!StartsWithNoCase(value, "http://")) return {};
    const Parts parts = SplitAuthority(value.substr(7));
    if (parts.authority.empty() || parts.path.empty() || parts.path[0] != '/') return {};
    return std::string(value.substr(0, 7)) + parts.authority + RemoveDotSegments(parts.path);
  }
  // The base: the page address, http when it names no scheme.
  const std::string baseText = TrimSpace(pageAddress);
  // A view into baseText, which therefore has to stay alive and unchanged while base is in use.
  std::string_view base = baseText;
  std::string prefix;  // scheme and "//" as the page address wrote them
  if (StartsWithNoCase(base, "http://")) {
    prefix = std::string(base.substr(0, 7));
    base.remove_prefix(7);
  } else if (!SchemeOf(base).empty()) {
    return {};  // a page of another scheme holds no http files
  }
  // Cut before the split, because SplitAuthority stops only at '/' or '?': "h#top" would otherwise
  // be taken as the host.
  const std::size_t baseHash = base.find('#');
  if (baseHash != std::string_view::npos) base = base.substr(0, baseHash);
  const Parts page = SplitAuthority(base);
  if (page.authority.empty()) return {};
  std::string pagePath = page.path;
  const std::size_t query = pagePath.find('?');
  // The query must go before the folder is sought. With "/dir/index.html?u=/x/y" the last '/'
  // would otherwise lie inside the query.
  if (query != std::string::npos) pagePath.erase(query);

  std::string authority = page.authority;
  std::string path;
  // Tested ahead of the single '/' case, which would also match "//other/f.jpg" and keep the
  // page's host.
  if (value.size() >= 2 && value[0] == '/' && value[1] == '/') {
    const Parts parts = SplitAuthority(value.substr(2));
    if (parts.authority.empty() || parts.path.empty() || parts.path[0] != '/') return {};
    authority = parts.authority;
    path = RemoveDotSegments(parts.path);
  } else if (value[0] == '/') {
    path = RemoveDotSegments(value);
  } else if (value[0] == '?') {
    // A value that is only a query replaces the page's query and keeps its file: "/dir/list.cgi"
    // with "?id=2" gives "/dir/list.cgi?id=2".
    path = (pagePath.empty() ? "/" : pagePath) + std::string(value);
  } else {
    // Merged with the page's folder: all of its path up to the last '/'.
    const std::size_t slash = pagePath.rfind('/');
    const std::string folder = slash == std::string::npos ? "/" : pagePath.substr(0, slash + 1);
    const std::size_t valueQuery = value.find('?');
    const std::string valuePath(value.substr(0, valueQuery));
    const std::string valueRest = valueQuery == std::string_view::npos ? std::string() : std::string(value.substr(valueQuery));
    // The value's query is set aside and put back afterwards, so dots and slashes in it survive.
    // For the page path "/dir/sub/index.html" and "../c.mpg", "/dir/sub/../c.mpg" becomes
    // "/dir/c.mpg".
    path = RemoveDotSegments(folder + valuePath) + valueRest;
  }
  return prefix + authority + path;
}

std::string ResolveLinkValue(std::string_view pageAddress, std::string_view rawValue) {
  std::string value = TrimSpace(rawValue);
  if (value.empty() || IsPageAddress(value)) return {};
  const std::size_t hash = value.find('#');
  if (hash != std::string::npos) value = TrimSpace(value.substr(0, hash));  // "a.jpg #top" is "a.jpg"
  const std::string resolved = ResolveAddress(pageAddress, value);
  // The file's path (before a query) must not end in '/', and its name is
  // the part after the address's last '/'.
  const std::size_t query = resolved.find('?');
  const std::string_view pathPart = std::string_view(resolved).substr(0, query);
  // Also the exit for a value that did not resolve, since its path part is empty.
  if (pathPart.empty() || pathPart.back() == '/') return {};
  if (LastPathPart(resolved).empty()) return {};
  return resolved;
}
