#include "components/authoring/elementary_remux.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "components/authoring/part_bytes.h"
#include "mpeg/audio/mpeg_audio_header.h"
#include "mpeg/encoder/mpeg_encoder.h"
#include "mpeg/encoder/mpeg_encoder_core.h"
#include "mpeg/mux/program_multiplexer.h"
#include "mpeg/video/vlc_tables.h"

namespace {

// The four bytes at `p` as one word, the first most significant (an audio
// frame header as the sync search reads it).
std::uint32_t WordAt(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// Reads bits most significant first; past the end it gives zeros.
class CRemuxBitReader {
 public:
  CRemuxBitReader(const std::uint8_t* bytes, std::size_t size) : m_bytes(bytes), m_size(size) {}
  std::uint32_t Get(int bits) {
    std::uint32_t value = 0;
    for (int i = 0; i < bits; ++i) {
      const std::size_t byte = m_position >> 3;
      const int bit = byte < m_size ? (m_bytes[byte] >> (7 - (m_position & 7))) & 1 : 0;
      value = value << 1 | static_cast<std::uint32_t>(bit);
      ++m_position;
    }
    return value;
  }

 private:
  const std::uint8_t* m_bytes;
  std::size_t m_size;
  std::size_t m_position = 0;
};

bool StartCodeAt(std::span<const std::uint8_t> s, std::size_t i) {
  return i + 3 < s.size() && s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1;
}

// The sequence header's bit_rate_value that marks a variable rate.
constexpr std::uint32_t kVariableRateMarker = 0x3FFFF;

// The most a disc's program stream may carry, bits a second: DVD-Video's
// mux rate and video rate, and the SVCD and VCD video rates.
constexpr double kDvdMuxRateLimit = 10080000;
constexpr double kDvdVideoRateLimit = 9800000;
constexpr double kSvcdVideoRateLimit = 2600000;
constexpr double kVcdVideoRateLimit = 1151929.1;
// How often a measured rate is raised before the part is written as it is.
constexpr int kMaxRateSteps = 12;

double FrameRateOfCode(int code) {
  static const double kRates[] = {0, 24000.0 / 1001, 24, 25, 30000.0 / 1001, 30, 50, 60000.0 / 1001, 60};
  return code >= 1 && code <= 8 ? kRates[code] : 0;
}

// The program stream into its file. The multiplexer hands over a sector
// at a time; they are gathered into writes of 1 MiB (a stream's default
// buffer made a system call of every other 2048-byte sector).
class CRemuxFileOutput final : public CMuxOutput {
 public:
  static constexpr std::size_t kBufferSize = 1 << 20;

  CRemuxFileOutput() { m_buffer.reserve(kBufferSize); }
  ~CRemuxFileOutput() override {
    if (m_fd >= 0) ::close(m_fd);
  }
  CRemuxFileOutput(const CRemuxFileOutput&) = delete;
  CRemuxFileOutput& operator=(const CRemuxFileOutput&) = delete;

  bool Open(const std::string& path) {
    m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return m_fd >= 0;
  }
  int Write(int size, const std::uint8_t* bytes) override {
    if (size <= 0) return size;
    const auto length = static_cast<std::size_t>(size);
    written += length;
    if (m_buffer.size() + length > kBufferSize) Flush();
    if (length >= kBufferSize) {
      WriteAll(bytes, length);
    } else {
      m_buffer.insert(m_buffer.end(), bytes, bytes + length);
    }
    return size;
  }
  void End() override {}
  // The rest written and the file closed; false when any write failed.
  bool Close() {
    Flush();
    if (m_fd >= 0 && ::close(m_fd) != 0) failed = true;
    m_fd = -1;
    return !failed;
  }
  bool failed = false;
  std::size_t written = 0;  // bytes the multiplexer handed over

 private:
  void Flush() {
    WriteAll(m_buffer.data(), m_buffer.size());
    m_buffer.clear();
  }
  void WriteAll(const std::uint8_t* bytes, std::size_t length) {
    while (length > 0 && !failed) {
      const ssize_t written = ::write(m_fd, bytes, length);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        failed = true;
        break;
      }
      bytes += written;
      length -= static_cast<std::size_t>(written);
    }
  }

  int m_fd = -1;
  std::vector<std::uint8_t> m_buffer;
};

}  // namespace

SVideoSequenceInfo ReadVideoSequenceInfo(std::span<const std::uint8_t> video) {
  SVideoSequenceInfo info;
  for (std::size_t i = 0; i + 12 < video.size(); ++i) {
    if (!StartCodeAt(video, i) || video[i + 3] != 0xB3) continue;
    CRemuxBitReader r(video.data() + i + 4, video.size() - i - 4);
    info.mpegVersion = 1;
    info.width = static_cast<int>(r.Get(12));
    info.height = static_cast<int>(r.Get(12));
    info.aspectCode = static_cast<int>(r.Get(4));
    info.frameRateCode = static_cast<int>(r.Get(4));
    info.frameRate = FrameRateOfCode(info.frameRateCode);
    const std::uint32_t rateValue = r.Get(18);
    info.bitRate = rateValue * 400.0;
    info.variableRate = rateValue == kVariableRateMarker;
    r.Get(1);
    info.vbvBufferSize = static_cast<int>(r.Get(10));
    r.Get(1);
    info.loadIntra = r.Get(1) != 0;
    if (info.loadIntra) {
      for (int k = 0; k < 64; ++k) info.intraMatrix[kScanTables[0][k]] = static_cast<std::uint8_t>(r.Get(8));
    }
    info.loadNonIntra = r.Get(1) != 0;
    if (info.loadNonIntra) {
      for (int k = 0; k < 64; ++k) info.nonIntraMatrix[kScanTables[0][k]] = static_cast<std::uint8_t>(r.Get(8));
    }
    // A sequence extension before the next header makes it MPEG-2.
    for (std::size_t j = i + 12; j + 10 < video.size(); ++j) {
      if (!StartCodeAt(video, j)) continue;
      if (video[j + 3] == 0xB5 && (video[j + 4] >> 4) == 1) {
        CRemuxBitReader e(video.data() + j + 4, video.size() - j - 4);
        e.Get(4);
        info.mpegVersion = 2;
        info.profileAndLevel = static_cast<int>(e.Get(8));
        info.progressiveSequence = static_cast<int>(e.Get(1));
        e.Get(2);
        info.width |= static_cast<int>(e.Get(2)) << 12;
        info.height |= static_cast<int>(e.Get(2)) << 12;
        const std::uint32_t rateExtension = e.Get(12);
        info.bitRate += static_cast<double>(rateExtension) * 400.0 * (1 << 18);
        if (rateExtension != 0) info.variableRate = false;
        e.Get(1);
        info.vbvBufferSize |= static_cast<int>(e.Get(8)) << 10;
      }
      break;
    }
    break;
  }
  return info;
}

std::vector<SByteRange> SplitCodedPictures(std::span<const std::uint8_t> s) {
  std::vector<SByteRange> pictures;
  bool open = false;
  std::size_t start = 0;
  // A start code ends in the only 0x01 of its prefix: memchr finds each
  // 0x01 and the two bytes before it tell whether a prefix ends there
  // (a byte at a time this scan was the largest cost of a part's remux).
  // After a code the search goes on past its code byte.
  const std::uint8_t* const data = s.data();
  const std::size_t size = s.size();
  std::size_t from = 2;
  while (from + 1 < size) {
    const void* found = std::memchr(data + from, 1, size - 1 - from);
    if (found == nullptr) break;
    const std::size_t one = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - data);
    if (data[one - 1] != 0 || data[one - 2] != 0) {
      from = one + 1;
      continue;
    }
    const std::size_t i = one - 2;
    const int code = data[one + 1];
    if (code == 0x00 || code == 0xB3 || code == 0xB8 || code == 0xB7) {
      if (open) pictures.push_back({start, i - start});
      open = code == 0x00;
      start = i;
    }
    from = one + 3;
  }
  if (open) pictures.push_back({start, size - start});
  return pictures;
}

std::vector<SByteRange> SplitAudioFrames(std::span<const std::uint8_t> a) {
  std::vector<SByteRange> frames;
  std::size_t i = 0;
  while (i + 4 <= a.size()) {
    const std::uint32_t word = WordAt(a.data() + i);
    if (!IsMpegAudioHeader(word)) {
      i += static_cast<std::size_t>(MpegAudioSyncStep(word));
      continue;
    }
    const MpegAudioHeader h = DecodeMpegAudioHeader(word);
    if (h.frameLength <= 4 || i + static_cast<std::size_t>(h.frameLength) > a.size()) {
      if (h.frameLength > 4) break;  // a cut last frame is left out
      ++i;
      continue;
    }
    frames.push_back({i, static_cast<std::size_t>(h.frameLength)});
    i += static_cast<std::size_t>(h.frameLength);
  }
  return frames;
}

namespace {

// Whole units of the sequence header's field (400 bits a second).
double RoundUpRate(double rate) { return std::max(400.0, std::ceil(rate / 400.0) * 400.0); }

// The pictures' bytes over their duration, bits a second.
double AverageVideoRate(const std::vector<SByteRange>& pictures, double frameRate) {
  std::size_t bytes = 0;
  for (const SByteRange& picture : pictures) bytes += picture.size;
  return RoundUpRate(static_cast<double>(bytes) * 8.0 * frameRate / static_cast<double>(pictures.size()));
}

// The start delay, in seconds, that delivering the video at a constant
// `rate` needs so that each picture has come in whole when it is decoded
// (the pictures a frame period apart in coded order): a stream that gives
// no delay of its own (vbv_delay 0xFFFF) is started late enough for its
// bursts of large pictures.
double StartDelay(const std::vector<SByteRange>& pictures, double frameRate, double rate) {
  double bytes = 0, delay = 0;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    bytes += static_cast<double>(pictures[i].size);
    delay = std::max(delay, bytes * 8.0 / rate - static_cast<double>(i) / frameRate);
  }
  return delay;
}

// The picture header's vbv_delay is 0xFFFF: the stream's rate varies, so
// no picture tells how long the decoder's buffer fills before it is taken
// out, and the sequence header's bit_rate is the peak the buffer fills at.
bool GivesNoVbvDelay(const std::uint8_t* picture, std::size_t size) {
  if (size < 8) return false;
  return ((picture[5] & 7) << 13 | picture[6] << 5 | picture[7] >> 3) == 0xFFFF;
}

// How a part whose header gives its rate is multiplexed.
struct SHeaderRate {
  double videoRate = 0;  // bits a second
  int startDelayMs = 0;  // 0: the multiplexer's own (the first units' time or the first vbv_delay)
  bool variable = false;
};

// A DVD part coded at a variable rate (MPEG-2, its first picture without
// a vbv_delay) goes out at up to the header's peak with no padding while
// the decoder's buffer is full: delivered at the peak as a constant rate,
// every second of it would be padded up to the peak. Its first picture is
// decoded once the buffer has had the time to fill at the peak: an
// encoder at a variable rate plans its pictures against a buffer that
// fills at the peak from at most full (ours from seven eighths), so no
// picture comes late after that; the sectors that cannot go in while the
// buffer is full are left out rather than padded. Other parts keep the header's rate as a
// constant rate, and Video CD and SVCD always do.
SHeaderRate HeaderRateOf(const SVideoSequenceInfo& info, ERemuxLayout layout, const std::uint8_t* firstPicture,
                         std::size_t firstPictureSize) {
  SHeaderRate r;
  r.videoRate = info.bitRate;
  if (layout != ERemuxLayout::kDvd || info.mpegVersion != 2 || info.bitRate <= 0 ||
      !GivesNoVbvDelay(firstPicture, firstPictureSize)) {
    return r;
  }
  r.variable = true;
  const double muxBufferBits = SMuxSettings::Dvd(info.bitRate, 8).videoBufferKb * 1024.0 * 8.0;
  const double bufferBits =
      info.vbvBufferSize > 0 ? std::min(muxBufferBits, info.vbvBufferSize * 16384.0) : muxBufferBits;
  r.startDelayMs = std::max(1, static_cast<int>(std::ceil(bufferBits / info.bitRate * 1000.0)));
  return r;
}

// The most video a part of the layout may carry, bits a second.
double VideoRateLimit(ERemuxLayout layout, double audioBitRate) {
  if (layout == ERemuxLayout::kSvcd) return kSvcdVideoRateLimit;
  if (layout == ERemuxLayout::kVcd) return kVcdVideoRateLimit;
  // What the DVD's mux rate leaves for the video: whole sectors a second,
  // less the sound's, the navigation packs' and the packets cut short
  // before I pictures, each sector carrying 2,000 bytes of payload.
  const double sectors = std::floor(kDvdMuxRateLimit / 8.0 / 2048.0) - 8.0 - std::ceil(audioBitRate / 8.0 / 2000.0);
  return std::floor(std::min(kDvdVideoRateLimit, sectors * 2000.0 * 8.0) / 400.0) * 400.0;
}

}  // namespace

ERemuxLayout RemuxLayoutOfPreset(int preset) {
  if (preset == 1) return ERemuxLayout::kVcd;
  if (preset == 3) return ERemuxLayout::kSvcd;
  return ERemuxLayout::kDvd;
}

bool RemuxElementaryStreams(std::span<const std::uint8_t> video, std::span<const std::uint8_t> audio,
                            ERemuxLayout layout, const std::string& outPath, std::string* error) {
  return RemuxElementaryStreams(video, SplitCodedPictures(video), audio, layout, outPath, error);
}

namespace {

// What the multiplexer's set-up needs of the sound: the first frame's rate
// and the time a frame lasts; or that the part has no sound at all.
struct SRemuxAudioSetup {
  bool absent = false;  // no audio frame: a stream of video only
  int rateIndex = 8;
  double bitRate = 0;  // bits a second
  double frameSeconds = 1152.0 / 48000.0;
};

// False for a frame in free format.
bool ReadAudioSetup(const std::uint8_t* f, SRemuxAudioSetup* setup) {
  const MpegAudioHeader h = DecodeMpegAudioHeader(static_cast<std::uint32_t>(f[0]) << 24 |
                                                  static_cast<std::uint32_t>(f[1]) << 16 |
                                                  static_cast<std::uint32_t>(f[2]) << 8 | f[3]);
  if (h.bitRate <= 0 || h.sampleRate <= 0) return false;
  setup->rateIndex = h.bitRateIndex;
  setup->bitRate = h.bitRate * 1000.0;
  setup->frameSeconds = (h.layer == 1 ? 384.0 : 1152.0) / h.sampleRate;
  return true;
}

// One pass of the multiplexer over a part with the video at one rate: the
// coded pictures and the audio frames go in unchanged, the program stream
// goes to the file. The audio frames go to the multiplexer as they are,
// each timed by its own header: no encoder is set up for them, so every
// mode and rate a decoder plays passes (mono Layer II at 384 kbit/s,
// ffmpeg's default for one channel, has no allocation table of its own;
// decoders, dvdauthor and DVD players take it). A picture is followed by
// the audio frames that begin before the next picture's time.
class CRemuxPass {
 public:
  CRemuxPass(const SVideoSequenceInfo& info, const SRemuxAudioSetup& audio) : m_info(info), m_audio(audio) {}

  // With `variableRate` the video goes out at up to `videoRate`, no
  // padding while the decoder's buffer is full.
  bool Open(ERemuxLayout layout, double videoRate, int startDelayMs, bool variableRate, const std::string& outPath,
            std::string* error) {
    m_path = outPath;
    SVideoEncoderSettings v;
    v.mpegVersion = m_info.mpegVersion;
    v.horizontalSize = m_info.width;
    v.verticalSize = m_info.height;
    v.aspectRatioInformation = m_info.aspectCode;
    v.frameRateCode = m_info.frameRateCode;
    v.frameRate = m_info.frameRate;
    v.bitRate = videoRate;
    v.maxBitRate = videoRate;
    v.vbvBufferSize = m_info.vbvBufferSize;
    v.profileAndLevel = m_info.profileAndLevel;
    v.progressiveSequence = m_info.progressiveSequence;
    v.constrainedParametersFlag = 0;
    v.loadIntraQuantiserMatrix = m_info.loadIntra ? 1 : 0;
    v.loadNonIntraQuantiserMatrix = m_info.loadNonIntra ? 1 : 0;
    for (int k = 0; k < 64; ++k) {
      v.intraQuantiserMatrix[static_cast<std::size_t>(k)] = m_info.intraMatrix[k];
      v.nonIntraQuantiserMatrix[static_cast<std::size_t>(k)] = m_info.nonIntraMatrix[k];
    }
    SMuxSettings mux;
    switch (layout) {
      case ERemuxLayout::kDvd: mux = SMuxSettings::Dvd(videoRate, m_audio.rateIndex); break;
      case ERemuxLayout::kVcd: mux = SMuxSettings::VideoCd(videoRate, m_audio.rateIndex); break;
      case ERemuxLayout::kSvcd:
        mux.muxType = 2;
        mux.sectorSize = 2324;
        mux.videoBitRate = videoRate;
        mux.audioBitRateIndex = m_audio.rateIndex;
        break;
    }
    if (layout == ERemuxLayout::kVcd) v.muxType = 1;
    // A part without sound (a clip with no sound track, a sound pin never
    // connected) is a stream of video only.
    if (m_audio.absent) mux.audioAbsent = 1;
    mux.videoDelayMs = mux.audioDelayMs = startDelayMs;
    if (variableRate) mux.variableRate = 1;

    if (!m_output.Open(outPath)) return Fail(error, "cannot write " + outPath);
    try {
      auto core = std::make_unique<CMpegEncoderCore>(nullptr, nullptr, &m_output);
      core->SetupVideo(v);
      auto multiplexer = std::make_unique<CProgramMultiplexer>(*core, mux);
      m_model = multiplexer.get();
      core->SetMultiplexer(std::move(multiplexer));
      m_encoder = std::make_unique<CMpegEncoder>(std::move(core));
    } catch (const std::exception& e) {
      return Fail(error, std::string("multiplexer: ") + e.what());
    }
    return true;
  }

  // Picture `index` of the part; the audio frames that follow it are the
  // caller's.
  bool AddPicture(const std::uint8_t* bytes, std::size_t size, std::size_t index, std::string* error) {
    try {
      if (m_encoder->AddCodedPicture(bytes, static_cast<int>(size)) == CMpegEncoder::kRefused) {
        return Fail(error, "picture " + std::to_string(index) + " refused");
      }
    } catch (const std::exception& e) {
      return Fail(error, std::string("multiplexer: ") + e.what());
    }
    return true;
  }
  bool AddAudioFrame(const std::uint8_t* bytes, std::size_t size, std::string* error) {
    try {
      m_encoder->EncodeAudio(bytes, static_cast<int>(size), true);
    } catch (const std::exception& e) {
      return Fail(error, std::string("multiplexer: ") + e.what());
    }
    return true;
  }
  // Packets the multiplexer's decoder-buffer model found late so far.
  int Underflows() const { return m_model->VideoUnderflows() + m_model->AudioUnderflows(); }
  // The stream ended and the file closed.
  bool Finish(int* underflows, std::string* error) {
    try {
      m_encoder->Finish(false);
      *underflows = Underflows();
      // The encoder's close writes the stream's end before the file closes.
      m_model = nullptr;
      m_encoder.reset();
    } catch (const std::exception& e) {
      return Fail(error, std::string("multiplexer: ") + e.what());
    }
    if (!m_output.Close()) return Fail(error, "cannot write " + m_path);
    // An empty program stream is no part (a multiplexer that never
    // started writes nothing and reports no failure of its own).
    if (m_output.written == 0) return Fail(error, "the multiplexer wrote nothing for " + m_path);
    return true;
  }
  // Where the audio frame `frame` begins against picture `picture`'s end:
  // whether it goes in after that picture.
  bool AudioFrameDueBefore(std::size_t frame, std::size_t picture) const {
    return static_cast<double>(frame) * m_audio.frameSeconds <
           static_cast<double>(picture + 1) * (1.0 / m_info.frameRate);
  }

 private:
  static bool Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
  }

  SVideoSequenceInfo m_info;
  SRemuxAudioSetup m_audio;
  std::string m_path;
  CRemuxFileOutput m_output;
  const CProgramMultiplexer* m_model = nullptr;
  std::unique_ptr<CMpegEncoder> m_encoder;
};

// The whole part in one pass at `videoRate`. With `abandonLate` a pass
// stops at the first late packet (a trial whose rate will be raised).
// False with `error` set on a failure; a trial abandoned is true with
// `underflows` above 0.
bool WritePass(std::span<const std::uint8_t> video, const std::vector<SByteRange>& pictures,
               std::span<const std::uint8_t> audio, const std::vector<SByteRange>& frames,
               const SVideoSequenceInfo& info, const SRemuxAudioSetup& audioSetup, ERemuxLayout layout,
               double videoRate, int startDelayMs, bool variableRate, bool abandonLate,
               const std::string& outPath, const std::atomic<bool>* stop, int* underflows, std::string* error) {
  CRemuxPass pass(info, audioSetup);
  if (!pass.Open(layout, videoRate, startDelayMs, variableRate, outPath, error)) return false;
  std::size_t nextFrame = 0;
  for (std::size_t p = 0; p < pictures.size(); ++p) {
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
      if (error) *error = "stopped";
      return false;
    }
    if (!pass.AddPicture(video.data() + pictures[p].offset, pictures[p].size, p, error)) return false;
    while (nextFrame < frames.size() && pass.AudioFrameDueBefore(nextFrame, p)) {
      const SByteRange& f = frames[nextFrame++];
      if (!pass.AddAudioFrame(audio.data() + f.offset, f.size, error)) return false;
    }
    if (abandonLate && pass.Underflows() > 0) {
      *underflows = pass.Underflows();
      return true;
    }
  }
  while (nextFrame < frames.size()) {
    const SByteRange& f = frames[nextFrame++];
    if (!pass.AddAudioFrame(audio.data() + f.offset, f.size, error)) return false;
  }
  return pass.Finish(underflows, error);
}

bool RemuxWhole(std::span<const std::uint8_t> video, const std::vector<SByteRange>& pictures,
                std::span<const std::uint8_t> audio, ERemuxLayout layout, const std::string& outPath,
                const std::atomic<bool>* stop, std::string* error) {
  const auto fail = [error](const std::string& text) {
    if (error) *error = text;
    return false;
  };
  const SVideoSequenceInfo info = ReadVideoSequenceInfo(video);
  if (info.mpegVersion == 0 || info.frameRate <= 0) return fail("no video sequence header");
  if (pictures.empty()) return fail("no coded pictures");
  const std::vector<SByteRange> frames = SplitAudioFrames(audio);
  // The multiplexer needs the first frame's rate; without an audio frame
  // the part is video alone.
  SRemuxAudioSetup audioSetup;
  audioSetup.absent = frames.empty();
  if (!frames.empty() && !ReadAudioSetup(audio.data() + frames[0].offset, &audioSetup)) {
    return fail("audio in free format");
  }
  if (!info.variableRate) {
    const SHeaderRate rate = HeaderRateOf(info, layout, video.data() + pictures[0].offset, pictures[0].size);
    int underflows = 0;
    return WritePass(video, pictures, audio, frames, info, audioSetup, layout, rate.videoRate, rate.startDelayMs,
                     rate.variable, false, outPath, stop, &underflows, error);
  }
  // A header with the variable-rate marker gives no rate to multiplex at
  // (taken as a rate it is 104.9 Mbit/s: a DVD part almost all padding).
  // The rate is measured from the pictures: their bytes over their
  // duration, raised by a tenth at a time while the start delay it needs
  // would overfill the decoder's buffer or the multiplexer still delivers
  // packets late, at most the layout's limit. A trial stops at its first
  // late packet; the last rate tried is written whatever comes late.
  const double limit = VideoRateLimit(layout, audioSetup.bitRate);
  const double buffer = (layout == ERemuxLayout::kVcd ? 46.0 : 224.0) * 1024.0 * 0.75;
  double videoRate = std::min(limit, AverageVideoRate(pictures, info.frameRate));
  for (int step = 0;; ++step) {
    const double delay = StartDelay(pictures, info.frameRate, videoRate) + 2.0 / info.frameRate;
    const bool overfills = delay * videoRate / 8.0 > buffer;
    const bool last = videoRate >= limit || step == kMaxRateSteps;
    if (!overfills || last) {
      int underflows = 0;
      if (!WritePass(video, pictures, audio, frames, info, audioSetup, layout, videoRate,
                     static_cast<int>(std::ceil(delay * 1000.0)), false, !last, outPath, stop, &underflows,
                     error)) {
        return false;
      }
      if (underflows == 0 || last) break;
    }
    videoRate = std::min(limit, RoundUpRate(videoRate * 1.1));
  }
  return true;
}

}  // namespace

bool RemuxElementaryStreams(std::span<const std::uint8_t> video, const std::vector<SByteRange>& pictures,
                            std::span<const std::uint8_t> audio, ERemuxLayout layout, const std::string& outPath,
                            std::string* error) {
  return RemuxWhole(video, pictures, audio, layout, outPath, nullptr, error);
}

namespace {

// The worker takes the bytes handed in once this many are waiting (or the
// input ends): fewer wake-ups than a sample each.
constexpr std::size_t kRemuxWakeBytes = 256 * 1024;
// The bytes handed in that may wait for the worker: past this the thread
// handing them in waits until the worker took them, so that neither side
// grows its memory (each new page costs a fault) when the worker is the
// slower.
constexpr std::size_t kRemuxWaitingBytesLimit = 4 << 20;
// The bytes already multiplexed leave the front of a window once they are
// this many and at least half of it.
constexpr std::size_t kRemuxDropBytes = 1 << 20;

}  // namespace

struct CPartRemuxer::SWork {
  SWork(ERemuxLayout layoutOfPart, std::string pathOfPart) : layout(layoutOfPart), path(std::move(pathOfPart)) {}

  void Add(bool isVideo, const std::uint8_t* bytes, std::size_t size) {
    if (size == 0 || failed.load(std::memory_order_relaxed)) return;
    bool wakeWorker = false;
    {
      std::unique_lock<std::mutex> guard(lock);
      // The worker takes all that waits whenever it is past kRemuxWakeBytes,
      // so this wait ends at its next batch (or its end).
      room.wait(guard, [&] {
        return pendingVideo.Size() + pendingAudio.Size() < kRemuxWaitingBytesLimit || stop.load() || ended ||
               failed.load();
      });
      if (failed.load()) return;
      const std::size_t before = pendingVideo.Size() + pendingAudio.Size();
      (isVideo ? pendingVideo : pendingAudio).Append(bytes, size);
      if (isVideo) videoBytes += size;
      wakeWorker = before < kRemuxWakeBytes && before + size >= kRemuxWakeBytes;
    }
    if (wakeWorker) wake.notify_one();
  }

  void Run() {
    CPartBytes takenVideo, takenAudio;
    for (;;) {
      bool end = false;
      {
        std::unique_lock<std::mutex> guard(lock);
        wake.wait(guard, [&] {
          return stop.load() || ended || pendingVideo.Size() + pendingAudio.Size() >= kRemuxWakeBytes;
        });
        if (!stop.load()) {
          takenVideo.Swap(pendingVideo);
          takenAudio.Swap(pendingAudio);
          end = ended;
        }
      }
      if (stop.load()) {
        Failed("stopped");
        return;
      }
      room.notify_all();
      try {
        video.Append(takenVideo.Data(), takenVideo.Size());
        audio.Append(takenAudio.Data(), takenAudio.Size());
      } catch (const std::bad_alloc&) {
        Failed("out of memory");
        return;
      }
      takenVideo.Reset();
      takenAudio.Reset();
      Process(end);
      if (finished) return;
    }
  }

  void Failed(const std::string& text) {
    error = text;
    ok = false;
    finished = true;
    {
      std::lock_guard<std::mutex> guard(lock);
      failed = true;
    }
    room.notify_all();
    pass.reset();
  }

  // The start codes of the video window from where the last scan stopped,
  // as SplitCodedPictures finds them; with `end` the last picture closes.
  void ScanVideo(bool end) {
    const std::uint8_t* const d = video.Data();
    const std::size_t n = video.Size();
    std::size_t from = scanFrom - videoBase;
    while (from + 1 < n) {
      const void* found = std::memchr(d + from, 1, n - 1 - from);
      if (found == nullptr) {
        from = n - 1;
        break;
      }
      const std::size_t one = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - d);
      if (d[one - 1] != 0 || d[one - 2] != 0) {
        from = one + 1;
        continue;
      }
      const std::size_t at = videoBase + one - 2;
      const int code = d[one + 1];
      if (code == 0x00 || code == 0xB3 || code == 0xB8 || code == 0xB7) {
        if (open) {
          pictures.push_back({openStart, at - openStart});
          ++picturesFound;
        }
        open = code == 0x00;
        openStart = at;
      }
      from = one + 3;
    }
    scanFrom = videoBase + from;
    if (end && open) {
      pictures.push_back({openStart, videoBase + n - openStart});
      ++picturesFound;
      open = false;
    }
  }

  // The audio frames of the window from where the last scan stopped, as
  // SplitAudioFrames finds them: a frame not yet whole waits for its rest,
  // and at the end a cut last frame is left out.
  void ScanAudio(bool end) {
    const std::uint8_t* const a = audio.Data();
    const std::size_t n = audio.Size();
    std::size_t i = audioScan - audioBase;
    while (!audioDone && i + 4 <= n) {
      const std::uint32_t word = WordAt(a + i);
      if (!IsMpegAudioHeader(word)) {
        i += static_cast<std::size_t>(MpegAudioSyncStep(word));
        continue;
      }
      const MpegAudioHeader h = DecodeMpegAudioHeader(word);
      if (h.frameLength <= 4) {
        ++i;
        continue;
      }
      if (i + static_cast<std::size_t>(h.frameLength) > n) {
        if (end) audioDone = true;
        break;
      }
      frames.push_back({audioBase + i, static_cast<std::size_t>(h.frameLength)});
      i += static_cast<std::size_t>(h.frameLength);
    }
    if (end) audioDone = true;
    audioScan = audioBase + i;
  }

  // Whether the window holds what ReadVideoSequenceInfo reads of the whole
  // stream: the first sequence header with its bytes (matrices included)
  // and the start code after it, whose kind tells MPEG-2.
  bool SequenceInfoSettled() {
    const std::span<const std::uint8_t> v = video.Bytes();
    const std::size_t n = v.size();
    if (!headerFound) {
      std::size_t i = headerSearch;
      for (; i + 12 < n; ++i) {
        if (StartCodeAt(v, i) && v[i + 3] == 0xB3) break;
      }
      headerSearch = i;
      if (i + 12 >= n) return false;
      headerFound = true;
      extensionSearch = i + 12;
    }
    // A header with both matrices is 140 bytes.
    if (n < headerSearch + 140) return false;
    std::size_t j = extensionSearch;
    for (; j + 10 < n; ++j) {
      if (StartCodeAt(v, j)) return true;
    }
    extensionSearch = j;
    return false;
  }

  void Process(bool end) {
    ScanVideo(end);
    ScanAudio(end);
    if (!pass) {
      if (!infoKnown && (end || SequenceInfoSettled())) {
        info = ReadVideoSequenceInfo(video.Bytes());
        infoKnown = true;
      }
      // Set up once the header, a picture and the first audio frame (or
      // the end of the sound: a part of video alone) are in; what cannot
      // be, waits for the end.
      const bool startable = infoKnown && !info.variableRate && info.mpegVersion != 0 && info.frameRate > 0 &&
                             !pictures.empty() && (!frames.empty() || audioDone);
      audioSetup.absent = frames.empty();
      if (startable && !frames.empty() &&
          !ReadAudioSetup(audio.Data() + (frames.front().offset - audioBase), &audioSetup)) {
        badAudio = true;
      }
      if (startable && !badAudio) {
        // No picture is fed before the pass opens: the first in the
        // window is the part's first.
        const SByteRange first = pictures.front();
        const SHeaderRate rate = HeaderRateOf(info, layout, video.Data() + (first.offset - videoBase), first.size);
        pass = std::make_unique<CRemuxPass>(info, audioSetup);
        std::string text;
        if (!pass->Open(layout, rate.videoRate, rate.startDelayMs, rate.variable, path, &text)) return Failed(text);
      } else if (end) {
        return WriteWhole();
      } else {
        return;
      }
    }
    if (!Feed()) return;
    if (end && pictures.empty() && !audioOwed) {
      std::string text;
      while (!frames.empty()) {
        if (!FeedFrame(&text)) return Failed(text);
      }
      int underflows = 0;
      if (!pass->Finish(&underflows, &text)) return Failed(text);
      pass.reset();
      ok = true;
      finished = true;
      return;
    }
    Drop();
  }

  bool FeedFrame(std::string* text) {
    const SByteRange f = frames.front();
    frames.pop_front();
    ++framesFed;
    return pass->AddAudioFrame(audio.Data() + (f.offset - audioBase), f.size, text);
  }

  // Pictures and the audio due with each while they are in; false after
  // a failure.
  bool Feed() {
    std::string text;
    for (;;) {
      if (stop.load(std::memory_order_relaxed)) {
        Failed("stopped");
        return false;
      }
      if (audioOwed) {
        const std::size_t p = picturesFed - 1;
        while (!frames.empty() && pass->AudioFrameDueBefore(framesFed, p)) {
          if (!FeedFrame(&text)) {
            Failed(text);
            return false;
          }
        }
        // A frame not in yet would be due: wait for it.
        if (frames.empty() && !audioDone && pass->AudioFrameDueBefore(framesFed, p)) return true;
        audioOwed = false;
      }
      if (pictures.empty()) return true;
      const SByteRange picture = pictures.front();
      pictures.pop_front();
      if (!pass->AddPicture(video.Data() + (picture.offset - videoBase), picture.size, picturesFed, &text)) {
        Failed(text);
        return false;
      }
      ++picturesFed;
      audioOwed = true;
    }
  }

  // The bytes multiplexed leave the windows.
  void Drop() {
    std::size_t keep = pictures.empty() ? (open ? openStart : scanFrom - 2) : pictures.front().offset;
    keep = std::min(keep, videoBase + video.Size());
    if (keep - videoBase >= kRemuxDropBytes && (keep - videoBase) * 2 >= video.Size()) {
      video.DropFront(keep - videoBase);
      videoBase = keep;
    }
    keep = frames.empty() ? audioScan : frames.front().offset;
    keep = std::min(keep, audioBase + audio.Size());
    if (keep - audioBase >= kRemuxDropBytes && (keep - audioBase) * 2 >= audio.Size()) {
      audio.DropFront(keep - audioBase);
      audioBase = keep;
    }
  }

  // A part that could not be multiplexed as it came, whole: its rate
  // measured (variable-rate marker) or its error found.
  void WriteWhole() {
    if (videoBytes == 0) {
      finished = true;
      return;
    }
    const std::vector<SByteRange> all(pictures.begin(), pictures.end());
    std::string text;
    if (!RemuxWhole(video.Bytes(), all, audio.Bytes(), layout, path, &stop, &text)) return Failed(text);
    ok = true;
    finished = true;
  }

  const ERemuxLayout layout;
  const std::string path;

  // Shared with the threads that hand the bytes in.
  std::mutex lock;
  std::condition_variable wake;  // the worker's: bytes to take, the end or the stop
  std::condition_variable room;  // the handing threads': the waiting bytes were taken
  CPartBytes pendingVideo, pendingAudio;
  std::size_t videoBytes = 0;
  bool ended = false;
  std::atomic<bool> stop{false};
  std::atomic<bool> failed{false};

  // The worker's: the bytes not multiplexed yet (a window starts at the
  // stream's offset `...Base`) and where the scans stand, in stream offsets.
  CPartBytes video, audio;
  std::size_t videoBase = 0, audioBase = 0;
  std::size_t scanFrom = 2;
  bool open = false;
  std::size_t openStart = 0;
  std::deque<SByteRange> pictures;
  std::size_t picturesFound = 0, picturesFed = 0;
  std::size_t headerSearch = 0, extensionSearch = 0;
  bool headerFound = false;
  bool infoKnown = false;
  SVideoSequenceInfo info;
  std::size_t audioScan = 0;
  bool audioDone = false;
  std::deque<SByteRange> frames;
  std::size_t framesFed = 0;
  SRemuxAudioSetup audioSetup;
  bool badAudio = false;
  std::unique_ptr<CRemuxPass> pass;
  bool audioOwed = false;

  // The outcome, read after the thread ended.
  bool finished = false;
  bool ok = false;
  std::string error;
  std::thread thread;
};

CPartRemuxer::CPartRemuxer(ERemuxLayout layout, std::string outPath)
    : m_work(std::make_unique<SWork>(layout, std::move(outPath))) {
  SWork* work = m_work.get();
  m_work->thread = std::thread([work] { work->Run(); });
}

CPartRemuxer::~CPartRemuxer() {
  {
    std::lock_guard<std::mutex> guard(m_work->lock);
    m_work->stop = true;
  }
  m_work->wake.notify_one();
  m_work->room.notify_all();
  // The worker looks at the stop between pictures.
  if (m_work->thread.joinable()) m_work->thread.join();
}

void CPartRemuxer::AddVideo(const std::uint8_t* bytes, std::size_t size) { m_work->Add(true, bytes, size); }

void CPartRemuxer::AddAudio(const std::uint8_t* bytes, std::size_t size) { m_work->Add(false, bytes, size); }

CPartRemuxer::EResult CPartRemuxer::Finish(std::string* error) {
  {
    std::lock_guard<std::mutex> guard(m_work->lock);
    m_work->ended = true;
  }
  m_work->wake.notify_one();
  if (m_work->thread.joinable()) m_work->thread.join();
  if (m_work->videoBytes == 0) return EResult::kNoVideo;
  if (!m_work->ok) {
    if (error) *error = m_work->error;
    return EResult::kFailed;
  }
  if (!m_work->infoKnown) m_work->info = ReadVideoSequenceInfo(m_work->video.Bytes());
  return EResult::kWritten;
}

const SVideoSequenceInfo& CPartRemuxer::Info() const { return m_work->info; }

std::size_t CPartRemuxer::Pictures() const { return m_work->picturesFound; }

SProgramStreamParts SplitProgramStream(const std::vector<std::uint8_t>& s) {
  SProgramStreamParts parts;
  int videoId = -1, audioId = -1;
  std::size_t i = 0;
  while (i + 6 <= s.size()) {
    if (!StartCodeAt(s, i)) {
      ++i;
      continue;
    }
    const int code = s[i + 3];
    if (code == 0xBA) {
      if (i + 5 > s.size()) break;
      if ((s[i + 4] & 0xC0) == 0x40) {
        if (i + 14 > s.size()) break;
        i += 14 + (s[i + 13] & 7);
      } else {
        i += 12;
      }
      continue;
    }
    if (code == 0xB9) break;
    if (code < 0xBB) {
      ++i;
      continue;
    }
    const std::size_t length = static_cast<std::size_t>(s[i + 4]) << 8 | s[i + 5];
    const std::size_t end = std::min(s.size(), i + 6 + length);
    const bool isVideo = code >= 0xE0 && code <= 0xEF;
    const bool isAudio = code >= 0xC0 && code <= 0xDF;
    if ((isVideo && (videoId < 0 || videoId == code)) || (isAudio && (audioId < 0 || audioId == code))) {
      std::size_t h = i + 6;
      if (h < end && (s[h] & 0xC0) == 0x80) {
        // MPEG-2 PES header.
        if (h + 3 <= end) h += 3 + s[h + 2];
      } else {
        // MPEG-1: stuffing, buffer field, stamps.
        while (h < end && s[h] == 0xFF) ++h;
        if (h < end && (s[h] & 0xC0) == 0x40) h += 2;
        if (h < end && (s[h] & 0xF0) == 0x20) h += 5;
        else if (h < end && (s[h] & 0xF0) == 0x30) h += 10;
        else if (h < end && s[h] == 0x0F) h += 1;
      }
      if (h < end) {
        auto& out = isVideo ? parts.video : parts.audio;
        out.insert(out.end(), s.begin() + static_cast<long>(h), s.begin() + static_cast<long>(end));
      }
      (isVideo ? videoId : audioId) = code;
    }
    i = end;
  }
  return parts;
}
