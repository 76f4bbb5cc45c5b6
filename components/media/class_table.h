#pragma once
// The activation library of the media players: every object the players
// make by class id (the audio graph, its splitter, the video framework) is
// created through MediaCoCreateInstance, which takes CoCreateInstance's five
// arguments. It looks the class up in the media class table first and
// falls back to the component runtime (CobindCoCreateInstance) for classes
// the table does not hold.
//
// Below every registration lie the stand-in classes of components/media
// (the list in class_table.cpp); tests put failing or fake classes on top
// of a class id for their own time (CScopedMediaClass) and take them off
// again, uncovering what was there before. The newest registration of a
// class id wins.
//
// All functions are thread-safe; a creator runs without the table's lock,
// so it may create other classes.

#include <functional>

#include "platform/com/com_runtime.h"
#include "platform/com/guid.h"
#include "platform/com/unknown.h"
#include "platform/win/types.h"

// Makes an object of a class and queries it for `riid` into *out (null on
// failure); the result of the creation.
using MediaClassCreator = std::function<HRESULT(REFIID riid, void** out)>;

// Creates an object of a class: the table's newest entry for `clsid`, else
// the component runtime. `outer` is refused (CLASS_E_NOAGGREGATION) by the
// table's classes; E_POINTER for a null `out`.
HRESULT MediaCoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD clsctx, REFIID riid, void** out);

// Puts a class on the table; the cookie for RevokeMediaClass (never 0).
DWORD RegisterMediaClass(REFCLSID clsid, MediaClassCreator creator);
// Takes one registration off; false for an unknown cookie.
bool RevokeMediaClass(DWORD cookie);

// A registration for the life of the object.
class CScopedMediaClass {
 public:
  CScopedMediaClass(REFCLSID clsid, MediaClassCreator creator);
  ~CScopedMediaClass();
  CScopedMediaClass(const CScopedMediaClass&) = delete;
  CScopedMediaClass& operator=(const CScopedMediaClass&) = delete;

 private:
  DWORD m_cookie;
};

// A creator that always fails with `result` (a class whose server is
// broken or missing).
MediaClassCreator FailingMediaClass(HRESULT result);
