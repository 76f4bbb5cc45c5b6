/*
 * Answers requests about a drive letter by passing them to the burn engine. Open creates the
 * engine, and until then the drive requests fail, because KeyOf finds no recorder. KeyOf lists the
 * recorders anew on each call, so no key is kept between requests. An erase is started by one call
 * and followed by WaitErase, which polls the engine's status. ReadTOC asks the engine only whether
 * the drive exists and builds the table from the tracks of the image file.
 */
#include "components/discdevices/device_control.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "components/burnengine/image_disc.h"
#include "components/discdevices/device_writer.h"
#include "platform/com/activation.h"

char DriveLetterOf(BSTR drive) {
  // Only the first two characters count: "z:\" and "Z" both give 'Z', while "Zip" gives 0 because
  // its second character is no colon.
  if (!drive || SysStringLen(drive) == 0) return 0;
  char16_t letter = drive[0];
  if (letter >= u'a' && letter <= u'z') letter = static_cast<char16_t>(letter - u'a' + u'A');
  if (letter < u'A' || letter > u'Z') return 0;
  const UINT length = SysStringLen(drive);
  if (length > 1 && drive[1] != u':') return 0;
  return static_cast<char>(letter);
}

HRESULT CDeviceControl::Open(ULONG) {
  if (m_engine) return S_OK;
  CComPtr<ITallyra> engine;
  HRESULT hr = CobindCoCreateInstance(CLSID_Tallyra, nullptr, CLSCTX_INPROC_SERVER, IID_OF<ITallyra>(),
                                      reinterpret_cast<void**>(&engine.p));
  if (FAILED(hr)) return hr;
  if (FAILED(hr = engine->Init())) return hr;
  engine->ShowImageWriter(0);
  // Stored only once Init has succeeded, so a failed Open leaves the control closed and a later
  // one starts afresh.
  m_engine = engine;
  return S_OK;
}

HRESULT CDeviceControl::Close() {
  m_engine.Release();
  return S_OK;
}

std::uint32_t CDeviceControl::KeyOf(BSTR drive) {
  const char letter = DriveLetterOf(drive);
  // A nonzero key therefore proves that the engine is open; the callers use m_engine without a
  // test of their own.
  if (!m_engine || letter == 0) return 0;
  TallyraRecorderRecord records[kTallyraMaxRecorders] = {};
  // Passed in as the room in `records`, then read back as the number of entries to search.
  int count = kTallyraMaxRecorders;
  if (FAILED(m_engine->EnumRecorders(&count, records))) return 0;
  for (int i = 0; i < count; ++i) {
    if (records[i].key != 0 && TallyraLetter(records[i].key) == letter) return records[i].key;
  }
  return 0;
}

HRESULT CDeviceControl::GetDiscInfo(BSTR drive, DiscInfoRecord* info) {
  if (!info) return E_POINTER;
  *info = DiscInfoRecord{};
  const std::uint32_t key = KeyOf(drive);
  if (key == 0) return E_FAIL;
  TallyraDiscRecord disc{};
  // The engine fills the record as a run of 32-bit integers, so the layout of TallyraDiscRecord
  // must match that run field by field.
  if (FAILED(m_engine->DiscInfo(key, reinterpret_cast<std::int32_t*>(&disc)))) return E_FAIL;
  if (disc.medium == 0) return E_FAIL;  // no medium that can be identified
  info->words[0] = static_cast<std::uint32_t>(disc.medium);
  info->words[2] = (disc.holdsSession != 0 || disc.usedSectors > 0) ? 1u : 0u;
  // A disc reported with no layer count is passed on as single-layer.
  info->words[5] = static_cast<std::uint32_t>(disc.layers > 0 ? disc.layers : 1);
  info->words[6] = static_cast<std::uint32_t>(disc.freeSectors);
  info->words[7] = static_cast<std::uint32_t>(disc.capacitySectors);
  return S_OK;
}

HRESULT CDeviceControl::GetCapacity(BSTR drive, ULONG* freeSectors) {
  if (!freeSectors) return E_POINTER;
  *freeSectors = 0;
  DiscInfoRecord info{};
  const HRESULT hr = GetDiscInfo(drive, &info);
  if (FAILED(hr)) return hr;
  *freeSectors = info.words[6];
  return S_OK;
}

HRESULT CDeviceControl::Erase(BSTR drive) {
  const std::uint32_t key = KeyOf(drive);
  if (key == 0) return E_FAIL;
  // Both public erase calls end here, so their mode and label have no effect and the erase is the
  // quick one.
  return m_engine->Erase(key, kTallyraQuickErase);
}

HRESULT CDeviceControl::EraseCD(BSTR drive, ULONG) { return Erase(drive); }

HRESULT CDeviceControl::EraseDisc(BSTR drive, BSTR, ULONG) { return Erase(drive); }

HRESULT CDeviceControl::WaitErase(BSTR drive, ULONG pollMs, ULONG* done, ULONG* total) {
  if (done) *done = 0;
  if (total) *total = 100;
  if (KeyOf(drive) == 0) return E_FAIL;
  // The status is read before the time is compared, so a poll time of 0 still gives one reading
  // and returns without sleeping.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(pollMs);
  TallyraStatus status{};
  for (;;) {
    if (FAILED(m_engine->GetStatus(&status))) return E_FAIL;
    if ((status.state & kTallyraRunning) == 0 || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Failure is tested before the running bit, so a status carrying both is reported as failed.
  if (status.state & (kTallyraFailed | kTallyraAborted)) return E_FAIL;
  if (status.state & kTallyraRunning) {
    // Still erasing: the share done, short of the whole.
    const ULONG percent =
        status.blocksTotal ? static_cast<ULONG>(std::uint64_t{status.blocksWritten} * 100 / status.blocksTotal) : 0;
    // 500 of 2000 blocks give 25. All blocks written while the engine still runs would give 100
    // and is held at 99, so 100 means finished.
    if (done) *done = percent < 100 ? percent : 99;
    return S_OK;
  }
  if (done) *done = 100;
  return S_OK;
}

// No lock is taken; the answer only tells whether the drive is known.
HRESULT CDeviceControl::LockDrive(BSTR drive, BOOL) { return KeyOf(drive) ? S_OK : E_FAIL; }

// The recorders this engine writes choose their own speed; the request is
// taken for a known drive.
HRESULT CDeviceControl::SetSpeed(BSTR drive, float) { return KeyOf(drive) ? S_OK : E_FAIL; }

namespace {

// An MSF address of an MMC TOC descriptor: 0, minutes, seconds, frames of
// the logical sector plus the two-second lead-in.
void PutMsf(BYTE* at, std::int64_t sector) {
  // Sector 10000 becomes 10150 frames at 75 a second: 2 minutes, 15 seconds, 25 frames. Sector 0
  // becomes 0:02:00.
  const std::int64_t frames = sector + 150;
  at[0] = 0;
  at[1] = static_cast<BYTE>(frames / (60 * 75));
  at[2] = static_cast<BYTE>(frames / 75 % 60);
  at[3] = static_cast<BYTE>(frames % 75);
}

}  // namespace

HRESULT CDeviceControl::ReadTOC(BSTR drive, BYTE* toc) {
  if (!toc) return E_POINTER;
  // Cleared before the checks, so the caller's buffer must hold kDiscTocBytes even when the call
  // fails, and then reads as zeros.
  std::memset(toc, 0, kDiscTocBytes);
  if (KeyOf(drive) == 0) return E_FAIL;
  // The pseudo-drives' discs are files libcdio reads; the image recorder's
  // discs are blank (no table of contents).
  const std::optional<PseudoDriveTarget> target = FindPseudoDrive(DriveLetterOf(drive));
  if (!target || target->spec.kind == PseudoRecorderKind::kImageWriter) return E_FAIL;
  std::vector<TallyraTrackRecord> tracks;
  if (!ReadImageDiscTracks(target->spec.path, &tracks) || tracks.empty()) return E_FAIL;
  const std::size_t count = std::min<std::size_t>(tracks.size(), 99);
  // Two track-number bytes and one 8-byte descriptor per track plus the lead-out: a single track
  // gives 2 + 16 = 18.
  const std::size_t length = 2 + 8 * (count + 1);  // the bytes after the length field
  toc[0] = static_cast<BYTE>(length >> 8);
  toc[1] = static_cast<BYTE>(length);
  toc[2] = static_cast<BYTE>(tracks.front().number);
  toc[3] = static_cast<BYTE>(tracks[count - 1].number);
  BYTE* descriptor = toc + 4;
  for (std::size_t i = 0; i < count; ++i, descriptor += 8) {
    descriptor[1] = tracks[i].mode == 0 ? 0x10 : 0x14;  // ADR 1; data tracks control 4
    descriptor[2] = static_cast<BYTE>(tracks[i].number);
    PutMsf(descriptor + 4, tracks[i].start);
  }
  // The loop has left `descriptor` on the slot after the last track, where the lead-out goes with
  // that track's control bits.
  descriptor[1] = tracks[count - 1].mode == 0 ? 0x10 : 0x14;
  descriptor[2] = 0xAA;  // the lead-out
  // The lead-out begins where the last listed track ends: start 0 with 300 sectors gives 450
  // frames, or 0:06:00.
  PutMsf(descriptor + 4, std::int64_t{tracks[count - 1].start} + tracks[count - 1].sectors);
  return S_OK;
}
