// The stream recorder's settings as a client hands them over: the input is
// a sequence of calls, each a selector byte and its arguments (32-bit
// little-endian numbers taken from the input): InitParameters (stream kind,
// size, depth, sound rate, bits, channels), SetDiscFormat (format, TV
// system, rate), SetTarget, SetSyncMode, frames and sound of a length from
// the input, the two buffer queries, Stop and Pause. No graph is started.
// Before any set-up no frame is taken; an accepted set-up takes
// a frame of exactly its size and refuses any other length; the queries
// never count more than the rings hold.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "libs/tv/lodwyn/recorder_control.h"

namespace {

class LodwynFuzzInput {
 public:
  LodwynFuzzInput(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
  bool Empty() const { return m_at >= m_size; }
  std::uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
  std::int32_t Int() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(Byte()) << (8 * i);
    return static_cast<std::int32_t>(v);
  }
  // A small number for sizes that are to succeed now and then.
  std::int32_t Small() { return static_cast<std::int32_t>(Byte()) - 8; }

 private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_at = 0;
};

// The recorder waits this long for room in a full ring.
constexpr DWORD kLodwynFuzzPutWaitMs = 0;
// Frames of the video ring (the 61st waits for room) and calls per input.
constexpr int kLodwynFuzzRingFrames = 60;
constexpr int kLodwynFuzzMostCalls = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  LodwynFuzzInput in(data, size);
  CComPtr<IryxLodwyn2> recorder;
  if (FAILED(CRecorderControl::Create(IID_IryxLodwyn2, reinterpret_cast<void**>(&recorder.p)))) return 0;
  static_cast<CRecorderControl*>(recorder.p)->SetPutTimeoutMs(kLodwynFuzzPutWaitMs);

  std::vector<BYTE> buffer;
  long long frameBytes = 0;  // 0: no video ring set up; -1: not known
  for (int call = 0; call < kLodwynFuzzMostCalls && !in.Empty(); ++call) {
    switch (in.Byte() % 10) {
      case 0: {
        const int kind = in.Byte() % 4;
        // Either a small size that sets up or any numbers at all.
        const bool small = (in.Byte() & 1) != 0;
        const int width = small ? in.Small() : in.Int();
        const int height = small ? in.Small() : in.Int();
        const int bits = small ? in.Byte() % 40 : in.Int();
        const int rate = small ? 8000 * (in.Byte() % 8) : in.Int();
        const int sampleBits = small ? in.Byte() % 40 : in.Int();
        const int channels = small ? in.Byte() % 10 : in.Int();
        const HRESULT hr = recorder->InitParameters(kind, width, height, bits, rate, sampleBits, channels);
        // A set-up refused for its sound may keep the video ring it made:
        // its frame size is then not known here.
        if (FAILED(hr)) {
          frameBytes = -1;
        } else {
          frameBytes = kind != 2 ? static_cast<long long>(width) * height * bits / 8 : 0;
        }
        break;
      }
      case 1:
        recorder->SetDiscFormat(in.Int(), in.Int(), in.Int());
        break;
      case 2: {
        const std::size_t length = in.Byte() % 16;
        std::u16string target;
        for (std::size_t i = 0; i < length; ++i) target += static_cast<char16_t>(in.Byte() | (in.Byte() << 8));
        recorder->SetTarget(target.c_str());
        break;
      }
      case 3:
        recorder->SetSyncMode(in.Byte());
        break;
      case 4: {
        // A frame of the set-up size or of a length from the input.
        const bool exact = (in.Byte() & 1) != 0 && frameBytes > 0 && frameBytes <= (1 << 22);
        const long long length = exact ? frameBytes : in.Small() * 97;
        if (length <= 0 || length > (1 << 22)) {
          if (SUCCEEDED(recorder->PutVideoData(nullptr, static_cast<int>(length)))) std::abort();
          break;
        }
        buffer.assign(static_cast<std::size_t>(length), 0x40);
        const HRESULT hr = recorder->PutVideoData(reinterpret_cast<IUnknown*>(buffer.data()), static_cast<int>(length));
        if (hr == S_OK && frameBytes >= 0 && length != frameBytes) std::abort();
        break;
      }
      case 5: {
        const int length = in.Small() * 131;
        buffer.assign(static_cast<std::size_t>(length > 0 ? length : 1), 0x11);
        recorder->PutAudioData(reinterpret_cast<IUnknown*>(buffer.data()), length);
        break;
      }
      case 6: {
        int count = -1;
        if (recorder->QueryVideoBuffer(&count) != S_OK || count < 0 || count > kLodwynFuzzRingFrames + 1) std::abort();
        break;
      }
      case 7: {
        int count = -1;
        if (recorder->QueryAudioBuffer(&count) != S_OK || count < 0) std::abort();
        break;
      }
      case 8:
        recorder->Stop();
        break;
      default:
        recorder->Pause();
        break;
    }
  }
  return 0;
}
