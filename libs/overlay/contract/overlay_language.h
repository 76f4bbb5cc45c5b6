#pragma once
// The server's language: HKLM "Software\Brannock\Dunmere3" names a language
// module by LANGUAGE_OVERLAY in the folder PATH (each value at most 100
// bytes with its terminator; a longer or missing one reads as empty). When
// both are set and the language is not "OVERLAY_RCENU", the module
// "PATH/LANGUAGE_OVERLAY.so" is loaded and stays loaded; its one export
//   extern "C" const char* OverlayLanguageText(int id);
// gives a text by id (null: the built-in English one). Without it, or when
// it fails to load, the built-in texts are used.

#include <string>

namespace overlay {

constexpr const char* kLanguageKey = "Software\\Brannock\\Dunmere3";
constexpr const char* kBuiltInLanguage = "OVERLAY_RCENU";
constexpr const char* kLanguageExport = "OverlayLanguageText";
constexpr unsigned kLanguageValueMax = 100;  // bytes, terminator included

using LanguageLookup = const char* (*)(int id);

class COverlayLanguage {
 public:
  // Reads the registry and loads the module it names; true when one was loaded.
  bool Load();
  // The language module's path Load tried ("" when the built-in texts apply).
  const std::string& ModulePath() const { return modulePath_; }
  bool HasModule() const { return lookup_ != nullptr; }
  // The text of `id` in the language, or the built-in one.
  std::string Lookup(int id) const;

 private:
  std::string modulePath_;
  LanguageLookup lookup_ = nullptr;
};

// The language the server's formatted texts use (null: built-in English).
void SetOverlayLanguage(const COverlayLanguage* language);
const COverlayLanguage* OverlayLanguage();

}  // namespace overlay
