#include "libs/tv/vbidecoder/filter_core.h"

CFilterDecode::~CFilterDecode() { Done(); }

HRESULT CFilterDecode::SendEvent(DWORD eventId, std::uintptr_t first, std::uintptr_t second, LONG third) {
  return m_owner.OnCoreEvent(eventId, m_station.GetChannelId(), first, second, third);
}

HRESULT CFilterDecode::DecodeData(const BYTE* buffer, WORD count, std::size_t size, BYTE kind) {
  // The filter has no guide: guide records are nothing it could read apart.
  return CNTSCDecode::DecodeData(buffer, count, size, kind == kVbiKindGuideRecord ? kVbiKindRawLines : kind);
}
