#pragma once
// The channel-table server object (IGavrint): for one country at a time,
// one channel manager per signal type (analog antenna and cable, ATSC
// antenna and cable, DVB terrestrial) filled from and saved to
// <folder>/ChanInfo.xml.
//
// Call order for a client: Open(folder, country) -> GetChannelInfoMgr(type)
// -> change channels -> SaveChannelToFile -> Close. A second Open without
// Close loads the stored channels into the managers again.
//
// Aggregation: with an outer unknown only IID_IUnknown may be asked for;
// the object then answers it with its own (non-delegating) unknown.

#include <map>
#include <string>

#include "idl/gavrint.h"
#include "libs/tv/channeltable/chaninfo_file.h"
#include "platform/com/server.h"

class CChannelTable final : public IGavrint {
 public:
  explicit CChannelTable(IUnknown* outer);
  ~CChannelTable();
  CChannelTable(const CChannelTable&) = delete;
  CChannelTable& operator=(const CChannelTable&) = delete;

  // A new object queried for `riid` (CLASS_E_NOAGGREGATION for an outer
  // unknown and any other id).
  static HRESULT Create(IUnknown* outer, REFIID riid, void** out);

  HRESULT QueryInterface(REFIID riid, void** out) override { return m_outer->QueryInterface(riid, out); }
  ULONG AddRef() override { return m_outer->AddRef(); }
  ULONG Release() override { return m_outer->Release(); }

  HRESULT Open(BSTR bstrDir, unsigned long dwCountryCode) override;
  HRESULT Close() override;
  HRESULT IsOpened(LONG* pbOpened) override;
  HRESULT GetChannelInfoMgr(InputSignalType SignalType, IChannelInfoMgr** ppChannelInfoMgr) override;
  HRESULT LoadChannelFromFile() override;
  HRESULT SaveChannelToFile() override;

 private:
  class CInner final : public IUnknown {
   public:
    explicit CInner(CChannelTable* owner) : m_owner(owner) {}
    HRESULT QueryInterface(REFIID riid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;

   private:
    CChannelTable* m_owner;
  };

  CInner m_inner{this};
  IUnknown* m_outer;
  std::atomic<ULONG> m_refs{0};
  std::string m_folder;
  unsigned long m_country = 0;
  std::map<InputSignalType, CComPtr<IChannelInfoMgr>> m_managers;
  CChanInfoDocument m_document;
};

class CGavrintClassFactory final : public CComObjectBase<CGavrintClassFactory, IClassFactory> {
 public:
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
    return CChannelTable::Create(outer, riid, out);
  }
  HRESULT LockServer(BOOL lock) override { return ModuleLockServer(lock); }
};

// The class's registry keys.
SComClassKeys GavrintClassKeys();
