#pragma once
// The scaffolding every server effect class stands on: the transform
// effect joined with the class's dual property interface as one object
// (one count, no type information), the IDXEffect timing for interfaces
// derived from it, and the filter profiles of the effects that keep them.

#include <functional>
#include <memory>
#include <utility>

#include "libs/overlay/contract/filter_profile_store.h"
#include "libs/overlay/contract/overlay_paths.h"
#include "libs/overlay/contract/transform_effect.h"
#include "libs/overlay/pages/number_field_page.h"
#include "libs/overlay/server/effect_class_support.h"

namespace overlay {

// The transform effect and its property interface `Interface`.
template <class Interface>
class CEffectClass : public CTransformEffect, public Interface {
 public:
  using PropertyInterface = Interface;
  using CTransformEffect::CTransformEffect;

  HRESULT QueryInterface(REFIID riid, void** object) override { return CTransformEffect::QueryInterface(riid, object); }
  ULONG AddRef() override { return CTransformEffect::AddRef(); }
  ULONG Release() override { return CTransformEffect::Release(); }

  HRESULT GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return TYPE_E_ELEMENTNOTFOUND; }
};

// An effect class whose interface derives from IDXEffect: the timing's
// accessors.
template <class Interface>
class CTimedEffectClass : public CEffectClass<Interface> {
 public:
  using CEffectClass<Interface>::CEffectClass;

  HRESULT get_Capabilities(LONG* v) override { return this->timing_.get_Capabilities(v); }
  HRESULT get_Progress(float* v) override { return this->timing_.get_Progress(v); }
  HRESULT put_Progress(float v) override { return this->timing_.put_Progress(v); }
  HRESULT get_StepResolution(float* v) override { return this->timing_.get_StepResolution(v); }
  HRESULT get_Duration(float* v) override { return this->timing_.get_Duration(v); }
  HRESULT put_Duration(float v) override { return this->timing_.put_Duration(v); }
};

// An effect class with filter profiles of its class in the server's
// profile file, loaded and saved through the effect's own IPersistStorage.
template <class Base>
class CProfiledEffect : public Base, public CFilterProfileStore {
 public:
  template <class... Args>
  explicit CProfiledEffect(const CLSID& clsid, Args&&... args) : Base(clsid, std::forward<Args>(args)...) {
    SetProfileClass(clsid);
    SetProfileFile(ProfileFilePath());
  }

  // The store's interface is the effect's: one object, one count.
  HRESULT QueryInterface(REFIID riid, void** object) override { return CTransformEffect::QueryInterface(riid, object); }
  ULONG AddRef() override { return CTransformEffect::AddRef(); }
  ULONG Release() override { return CTransformEffect::Release(); }

 protected:
  IPersistStorage* ProfilePersist() override { return static_cast<IPersistStorage*>(this); }
  // The page `make` gives, its "Profile..." on the effect's profiles, made
  // as this module makes pages (MakeModulePage).
  std::unique_ptr<CEffectPageWindow> MakeProfiledPage(std::function<std::unique_ptr<CNumberFieldPage>()> make,
                                                      const RECT& rect, UINT id) {
    return MakeModulePage(
        [this, make = std::move(make)] {
          std::unique_ptr<CNumberFieldPage> page = make();
          page->SetProfiles(static_cast<IEffectProfiles*>(this));
          return std::unique_ptr<CWindow>(std::move(page));
        },
        rect, id);
  }
};

}  // namespace overlay
