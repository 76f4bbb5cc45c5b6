/*
 * Gives undo units their reference counting and default answers, and moves a pending unit from an
 * effect to the host's undo manager. Begin creates the unit and takes the first reference; End
 * passes it on or drops it, then gives that reference back, so the unit lives on only if someone
 * else holds one. A scope destroyed in between releases its pending unit.
 */
#include "libs/overlay/contract/undo_unit.h"

namespace overlay {

std::string CutUtf8(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return std::string(text);
  std::size_t end = maxBytes;
  // Step back over continuation bytes to the start of the cut character.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end));
}

HRESULT CUndoUnit::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  // IUnknown is reachable through both bases; answering it through IOleUndoUnit gives the object
  // one identity.
  if (riid == IID_IUnknown || riid == IID_IOleUndoUnit) {
    *object = static_cast<IOleUndoUnit*>(this);
  } else if (riid == IID_IUndoUnitMerge) {
    *object = static_cast<IUndoUnitMerge*>(this);
  } else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG CUndoUnit::AddRef() { return ++refs_; }

ULONG CUndoUnit::Release() {
  ULONG now = refs_.load();
  // The loop stops at 0 instead of subtracting, so the unsigned count cannot wrap. A failed
  // exchange reloads the count before the next try.
  while (now != 0 && !refs_.compare_exchange_weak(now, now - 1)) {
  }
  if (now <= 1) {
    delete this;
    return 0;
  }
  return now - 1;
}

HRESULT CUndoUnit::GetDescription(BSTR* description) {
  if (!description) return E_POINTER;
  *description = SysAllocStringFromUtf8(description_);
  return *description ? S_OK : E_OUTOFMEMORY;
}

HRESULT CUndoUnit::GetUnitType(CLSID* clsid, LONG* id) {
  if (clsid) *clsid = CLSID_NULL;
  if (id) *id = 0;
  return S_OK;
}

HRESULT CUndoUnit::OnNextAdd() { return S_OK; }

HRESULT CUndoUnit::SetMergeFlag(BYTE flag) {
  mergeFlag_ = flag;
  return S_OK;
}

HRESULT CUndoUnit::GetUnitKind(GUID* kind) {
  if (!kind) return E_POINTER;
  *kind = kind_;
  return S_OK;
}

HRESULT CUndoUnit::Merge(IUndoUnitMerge*) { return E_FAIL; }

CUndoScope::~CUndoScope() {
  if (pending_) pending_->Release();
}

HRESULT CUndoScope::Begin() {
  if (pending_) return S_OK;
  pending_ = CreateUnit();
  if (!pending_) return E_OUTOFMEMORY;
  pending_->AddRef();
  return S_OK;
}

HRESULT CUndoScope::End(int discard) {
  if (!pending_) return E_FAIL;
  CUndoUnit* unit = pending_;
  // Cleared before the manager is called, so a Begin during Add would create a fresh unit.
  pending_ = nullptr;
  if (discard != 1) {
    if (IOleUndoManager* manager = GetUndoManager()) {
      manager->Add(unit);
      manager->Release();
    }
  }
  unit->Release();
  return S_OK;
}

}  // namespace overlay
