#pragma once
// Small MPEG-1 system streams and MPEG-2 program streams built byte by byte
// for tests: pack headers and PES packets with a given stream id, payload
// and presentation time, in the order the test wants them.

#include <cstdint>
#include <vector>

namespace corvala::testing {

class SystemStreamBuilder {
 public:
  explicit SystemStreamBuilder(bool mpeg2) : m_mpeg2(mpeg2) {}

  SystemStreamBuilder& Pack() {
    Put({0x00, 0x00, 0x01, 0xBA});
    if (m_mpeg2) {
      Put({0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xF8});
    } else {
      Put({0x21, 0x00, 0x01, 0x00, 0x01, 0x80, 0x00, 0x01});
    }
    return *this;
  }

  // A PES packet; pts < 0 writes none.
  SystemStreamBuilder& Packet(std::uint8_t id, const std::vector<std::uint8_t>& payload, std::int64_t pts = -1) {
    std::vector<std::uint8_t> header;
    if (m_mpeg2) {
      header = {0x81, static_cast<std::uint8_t>(pts >= 0 ? 0x80 : 0x00), static_cast<std::uint8_t>(pts >= 0 ? 5 : 0)};
      if (pts >= 0) Stamp(header, 0x20, pts);
    } else if (pts >= 0) {
      Stamp(header, 0x20, pts);
    } else {
      header = {0x0F};
    }
    const std::size_t length = header.size() + payload.size();
    Put({0x00, 0x00, 0x01, id, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
    bytes.insert(bytes.end(), header.begin(), header.end());
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return *this;
  }

  SystemStreamBuilder& End() {
    Put({0x00, 0x00, 0x01, 0xB9});
    return *this;
  }

  std::vector<std::uint8_t> bytes;

 private:
  void Put(std::initializer_list<std::uint8_t> list) { bytes.insert(bytes.end(), list.begin(), list.end()); }
  static void Stamp(std::vector<std::uint8_t>& to, std::uint8_t prefix, std::int64_t pts) {
    to.push_back(static_cast<std::uint8_t>(prefix | ((pts >> 29) & 0x0E) | 1));
    to.push_back(static_cast<std::uint8_t>(pts >> 22));
    to.push_back(static_cast<std::uint8_t>(((pts >> 14) & 0xFE) | 1));
    to.push_back(static_cast<std::uint8_t>(pts >> 7));
    to.push_back(static_cast<std::uint8_t>(((pts << 1) & 0xFE) | 1));
  }
  bool m_mpeg2;
};

}  // namespace corvala::testing
