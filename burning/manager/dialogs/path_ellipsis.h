#pragma once
// CPathEllipsis: fits a long file path into a message or a status line by
// putting "..." between separators in its middle. The path's own separator
// is used: "/" for native paths, "\" for paths stored with backslashes.
// Lengths count bytes, and a cut never splits a UTF-8 sequence.
//
// Plain C++; any thread.

#include <cstddef>
#include <string>

class CPathEllipsis {
 public:
  explicit CPathEllipsis(std::string path);

  // The path in at most `limit` bytes where it can be shortened:
  // - a file name longer than limit - 7 is cut to its first limit - 10
  //   bytes with "..." after it, behind the root and "<sep>...<sep>" unless
  //   `nameOnly`;
  // - otherwise, a path longer than `limit` loses leading folders until the
  //   rest fits in limit - 7, and becomes root + "<sep>...<sep>" + the rest;
  //   when that drops fewer than 8 bytes the path is returned whole;
  // - a path that fits is returned whole.
  // The root is the first byte when it is the separator, else the first
  // two (a drive and its colon).
  std::string Shorten(std::size_t limit, bool nameOnly) const;

  const std::string& GetPath() const { return m_path; }
  const std::string& GetName() const { return m_name; }

 private:
  std::string m_path;
  std::string m_name;  // after the last separator; the whole path without one
  char m_separator;
};
