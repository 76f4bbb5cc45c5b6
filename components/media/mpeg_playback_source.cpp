#include "components/media/mpeg_playback_source.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/model/image_buffer.h"
#include "mpeg/readers/mpeg_file_reader.h"
#include "mpeg/video/aspect_ratio.h"
#include "mpeg/video/mpeg_video_decoder.h"

CMpegPlaybackSource::CMpegPlaybackSource() = default;
CMpegPlaybackSource::~CMpegPlaybackSource() = default;

bool CMpegPlaybackSource::Open(const std::string& path) {
  auto reader = std::make_unique<CMpegFileReader>();
  if (reader->Open(path) != S_OK) return false;
  int width = 0;
  int height = 0;
  if (reader->GetVideoSize(width, height) != S_OK || width <= 0 || height <= 0) return false;
  // Format 0: 32-bit pixels, as the items decode at the screen depth.
  reader->SetOutputScale(0, 0, 0);
  reader->SetAudioEnabled(false);
  double fps = 0;
  reader->GetFrameRate(fps);
  m_fps = fps >= 1 ? fps : 25.0;
  m_info = VideoPlaybackInfo{};
  // Interlaced pictures are decoded in whole macroblock rows of field
  // pairs; the picture shown is the sequence's size.
  const CMpegVideoDecoder* decoder = reader->Decoder();
  m_info.width = decoder != nullptr && decoder->horizontal_size > 0 ? std::min(width, decoder->horizontal_size) : width;
  m_info.height = decoder != nullptr && decoder->vertical_size > 0 ? std::min(height, decoder->vertical_size) : height;
  int aspect = 0;
  reader->GetAspectRatioCode(&aspect);
  m_info.displayWidth = DisplayWidthForAspectCode(aspect, m_info.width, m_info.height);
  m_info.displayHeight = m_info.height;
  m_info.duration = static_cast<std::int64_t>(reader->DurationMs()) * 10000;
  m_info.averageFrameTime = static_cast<std::int64_t>(std::llround(10000000.0 / m_fps));
  int kind = 0;
  int rate = 0;
  int layer = 0;
  int bitRate = 0;
  int channels = 0;
  auto sound = std::make_unique<CMpegFileReader>();
  if (reader->GetAudioFormat(kind, rate, layer, bitRate, channels) == S_OK && rate > 0 && sound->Open(path) == S_OK) {
    // The demultiplexer hands out 16-bit stereo whatever the stream has.
    m_info.audioRate = rate;
    m_info.audioChannels = 2;
    m_blockUnits = 2 * std::max(1, static_cast<int>(rate / m_fps));
    sound->GetAudioFormat(kind, rate, layer, bitRate, channels);
    sound->SetAudioLayout(m_blockUnits + 2, 4);
    sound->SetAudioBlock(m_blockUnits);
    m_soundReader = std::move(sound);
  }
  m_image = std::make_unique<CImageBuffer>(width, height, 32);
  m_frameCount = reader->FrameCount();
  m_reader = std::move(reader);
  m_ended = true;
  m_soundEnded = true;
  return Seek(0);
}

bool CMpegPlaybackSource::DecodePicture() {
  int decoded = 0;
  int end = 0;
  if (m_reader->DecodeAudioVideo(&decoded, m_image.get(), nullptr, CMpegFileReader::kVideoOnly, &end) != S_OK) {
    m_ended = true;
    return false;
  }
  ++m_nextFrame;
  return true;
}

bool CMpegPlaybackSource::DecodeSound(std::vector<std::int16_t>& block) {
  block.assign(static_cast<std::size_t>(m_blockUnits + 2), 0);
  int decoded = 0;
  int end = 0;
  if (m_soundReader->DecodeAudioVideo(&decoded, nullptr, block.data(), CMpegFileReader::kAudioOnly, &end) != S_OK) {
    m_soundEnded = true;
    return false;
  }
  block.resize(static_cast<std::size_t>(m_blockUnits));
  return true;
}

std::int64_t CMpegPlaybackSource::UpcomingFrame(std::int64_t previousReference) {
  // Display order: a B picture shows itself; a reference picture shows
  // the reference decoded before it (the decoder holds each reference back
  // until the next one comes). The picture's number is its group's time
  // code plus its temporal reference.
  const CMpegVideoDecoder* decoder = m_reader->Decoder();
  if (decoder == nullptr) return -1;
  if (decoder->picture_coding_type == 3) return UpcomingOwnFrame();
  return previousReference;
}

std::int64_t CMpegPlaybackSource::UpcomingOwnFrame() {
  const CMpegVideoDecoder* decoder = m_reader->Decoder();
  int ms = 0;
  m_reader->GetCurrentTimeMs(ms);
  return static_cast<std::int64_t>(std::llround(ms * m_fps / 1000.0)) + decoder->temporal_reference;
}

bool CMpegPlaybackSource::JumpBefore(std::int64_t target) {
  if (target < 0 || (m_frameCount > 0 && target >= m_frameCount - 1)) return false;
  // Each try lands further before the target; the numbers of the pictures
  // shown after the jump are known from the second reference on.
  for (const double back : {1.0, 4.0, 15.0}) {
    const int ms = static_cast<int>(std::max(0.0, (static_cast<double>(target) / m_fps - back) * 1000.0));
    if (ms == 0) return false;
    if (FAILED(m_reader->SeekTo(ms, true))) return false;
    m_ended = false;
    std::int64_t reference = -1;
    for (int steps = 0; steps < 10 * m_fps * (back + 2); ++steps) {
      const CMpegVideoDecoder* decoder = m_reader->Decoder();
      if (decoder == nullptr) return false;
      const std::int64_t shown = UpcomingFrame(reference);
      // Landed past it (or at the end of the stream): further back.
      if (shown > target || (m_frameCount > 0 && UpcomingOwnFrame() >= m_frameCount)) break;
      if (shown == target) {
        m_nextFrame = target;
        return true;
      }
      if (decoder->picture_coding_type != 3) reference = UpcomingOwnFrame();
      int decoded = 0;
      int end = 0;
      if (m_reader->DecodeAudioVideo(&decoded, m_image.get(), nullptr, CMpegFileReader::kVideoOnly, &end) != S_OK) {
        m_ended = true;
        return false;
      }
    }
  }
  return false;
}

bool CMpegPlaybackSource::Seek(std::int64_t time) {
  if (!m_reader) return false;
  time = std::max<std::int64_t>(time, 0);
  const auto target = static_cast<std::int64_t>(std::floor(time * m_fps / 1e7 + 1e-6));
  // Far from where the reader stands: a jump to a point before the target,
  // else the start of the stream.
  const auto near = static_cast<std::int64_t>(2 * m_fps);
  if (target < m_nextFrame || m_ended || target - m_nextFrame > near) {
    // The last picture is never shown by a decoding step (NextPicture takes
    // it from the decoder): the jump goes to the one before and decodes it.
    const bool last = m_frameCount > 1 && target == m_frameCount - 1;
    if (!(last ? JumpBefore(target - 1) && DecodePicture() : JumpBefore(target))) {
      // The start of the stream: a result of 1 only says the seek landed
      // before the first picture it looked for, which is where it starts.
      if (FAILED(m_reader->SeekTo(0, true))) return false;
      m_ended = false;
      m_nextFrame = 0;
    }
  }
  // Pictures passed over go through the display path too, which keeps the
  // reordering in step.
  while (m_nextFrame < target) {
    if (!DecodePicture()) return false;
  }
  if (m_soundReader) {
    const std::int64_t sample = time * m_info.audioRate / 10000000;
    if (sample < m_nextSample + m_cutSamples || m_soundEnded) {
      if (SUCCEEDED(m_soundReader->SeekTo(0, true))) {
        m_soundEnded = false;
        m_nextSample = 0;
        m_cutSamples = 0;
      }
    }
    // The whole blocks before the sample are dropped here, the rest of the
    // last one by NextSound.
    const std::int64_t blockSamples = m_blockUnits / 2;
    std::vector<std::int16_t> block;
    while (!m_soundEnded && m_nextSample + blockSamples <= sample) {
      if (DecodeSound(block)) m_nextSample += blockSamples;
    }
    m_cutSamples = std::max<std::int64_t>(0, sample - m_nextSample);
  }
  return true;
}

bool CMpegPlaybackSource::NextPicture(std::vector<std::uint8_t>& pixels, std::int64_t* time) {
  if (m_ended || !m_reader) return false;
  // The reader repeats its last picture past the end of the stream: the
  // measured frame count ends the pictures.
  const std::int64_t frame = m_nextFrame;
  if (m_frameCount > 0 && frame >= m_frameCount) {
    m_ended = true;
    return false;
  }
  const std::size_t row = static_cast<std::size_t>(m_info.width) * 4;
  pixels.resize(row * static_cast<std::size_t>(m_info.height));
  CMpegVideoDecoder* decoder = m_reader->Decoder();
  if (frame + 1 == m_frameCount && decoder != nullptr && decoder->backwardRef[0] != nullptr) {
    // The last picture of the stream is the reference the decoder still
    // holds back for display; no later picture pushes it out.
    ++m_nextFrame;
    std::copy(std::begin(decoder->backwardRef), std::end(decoder->backwardRef), std::begin(decoder->displayPlanes));
    const auto outRow = static_cast<std::size_t>(decoder->outputWidth) * 4;
    std::vector<std::uint8_t> out(outRow * static_cast<std::size_t>(std::max(decoder->outputHeight, 0)));
    decoder->OutputPicture(out.data(), kOutputRgb32);
    const int rows = std::min(m_info.height, decoder->outputHeight);
    for (int y = 0; y < rows; ++y) {
      std::memcpy(&pixels[static_cast<std::size_t>(y) * row], &out[static_cast<std::size_t>(y) * outRow],
                  std::min(row, outRow));
    }
  } else {
    if (!DecodePicture()) return false;
    BYTE* bits = nullptr;
    if (FAILED(m_image->LockBits(&bits)) || bits == nullptr) return false;
    const std::int64_t pitch = m_image->GetPitch();
    for (int y = 0; y < m_info.height; ++y) std::memcpy(&pixels[static_cast<std::size_t>(y) * row], bits + y * pitch, row);
    m_image->UnlockBits();
  }
  if (time) *time = static_cast<std::int64_t>(std::llround(frame * 10000000.0 / m_fps));
  return true;
}

bool CMpegPlaybackSource::NextSound(std::vector<std::uint8_t>& pcm) {
  if (!m_soundReader || m_soundEnded) return false;
  std::vector<std::int16_t> block;
  if (!DecodeSound(block)) return false;
  const std::int64_t blockSamples = m_blockUnits / 2;
  const std::int64_t cut = std::min(m_cutSamples, blockSamples);
  m_cutSamples -= cut;
  m_nextSample += blockSamples;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(block.data() + cut * 2);
  pcm.insert(pcm.end(), bytes, bytes + (blockSamples - cut) * 4);
  return true;
}
