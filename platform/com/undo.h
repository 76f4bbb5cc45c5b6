#pragma once
// The undo interfaces a host program's undo manager and the undo steps it
// stores speak: IOleUndoUnit (one step, which undoes itself into the
// manager it is given) and IOleUndoManager (the undo and redo stacks).

#include "platform/com/bstr.h"
#include "platform/com/unknown.h"

struct IOleUndoManager;
struct IOleParentUndoUnit;  // grouping units; declared for the manager's slots only
struct IEnumOleUndoUnits;   // enumerators; declared for the manager's slots only

struct IOleUndoUnit : IUnknown {
  // Undoes (or redoes) the step; the unit adds the opposite step to `manager`.
  virtual HRESULT Do(IOleUndoManager* manager) = 0;
  // A new BSTR for the caller to free.
  virtual HRESULT GetDescription(BSTR* description) = 0;
  virtual HRESULT GetUnitType(CLSID* clsid, LONG* id) = 0;
  virtual HRESULT OnNextAdd() = 0;
};
constexpr IID IID_IOleUndoUnit = MakeGuid("{894AD3B0-EF97-11CE-9BC9-00AA00608E01}");
CORVALA_DECLARE_IID(IOleUndoUnit, IID_IOleUndoUnit);

struct IOleUndoManager : IUnknown {
  virtual HRESULT Open(IOleParentUndoUnit* unit) = 0;
  virtual HRESULT Close(IOleParentUndoUnit* unit, BOOL commit) = 0;
  // Stores `unit` (taking a reference) on the undo stack, or on the redo
  // stack while an undo runs.
  virtual HRESULT Add(IOleUndoUnit* unit) = 0;
  virtual HRESULT GetOpenParentState(DWORD* state) = 0;
  virtual HRESULT DiscardFrom(IOleUndoUnit* unit) = 0;
  virtual HRESULT UndoTo(IOleUndoUnit* unit) = 0;
  virtual HRESULT RedoTo(IOleUndoUnit* unit) = 0;
  virtual HRESULT EnumUndoable(IEnumOleUndoUnits** units) = 0;
  virtual HRESULT EnumRedoable(IEnumOleUndoUnits** units) = 0;
  virtual HRESULT GetLastUndoDescription(BSTR* description) = 0;
  virtual HRESULT GetLastRedoDescription(BSTR* description) = 0;
  virtual HRESULT Enable(BOOL enable) = 0;
};
constexpr IID IID_IOleUndoManager = MakeGuid("{D001F200-EF97-11CE-9BC9-00AA00608E01}");
CORVALA_DECLARE_IID(IOleUndoManager, IID_IOleUndoManager);
