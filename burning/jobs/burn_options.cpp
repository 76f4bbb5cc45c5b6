/*
 * Stores a non-empty work folder so that file names can be appended directly.
 */
#include "burning/jobs/burn_options.h"

void CBurnOptions::SetWorkFolder(const std::string& folder) {
  if (folder.empty()) throw CBurnOptionsError{static_cast<std::int32_t>(0x80070057)};
  m_workFolder = folder;
  if (folder.back() != '/' && folder.back() != '\\') m_workFolder += '/';
}
