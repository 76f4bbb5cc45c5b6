/*
 * Measures an audio file's playing time behind a COM interface. Open reads the duration through a
 * temporary FFmpeg input and keeps only the number, so the file is not held open afterwards;
 * GetDuration turns that number into seconds.
 */
#include "components/media/audio_duration_object.h"

#include "components/media/class_table.h"
#include "components/media/ffmpeg_input.h"
#include "platform/com/local_object.h"
#include "platform/win/text.h"

namespace {

class CAudioDurationObject final : public CLocalComObject<CAudioDurationObject, IAudioDuration> {
 public:
  HRESULT Unused3() override { return E_NOTIMPL; }
  HRESULT Unused4() override { return E_NOTIMPL; }
  HRESULT Unused5() override { return E_NOTIMPL; }
  HRESULT Unused6() override { return E_NOTIMPL; }
  HRESULT Unused7() override { return E_NOTIMPL; }
  HRESULT Unused8() override { return E_NOTIMPL; }
  HRESULT Unused9() override { return E_NOTIMPL; }
  HRESULT Unused11() override { return E_NOTIMPL; }

  HRESULT GetDuration(double* seconds) override {
    if (!seconds) return E_POINTER;
    // The stored value counts 100-ns units: 25,000,000 gives 2.5 seconds.
    if (m_durationHns <= 0) return E_FAIL;
    *seconds = static_cast<double>(m_durationHns) / 1e7;
    return S_OK;
  }

  HRESULT Open(const WCHAR* path) override {
    if (!path) return E_POINTER;
    // Cleared first, so a failed Open does not leave the previous file's duration.
    m_durationHns = 0;
    CFfmpegInput input;
    if (!input.Open(Utf16ToUtf8(path)) || !input.OpenAudio()) return E_FAIL;
    m_durationHns = input.DurationHns();
    return S_OK;
  }

 private:
  std::int64_t m_durationHns = 0;
};

}  // namespace

HRESULT CreateAudioDurationInstance(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  auto* object = new CAudioDurationObject();
  // Our own reference keeps the object alive during QueryInterface and is given up afterwards.
  object->AddRef();
  const HRESULT hr = object->QueryInterface(riid, out);
  object->Release();
  return hr;
}

DWORD RegisterAudioDurationClass() { return RegisterMediaClass(CLSID_AudioDuration, CreateAudioDurationInstance); }
