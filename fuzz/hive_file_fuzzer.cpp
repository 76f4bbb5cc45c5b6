// Hive files of the registry stand-in: the text parsed; a damaged text must
// give a null root and a reason. A text that parses is written again and the
// written text must parse to the same hive (what is read is never lost when
// the hive is saved).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/misc_fuzz_seeds.h"
#include "platform/registry/hive_file.h"

namespace {

using corvala::registry::FormatHive;
using corvala::registry::Key;
using corvala::registry::ParseHive;

void MakeSeeds(const std::function<void(const std::string&, const corvala::fuzz::SeedBytes&)>& add) {
  Key root;
  root.SetValue("", 1, {'r', 'o', 'o', 't', 0});
  auto software = std::make_unique<Key>("Software");
  software->SetValue("Count", 4, {0x2a, 0, 0, 0});
  software->SetValue("Big", 11, {1, 2, 3, 4, 5, 6, 7, 8});
  software->SetValue("Path", 2, {'%', 'H', 'O', 'M', 'E', '%', '\\', 'x', 0});
  software->SetValue("List", 7, {'a', 0, 'b', 0, 0});
  software->SetValue("Blob", 3, {0x00, 0xFF, 0x10});
  software->SetValue("Nothing", 0, {});
  software->SetValue("Odd=name[1]", 4, {1, 2});
  software->SetValue("Custom", 0x20000, {9, 8, 7});
  auto media = std::make_unique<Key>("Média [x]");
  media->SetValue("Name", 1, {0xc3, 0xa9, '\n', '%', 0x80, 0});
  media->subkeys.emplace(corvala::registry::FoldName("Deep"), std::make_unique<Key>("Deep"));
  software->subkeys.emplace(corvala::registry::FoldName(media->name), std::move(media));
  root.subkeys.emplace(corvala::registry::FoldName("Software"), std::move(software));
  add("hive.txt", corvala::fuzz::SeedFromText(FormatHive(root, 0x5f0c8a11d2e94b07)));
  add("empty.txt", corvala::fuzz::SeedFromText(FormatHive(Key(), 1)));
  add("hand.txt", corvala::fuzz::SeedFromText("CORVALA REGISTRY HIVE 1\nstamp 0000000000000002\n[]\n"
                                               "[A\\B\\C]\n@=dword:00000001\nx=hex(ffffffff):0102\n"
                                               "[A]\ny=qword:0123456789abcdef\nend\n"));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  corvala::fuzz::SeedEmptyCorpus(*argc, *argv, MakeSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  corvala::registry::PeekHiveStamp(text);
  const auto parsed = ParseHive(text);
  if (!parsed.root) {
    if (parsed.error.empty()) std::abort();  // a refusal names its reason
    return 0;
  }
  const std::string written = FormatHive(*parsed.root, parsed.stamp);
  const auto again = ParseHive(written);
  if (!again.root || again.stamp != parsed.stamp) std::abort();
  if (FormatHive(*again.root, again.stamp) != written) std::abort();
  const auto stamp = corvala::registry::PeekHiveStamp(written);
  if (!stamp || *stamp != parsed.stamp) std::abort();
  return 0;
}
