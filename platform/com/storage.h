#pragma once
// Structured storage: a compound file of nested storages and streams
// (OLE2 compound document format, read and written through libgsf).
// The whole file is held in memory while open; a storage opened for
// writing writes the file back when its root is released. Names are
// UTF-8 here and UTF-16 in the file.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/stream.h"
#include "platform/com/unknown.h"

constexpr DWORD STGM_READ = 0x0;
constexpr DWORD STGM_WRITE = 0x1;
constexpr DWORD STGM_READWRITE = 0x2;
constexpr DWORD STGM_SHARE_EXCLUSIVE = 0x10;
constexpr DWORD STGM_CREATE = 0x1000;

constexpr HRESULT STG_E_FILENOTFOUND = static_cast<HRESULT>(0x80030002u);
constexpr HRESULT STG_E_ACCESSDENIED = static_cast<HRESULT>(0x80030005u);
constexpr HRESULT STG_E_SHAREVIOLATION = static_cast<HRESULT>(0x80030020u);
constexpr HRESULT STG_E_FILEALREADYEXISTS = static_cast<HRESULT>(0x80030050u);
constexpr HRESULT STG_E_INVALIDHEADER = static_cast<HRESULT>(0x800300FBu);
constexpr HRESULT STG_E_WRITEFAULT = static_cast<HRESULT>(0x8003001Du);

// What EnumElements lists and Stat tells of a storage.
struct StorageElement {
  std::string name;
  bool isStorage = false;
  std::uint64_t size = 0;  // streams only
};

struct IStorage : IUnknown {
  virtual HRESULT CreateStream(const std::string& name, DWORD mode, IStream** stream) = 0;
  virtual HRESULT OpenStream(const std::string& name, DWORD mode, IStream** stream) = 0;
  virtual HRESULT CreateStorage(const std::string& name, DWORD mode, IStorage** storage) = 0;
  virtual HRESULT OpenStorage(const std::string& name, DWORD mode, IStorage** storage) = 0;
  // The elements directly inside, storages and streams, sorted by name.
  virtual HRESULT EnumElements(std::vector<StorageElement>* elements) = 0;
  virtual HRESULT DestroyElement(const std::string& name) = 0;
  virtual HRESULT SetClass(const GUID& clsid) = 0;
  virtual HRESULT GetClass(GUID* clsid) = 0;
};
CORVALA_DECLARE_IID(IStorage, MakeGuid("{0000000B-0000-0000-C000-000000000046}"));

// Creates a compound file (mode STGM_CREATE | STGM_READWRITE |
// STGM_SHARE_EXCLUSIVE replaces an existing one).
HRESULT StgCreateDocfile(const std::string& path, DWORD mode, IStorage** storage);
// Opens a compound file; STGM_READ refuses writes with STG_E_ACCESSDENIED;
// a share-exclusive open holds a lock, a second such open of the same file
// gets STG_E_SHAREVIOLATION.
HRESULT StgOpenStorage(const std::string& path, DWORD mode, IStorage** storage);
// A read-only storage over the bytes of a compound file in memory.
HRESULT StgOpenStorageOnMemory(const std::uint8_t* data, std::size_t size, IStorage** storage);
