/*
 * Parses the contents, playlist, menu and text files of a HighMAT disc from a byte vector into
 * plain structs. Each reader puts one CCursor over the bytes, checks magic, version and stored
 * file size, then walks the tables and compares each stored link with the place the cursor has
 * really reached. The cursor keeps the first error, and later reads give zero, so a reader may
 * take several fields in a row and test Good() before it relies on them. The readers share no
 * state, but they append to their output struct, so each call needs a fresh one.
 */
#include "libs/discformats/pellorin/tests/hmt_reader.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace pellorin::readback {
namespace {

// Holds references only, so the bytes and the error string must outlive it. m_pos never exceeds
// the size of the bytes, since Seek refuses more and the reads ask Has first.
class CCursor {
 public:
  CCursor(const std::vector<std::uint8_t>& bytes, std::string& error) : m_bytes(bytes), m_error(error) {}

  // Keeps the first reason and its position; later failures, which often only follow from the
  // first, do not overwrite it. It returns false so that callers can fail and return in one
  // statement.
  bool Fail(const std::string& why) {
    if (m_good) m_error = why + " at " + std::to_string(m_pos);
    m_good = false;
    return false;
  }
  bool Good() const { return m_good; }
  std::size_t Pos() const { return m_pos; }
  bool Seek(std::size_t pos) {
    if (pos > m_bytes.size()) return Fail("offset past the end");
    m_pos = pos;
    return true;
  }
  // Subtracting from the size instead of adding to m_pos keeps a huge count from wrapping around.
  // After a failure it is false whatever the count.
  bool Has(std::size_t count) { return m_good && (m_bytes.size() - m_pos >= count || Fail("short")); }
  std::uint8_t U8() { return Has(1) ? m_bytes[m_pos++] : 0; }
  // Low byte first: the bytes 34 12 give 0x1234.
  std::uint16_t U16() {
    if (!Has(2)) return 0;
    const std::uint16_t v = static_cast<std::uint16_t>(m_bytes[m_pos] | m_bytes[m_pos + 1] << 8);
    m_pos += 2;
    return v;
  }
  std::uint32_t U32() {
    // The low half is read in its own statement because the operands of | have no fixed order of
    // evaluation.
    const std::uint32_t low = U16();
    return low | static_cast<std::uint32_t>(U16()) << 16;
  }
  void Skip(std::size_t count) {
    if (Has(count)) m_pos += count;
  }
  // The text is followed by a 16-bit version, which must be 100. On a file too short for the text
  // the reason stays "short", as that failure came first.
  bool Magic(const char* text) {
    const std::size_t n = std::strlen(text);
    if (!Has(n) || std::memcmp(m_bytes.data() + m_pos, text, n) != 0) return Fail("bad magic");
    m_pos += n;
    return U16() == 100 || Fail("bad version");
  }
  // byte count, UTF-16 units (big- or little-endian), two zero bytes.
  std::u16string Record(bool bigEndian) {
    const std::uint16_t count = U16();
    // No return is needed here: the failure makes the Has below false, and the text comes back
    // empty.
    if (count % 2 != 0) Fail("odd text length");
    std::u16string text;
    // The two extra bytes are the terminator. A count of 4 needs 6 more bytes and gives two UTF-16
    // units.
    if (!Has(static_cast<std::size_t>(count) + 2)) return text;
    for (std::size_t i = 0; i < count; i += 2) {
      const std::uint8_t a = m_bytes[m_pos + i];
      const std::uint8_t b = m_bytes[m_pos + i + 1];
      text.push_back(static_cast<char16_t>(bigEndian ? (a << 8 | b) : (b << 8 | a)));
    }
    m_pos += count;
    if (U16() != 0) Fail("missing terminator");
    return text;
  }
  // Reads a string stored elsewhere and puts the cursor back, so a walk through a table goes on at
  // its next field. An offset past the end fails the cursor and gives an empty text.
  std::u16string RecordAt(std::uint32_t offset, bool bigEndian) {
    const std::size_t keep = m_pos;
    std::u16string text;
    if (Seek(offset)) text = Record(bigEndian);
    m_pos = keep;
    return text;
  }

 private:
  const std::vector<std::uint8_t>& m_bytes;
  std::string& m_error;
  std::size_t m_pos = 0;
  bool m_good = true;
};

// Bytes in one table entry, indexed like SContents::kinds.
constexpr std::uint16_t kEntrySizes[4] = {32, 8, 16, 44};

}  // namespace

// A file that cannot be opened gives an empty vector, which the readers then refuse as short.
std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool ReadContents(const std::vector<std::uint8_t>& bytes, SContents& out, std::string& error) {
  CCursor c(bytes, error);
  if (!c.Magic("INFO_HMT")) return false;
  c.Skip(8);
  if (c.U32() != bytes.size()) return c.Fail("size field");
  const std::uint32_t folderCount = c.U32();
  const std::uint32_t folderTable = c.U32();
  out.playlistCount = c.U32();
  if (c.U16() != 6) return c.Fail("playlist entry size");
  const std::uint32_t playlistTable = c.U32();
  std::uint32_t counts[4];
  for (int k = 0; k < 4; ++k) {
    counts[k] = c.U32();
    if (c.U16() != kEntrySizes[k]) return c.Fail("entry size");
    out.tableOffsets[k] = c.U32();
    // Count and offset must be zero together: no entries with an offset of 2048 is refused, and so
    // is 3 entries at offset 0.
    if ((counts[k] == 0) != (out.tableOffsets[k] == 0)) return c.Fail("table offset without entries");
  }
  const std::uint16_t languages = c.U16();
  for (std::uint16_t i = 0; i < languages && c.Good(); ++i) {
    // Read before the call below, because function arguments have no fixed order of evaluation.
    const std::uint32_t folder = c.U32();
    out.languages.emplace_back(folder, c.U32());
  }
  if (!c.Good()) return false;
  if (folderTable != c.Pos()) return c.Fail("folder table offset");
  // A folder entry takes 8 bytes, its parent's number and its name's offset, so a larger count
  // cannot be true and is refused before the loop.
  if (folderCount == 0 || folderCount > bytes.size() / 8) return c.Fail("folder count");
  for (std::uint32_t i = 0; i < folderCount && c.Good(); ++i) {
    SNamed folder;
    folder.number = c.U32();
    const std::uint32_t nameAt = c.U32();
    folder.name = c.RecordAt(nameAt, true);
    out.folders.push_back(std::move(folder));
  }
  if (!c.Good() || !c.Seek(playlistTable)) return false;
  if (out.playlistCount > bytes.size() / 6) return c.Fail("playlist count");
  for (std::uint32_t i = 0; i < out.playlistCount && c.Good(); ++i) {
    const std::uint32_t folder = c.U32();
    const std::uint8_t type = c.U8();
    // The entry is still appended, but the failed cursor ends the loop and makes the result false.
    if (c.U8() != 0) c.Fail("playlist pad");
    out.playlists.emplace_back(folder, type);
  }
  for (int k = 0; k < 4 && c.Good(); ++k) {
    if (counts[k] == 0) continue;
    if (out.tableOffsets[k] % 2048 != 0) return c.Fail("table not on a sector");
    if (counts[k] > bytes.size() / kEntrySizes[k]) return c.Fail("file count");
    // Has covers the whole table, so the iterators that copy an entry below stay inside the bytes.
    if (!c.Seek(out.tableOffsets[k]) || !c.Has(static_cast<std::size_t>(counts[k]) * kEntrySizes[k])) return false;
    for (std::uint32_t i = 0; i < counts[k] && c.Good(); ++i) {
      SNamed file;
      file.entry.assign(bytes.begin() + static_cast<std::ptrdiff_t>(c.Pos()),
                        bytes.begin() + static_cast<std::ptrdiff_t>(c.Pos() + kEntrySizes[k]));
      // The entry's first four bytes lead to a record holding the file's folder number and then
      // its name. The cursor goes past the entry first, so that keep is the start of the next one.
      const std::uint32_t nameAt = c.U32();
      c.Skip(kEntrySizes[k] - 4);
      const std::size_t keep = c.Pos();
      if (!c.Seek(nameAt)) break;
      file.number = c.U32();
      file.name = c.Record(true);
      c.Seek(keep);
      // Folder numbers count from 1 in table order, so 0 names no folder. A folder's own parent
      // may be 0, which is why the loop further down tests only the upper bound.
      if (file.number == 0 || file.number > folderCount) c.Fail("file in no folder");
      out.kinds[k].push_back(std::move(file));
    }
  }
  for (const SNamed& folder : out.folders) {
    if (folder.number > folderCount) return c.Fail("parent past the folders");
  }
  for (const auto& [folder, lcid] : out.languages) {
    if (folder == 0 || folder > folderCount) return c.Fail("language folder");
  }
  return c.Good();
}

bool ReadPlaylist(const std::vector<std::uint8_t>& bytes, SPlaylist& out, std::string& error) {
  CCursor c(bytes, error);
  if (!c.Magic("PLISTHMT")) return false;
  if (c.U32() != bytes.size()) return c.Fail("size field");
  out.flags = c.U8();
  out.count = c.U8();
  c.Skip(4);
  const std::uint32_t groups = c.U32();
  c.Skip(2);
  std::uint32_t previous = 0;
  // The header's length: 8 magic, 2 version, 4 size, 2 single bytes, 4 skipped, 4 group count and
  // 2 skipped make 26.
  std::size_t at = 26;
  for (std::uint32_t g = 0; g < groups && c.Good(); ++g) {
    if (!c.Seek(at)) return false;
    SGroup group;
    group.offset = static_cast<std::uint32_t>(at);
    const std::uint32_t next = c.U32();
    if (c.U32() != previous) return c.Fail("previous link");
    group.number = c.U32();
    group.kind = c.U8();
    c.Skip(1);
    // Reads a count and then entries of width bytes, keeping the file number that starts each one.
    // Callers may ignore the result, since the Good() test after the branches catches a failure.
    const auto list = [&c, &bytes](std::vector<std::uint32_t>& to, std::size_t width) {
      const std::uint32_t n = c.U32();
      if (n > bytes.size() / width) return c.Fail("count");
      for (std::uint32_t i = 0; i < n && c.Good(); ++i) {
        to.push_back(c.U32());
        c.Skip(width - 4);
      }
      return c.Good();
    };
    if (group.kind == 0) {
      list(group.audio, 4);
    } else if (group.kind == 1) {
      list(group.videos, 28);
    } else if (group.kind == 2) {
      const std::uint32_t n = c.U32();
      c.Skip(4);
      if (n > bytes.size() / 10) return c.Fail("count");
      for (std::uint32_t i = 0; i < n && c.Good(); ++i) {
        group.pictures.push_back(c.U32());
        c.Skip(6);
      }
    } else if (group.kind == 3) {
      const std::uint32_t audioAt = c.U32();
      group.sizeWord = c.U16();
      const std::uint32_t n = c.U32();
      c.Skip(4);
      if (n > bytes.size() / 10) return c.Fail("count");
      for (std::uint32_t i = 0; i < n && c.Good(); ++i) {
        group.pictures.push_back(c.U32());
        c.Skip(6);
      }
      // The audio list must begin right where the picture entries end.
      if (c.Good() && audioAt != c.Pos()) return c.Fail("audio list offset");
      list(group.audio, 4);
    } else {
      return c.Fail("group kind");
    }
    if (!c.Good()) return false;
    // Groups lie end to end and are linked both ways. An audio group with one file takes 22 bytes,
    // so the one at 26 has next 48, and the group at 48 has previous 26. The last group's next is
    // 0.
    const bool last = g + 1 == groups;
    if (last ? next != 0 : next != c.Pos()) return c.Fail("next link");
    if (last && c.Pos() != bytes.size()) return c.Fail("bytes after the last group");
    previous = group.offset;
    at = c.Pos();
    out.groups.push_back(std::move(group));
  }
  if (groups == 0 && bytes.size() != 26) return c.Fail("bytes without a group");
  return c.Good();
}

bool ReadMenu(const std::vector<std::uint8_t>& bytes, SMenu& out, std::string& error) {
  CCursor c(bytes, error);
  if (!c.Magic("MENU_HMT")) return false;
  if (c.U32() != bytes.size()) return c.Fail("size field");
  out.lcid = c.U32();
  const std::uint16_t headerSize = c.U16();
  out.title = c.Record(false);
  if (!c.Good()) return false;
  // Zero is accepted too; otherwise it is the position after the title. Before the title come 20
  // bytes, and "Menu" takes 2 + 8 + 2, which gives 32.
  if (headerSize != 0 && headerSize != c.Pos()) return c.Fail("header size");
  std::vector<std::uint32_t> links;  // submenu entries' block offsets in writing order
  std::vector<std::size_t> linkOwner;
  while (c.Good() && c.Pos() < bytes.size()) {
    SMenuBlock block;
    block.offset = static_cast<std::uint32_t>(c.Pos());
    const std::uint32_t size = c.U32();
    block.parentOffset = c.U32();
    block.background = c.U32();
    if (c.U32() != 0) return c.Fail("second picture");
    block.backColor = c.U32();
    block.textColor = c.U32();
    const std::uint16_t entries = c.U16();
    block.subtitle = c.Record(false);
    for (std::uint16_t i = 0; i < entries && c.Good(); ++i) {
      SMenuEntry entry;
      entry.kind = c.U8();
      c.Skip(1);
      entry.normalImage = c.U32();
      entry.selectedImage = c.U32();
      if (entry.kind == 2) {
        entry.fileId = c.U32();
        c.Skip(8);
      } else if (entry.kind == 1) {
        entry.blockOffset = c.U32();
        links.push_back(entry.blockOffset);
        // The current block is appended only after its entries, so the size is its own index.
        linkOwner.push_back(out.blocks.size());
      } else {
        return c.Fail("entry kind");
      }
      entry.name = c.Record(false);
      block.entries.push_back(std::move(entry));
    }
    if (c.Good() && size != c.Pos() - block.offset) return c.Fail("block size");
    out.blocks.push_back(std::move(block));
  }
  if (!c.Good()) return false;
  // One block more than links, the extra one being the top menu. This also refuses a menu without
  // blocks and keeps the indexes below in range.
  if (links.size() + 1 != out.blocks.size()) return c.Fail("submenu entries and blocks differ");
  if (out.blocks[0].parentOffset != 0) return c.Fail("top parent");
  for (std::size_t n = 0; n < links.size(); ++n) {
    // Blocks come level by level. If the top menu opens A and B, and A opens C, the links are A,
    // B, C and the blocks are top, A, B, C.
    if (links[n] != out.blocks[n + 1].offset) return c.Fail("submenu link not first in first out");
    if (out.blocks[n + 1].parentOffset != out.blocks[linkOwner[n]].offset) return c.Fail("parent offset");
  }
  return true;
}

bool ReadText(const std::vector<std::uint8_t>& bytes, SText& out, std::string& error) {
  CCursor c(bytes, error);
  if (!c.Magic("TEXT_HMT")) return false;
  if (c.U32() != bytes.size()) return c.Fail("size field");
  const std::uint32_t total = c.U32();
  out.groupCount = c.U32();
  const std::uint32_t files = c.U32();
  const std::uint32_t tableA = c.U32();
  const std::uint32_t tableB = c.U32();
  const std::uint32_t tableC = c.U32();
  out.lcid = c.U32();
  out.discName = c.Record(false);
  if (!c.Good()) return false;
  // Keeps total - files below from wrapping.
  if (files > total) return c.Fail("more files than entries");
  if (total > bytes.size() / 28 || out.groupCount > bytes.size() / 8) return c.Fail("count");
  if (tableA != c.Pos() || tableB != tableA + 28 * total || tableC != tableB + 8 * out.groupCount)
    return c.Fail("table offsets");
  const std::uint32_t playlists = total - files;
  // Where the next table C record must start. The records differ in length, 18 bytes with two
  // items and 24 with three, so each file's link is compared with this running position.
  std::size_t recordC = tableC;
  for (std::uint32_t i = 0; i < total && c.Good(); ++i) {
    c.Seek(tableA + 28 * static_cast<std::size_t>(i));
    SText::SEntry entry;
    entry.number = c.U32();
    std::uint32_t fields[6];
    for (std::uint32_t& field : fields) field = c.U32();
    // Playlists fill the front of table A, numbered from 1 without gaps, and use only the first
    // field. The files after them have five texts and a link into table C.
    if (i < playlists) {
      if (entry.number != i + 1) return c.Fail("playlist number");
      entry.texts.push_back(c.RecordAt(fields[0], false));
      for (int f = 1; f < 6; ++f)
        if (fields[f] != 0) return c.Fail("playlist field");
    } else {
      for (int f = 0; f < 5; ++f) entry.texts.push_back(c.RecordAt(fields[f], false));
      if (fields[5] != recordC) return c.Fail("table C link");
      c.Seek(recordC);
      if (c.U32() != entry.number) return c.Fail("table C number");
      const std::uint8_t items = c.U8();
      c.Skip(1);
      if (items != 2 && items != 3) return c.Fail("table C items");
      for (std::uint16_t id = 1; id <= items && c.Good(); ++id) {
        if (c.U16() != id) return c.Fail("table C item id");
        entry.texts.push_back(c.RecordAt(c.U32(), false));
      }
      recordC = c.Pos();
    }
    out.entries.push_back(std::move(entry));
  }
  for (std::uint32_t g = 0; g < out.groupCount && c.Good(); ++g) {
    // Seeks each time from the table start, as group entries have a fixed 8 bytes.
    c.Seek(tableB + 8 * static_cast<std::size_t>(g));
    if (c.U32() != g + 1) return c.Fail("group number");
    out.groupNames.push_back(c.RecordAt(c.U32(), false));
  }
  return c.Good();
}

}  // namespace pellorin::readback
