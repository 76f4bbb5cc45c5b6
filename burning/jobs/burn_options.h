#pragma once
// CBurnOptions: the settings of the next write that are not part of the
// project: the work folder, the write flags and the write speed.

#include <cstdint>
#include <string>

class CBurnOptions {
 public:
  CBurnOptions() = default;
  virtual ~CBurnOptions() = default;

  // Keeps the folder with a "/" appended unless it ends in "/" or "\";
  // an empty folder throws E_INVALIDARG (as a CHResultError).
  void SetWorkFolder(const std::string& folder);
  const std::string& GetWorkFolder() const { return m_workFolder; }
  void SetWriteFlags(std::uint32_t flags) { m_writeFlags = flags; }
  std::uint32_t GetWriteFlags() const { return m_writeFlags; }
  void SetWriteSpeed(std::uint32_t speed) { m_speed = speed; }
  std::uint32_t GetWriteSpeed() const { return m_speed; }

 private:
  std::string m_workFolder;
  std::uint32_t m_writeFlags = 0;
  std::uint32_t m_speed = 0;
};

// The error SetWorkFolder throws.
struct CBurnOptionsError {
  std::int32_t hr;
};
