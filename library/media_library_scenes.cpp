// The library object's video scenes: scene field texts and marks.

#include <cstdio>

#include "library/media_library.h"

namespace {

// Whole seconds, rounded up.
std::int64_t WholeSeconds(std::int32_t ms) {
  if (ms <= 0) return 0;
  return (static_cast<std::int64_t>(ms) + 999) / 1000;
}

}  // namespace

std::string CMediaLibrary::FormatSceneStart(std::int32_t startMs) {
  const std::int64_t seconds = WholeSeconds(startMs);
  char text[64];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  return text;
}

std::string CMediaLibrary::FormatSceneLength(std::int32_t lengthMs, int option) const {
  const std::int64_t seconds = WholeSeconds(lengthMs);
  const long long hours = seconds / 3600;
  const long long minutes = seconds / 60 % 60;
  const long long rest = seconds % 60;
  std::string text;
  if (option > 0) text = m_durationLabel + ":  ";
  char part[128];
  if (hours > 0) {
    std::snprintf(part, sizeof part, "%lld %s %lld %s", hours * 60 + minutes, m_minuteUnit.c_str(), rest,
                  m_secondUnit.c_str());
  } else {
    std::snprintf(part, sizeof part, "%lld %s", minutes * 60 + rest, m_secondUnit.c_str());
  }
  return text + part;
}

std::optional<std::string> CMediaLibrary::GetSceneFieldText(std::int32_t, int, int) const {
  return std::string();
}

bool CMediaLibrary::IsSceneMarked(std::int32_t) const {
  return false;
}

void CMediaLibrary::SetSceneMark(std::int32_t, std::int32_t) {}
