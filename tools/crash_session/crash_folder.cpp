/*
 * Gives the driver its absolute root folder, a private environment and an unopened library object
 * with its field hooks set. Children forked or programs started later inherit the variables.
 */
#include "tools/crash_session/crash_folder.h"

#include <cstdlib>
#include <filesystem>

#include "library/media_library.h"
#include "library/storage/default_fields.h"
#include "library/storage/tag_table.h"

namespace fs = std::filesystem;

CCrashFolder::CCrashFolder(std::string root) : m_root(std::move(root)) {
  while (m_root.size() > 1 && m_root.back() == '/') m_root.pop_back();
  // Normalising can bring a trailing slash back, as "x/." becomes "x/", so the root is trimmed
  // again before Library() and the others append "/lib" and the like.
  m_root = fs::absolute(m_root).lexically_normal().string();
  while (m_root.size() > 1 && m_root.back() == '/') m_root.pop_back();
}

void UseDriverEnvironment(const std::string& envRoot) {
  const std::pair<const char*, const char*> folders[] = {
      {"HOME", "home"}, {"XDG_DATA_HOME", "data"}, {"XDG_CONFIG_HOME", "config"}, {"XDG_RUNTIME_DIR", "run"}};
  for (const auto& [variable, name] : folders) {
    const fs::path folder = fs::path(envRoot) / name;
    std::error_code error;
    fs::create_directories(folder, error);
    // Owner-only access is what XDG_RUNTIME_DIR has to have; the other three folders get it too.
    fs::permissions(folder, fs::perms::owner_all, error);
    ::setenv(variable, folder.string().c_str(), 1);
  }
}

std::unique_ptr<CMediaLibrary> MakeCrashLibrary(const std::string& libraryFolder) {
  auto library = std::make_unique<CMediaLibrary>(libraryFolder);
  // Both hooks are set before the caller gets the library, so they are in place when it calls
  // Open().
  library->GetTagTable()->SetDefaultHook([](CTagTable& tags) { return CreateDefaultFields(tags); });
  library->GetTagTable()->SetNameProvider([](int id, std::string& text) { text = BuiltinFieldEnglishName(id); });
  library->SetLibraryName(kCrashLibraryName);
  return library;
}
