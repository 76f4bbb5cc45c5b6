#pragma once
// The SANE library, loaded at run time so that the program runs where it
// is not installed: its entry points, or nothing.

#include <string>

#include <sane/sane.h>

struct SaneLibrary {
  SANE_Status (*init)(SANE_Int* version, SANE_Auth_Callback authorize) = nullptr;
  void (*exit)() = nullptr;
  SANE_Status (*getDevices)(const SANE_Device*** list, SANE_Bool localOnly) = nullptr;
  SANE_Status (*open)(SANE_String_Const name, SANE_Handle* handle) = nullptr;
  void (*close)(SANE_Handle handle) = nullptr;
  const SANE_Option_Descriptor* (*getOptionDescriptor)(SANE_Handle handle, SANE_Int option) = nullptr;
  SANE_Status (*controlOption)(SANE_Handle handle, SANE_Int option, SANE_Action action, void* value,
                               SANE_Int* info) = nullptr;
  SANE_Status (*getParameters)(SANE_Handle handle, SANE_Parameters* params) = nullptr;
  SANE_Status (*start)(SANE_Handle handle) = nullptr;
  SANE_Status (*read)(SANE_Handle handle, SANE_Byte* data, SANE_Int maxLength, SANE_Int* length) = nullptr;
  void (*cancel)(SANE_Handle handle) = nullptr;
};

// The entry points of the library of that file name, loading it on first
// use (it stays loaded for the process); null when the library (or one of
// its entry points) is missing. A failed load is tried again at the next
// call.
const SaneLibrary* LoadSaneLibrary(const std::string& fileName);
