#include "components/filters/audio_program_stream.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "mpeg/encoder/audio_encoder.h"
#include "mpeg/encoder/mpeg_encoder_core.h"
#include "mpeg/mux/mux_timecode.h"
#include "mpeg/mux/packet_layout.h"

namespace {

constexpr double kClock = 27000000.0;
constexpr int kSamplesPerFrame = 1152;
constexpr int kAudioStreamId = 0xC0;
// The decoder's audio buffer named in the system header: 64 x 128 bytes.
constexpr int kAudioBufferUnits = 64;
// Bytes of a sector around its packet's payload: the pack header and the
// audio packet's header (which keeps its size with or without a time
// stamp); the first sector also carries the audio-only system header.
constexpr int kMpeg1SectorOverhead = 12 + 6 + 7;
constexpr int kMpeg2SectorOverhead = 14 + 6 + 11;
constexpr int kSystemHeaderBytes = 15;

int Layer2BitRateIndex(int kbps) {
  static constexpr int kRates[] = {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
  for (int i = 0; i < 14; ++i) {
    if (kRates[i] >= kbps) return i + 1;
  }
  throw std::invalid_argument("a Layer II bit rate above 384 kbit/s");
}

int SampleRateIndex(int rate) {
  switch (rate) {
    case 44100:
      return 0;
    case 48000:
      return 1;
    case 32000:
      return 2;
    default:
      throw std::invalid_argument("an MPEG-1 sample rate other than 32, 44.1 or 48 kHz");
  }
}

}  // namespace

CAudioProgramStream::CAudioProgramStream(const AudioProgramStreamSettings& settings, CMuxOutput& output)
    : m_settings(settings), m_output(output), m_encoder(std::make_unique<CMpegAudioEncoder>()), m_writer(&m_stream) {
  if (settings.sectorSize < 512 || settings.sectorSize > kSectorBufferSize) {
    throw std::invalid_argument("a sector size outside 512 .. 4096 bytes");
  }
  SAudioEncoderSettings coding;
  coding.layer = 2;
  coding.bitRateIndex = Layer2BitRateIndex(settings.bitRateKbps);
  coding.sampleRateIndex = SampleRateIndex(settings.sampleRate);
  coding.mode = 0;
  m_encoder->Setup(coding);

  // The rate that sends each packet within the time its payload plays,
  // whole units of 50 bytes a second and one more, so that sectors never
  // crowd each other.
  const double bytesPerSecond = m_encoder->BitRate() * 1000.0 / 8.0;
  const int smallest = Payload(true);
  m_muxRate = static_cast<int>(std::ceil(settings.sectorSize * bytesPerSecond / smallest / 50.0)) + 1;
  m_sectorTicks = settings.sectorSize * kClock / (m_muxRate * 50.0);
  // A sector goes out this long before its first byte is due.
  m_leadTicks = std::ceil(Payload(false) * kClock / bytesPerSecond) + m_sectorTicks;
}

CAudioProgramStream::~CAudioProgramStream() = default;

int CAudioProgramStream::Payload(bool first) const {
  const int overhead = m_settings.mpeg1 ? kMpeg1SectorOverhead : kMpeg2SectorOverhead;
  return m_settings.sectorSize - overhead - (first ? kSystemHeaderBytes : 0);
}

void CAudioProgramStream::Write(const std::int16_t* values, std::size_t count) {
  if (m_finished || count == 0) return;
  m_pcm.insert(m_pcm.end(), values, values + count);
  const auto frameValues = static_cast<std::size_t>(m_encoder->InputValues());
  std::size_t used = 0;
  while (m_pcm.size() - used >= frameValues) {
    CodeFrame(m_pcm.data() + used);
    used += frameValues;
  }
  m_pcm.erase(m_pcm.begin(), m_pcm.begin() + static_cast<std::ptrdiff_t>(used));
  while (m_streamBytes - m_sentBytes >= Payload(m_sectorsWritten == 0)) WriteSector(false);
}

void CAudioProgramStream::Finish() {
  if (m_finished) return;
  const auto frameValues = static_cast<std::size_t>(m_encoder->InputValues());
  // A lone left value has no partner: it is not a sample.
  if (m_pcm.size() % 2 != 0) m_pcm.pop_back();
  if (!m_pcm.empty()) {
    m_pcm.resize(frameValues, 0);
    CodeFrame(m_pcm.data());
    m_pcm.clear();
  }
  while (m_streamBytes > m_sentBytes) WriteSector(true);
  static constexpr std::uint8_t kEndCode[] = {0x00, 0x00, 0x01, 0xB9};
  m_output.Write(static_cast<int>(sizeof kEndCode), kEndCode);
  m_finished = true;
}

void CAudioProgramStream::CodeFrame(const std::int16_t* pcm) {
  // The first frame is due once the first sector has arrived.
  const double pts = m_leadTicks + m_framesCoded * kSamplesPerFrame * kClock / m_settings.sampleRate;
  m_frames.push_back(Frame{m_streamBytes, pts});
  const std::int64_t before = m_stream.GetFillLevel();
  m_encoder->EncodeFrame(pcm, m_writer);
  m_writer.Flush();
  m_streamBytes += m_stream.GetFillLevel() - before;
  ++m_framesCoded;
}

void CAudioProgramStream::WriteSector(bool last) {
  const bool first = m_sectorsWritten == 0;
  const int payload = Payload(first);
  const auto wanted = static_cast<int>(std::min<std::int64_t>(payload, m_streamBytes - m_sentBytes));
  if (wanted <= 0 || (!last && wanted < payload)) return;

  // The frame this packet's first byte belongs to, and the first frame
  // that starts inside the packet (it carries the time stamp).
  while (m_frames.size() >= 2 && m_frames[1].offset <= m_sentBytes) m_frames.pop_front();
  const double due = m_frames.front().pts;
  const Frame* stamped = nullptr;
  for (const Frame& frame : m_frames) {
    if (frame.offset >= m_sentBytes + wanted) break;
    if (frame.offset >= m_sentBytes) {
      stamped = &frame;
      break;
    }
  }
  const double scr = first ? 0.0 : std::max(m_lastScr + m_sectorTicks, due - m_leadTicks);
  m_lastScr = scr;

  std::uint8_t pack[14];
  std::uint8_t system[18];
  BuildPackHeader(pack, MakeMuxTimecode(scr, m_settings.mpeg1), m_muxRate, m_settings.mpeg1);
  SSectorRequest request;
  request.mpeg1 = m_settings.mpeg1;
  request.packHeader = pack;
  if (first) {
    SSystemHeaderFields fields;
    fields.rateBound = m_muxRate;
    fields.audioBound = 1;
    fields.videoBound = 0;
    fields.audioLock = 1;
    fields.videoLock = 1;
    fields.audioStreamId = kAudioStreamId;
    fields.audioScale = 0;
    fields.audioSize = kAudioBufferUnits;
    fields.which = 2;
    BuildSystemHeader(system, fields, m_settings.mpeg1);
    request.systemHeader = system;
    request.systemKind = 2;
    request.bufferFlag = 1;
    request.bufferScale = 0;
    request.bufferSize = kAudioBufferUnits;
  }
  request.packetSize = payload;
  request.dataWanted = wanted;
  request.source = &m_stream;
  request.streamId = kAudioStreamId;
  if (stamped != nullptr) {
    request.stamps = EStamp::Pts;
    request.pts = MakeMuxTimecode(stamped->pts, m_settings.mpeg1);
  }
  SSector sector;
  BuildSector(sector, request);
  if (sector.dataCount != wanted || sector.length != m_settings.sectorSize) {
    throw std::logic_error("an audio sector that does not fill its size");
  }
  m_sentBytes += sector.dataCount;
  m_output.Write(sector.length, sector.bytes.data());
  ++m_sectorsWritten;
}
