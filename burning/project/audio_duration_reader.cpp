/*
 * Finds how long an audio file plays and, for MP3, its tags. MP3 files go through the scanner;
 * others go to the optional duration object or, where that could not be created, through a media
 * graph. The two free functions each use a fresh reader: one decides whether a file can serve as a
 * track, the other fills an AudioInfo.
 */
#include "burning/project/audio_duration_reader.h"

#include <cctype>
#include <cmath>

#include "components/media/audio_graph.h"
#include "components/media/class_table.h"
#include "platform/win/text.h"

CAudioDurationReader::CAudioDurationReader() {
  // The class is optional: without it the pointer stays null.
  void* object = nullptr;
  if (SUCCEEDED(MediaCoCreateInstance(CLSID_AudioDuration, nullptr, kAudioDurationClassContext, IID_IAudioDuration,
                                      &object)) &&
      object) {
    // Attach takes over the reference the creation returned, without adding one.
    m_durationObject.Attach(static_cast<IAudioDuration*>(object));
  }
}

CAudioDurationReader::~CAudioDurationReader() = default;

int CAudioDurationReader::FileTypeOf(const std::string& path) {
  if (path.size() < 4) return kOther;
  std::string tail = path.substr(path.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (tail == ".mp3") return kMp3;
  if (tail == ".wav") return kWave;
  return kOther;
}

// Clears the previous file's results first, so a failed call leaves no old duration or tags.
// Returns 1 or 0; neither a failed scan nor a failing duration object falls back to another way.
int CAudioDurationReader::GetAudioDuration(const std::string& path) {
  m_path = path;
  m_fileType = FileTypeOf(path);
  m_durationMs = 0;
  m_title.clear();
  m_artist.clear();
  m_album.clear();
  m_comment.clear();
  if (m_fileType == kMp3) {
    if (m_mp3.Scan(path) != CMp3Info::kOk) return 0;
    m_durationMs = static_cast<int>(m_mp3.GetDurationSeconds() * 1000);
    m_title = m_mp3.GetTitle();
    m_artist = m_mp3.GetArtist();
    m_album = m_mp3.GetAlbum();
    m_comment = m_mp3.GetComment();
    return 1;
  }
  if (m_durationObject) {
    const std::u16string wide = Utf8ToUtf16(path);
    double seconds = 0;
    if (FAILED(m_durationObject->Open(wide.c_str())) || FAILED(m_durationObject->GetDuration(&seconds))) return 0;
    const double ms = std::trunc(seconds * 1000);
    // A negative, too large or NaN value becomes 0 while the call still returns 1, so callers have
    // to look at the duration as well.
    m_durationMs = ms >= 0 && ms <= 2147483647.0 ? static_cast<int>(ms) : 0;
    return 1;
  }
  return ReadThroughGraph() ? 1 : 0;
}

bool CAudioDurationReader::ReadThroughGraph() {
  void* object = nullptr;
  if (FAILED(MediaCoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, &object)) ||
      !object) {
    return false;
  }
  CComPtr<IGraphBuilder> graph;
  graph.Attach(static_cast<IGraphBuilder*>(object));
  const std::u16string wide = Utf8ToUtf16(m_path);
  if (FAILED(graph->RenderFile(wide.c_str(), nullptr))) return false;
  CComPtr<IMediaSeeking> seeking;
  if (FAILED(graph.QueryInterface(seeking)) || !seeking) return false;
  LONGLONG duration = 0;
  if (FAILED(seeking->GetDuration(&duration))) return false;
  // 100-ns units to milliseconds, rounded.
  m_durationMs = static_cast<int>((duration + 5000) / 10000);
  return true;
}

bool IsSupportedAudioTrackFile(const std::string& path) {
  const auto name = path.find_last_of("/\\");
  const auto dot = path.find_last_of('.');
  if (dot == std::string::npos || (name != std::string::npos && dot < name)) return false;
  std::string extension = path.substr(dot, 4);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension != ".mp3" && extension != ".wma" && extension != ".wav") return false;
  if (extension == ".wav") {
    const auto source = CAudioByteSource::OpenFile(path);
    std::uint8_t head[36];
    if (!source || source->ReadAt(0, head, sizeof head) != sizeof head) return false;
    // Little-endian fields at the offsets they have when the format chunk comes first; tag 1 is
    // PCM. Bytes 16 and 0 at 34 and 35 give 16 bits.
    const int formatTag = head[20] | (head[21] << 8);
    const int bits = head[34] | (head[35] << 8);
    if (formatTag != 1 || bits > 32) return false;
  }
  CAudioDurationReader reader;
  // Success alone is not enough, as a duration out of range is reported as 0.
  return reader.GetAudioDuration(path) && reader.GetDurationMs() > 0;
}

bool ReadAudioTrackInfo(const std::string& path, AudioInfo* info) {
  CAudioDurationReader reader;
  // On failure info is left untouched. On success, title and artist are empty for anything but
  // MP3.
  if (!reader.GetAudioDuration(path)) return false;
  info->lengthMs = reader.GetDurationMs() > 0 ? static_cast<std::uint64_t>(reader.GetDurationMs()) : 0;
  info->title = reader.GetTitle();
  info->artist = reader.GetArtist();
  return true;
}
