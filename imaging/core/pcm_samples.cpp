/*
 * Converts PCM sound to 16-bit stereo, changes its rate by repeating or dropping whole frames, and
 * mixes several sounds into one. The three jobs share no state, and each holds its output within
 * the capacity it is given. The resampler needs a successful Setup first and carries its
 * accumulator from one Resample call to the next. The mixer gathers inputs through AddInput, sums
 * them in Mix and keeps them until Reset.
 */
#include "imaging/core/pcm_samples.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "imaging/core/cpu_info.h"

namespace {

// sum[s] = clamp(sum[s] + add[s], -32767, 32767) for the 16-bit samples.
void AddSamplesPlain(std::int16_t* sum, const std::int16_t* add, int count) {
  // The sum is formed as int, so it cannot wrap before the clamp: 30000 + 10000 gives 32767.
  for (int s = 0; s < count; ++s) sum[s] = static_cast<std::int16_t>(std::clamp(sum[s] + add[s], -32767, 32767));
}

// The same eight samples at a time: a saturating add gives -32768..32767,
// and the lower bound is then raised to -32767.
void AddSamplesSse2(std::int16_t* sum, const std::int16_t* add, int count) {
  const __m128i low = _mm_set1_epi16(-32767);
  int s = 0;
  for (; s + 8 <= count; s += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sum + s));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(add + s));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sum + s), _mm_max_epi16(_mm_adds_epi16(a, b), low));
  }
  // The plain routine finishes the last 0 to 7 samples: with count 19, 16 go through the vector
  // loop and 3 come here.
  AddSamplesPlain(sum + s, add + s, count - s);
}

using AddSamplesRoutine = void (*)(std::int16_t*, const std::int16_t*, int);
constexpr std::array<AddSamplesRoutine, kCpuLevelCount> kAddSamples = {AddSamplesPlain, AddSamplesSse2, nullptr};

// Unsigned 8-bit samples are centred on 128: 0 becomes -32768, 128 becomes 0 and 255 becomes
// 32512.
inline std::int16_t Sample8(std::uint8_t b) { return static_cast<std::int16_t>((b - 128) * 256); }

// Copied bytewise because target need not be aligned for 16-bit access.
inline void Store16(std::uint8_t* target, std::int16_t value) { std::memcpy(target, &value, 2); }

}  // namespace

// The widening branches write forward ahead of their reading, so source and target must not
// overlap there; only the plain copy at the end allows it. Unusable arguments give 0 bytes.
int ConvertPcmSamples(const std::uint8_t* source, std::uint8_t* target, int bytes, int channels, int bits,
                      int* outBytes, int capacity) {
  int written = 0;
  if (source != nullptr && target != nullptr && bytes > 0 && capacity > 0) {
    if (channels == 1 && bits == 8) {
      const int n = std::min(bytes, capacity / 4);
      for (int i = 0; i < n; ++i) {
        const std::int16_t v = Sample8(source[i]);
        Store16(target + 4 * i, v);
        Store16(target + 4 * i + 2, v);
      }
      written = 4 * n;
    } else if (channels == 1 && bits == 16) {
      // An odd last byte is dropped: 7 bytes hold 3 samples and give 12 bytes of output.
      const int n = std::min(bytes / 2, capacity / 4);
      for (int i = 0; i < n; ++i) {
        std::memcpy(target + 4 * i, source + 2 * i, 2);
        std::memcpy(target + 4 * i + 2, source + 2 * i, 2);
      }
      written = 4 * n;
    } else if (channels == 2 && bits == 8) {
      const int n = std::min(bytes, capacity / 2);
      for (int i = 0; i < n; ++i) Store16(target + 2 * i, Sample8(source[i]));
      written = 2 * n;
    } else {
      written = std::min(bytes, capacity);
      std::memmove(target, source, static_cast<std::size_t>(written));
    }
  }
  if (outBytes) *outBytes = written;
  return written;
}

bool CPcmResampler::Setup(int sourceRate, int sourceChannels, int sourceBits, int targetRate, int targetChannels,
                          int targetBits) {
  const int sourceBytes = sourceBits / 8;
  const int targetBytes = targetBits / 8;
  const bool usable = (sourceBytes == 1 || sourceBytes == 2) && (targetBytes == 1 || targetBytes == 2) &&
                      sourceRate > 0 && targetRate > 0;
  if (!usable) {
    // A zero step marks the resampler unusable: MaxOutputBytes then returns 0 and Resample returns
    // false.
    m_step = 0;
    return false;
  }
  m_sourceRate = sourceRate;
  m_sourceChannels = sourceChannels;
  m_sourceBits = sourceBits;
  m_targetRate = targetRate;
  m_targetChannels = targetChannels;
  m_targetBits = targetBits;
  m_sourceSampleBytes = sourceBytes;
  m_targetSampleBytes = targetBytes;
  // Output frames per 1000 source frames, fraction cut off: 22050 to 44100 gives 2000, 48000 to
  // 44100 gives 918.
  m_step = static_cast<int>(static_cast<double>(targetRate) / sourceRate * 1000.0);
  m_accumulator = m_step;
  return true;
}

int CPcmResampler::MaxOutputBytes(int bytes) const {
  if (m_step <= 0 || bytes <= 0) return 0;
  const std::int64_t frames = bytes / 4;
  // An upper bound that depends on the current accumulator, so ask before the Resample call it is
  // meant for. Right after Setup with step 2000, 1000 bytes are 250 frames and give 504 frames, or
  // 2016 bytes.
  const std::int64_t most = (m_accumulator + frames * m_step) / 1000 + 2;
  return static_cast<int>(std::min<std::int64_t>(most * 4, 0x7FFFFFF0));
}

bool CPcmResampler::Resample(const std::uint8_t* source, std::uint8_t* target, int bytes, int* outBytes,
                             int capacity) {
  int written = 0;
  if (outBytes) *outBytes = 0;
  if (m_step <= 0 || source == nullptr || target == nullptr) return false;
  const int frames = bytes / 4;
  const int room = capacity / 4;
  int out = 0;
  std::int64_t accumulator = m_accumulator;
  const std::int64_t step = m_step;
  for (int i = 0; i < frames; ++i) {
    std::uint32_t frame;
    std::memcpy(&frame, source + 4 * i, 4);
    // With step 2000 the first frame after Setup is written once and later ones twice. Frames that
    // find no room are lost but still lower the accumulator.
    while (accumulator > 1000) {
      if (out < room) std::memcpy(target + 4 * out++, &frame, 4);
      accumulator -= 1000;
    }
    accumulator += step;
  }
  // The last source frame is written once more if room remains: 3 frames at step 2000 give 1 + 2 +
  // 2 + 1 = 6 on the first call.
  if (frames > 0 && out < room) {
    std::memcpy(target + 4 * out, source + 4 * (frames - 1), 4);
    ++out;
  }
  m_accumulator = accumulator;
  written = 4 * out;
  if (outBytes) *outBytes = written;
  return true;
}

void CPcmMixer::Reset() {
  for (Input& input : m_inputs) input = Input{};
  m_count = 0;
  m_longest = 0;
}

bool CPcmMixer::AddInput(const std::uint8_t* data, int bytes, int volume, int bits, int channels) {
  if (m_count >= kMaxInputs || bits != 16 || channels != 2 || data == nullptr || bytes <= 0) return false;
  // Only the pointer is kept, so the data must stay valid until Mix has run.
  m_inputs[m_count++] = Input{data, bytes, volume};
  m_longest = std::max(m_longest, bytes);
  return true;
}

bool CPcmMixer::Mix(std::uint8_t* out, int* outBytes, int capacity) {
  if (m_count == 0 || out == nullptr || outBytes == nullptr) return false;
  const int length = std::min(m_longest, std::max(capacity, 0)) & ~1;
  // A lone input at full volume is copied unchanged, so -32768 survives here though the summing
  // path would raise it to -32767.
  if (m_count == 1 && m_inputs[0].volume == 100) {
    const int n = std::min(m_inputs[0].bytes, std::max(capacity, 0));
    std::memmove(out, m_inputs[0].data, static_cast<std::size_t>(n));
    *outBytes = n;
    return true;
  }
  // Input by input over the whole length: for every sample position the
  // inputs still come in order, each sum held within -32767..32767, as
  // sample by sample.
  const int samples = length / 2;
  // Starting from silence lets an input shorter than the longest add to the beginning only.
  m_sum.assign(static_cast<std::size_t>(samples), 0);
  const AddSamplesRoutine add = SelectRoutine(kAddSamples);
  for (int i = 0; i < m_count; ++i) {
    const Input& input = m_inputs[i];
    const int count = std::min(samples, input.bytes / 2);
    const std::int16_t* data = reinterpret_cast<const std::int16_t*>(input.data);
    if (input.volume != 100) {
      m_scaled.resize(static_cast<std::size_t>(count));
      for (int s = 0; s < count; ++s)
        m_scaled[static_cast<std::size_t>(s)] = static_cast<std::int16_t>(
            std::clamp(data[s] * input.volume / 100, -32768, 32767));
      // The product is added before any clamping: sum -20000 with sample 30000 at volume 200 gives
      // 40000, held to 32767. Clamping the product to 16 bits first would give 12767.
      if (input.volume < 0 || input.volume > 100) {
        // A volume above 100 can leave the 16-bit range: the plain rule.
        for (int s = 0; s < count; ++s)
          m_sum[static_cast<std::size_t>(s)] = static_cast<std::int16_t>(
              std::clamp(m_sum[static_cast<std::size_t>(s)] + data[s] * input.volume / 100, -32767, 32767));
        continue;
      }
      data = m_scaled.data();
    }
    add(m_sum.data(), data, count);
  }
  // Output is written only after every input has been read, so out may be the buffer of an input.
  std::memcpy(out, m_sum.data(), static_cast<std::size_t>(samples) * 2);
  *outBytes = length;
  return true;
}
