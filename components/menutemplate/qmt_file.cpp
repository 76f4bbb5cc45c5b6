/*
 * Turns .qmt bytes into a QmtTemplate and back. ReadQmtFile loads the whole file and gives it to
 * ParseQmt, which walks it with a CReader; WriteQmtFile lets SerializeQmt build all bytes before
 * it opens the file. Parser and serializer list the fields in the same order and widths,
 * little-endian, so a change to one needs the same change in the other. Failures leave through
 * Fail, which sets the reason and returns false.
 */
#include "components/menutemplate/qmt_file.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

namespace {

// A cursor over the bytes. Every read goes through Bytes, which checks the length first, so m_pos
// never passes the end and Left cannot wrap below zero.
class CReader {
 public:
  explicit CReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
  std::size_t Left() const { return m_bytes.size() - m_pos; }
  // Gives a pointer into the caller's bytes, not a copy; it is valid only as long as they are. A
  // failed read leaves the position where it was.
  bool Bytes(std::size_t count, const std::uint8_t** out) {
    if (count > Left()) return false;
    *out = m_bytes.data() + m_pos;
    m_pos += count;
    return true;
  }
  bool U8(std::uint8_t& v) {
    const std::uint8_t* p = nullptr;
    if (!Bytes(1, &p)) return false;
    v = p[0];
    return true;
  }
  bool U16(std::uint16_t& v) {
    const std::uint8_t* p = nullptr;
    if (!Bytes(2, &p)) return false;
    // Low byte first: the bytes 34 12 give 0x1234.
    v = static_cast<std::uint16_t>(p[0] | (p[1] << 8));
    return true;
  }
  bool U32(std::uint32_t& v) {
    const std::uint8_t* p = nullptr;
    if (!Bytes(4, &p)) return false;
    v = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
        (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    return true;
  }
  bool I32(std::int32_t& v) {
    std::uint32_t u = 0;
    if (!U32(u)) return false;
    v = static_cast<std::int32_t>(u);
    return true;
  }
  bool Text(std::size_t length, std::string& out) {
    const std::uint8_t* p = nullptr;
    if (!Bytes(length, &p)) return false;
    // The length is given, so a NUL inside the text is kept.
    out.assign(reinterpret_cast<const char*>(p), length);
    return true;
  }

 private:
  std::span<const std::uint8_t> m_bytes;
  std::size_t m_pos = 0;
};

void PutU8(std::vector<std::uint8_t>& out, std::uint8_t v) { out.push_back(v); }
void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}
void PutI32(std::vector<std::uint8_t>& out, std::int32_t v) { PutU32(out, static_cast<std::uint32_t>(v)); }
void PutText(std::vector<std::uint8_t>& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
}

// The smallest object: name length, kind, shown flag, rectangle.
constexpr std::size_t kObjectHeaderBytes = 2 + 1 + 1 + 16;

bool Fail(std::string& error, const char* text) {
  error = text;
  return false;
}

}  // namespace

bool ParseQmt(std::span<const std::uint8_t> bytes, QmtTemplate& out, std::string& error) {
  out = QmtTemplate{};
  CReader reader(bytes);
  const std::uint8_t* magic = nullptr;
  if (!reader.Bytes(kQmtMagicBytes, &magic)) return Fail(error, "file shorter than its magic");
  char expected[kQmtMagicBytes] = {};
  // The text and its NUL take 24 of the 32 bytes; the other 8 must be zero in the file as well,
  // since all 32 are compared.
  std::memcpy(expected, kQmtMagic, sizeof(kQmtMagic));
  if (std::memcmp(magic, expected, kQmtMagicBytes) != 0) return Fail(error, "not a menu template file");
  std::uint32_t count = 0;
  if (!reader.U32(out.width) || !reader.U32(out.height) || !reader.U32(count)) {
    return Fail(error, "truncated header");
  }
  // Checked before the reserve, so that a false count cannot ask for a huge allocation. With 100
  // bytes left at most 5 objects of 20 bytes can follow.
  if (count > reader.Left() / kObjectHeaderBytes) return Fail(error, "object count larger than the file");
  out.objects.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    QmtObject object;
    std::uint16_t nameLength = 0;
    std::uint8_t shown = 0;
    if (!reader.U16(nameLength)) return Fail(error, "truncated object");
    if (nameLength > kQmtMaxNameBytes) return Fail(error, "object name longer than 127 bytes");
    // The reads run from left to right and stop at the first failure, so the order of this
    // condition is the order of the fields in the file.
    if (!reader.Text(nameLength, object.name) || !reader.U8(object.kind) || !reader.U8(shown) ||
        !reader.I32(object.x) || !reader.I32(object.y) || !reader.I32(object.width) || !reader.I32(object.height)) {
      return Fail(error, "truncated object");
    }
    object.shown = shown != 0;
    if (object.kind == kQmtPicture) {
      std::uint32_t length = 0;
      const std::uint8_t* png = nullptr;
      // Bytes compares the length with what is left before anything is copied.
      if (!reader.U32(length) || !reader.Bytes(length, &png)) return Fail(error, "picture longer than the file");
      object.png.assign(png, png + length);
    } else if (object.kind == kQmtText) {
      std::uint8_t fontLength = 0;
      std::uint16_t textLength = 0;
      std::int32_t color = 0;
      if (!reader.U8(fontLength)) return Fail(error, "truncated text object");
      if (fontLength > kQmtMaxFontNameBytes) return Fail(error, "font name longer than 31 bytes");
      if (!reader.Text(fontLength, object.fontName) || !reader.I32(object.fontSize) || !reader.I32(object.style) ||
          !reader.I32(color) || !reader.I32(object.alignment) || !reader.I32(object.anchorFlags) ||
          !reader.I32(object.anchorX) || !reader.I32(object.anchorY) || !reader.U16(textLength) ||
          !reader.Text(textLength, object.text)) {
        return Fail(error, "truncated text object");
      }
      object.color = static_cast<std::uint32_t>(color);
    } else {
      return Fail(error, "unknown object kind");
    }
    out.objects.push_back(std::move(object));
  }
  // The last object has to end exactly at the end of the file.
  if (reader.Left() != 0) return Fail(error, "bytes after the last object");
  error.clear();
  return true;
}

// On failure `out` may hold the part written so far; only a true result makes it a whole file.
bool SerializeQmt(const QmtTemplate& qmt, std::vector<std::uint8_t>& out, std::string& error) {
  out.clear();
  if (qmt.objects.size() > std::numeric_limits<std::uint32_t>::max()) return Fail(error, "too many objects");
  // The zeros filled in here are the padding behind the magic text that ParseQmt compares.
  out.resize(kQmtMagicBytes, 0);
  std::memcpy(out.data(), kQmtMagic, sizeof(kQmtMagic));
  PutU32(out, qmt.width);
  PutU32(out, qmt.height);
  PutU32(out, static_cast<std::uint32_t>(qmt.objects.size()));
  for (const QmtObject& object : qmt.objects) {
    // The limits are tested before each length is cast to its narrower field, so a length is never
    // cut.
    if (object.name.size() > kQmtMaxNameBytes) return Fail(error, "object name longer than 127 bytes");
    PutU16(out, static_cast<std::uint16_t>(object.name.size()));
    PutText(out, object.name);
    PutU8(out, object.kind);
    PutU8(out, object.shown ? 1 : 0);
    PutI32(out, object.x);
    PutI32(out, object.y);
    PutI32(out, object.width);
    PutI32(out, object.height);
    if (object.kind == kQmtPicture) {
      if (object.png.size() > std::numeric_limits<std::uint32_t>::max()) return Fail(error, "picture too large");
      PutU32(out, static_cast<std::uint32_t>(object.png.size()));
      out.insert(out.end(), object.png.begin(), object.png.end());
    } else if (object.kind == kQmtText) {
      if (object.fontName.size() > kQmtMaxFontNameBytes) return Fail(error, "font name longer than 31 bytes");
      if (object.text.size() > std::numeric_limits<std::uint16_t>::max()) return Fail(error, "text too long");
      PutU8(out, static_cast<std::uint8_t>(object.fontName.size()));
      PutText(out, object.fontName);
      PutI32(out, object.fontSize);
      PutI32(out, object.style);
      PutU32(out, object.color);
      PutI32(out, object.alignment);
      PutI32(out, object.anchorFlags);
      PutI32(out, object.anchorX);
      PutI32(out, object.anchorY);
      PutU16(out, static_cast<std::uint16_t>(object.text.size()));
      PutText(out, object.text);
    } else {
      return Fail(error, "unknown object kind");
    }
  }
  error.clear();
  return true;
}

bool ReadQmtFile(const std::string& path, QmtTemplate& out, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return Fail(error, "cannot open the file");
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[65536];
  bool failed = false;
  while (true) {
    const std::size_t got = std::fread(chunk, 1, sizeof(chunk), file);
    bytes.insert(bytes.end(), chunk, chunk + got);
    // A short read is either the end of the file or an error. ferror tells them apart and has to
    // be asked before fclose.
    if (got < sizeof(chunk)) {
      failed = std::ferror(file) != 0;
      break;
    }
  }
  std::fclose(file);
  if (failed) return Fail(error, "cannot read the file");
  return ParseQmt(bytes, out, error);
}

bool WriteQmtFile(const std::string& path, const QmtTemplate& qmt, std::string& error) {
  std::vector<std::uint8_t> bytes;
  // A template that cannot be serialized returns here, before an existing file at the path is
  // truncated.
  if (!SerializeQmt(qmt, bytes, error)) return false;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return Fail(error, "cannot create the file");
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what is still buffered, so the test after it also catches a write that fails
  // only then, as on a full disk.
  file.close();
  if (!file) return Fail(error, "cannot write the file");
  return true;
}
