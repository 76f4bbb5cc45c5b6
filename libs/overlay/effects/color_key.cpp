/*
 * Makes samples near a key colour transparent, and stores the effect's settings in a stream. Setup
 * has to come first, because it sizes the buffer that Work fills. For each frame Work settles the
 * key, compares the samples with it into the buffer, and then copies the buffer to the output. The
 * buffer outlives the frame, so an interrupted frame shows earlier results from where it stopped.
 */
#include "libs/overlay/effects/color_key.h"

#include <algorithm>
#include <cstdlib>

#include "libs/overlay/effects/effect_stream.h"

namespace overlay {

HRESULT CColorKey::get_BR(std::int32_t* value) const {
  if (value == nullptr) return E_POINTER;
  *value = props_.br;
  return S_OK;
}

HRESULT CColorKey::put_BR(std::int32_t value) {
  if (value < 0 || value > 100) return E_INVALIDARG;
  props_.br = value;
  return S_OK;
}

HRESULT CColorKey::get_Color(std::uint32_t* value) const {
  if (value == nullptr) return E_POINTER;
  *value = props_.color;
  return S_OK;
}

HRESULT CColorKey::put_Color(std::uint32_t value) {
  props_.color = value;
  return S_OK;
}

HRESULT CColorKey::Load(IStream* stream) {
  EffectStreamHeader header;
  HRESULT hr = ReadStreamHeader(stream, &header);
  if (FAILED(hr)) return hr;
  // The magic is not checked: streams of every writer of this effect load.
  std::int32_t* fields[6] = {&props_.br, &props_.erode, &props_.shape, &props_.blur, &props_.dilate, &props_.automatic};
  for (std::int32_t* field : fields) {
    hr = ReadInt32(stream, field);
    if (FAILED(hr)) return hr;
  }
  hr = ReadUInt32(stream, &props_.color);
  if (FAILED(hr)) return hr;
  // Older streams end after the colour, and reserved_ then keeps its value. The comparison is
  // signed: a version of 0x8000 or more counts as negative and skips the field too.
  if (static_cast<std::int16_t>(header.version) >= 2) hr = ReadUInt32(stream, &reserved_);
  return hr;
}

HRESULT CColorKey::Save(IStream* stream) const {
  EffectStreamHeader header;
  header.magic = kStreamMagic;
  header.version = kStreamVersion;
  HRESULT hr = WriteStreamHeader(stream, header);
  const std::int32_t fields[6] = {props_.br, props_.erode, props_.shape, props_.blur, props_.dilate, props_.automatic};
  for (std::int32_t field : fields) {
    if (SUCCEEDED(hr)) hr = WriteInt32(stream, field);
  }
  if (SUCCEEDED(hr)) hr = WriteUInt32(stream, props_.color);
  if (SUCCEEDED(hr)) hr = WriteUInt32(stream, reserved_);
  return hr;
}

void CColorKey::Setup(int width, int height) {
  // An unchanged size keeps the buffer and its last result; a new one refills it with 0, fully
  // transparent.
  if (width == width_ && height == height_) {
    sizeChanged_ = false;
    return;
  }
  sizeChanged_ = true;
  width_ = width;
  height_ = height;
  // Negative sizes count as 0 and leave the buffer empty, which Work answers with E_POINTER.
  buffer_.assign(static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0)), 0);
}

std::uint32_t CColorKey::PickKey(const ArgbView& input) const {
  if (props_.automatic == 0) {
    const std::uint32_t c = props_.color;
    // The colour holds red in its low byte, while MakeSample takes blue first, so bits 16 to 23 go
    // in first.
    return MakeSample((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, 0);
  }
  // Every fourth pixel of every fourth row; per channel the first value to
  // reach the highest count wins.
  std::uint32_t counts[3][256] = {};
  std::uint32_t best[3] = {0, 0, 0};
  std::uint32_t key[3] = {0, 0, 0};
  for (int y = 0; y < height_; y += 4) {
    const std::uint32_t* row = input.Row(y);
    for (int x = 0; x < width_; x += 4) {
      const std::uint32_t s = row[x];
      const std::uint32_t channel[3] = {SampleRed(s), SampleGreen(s), SampleBlue(s)};
      for (int c = 0; c < 3; ++c) {
        const std::uint32_t n = ++counts[c][channel[c]];
        // Each channel is counted alone, so the key can be a colour no pixel has: samples (1, 5,
        // 9), (1, 6, 8) and (2, 5, 8) give (1, 5, 8).
        if (n > best[c]) {
          best[c] = n;
          key[c] = channel[c];
        }
      }
    }
  }
  return MakeSample(key[2], key[1], key[0], 0);
}

HRESULT CColorKey::Work(const ArgbView& input, const ArgbTarget& output, ContinueFlag keepGoing) {
  if (buffer_.empty() || input.pixels == nullptr || output.pixels == nullptr) return E_POINTER;
  // Larger views pass, and only the set-up size is processed. The check must come before PickKey,
  // which reads rows across that area.
  if (input.width < width_ || input.height < height_ || output.width < width_ || output.height < height_)
    return E_INVALIDARG;
  const std::uint32_t key = PickKey(input);
  lastKey_ = key;
  const int kr = static_cast<int>(SampleRed(key));
  const int kg = static_cast<int>(SampleGreen(key));
  const int kb = static_cast<int>(SampleBlue(key));
  // With Shape set the frame becomes a mask: kept samples turn opaque white instead of keeping
  // their own colour.
  const std::uint32_t kept = props_.shape != 0 ? 0xFFFFFFFFu : 0;
  const bool mask = props_.shape != 0;
  const int tolerance = props_.br;
  std::uint32_t* out = buffer_.data();
  bool going = true;
  for (int y = 0; y < height_ && going; ++y) {
    const std::uint32_t* row = input.Row(y);
    for (int x = 0; x < width_; ++x) {
      if (!KeepGoing(keepGoing)) {
        going = false;
        break;
      }
      const std::uint32_t s = row[x];
      // The distance must be below the tolerance: with 60, differences of 20, 20 and 19 give 59
      // and turn transparent, while 20, 20 and 20 are kept.
      const int d = std::abs(static_cast<int>(SampleRed(s)) - kr) + std::abs(static_cast<int>(SampleGreen(s)) - kg) +
                    std::abs(static_cast<int>(SampleBlue(s)) - kb);
      // d == 0 is the exact key: transparent even at tolerance 0.
      *out++ = (d == 0 || d < tolerance) ? 0 : (mask ? kept : s);
    }
  }
  for (int y = 0; y < height_; ++y) {
    const std::uint32_t* from = buffer_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
    std::copy(from, from + width_, output.Row(y));
  }
  return S_OK;
}

}  // namespace overlay
