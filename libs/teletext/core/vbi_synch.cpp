// The VBI sampling clock, the teletext slicer and the clock search thread.

#include "libs/teletext/core/vbi_synch.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>

#include "libs/teletext/core/ttx_settings.h"

namespace {

// The slicing level is measured on samples 120-449; the run-in is looked
// for from sample 5 to below 350.
constexpr std::size_t kLevelFirst = 120;
constexpr std::size_t kLevelLast = 449;
constexpr std::size_t kRunInFirst = 5;
constexpr std::size_t kRunInEnd = 350;

// Samples per bit from the sampling rate, 16.16 fixed point: the teletext
// bit lasts 1.441441e-7 s (1 / 6,937,500 s to the precision the clock
// classes use, so that a 27 MHz or 35.46895 MHz format gives its class's
// step), the VPS bit 2e-7 s. Integer arithmetic, truncated.
std::uint64_t TeletextStepFor(DWORD frequency) {
  // The product needs more than 64 bits from about 195 MHz on, hence the 128-bit type. 27,000,000
  // Hz gives 255058.9, truncated to 255058, which is kTeletextStep27MHz.
  const unsigned __int128 scaled = static_cast<unsigned __int128>(frequency) * 65536u * 1441441u;
  return static_cast<std::uint64_t>(scaled / 10000000000000ull);
}
std::uint64_t VpsStepFor(DWORD frequency) { return static_cast<std::uint64_t>(frequency) * 65536u / 5000000u; }

// The clock class of a line length; 0 when it belongs to none.
int ClassOfSamples(WORD samples) {
  switch (samples) {
    case 1440:
    case 1600:
      return kClockClass27MHz;
    case 2000:
    case 2048:
    case 2375:
      return kClockClass35MHz;
    default:
      return 0;
  }
}

// The bit width the clock search starts from, in samples.
constexpr double kSearchStart27MHz = 3.891890;
constexpr double kSearchStart35MHz = 5.112640;
// In 16.16 fixed point this is about 0.33 of a unit, so roughly three passes in a row slice with
// the same step.
constexpr double kSearchIncrement = 0.000005;
// Passes in a row without a clean line before a direction is given up; 100 of them move the width
// by 0.0005 samples.
constexpr int kSearchPatience = 100;

}  // namespace

tVbiFormat VbiFormatFromV4l2(const v4l2_vbi_format& format) {
  tVbiFormat out{};
  const int field = format.count[0] != 0 ? 0 : 1;
  const std::int64_t start = format.start[field];
  const std::int64_t end = start + static_cast<std::int64_t>(format.count[field]) - 1;
  out.startLine = static_cast<DWORD>(std::max<std::int64_t>(start, 0));
  out.endLine = static_cast<DWORD>(std::max<std::int64_t>(end, 0));
  out.samplingFrequency = format.sampling_rate;
  out.samplesPerLine = format.samples_per_line;
  out.strideInBytes = format.samples_per_line;
  const std::uint64_t size =
      static_cast<std::uint64_t>(format.samples_per_line) * (static_cast<std::uint64_t>(format.count[0]) + format.count[1]);
  out.bufferSize = size > 0xFFFFFFFFu ? 0 : static_cast<DWORD>(size);
  return out;
}

// What the clock thread shares with its object.
struct CVBISynch::SShared {
  std::mutex mutex;
  std::condition_variable changed;
  std::atomic<int> state{kNoThread};
  std::atomic<bool> abort{false};
  std::atomic<DWORD> teletextStep{kTeletextStep27MHz};
  std::atomic<DWORD> vpsStep{kVpsStep27MHz};
  std::atomic<WORD> lines{0};
  std::atomic<WORD> samples{0};
  std::atomic<int> clockClass{0};
  std::atomic<bool> searchPending{false};
  // Under the mutex: the host's VBI format (start and end line 0: none),
  // the capture, and the count of format changes (a search's result is
  // kept only when none happened while it ran).
  tVbiFormat vbiFormat{};
  // Read-only and counted: a running search holds its own reference, so dropping or replacing this
  // one leaves the samples it reads in place.
  std::shared_ptr<const std::vector<BYTE>> capture;
  unsigned generation = 0;
  SearchObserver observer;
};

CVBISynch::CVBISynch() : m_shared(std::make_shared<SShared>()) {}

// Destroying a std::thread that is still joinable ends the process; SYNCH_Stop leaves m_thread
// either joined or detached.
CVBISynch::~CVBISynch() { SYNCH_Stop(); }

// ---- format --------------------------------------------------------------------------------------

HRESULT CVBISynch::SYNCH_UpdateFromVbi(DWORD size) {
  // Each failure below leaves the stored format in place, so the call can be repeated with another
  // size; only success consumes it.
  tVbiFormat format;
  {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    format = m_shared->vbiFormat;
  }
  if (format.startLine + format.endLine == 0) return E_FAIL;
  WORD lines = 1;
  WORD samples = 0;
  std::uint64_t teletextStep = 0;
  std::uint64_t vpsStep = 0;
  // A format with neither a stride nor samples per line describes no raw samples: it sets one line
  // of 0 samples and leaves both steps as they are.
  const bool sliced = format.strideInBytes == 0 && format.samplesPerLine == 0;
  if (!sliced) {
    DWORD length = 0;
    // The stride is tried first, the samples per line only when the stride does not divide the
    // size. 65536 bytes with a stride of 2048 give 32 lines.
    if (format.strideInBytes != 0 && size % format.strideInBytes == 0) {
      length = format.strideInBytes;
    } else if (format.samplesPerLine != 0 && size % format.samplesPerLine == 0) {
      length = format.samplesPerLine;
    } else {
      return E_FAIL;
    }
    if (length > 0xFFFF || size / length > 0xFFFF) return E_FAIL;
    teletextStep = TeletextStepFor(format.samplingFrequency);
    vpsStep = VpsStepFor(format.samplingFrequency);
    // A rate whose bit is shorter than a 65536th of a sample cannot be
    // sliced (a step of 0 would also mean "the current step"). Every
    // 32-bit rate gives steps within 32 bits.
    if (teletextStep == 0 || vpsStep == 0) return E_FAIL;
    lines = static_cast<WORD>(size / length);
    samples = static_cast<WORD>(length);
  }
  // AbortAndWait locks the mutex itself, so it must run before the guard below is taken. If the
  // search outlasts that wait, the raised generation still keeps its result from being stored.
  AbortAndWait();
  std::lock_guard<std::mutex> lock(m_shared->mutex);
  SShared& s = *m_shared;
  s.vbiFormat = tVbiFormat{};
  s.lines.store(lines);
  s.samples.store(samples);
  if (!sliced) {
    s.teletextStep.store(static_cast<DWORD>(teletextStep));
    s.vpsStep.store(static_cast<DWORD>(vpsStep));
  }
  s.capture.reset();
  ++s.generation;
  return S_OK;
}

HRESULT CVBISynch::SYNCH_SetVbiFormat(const tVbiFormat* format) {
  if (format) {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->vbiFormat = *format;
    return S_OK;
  }
  AbortAndWait();
  std::lock_guard<std::mutex> lock(m_shared->mutex);
  m_shared->vbiFormat = tVbiFormat{};
  m_shared->lines.store(0);
  m_shared->samples.store(0);
  m_shared->capture.reset();
  ++m_shared->generation;
  return S_OK;
}

HRESULT CVBISynch::SYNCH_SetFormat(WORD lines, WORD samplesPerLine, int clockClass) {
  if (clockClass == 0) clockClass = ClassOfSamples(samplesPerLine);
  SShared& s = *m_shared;
  // Compared after the class is derived, so class 0 and class 16 with 1440 samples count as the
  // same format. Returning here keeps the capture, a running search and a step found by an earlier
  // one.
  if (samplesPerLine == s.samples.load() && lines == s.lines.load() && clockClass == s.clockClass.load()) return S_OK;
  AbortAndWait();
  std::lock_guard<std::mutex> lock(s.mutex);
  const bool fast = clockClass == kClockClass35MHz;
  s.teletextStep.store(fast ? kTeletextStep35MHz : kTeletextStep27MHz);
  s.vpsStep.store(fast ? kVpsStep35MHz : kVpsStep27MHz);
  s.clockClass.store(clockClass);
  s.samples.store(samplesPerLine);
  s.lines.store(lines);
  s.searchPending.store(false);
  s.capture.reset();
  ++s.generation;
  return S_OK;
}

HRESULT CVBISynch::SYNCH_StoreCapture(const BYTE* frames, std::size_t size) {
  SShared& s = *m_shared;
  const std::size_t lines = s.lines.load();
  const std::size_t samples = s.samples.load();
  if (!frames || samples == 0 || lines == 0 || size != lines * samples * kClockCaptureFrames) return E_INVALIDARG;
  auto capture = std::make_shared<const std::vector<BYTE>>(frames, frames + size);
  std::lock_guard<std::mutex> lock(s.mutex);
  s.capture = std::move(capture);
  return S_OK;
}

void CVBISynch::SetSearchObserver(SearchObserver observer) {
  std::lock_guard<std::mutex> lock(m_shared->mutex);
  m_shared->observer = std::move(observer);
}

WORD CVBISynch::Lines() const { return m_shared->lines.load(std::memory_order_relaxed); }
WORD CVBISynch::SamplesPerLine() const { return m_shared->samples.load(std::memory_order_relaxed); }
DWORD CVBISynch::VpsStep() const { return m_shared->vpsStep.load(std::memory_order_relaxed); }
DWORD CVBISynch::TeletextStep() const { return m_shared->teletextStep.load(std::memory_order_relaxed); }
int CVBISynch::ClockClass() const { return m_shared->clockClass.load(); }
CVBISynch::EState CVBISynch::State() const { return static_cast<EState>(m_shared->state.load()); }
bool CVBISynch::SearchPending() const { return m_shared->searchPending.load(); }

// ---- slicer --------------------------------------------------------------------------------------

BYTE CVBISynch::ReadByteAt(const BYTE* line, DWORD& position, int offset, std::size_t length, DWORD step) {
  // The sums are done in 64 bits so that they cannot wrap before they are checked. From position 0
  // with step 255058, the last bit averages samples 27 and 28 and the byte ends in sample 31, so
  // the line needs at least 32 samples.
  const std::uint64_t start = position;
  const std::uint64_t last = start + 7ull * step;
  // Every sample read lies within the line: the byte's end, and the
  // second sample of the last bit's pair.
  if (((start + 8ull * step) >> 16) >= length || (last >> 16) + 1 >= length) return 0xFF;
  if (start + 8ull * step > 0xFFFFFFFFu) return 0xFF;
  std::uint64_t at = start;
  unsigned value = 0;
  for (int bit = 0; bit < 8; ++bit) {
    const std::size_t index = static_cast<std::size_t>(at >> 16);
    const int level = (line[index] + line[index + 1]) >> 1;
    // The bit is bit 7 of (level + offset) while that sum is a byte; a
    // level beyond the byte's range on either side is still 1 above the
    // slicing level and 0 below it.
    value |= static_cast<unsigned>(level + offset >= 128) << bit;
    at += step;
  }
  position = static_cast<DWORD>(at);
  return static_cast<BYTE>(value);
}

// Measures the slicing level, walks to the first peak of the run-in and reads bytes from there.
// The step is not adjusted along the line, so an error in it adds up towards the last byte. `out`
// is written only after run-in and framing code have passed.
HRESULT CVBISynch::SliceLine(const BYTE* line, BYTE out[kSlicedLineBytes], std::size_t length, DWORD step) {
  if (!line) return S_FALSE;
  if (!out) return E_FAIL;
  // The level is measured up to sample 449, the run-in read up to 350.
  if (length <= kLevelLast) return S_FALSE;
  // Branch-free, so that noisy lines cost no more than clean ones.
  BYTE lowest = 255;
  BYTE highest = 0;
  for (std::size_t i = kLevelFirst; i <= kLevelLast; ++i) {
    lowest = std::min(lowest, line[i]);
    highest = std::max(highest, line[i]);
  }
  const int mid = (lowest + highest) / 2;
  // Moves the slicing level to 128, the threshold ReadByteAt compares with. With extremes 40 and
  // 200, mid is 120 and the offset 8: an average of 120 reads as 1, one of 119 as 0.
  const int offset = 128 - mid;
  // To the top of the run-in's first rise.
  std::size_t at = kRunInFirst;
  while (at < kRunInEnd && line[at] < mid) ++at;
  while (at < kRunInEnd && line[at + 1] >= line[at]) ++at;

  DWORD position = static_cast<DWORD>(at) << 16;
  const BYTE first = ReadByteAt(line, position, offset, length, step);
  // Bits arrive least significant first, so the alternating run-in 1010 1010 reads as 0x55. 0x54
  // is the same byte with its very first bit read as 0.
  if (first != 0x54 && first != 0x55) return S_FALSE;
  BYTE second = ReadByteAt(line, position, offset, length, step);
  // Started two or four bits late: the framing code began within the
  // byte; back to its start.
  if (second == 0x75) {
    // 0x75 arrives as 1010 1110: four run-in bits, then the first four bits of the framing code
    // 0x27 (1110 0100). Going back four bits puts the position on the start of the framing code.
    position -= 4 * step;
    second = 0x55;
  } else if (second == 0xD5) {
    // 0xD5 arrives as 1010 1011: six run-in bits, then the first two of the framing code.
    position -= 2 * step;
    second = 0x55;
  }
  if (second != 0x55) return S_FALSE;
  const BYTE framing = ReadByteAt(line, position, offset, length, step);
  if (framing != 0x27 && framing != 0xD8) return S_FALSE;
  out[0] = first;
  out[1] = second;
  out[2] = framing;
  // Once a byte would pass the end of the line, it and those after it read as 0xFF, and the line
  // still counts as found. 0xFF has even parity, so FirstParityError reports such a byte if it
  // lies in the range it checks.
  for (std::size_t i = 3; i < kSlicedLineBytes; ++i) out[i] = ReadByteAt(line, position, offset, length, step);
  return S_OK;
}

BYTE CVBISynch::FirstParityError(const BYTE* bytes) {
  for (int i = 5; i <= 39; ++i) {
    // __builtin_parity gives 1 for an odd number of set bits. Index 0 is free to mean "no error"
    // because the check begins at 5.
    if (__builtin_parity(bytes[i]) == 0) return static_cast<BYTE>(i);
  }
  return 0;
}

HRESULT CVBISynch::SYNCH_SliceTeletext(const BYTE* line, BYTE out[kSlicedLineBytes], std::size_t length, DWORD step) {
  return SliceLine(line, out, length, step != 0 ? step : TeletextStep());
}

BYTE CVBISynch::SYNCH_ReadByte(const BYTE* line, DWORD& position, int offset, std::size_t length, DWORD step) {
  if (!line) return 0xFF;
  return ReadByteAt(line, position, offset, length, step);
}

BYTE CVBISynch::SYNCH_FirstParityError(const BYTE* bytes) { return bytes ? FirstParityError(bytes) : 0; }

// ---- clock thread and search ---------------------------------------------------------------------

HRESULT CVBISynch::SYNCH_Start() {
  if (m_thread.joinable()) return S_OK;
  SShared& s = *m_shared;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.teletextStep.store(kTeletextStep27MHz);
    s.vpsStep.store(kVpsStep27MHz);
    s.abort.store(false);
    // Set before the thread exists, so that a request made right after this call is accepted. The
    // thread tests the state before it first sleeps and so cannot miss that request.
    s.state.store(kIdle);
  }
  // The thread gets its own reference to the block and no pointer to this object, so it can
  // outlast the object when SYNCH_Stop has to detach it.
  std::shared_ptr<SShared> shared = m_shared;
  m_thread = std::thread([shared] { RunThread(shared); });
  return S_OK;
}

HRESULT CVBISynch::SYNCH_Thread() {
  {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->state.store(kIdle);
  }
  RunThread(m_shared);
  return S_OK;
}

void CVBISynch::RunThread(const std::shared_ptr<SShared>& shared) {
  SShared& s = *shared;
  std::unique_lock<std::mutex> lock(s.mutex);
  for (;;) {
    s.changed.wait(lock, [&] {
      const int state = s.state.load();
      return state == kSearchRequested || state == kStopRequested;
    });
    if (s.state.load() == kStopRequested) break;
    s.state.store(kSearching);
    s.abort.store(false);
    s.changed.notify_all();
    const WORD lines = s.lines.load();
    const WORD samples = s.samples.load();
    const int clockClass = s.clockClass.load();
    const std::shared_ptr<const std::vector<BYTE>> capture = s.capture;
    const unsigned generation = s.generation;
    // RunSearch locks the mutex itself, and AbortAndWait needs it to raise the abort flag.
    lock.unlock();
    RunSearch(s, lines, samples, clockClass, capture, generation);
    lock.lock();
    // A stop request that came in during the search must survive, or the loop would go back to
    // waiting and SYNCH_Stop would run into its bound. Any other state, an abort request included,
    // becomes kIdle, which ends the wait in AbortAndWait.
    if (s.state.load() != kStopRequested) s.state.store(kIdle);
    s.changed.notify_all();
  }
  s.state.store(kNoThread);
  s.changed.notify_all();
}

// Tries widths upwards from the class's start until the count of clean lines drops or patience
// runs out, then downwards from just below the start until the same happens. A line is clean when
// it slices and its checked bytes have odd parity. The width with the highest count is the
// candidate for the new teletext step.
HRESULT CVBISynch::RunSearch(SShared& s, WORD lines, WORD samples, int clockClass,
                             const std::shared_ptr<const std::vector<BYTE>>& capture, unsigned generation) {
  const std::size_t count = static_cast<std::size_t>(lines) * kClockCaptureFrames;
  if (!capture || samples == 0 || capture->size() < count * samples) {
    s.searchPending.store(false);
    return E_FAIL;
  }
  const BYTE* frames = capture->data();
  SearchObserver observer;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    observer = s.observer;
  }
  double r = clockClass == kClockClass27MHz ? kSearchStart27MHz : kSearchStart35MHz;
  bool up = true;
  long best = 0;
  long previous = 0;
  int patience = kSearchPatience;
  double saved = r;
  double bestR = r;
  HRESULT last = S_FALSE;
  BYTE out[kSlicedLineBytes];
  for (;;) {
    const DWORD step = static_cast<DWORD>(r * 65536.0);
    long counted = 0;
    bool aborted = false;
    for (std::size_t i = 0; i < count; ++i) {
      if (s.abort.load(std::memory_order_relaxed)) {
        aborted = true;
        break;
      }
      last = SliceLine(frames + i * samples, out, samples, step);
      if (last == E_FAIL) break;
      // Skipping five bytes makes the check cover out[10] to out[44], the last 35 of the 42 packet
      // bytes.
      if (last == S_OK && FirstParityError(out + 5) == 0) ++counted;
    }
    if (observer) observer(step, counted);
    patience = counted > 0 ? kSearchPatience : patience - 1;
    if (!up && counted > previous) saved = r;
    // An equal count goes on, so the search crosses plateaus. bestR moves only for a strictly
    // higher count and so stays at the first width that reached it.
    if (patience > 0 && counted >= previous) {
      previous = counted;
      if (counted > best) {
        best = counted;
        bestR = r;
      }
    } else if (up) {
      // The turn: `saved` still holds the start width here, as it changes only on the way down,
      // and the decrement below goes one increment under it.
      previous = 0;
      up = false;
      r = saved;
      patience = kSearchPatience;
    } else {
      break;
    }
    if (aborted) break;
    r += up ? kSearchIncrement : -kSearchIncrement;
  }
  std::lock_guard<std::mutex> lock(s.mutex);
  // A format change since the search began may have set new steps; a width measured on the old
  // layout must not replace them.
  if (last != E_FAIL && previous != 0 && generation == s.generation) {
    s.teletextStep.store(static_cast<DWORD>(bestR * 65536.0));
  }
  s.searchPending.store(false);
  return last;
}

HRESULT CVBISynch::SYNCH_ClockSearch(WORD lines, WORD samplesPerLine, int clockClass) {
  std::shared_ptr<const std::vector<BYTE>> capture;
  unsigned generation;
  {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    capture = m_shared->capture;
    generation = m_shared->generation;
  }
  m_shared->abort.store(false);
  return RunSearch(*m_shared, lines, samplesPerLine, clockClass, capture, generation);
}

HRESULT CVBISynch::SYNCH_RequestSearch() {
  SShared& s = *m_shared;
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.state.load() != kIdle) return E_FAIL;
  s.state.store(kSearchRequested);
  s.searchPending.store(true);
  s.changed.notify_all();
  return S_OK;
}

HRESULT CVBISynch::AbortAndWait() {
  SShared& s = *m_shared;
  std::unique_lock<std::mutex> lock(s.mutex);
  const int state = s.state.load();
  // The thread has not picked the request up yet, so it is taken back and there is nothing to wait
  // for. The pending flag is left to the caller.
  if (state == kSearchRequested) {
    s.state.store(kIdle);
    s.changed.notify_all();
    return S_OK;
  }
  if (state != kSearching && state != kAbortRequested) return S_OK;
  s.state.store(kAbortRequested);
  s.abort.store(true);
  const bool ended = s.changed.wait_for(lock, std::chrono::milliseconds(kJoinBoundMs), [&] {
    const int now = s.state.load();
    return now != kSearching && now != kAbortRequested;
  });
  if (!ended) {
    TtxTrace("CVBISynch::SYNCH_AbortSearch: the clock search did not end within %d ms", kJoinBoundMs);
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CVBISynch::SYNCH_AbortSearch() { return AbortAndWait(); }

HRESULT CVBISynch::SYNCH_Reset() {
  AbortAndWait();
  m_shared->searchPending.store(false);
  return S_OK;
}

HRESULT CVBISynch::SYNCH_Stop() {
  AbortAndWait();
  if (!m_thread.joinable()) return S_OK;
  SShared& s = *m_shared;
  bool ended;
  {
    std::unique_lock<std::mutex> lock(s.mutex);
    s.state.store(kStopRequested);
    s.abort.store(true);
    s.changed.notify_all();
    ended = s.changed.wait_for(lock, std::chrono::milliseconds(kJoinBoundMs),
                               [&] { return s.state.load() == kNoThread; });
  }
  if (ended) {
    m_thread.join();
    return S_OK;
  }
  // The thread keeps its own reference to what it touches; it ends on its
  // own. This object goes on with a block of its own.
  TtxTrace("CVBISynch::SYNCH_Stop: the clock thread did not end within %d ms", kJoinBoundMs);
  m_thread.detach();
  // The new block starts as kNoThread, so SYNCH_Start can launch another thread. Format, class and
  // steps are carried over; the capture, the observer and the pending flag are not.
  auto fresh = std::make_shared<SShared>();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    fresh->teletextStep.store(s.teletextStep.load());
    fresh->vpsStep.store(s.vpsStep.load());
    fresh->lines.store(s.lines.load());
    fresh->samples.store(s.samples.load());
    fresh->clockClass.store(s.clockClass.load());
    fresh->vbiFormat = s.vbiFormat;
  }
  // Done after the guard's scope has closed, since this may drop the last reference to the old
  // block and destroy its mutex.
  m_shared = std::move(fresh);
  return E_FAIL;
}
