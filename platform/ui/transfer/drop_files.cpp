/*
 * Writes and reads the DROPFILES block. BuildDropFiles lays down the header and 8-bit paths;
 * ParseDropFiles checks the bounds and walks either an 8-bit or a wide list, and DragQueryFile
 * parses the whole block anew on each call.
 */
#include "platform/ui/transfer/drop_files.h"

#include <cstring>

#include "platform/win/text.h"

namespace {

void PutU32(std::vector<BYTE>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(value >> (8 * i)));
}

// The caller guarantees four bytes from at on.
std::uint32_t GetU32(const std::vector<BYTE>& in, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(in[at + static_cast<std::size_t>(i)]) << (8 * i);
  return value;
}

}  // namespace

std::vector<BYTE> BuildDropFiles(const std::vector<std::string>& paths, POINT point, BOOL nonClient) {
  std::vector<BYTE> block;
  PutU32(block, static_cast<std::uint32_t>(kDropFilesHeaderBytes));
  PutU32(block, static_cast<std::uint32_t>(point.x));
  PutU32(block, static_cast<std::uint32_t>(point.y));
  PutU32(block, nonClient ? 1u : 0u);
  PutU32(block, 0u);
  for (const std::string& path : paths) {
    // A path holds no NUL of its own: it would end the list there.
    const std::size_t length = std::strlen(path.c_str());
    // An empty path would read as the end of the list and hide those after it.
    if (length == 0) continue;
    block.insert(block.end(), path.begin(), path.begin() + static_cast<std::ptrdiff_t>(length));
    block.push_back(0);
  }
  block.push_back(0);
  // With no paths the block is 21 bytes here; a second NUL makes it 22.
  if (block.size() == kDropFilesHeaderBytes + 1) block.push_back(0);
  return block;
}

std::optional<std::vector<std::string>> ParseDropFiles(const std::vector<BYTE>& block, DROPFILES* header) {
  if (block.size() < kDropFilesHeaderBytes) return std::nullopt;
  DROPFILES head;
  head.pFiles = GetU32(block, 0);
  // The cast through int32_t keeps the sign: 0xFFFFFFFF becomes -1.
  head.pt.x = static_cast<LONG>(static_cast<std::int32_t>(GetU32(block, 4)));
  head.pt.y = static_cast<LONG>(static_cast<std::int32_t>(GetU32(block, 8)));
  head.fNC = GetU32(block, 12) != 0 ? TRUE : FALSE;
  head.fWide = GetU32(block, 16) != 0 ? TRUE : FALSE;
  // An offset beyond 20 is accepted and the bytes in between are skipped.
  if (head.pFiles < kDropFilesHeaderBytes || head.pFiles >= block.size()) return std::nullopt;
  std::vector<std::string> paths;
  std::size_t at = head.pFiles;
  if (!head.fWide) {
    for (;;) {
      if (at >= block.size()) return std::nullopt;
      std::size_t end = at;
      while (end < block.size() && block[end] != 0) ++end;
      // An unterminated path refuses the whole block, including the paths already read.
      if (end >= block.size()) return std::nullopt;
      if (end == at) break;
      paths.emplace_back(reinterpret_cast<const char*>(block.data() + at), end - at);
      // For "a", NUL, "b", NUL, NUL at offset 20, paths start at 20 and 22, and the empty one at
      // 24 ends the list.
      at = end + 1;
    }
  } else {
    for (;;) {
      // A wide unit takes two bytes, so one leftover byte counts as a missing terminator.
      if (at + 1 >= block.size()) return std::nullopt;
      std::u16string wide;
      std::size_t end = at;
      while (end + 1 < block.size()) {
        const char16_t unit = static_cast<char16_t>(block[end] | (block[end + 1] << 8));
        if (unit == 0) break;
        wide.push_back(unit);
        end += 2;
      }
      if (end + 1 >= block.size()) return std::nullopt;
      if (wide.empty()) break;
      paths.push_back(Utf16ToUtf8(wide));
      at = end + 2;
    }
  }
  // Written only on success; a refused block leaves the caller's header alone.
  if (header) *header = head;
  return paths;
}

UINT DragQueryFile(const std::vector<BYTE>& block, UINT index, std::string* path) {
  const auto paths = ParseDropFiles(block);
  if (!paths) return 0;
  if (index == 0xFFFFFFFFu) return static_cast<UINT>(paths->size());
  if (index >= paths->size()) return 0;
  if (path) *path = (*paths)[index];
  // The length is in bytes of UTF-8, without a NUL.
  return static_cast<UINT>((*paths)[index].size());
}
