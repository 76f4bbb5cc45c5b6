/*
 * Answers with an LCID by looking a language id up in a fixed list and falling back to 0x0409 when
 * it is absent. The id comes from a replaceable function if one is set, otherwise from the system
 * call. Setter and query share that one function object without a lock.
 */
#include "burning/project/system_lcid.h"

#include <algorithm>
#include <iterator>

#include "platform/win/ui_language.h"

namespace {

// The program's languages.
constexpr std::uint32_t kLanguages[] = {
    0x0409, 0x0809, 0x0407, 0x040C, 0x0C0A, 0x0410, 0x0413, 0x0416, 0x0816,
    0x0419, 0x041D, 0x0411, 0x0412, 0x0404, 0x0804, 0x0C04, 0x1004,
};
static_assert(std::size(kLanguages) == 17);

// Being a function-local static, the object is constructed on first use, so even a setter run
// during static initialization finds it ready.
std::function<std::uint32_t()>& Source() {
  static std::function<std::uint32_t()> source;
  return source;
}

}  // namespace

std::uint32_t LcidOfLanguage(std::uint32_t languageId) {
  return std::find(std::begin(kLanguages), std::end(kLanguages), languageId) != std::end(kLanguages) ? languageId
                                                                                                       : 0x0409;
}

void SetSystemLanguageSource(std::function<std::uint32_t()> source) { Source() = std::move(source); }

std::uint32_t SystemDefaultLcid() {
  return LcidOfLanguage(Source() ? Source()() : static_cast<std::uint32_t>(GetSystemDefaultLangID()));
}
