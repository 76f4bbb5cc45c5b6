/*
 * Builds integers and UTF-16 text into a growing byte vector, converts text between UTF-8 and
 * UTF-16, and puts finished bytes on disk. Integers go in low byte first whatever the host's byte
 * order, because each byte is taken by a shift. A structure is appended field by field, fields
 * whose value becomes known later are patched, and the vector then goes to WriteWholeFile. The
 * text functions replace bad input instead of failing, while disk errors come back as false.
 */
#include "libs/discformats/pellorin/hmt_bytes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace pellorin {

void CHmtBytes::U16(std::uint16_t value) {
  m_bytes.push_back(static_cast<std::uint8_t>(value));
  m_bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

void CHmtBytes::U32(std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) m_bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

void CHmtBytes::U64(std::uint64_t value) {
  for (int shift = 0; shift < 64; shift += 8) m_bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

void CHmtBytes::Utf16Le(std::u16string_view text) {
  for (char16_t unit : text) U16(unit);
}

void CHmtBytes::Utf16Be(std::u16string_view text) {
  for (char16_t unit : text) {
    m_bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    m_bytes.push_back(static_cast<std::uint8_t>(unit));
  }
}

// The four bytes must have been appended before, for instance as U32(0): at() throws
// std::out_of_range past the end instead of growing the vector.
void CHmtBytes::PatchU32(std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) m_bytes.at(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

void CHmtBytes::PatchU16(std::size_t offset, std::uint16_t value) {
  m_bytes.at(offset) = static_cast<std::uint8_t>(value);
  m_bytes.at(offset + 1) = static_cast<std::uint8_t>(value >> 8);
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    char32_t cp = 0xFFFD;
    std::size_t length = 1;
    if (lead < 0x80) {
      cp = lead;
    } else {
      // Number of continuation bytes the lead byte promises. Stray continuation bytes, 0xC0, 0xC1
      // and 0xF5 upwards get 0 and so stay U+FFFD.
      const std::size_t extra = lead >= 0xC2 && lead < 0xE0 ? 1 : lead >= 0xE0 && lead < 0xF0 ? 2
                                : lead >= 0xF0 && lead < 0xF5                 ? 3
                                                                              : 0;
      if (extra > 0 && i + extra < text.size()) {
        // The mask keeps the lead's payload bits: 0x1F with one byte to follow, 0x0F with two,
        // 0x07 with three.
        char32_t value = lead & (0x3F >> extra);
        bool good = true;
        for (std::size_t k = 1; good && k <= extra; ++k) {
          const auto next = static_cast<unsigned char>(text[i + k]);
          good = (next & 0xC0) == 0x80;
          value = (value << 6) | (next & 0x3F);
        }
        // Smallest code point for each length, indexed by extra, to reject overlong forms: E0 80
        // 80 decodes to 0, which is below 0x800.
        static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (good && value >= kMin[extra] && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF)) {
          cp = value;
          length = extra + 1;
        }
      }
    }
    // U+1F600 becomes 0xF600 here, which splits into 0xD83D and 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    // After a bad sequence length is still 1, so the bytes behind the lead are decoded afresh; a
    // truncated E2 82 at the end gives two U+FFFD.
    i += length;
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    // The bound on i + 1 makes a high surrogate at the very end count as lone. A full pair uses up
    // two units, hence the extra step of i.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp < 0xE000) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

std::u16string CutUnits(std::u16string_view text, std::size_t maxUnits) {
  if (text.size() <= maxUnits) return std::u16string(text);
  std::size_t keep = maxUnits;
  // A high surrogate as the last kept unit would lose its partner.
  if (keep > 0 && text[keep - 1] >= 0xD800 && text[keep - 1] < 0xDC00) --keep;
  return std::u16string(text.substr(0, keep));
}

bool WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::size_t done = 0;
  bool good = true;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as failure too, otherwise the loop could spin without progress.
    if (n <= 0) {
      good = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // close can report a write error that write itself did not, so its result decides as well
  // whether the file stays.
  if (::close(fd) != 0) good = false;
  if (!good) ::unlink(path.c_str());
  return good;
}

std::string NativePath(const std::string& root, std::string_view discPath) {
  std::string out = root;
  // An empty disc path returns the root unchanged, and an empty root gets no separator, which
  // keeps the result relative.
  if (!discPath.empty() && !out.empty() && out.back() != '/') out.push_back('/');
  for (char c : discPath) out.push_back(c == '\\' ? '/' : c);
  return out;
}

}  // namespace pellorin
