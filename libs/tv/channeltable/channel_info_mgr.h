#pragma once
// The channels of one signal type (IChannelInfoMgr): an ordered list of
// channels, numbered 1..N after every remove, move and sort, read from and
// written to a ChannelSet element of ChanInfo.xml.
//
// Sorting by service type orders by the service type compared as a signed
// 32-bit value (ServiceOthers and ServiceAll below the positive flags), in
// the asked direction, and within one service type by channel number,
// lowest first; then numbers 1..N in list order. Channels of a signal type
// without a service type (composite, S-video, radio, ISDB) count as
// ServiceUnknown: no mask selects them.

#include <vector>

#include "idl/gavrint.h"
#include "libs/tv/channeltable/xml_node.h"
#include "platform/com/server.h"

class CChannelInfoMgr final : public CComObjectBase<CChannelInfoMgr, IChannelInfoMgr> {
 public:
  CChannelInfoMgr() = default;
  ~CChannelInfoMgr() override;

  HRESULT Open() override;
  HRESULT Close() override;
  HRESULT Clear() override;
  HRESULT Load(REFIID riid, IUnknown* pUnknown) override;
  HRESULT Save(REFIID riid, IUnknown* pUnknown) override;
  HRESULT GetSignalType(InputSignalType* pSignalType) override;
  HRESULT SetSignalType(InputSignalType SignalType) override;
  HRESULT CreateChannelInfo(IChannelInfo** ppChanInfo) override;
  HRESULT AddChannelInfo(IChannelInfo* pChannelInfo) override;
  HRESULT RemoveChannelInfo(IChannelInfo* pChannelInfo) override;
  HRESULT GetChannelCount(unsigned long dwServiceTypeEnum, unsigned* pnCount) override;
  HRESULT GetChannelInfoByNo(unsigned nChannelNo, IChannelInfo** ppChannelInfo) override;
  HRESULT GetChannelInfoByIndex(unsigned nChannelIndex, IChannelInfo** ppChannelInfo) override;
  HRESULT GetChannelInfoByStation(_StationTuneInfo* pStationInfo, IChannelInfo** ppChannelInfo) override;
  HRESULT FindPreChannel(unsigned nChannelIndex, unsigned* pnPreChannelIndex, unsigned long dwServiceTypeEnum,
                         LONG bAvailableOnly, LONG bLooping) override;
  HRESULT FindNextChannel(unsigned nChannelIndex, unsigned* pnNextChannelIndex, unsigned long dwServiceTypeEnum,
                          LONG bAvailableOnly, LONG bLooping) override;
  HRESULT GetDirty(LONG* pbDirty) override;
  HRESULT SetDirty(LONG bDirty) override;
  HRESULT MoveChannel(unsigned nOldChannelIndex, unsigned nNewChannelIndex) override;
  HRESULT SortChannel(ESortType SortType, LONG bAscending) override;

 private:
  HRESULT NodeOf(REFIID riid, IUnknown* unknown, CComPtr<IXMLDOMNode>& node);
  void Renumber(bool ascending);
  bool Qualifies(IChannelInfo* channel, unsigned long mask, bool availableOnly);
  static std::int32_t ServiceTypeOf(IChannelInfo* channel);
  static unsigned NumberOf(IChannelInfo* channel);
  static unsigned IndexOf(IChannelInfo* channel);

  InputSignalType m_signalType = InputSignalUnknown;
  std::vector<CComPtr<IChannelInfo>> m_channels;
  LONG m_dirty = 0;
  CComPtr<IXMLDOMNode> m_element;
};
