/*
 * Chooses between a language module named in the registry and the built-in texts, and answers
 * lookups by id. Load must run before Lookup can use a module; each id the module has no text for
 * falls back separately. The language in use is shared through one atomic pointer.
 */
#include "libs/overlay/contract/overlay_language.h"

#include <dlfcn.h>

#include <atomic>
#include <optional>

#include "libs/overlay/contract/overlay_texts.h"
#include "platform/registry/registry.h"

namespace overlay {
namespace {

// Not owned: the object set here must outlive its use by readers.
std::atomic<const COverlayLanguage*> g_language{nullptr};

// A value that does not fit the 100-byte buffer reads as empty.
std::string ReadLimited(const char* name) {
  const std::optional<std::string> value = corvala::registry::ReadString(HKEY_LOCAL_MACHINE, kLanguageKey, name);
  // With the terminator counted, 99 characters pass and 100 read as empty.
  if (!value || value->size() + 1 > kLanguageValueMax) return {};
  return *value;
}

}  // namespace

bool COverlayLanguage::Load() {
  // Cleared first, so a failed reload returns to the built-in texts.
  lookup_ = nullptr;
  modulePath_.clear();
  const std::string language = ReadLimited("LANGUAGE_OVERLAY");
  const std::string path = ReadLimited("PATH");
  if (language.empty() || path.empty() || language == kBuiltInLanguage) return false;
  modulePath_ = path + "/" + language + ".so";
  // Kept loaded until the process ends: texts handed out point into it.
  void* module = dlopen(modulePath_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) return false;
  lookup_ = reinterpret_cast<LanguageLookup>(dlsym(module, kLanguageExport));
  return lookup_ != nullptr;
}

std::string COverlayLanguage::Lookup(int id) const {
  if (lookup_) {
    if (const char* text = lookup_(id)) return text;
  }
  return std::string(BuiltInText(id));
}

void SetOverlayLanguage(const COverlayLanguage* language) { g_language = language; }
const COverlayLanguage* OverlayLanguage() { return g_language; }

}  // namespace overlay
