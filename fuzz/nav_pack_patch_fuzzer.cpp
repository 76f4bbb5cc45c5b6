// NAV packs through the copy's patching and the navigation packet search:
// the first 2,048 bytes are the pack, the rest pairs of 32-bit sectors for
// the domain's map. A pack that is refused must stay as it was; with an
// empty map a patched pack must stay as it was, but for its DSI block
// number, which takes the PCI's.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dvdformat/ifo/sector_domain.h"
#include "dvdformat/streams/nav_packets.h"
#include "dvdformat/streams/ps_fields.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::uint32_t Read32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> pack(2048, 0);
  std::memcpy(pack.data(), data, std::min<std::size_t>(size, 2048));
  const std::vector<std::uint8_t> original = pack;

  CSectorDomain identity;
  const bool accepted = identity.PatchNavPack(pack.data());
  std::vector<std::uint8_t> expected = original;
  if (accepted) std::memcpy(expected.data() + 1035, original.data() + 45, 4);
  Check(pack == expected);
  pack = original;

  CSectorDomain domain;
  for (std::size_t at = 2048; at + 8 <= size && domain.sectors.size() < 4096; at += 8) {
    domain.sectors.emplace(Read32(data + at), Read32(data + at + 4));
  }
  Check(domain.PatchNavPack(pack.data()) == accepted);
  if (!accepted) Check(pack == original);

  // The navigation packet search on the same bytes, whole and cut.
  for (std::size_t length : {std::size_t{2048}, std::min<std::size_t>(size, 2048), std::size_t{1100}}) {
    const std::uint8_t* pci = PsFindNavPacket(pack.data(), pack.data() + length, true);
    const std::uint8_t* dsi = PsFindNavPacket(pack.data(), pack.data() + length, false);
    Check(pci == nullptr || (pci >= pack.data() && pci + PsPesPacketSize(pci) <= pack.data() + length));
    Check(dsi == nullptr || (dsi >= pack.data() && dsi + PsPesPacketSize(dsi) <= pack.data() + length));
    std::uint8_t* sri = PsFindDsiSearchInfo(pack.data(), static_cast<int>(length));
    if (sri != nullptr) {
      Check(sri + 4 * kPsVobuSearchEntries <= pack.data() + length);
      std::uint32_t entries[kPsVobuSearchEntries];
      PsGetVobuSri(sri, entries, kPsVobuSearchEntries);
      PsPutVobuSri(sri, entries, kPsVobuSearchEntries);
    }
  }
  PsSetDsiScr(pack.data(), 0x123456789ull);
  return 0;
}
