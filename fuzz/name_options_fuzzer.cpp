// The option grammar of the object names in menu templates: the first input
// byte picks a key (and, from its top bits, the value limit), the rest is
// the object's name. An option found is one the upper-cased name holds;
// its values are cut at the limit on a character boundary, hold no comma
// or blank, and are pieces of the name; a slot number lies within 1-99 or
// is 0.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "libs/menurender/name_options.h"

namespace {

const char* const kNameOptionKeys[] = {"/HL", "/MINHL", "/NAME", "/NOTXT", "/SCENEHL", "/V",     "BTNTXT_", "BTN_",
                                       "BTN_VCD_", "FRAME_", "HLI_", "NUMBER_", "SCENE_",  "TEXT_", "/", ""};

bool NameOptionValueHolds(const std::string& value, const std::string& name, std::size_t limit) {
  if (value.size() > limit) return false;
  if (value.find(',') != std::string::npos || value.find(' ') != std::string::npos) return false;
  if (!value.empty() && name.find(value) == std::string::npos) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string key = kNameOptionKeys[data[0] & 0x0F];
  const std::size_t limits[] = {kOptionValueLimit, kTemplateNameLimit, 0, 1};
  const std::size_t limit = limits[(data[0] >> 4) & 3];
  const std::string name(reinterpret_cast<const char*>(data + 1), size - 1);

  const std::string upper = UpperName(name);
  if (upper.size() != name.size()) std::abort();
  const NameOption option = FindOption(name, key, limit);
  if (option.present != HasKey(name, key)) std::abort();
  if (!option.present && (!option.first.empty() || !option.second.empty())) std::abort();
  if (!NameOptionValueHolds(option.first, name, limit) || !NameOptionValueHolds(option.second, name, limit))
    std::abort();
  if (option.first.empty() && !option.second.empty() && name.find(',') == std::string::npos) std::abort();
  const int slot = SlotNumber(option);
  if (slot < 0 || slot > 99 || (slot != 0 && !option.present)) std::abort();

  const std::string cut = CutUtf8(name, limit);
  if (cut.size() > limit || name.compare(0, cut.size(), cut) != 0) std::abort();
  if (!cut.empty() && cut.size() < name.size() && (static_cast<unsigned char>(name[cut.size()]) & 0xC0) == 0x80) std::abort();
  return 0;
}
