/*
 * Keeps channels in a list placed by index and moves that list to and from the XML element that
 * stores it. Channels enter through AddChannelInfo, which does not renumber. Removing, moving and
 * sorting end in Renumber, which gives out 1..N again, marks the list dirty and empties the
 * element held from the last Load or Save. The stored set is filled again by the next Save.
 * Lookups by number or index ask the channels themselves, while the previous and next searches
 * walk list positions.
 */
#include "libs/tv/channeltable/channel_info_mgr.h"

#include <algorithm>
#include <cstring>

#include "libs/tv/channeltable/chaninfo_file.h"
#include "libs/tv/channeltable/channel_info.h"
#include "platform/com/task_memory.h"

CChannelInfoMgr::~CChannelInfoMgr() { Close(); }

HRESULT CChannelInfoMgr::Open() { return S_OK; }

// The held element is released before Clear runs, so Clear finds none and leaves the stored
// channels in the document. In the other order, closing a manager would empty its set.
HRESULT CChannelInfoMgr::Close() {
  m_element.Release();
  return Clear();
}

// While an element is held, this empties the stored set as well as the list.
HRESULT CChannelInfoMgr::Clear() {
  m_dirty = 0;
  m_channels.clear();
  if (m_element) chaninfo::RemoveAllChannels(m_element->Node());
  return S_OK;
}

// Both element ids are accepted, but the object is queried for IID_IXMLDOMNode in either case. The
// id is checked before the pointer, so a wrong id with a null object gives E_NOINTERFACE.
HRESULT CChannelInfoMgr::NodeOf(REFIID riid, IUnknown* unknown, CComPtr<IXMLDOMNode>& node) {
  if (riid != IID_IXMLDOMNode && riid != IID_IXMLDOMElement) return E_NOINTERFACE;
  if (!unknown) return E_INVALIDARG;
  // Only our own nodes carry a document: anything else is refused.
  if (FAILED(unknown->QueryInterface(IID_IXMLDOMNode, reinterpret_cast<void**>(&node.p))) || !node) {
    return E_NOINTERFACE;
  }
  return S_OK;
}

// Adds the element's channels to those already listed; the list is not cleared first. A channel
// that cannot be made, read or added is skipped and the loop goes on.
HRESULT CChannelInfoMgr::Load(REFIID riid, IUnknown* pUnknown) {
  CComPtr<IXMLDOMNode> node;
  HRESULT hr = NodeOf(riid, pUnknown, node);
  if (FAILED(hr)) return hr;
  Open();
  m_element = node;
  const pugi::xml_node set = node->Node();
  const std::size_t count = chaninfo::ChannelCount(set);
  hr = S_OK;
  pugi::xml_node element = set.child("Channel");
  // The loop ends at the stored count or at the last Channel element, whichever comes first.
  for (std::size_t i = 0; i < count && element; ++i, element = element.next_sibling("Channel")) {
    CComPtr<IChannelInfo> channel;
    hr = CreateChannelInfo(&channel.p);
    if (FAILED(hr)) continue;
    hr = chaninfo::ReadChannel(element, channel);
    if (FAILED(hr)) continue;
    hr = AddChannelInfo(channel);
    if (FAILED(hr)) continue;
    // Filling a channel through its setters can mark it dirty, so the flag is reset once it is
    // listed. A freshly loaded channel then does not make GetDirty report a change.
    hr = channel->SetDirty(0);
  }
  // AddChannelInfo set the list's flag for each channel added; what was just read is no change to
  // save.
  m_dirty = 0;
  return hr;
}

HRESULT CChannelInfoMgr::Save(REFIID riid, IUnknown* pUnknown) {
  CComPtr<IXMLDOMNode> node;
  HRESULT hr = NodeOf(riid, pUnknown, node);
  if (FAILED(hr)) return hr;
  // The set saved into stays held, so that later removals and moves empty
  // it and it never keeps channels the list no longer has.
  m_element = node;
  chaninfo::CChannelElementIndex elements(node->Node());
  hr = S_OK;
  // Each channel is written to the element that belongs to its index, so the indexes should be
  // distinct by now. A channel that gets no element is passed over and keeps its own dirty flag.
  for (const CComPtr<IChannelInfo>& channel : m_channels) {
    pugi::xml_node element = elements.ElementFor(IndexOf(channel));
    if (!element) {
      hr = E_FAIL;
      continue;
    }
    hr = chaninfo::WriteChannel(element, channel);
    channel->SetDirty(0);
  }
  m_dirty = 0;
  return hr;
}

HRESULT CChannelInfoMgr::GetSignalType(InputSignalType* pSignalType) {
  if (!pSignalType) return E_POINTER;
  *pSignalType = m_signalType;
  return S_OK;
}

HRESULT CChannelInfoMgr::SetSignalType(InputSignalType SignalType) {
  m_signalType = SignalType;
  return S_OK;
}

// The new channel takes the manager's signal type, so SetSignalType has to be called on the
// manager first. The caller receives its own reference through QueryInterface; the local pointer
// drops the one it holds on return.
HRESULT CChannelInfoMgr::CreateChannelInfo(IChannelInfo** ppChanInfo) {
  if (!ppChanInfo) return E_POINTER;
  *ppChanInfo = nullptr;
  CComPtr<CChannelInfo> channel;
  try {
    channel = CChannelInfo::Make();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  const HRESULT hr = channel->SetSignalType(m_signalType);
  channel->QueryInterface(IID_IChannelInfo, reinterpret_cast<void**>(ppChanInfo));
  return hr;
}

// Inserts before the first channel whose index is equal or higher, so a newcomer goes ahead of an
// equal index. Adding index 2 to 1, 2, 3 gives 1, 2 (new), 2, 3, and the duplicate stays until
// something calls Renumber.
HRESULT CChannelInfoMgr::AddChannelInfo(IChannelInfo* pChannelInfo) {
  if (!pChannelInfo) return E_POINTER;
  unsigned index = 0;
  const HRESULT hr = pChannelInfo->GetChannelIndex(&index);
  if (FAILED(hr)) return hr;
  auto at = std::find_if(m_channels.begin(), m_channels.end(),
                         [&](const CComPtr<IChannelInfo>& c) { return IndexOf(c) >= index; });
  m_channels.insert(at, CComPtr<IChannelInfo>(pChannelInfo));
  m_dirty = 1;
  return S_OK;
}

// The channel is matched by pointer, not by number or index. An unlisted one removes nothing, yet
// the list is still renumbered, marked dirty and its held element emptied.
HRESULT CChannelInfoMgr::RemoveChannelInfo(IChannelInfo* pChannelInfo) {
  auto at = std::find_if(m_channels.begin(), m_channels.end(),
                         [&](const CComPtr<IChannelInfo>& c) { return c.p == pChannelInfo; });
  if (at != m_channels.end()) m_channels.erase(at);
  Renumber(true);
  return S_OK;
}

std::int32_t CChannelInfoMgr::ServiceTypeOf(IChannelInfo* channel) {
  EServiceType type = ServiceUnknown;
  channel->GetServiceType(&type);
  return static_cast<std::int32_t>(type);
}

unsigned CChannelInfoMgr::NumberOf(IChannelInfo* channel) {
  unsigned n = 0;
  channel->GetChannelNo(&n);
  return n;
}

unsigned CChannelInfoMgr::IndexOf(IChannelInfo* channel) {
  unsigned n = 0;
  channel->GetChannelIndex(&n);
  return n;
}

// A channel qualifies when its service type shares at least one bit with the mask, so a mask of 0
// selects nothing. With availableOnly its favor value must be nonzero too.
bool CChannelInfoMgr::Qualifies(IChannelInfo* channel, unsigned long mask, bool availableOnly) {
  if ((static_cast<std::uint32_t>(ServiceTypeOf(channel)) & mask) == 0) return false;
  if (!availableOnly) return true;
  unsigned favor = 0;
  channel->GetFavor(&favor);
  return favor != 0;
}

HRESULT CChannelInfoMgr::GetChannelCount(unsigned long dwServiceTypeEnum, unsigned* pnCount) {
  if (!pnCount) return E_POINTER;
  unsigned n = 0;
  for (const auto& c : m_channels) n += Qualifies(c, dwServiceTypeEnum, false) ? 1 : 0;
  *pnCount = n;
  return S_OK;
}

HRESULT CChannelInfoMgr::GetChannelInfoByNo(unsigned nChannelNo, IChannelInfo** ppChannelInfo) {
  if (!ppChannelInfo) return E_POINTER;
  *ppChannelInfo = nullptr;
  for (const auto& c : m_channels) {
    if (NumberOf(c) == nChannelNo) return c.CopyTo(ppChannelInfo);
  }
  return E_FAIL;
}

HRESULT CChannelInfoMgr::GetChannelInfoByIndex(unsigned nChannelIndex, IChannelInfo** ppChannelInfo) {
  if (!ppChannelInfo) return E_POINTER;
  *ppChannelInfo = nullptr;
  for (const auto& c : m_channels) {
    if (IndexOf(c) == nChannelIndex) return c.CopyTo(ppChannelInfo);
  }
  return E_FAIL;
}

// Analog channels match on the physical channel alone. ATSC needs the physical channel and DVB the
// lTSID, each together with five fields of the information block. Other signal types give E_FAIL.
HRESULT CChannelInfoMgr::GetChannelInfoByStation(_StationTuneInfo* pStationInfo, IChannelInfo** ppChannelInfo) {
  if (!pStationInfo || !ppChannelInfo) return E_POINTER;
  *ppChannelInfo = nullptr;
  using namespace gavrint_block;
  const bool atsc = m_signalType == InputSignalATSCAntenna || m_signalType == InputSignalATSCCable;
  const bool dvb = m_signalType == InputSignalDVBTerrestrial;
  const bool analog = m_signalType == InputSignalAnalogAntenna || m_signalType == InputSignalAnalogCable;
  if (!atsc && !dvb && !analog) return E_FAIL;
  // The fields compared reach the audio stream field of the block.
  if ((atsc || dvb) && (!pStationInfo->pbInformation || pStationInfo->cbInformation < kAtscAudioStream + 4)) {
    return E_INVALIDARG;
  }
  // The fields are read by byte offset, and memcpy avoids any need for the block to be aligned.
  auto field = [](const _StationTuneInfo& r, std::size_t at) {
    std::int32_t v;
    std::memcpy(&v, r.pbInformation + at, 4);
    return v;
  };
  for (const auto& c : m_channels) {
    _StationTuneInfo record{};
    if (FAILED(c->GetStationInfo(&record))) continue;
    bool match = false;
    if (analog) {
      match = record.lPhysicalChannel == pStationInfo->lPhysicalChannel;
    } else if (record.pbInformation) {
      const std::size_t fields[] = {atsc ? kAtscMajorChannel : kDvbOnid, atsc ? kAtscMinorChannel : kDvbServiceId,
                                    atsc ? kAtscServiceType : kDvbServiceType,
                                    atsc ? kAtscVideoStream : kDvbVideoStream,
                                    atsc ? kAtscAudioStream : kDvbAudioStream};
      match = atsc ? record.lPhysicalChannel == pStationInfo->lPhysicalChannel
                   : record.lTSID == pStationInfo->lTSID;
      for (std::size_t at : fields) match = match && field(record, at) == field(*pStationInfo, at);
    }
    // GetStationInfo hands out a block that this loop owns, so it is freed on each pass, before a
    // match returns.
    CoTaskMemFree(record.pbInformation);
    if (match) return c.CopyTo(ppChannelInfo);
  }
  return E_FAIL;
}

// The index is taken as a 1-based list position. Starting from 3, the first pass tries positions 1
// and 0 of the vector, thus never the starting channel itself.
HRESULT CChannelInfoMgr::FindPreChannel(unsigned nChannelIndex, unsigned* pnPreChannelIndex,
                                        unsigned long dwServiceTypeEnum, LONG bAvailableOnly, LONG bLooping) {
  if (!pnPreChannelIndex) return E_POINTER;
  const std::size_t n = m_channels.size();
  if (nChannelIndex == 0 || nChannelIndex > n) return E_INVALIDARG;
  if (n < 2) return E_FAIL;
  for (std::size_t pos = nChannelIndex - 1; pos-- > 0;) {
    if (Qualifies(m_channels[pos], dwServiceTypeEnum, bAvailableOnly != 0)) {
      *pnPreChannelIndex = IndexOf(m_channels[pos]);
      return S_OK;
    }
  }
  if (bLooping) {
    // The second pass runs from the end over the whole list, so it can come back to the starting
    // channel when no other one qualifies.
    for (std::size_t pos = n; pos-- > 0;) {
      if (Qualifies(m_channels[pos], dwServiceTypeEnum, bAvailableOnly != 0)) {
        *pnPreChannelIndex = IndexOf(m_channels[pos]);
        return S_OK;
      }
    }
  }
  return E_FAIL;
}

// Here 0 is a valid start and means before the first channel. Because the index is 1-based, using
// it unchanged as a vector position already points at the following channel.
HRESULT CChannelInfoMgr::FindNextChannel(unsigned nChannelIndex, unsigned* pnNextChannelIndex,
                                         unsigned long dwServiceTypeEnum, LONG bAvailableOnly, LONG bLooping) {
  if (!pnNextChannelIndex) return E_POINTER;
  const std::size_t n = m_channels.size();
  if (nChannelIndex > n) return E_INVALIDARG;
  if (n < 2) return E_FAIL;
  for (std::size_t pos = nChannelIndex; pos < n; ++pos) {
    if (Qualifies(m_channels[pos], dwServiceTypeEnum, bAvailableOnly != 0)) {
      *pnNextChannelIndex = IndexOf(m_channels[pos]);
      return S_OK;
    }
  }
  // A start of 0 has already covered the whole list in the first pass, so looping would add
  // nothing.
  if (bLooping && nChannelIndex != 0) {
    for (std::size_t pos = 0; pos < n; ++pos) {
      if (Qualifies(m_channels[pos], dwServiceTypeEnum, bAvailableOnly != 0)) {
        *pnNextChannelIndex = IndexOf(m_channels[pos]);
        return S_OK;
      }
    }
  }
  return E_FAIL;
}

// The list counts as dirty when its own flag or that of a listed channel is set. SetDirty(0) on
// the manager therefore does not hide a changed channel.
HRESULT CChannelInfoMgr::GetDirty(LONG* pbDirty) {
  if (!pbDirty) return E_POINTER;
  LONG dirty = m_dirty;
  for (const auto& c : m_channels) {
    LONG d = 0;
    if (!dirty && SUCCEEDED(c->GetDirty(&d)) && d) dirty = 1;
  }
  *pbDirty = dirty ? 1 : 0;
  return S_OK;
}

HRESULT CChannelInfoMgr::SetDirty(LONG bDirty) {
  m_dirty = bDirty;
  return S_OK;
}

// With ascending false the last channel gets index 1 and the first gets N; the list itself is not
// reordered. A list with numbers 3, 5, 9 then has indexes 3, 2, 1.
void CChannelInfoMgr::Renumber(bool ascending) {
  const std::size_t n = m_channels.size();
  for (std::size_t i = 0; i < n; ++i) {
    IChannelInfo* c = ascending ? m_channels[i].p : m_channels[n - 1 - i].p;
    c->SetChannelIndex(static_cast<unsigned>(i + 1));
  }
  m_dirty = 1;
  if (m_element) chaninfo::RemoveAllChannels(m_element->Node());
}

// For numbers 10, 21, 30, 40, 50, moving 2 to 4 first removes 21, which leaves 50 with index 4.
// Channel 21 then takes index 4 and is inserted before 50, giving 10, 30, 40, 21, 50, and the last
// Renumber removes the duplicate.
HRESULT CChannelInfoMgr::MoveChannel(unsigned nOldChannelIndex, unsigned nNewChannelIndex) {
  if (nOldChannelIndex == nNewChannelIndex) return E_INVALIDARG;
  // This reference keeps the channel alive while it is out of the list.
  CComPtr<IChannelInfo> channel;
  HRESULT hr = GetChannelInfoByIndex(nOldChannelIndex, &channel.p);
  if (FAILED(hr)) return hr;
  hr = RemoveChannelInfo(channel);
  if (FAILED(hr)) return hr;
  channel->SetChannelIndex(nNewChannelIndex);
  hr = AddChannelInfo(channel);
  if (FAILED(hr)) return hr;
  Renumber(true);
  return S_OK;
}

HRESULT CChannelInfoMgr::SortChannel(ESortType SortType, LONG bAscending) {
  if (SortType == SortChannelByNo) {
    std::stable_sort(m_channels.begin(), m_channels.end(),
                     [](const CComPtr<IChannelInfo>& a, const CComPtr<IChannelInfo>& b) {
                       return NumberOf(a) < NumberOf(b);
                     });
    // The sort is ascending in either case; the direction only decides how the indexes are given
    // out.
    Renumber(bAscending != 0);
    return S_OK;
  }
  if (SortType == SortChannelBySrvType) {
    const bool up = bAscending != 0;
    std::stable_sort(m_channels.begin(), m_channels.end(),
                     [up](const CComPtr<IChannelInfo>& a, const CComPtr<IChannelInfo>& b) {
                       const std::int32_t ta = ServiceTypeOf(a), tb = ServiceTypeOf(b);
                       // The direction is applied to the service type only, so equal types stay in
                       // ascending number order both ways. That is why the numbering below is
                       // always ascending.
                       if (ta != tb) return up ? ta < tb : ta > tb;
                       return NumberOf(a) < NumberOf(b);
                     });
    Renumber(true);
    return S_OK;
  }
  return E_FAIL;
}
