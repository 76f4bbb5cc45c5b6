#pragma once
// CScopedEnv: sets or clears an environment variable for the life of the
// object, then puts back what was there before (or clears it again).

#include <cstdlib>
#include <optional>
#include <string>

namespace corvala::testing {

class CScopedEnv {
 public:
  // A null value clears the variable.
  CScopedEnv(const char* name, const char* value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_saved = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  CScopedEnv(const char* name, const std::string& value) : CScopedEnv(name, value.c_str()) {}
  ~CScopedEnv() {
    if (m_saved) {
      setenv(m_name, m_saved->c_str(), 1);
    } else {
      unsetenv(m_name);
    }
  }
  CScopedEnv(const CScopedEnv&) = delete;
  CScopedEnv& operator=(const CScopedEnv&) = delete;

 private:
  const char* m_name;
  std::optional<std::string> m_saved;
};

}  // namespace corvala::testing
