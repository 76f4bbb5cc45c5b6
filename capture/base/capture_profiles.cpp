/*
 * Loads the AVI and MPEG profiles of one folder into a single list and gives profile names their
 * short size texts. Positions in the list serve as profile ids, so they depend on the load order
 * of the kinds and on the manager's order within each.
 */
#include "capture/base/capture_profiles.h"

#include <filesystem>

#include "platform/win/module_path.h"

std::string ProfileDisplayName(const std::string& name) {
  if (name == "AVI") return "320X240";
  if (name == "DV-AVI") return "720X480";
  for (const char* prefix : {"DVD PAL ", "DVD NTSC "}) {
    const std::string start(prefix);
    if (name.compare(0, start.size(), start) != 0) continue;
    const std::string size = name.substr(start.size());
    for (const char* known : {"160X120", "176X144", "320X240", "352X288", "640X480"}) {
      // The whole rest of the name must match: "DVD PAL 352X288" gives "352X288", while "DVD PAL
      // 352X288 VCD" gives "".
      if (size == known) return size;
    }
  }
  return "";
}

CCaptureProfiles::CCaptureProfiles() { m_list.reserve(10); }

CCaptureProfiles::~CCaptureProfiles() {
  // The profiles go before the manager that made them.
  m_list.clear();
  m_manager.reset();
}

int CCaptureProfiles::Load() {
  return Load((std::filesystem::path(GetProgramFolder()) / "Profiles").string(), kCommonProfilesFolder);
}

int CCaptureProfiles::Load(const std::string& preferred, const std::string& fallback) {
  if (!m_manager) m_manager = std::make_unique<CProfileManager>();
  std::error_code ec;
  // Only the folder's existence decides. A preferred folder that exists but holds no profiles
  // makes Load answer 0 without trying the fallback.
  const std::string& folder = std::filesystem::is_directory(preferred, ec) ? preferred : fallback;
  int count = 0;
  if (FAILED(m_manager->LoadProfiles(folder, &count)) || count == 0) return 0;
  for (int kind : {kProfileKindAvi, kProfileKindMpeg}) {
    std::vector<std::shared_ptr<CCaptureProfile>> profiles;
    // When the MPEG kind is missing, the AVI profiles appended before it stay in the list although
    // the result is 0.
    if (FAILED(m_manager->GetProfiles(kind, &profiles)) || profiles.empty()) return 0;
    for (auto& profile : profiles) {
      if (profile) m_list.push_back(std::move(profile));
    }
  }
  return m_list.empty() ? 0 : 1;
}

const CCaptureProfile* CCaptureProfiles::GetAt(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return m_list[static_cast<std::size_t>(index)].get();
}
