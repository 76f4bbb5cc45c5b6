/*
 * Holds one channel: its signal type, index, display name, favor and lock values, and a tune
 * record with a byte block laid out by signal type. The free functions give the block's size and
 * the place of the name in it, and move bounded UTF-8 text in and out; the methods build on them.
 * The record passes in and out as a deep copy, so caller and channel do not share a block. Setters
 * that store channel data also mark the channel dirty.
 */
#include "libs/tv/channeltable/channel_info.h"

#include <cstring>

#include "platform/com/task_memory.h"

// 0 means that the type has no block; CopyRecord then fails and leaves an empty record.
std::size_t BlockSizeOf(InputSignalType type) {
  switch (type) {
    case InputSignalAnalogAntenna:
    case InputSignalAnalogCable:
      return gavrint_block::kAnalogSize;
    case InputSignalATSCAntenna:
    case InputSignalATSCCable:
      return gavrint_block::kAtscSize;
    case InputSignalDVBSatellite:
      return gavrint_block::kDvbSatelliteSize;
    case InputSignalDVBTerrestrial:
      return gavrint_block::kDvbTerrestrialSize;
    default:
      return 0;
  }
}

// On false the outputs keep their old values, so test the result or start them at 0. For analog
// and ATSC the name runs to the end of the block.
bool NameFieldOf(InputSignalType type, std::size_t* offset, std::size_t* size) {
  using namespace gavrint_block;
  switch (type) {
    case InputSignalAnalogAntenna:
    case InputSignalAnalogCable:
      *offset = kAnalogName;
      *size = kAnalogSize - kAnalogName;
      return true;
    case InputSignalATSCAntenna:
    case InputSignalATSCCable:
      *offset = kAtscName;
      *size = kAtscSize - kAtscName;
      return true;
    case InputSignalDVBSatellite:
      *offset = kDvbSatelliteName;
      *size = kDvbNameSize;
      return true;
    case InputSignalDVBTerrestrial:
      *offset = kDvbName;
      *size = kDvbNameSize;
      return true;
    default:
      return false;
  }
}

// Keeps one byte for the terminator and clears the rest, so no tail of a longer old name survives.
// A cut inside a character moves back to its start: "abé" is 4 bytes, a field of 4 allows 3, byte
// 3 is the second half of é, so the length drops to 2 and "ab" is stored.
void CopyTextField(BYTE* field, std::size_t size, const std::string& utf8) {
  if (size == 0) return;
  std::size_t n = utf8.size() < size - 1 ? utf8.size() : size - 1;
  // Never end inside a multi-byte character.
  if (n < utf8.size()) {
    while (n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80) --n;
  }
  std::memset(field, 0, size);
  std::memcpy(field, utf8.data(), n);
}

// A field without a zero byte is taken whole, so the read stays inside it.
std::string TextField(const BYTE* field, std::size_t size) {
  const void* end = std::memchr(field, 0, size);
  const std::size_t n = end ? static_cast<std::size_t>(static_cast<const BYTE*>(end) - field) : size;
  return std::string(reinterpret_cast<const char*>(field), n);
}

CChannelInfo::~CChannelInfo() { CoTaskMemFree(m_record.pbInformation); }

HRESULT CChannelInfo::GetSignalType(InputSignalType* pSignalType) {
  if (!pSignalType) return E_POINTER;
  *pSignalType = m_signalType;
  return S_OK;
}

HRESULT CChannelInfo::SetSignalType(InputSignalType SignalType) {
  // The record is not resized here. Set the type before SetStationInfo, which sizes the block for
  // the type it finds.
  m_signalType = SignalType;
  m_dirty = 1;
  return S_OK;
}

HRESULT CChannelInfo::GetServiceType(EServiceType* pServiceType) {
  if (!pServiceType) return E_POINTER;
  std::int32_t code = 0;
  // Without four copied bytes the code stays 0, which gives ServiceOthers for ATSC and DVB. The
  // same code differs by standard: 2 is digital TV for ATSC but digital radio for DVB.
  const bool haveCode = m_record.pbInformation && m_record.cbInformation >= 4;
  if (haveCode) std::memcpy(&code, m_record.pbInformation, 4);
  switch (m_signalType) {
    case InputSignalAnalogAntenna:
    case InputSignalAnalogCable:
      *pServiceType = ServiceAll;
      break;
    case InputSignalATSCAntenna:
    case InputSignalATSCCable:
      *pServiceType = code == 1   ? ServiceAnalogTV
                      : code == 2 ? ServiceDigitalTV
                      : code == 3 ? ServiceDigitalAudio
                      : code == 4 ? ServiceDataBroadcast
                                  : ServiceOthers;
      break;
    case InputSignalDVBCable:
    case InputSignalDVBSatellite:
    case InputSignalDVBTerrestrial:
    case InputSignalDVBHandheld:
      *pServiceType = (code == 1 || code == 154) ? ServiceDigitalTV
                      : code == 2                ? ServiceDigitalRadio
                      : code == 12               ? ServiceDataBroadcast
                                                 : ServiceOthers;
      break;
    default:
      break;
  }
  return S_OK;
}

HRESULT CChannelInfo::SetServiceType(EServiceType) { return E_NOTIMPL; }

HRESULT CChannelInfo::GetChannelNo(unsigned* pnChannelNo) {
  if (!pnChannelNo) return E_POINTER;
  *pnChannelNo = static_cast<unsigned>(m_record.lPhysicalChannel);
  return S_OK;
}

HRESULT CChannelInfo::SetChannelNo(unsigned nChannelNo) {
  m_record.lPhysicalChannel = static_cast<std::int32_t>(nChannelNo);
  m_dirty = 1;
  return E_NOTIMPL;
}

HRESULT CChannelInfo::GetChannelIndex(unsigned* pnIndex) {
  if (!pnIndex) return E_POINTER;
  *pnIndex = m_index;
  return S_OK;
}

HRESULT CChannelInfo::SetChannelIndex(unsigned nIndex) {
  m_index = nIndex;
  m_dirty = 1;
  return E_NOTIMPL;
}

HRESULT CChannelInfo::GetChannelName(BSTR* pbstrName) {
  if (!pbstrName) return E_POINTER;
  *pbstrName = nullptr;
  std::size_t offset = 0, size = 0;
  if (!m_record.pbInformation || !NameFieldOf(m_signalType, &offset, &size)) return E_FAIL;
  *pbstrName = SysAllocStringFromUtf8(TextField(m_record.pbInformation + offset, size));
  return *pbstrName ? S_OK : E_OUTOFMEMORY;
}

HRESULT CChannelInfo::SetChannelName(BSTR bstrName) {
  // Empty names are refused, so a stored name cannot be cleared here. The display name does not
  // follow the change.
  if (!bstrName || SysStringLen(bstrName) == 0) return E_INVALIDARG;
  std::size_t offset = 0, size = 0;
  if (!m_record.pbInformation || !NameFieldOf(m_signalType, &offset, &size)) return E_FAIL;
  CopyTextField(m_record.pbInformation + offset, size, BstrToUtf8(bstrName));
  m_dirty = 1;
  return S_OK;
}

HRESULT CChannelInfo::GetChannelDspName(BSTR* pbstrName) {
  if (!pbstrName) return E_POINTER;
  *pbstrName = SysAllocStringLen(m_displayName.data(), static_cast<UINT>(m_displayName.size()));
  return *pbstrName ? S_OK : E_OUTOFMEMORY;
}

HRESULT CChannelInfo::SetChannelDspName(BSTR bstrName) {
  m_displayName = bstrName ? std::u16string(bstrName, SysStringLen(bstrName)) : std::u16string();
  m_dirty = 1;
  return S_OK;
}

HRESULT CChannelInfo::CopyRecord(const _StationTuneInfo& from, _StationTuneInfo* to) const {
  // The old block is freed first, so `to` must hold an owned block or null, and it must be a
  // different record from `from`, which is read afterwards.
  CoTaskMemFree(to->pbInformation);
  *to = _StationTuneInfo{};
  const std::size_t size = BlockSizeOf(m_signalType);
  if (size == 0) return E_FAIL;
  if (!from.pbInformation && from.cbInformation > 0) return E_INVALIDARG;
  auto* block = static_cast<BYTE*>(CoTaskMemAlloc(size));
  if (!block) return E_FAIL;
  std::memset(block, 0, size);
  // A size above the block's is cut to it: the block never overruns.
  const std::size_t bytes = from.cbInformation < size ? from.cbInformation : size;
  if (bytes > 0) std::memcpy(block, from.pbInformation, bytes);
  *to = from;
  // The assignment above has put the source's pointer into `to`; replacing it keeps two records
  // from owning one block. The size is the number of bytes copied, which can be less than the
  // zero-padded allocation.
  to->cbInformation = static_cast<std::uint32_t>(bytes);
  to->pbInformation = block;
  to->InputSignal = m_signalType;
  return S_OK;
}

HRESULT CChannelInfo::GetStationInfo(_StationTuneInfo* pStationInfo) {
  if (!pStationInfo) return E_POINTER;
  *pStationInfo = _StationTuneInfo{};
  // The record was cleared without freeing its pointer, so an uninitialised one may be passed in.
  // The new block belongs to the caller, who frees it with CoTaskMemFree.
  CopyRecord(m_record, pStationInfo);
  return S_OK;
}

HRESULT CChannelInfo::SetStationInfo(_StationTuneInfo* pStationInfo) {
  if (!pStationInfo) return E_POINTER;
  const HRESULT hr = CopyRecord(*pStationInfo, &m_record);
  m_dirty = 1;
  if (hr == E_INVALIDARG) return hr;
  // A display name set earlier wins; an empty one is taken from the name in the new block.
  if (m_displayName.empty()) {
    BSTR name = nullptr;
    if (SUCCEEDED(GetChannelName(&name))) {
      m_displayName.assign(name, SysStringLen(name));
    }
    SysFreeString(name);
  }
  return S_OK;
}

HRESULT CChannelInfo::GetFavor(unsigned* pnFavor) {
  if (!pnFavor) return E_POINTER;
  *pnFavor = m_favor;
  return S_OK;
}

HRESULT CChannelInfo::SetFavor(unsigned nFavor) {
  m_favor = nFavor;
  m_dirty = 1;
  return S_OK;
}

HRESULT CChannelInfo::GetLock(LONG* pbLock) {
  if (!pbLock) return E_POINTER;
  *pbLock = m_lock;
  return S_OK;
}

HRESULT CChannelInfo::SetLock(LONG bLock) {
  m_lock = bLock;
  m_dirty = 1;
  return S_OK;
}

HRESULT CChannelInfo::GetDirty(LONG* pbDirty) {
  if (!pbDirty) return E_POINTER;
  *pbDirty = m_dirty;
  return S_OK;
}

HRESULT CChannelInfo::SetDirty(LONG bDirty) {
  // The other setters put the flag to 1, even while a channel is being loaded, so it has to be
  // reset through here afterwards.
  m_dirty = bDirty;
  return S_OK;
}
