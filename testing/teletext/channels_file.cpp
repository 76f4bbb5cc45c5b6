/*
 * Builds the bytes of a channel table file in memory and, as a separate step, writes them to a
 * folder, so a caller can alter them in between. The buffer starts as filler, and the fields are
 * then laid over it at fixed offsets.
 */
#include "testing/teletext/channels_file.h"

#include <cstdio>
#include <cstring>

namespace {

// Stores the low byte first, so 0x01010123 becomes 23 01 01 01. The caller keeps all four bytes
// inside the vector.
void Put32(std::vector<BYTE>& bytes, std::size_t at, DWORD value) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<BYTE>(value >> (8 * i));
}
void Put16(std::vector<BYTE>& bytes, std::size_t at, WORD value) {
  bytes[at] = static_cast<BYTE>(value);
  bytes[at + 1] = static_cast<BYTE>(value >> 8);
}

}  // namespace

std::vector<BYTE> MakeChannelsDat(const SChannelsFile& file) {
  std::vector<BYTE> bytes(96 + 156 * file.entries.size(), file.filler);
  std::memcpy(bytes.data(), "VXN CHANNELS.DAT", 16);
  Put32(bytes, 20, file.version);
  Put32(bytes, 28, static_cast<DWORD>(bytes.size()));
  Put32(bytes, 32, file.shortLength);
  Put32(bytes, 36, file.longLength);
  // A count that is not negative is written as given, even if it disagrees with the records
  // present.
  Put32(bytes, 40, file.recordCount < 0 ? static_cast<DWORD>(file.entries.size()) : static_cast<DWORD>(file.recordCount));
  Put32(bytes, 44, file.date);
  std::memcpy(bytes.data() + 64, "HDR.CHAN", 8);
  // The read fields are set below; names are zero-padded in their fields.
  for (std::size_t i = 0; i < file.entries.size(); ++i) {
    const SChannelsEntry& entry = file.entries[i];
    // For i = 1 the record starts at 252, its cni at 256, the id at 264 and the names at 274 and
    // 284.
    const std::size_t at = 96 + 156 * i;
    for (std::size_t source = 0; source < 4; ++source) Put16(bytes, at + 4 + 2 * source, entry.cni[source]);
    Put16(bytes, at + 12, entry.channelId);
    for (std::size_t k = 0; k < 10; ++k) {
      // The padding is XORed too, so unused name bytes hold 0x6B and not the filler; 'A' (0x41)
      // becomes 0x2A.
      bytes[at + 22 + k] = static_cast<BYTE>((k < entry.shortName.size() ? entry.shortName[k] : 0) ^ 0x6B);
    }
    for (std::size_t k = 0; k < 18; ++k) {
      bytes[at + 32 + k] = static_cast<BYTE>((k < entry.longName.size() ? entry.longName[k] : 0) ^ 0x6B);
    }
  }
  return bytes;
}

bool WriteChannelsDat(const std::string& folder, const std::vector<BYTE>& bytes) {
  const std::string path = folder + (folder.empty() || folder.back() == '/' ? "" : "/") + "Channels.dat";
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  // fclose stands first so that it runs even after a short write; a failed flush also gives false.
  return std::fclose(out) == 0 && written;
}
