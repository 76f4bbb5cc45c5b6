#pragma once
// Two small utilities kept with the DVD playback code: QueryUrlBuilder
// appends fixed name=value pairs (operating system, processor, language,
// time zone) to the query part of a web address, and LaunchDefaultBrowser
// opens an address with the desktop's browser. The address is whatever the
// caller gives; none is built in.

#include <string>

// Flag bits of the pairs QueryUrlBuilder appends, in this order.
inline constexpr unsigned kQueryUrlOs = 1;        // OS=Windows
inline constexpr unsigned kQueryUrlCpu = 2;       // CPU=Pentium
inline constexpr unsigned kQueryUrlLanguage = 4;  // LANGUAGE=English
inline constexpr unsigned kQueryUrlTimeZone = 8;  // TIMEZONE=0

class QueryUrlBuilder {
 public:
  // The buffer's size; the text always leaves room for its terminator.
  static constexpr int kCapacity = 1024;

  // Copies the base address (at most kCapacity - 1 characters: a longer one
  // is refused and the builder stays empty, refusing every pair), then
  // appends the pairs chosen by `flags`.
  QueryUrlBuilder(const std::string& base, unsigned flags);

  // Appends "?name=value" (or "&name=value" once the text holds a "?").
  // 0 when appended; -1, the text unchanged, when length + name + twice the
  // value + 2 reaches the capacity (room is kept for an escaped value), or
  // when the base was refused.
  int AddPair(const std::string& name, const std::string& value);

  const std::string& Text() const { return m_text; }
  int Length() const { return static_cast<int>(m_text.size()); }
  bool BaseRefused() const { return m_refused; }

 private:
  std::string m_text;
  bool m_refused = false;
};

// The program a registered browser command starts: a command that starts
// with a double quote names the text up to the next double quote; any other
// is cut at the first blank after its last backslash (or slash). `name` is
// the part after the last separator (the whole path when it has none).
struct BrowserCommand {
  std::string path;
  std::string name;
};
BrowserCommand ParseBrowserCommand(const std::string& command);

// Opens the address with the desktop's browser through the program's shell
// launcher; the launcher's result (above 32 on success), -1 for an empty
// address.
int LaunchDefaultBrowser(const std::string& address);
