/*
 * Fills one MediaInfo record from a WMA or MP3 file, converting what the format's own reader
 * reports to bit/s, Hz and seconds. Both paths detect failure before they write to the record, so
 * a failed call leaves the caller's values alone.
 */
#include "burning/project/media_info_reader.h"

#include <sys/stat.h>

#include "burning/project/wma_info_reader.h"

HRESULT CMediaInfoReader::GetMediaInfo(const std::string& path, int kind, MediaInfo* info) {
  if (!info) return E_POINTER;
  m_kind = kind;
  if (kind == kWma) return ReadWma(path, info);
  if (kind == kMp3) return ReadMp3(path, info);
  return S_OK;
}

HRESULT CMediaInfoReader::ReadWma(const std::string& path, MediaInfo* info) {
  CWmaInfoReader reader;
  if (FAILED(reader.Open(path))) return E_FAIL;
  // A missing attribute leaves its value 0 or empty.
  std::int64_t duration = 0;
  int bitrate = 0;
  std::string album, artist, title, genre;
  reader.GetDuration(&duration);
  reader.GetBitrate(&bitrate);
  reader.GetAlbumTitle(&album);
  reader.GetAlbumArtist(&artist);
  reader.GetTitle(&title);
  reader.GetGenre(&genre);
  WAVEFORMATEX format{};
  // The result is kept until after Close, so the reader is closed on failure too.
  const HRESULT hr = reader.GetAudioFormat(&format);
  reader.Close();
  if (FAILED(hr)) return E_FAIL;
  info->bitrate = bitrate;
  info->sampleRate = static_cast<std::int32_t>(format.nSamplesPerSec);
  info->channels = format.nChannels;
  info->album = album;
  info->artist = artist;
  info->title = title;
  info->genre = genre;
  // The duration comes in units of 100 ns: 2,400,000,000 becomes 240 seconds.
  info->duration = static_cast<double>(duration) * 1e-7;
  return S_OK;
}

HRESULT CMediaInfoReader::ReadMp3(const std::string& path, MediaInfo* info) {
  // Read also reports success for a file without a single frame, hence the test of the status bit.
  if (!m_mp3.Read(path) || !(m_mp3.GetStatus() & CMp3HeaderReader::kFramesRead)) return E_FAIL;
  info->bitrate = m_mp3.GetBitrate() * 1000;
  info->sampleRate = m_mp3.GetSampleRate();
  info->channels = m_mp3.GetChannels();
  info->album = m_mp3.GetAlbum();
  info->artist = m_mp3.GetArtist();
  info->title = m_mp3.GetTitle();
  info->genre = m_mp3.GetGenreName();
  struct stat st {};
  if (info->bitrate != 0 && ::stat(path.c_str(), &st) == 0) {
    // The factors reduce to bytes * 8 / bit rate: 4,800,000 bytes at 128,000 bit/s give 300
    // seconds.
    info->duration = static_cast<double>(st.st_size) * 8e7 / info->bitrate * 1e-7;
  }
  return S_OK;
}
