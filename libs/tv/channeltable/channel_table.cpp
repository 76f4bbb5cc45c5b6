/*
 * Ties one ChanInfo.xml document to a set of channel managers for a folder and a country. Open
 * creates the managers and then loads them; saving asks the changed ones to write into the
 * document before the document itself is saved. The reference count sits in the table but is
 * changed only through the inner unknown, to which the table's own interface calls lead directly
 * or by way of an outer object.
 */
#include "libs/tv/channeltable/channel_table.h"

#include <filesystem>
#include <new>
#include <system_error>

#include "libs/tv/channeltable/channel_info_mgr.h"
#include "libs/tv/channeltable/xml_node.h"

namespace {
// Open makes managers for these types only; GetChannelInfoMgr answers E_FAIL for others.
constexpr InputSignalType kManagedTypes[] = {InputSignalAnalogAntenna, InputSignalAnalogCable, InputSignalATSCAntenna,
                                             InputSignalATSCCable, InputSignalDVBTerrestrial};
}  // namespace

// Registration and unregistration both take their keys from here, so what is written and what is
// removed stay in step.
SComClassKeys GavrintClassKeys() {
  SComClassKeys keys;
  keys.clsid = CLSID_Gavrint;
  keys.name = kGavrintClassName;
  keys.progId = kGavrintProgId;
  keys.versionIndependentProgId = kGavrintVersionIndependentProgId;
  keys.threadingModel = "Apartment";
  keys.typeLib = LIBID_GAVRINTLib;
  keys.programmable = true;
  return keys;
}

// Without an outer object the table delegates to its own inner unknown. An outer pointer is kept
// without a reference, since the outer object owns this one and a counted pointer back would form
// a cycle.
CChannelTable::CChannelTable(IUnknown* outer) : m_outer(outer ? outer : &m_inner) { ModuleLock(); }

CChannelTable::~CChannelTable() {
  Close();
  ModuleUnlock();
}

HRESULT CChannelTable::Create(IUnknown* outer, REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
  auto* table = new (std::nothrow) CChannelTable(outer);
  if (!table) return E_OUTOFMEMORY;
  // The count starts at 0. This temporary reference makes it 1, a successful query 2, and the
  // release leaves the caller's 1; after a failed query the same release deletes the table.
  table->m_inner.AddRef();
  const HRESULT hr = table->m_inner.QueryInterface(riid, out);
  table->m_inner.Release();
  return hr;
}

HRESULT CChannelTable::CInner::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (riid == IID_IUnknown) {
    *out = static_cast<IUnknown*>(this);
  } else if (riid == IID_IGavrint) {
    *out = static_cast<IGavrint*>(m_owner);
  } else {
    return E_NOINTERFACE;
  }
  // The reference is added through the pointer handed out, so an IGavrint pointer counts on the
  // outer object when there is one, the same place its Release will go.
  static_cast<IUnknown*>(*out)->AddRef();
  return S_OK;
}

ULONG CChannelTable::CInner::AddRef() { return m_owner->m_refs.fetch_add(1) + 1; }

ULONG CChannelTable::CInner::Release() {
  // The result is kept in a local because the delete destroys this inner object along with its
  // owner.
  const ULONG left = m_owner->m_refs.fetch_sub(1) - 1;
  if (left == 0) delete m_owner;
  return left;
}

HRESULT CChannelTable::Open(BSTR bstrDir, unsigned long dwCountryCode) {
  if (!bstrDir || SysStringLen(bstrDir) == 0) return E_INVALIDARG;
  std::string folder = BstrToUtf8(bstrDir);
  std::error_code ec;
  if (!std::filesystem::exists(folder, ec)) return E_INVALIDARG;
  // The file name is appended directly, so "/data" becomes "/data/" and a folder already ending in
  // a slash is unchanged.
  if (folder.back() != '/') folder += '/';
  m_folder = folder;
  m_country = dwCountryCode;
  HRESULT hr = m_document.Open(m_folder + "ChanInfo.xml");
  if (FAILED(hr)) return hr;
  for (InputSignalType type : kManagedTypes) {
    // Managers from an earlier Open are kept, so pointers clients hold to them stay in use.
    if (m_managers.count(type)) continue;
    CComPtr<CChannelInfoMgr> manager;
    try {
      manager = CChannelInfoMgr::Make();
    } catch (const std::bad_alloc&) {
      // A type without a manager is answered E_FAIL by GetChannelInfoMgr.
      continue;
    }
    manager->SetSignalType(type);
    manager->Open();
    CComPtr<IChannelInfoMgr> held;
    manager->QueryInterface(IID_IChannelInfoMgr, reinterpret_cast<void**>(&held.p));
    m_managers.emplace(type, held);
  }
  return LoadChannelFromFile();
}

// Does not call SaveChannelToFile. Managers that a client still holds are emptied too, and after
// this GetChannelInfoMgr finds none until the next Open.
HRESULT CChannelTable::Close() {
  m_document.Close();
  for (auto& [type, manager] : m_managers) manager->Close();
  m_managers.clear();
  return S_OK;
}

HRESULT CChannelTable::IsOpened(LONG* pbOpened) {
  if (!pbOpened) return E_POINTER;
  *pbOpened = m_document.IsOpen() ? 1 : 0;
  return S_OK;
}

HRESULT CChannelTable::GetChannelInfoMgr(InputSignalType SignalType, IChannelInfoMgr** ppChannelInfoMgr) {
  if (!ppChannelInfoMgr) return E_POINTER;
  *ppChannelInfoMgr = nullptr;
  const auto found = m_managers.find(SignalType);
  if (found == m_managers.end()) return E_FAIL;
  return found->second.CopyTo(ppChannelInfoMgr);
}

HRESULT CChannelTable::LoadChannelFromFile() {
  HRESULT hr = m_document.Load();
  if (FAILED(hr)) return hr;
  pugi::xml_node country;
  hr = m_document.CountryElement(m_country, &country);
  if (FAILED(hr)) return hr;
  for (auto& [type, manager] : m_managers) {
    pugi::xml_node set;
    // A type whose set is not found is skipped, and the other managers still load.
    if (FAILED(chaninfo::ChannelSet(country, type, false, &set))) continue;
    CComPtr<CXmlNode> node = CXmlNode::Make(m_document.Document(), set);
    manager->Load(IID_IXMLDOMNode, static_cast<IXMLDOMNode*>(node.p));
  }
  return S_OK;
}

HRESULT CChannelTable::SaveChannelToFile() {
  pugi::xml_node country;
  HRESULT hr = m_document.CountryElement(m_country, &country);
  if (FAILED(hr)) return hr;
  for (auto& [type, manager] : m_managers) {
    LONG dirty = 0;
    // Unchanged managers are not written, but the document is saved even when none was dirty.
    if (FAILED(manager->GetDirty(&dirty)) || !dirty) continue;
    pugi::xml_node set;
    if (FAILED(chaninfo::ChannelSet(country, type, true, &set))) continue;
    CComPtr<CXmlNode> node = CXmlNode::Make(m_document.Document(), set);
    manager->Save(IID_IXMLDOMNode, static_cast<IXMLDOMNode*>(node.p));
  }
  return m_document.Save();
}
