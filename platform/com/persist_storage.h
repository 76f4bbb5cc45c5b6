#pragma once
// IPersistStorage: an object that saves itself into, and loads itself from,
// a storage of a compound file.

#include "platform/com/storage.h"
#include "platform/com/unknown.h"

struct IPersistStorage : IUnknown {
  virtual HRESULT GetClassID(CLSID* clsid) = 0;  // IPersist
  virtual HRESULT IsDirty() = 0;
  virtual HRESULT InitNew(IStorage* storage) = 0;
  virtual HRESULT Load(IStorage* storage) = 0;
  virtual HRESULT Save(IStorage* storage, BOOL sameAsLoad) = 0;
  virtual HRESULT SaveCompleted(IStorage* storage) = 0;
  virtual HRESULT HandsOffStorage() = 0;
};
CORVALA_DECLARE_IID(IPersistStorage, MakeGuid("{0000010A-0000-0000-C000-000000000046}"));
