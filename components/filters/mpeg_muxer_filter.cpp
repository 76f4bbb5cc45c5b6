#include "components/filters/mpeg_muxer_filter.h"

#include <condition_variable>
#include <exception>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "components/filters/audio_program_stream.h"
#include "components/filters/filter_call_log.h"
#include "components/filters/filter_media.h"
#include "components/filters/filter_pins.h"
#include "idl/recorder_filters.h"
#include "mpeg/encoder/encoder_queues.h"
#include "mpeg/encoder/gop_lanes.h"
#include "mpeg/encoder/mpeg_encoder.h"
#include "mpeg/mux/program_multiplexer.h"
#include "mpeg/video/aspect_ratio.h"

namespace {

constexpr int kMuxSlotValues = 3840;        // 16-bit values of one audio slot (1/25 s of 48 kHz stereo)
constexpr LONG kMuxOutputBuffer = 64 * 1024;
constexpr double kDvdPeakVideoRate = 9500000;  // a DVD movie's peak video rate (bit/s)
constexpr int kDvdVariableRateDelayMs = 200;

int MuxLayer2BitRateIndex(int kbps) {
  static constexpr int kRates[] = {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
  for (int i = 0; i < 14; ++i) {
    if (kRates[i] >= kbps) return i + 1;
  }
  return 14;
}

int MuxTypeOfStreamType(int streamType) {
  switch (streamType) {
    case 2:
      return 1;
    case 3:
      return 2;
    case 1:
      return 4;
    default:
      return 0;
  }
}

class CMpegMuxerFilter;

class CMuxPinOutput final : public CMuxOutput {
 public:
  explicit CMuxPinOutput(CBaseOutputPin* pin) : m_pin(pin) {}
  int Write(int size, const std::uint8_t* bytes) override {
    if (size > 0 && !failed && FAILED(DeliverBytes(m_pin, bytes, size, nullptr, nullptr, false))) failed = true;
    return size;
  }
  void End() override {}
  bool failed = false;

 private:
  CBaseOutputPin* m_pin;
};

class CMpegMuxerFilter final : public CBaseFilter, public IRyxSetValue {
 public:
  CMpegMuxerFilter() : CBaseFilter(CLSID_RyxMpegMuxer) {
    for (const char16_t* name : {u"Input 1", u"Input 2"}) {
      m_inputs.push_back(static_cast<CRecorderInputPin*>(AddPin(std::make_unique<CRecorderInputPin>(
          this, name,
          CRecorderInputPin::Handlers{[this](const AM_MEDIA_TYPE& mt) { return CheckInput(mt); },
                                      [this](CRecorderInputPin* pin, IMediaSample* s) { return Receive(pin, s); },
                                      [this](CRecorderInputPin* pin) { return InputEnd(pin); }}))));
    }
    m_output = static_cast<CRecorderOutputPin*>(AddPin(std::make_unique<CRecorderOutputPin>(
        this, u"Output",
        CRecorderOutputPin::Handlers{[](AM_MEDIA_TYPE* mt) {
                                       *mt = AM_MEDIA_TYPE{};
                                       mt->majortype = MEDIATYPE_Stream;
                                       mt->subtype = MEDIASUBTYPE_MPEG2_PROGRAM;
                                       return S_OK;
                                     },
                                     [] { return kMuxOutputBuffer; }, 4})));
  }

  CORVALA_FORWARD_UNKNOWN

  HRESULT SetValue(DWORD id, LONG_PTR value) override {
    LogFilterCall("MpegMuxer", id, value);
    std::lock_guard<std::recursive_mutex> guard(StateLock());
    if (id == 513) m_sectorSize = static_cast<int>(value);
    if (id == 515) m_muxType = MuxTypeOfStreamType(static_cast<int>(value));
    return S_OK;
  }

  HRESULT Pause() override {
    std::lock_guard<std::recursive_mutex> guard(StateLock());
    if (State() == State_Stopped) {
      std::lock_guard<std::mutex> muxGuard(m_mutex);
      m_lanes.reset();
      m_encoder.reset();
      m_pcm.clear();
      m_emitted = 0;
      m_audioFed = 0;
      m_flushing = false;
      m_soundOnly.reset();
      m_videoEnded = m_audioEnded = m_finished = m_setupFailed = false;
      m_videoPin = m_audioPin = nullptr;
      for (CRecorderInputPin* pin : m_inputs) {
        if (!pin->IsConnected()) continue;
        if (pin->CurrentMediaType().subtype == MEDIASUBTYPE_RyxPlanar420) m_videoPin = pin;
        if (pin->CurrentMediaType().subtype == MEDIASUBTYPE_RyxLayer2Pcm) m_audioPin = pin;
      }
      // Sound alone makes a program stream of its own; pictures alone get
      // silence.
      if (!m_videoPin && !m_audioPin) return VFW_E_NOT_CONNECTED;
    }
    return CBaseFilter::Pause();
  }

  HRESULT Stop() override {
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      m_flushing = true;
    }
    m_cv.notify_all();
    return CBaseFilter::Stop();
  }

 protected:
  void* QueryExtraInterface(REFIID riid) override {
    return riid == IID_RyxMpegMuxConfig ? static_cast<IRyxSetValue*>(this) : nullptr;
  }

 private:
  HRESULT CheckInput(const AM_MEDIA_TYPE& mt) {
    if (mt.subtype == MEDIASUBTYPE_RyxPlanar420 && mt.FormatAs<RyxMpegVideoFormat>()) return S_OK;
    if (mt.subtype == MEDIASUBTYPE_RyxLayer2Pcm && mt.FormatAs<RyxLayer2Format>()) return S_OK;
    return S_FALSE;
  }

  const RyxMpegVideoFormat& Video() const { return *m_videoPin->CurrentMediaType().FormatAs<RyxMpegVideoFormat>(); }
  int AudioRate() const {
    return m_audioPin ? m_audioPin->CurrentMediaType().FormatAs<RyxLayer2Format>()->sampleRate
                      : (m_muxType == 1 || m_muxType == 0 ? 44100 : 48000);
  }

  // Sets up the encoder on the first data (m_mutex held).
  bool EnsureEncoder() {
    if (m_encoder) return true;
    if (m_setupFailed) return false;
    const RyxMpegVideoFormat& f = Video();
    try {
      m_output_ = std::make_unique<CMuxPinOutput>(m_output);
      m_audioQueue = std::make_unique<CEncoderAudioQueue>(16, kMuxSlotValues);
      if (m_audioQueue->Allocate() <= 0) throw std::bad_alloc();
      // The core multiplexes the pictures the lanes code; it codes none.
      auto core = std::make_unique<CMpegEncoderCore>(m_audioQueue.get(), nullptr, m_output_.get());
      SVideoEncoderSettings video;
      video.mpegVersion = f.mpegVersion;
      video.muxType = m_muxType;
      video.horizontalSize = f.width;
      video.verticalSize = f.height;
      video.bitRate = f.bitRateKbps * 1000.0;
      video.maxBitRate = std::max(video.bitRate, f.mpegVersion == 1 ? video.bitRate : 9800000.0);
      video.vbvBufferSize = f.vbvBufferSize;
      video.frameRateCode = f.frameRateCode;
      video.frameRate = f.frameRateCode == 4 ? 30000.0 / 1001.0 : 25.0;
      video.gopSize = std::max(1, f.gopSize);
      video.referenceDistance = std::clamp(f.referenceDistance, 1, video.gopSize);
      video.videoFormat = f.videoFormat;
      // The pictures are coded GOP by GOP on lanes side by side, each lane
      // on one thread (rows split over every core spent more in handing
      // rows over and waiting for the row above than they saved). The
      // stream is the same whatever the number of processors.
      video.threads = 1;
      // The movie's frames are rendered whole, never as two fields: frame
      // prediction and frame DCT only (the field choices cost flags and
      // searches for nothing; +0.1 dB on the movie bench's storyboard).
      video.framePredFrameDct = {1, 1, 1};
      // A copy of the rendered frames is judged by its fidelity: the
      // predicted pictures keep their high frequencies (+0.2 dB there).
      video.coefficientWeighting = 0;
      // Slides, pushes and pans move up to about 30 samples a frame: vectors
      // up to 31 samples (f_code 3) in every direction, where 15 left the
      // transitions' moving halves to intra coding or scene cuts (about
      // +0.5 dB on the movie bench's storyboard, 30 % fewer pictures under
      // 40 dB; 63 samples gave 0.2 dB more for half again the CPU time).
      video.motionSearch = {MotionSearchParams{3, 3, 31, 31, 1, 1, 7, 7}, MotionSearchParams{3, 3, 31, 31, 3, 3, 31, 31},
                            MotionSearchParams{3, 3, 31, 31, 3, 3, 31, 31}};
      // A DVD movie is coded at a variable rate: the format's rate is the
      // average, and the decoder's buffer fills at up to the peak, so a
      // transition draws several times its share while still pictures pay
      // it back. The peak leaves the sound and the sectors' headers room
      // in the DVD's 10.08 Mbit/s.
      const bool variable = m_muxType == 4 && f.mpegVersion == 2 && video.bitRate < kDvdPeakVideoRate;
      if (variable) {
        video.variableRate = 1;
        video.maxBitRate = kDvdPeakVideoRate;
      }
      if (f.mpegVersion == 1) {
        video.constrainedParametersFlag = f.width <= 352 && f.height <= 288 ? 1 : 0;
        video.profileAndLevel = 0;
        // The movie is 4:3; MPEG-1 says so by the shape of its pels.
        video.aspectRatioInformation = Mpeg1PelAspectCodeFor(f.width, f.height, 4, 3);
      }
      core->SetupVideo(video);
      m_lanes = std::make_unique<CGopLaneEncoder>(video);
      SAudioEncoderSettings sound;
      sound.layer = 2;
      const int rate = AudioRate();
      sound.sampleRateIndex = rate == 44100 ? 0 : rate == 32000 ? 2 : 1;
      const int audioKbps = m_audioPin ? m_audioPin->CurrentMediaType().FormatAs<RyxLayer2Format>()->bitRateKbps : 224;
      sound.bitRateIndex = MuxLayer2BitRateIndex(audioKbps);
      core->SetupAudio(sound);
      SMuxSettings mux = m_muxType == 4   ? SMuxSettings::Dvd(video.bitRate, sound.bitRateIndex)
                         : m_muxType == 1 ? SMuxSettings::VideoCd(video.bitRate, sound.bitRateIndex)
                                          : SMuxSettings{};
      mux.muxType = m_muxType;
      if (m_sectorSize >= 512 && m_sectorSize <= 65536) mux.sectorSize = m_sectorSize;
      mux.videoBitRate = video.bitRate;
      if (variable) {
        // The sectors go out as fast as the peak needs, with no padding
        // while the decoder's buffer is full.
        mux.variableRate = 1;
        mux.videoBitRate = video.maxBitRate;
        // The first picture leaves the decoder's buffer after it has had
        // time to fill, at the peak, to the level each GOP is planned from
        // (seven eighths of it: 169 ms at 9.5 Mbit/s); with only the first
        // units' time, 3 picture and 43 sound packets of the movie bench's
        // storyboard came late.
        mux.videoDelayMs = mux.audioDelayMs = kDvdVariableRateDelayMs;
      }
      mux.audioBitRateIndex = sound.bitRateIndex;
      core->SetMultiplexer(std::make_unique<CProgramMultiplexer>(*core, mux));
      m_encoder = std::make_unique<CMpegEncoder>(std::move(core));
    } catch (...) {
      m_setupFailed = true;
      NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
      return false;
    }
    return true;
  }

  // Sets up the program stream of sound alone on the first sound
  // (m_mutex held).
  bool EnsureSoundOnly() {
    if (m_soundOnly) return true;
    if (m_setupFailed) return false;
    const RyxLayer2Format& sound = *m_audioPin->CurrentMediaType().FormatAs<RyxLayer2Format>();
    AudioProgramStreamSettings settings;
    settings.mpeg1 = m_muxType == 0 || m_muxType == 1;
    if (m_sectorSize >= 512 && m_sectorSize <= 4096) settings.sectorSize = m_sectorSize;
    settings.sampleRate = sound.sampleRate;
    settings.bitRateKbps = sound.bitRateKbps;
    try {
      m_output_ = std::make_unique<CMuxPinOutput>(m_output);
      m_soundOnly = std::make_unique<CAudioProgramStream>(settings, *m_output_);
    } catch (const std::exception&) {
      m_setupFailed = true;
      NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
      return false;
    }
    return true;
  }

  std::int64_t AudioDueAfter(std::int64_t frames) const {
    const RyxMpegVideoFormat& f = Video();
    return frames * f.frameDuration * AudioRate() / 10000000;
  }

  // Feeds sound in whole slots (the encoder takes every slot as a full
  // one) while a whole slot is due by `dueFrames` stereo frames; with
  // `padWithSilence` (the sound has ended, or there is none) missing sound
  // is silence.
  void FeedAudio(std::int64_t dueFrames, bool padWithSilence) {
    constexpr std::int64_t kSlotFrames = kMuxSlotValues / 2;
    std::vector<std::int16_t> slot(kMuxSlotValues);
    while (m_audioFed + kSlotFrames <= dueFrames) {
      const auto have = static_cast<std::int64_t>(m_pcm.size() / 2);
      if (have < kSlotFrames && !padWithSilence) return;
      FeedSlot(slot);
    }
  }

  // One slot from the queued sound, silence where it runs out.
  void FeedSlot(std::vector<std::int16_t>& slot) {
    const std::size_t take = std::min(slot.size(), m_pcm.size() / 2 * 2);
    std::copy(m_pcm.begin(), m_pcm.begin() + static_cast<std::ptrdiff_t>(take), slot.begin());
    std::fill(slot.begin() + static_cast<std::ptrdiff_t>(take), slot.end(), 0);
    m_pcm.erase(m_pcm.begin(), m_pcm.begin() + static_cast<std::ptrdiff_t>(take));
    m_encoder->EncodeAudio(reinterpret_cast<const std::uint8_t*>(slot.data()), static_cast<int>(slot.size() * 2),
                           false);
    m_audioFed += kMuxSlotValues / 2;
  }

  // Whether the sound due by the end of `pictures` pictures is in.
  bool SoundInFor(std::int64_t pictures) const {
    return !m_audioPin || m_audioEnded ||
           m_audioFed + static_cast<std::int64_t>(m_pcm.size() / 2) >= AudioDueAfter(pictures);
  }

  // Multiplexes every coded picture whose sound is in; once the pictures
  // have ended, the last GOP goes to its lane (m_mutex held).
  void Pump() {
    if (!EnsureEncoder()) return;
    if (m_videoEnded) m_lanes->End();
    while (MultiplexNext(false)) {
    }
  }

  // Multiplexes the next coded picture, then the sound due by its end,
  // when its sound is in; with `waitForLanes`, waits for its lane to code
  // it. False when it is not there yet (or the lanes failed, which ends
  // the stream with an error) (m_mutex held).
  bool MultiplexNext(bool waitForLanes) {
    if (!m_encoder || !m_lanes || m_setupFailed) return false;
    if (!SoundInFor(m_emitted + 1) || !m_lanes->HasPicture(waitForLanes)) {
      if (!m_lanes->Failure().empty()) {
        m_setupFailed = true;
        NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
      }
      return false;
    }
    m_lanes->TakePicture(&m_picture);
    while (m_encoder->AddCodedPicture(m_picture.data(), static_cast<int>(m_picture.size())) != CMpegEncoder::kGoingOn) {
      m_encoder->Finish(false);
    }
    ++m_emitted;
    const bool soundDone = !m_audioPin || m_audioEnded;
    FeedAudio(AudioDueAfter(m_emitted), soundDone);
    return true;
  }

  // Frames the lanes may hold beyond a GOP for each: every lane busy.
  std::int64_t LaneFramesAhead() const {
    return static_cast<std::int64_t>(CGopLaneEncoder::kLanes + 1) * std::max(1, Video().gopSize);
  }

  HRESULT Receive(CRecorderInputPin* pin, IMediaSample* sample) {
    BYTE* bytes = nullptr;
    sample->GetPointer(&bytes);
    const LONG length = sample->GetActualDataLength();
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_flushing || m_setupFailed) return S_FALSE;
    if (pin == m_videoPin) {
      const RyxMpegVideoFormat& f = Video();
      const auto pictureSize = static_cast<LONG>(f.width * f.height * 3 / 2);
      if (length < pictureSize) return E_INVALIDARG;
      if (!EnsureEncoder()) return S_FALSE;  // the set-up failure is notified
      // The lanes copy the picture: it goes to them straight from the sample.
      m_lanes->Submit(bytes, bytes + f.width * f.height, bytes + f.width * f.height * 5 / 4, f.width, f.width / 2);
      Pump();
      m_cv.notify_all();
      // While the lanes hold as many frames as keep them all busy, the
      // pictures they finish are multiplexed as their sound comes.
      while (m_lanes && !m_flushing && !m_setupFailed && m_lanes->FramesInFlight() > LaneFramesAhead()) {
        if (MultiplexNext(true)) continue;
        m_cv.notify_all();
        m_cv.wait(lock, [&] { return m_flushing || m_setupFailed || SoundInFor(m_emitted + 1); });
      }
      m_cv.notify_all();
    } else if (pin == m_audioPin && !m_videoPin) {
      if (!EnsureSoundOnly()) return E_FAIL;
      try {
        m_soundOnly->Write(reinterpret_cast<const std::int16_t*>(bytes), static_cast<std::size_t>(length / 4) * 2);
      } catch (const std::exception&) {
        m_setupFailed = true;
        NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
        return E_FAIL;
      }
    } else if (pin == m_audioPin) {
      const auto* values = reinterpret_cast<const std::int16_t*>(bytes);
      m_pcm.insert(m_pcm.end(), values, values + (length / 4) * 2);
      Pump();
      m_cv.notify_all();
      // Sound may run a few seconds ahead of the pictures multiplexed; past
      // that the pictures the lanes are coding are waited for.
      const auto limit = static_cast<std::size_t>(AudioRate()) * 2 * 4;
      while (!m_flushing && !m_videoEnded && !m_setupFailed && m_pcm.size() > limit) {
        if (MultiplexNext(true)) continue;
        if (m_setupFailed) break;
        m_cv.wait(lock);  // for pictures to come
      }
      m_cv.notify_all();
    }
    if (m_output_ && m_output_->failed) return E_FAIL;
    return m_flushing ? S_FALSE : S_OK;
  }

  HRESULT InputEnd(CRecorderInputPin* pin) {
    bool complete = false;
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      if (pin == m_videoPin) m_videoEnded = true;
      if (pin == m_audioPin) m_audioEnded = true;
      m_cv.notify_all();
      if (!m_flushing && m_videoPin) Pump();
      const bool all = (!m_videoPin || m_videoEnded) && (!m_audioPin || m_audioEnded);
      if (all && !m_finished) {
        m_finished = true;
        complete = true;
        if (m_soundOnly && !m_flushing) {
          try {
            m_soundOnly->Finish();
          } catch (const std::exception&) {
            NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
          }
          m_soundOnly.reset();
        } else if (m_encoder && !m_flushing) {
          // The sound after the last picture goes too, so nothing handed in
          // is lost; the last slot is filled up with silence.
          m_lanes->End();
          while (MultiplexNext(true)) {
          }
          std::vector<std::int16_t> slot(kMuxSlotValues);
          while (m_pcm.size() >= 2) FeedSlot(slot);
          m_encoder->Finish(false);
          m_encoder.reset();
          m_lanes.reset();
        }
      }
    }
    if (complete) m_output->DeliverEndOfStream();
    return S_OK;
  }

  std::vector<CRecorderInputPin*> m_inputs;
  CRecorderOutputPin* m_output = nullptr;
  CRecorderInputPin* m_videoPin = nullptr;
  CRecorderInputPin* m_audioPin = nullptr;
  int m_sectorSize = 2048;
  int m_muxType = 2;

  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::unique_ptr<CMuxPinOutput> m_output_;
  std::unique_ptr<CEncoderAudioQueue> m_audioQueue;
  std::unique_ptr<CMpegEncoder> m_encoder;
  std::unique_ptr<CGopLaneEncoder> m_lanes;
  std::vector<std::uint8_t> m_picture;  // the coded picture being multiplexed
  std::unique_ptr<CAudioProgramStream> m_soundOnly;
  std::deque<std::int16_t> m_pcm;
  std::int64_t m_emitted = 0;  // pictures multiplexed
  std::int64_t m_audioFed = 0;
  bool m_flushing = false;
  bool m_videoEnded = false;
  bool m_audioEnded = false;
  bool m_finished = false;
  bool m_setupFailed = false;
};

}  // namespace

HRESULT CreateMpegMuxerFilter(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  CComPtr<IBaseFilter> filter(new CMpegMuxerFilter());
  return filter->QueryInterface(riid, out);
}
