#include "components/drosk/drosk_cd_writer.h"

#include <bit>
#include <cstring>
#include <vector>

#include "components/drosk/drosk_cd_reader.h"

bool CDroskCdxCDWriter::Open(const std::string& path, int kind, int bitRate, const RippedAudioTags& tags) {
  if (kind != kWav && kind != kWma && kind != kMp3) return false;
  m_writer = MakeAudioFileWriter(path, bitRate);
  if (m_writer == nullptr || !m_writer->Open(path, tags)) {
    m_writer.reset();
    return false;
  }
  return true;
}

bool CDroskCdxCDWriter::WriteBlock(const std::uint8_t* buffer, int count) {
  if (m_writer == nullptr || count < 0) return false;
  constexpr std::size_t kFrames = CDroskCdxCDReader::kRawSectorBytes / 4;
  // The samples are little-endian on the disc: gather the block's sectors
  // into host words and hand them over in one call.
  m_samples.resize(kFrames * 2 * static_cast<std::size_t>(count));
  std::int16_t* out = m_samples.data();
  for (int i = 0; i < count; ++i) {
    const std::uint8_t* sector = buffer + static_cast<std::size_t>(i) * CDroskCdxCDReader::kBlockSectorBytes;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(out, sector, CDroskCdxCDReader::kRawSectorBytes);
      out += kFrames * 2;
    } else {
      for (std::size_t s = 0; s < kFrames * 2; ++s) {
        *out++ = static_cast<std::int16_t>(sector[2 * s] | (sector[2 * s + 1] << 8));
      }
    }
  }
  return m_writer->Write(m_samples.data(), kFrames * static_cast<std::size_t>(count));
}

bool CDroskCdxCDWriter::Commit() {
  if (m_writer == nullptr) return false;
  const bool ok = m_writer->Finish();
  m_writer.reset();
  return ok;
}
