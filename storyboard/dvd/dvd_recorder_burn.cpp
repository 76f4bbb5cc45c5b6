/*
 * Lists the disc recorders a burning engine reports and writes a finished image file to one of
 * them. Both tasks share one engine object, made on first need and kept for later calls. The key
 * stored with each listed recorder is what Burn hands back to the engine. Burn starts the write,
 * then polls on the caller's thread and turns block counts into percents, while an atomic flag
 * carries a stop from other threads. Burn never resets that flag, so after a stop ClearStop must
 * come before the next write.
 */
#include "storyboard/dvd/dvd_recorder_burn.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/com/activation.h"
#include "platform/com/bstr.h"

namespace {

// Bounded by the field's size, so a text that fills its array with no terminator is still read
// correctly.
std::string RecordText(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }

}  // namespace

bool CDvdRecorderBurn::Engine() {
  if (m_engine) return true;
  ITallyra* engine = nullptr;
  if (FAILED(CobindCoCreateInstance(CLSID_Tallyra, nullptr, 0x17, IID_OF<ITallyra>(),
                                    reinterpret_cast<void**>(&engine))) ||
      engine == nullptr) {
    return false;
  }
  // Takes over the reference that creation returned, without adding another.
  m_engine.Attach(engine);
  // The authoring writes images itself: the engine's image writer stays out.
  if (FAILED(m_engine->Init()) || FAILED(m_engine->ShowImageWriter(0))) {
    // A half-prepared engine must not stay, or the next call would return true at the top without
    // preparing it.
    m_engine = nullptr;
    return false;
  }
  return true;
}

const std::vector<CDvdRecorderBurn::SRecorder>& CDvdRecorderBurn::List() {
  m_recorders.clear();
  if (!Engine()) return m_recorders;
  TallyraRecorderRecord records[kTallyraMaxRecorders] = {};
  int count = kTallyraMaxRecorders;
  if (FAILED(m_engine->EnumRecorders(&count, records))) return m_recorders;
  // The loop below trusts this count as an array bound, so whatever the engine answered is held
  // within the array.
  count = std::clamp(count, 0, kTallyraMaxRecorders);
  // Record 0 is the engine's image recorder; a recorder that writes no
  // medium (a read-only image disc) is no place for a disc either.
  for (int index = 1; index < count; ++index) {
    const TallyraRecorderRecord& record = records[index];
    const char letter = TallyraLetter(record.key);
    if (letter < 'B' || letter > 'Z' || record.capabilities == 0) continue;
    SRecorder recorder;
    recorder.key = record.key;
    recorder.name = std::string("[") + letter + ":] " + RecordText(record.vendor, sizeof(record.vendor));
    const std::string product = RecordText(record.product, sizeof(record.product));
    if (!product.empty()) recorder.name += " " + product;
    m_recorders.push_back(std::move(recorder));
  }
  return m_recorders;
}

bool CDvdRecorderBurn::Burn(std::uint32_t key, const std::string& image, IDVDAuthorCallback* callback, int pollMs) {
  if (!Engine()) return false;
  // The engine finds a recorder among those it listed last: list afresh.
  TallyraRecorderRecord records[kTallyraMaxRecorders] = {};
  int count = kTallyraMaxRecorders;
  if (FAILED(m_engine->EnumRecorders(&count, records))) return false;
  if (callback) {
    callback->OnStatus(kDVDStatusWriting);
    callback->OnProgress(0, 0);
  }
  BSTR path = SysAllocStringFromUtf8(image);
  const HRESULT started = m_engine->BurnImage(key, path, kTallyraFinalize);
  SysFreeString(path);
  if (FAILED(started)) {
    std::fprintf(stderr, "DVD output: the burning engine did not start the write of %s\n", image.c_str());
    return false;
  }
  bool aborted = false;
  int lastPercent = -1;
  for (;;) {
    TallyraStatus status{};
    if (FAILED(m_engine->GetStatus(&status))) return false;
    if ((status.state & kTallyraRunning) == 0) {
      // Only the exact finished state counts as success. A write that completes after the abort
      // was sent still returns false.
      if (status.state == kTallyraFinished && !aborted) break;
      return false;  // failed, or aborted by a stop
    }
    // The abort is sent once. Polling then goes on until the engine no longer reports running, or
    // its status cannot be read.
    if (m_stop && !aborted) {
      m_engine->Abort();
      aborted = true;
    }
    if (callback && status.blocksTotal != 0) {
      // The product is formed in 64 bits, since 32 bits would wrap above about 42.9 million
      // blocks. For example, 1,500,000 of 2,000,000 blocks gives 75.
      const int percent = static_cast<int>(std::min<std::uint64_t>(
          100, static_cast<std::uint64_t>(status.blocksWritten) * 100 / status.blocksTotal));
      if (percent != lastPercent) callback->OnProgress(lastPercent = percent, 0);
    }
    // The engine ends a write whose blocks stand still, so this poll ends.
    std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
  }
  if (callback) {
    callback->OnProgress(100, 0);
    callback->OnStatus(kDVDStatusClosing);
  }
  return true;
}
