// The encoder flow: PCM and coded audio into the audio elementary stream,
// coded pictures into the video elementary stream with the headers a
// program stream needs, the multiplexer pump, Finish and Close with the
// timing report.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/win/trace_file.h"
#include "mpeg/audio/mpeg_audio_header.h"
#include "mpeg/encoder/encoder_queues.h"
#include "mpeg/encoder/mpeg_encoder_core.h"
#include "platform/win/clock.h"

namespace {

// Samples waiting in the audio queue before a frame is taken (one stereo
// Layer II frame).
constexpr std::int64_t kAudioReserve = 2304;

}  // namespace

// The new encoder is set up before it replaces the member, so if Setup throws, the encoder in use
// before stays in place.
void CMpegEncoderCore::SetupAudio(const SAudioEncoderSettings& settings) {
  auto encoder = std::make_unique<CMpegAudioEncoder>();
  encoder->Setup(settings);
  m_audioEncoder = std::move(encoder);
}

// Presentation time of the next audio frame in 27 MHz ticks: the duration of the frames counted so
// far plus one video frame period. With 1152 samples at 48000 Hz a frame lasts 24 ms, or 648000
// ticks; at 25 pictures per second the offset is 1080000. Without an encoder, 1152 samples and
// 48000 Hz are assumed.
double CMpegEncoderCore::AudioPts() const {
  const double frameRate = m_kernels != nullptr ? m_settings.frameRate : m_frameRate;
  const int samplesPerFrame = m_audioEncoder ? m_audioEncoder->SamplesPerFrame() : 1152;
  const int sampleRate = m_audioEncoder ? m_audioEncoder->SampleRate() : 48000;
  return static_cast<double>(samplesPerFrame) * m_audioFrameCounter / (sampleRate * 0.001) * 27000.0 +
         27000000.0 / frameRate;
}

int CMpegEncoderCore::EncodeAudioFrame() {
  if (!m_audioEncoder || audioQueue == nullptr) return 0;
  // A full unit list refuses the frame before anything is read or written,
  // so the ring never holds bytes that no unit accounts for.
  if (GetAudioUnitCount() >= CUnitList<AudioUnit>::kCapacity) return 0;
  const int n = m_audioEncoder->InputValues();
  const std::int16_t* pcm = nullptr;
  if (audioQueue->GetAvailable() < n || !audioQueue->Read(n, &pcm)) return 0;
  const DWORD t0 = GetTickCount();
  // The time is taken before the counter moves, so the first frame gets just the offset of one
  // video frame.
  const MuxTimecode pts = MakeTimecode(AudioPts());
  ++m_audioFrameCounter;
  m_audioEncoder->EncodeFrame(pcm, m_audioWriter);
  m_audioWriter.Flush();
  // The unit's size is the growth of the writer's bit count since the previous frame, rounded up
  // to whole bytes. m_audioBitsBeforeFrame must follow each frame, or the next unit would claim
  // this frame's bytes as well.
  const double frameBits = m_audioWriter.GetBitCount() - m_audioBitsBeforeFrame;
  m_audioBitsBeforeFrame += frameBits;
  QueueAudioUnit(static_cast<int>(std::ceil(frameBits / 8)), pts);
  stageTimers[8] += static_cast<int>(GetTickCount() - t0);
  return n;
}

int CMpegEncoderCore::AddCodedAudioFrame(const std::uint8_t* bytes, int size) {
  if (bytes == nullptr || size <= 0 || GetAudioUnitCount() >= CUnitList<AudioUnit>::kCapacity) return kRefused;
  // The frame's own header gives its duration when it has one.
  double pts = AudioPts();
  if (size >= 4) {
    const std::uint32_t word = static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
                               static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
    if (IsMpegAudioHeader(word)) {
      const MpegAudioHeader h = DecodeMpegAudioHeader(word);
      // Samples per frame follow from the layer: 384 for Layer I, 576 for Layer III when id is 0,
      // and 1152 otherwise. The time multiplies this frame's duration by the frame counter, so it
      // is right as long as the earlier frames had the same duration.
      const int samples = h.layer == 1 ? 384 : (h.layer == 3 && h.id == 0) ? 576 : 1152;
      const double frameRate = m_kernels != nullptr ? m_settings.frameRate : m_frameRate;
      pts = static_cast<double>(samples) * m_audioFrameCounter / (h.sampleRate * 0.001) * 27000.0 +
            27000000.0 / frameRate;
    }
  }
  ++m_audioFrameCounter;
  // The frame goes straight into the ring, past the bit writer. The writer is therefore flushed
  // first to keep the stream order, and told of the bits afterwards so that its count still
  // matches the bytes in the ring.
  m_audioWriter.Flush();
  GetAudioBuffer()->WriteBytes(size, bytes);
  m_audioWriter.AccountBytes(static_cast<std::uint64_t>(size) * 8);
  const double frameBits = m_audioWriter.GetBitCount() - m_audioBitsBeforeFrame;
  m_audioBitsBeforeFrame += frameBits;
  QueueAudioUnit(static_cast<int>(std::ceil(frameBits / 8)), MakeTimecode(pts));
  return 1;
}

// Takes either one coded frame or one slot of 16-bit PCM. PCM is copied into the queue, encoded
// while more than the reserve is waiting, and then offered to the multiplexer. The result is
// kRefused for input not taken, otherwise that of the last multiplexer run.
int CMpegEncoderCore::EncodeAudio(const std::uint8_t* bytes, int size, bool coded) {
  if (coded) {
    if (AddCodedAudioFrame(bytes, size) == kRefused) return kRefused;
    return RunMultiplexer();
  }
  if (audioQueue == nullptr || audioQueue->CurrentSlot() == nullptr || !m_audioEncoder || bytes == nullptr) {
    return kRefused;
  }
  const int samplesPerSlot = audioQueue->GetSamplesPerSlot();
  const std::int64_t slotBytes = static_cast<std::int64_t>(samplesPerSlot) * 2;
  // A slot larger than the queue's slot, or a queue without room for a
  // whole slot, refuses the input: unread samples are never overwritten.
  if (size < 0 || size > slotBytes || audioQueue->GetAvailable() + samplesPerSlot >= audioQueue->GetRingSize()) {
    // Even a refused slot runs the multiplexer, which can release queued audio units and so let a
    // later call encode waiting samples and free room in the queue.
    RunMultiplexer();
    return kRefused;
  }
  std::uint8_t* slot = reinterpret_cast<std::uint8_t*>(audioQueue->CurrentSlot());
  std::memcpy(slot, bytes, static_cast<std::size_t>(size));
  // The write side moves by a whole slot; a short slot is completed with
  // silence rather than with what the slot held before.
  std::memset(slot + size, 0, static_cast<std::size_t>(slotBytes - size));
  audioQueue->AdvanceSlot();
  // The loop ends at the first frame that EncodeAudioFrame turns down, for instance on a full unit
  // list; the samples stay queued. The flag goes back to 1 below, after the multiplexer has had a
  // chance to make room, so the next call tries again.
  while (audioQueue->GetAvailable() > kAudioReserve && audioAccepted) {
    audioAccepted = EncodeAudioFrame() != 0 ? 1 : 0;
  }
  RunMultiplexer();
  audioAccepted = 1;
  return RunMultiplexer();
}

int CMpegEncoderCore::AddCodedPicture(const std::uint8_t* bytes, int size) {
  // The picture must begin with its picture start code and header bytes,
  // and the sequence headers written before it need the video set-up.
  if (bytes == nullptr || size < 6 || bytes[0] != 0 || bytes[1] != 0 || bytes[2] != 1 || bytes[3] != 0 ||
      m_kernels == nullptr) {
    return kRefused;
  }
  if (GetVideoUnitCount() >= CUnitList<VideoUnit>::kCapacity) {
    RunMultiplexer();
    if (GetVideoUnitCount() >= CUnitList<VideoUnit>::kCapacity) return kRefused;
  }
  const DWORD t0 = GetTickCount();
  m_videoWriter.Flush();
  // When Finish has just begun a new sequence, the start position was recorded before its headers.
  // It is kept here so that the headers count as part of this first picture's unit.
  if (!m_headerPending) pictureStartPosition = static_cast<int>(std::ceil(m_videoWriter.GetBitCount() / 8));
  m_headerPending = false;
  // After the start code come ten bits of temporal reference and three bits of picture type. With
  // bytes[4] = 0x01 and bytes[5] = 0x48 the reference is 1 * 4 + 1 = 5 and the type (0x48 >> 3) &
  // 7 = 1, an intra picture.
  const int pictureType = (bytes[5] >> 3) & 7;
  const int temporalReference = bytes[4] * 4 + (bytes[5] >> 6);
  // Each intra picture opens a new group: the sequence headers are repeated and the group header
  // carries the number of pictures counted so far, earlier sequences included. A pending broken
  // link is written once and then cleared.
  if (pictureType == 1) {
    m_picturesSinceGop = 0;
    WriteSequenceHeader();
    if (mpegVersion > 1) {
      WriteSequenceExtension();
      WriteSequenceDisplayExtension();
    }
    const int number = framesInSequence + earlierFrames;
    WriteGopHeader(number, number == 0 ? 1 : 0, brokenLinkPending);
    brokenLinkPending = 0;
  }
  m_videoWriter.Flush();
  GetVideoBuffer()->WriteBytes(size, bytes);
  m_videoWriter.AccountBytes(static_cast<std::uint64_t>(size) * 8);
  // The unit spans from pictureStartPosition to the current end, so headers written above are
  // included in its size along with the picture's own bytes.
  const int unitSize = static_cast<int>(std::ceil(m_videoWriter.GetBitCount() / 8)) - pictureStartPosition;
  QueueExternalPicture(unitSize, pictureType, temporalReference, m_picturesSinceGop);
  ++m_picturesSinceGop;
  stageTimers[7] += static_cast<int>(GetTickCount() - t0);
  multiplexerRunning = RunMultiplexer();
  return multiplexerRunning;
}

void CMpegEncoderCore::TakeVideoStream(std::vector<std::uint8_t>* stream) {
  CElementaryStreamBuffer* ring = GetVideoBuffer();
  const std::uint8_t* bytes = nullptr;
  // One read takes the whole fill level, and the bytes are copied at once because the pointer
  // holds just until the next call on the ring. The units are then popped, since the bytes they
  // describe have left the ring.
  const std::int64_t n = ring->Read(ring->GetFillLevel(), &bytes);
  if (n > 0) stream->insert(stream->end(), bytes, bytes + n);
  VideoUnit unit;
  while (PopVideoUnit(&unit)) {
  }
}

// Adds up the sizes of the queued units and, despite its name, removes nothing. The sum is cut to
// 1 << 30 so that it fits the int result.
int CMpegEncoderCore::TakeUnitsBytes(bool video) const {
  std::int64_t total = 0;
  if (video) {
    for (int i = 0; i < m_videoUnits.GetCount(); ++i) total += m_videoUnits[i].size;
  } else {
    for (int i = 0; i < m_audioUnits.GetCount(); ++i) total += m_audioUnits[i].size;
  }
  return static_cast<int>(std::min<std::int64_t>(total, 1 << 30));
}

// Returns 1 when there is no multiplexer or it still waits for its first units, and 0 when it
// cannot start, has ended or fails to write a sector.
int CMpegEncoderCore::RunMultiplexer() {
  if (!m_multiplexer) return 1;
  CMultiplexerInterface& mux = *m_multiplexer;
  // A stream of video only starts and goes on without audio units.
  const bool audioAbsent = mux.AudioAbsent();
  if (!mux.IsStarted()) {
    if (GetVideoUnitCount() < 1 || (!audioAbsent && GetAudioUnitCount() < 1)) return 1;
    if (!mux.Start()) return 0;
  }
  if (mux.IsEnded()) return 0;
  const DWORD t0 = GetTickCount();
  mux.LoadCurrentUnits();
  int result = 1;
  // A sector is written while the queued bytes exceed the payload, in both streams unless audio is
  // absent. The remainder waits for more input; DrainMultiplexer and FlushMultiplexer write it at
  // the end.
  while (TakeUnitsBytes(true) > mux.VideoPayload() && (audioAbsent || TakeUnitsBytes(false) > mux.AudioPayload())) {
    if (!mux.WriteSector()) {
      result = 0;
      break;
    }
  }
  stageTimers[9] += static_cast<int>(GetTickCount() - t0);
  return result;
}

// Needs a multiplexer to exist, which Finish checks. Unlike RunMultiplexer it goes on with less
// than a payload queued, until both streams are used up or a sector fails.
void CMpegEncoderCore::DrainMultiplexer() {
  CMultiplexerInterface& mux = *m_multiplexer;
  const DWORD t0 = GetTickCount();
  while (!mux.IsEnded() && (GetVideoUnitCount() > 0 || GetAudioUnitCount() > 0 || mux.CurrentVideoBytes() > 0 ||
                            mux.CurrentAudioBytes() > 0)) {
    mux.LoadCurrentUnits();
    if (!mux.WriteSector()) break;
  }
  // What could not be multiplexed leaves the rings with its units.
  std::int64_t videoDiscarded = 0, audioDiscarded = 0;
  const std::uint8_t* ignored = nullptr;
  VideoUnit v;
  while (PopVideoUnit(&v)) videoDiscarded += GetVideoBuffer()->Read(v.size, &ignored);
  AudioUnit a;
  while (PopAudioUnit(&a)) {
    audioDiscarded += GetAudioBuffer()->Read(a.size, &ignored);
    // A discarded frame gives back its place in the frame counter and its bits, so later audio
    // times continue from what was really multiplexed.
    --m_audioFrameCounter;
    if (m_audioBitsBeforeFrame >= a.size * 8.0) m_audioBitsBeforeFrame -= a.size * 8.0;
  }
  // The writers' totals are lowered by the discarded bytes, which keeps later unit positions in
  // step with the bytes that remain accounted for.
  m_videoWriter.Init(m_videoWriter.GetBitCount64() - static_cast<std::uint64_t>(videoDiscarded) * 8);
  m_audioWriter.Init(m_audioWriter.GetBitCount64() - static_cast<std::uint64_t>(audioDiscarded) * 8);
  mux.DropCurrentVideo();
  mux.DropCurrentAudio();
  stageTimers[9] += static_cast<int>(GetTickCount() - t0);
}

// Ends the running sequence, drains what is queued and, for a restart, opens the next one. Samples
// at or below the audio reserve are dropped with the queue's reset. The frame count moves to
// earlierFrames first, so group numbering carries on.
int CMpegEncoderCore::Finish(bool restart) {
  if (m_sequenceOpen) EndVideoSequence();
  while (audioQueue != nullptr && audioQueue->GetAvailable() > kAudioReserve && audioAccepted) {
    audioAccepted = EncodeAudioFrame() != 0 ? 1 : 0;
  }
  earlierFrames += framesInSequence;
  framesInSequence = 0;
  audioAccepted = 1;
  multiplexerRunning = 1;
  if (audioQueue != nullptr) audioQueue->Reset();
  if (frameQueue != nullptr) frameQueue->Reset();
  if (m_multiplexer && m_multiplexer->IsStarted()) DrainMultiplexer();
  // The rings start afresh only when no unit still needs their bytes (a
  // multiplexer that has not started keeps everything queued).
  if (GetVideoUnitCount() == 0 && GetAudioUnitCount() == 0) {
    m_videoWriter.Reset();
    m_audioWriter.Reset();
    m_audioBitsBeforeFrame = 0;
  }
  if (!restart) {
    brokenLinkPending = 1;
    return 1;
  }
  if (m_kernels != nullptr) {
    m_videoWriter.Flush();
    // The position must be taken before BeginVideoSequence writes; together with m_headerPending
    // it makes the first coded picture's unit cover those headers.
    pictureStartPosition = static_cast<int>(std::ceil(m_videoWriter.GetBitCount() / 8));
    BeginVideoSequence();
    m_headerPending = true;
    twoFieldDuration = 0.0333667;
    threeFieldDuration = 0.05005;
  }
  return 1;
}

void CMpegEncoderCore::FlushMultiplexer() {
  if (!m_multiplexer || !m_multiplexer->IsStarted()) return;  // nothing was ever written
  CMultiplexerInterface& mux = *m_multiplexer;
  while (!mux.IsEnded() && (GetVideoUnitCount() > 0 || GetAudioUnitCount() > 0 || mux.CurrentVideoBytes() > 0 ||
                            mux.CurrentAudioBytes() > 0)) {
    mux.LoadCurrentUnits();
    const int result = mux.WriteSector();
    // A stream whose ring is empty has nothing left to send, so its current unit and list are
    // cleared. Without this the loop condition could stay true on units that have no bytes.
    if (GetVideoBuffer()->GetFillLevel() == 0) {
      mux.DropCurrentVideo();
      m_videoUnits.Clear();
    }
    if (GetAudioBuffer()->GetFillLevel() == 0) {
      mux.DropCurrentAudio();
      m_audioUnits.Clear();
    }
    if (!result) break;
  }
  mux.FinishStream();
}

// Label i describes stageTimers[i], so the two orders must stay in step. The total adds timers 7,
// 8 and 9 alone, the video, audio and multiplexer times; the others are listed but not summed.
// With 50 frames in a total of 2000 ms the rate is 25.
std::vector<std::string> CMpegEncoderCore::TimingReport() const {
  static const char* const kLabels[10] = {"ME Time(ms): %d\r\n",        "DCT Time(ms): %d\r\n",
                                          "DCT Type ES Time(ms): %d\r\n", "Trans Time(ms): %d\r\n",
                                          "IQuant Time (ms): %d\r\n",   "lITransTime (ms):%d\r\n",
                                          "PutPicTime(ms):%d\r\n",      "Video Encode Time (ms):%d\r\n",
                                          "Audio Encode Time (ms):%d\r\n", "Multilex Time (ms):%d\r\n"};
  std::vector<std::string> lines;
  char text[128];
  for (int i = 0; i < 10; ++i) {
    std::snprintf(text, sizeof text, kLabels[i], stageTimers[static_cast<std::size_t>(i)]);
    lines.emplace_back(text);
  }
  const int total = stageTimers[7] + stageTimers[8] + stageTimers[9];
  std::snprintf(text, sizeof text, "Total time(ms): %d\r\n", total);
  lines.emplace_back(text);
  std::snprintf(text, sizeof text, "encodeFrameNumber: %d\r\n", framesInSequence);
  lines.emplace_back(text);
  // No measured time gives no rate rather than a division by zero.
  std::snprintf(text, sizeof text, "Encode FPS:%f\r\n", total > 0 ? framesInSequence * 1000.0 / total : 0.0);
  lines.emplace_back(text);
  return lines;
}

// Runs once; later calls return at the guard. The sequence is ended before the flush so that its
// last bytes can still be multiplexed, and the flush is skipped when the multiplexer has stopped
// on a failure.
void CMpegEncoderCore::Close() {
  if (m_closed) return;
  m_closed = true;
  if (m_sequenceOpen) EndVideoSequence();
  if (videoEncoderUsed && m_settings.rateControl && diagnostics) {
    char text[64];
    if (vbvOverflows) std::snprintf(text, sizeof text, "Warning VBV delay overflows = %d", vbvOverflows);
    if (vbvUnderflows) std::snprintf(text, sizeof text, "Warning VBV delay underflows = %d", vbvUnderflows);
  }
  if (multiplexerRunning) FlushMultiplexer();
  for (const std::string& line : TimingReport()) WriteTrace(0, "%s", line.c_str());
}
