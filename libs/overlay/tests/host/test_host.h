/*
 * Stands in for the host so that tests can drive effects and look at what they asked for. Undo
 * units arrive through Add and wait on a stack; UndoTo and RedoTo run the top unit, and whatever
 * it adds while running lands on the opposite stack. The site answers from public fields that a
 * test sets beforehand, and keeps its counters and lists in public fields too. Neither class frees
 * itself, so both must outlive the code that holds pointers to them.
 */
#pragma once
// The outside host of the overlay tests: a timeline site with a settable
// range and position that counts change notifications and records refresh
// requests, and an undo manager with undo and redo stacks that asks the
// last unit's merge interface before storing a new one.

#include <atomic>
#include <vector>

#include "idl/orlenth.h"
#include "libs/overlay/contract/undo_unit.h"

namespace overlay_test {

// Each unit on a stack carries one reference, taken in Add and given back in Step, in the
// destructor, or when the redo stack is cleared.
class TestUndoManager : public IOleUndoManager {
 public:
  ~TestUndoManager() {
    for (IOleUndoUnit* unit : undo) unit->Release();
    for (IOleUndoUnit* unit : redo) unit->Release();
  }
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (riid == IID_IUnknown || riid == IID_IOleUndoManager) {
      *object = this;
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // Lives on the test's stack; counts references to show they balance.
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }

  HRESULT Open(IOleParentUndoUnit*) override { return E_NOTIMPL; }
  HRESULT Close(IOleParentUndoUnit*, BOOL) override { return E_NOTIMPL; }
  HRESULT Add(IOleUndoUnit* unit) override {
    // Counts calls, including those whose unit is then merged and never stored.
    ++adds;
    // A unit added while another is being undone is its inverse and belongs on the redo stack;
    // during a redo it goes back to undo.
    std::vector<IOleUndoUnit*>& stack = undoing ? redo : undo;
    // A fresh action makes the undone ones unreachable. Units added from within an undo or redo
    // must not clear the stack being worked through.
    if (!undoing && !redoing) {
      for (IOleUndoUnit* old : redo) old->Release();
      redo.clear();
    }
    // A merged unit gets no reference here, so it lives only as long as its caller holds it.
    if (merging && !stack.empty() && TryMerge(stack.back(), unit)) return S_OK;
    unit->AddRef();
    stack.push_back(unit);
    return S_OK;
  }
  HRESULT GetOpenParentState(DWORD*) override { return E_NOTIMPL; }
  HRESULT DiscardFrom(IOleUndoUnit*) override { return E_NOTIMPL; }
  // The unit passed in is ignored: one call undoes exactly the top unit.
  HRESULT UndoTo(IOleUndoUnit*) override { return Step(undo, undoing); }
  HRESULT RedoTo(IOleUndoUnit*) override { return Step(redo, redoing); }
  HRESULT EnumUndoable(IEnumOleUndoUnits**) override { return E_NOTIMPL; }
  HRESULT EnumRedoable(IEnumOleUndoUnits**) override { return E_NOTIMPL; }
  HRESULT GetLastUndoDescription(BSTR* d) override { return undo.empty() ? E_FAIL : undo.back()->GetDescription(d); }
  HRESULT GetLastRedoDescription(BSTR* d) override { return redo.empty() ? E_FAIL : redo.back()->GetDescription(d); }
  HRESULT Enable(BOOL) override { return S_OK; }

  std::string LastUndoText() {
    BSTR text = nullptr;
    if (FAILED(GetLastUndoDescription(&text))) return {};
    std::string utf8 = BstrToUtf8(text);
    SysFreeString(text);
    return utf8;
  }

  std::vector<IOleUndoUnit*> undo, redo;
  int adds = 0;
  bool merging = true;
  int refs = 0;

 private:
  // Both units must offer the merge interface, and only S_OK counts as merged; S_FALSE makes Add
  // store the new unit separately.
  static bool TryMerge(IOleUndoUnit* older, IOleUndoUnit* newer) {
    overlay::IUndoUnitMerge* olderMerge = nullptr;
    overlay::IUndoUnitMerge* newerMerge = nullptr;
    bool merged = false;
    if (SUCCEEDED(older->QueryInterface(overlay::IID_IUndoUnitMerge, reinterpret_cast<void**>(&olderMerge))) &&
        SUCCEEDED(newer->QueryInterface(overlay::IID_IUndoUnitMerge, reinterpret_cast<void**>(&newerMerge))))
      merged = olderMerge->Merge(newerMerge) == S_OK;
    if (olderMerge) olderMerge->Release();
    if (newerMerge) newerMerge->Release();
    return merged;
  }
  // With undo holding A and B, the step takes off B, sets the flag and runs it; an inverse it adds
  // goes to redo, leaving A on undo.
  HRESULT Step(std::vector<IOleUndoUnit*>& from, bool& flag) {
    if (from.empty()) return E_FAIL;
    IOleUndoUnit* unit = from.back();
    from.pop_back();
    flag = true;
    const HRESULT hr = unit->Do(this);
    flag = false;
    // The stack's reference is kept until Do has returned. The unit is gone from the stack even if
    // Do failed.
    unit->Release();
    return hr;
  }
  bool undoing = false;
  bool redoing = false;
};

class TestSite : public IEffectTimelineSite {
 public:
  // Hands out the pointer without counting, which fits the constant answers of AddRef and Release.
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (riid == IID_IUnknown) {
      *object = this;
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetPreviewPlace(HWND* parent, RECT* rect) override {
    ++previewPlaceCalls;
    if (parent) *parent = previewParent;
    if (rect) *rect = RECT{0, 0, 160, 120};
    return S_OK;
  }
  HRESULT HostSlot4() override { return S_OK; }
  HRESULT HostSlot5() override { return S_OK; }
  HRESULT HostSlot6() override { return S_OK; }
  // The call is counted whatever changeResult says, so a test can make the host refuse and still
  // see that it was notified.
  HRESULT PropertiesChanged() override {
    ++changes;
    return changeResult;
  }
  HRESULT HostSlot8() override { return S_OK; }
  HRESULT GetRangeStart(int* v) override {
    *v = rangeStart;
    return S_OK;
  }
  HRESULT GetRangeEnd(int* v) override {
    *v = rangeEnd;
    return S_OK;
  }
  HRESULT GetPosition(int* v) override {
    *v = position;
    return S_OK;
  }
  HRESULT HostSlot12() override { return S_OK; }
  HRESULT RequestRefresh(int at) override {
    refreshes.push_back(at);
    return S_OK;
  }
  // The caller receives its own reference and must release it; without a manager it gets null and
  // E_NOINTERFACE.
  HRESULT GetUndoManager(IOleUndoManager** out) override {
    *out = manager;
    if (manager) manager->AddRef();
    return manager ? S_OK : E_NOINTERFACE;
  }

  int rangeStart = 0;
  int rangeEnd = 100;
  int position = 0;
  int changes = 0;
  HRESULT changeResult = S_OK;
  int previewPlaceCalls = 0;
  HWND previewParent = nullptr;
  std::vector<int> refreshes;
  // Not owned: the site never releases it, so the test keeps the manager alive.
  IOleUndoManager* manager = nullptr;
};

}  // namespace overlay_test
