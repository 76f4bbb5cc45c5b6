/*
 * Assembles a query address within a fixed capacity, splits a browser command line into path and
 * program name, and opens an address through the shell launcher. These three jobs are independent
 * of one another.
 */
#include "capture/dvd/query_url.h"

#include "platform/shell/shell_launcher.h"

QueryUrlBuilder::QueryUrlBuilder(const std::string& base, unsigned flags) {
  if (static_cast<int>(base.size()) >= kCapacity) {
    // A base that does not fit would overrun the buffer: keep nothing.
    m_refused = true;
    return;
  }
  m_text = base;
  if ((flags & kQueryUrlOs) != 0) AddPair("OS", "Windows");
  if ((flags & kQueryUrlCpu) != 0) AddPair("CPU", "Pentium");
  if ((flags & kQueryUrlLanguage) != 0) AddPair("LANGUAGE", "English");
  if ((flags & kQueryUrlTimeZone) != 0) AddPair("TIMEZONE", "0");
}

int QueryUrlBuilder::AddPair(const std::string& name, const std::string& value) {
  if (m_refused) return -1;
  // Reserves two characters for each one of the value, plus the separator and '='. "OS" with
  // "Windows" needs 2 + 14 + 2 = 18, although 11 are appended. A pair that does not fit leaves the
  // text unchanged.
  const long long need = static_cast<long long>(m_text.size()) + static_cast<long long>(name.size()) +
               2LL * static_cast<long long>(value.size()) + 2;
  if (need >= kCapacity) return -1;
  // A base that already holds a '?' continues with '&'.
  m_text += m_text.find('?') == std::string::npos ? '?' : '&';
  m_text += name;
  m_text += '=';
  m_text += value;
  return 0;
}

BrowserCommand ParseBrowserCommand(const std::string& command) {
  BrowserCommand result;
  if (!command.empty() && command[0] == '"') {
    const std::size_t close = command.find('"', 1);
    // Without a closing quote, the rest of the command is the path.
    result.path = command.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  } else {
    const std::size_t lastSep = command.find_last_of("\\/");
    const std::size_t from = lastSep == std::string::npos ? 0 : lastSep;
    // Searching from the last separator keeps blanks in folder names: C:\My Apps\b.exe -x gives
    // C:\My Apps\b.exe.
    const std::size_t blank = command.find(' ', from);
    result.path = command.substr(0, blank);
  }
  const std::size_t sep = result.path.find_last_of("\\/");
  result.name = sep == std::string::npos ? result.path : result.path.substr(sep + 1);
  return result;
}

int LaunchDefaultBrowser(const std::string& address) {
  if (address.empty()) return -1;
  return GetShellLauncher().Open(address, "");
}
