#include "components/discdevices/device_control.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/com/activation.h"

char DriveLetterOf(BSTR drive) {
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
  m_engine = engine;
  return S_OK;
}

HRESULT CDeviceControl::Close() {
  m_engine.Release();
  return S_OK;
}

std::uint32_t CDeviceControl::KeyOf(BSTR drive) {
  const char letter = DriveLetterOf(drive);
  if (!m_engine || letter == 0) return 0;
  TallyraRecorderRecord records[kTallyraMaxRecorders] = {};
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
  if (FAILED(m_engine->DiscInfo(key, reinterpret_cast<std::int32_t*>(&disc)))) return E_FAIL;
  if (disc.medium == 0) return E_FAIL;  // no medium that can be identified
  info->words[0] = static_cast<std::uint32_t>(disc.medium);
  info->words[2] = (disc.holdsSession != 0 || disc.usedSectors > 0) ? 1u : 0u;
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
  return m_engine->Erase(key, kTallyraQuickErase);
}

HRESULT CDeviceControl::EraseCD(BSTR drive, ULONG) { return Erase(drive); }

HRESULT CDeviceControl::EraseDisc(BSTR drive, BSTR, ULONG) { return Erase(drive); }

HRESULT CDeviceControl::WaitErase(BSTR drive, ULONG pollMs, ULONG* done, ULONG* total) {
  if (done) *done = 0;
  if (total) *total = 100;
  if (KeyOf(drive) == 0) return E_FAIL;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(pollMs);
  TallyraStatus status{};
  for (;;) {
    if (FAILED(m_engine->GetStatus(&status))) return E_FAIL;
    if ((status.state & kTallyraRunning) == 0 || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (status.state & (kTallyraFailed | kTallyraAborted)) return E_FAIL;
  if (status.state & kTallyraRunning) {
    // Still erasing: the share done, short of the whole.
    const ULONG percent =
        status.blocksTotal ? static_cast<ULONG>(std::uint64_t{status.blocksWritten} * 100 / status.blocksTotal) : 0;
    if (done) *done = percent < 100 ? percent : 99;
    return S_OK;
  }
  if (done) *done = 100;
  return S_OK;
}

HRESULT CDeviceControl::LockDrive(BSTR drive, BOOL) { return KeyOf(drive) ? S_OK : E_FAIL; }

// The recorders this engine writes choose their own speed; the request is
// taken for a known drive.
HRESULT CDeviceControl::SetSpeed(BSTR drive, float) { return KeyOf(drive) ? S_OK : E_FAIL; }

HRESULT CDeviceControl::ReadTOC(BSTR, BYTE* toc) {
  if (toc) std::memset(toc, 0, kDiscTocBytes);
  return E_NOTIMPL;
}
