#include "components/authoring/elementary_remux.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "mpeg/audio/mpeg_audio_header.h"
#include "mpeg/encoder/mpeg_encoder.h"
#include "mpeg/encoder/mpeg_encoder_core.h"
#include "mpeg/mux/program_multiplexer.h"
#include "mpeg/video/vlc_tables.h"

namespace {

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
    const std::uint32_t word = static_cast<std::uint32_t>(a[i]) << 24 | static_cast<std::uint32_t>(a[i + 1]) << 16 |
                               static_cast<std::uint32_t>(a[i + 2]) << 8 | a[i + 3];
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

bool RemuxElementaryStreams(std::span<const std::uint8_t> video, const std::vector<SByteRange>& pictures,
                            std::span<const std::uint8_t> audio, ERemuxLayout layout, const std::string& outPath,
                            std::string* error) {
  const auto fail = [error](const std::string& text) {
    if (error) *error = text;
    return false;
  };
  const SVideoSequenceInfo info = ReadVideoSequenceInfo(video);
  if (info.mpegVersion == 0 || info.frameRate <= 0) return fail("no video sequence header");
  if (pictures.empty()) return fail("no coded pictures");
  const std::vector<SByteRange> frames = SplitAudioFrames(audio);

  // The audio frames go to the multiplexer as they are, each timed by its
  // own header: no encoder is set up for them, so every mode and rate a
  // decoder plays passes (mono Layer II at 384 kbit/s, ffmpeg's default for
  // one channel, has no allocation table of its own; decoders, dvdauthor and
  // DVD players take it). The multiplexer needs the first frame's rate.
  int audioRateIndex = 8;
  double audioBitRate = 0;
  double audioFrameSeconds = 1152.0 / 48000.0;
  if (!frames.empty()) {
    const std::uint8_t* f = audio.data() + frames[0].offset;
    const MpegAudioHeader h = DecodeMpegAudioHeader(static_cast<std::uint32_t>(f[0]) << 24 |
                                                    static_cast<std::uint32_t>(f[1]) << 16 |
                                                    static_cast<std::uint32_t>(f[2]) << 8 | f[3]);
    if (h.bitRate <= 0 || h.sampleRate <= 0) return fail("audio in free format");
    audioRateIndex = h.bitRateIndex;
    audioBitRate = h.bitRate * 1000.0;
    audioFrameSeconds = (h.layer == 1 ? 384.0 : 1152.0) / h.sampleRate;
  }
  // Writes the program stream with the video at `videoRate`; the
  // multiplexer's decoder-buffer model tells how many packets came late.
  const auto write = [&](double videoRate, int startDelayMs, int* underflows) {
    SVideoEncoderSettings v;
    v.mpegVersion = info.mpegVersion;
    v.horizontalSize = info.width;
    v.verticalSize = info.height;
    v.aspectRatioInformation = info.aspectCode;
    v.frameRateCode = info.frameRateCode;
    v.frameRate = info.frameRate;
    v.bitRate = videoRate;
    v.maxBitRate = videoRate;
    v.vbvBufferSize = info.vbvBufferSize;
    v.profileAndLevel = info.profileAndLevel;
    v.progressiveSequence = info.progressiveSequence;
    v.constrainedParametersFlag = 0;
    v.loadIntraQuantiserMatrix = info.loadIntra ? 1 : 0;
    v.loadNonIntraQuantiserMatrix = info.loadNonIntra ? 1 : 0;
    for (int k = 0; k < 64; ++k) {
      v.intraQuantiserMatrix[static_cast<std::size_t>(k)] = info.intraMatrix[k];
      v.nonIntraQuantiserMatrix[static_cast<std::size_t>(k)] = info.nonIntraMatrix[k];
    }
    SMuxSettings mux;
    switch (layout) {
      case ERemuxLayout::kDvd: mux = SMuxSettings::Dvd(videoRate, audioRateIndex); break;
      case ERemuxLayout::kVcd: mux = SMuxSettings::VideoCd(videoRate, audioRateIndex); break;
      case ERemuxLayout::kSvcd:
        mux.muxType = 2;
        mux.sectorSize = 2324;
        mux.videoBitRate = videoRate;
        mux.audioBitRateIndex = audioRateIndex;
        break;
    }
    if (layout == ERemuxLayout::kVcd) v.muxType = 1;
    mux.videoDelayMs = mux.audioDelayMs = startDelayMs;

    CRemuxFileOutput output;
    if (!output.Open(outPath)) return fail("cannot write " + outPath);
    try {
      auto core = std::make_unique<CMpegEncoderCore>(nullptr, nullptr, &output);
      core->SetupVideo(v);
      auto multiplexer = std::make_unique<CProgramMultiplexer>(*core, mux);
      const CProgramMultiplexer* model = multiplexer.get();
      core->SetMultiplexer(std::move(multiplexer));
      CMpegEncoder encoder(std::move(core));
      const double period = 1.0 / info.frameRate;
      std::size_t nextFrame = 0;
      for (std::size_t p = 0; p < pictures.size(); ++p) {
        if (encoder.AddCodedPicture(video.data() + pictures[p].offset, static_cast<int>(pictures[p].size)) ==
            CMpegEncoder::kRefused) {
          return fail("picture " + std::to_string(p) + " refused");
        }
        const double until = static_cast<double>(p + 1) * period;
        while (nextFrame < frames.size() && static_cast<double>(nextFrame) * audioFrameSeconds < until) {
          const SByteRange& f = frames[nextFrame++];
          encoder.EncodeAudio(audio.data() + f.offset, static_cast<int>(f.size), true);
        }
      }
      while (nextFrame < frames.size()) {
        const SByteRange& f = frames[nextFrame++];
        encoder.EncodeAudio(audio.data() + f.offset, static_cast<int>(f.size), true);
      }
      encoder.Finish(false);
      *underflows = model->VideoUnderflows() + model->AudioUnderflows();
    } catch (const std::exception& e) {
      return fail(std::string("multiplexer: ") + e.what());
    }
    if (!output.Close()) return fail("cannot write " + outPath);
    return true;
  };

  if (!info.variableRate) {
    int underflows = 0;
    return write(info.bitRate, 0, &underflows);
  }
  // A header with the variable-rate marker gives no rate to multiplex at
  // (taken as a rate it is 104.9 Mbit/s: a DVD part almost all padding).
  // The rate is measured from the pictures: their bytes over their
  // duration, raised by a tenth at a time while the start delay it needs
  // would overfill the decoder's buffer or the multiplexer still delivers
  // packets late, at most the layout's limit.
  const double limit = VideoRateLimit(layout, audioBitRate);
  const double buffer = (layout == ERemuxLayout::kVcd ? 46.0 : 224.0) * 1024.0 * 0.75;
  double videoRate = std::min(limit, AverageVideoRate(pictures, info.frameRate));
  for (int step = 0;; ++step) {
    const double delay = StartDelay(pictures, info.frameRate, videoRate) + 2.0 / info.frameRate;
    const bool overfills = delay * videoRate / 8.0 > buffer;
    const bool last = videoRate >= limit || step == kMaxRateSteps;
    if (!overfills || last) {
      int underflows = 0;
      if (!write(videoRate, static_cast<int>(std::ceil(delay * 1000.0)), &underflows)) return false;
      if (underflows == 0 || last) break;
    }
    videoRate = std::min(limit, RoundUpRate(videoRate * 1.1));
  }
  return true;
}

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
