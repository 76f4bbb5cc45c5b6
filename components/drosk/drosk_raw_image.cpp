#include "components/drosk/drosk_raw_image.h"

#include <filesystem>

CDroskCdxRawImage::~CDroskCdxRawImage() {
  if (m_bin != nullptr) std::fclose(m_bin);
}

bool CDroskCdxRawImage::Open(const std::string& binPath, const std::string& cuePath) {
  m_binPath = binPath;
  m_cuePath = cuePath;
  m_failed = false;
  m_bin = std::fopen(binPath.c_str(), "wb");
  return m_bin != nullptr;
}

bool CDroskCdxRawImage::Write(const std::uint8_t* sectors, int count) {
  if (m_bin == nullptr || count < 0) return false;
  const std::size_t bytes = static_cast<std::size_t>(count) * CDroskCdxCDReader::kRawSectorBytes;
  if (std::fwrite(sectors, 1, bytes, m_bin) != bytes) m_failed = true;
  return !m_failed;
}

namespace {

std::string Msf(std::int32_t lsn) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", lsn / (60 * 75), lsn / 75 % 60, lsn % 75);
  return text;
}

}  // namespace

bool CDroskCdxRawImage::Close(const std::vector<CDroskCdxCDReader::RawTrack>& tracks) {
  if (m_bin == nullptr) return false;
  const bool flushed = std::fflush(m_bin) == 0;
  const bool closed = std::fclose(m_bin) == 0;
  m_bin = nullptr;
  if (m_failed || !flushed || !closed) return false;
  if (m_cuePath.empty()) return true;
  // Quotes inside a CD-Text value would end it early: they become '.
  auto quoted = [](std::string text) {
    for (char& c : text) {
      if (c == '"' || c == '\n' || c == '\r') c = '\'';
    }
    return "\"" + text + "\"";
  };
  std::string cue;
  if (m_text.catalogue.size() == 13) cue += "CATALOG " + m_text.catalogue + "\n";
  if (!m_text.title.empty()) cue += "TITLE " + quoted(m_text.title) + "\n";
  if (!m_text.performer.empty()) cue += "PERFORMER " + quoted(m_text.performer) + "\n";
  cue += "FILE \"" + std::filesystem::path(m_binPath).filename().string() + "\" BINARY\n";
  static const char* const kModes[] = {"AUDIO", "MODE1/2352", "MODE2/2352"};
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    const auto& track = tracks[i];
    char line[48];
    std::snprintf(line, sizeof line, "  TRACK %02d %s\n", track.number, kModes[track.format < 0 || track.format > 2 ? 2 : track.format]);
    cue += line;
    if (i < m_text.trackTitles.size() && !m_text.trackTitles[i].empty()) {
      cue += "    TITLE " + quoted(m_text.trackTitles[i]) + "\n";
    }
    if (i < m_text.trackPerformers.size() && !m_text.trackPerformers[i].empty()) {
      cue += "    PERFORMER " + quoted(m_text.trackPerformers[i]) + "\n";
    }
    if (track.pregapStart < track.start) cue += "    INDEX 00 " + Msf(track.pregapStart) + "\n";
    cue += "    INDEX 01 " + Msf(track.start) + "\n";
  }
  std::FILE* file = std::fopen(m_cuePath.c_str(), "w");
  if (file == nullptr) return false;
  const bool written = std::fwrite(cue.data(), 1, cue.size(), file) == cue.size();
  return std::fclose(file) == 0 && written;
}

std::string DroskNextDiscPath(const std::string& folder, const char* extension) {
  for (int n = 1;; ++n) {
    const std::filesystem::path path = std::filesystem::path(folder) / ("disc" + std::to_string(n) + extension);
    if (!std::filesystem::exists(path)) return path.string();
  }
}
