// The burn project's readers of a music file's information on the input as
// a file: CWmaInfoReader (Open, every attribute, the audio format) and
// CMediaInfoReader as a WMA and as an MP3 file. A damaged file must give a
// clean failure; the texts of an attribute stay valid UTF-8 and every
// answer agrees with the reader it came from.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "burning/project/media_info_reader.h"
#include "burning/project/wma_info_reader.h"
#include "fuzz/misc_fuzz_seeds.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool ValidUtf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > text.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = (corvala::fuzz::ScratchDir() / "music.wma").string();
  if (!corvala::fuzz::WriteFileBytes(path, data, size)) std::abort();

  CWmaInfoReader reader;
  std::int64_t duration = -1;
  Check(reader.GetDuration(&duration) == E_FAIL);
  const HRESULT opened = reader.Open(path);
  bool audio = false;
  WAVEFORMATEX format{};
  int bitrate = 0;
  std::string album, artist, title, genre;
  if (SUCCEEDED(opened)) {
    Check(reader.GetPath() == path);
    Check(!reader.GetFolder().empty() && reader.GetFolder().back() == '/');
    if (SUCCEEDED(reader.GetDuration(&duration))) Check(duration >= 0);
    reader.GetBitrate(&bitrate);
    using Getter = HRESULT (CWmaInfoReader::*)(std::string*) const;
    for (const Getter get : {&CWmaInfoReader::GetAlbumTitle, &CWmaInfoReader::GetAlbumArtist, &CWmaInfoReader::GetTitle,
                      &CWmaInfoReader::GetGenre}) {
      std::string text;
      if (SUCCEEDED((reader.*get)(&text))) Check(ValidUtf8(text));
    }
    reader.GetAlbumTitle(&album);
    reader.GetAlbumArtist(&artist);
    reader.GetTitle(&title);
    reader.GetGenre(&genre);
    audio = SUCCEEDED(reader.GetAudioFormat(&format));
    reader.Close();
    Check(reader.GetAudioFormat(&format) == E_FAIL);
  }

  CMediaInfoReader media;
  MediaInfo wma;
  const HRESULT asWma = media.GetMediaInfo(path, CMediaInfoReader::kWma, &wma);
  Check(SUCCEEDED(asWma) == (SUCCEEDED(opened) && audio));
  if (SUCCEEDED(asWma)) {
    Check(wma.bitrate == bitrate && wma.album == album && wma.artist == artist && wma.title == title &&
          wma.genre == genre);
    Check(wma.sampleRate == static_cast<std::int32_t>(format.nSamplesPerSec) && wma.channels == format.nChannels);
    Check(wma.duration >= 0.0);
  }
  MediaInfo mp3;
  if (SUCCEEDED(media.GetMediaInfo(path, CMediaInfoReader::kMp3, &mp3))) {
    Check(mp3.bitrate >= 0 && mp3.sampleRate >= 0 && mp3.channels >= 0 && mp3.duration >= 0.0);
  }
  MediaInfo other;
  Check(media.GetMediaInfo(path, 7, &other) == S_OK && other.bitrate == 0 && other.title.empty());
  Check(media.GetMediaInfo(path, CMediaInfoReader::kWma, nullptr) == E_POINTER);
  return 0;
}
