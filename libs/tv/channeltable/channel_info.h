#pragma once
// One tuned channel (IChannelInfo): signal type, tuning record with its
// information block, display name, index, favor, lock and dirty flag.
// Made only by a manager's CreateChannelInfo.

#include <string>

#include "idl/gavrint.h"
#include "platform/com/server.h"

// Information block size of a signal type; 0 for types without a block.
std::size_t BlockSizeOf(InputSignalType type);
// Offset and size of the channel name field in the block; false for types
// without one.
bool NameFieldOf(InputSignalType type, std::size_t* offset, std::size_t* size);
// Copies `utf8` into a `size`-byte field, NUL-terminated, cut at a whole
// UTF-8 character; the rest of the field is zeroed.
void CopyTextField(BYTE* field, std::size_t size, const std::string& utf8);
// The text of a NUL-terminated field of at most `size` bytes.
std::string TextField(const BYTE* field, std::size_t size);

class CChannelInfo final : public CComObjectBase<CChannelInfo, IChannelInfo> {
 public:
  CChannelInfo() = default;
  ~CChannelInfo() override;

  HRESULT GetSignalType(InputSignalType* pSignalType) override;
  HRESULT SetSignalType(InputSignalType SignalType) override;
  HRESULT GetServiceType(EServiceType* pServiceType) override;
  HRESULT SetServiceType(EServiceType ServiceType) override;
  HRESULT GetChannelNo(unsigned* pnChannelNo) override;
  HRESULT SetChannelNo(unsigned nChannelNo) override;
  HRESULT GetChannelIndex(unsigned* pnIndex) override;
  HRESULT SetChannelIndex(unsigned nIndex) override;
  HRESULT GetChannelName(BSTR* pbstrName) override;
  HRESULT SetChannelName(BSTR bstrName) override;
  HRESULT GetChannelDspName(BSTR* pbstrName) override;
  HRESULT SetChannelDspName(BSTR bstrName) override;
  HRESULT GetStationInfo(_StationTuneInfo* pStationInfo) override;
  HRESULT SetStationInfo(_StationTuneInfo* pStationInfo) override;
  HRESULT GetFavor(unsigned* pnFavor) override;
  HRESULT SetFavor(unsigned nFavor) override;
  HRESULT GetLock(LONG* pbLock) override;
  HRESULT SetLock(LONG bLock) override;
  HRESULT GetDirty(LONG* pbDirty) override;
  HRESULT SetDirty(LONG bDirty) override;

 private:
  // Copies `from` into `to` with a new block sized by this channel's
  // signal type; `to`'s old block is freed first.
  HRESULT CopyRecord(const _StationTuneInfo& from, _StationTuneInfo* to) const;

  InputSignalType m_signalType = InputSignalUnknown;
  _StationTuneInfo m_record{};
  std::u16string m_displayName;
  unsigned m_index = 0;
  unsigned m_favor = 0;
  LONG m_lock = 0;
  LONG m_dirty = 0;
};
