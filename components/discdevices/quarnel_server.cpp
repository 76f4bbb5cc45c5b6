// quarnel.so: the class objects of DeviceControl, DeviceWriter,
// DataCDWriter, DeviceReader and ImageControl and their registration (class, ProgID,
// threading model "Both").

#include "components/discdevices/device_control.h"
#include "components/discdevices/device_reader.h"
#include "components/discdevices/device_writer.h"
#include "components/discdevices/image_control.h"
#include "idl/disc_devices.h"
#include "platform/com/server.h"
#include "platform/registry/registry.h"

// Three classes use the plain class factory. DeviceWriter and DataCDWriter are both made by
// CDeviceWriter, so each picks its own maker function instead.
STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
  if (clsid == CLSID_DeviceControl) return CComClassFactory<CDeviceControl>::Create(riid, out);
  if (clsid == CLSID_DeviceReader) return CComClassFactory<CDeviceReader>::Create(riid, out);
  if (clsid == CLSID_ImageControl) return CComClassFactory<CImageControl>::Create(riid, out);
  ComObjectMaker make = nullptr;
  if (clsid == CLSID_DeviceWriter) make = &CDeviceWriter::CreateDeviceWriter;
  if (clsid == CLSID_DataCDWriter) make = &CDeviceWriter::CreateDataCdWriter;
  if (make) return CComMakerClassFactory::Create(riid, out, make);
  // Clears the result, so a caller that ignores the error finds no stale pointer.
  if (out) *out = nullptr;
  return CLASS_E_CLASSNOTAVAILABLE;
}

namespace {

struct QuarnelClass {
  const CLSID* clsid;
  const char* name;
  const char* progId;
};
// Registration and removal both walk this table, but DllGetClassObject doesn't: a new class needs
// an entry here and a branch there.
const QuarnelClass kClasses[] = {
    {&CLSID_DeviceControl, "DeviceControl Class", kDeviceControlProgId},
    {&CLSID_DeviceWriter, "DeviceWriter Class", kDeviceWriterProgId},
    {&CLSID_DataCDWriter, "DataCDWriter Class", kDataCDWriterProgId},
    {&CLSID_DeviceReader, "DeviceReader Class", kDeviceReaderProgId},
    {&CLSID_ImageControl, "ImageControl Class", kImageControlProgId},
};

}  // namespace

STDAPI DllCanUnloadNow() { return ModuleCanUnloadNow(); }

// Stops at the first failure and leaves the entries already written.
STDAPI DllRegisterServer() {
  using corvala::registry::WriteString;
  for (const QuarnelClass& entry : kClasses) {
    const HRESULT hr = RegisterInprocServer(*entry.clsid, ThisModulePath(), "Both", entry.name);
    if (FAILED(hr)) return hr;
    const std::string clsid = FormatGuid(*entry.clsid);
    // Links both ways, so the ProgID can be found from the class id and the class id from the
    // ProgID.
    if (WriteString(HKEY_CLASSES_ROOT, ("CLSID\\" + clsid + "\\ProgID").c_str(), "", entry.progId) != 0 ||
        WriteString(HKEY_CLASSES_ROOT, (std::string(entry.progId) + "\\CLSID").c_str(), "", clsid) != 0) {
      return REGDB_E_WRITEREGDB;
    }
  }
  return S_OK;
}

// Unlike registration it goes on after a failure, so one bad entry doesn't keep the others
// registered. The last failing result is returned, and that of RegDeleteTree isn't looked at.
STDAPI DllUnregisterServer() {
  HRESULT result = S_OK;
  for (const QuarnelClass& entry : kClasses) {
    RegDeleteTree(HKEY_CLASSES_ROOT, entry.progId);
    const HRESULT hr = UnregisterInprocServer(*entry.clsid);
    if (FAILED(hr)) result = hr;
  }
  return result;
}
