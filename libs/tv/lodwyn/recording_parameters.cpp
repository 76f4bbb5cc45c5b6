/*
 * Turns a disc format, TV system, bit rate and picture size into two integer settings tables and
 * the formats offered to the encoders. The three MPEG formats read their values from small
 * per-format arrays, and every other number takes the MPEG-4 branch, which uses the caller's size
 * and also picks the encoder monikers. Entries common to both branches are written afterwards, and
 * the offered formats come last because they are worked out from the finished video table.
 */
#include "libs/tv/lodwyn/recording_parameters.h"

#include <cstdlib>

namespace {

constexpr char16_t kLodwynVideoCategory[] = u"@device:sw:{33D9A760-90C8-11D0-BD43-00A0C911CE86}\\";
constexpr char16_t kLodwynAudioSoftware[] = u"@device:sw:{33D9A761-90C8-11D0-BD43-00A0C911CE86}\\";
constexpr char16_t kLodwynAudioCompressor[] = u"@device:cm:{33D9A761-90C8-11D0-BD43-00A0C911CE86}\\";

}  // namespace

std::u16string DefaultVideoMoniker() { return std::u16string(kLodwynVideoCategory) + u"Brannock MPEG Video Encoder"; }
std::u16string DefaultAudioMoniker() { return std::u16string(kLodwynAudioSoftware) + u"Brannock Audio Encoder"; }

void RecordingParameters::Reset() {
  *this = RecordingParameters{};
  videoMoniker = DefaultVideoMoniker();
  audioMoniker = DefaultAudioMoniker();
}

// Stream kind, monikers and AVI settings keep their values here; Reset is the call that puts those
// back.
void RecordingParameters::ClearSettings() {
  settingsSet = false;
  video.fill(0);
  mux.fill(0);
  offeredVideo = VIDEOINFOHEADER{};
  offeredAudio = WAVEFORMATEX{};
}

REFERENCE_TIME ApplyDiscFormat(RecordingParameters& p, int discFormat, int tvSystem, int kbps, int width,
                               LONG* storedHeight) {
  const bool pal = tvSystem == 1;
  // In units of 100 ns: 400,000 is 1/25 s and 333,667 is about 1/29.97 s.
  const REFERENCE_TIME frame = pal ? kLodwynPalFrame : kLodwynNtscFrame;
  auto& v = p.video;
  auto& m = p.mux;
  v.fill(0);
  m.fill(0);
  // This range test also guards the arrays below, which `discFormat` indexes directly.
  const bool mpeg = discFormat >= 0 && discFormat <= 2;
  if (mpeg) {
    static constexpr int kWidths[] = {352, 480, 720};
    static constexpr int kHeights[] = {240, 480, 480};
    static constexpr int kRates[] = {1090, 2200, 3300};
    static constexpr int kPack[] = {2324, 2324, 2048};
    static constexpr int kMuxType[] = {2, 3, 1};
    static constexpr int kMux1[] = {1856, 2600, 4390};
    static constexpr int kVbv[] = {20, 112, 112};
    const auto i = static_cast<std::size_t>(discFormat);
    p.streamKind = discFormat == 0 ? kLodwynStreamVcd : kLodwynStreamMpeg2;
    v[1] = kWidths[i];
    // PAL has more lines: 240 becomes 288 and 480 becomes 576.
    v[2] = pal ? kHeights[i] * 6 / 5 : kHeights[i];
    v[3] = discFormat == 0 ? 0 : 1;
    v[4] = 2;
    v[5] = 3;
    v[6] = 15;
    // Only format 2 takes the caller's rate, and 0 there means the array's 3300.
    v[11] = discFormat == 2 && kbps != 0 ? kbps : kRates[i];
    v[14] = discFormat == 2 && !pal ? 0 : 2;
    v[17] = 224;
    v[21] = kPack[i];
    v[22] = v[23] = v[24] = 1;
    v[25] = kMuxType[i];
    m[1] = kMux1[i];
    m[2] = kVbv[i];
  } else {
    p.streamKind = kLodwynStreamMpeg4;
    // A null `storedHeight` gives a height of 0, which then also makes biSizeImage 0.
    const LONG height = storedHeight ? std::labs(*storedHeight) : 0;
    if (storedHeight) *storedHeight = height;  // frames are taken bottom-up
    v[1] = width;
    v[2] = height;
    v[4] = 2;
    v[5] = 1;
    v[6] = pal ? 25000 : 29970;
    // Without a rate the width decides: 720 gives 2048, 352 gives 768 and 176 gives 128.
    v[11] = kbps != 0 ? kbps : (width > 400 ? 2048 : width <= 200 ? 128 : 768);
    v[14] = discFormat == 4 ? 2 : (discFormat == 5 || discFormat == 6) ? 5 : 3;
    v[17] = 64;
    v[21] = 2048;
    v[22] = 1;
    p.hasMpeg4Extra = true;
    p.mpeg4Extra.fill(0);
    p.videoMoniker = std::u16string(kLodwynVideoCategory) + u"Brannock MPEG4 Video Encoder";
    if (discFormat == 5) {
      p.audioMoniker = std::u16string(kLodwynAudioCompressor) + u"17IMA ADPCM";
    } else if (discFormat == 6) {
      p.audioMoniker = std::u16string(kLodwynAudioCompressor) + u"1PCM";
    } else {
      p.audioMoniker = DefaultAudioMoniker();
    }
  }
  v[8] = v[9] = 32;
  v[12] = pal ? 3 : 4;
  v[13] = pal ? 1 : 2;
  v[16] = 75;
  m[19] = 44100;
  m[33] = 1;

  VIDEOINFOHEADER& vih = p.offeredVideo;
  vih = VIDEOINFOHEADER{};
  vih.AvgTimePerFrame = frame;
  vih.bmiHeader.biSize = 40;
  vih.bmiHeader.biWidth = v[1];
  vih.bmiHeader.biHeight = v[2];
  vih.bmiHeader.biPlanes = 1;
  vih.bmiHeader.biBitCount = 24;
  // Rows are padded to whole 32-bit words: 350 pixels need 1,050 bytes and take 1,052. At 352 x
  // 240 the image is 1,056 * 240 = 253,440 bytes.
  vih.bmiHeader.biSizeImage = static_cast<DWORD>(((v[1] * 24 + 31) / 32) * 4 * v[2]);
  WAVEFORMATEX& wave = p.offeredAudio;
  wave = WAVEFORMATEX{};
  wave.wFormatTag = WAVE_FORMAT_PCM;
  wave.nChannels = 2;
  wave.wBitsPerSample = 16;
  wave.nBlockAlign = 4;
  // Formats 1 and 2 set v[3] to 1 and get 48,000 Hz; format 0 and the MPEG-4 formats get 44,100.
  wave.nSamplesPerSec = mpeg && v[3] == 1 ? 48000 : 44100;
  wave.nAvgBytesPerSec = wave.nSamplesPerSec * 4;
  wave.cbSize = 18;
  p.settingsSet = true;
  return frame;
}
