#include "mpeg/mux/program_multiplexer.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "mpeg/audio/mpeg_audio_header.h"
#include "mpeg/encoder/elementary_stream_buffer.h"
#include "mpeg/encoder/mpeg_encoder_core.h"
#include "mpeg/mux/mux_timecode.h"

namespace {

constexpr double kClock = 27000000.0;

int AudioKbits(int layerCode, int index) {
  const std::uint32_t word = 0xFFF80000u | static_cast<std::uint32_t>(layerCode & 3) << 17 | 1u << 16 |
                             static_cast<std::uint32_t>(index & 15) << 12;
  return IsMpegAudioHeader(word) ? DecodeMpegAudioHeader(word).bitRate : 0;
}

// Takes `bytes` of one stream's payload from its current unit and the units
// after it: each piece enters the decoder buffer model with the stamp of the
// unit it belongs to (`queue` reads the stamp of the current unit), and a
// used-up unit is replaced by the next (`pop`; false when the list is
// empty). False when the buffer model refuses a piece.
template <typename Queue, typename Pop>
bool TakeUnitBytes(int bytes, int& left, bool& newUnit, Queue queue, Pop pop) {
  int remain = bytes;
  while (left < remain) {
    if (!queue(left)) return false;
    remain -= left;
    if (!pop()) return true;
  }
  if (!queue(remain)) return false;
  if (left > remain) {
    left -= remain;
    newUnit = false;
  } else {
    pop();
  }
  return true;
}

}  // namespace

SMuxSettings SMuxSettings::Dvd(double videoBitRate, int audioBitRateIndex) {
  SMuxSettings s;
  s.muxType = 4;
  s.sectorSize = 2048;
  s.videoBufferKb = 224;
  s.audioBufferKb = 4;
  s.navigationPacks = 1;
  // A navigation pack goes before each GOP, so an I picture starts a packet.
  s.iPictureAlignment = 1;
  s.videoBitRate = videoBitRate;
  s.audioBitRateIndex = audioBitRateIndex;
  return s;
}

SMuxSettings SMuxSettings::VideoCd(double videoBitRate, int audioBitRateIndex) {
  SMuxSettings s;
  s.muxType = 1;
  s.sectorSize = 2324;
  s.videoBufferKb = 46;
  s.audioBufferKb = 4;
  s.zeroStuffing = 1;
  s.videoBitRate = videoBitRate;
  s.audioBitRateIndex = audioBitRateIndex;
  return s;
}

bool CDecoderBufferModel::Queue(int bytes, const MuxTimecode& leaves) {
  if (m_entries.size() >= kMaxEntries) return false;
  m_entries.push_back({bytes, TimecodeToTicks(leaves)});
  m_used += bytes;
  return true;
}

void CDecoderBufferModel::Clean(double scrTicks) {
  while (!m_entries.empty() && m_entries.front().leaves <= scrTicks) {
    m_used -= m_entries.front().bytes;
    m_entries.pop_front();
  }
}

CProgramMultiplexer::CProgramMultiplexer(CMpegEncoderCore& core, const SMuxSettings& settings)
    : m_core(core), m_settings(settings) {
  const SMuxSettings& s = settings;
  auto require = [](bool ok, const char* what) {
    if (!ok) throw std::invalid_argument(std::string("multiplexer setting out of range: ") + what);
  };
  require(s.muxType >= 0 && s.muxType <= 4, "muxType");
  require(s.packetsPerPack >= 1, "packetsPerPack");
  // The sector with every header and the zero stuffing must fit the
  // sector buffer, and leave room for a packet.
  require(s.sectorSize >= 256 && s.sectorSize + (s.zeroStuffing ? 20 : 0) <= kSectorBufferSize, "sectorSize");
  require(s.muxRateFactor > 0.0, "muxRateFactor");
  require(s.audioBufferKb >= 1 && s.audioBufferKb <= 64, "audioBufferKb");
  require(s.videoBufferKb >= 1 && s.videoBufferKb <= 8191, "videoBufferKb");
  require(s.videoBitRate > 0, "videoBitRate");
  require(s.timestampPolicy >= 0 && s.timestampPolicy <= 2, "timestampPolicy");
  require(s.startSector >= 0, "startSector");
  require(s.audioAbsent != 0 || (s.audioLayerCode == 0 ? s.audioBitRateIndex > 0
                                                        : AudioKbits(s.audioLayerCode, s.audioBitRateIndex) > 0),
          "audioBitRateIndex");
  const int perPacket = Mpeg1() ? 18 : 22;
  const int pack = Mpeg1() ? 12 : 14;
  require((s.sectorSize - pack) / s.packetsPerPack - perPacket > 64, "packetsPerPack");
}

void CProgramMultiplexer::Note(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (m_messages.size() >= kKeptMessages) m_messages.pop_front();
  m_messages.emplace_back(text);
  ++m_messageCount;
}

bool CProgramMultiplexer::PopVideo() {
  if (!m_core.PopVideoUnit(&m_video)) {
    m_videoLeft = 0;
    m_videoLoaded = false;
    return false;
  }
  m_videoLeft = m_video.size;
  m_videoLoaded = true;
  m_newVideoUnit = true;
  ++m_videoUnitsTaken;
  // The next I picture starts a GOP and so a new VOBU, which opens with its
  // navigation pack. Noted when the picture before it is taken, not when a
  // sector starts in it: the P and B pictures of a flat scene can all pass
  // within one sector.
  if (m_settings.muxType == 4 && m_video.pictureType != 1) m_navigationPending = true;
  AddToTimecode(m_videoDelay, m_video.dts, Mpeg1());
  AddToTimecode(m_videoDelay, m_video.pts, Mpeg1());
  return true;
}

bool CProgramMultiplexer::PopAudio() {
  if (!m_core.PopAudioUnit(&m_audio)) {
    m_audioLeft = 0;
    m_audioLoaded = false;
    return false;
  }
  m_audioLeft = m_audio.size;
  m_audioLoaded = true;
  m_newAudioUnit = true;
  ++m_audioUnitsTaken;
  AddToTimecode(m_audioDelay, m_audio.pts, Mpeg1());
  return true;
}

void CProgramMultiplexer::LoadCurrentUnits() {
  if (!m_started || m_ended) return;
  if (!m_settings.audioAbsent && (!m_audioLoaded || m_audioLeft == 0)) PopAudio();
  if (!m_videoLoaded || m_videoLeft == 0) PopVideo();
}

int CProgramMultiplexer::Start() {
  if (m_started) return 1;
  const SMuxSettings& s = m_settings;
  m_systemHeaderPending = m_firstAudioPacket = m_firstVideoPacket = true;
  m_audioPackets = m_videoPackets = m_paddingPackets = 0;
  m_videoUnderflows = m_audioUnderflows = 0;
  m_sectorsWritten = 0;
  m_videoDelay = m_audioDelay = 0;
  // The first units are taken without delay; it is added below. A stream
  // of video only has no audio unit to wait for.
  if (s.audioAbsent) {
    m_audio = AudioUnit{};
    m_audioLeft = 0;
    m_audioLoaded = false;
  } else if (!PopAudio()) {
    Note("MPEGEnc: Unable to get first audio info.");
    m_started = true;
    FinishStream();
    return 0;
  }
  if (!PopVideo()) {
    Note("MPEGEnc: Unable to get first video units.");
    m_started = true;
    FinishStream();
    return 0;
  }
  m_audioBufferBytes = s.audioBufferKb * 1024;
  m_videoBufferBytes = s.videoBufferKb * 1024;
  m_packetsLeft = s.packetsPerPack;
  m_audioModel.Init(m_audioBufferBytes);
  m_videoModel.Init(m_videoBufferBytes);

  m_videoByteRate = static_cast<int>(s.videoBitRate * 0.125);
  if (s.variableRate && s.muxRateFactor == 0.0) m_videoByteRate += static_cast<int>(std::floor(m_videoByteRate * 0.25));
  if (s.audioAbsent) {
    // No sound in the rate; the fields are those of an audio stream that
    // no header describes.
    m_audioStreamId = 0xC0;
    m_audioByteRate = 0;
    m_audioScale = 0;
    m_audioSizeField = m_audioBufferBytes / 128;
  } else if (s.audioLayerCode != 0) {
    m_audioStreamId = 0xC0;
    m_audioByteRate = AudioKbits(s.audioLayerCode, s.audioBitRateIndex) * 125;
    m_audioScale = 0;
    m_audioSizeField = m_audioBufferBytes / 128;
  } else {
    m_audioStreamId = 0xBD;
    m_audioByteRate = s.audioBitRateIndex * 128;
    m_audioScale = 1;
    m_audioSizeField = m_audioBufferBytes / 1024;
  }
  m_totalRate = m_videoByteRate + m_audioByteRate;
  // With a system header in every pack each sector carries 18 more bytes
  // of headers than a plain pack (12 + 18 + 18 in MPEG-1, 14 + 18 + 22 in
  // MPEG-2), so the payload shrinks by that much and sectors keep their size.
  // A system header of video alone is 3 bytes shorter, which the payload
  // takes.
  if (s.systemHeaderEveryPack) {
    m_payloadPerSector = s.sectorSize - (Mpeg1() ? 48 : 54) + (18 - SystemHeaderBytes());
  } else {
    m_payloadPerSector = Mpeg1() ? s.sectorSize - s.packetsPerPack * 18 - 12 : s.sectorSize - s.packetsPerPack * 22 - 14;
  }
  m_videoPayload = m_payloadPerSector / s.packetsPerPack;
  m_audioPayload = s.muxType == 1 ? m_videoPayload - 15 : m_videoPayload + 5;

  // The rate is what the stream's own sectors need: each stream's bytes in
  // packets of its payload, and for every GOP the sector of its navigation
  // pack (type 4) and the packet cut short before its I picture (I-picture
  // alignment). It is a whole number of sectors a second, because the SCR
  // moves on by one sector's time per sector: a rate between two sector
  // counts would deliver only the lower one.
  const double sectorsPerSecond = StreamSectorsPerSecond() * s.muxRateFactor;
  const double bytesPerSecond = std::ceil(sectorsPerSecond - 1e-9) * s.sectorSize;
  m_muxRate = static_cast<int>(std::min(std::ceil(bytesPerSecond * 0.02), double{(1 << 22) - 1}));
  m_muxRate = std::max(m_muxRate, 1);
  m_muxBytesPerSecond = m_muxRate * 50;
  m_sectorsPerSecond = std::max(1, m_muxBytesPerSecond / s.sectorSize);
  m_ticksPerSector = kClock / m_sectorsPerSecond;

  double delay = std::ceil(static_cast<double>(m_audio.size) / m_audioPayload +
                           static_cast<double>(m_video.size) / m_videoPayload) *
                 s.sectorSize / m_muxBytesPerSecond * kClock;
  // A constant-rate picture header says how long the decoder's buffer fills
  // after it arrives before the picture is taken out (vbv_delay): the
  // encoder sized every later picture on that wait, so a decoder that
  // starts earlier runs short in the stream's first seconds. The first
  // picture header arrives with the first video packet, right after the
  // sectors that open the stream (one, two for Video CD).
  const int vbvDelay = FirstPictureVbvDelay();
  if (vbvDelay >= 0) {
    const int opening = s.muxType == 1 ? 2 : 1;
    delay = std::max(delay, (opening + 1) * m_ticksPerSector + vbvDelay * 300.0);
  }
  m_videoDelay = s.videoDelayMs != 0 ? s.videoDelayMs * 27000.0 : delay;
  m_audioDelay = s.audioDelayMs != 0 ? s.audioDelayMs * 27000.0 : delay;
  const double startOffset = s.startSector * m_ticksPerSector;
  m_scr = startOffset;
  m_videoDelay += startOffset;
  m_audioDelay += startOffset;
  m_bytesWritten = static_cast<std::int64_t>(s.startSector) * s.sectorSize;
  m_extraDelay = 0;
  AddToTimecode(m_videoDelay, m_video.dts, Mpeg1());
  AddToTimecode(m_videoDelay, m_video.pts, Mpeg1());
  if (!s.audioAbsent) AddToTimecode(m_audioDelay, m_audio.pts, Mpeg1());
  Note("    Video data rate : %d bytes/sec", m_videoByteRate);
  Note("    Audio data rate : %d bytes/sec", m_audioByteRate);
  Note("    Total data rate : %d bytes/sec", m_muxBytesPerSecond);
  m_navigationPending = false;
  m_fourthSector = false;
  m_started = true;
  return 1;
}

int CProgramMultiplexer::FirstPictureVbvDelay() const {
  // The first unit starts at the read position of the video ring: its
  // headers, then the picture header (start code 00 00 01 00, temporal
  // reference 10 bits, coding type 3 bits, vbv_delay 16 bits).
  CElementaryStreamBuffer* ring = m_core.GetVideoBuffer();
  if (ring == nullptr) return -1;
  std::vector<std::uint8_t> head(static_cast<std::size_t>(std::clamp(m_video.size, 0, 4096)));
  const auto n = static_cast<std::size_t>(ring->Peek(0, static_cast<std::int64_t>(head.size()), head.data()));
  for (std::size_t i = 0; i + 8 <= n; ++i) {
    if (head[i] != 0 || head[i + 1] != 0 || head[i + 2] != 1 || head[i + 3] != 0) continue;
    const int vbvDelay = (head[i + 5] & 7) << 13 | head[i + 6] << 5 | head[i + 7] >> 3;
    return vbvDelay == 0xFFFF ? -1 : vbvDelay;  // 0xFFFF: a variable-rate stream
  }
  return -1;
}

double CProgramMultiplexer::StreamSectorsPerSecond() const {
  const SMuxSettings& s = m_settings;
  double sectors = static_cast<double>(m_videoByteRate) / m_videoPayload +
                   static_cast<double>(m_audioByteRate) / m_audioPayload;
  const SVideoEncoderSettings& video = m_core.GetVideoSettings();
  const double gopsPerSecond = video.gopSize > 0 && video.frameRate > 0 ? video.frameRate / video.gopSize : 0.0;
  if (s.muxType == 4) sectors += gopsPerSecond;
  if (AlignsIPictures()) sectors += gopsPerSecond;
  return sectors;
}

int CProgramMultiplexer::EndOfData() {
  Note("Reached end of data at sector %d", m_sectorsWritten);
  FinishStream();
  return 0;
}

int CProgramMultiplexer::WriteSector() {
  if (!m_started || m_ended) return 0;
  const SMuxSettings& s = m_settings;
  if (s.muxType == 1) m_fourthSector = m_sectorsWritten == 3;
  if (s.muxType == 4 && m_videoLeft > 0 && m_video.pictureType != 1) m_navigationPending = true;
  m_startOfPack = m_packetsLeft == s.packetsPerPack;
  if (--m_packetsLeft == 0) m_packetsLeft = s.packetsPerPack;
  if (m_extraDelay > 0) m_extraDelay = std::max(0.0, m_extraDelay - m_ticksPerSector);
  if (m_sectorsWritten > 0) m_scr += m_ticksPerSector + m_extraDelay;
  m_extraDelay = 0;
  if (s.variableRate) {
    m_audioReference = m_videoReference = m_scr;
  } else {
    m_audioReference = m_videoReference = m_scr + 2 * m_ticksPerSector;
  }
  m_audioModel.Clean(TimecodeToTicks(MakeMuxTimecode(m_scr, Mpeg1())));
  m_videoModel.Clean(TimecodeToTicks(MakeMuxTimecode(m_scr, Mpeg1())));
  if (s.variableRate) {
    m_audioNotDue = TimecodeToTicks(m_audio.pts) - m_audioDelay > m_audioReference;
    m_videoNotDue = TimecodeToTicks(m_video.dts) - m_videoDelay > m_videoReference;
  } else {
    const MuxTimecode audioRef = MakeMuxTimecode(m_audioReference, Mpeg1());
    const MuxTimecode videoRef = MakeMuxTimecode(m_videoReference, Mpeg1());
    m_audioNotDue = TimecodeLessOrEqual(audioRef, m_audio.pts);
    m_videoNotDue = TimecodeLessOrEqual(videoRef, m_video.dts);
  }
  const bool videoRoom = m_videoModel.Space() >= m_videoPayload;
  const bool audioRoom = m_audioModel.Space() >= m_audioPayload;
  int result = 1;
  auto videoChoice = [&]() {
    if (m_navigationPending && m_newVideoUnit && m_video.pictureType == 1) {
      m_navigationPending = false;
      result = s.navigationPacks ? WriteNavigation() : WritePaddingSector(m_videoPayload);
      m_packetsLeft = s.packetsPerPack;
    } else {
      result = WriteVideoSector(m_videoPayload);
      if (s.muxType != 1) m_firstVideoPacket = false;
    }
  };
  if (!s.systemHeaderEveryPack && m_systemHeaderPending) {
    if (s.muxType == 4) {
      result = WriteNavigation();
    } else {
      // Video CD's padding makes up its shorter system headers itself.
      int size = m_videoPayload - SystemHeaderBytes();
      if (s.muxType == 1) size = m_sectorsWritten == 1 ? m_audioPayload - 18 : m_videoPayload - 18;
      result = WritePaddingSector(size);
    }
    m_packetsLeft = s.packetsPerPack;
  } else if (videoRoom && m_videoLeft > 0 && (m_audioNotDue || m_audioLeft == 0) && !m_fourthSector) {
    videoChoice();
  } else if (audioRoom && m_audioLeft > 0 && (m_videoNotDue || m_videoLeft == 0)) {
    result = WriteAudioSector(m_audioPayload);
    if (s.muxType != 1) m_firstAudioPacket = false;
  } else if (audioRoom && !m_audioNotDue && m_audioLeft > 0) {
    result = WriteAudioSector(m_audioPayload);
    if (s.muxType != 1) m_firstAudioPacket = false;
  } else if (videoRoom && !m_videoNotDue && m_videoLeft > 0) {
    videoChoice();
  } else {
    if (s.variableRate) {
      m_bytesWritten += s.sectorSize;
    } else {
      result = WritePaddingSector(m_videoPayload);
    }
    if (result && m_videoLeft == 0 && m_audioLeft == 0) return EndOfData();
  }
  if (!result) {
    FinishStream();
    return 0;
  }
  ++m_sectorsWritten;
  return 1;
}

int CProgramMultiplexer::PackHeaderAndSystem(std::uint8_t* pack, std::uint8_t* system, int systemKind,
                                             bool paddingSector) {
  if (!m_startOfPack) return 0;
  BuildPackHeader(pack, MakeMuxTimecode(m_scr, Mpeg1()), m_muxRate, Mpeg1());
  if (!(m_systemHeaderPending || m_settings.systemHeaderEveryPack)) return 1;
  SSystemHeaderFields f;
  f.rateBound = m_muxRate;
  f.audioStreamId = m_audioStreamId;
  f.audioScale = m_audioScale;
  f.audioSize = m_audioSizeField;
  f.videoSize = m_videoBufferBytes / 1024;
  f.which = systemKind;
  f.audioBound = m_settings.audioAbsent ? 0 : 1;
  int locks = Mpeg1() ? 1 : 0;
  if (paddingSector) locks = Mpeg1() ? 1 : (m_settings.muxType == 3 ? 1 : 0);
  f.constrained = f.audioLock = f.videoLock = locks;
  BuildSystemHeader(system, f, Mpeg1());
  return 2;
}

EStamp CProgramMultiplexer::VideoStamps(int* underflow) {
  *underflow = 0;
  const int type = m_video.pictureType;
  const int policy = m_settings.timestampPolicy;
  EStamp stamps = EStamp::None;
  if (type == 1 || (type == 2 && policy != 2)) {
    stamps = EStamp::PtsDts;
  } else if (type == 3 && policy == 0) {
    stamps = EStamp::Pts;
  }
  if (m_settings.variableRate) m_extraDelay = std::max(0.0, TimecodeToTicks(m_video.dts) - m_videoDelay - m_scr);
  if (stamps != EStamp::None) {
    const double checked = TimecodeToTicks(stamps == EStamp::PtsDts ? m_video.dts : m_video.pts);
    if (m_scr > checked) {
      Note(stamps == EStamp::PtsDts ? "video DTS underflow at pack %u diff=%d fr=%d"
                                    : "video PTS underflow at pack %u diff=%d fr=%d",
           static_cast<unsigned>(m_sectorsWritten), static_cast<int>(m_scr - checked), m_videoUnitsTaken);
      ++m_videoUnderflows;
      *underflow = 1;
    }
  }
  return stamps;
}

void CProgramMultiplexer::Emit(const SSector& sector) {
  m_core.output->Write(sector.length, sector.bytes.data());
  m_bytesWritten += sector.length;
}

bool CProgramMultiplexer::NextVideoUnit(int bytes) {
  return TakeUnitBytes(
      bytes, m_videoLeft, m_newVideoUnit, [&](int n) { return m_videoModel.Queue(n, m_video.dts); },
      [&] { return PopVideo(); });
}

bool CProgramMultiplexer::NextAudioUnit(int bytes) {
  return TakeUnitBytes(
      bytes, m_audioLeft, m_newAudioUnit, [&](int n) { return m_audioModel.Queue(n, m_audio.pts); },
      [&] { return PopAudio(); });
}

bool CProgramMultiplexer::AlignsIPictures() const {
  // A navigation pack goes right before the packet that starts its GOP's
  // I picture, so in type 4 an I picture always starts a packet.
  return m_settings.iPictureAlignment || m_settings.muxType == 4;
}

int CProgramMultiplexer::BytesBeforeNextIPicture(int limit) const {
  int bytes = m_videoLeft;
  for (int i = 0; bytes < limit && i < m_core.GetVideoUnitCount(); ++i) {
    const VideoUnit& unit = m_core.GetVideoUnit(i);
    if (unit.pictureType == 1) return bytes;
    bytes += unit.size;
  }
  return limit;
}

int CProgramMultiplexer::WriteVideoSector(int payload) {
  std::uint8_t pack[14], system[18];
  const int headers = PackHeaderAndSystem(pack, system, StreamsKind(), false);
  if (headers == 2) m_systemHeaderPending = false;
  SSectorRequest r;
  r.mpeg1 = Mpeg1();
  r.originalOrCopy = m_settings.muxType == 3;
  r.packHeader = headers ? pack : nullptr;
  r.systemHeader = headers == 2 ? system : nullptr;
  r.systemKind = StreamsKind();
  r.packetSize = payload;
  r.source = m_core.GetVideoBuffer();
  r.streamId = 0xE0;
  r.bufferScale = 1;
  r.bufferSize = m_videoBufferBytes / 1024;
  r.bufferFlag = m_firstVideoPacket ? 1 : 0;
  int underflow = 0;
  bool ok = true;
  // The packet ends where the next I picture starts when I pictures are
  // aligned, however many small pictures come before it.
  const bool align = AlignsIPictures();
  const int wanted = align ? BytesBeforeNextIPicture(payload) : payload;
  if (m_newVideoUnit) {
    r.stamps = VideoStamps(&underflow);
    r.pts = m_video.pts, r.dts = m_video.dts;
    r.dataWanted = wanted;
    BuildSector(m_sector, r);
    ok = NextVideoUnit(m_sector.dataCount);
  } else {
    const int left = m_videoLeft;
    if (left >= payload) {
      r.dataWanted = payload;
      BuildSector(m_sector, r);
      ok = NextVideoUnit(m_sector.dataCount);
    } else {
      ok = m_videoModel.Queue(left, m_video.dts);
      if (!PopVideo()) {
        r.dataWanted = left;
        BuildSector(m_sector, r);
      } else if (align && m_video.pictureType == 1) {
        r.dataWanted = left;
        BuildSector(m_sector, r);
      } else {
        r.stamps = VideoStamps(&underflow);
        r.pts = m_video.pts, r.dts = m_video.dts;
        r.dataWanted = wanted;
        BuildSector(m_sector, r);
        ok = ok && NextVideoUnit(m_sector.dataCount - left);
      }
    }
  }
  Emit(m_sector);
  ++m_videoPackets;
  return ok ? 1 : 0;
}

int CProgramMultiplexer::WriteAudioSector(int payload) {
  std::uint8_t pack[14], system[18];
  const int headers = PackHeaderAndSystem(pack, system, 3, false);
  if (headers == 2) m_systemHeaderPending = false;
  SSectorRequest r;
  r.mpeg1 = Mpeg1();
  r.originalOrCopy = m_settings.muxType == 3;
  r.packHeader = headers ? pack : nullptr;
  r.systemHeader = headers == 2 ? system : nullptr;
  r.packetSize = payload;
  r.source = m_core.GetAudioBuffer();
  r.streamId = m_audioStreamId;
  r.bufferScale = m_audioScale;
  r.bufferSize = m_audioSizeField;
  r.bufferFlag = m_firstAudioPacket ? 1 : 0;
  r.zeroBytes = m_settings.zeroStuffing ? 20 : 0;
  auto stamp = [&]() {
    if (m_scr > TimecodeToTicks(m_audio.pts)) {
      Note("audio PTS underflow at pack %u", static_cast<unsigned>(m_sectorsWritten));
      ++m_audioUnderflows;
    }
    r.stamps = EStamp::Pts;
    r.pts = m_audio.pts;
  };
  bool ok = true;
  if (m_newAudioUnit) {
    stamp();
    r.dataWanted = payload;
    BuildSector(m_sector, r);
    ok = NextAudioUnit(m_sector.dataCount);
  } else {
    const int left = m_audioLeft;
    if (left >= payload) {
      r.dataWanted = payload;
      BuildSector(m_sector, r);
      ok = NextAudioUnit(m_sector.dataCount);
    } else {
      ok = m_audioModel.Queue(left, m_audio.pts);
      if (!PopAudio()) {
        r.dataWanted = left;
        BuildSector(m_sector, r);
      } else {
        stamp();
        r.dataWanted = payload;
        BuildSector(m_sector, r);
        ok = ok && NextAudioUnit(m_sector.dataCount - left);
      }
    }
  }
  Emit(m_sector);
  ++m_audioPackets;
  return ok ? 1 : 0;
}

int CProgramMultiplexer::WritePaddingSector(int size) {
  std::uint8_t pack[14], system[18];
  // Video CD opens with a system header of the video and one of the
  // audio; a stream of video only has the first alone.
  int kind = StreamsKind();
  if (m_settings.muxType == 1 && !m_settings.audioAbsent) kind = m_sectorsWritten == 0 ? 1 : 2;
  const int headers = PackHeaderAndSystem(pack, system, kind, true);
  SSectorRequest r;
  r.mpeg1 = Mpeg1();
  r.packHeader = headers ? pack : nullptr;
  r.systemHeader = headers == 2 ? system : nullptr;
  r.systemKind = kind;
  r.streamId = 0xBE;
  r.packetSize = size;
  if (headers == 2) {
    if (m_settings.muxType != 1 || kind == 2 || m_settings.audioAbsent) m_systemHeaderPending = false;
    if (m_settings.muxType == 1) {
      r.packetSize += 3;
      if (kind == 2 && m_settings.zeroStuffing) r.zeroBytes = 20;
    }
  }
  BuildSector(m_sector, r);
  Emit(m_sector);
  ++m_paddingPackets;
  return 1;
}

int CProgramMultiplexer::WriteNavigation() {
  std::vector<std::uint8_t> sector = BuildNavigationPack(MakeMuxTimecode(m_scr, false), m_muxRate,
                                                         m_settings.sectorSize, m_settings.navigationPacks != 0);
  // Without sound the system header bounds no audio stream; its entries
  // keep their places, as the PCI and DSI packets after it must.
  if (m_settings.audioAbsent) sector[23] = static_cast<std::uint8_t>(sector[23] & 0x03);
  m_core.output->Write(static_cast<int>(sector.size()), sector.data());
  m_bytesWritten += static_cast<std::int64_t>(sector.size());
  m_systemHeaderPending = false;
  return 1;
}

void CProgramMultiplexer::FinishStream() {
  if (m_ended) return;
  m_ended = true;
  const int type = m_settings.muxType;
  if (m_videoPayload > 0 && (type == 1 || type == 3 || type == 4)) {
    // Pack header, a padding packet filling the sector, and the end code.
    m_scr += m_ticksPerSector + m_extraDelay;
    std::vector<std::uint8_t> sector(static_cast<std::size_t>(m_settings.sectorSize), 0);
    int pos = BuildPackHeader(sector.data(), MakeMuxTimecode(m_scr, Mpeg1()), m_muxRate, Mpeg1());
    const int length = m_settings.sectorSize - pos - 6 - 4;
    sector[static_cast<std::size_t>(pos + 2)] = 1;
    sector[static_cast<std::size_t>(pos + 3)] = 0xBE;
    sector[static_cast<std::size_t>(pos + 4)] = static_cast<std::uint8_t>(length >> 8);
    sector[static_cast<std::size_t>(pos + 5)] = static_cast<std::uint8_t>(length);
    pos += 6;
    std::fill(sector.begin() + pos, sector.begin() + pos + length, 0xFF);
    if (Mpeg1()) sector[static_cast<std::size_t>(pos)] = 0x0F;
    pos += length;
    sector[static_cast<std::size_t>(pos + 2)] = 1;
    sector[static_cast<std::size_t>(pos + 3)] = 0xB9;
    m_core.output->Write(m_settings.sectorSize, sector.data());
    m_bytesWritten += m_settings.sectorSize;
  } else {
    const std::uint8_t end[4] = {0, 0, 1, 0xB9};
    m_core.output->Write(4, end);
    m_bytesWritten += 4;
  }
  m_core.output->End();
  if (m_videoUnderflows) Note(" %u video underflows", static_cast<unsigned>(m_videoUnderflows));
  if (m_audioUnderflows) Note(" %u audio underflows", static_cast<unsigned>(m_audioUnderflows));
  Note("  %d packets written.", m_sectorsWritten);
  m_videoModel.Free();
  m_audioModel.Free();
}
