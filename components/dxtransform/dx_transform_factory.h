#pragma once
// The transform factory {D1FE6762-…} with its surface factory (the same
// object), and the registration of the platform's classes in this module's
// class table: the factory, the scale and blur transforms and the surface
// modifier. Modules that use the platform call RegisterDxTransformClasses
// once; afterwards CoCreateInstance creates these classes like any other.

#include "idl/dxtransform.h"

namespace dxtransform {

// The platform's classes created directly (what the class objects do).
HRESULT CreateDxTransformObject(REFCLSID clsid, REFIID riid, void** out);

}  // namespace dxtransform

// Registers the four class objects in this module's class table; later
// calls give the first call's result.
HRESULT RegisterDxTransformClasses();
