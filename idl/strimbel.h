#pragma once
// The transport-to-program-stream filter: its class id, name and the
// interface a host chooses the kept packet identifiers through.

#include "platform/com/guid.h"
#include "platform/com/unknown.h"
#include "platform/win/types.h"

constexpr CLSID CLSID_StrimbelTsToPs = MakeGuid("{82D03B28-1B7E-4806-B5A6-E6677C5D2CC4}");
constexpr char kStrimbelFilterName[] = "Brannock Transport to Program Stream";
constexpr DWORD kStrimbelMerit = 0x200000;

// The BDA MPEG-2 transport subtype the input pin registers beside
// MEDIASUBTYPE_MPEG2_TRANSPORT.
constexpr GUID KSDATAFORMAT_SUBTYPE_BDA_MPEG2_TRANSPORT = MakeGuid("{F4AEB342-0329-4FDD-A8FD-4AFF4926C978}");

// Slots 3 and 4 in this order.
struct ITsPidControl : IUnknown {
  virtual HRESULT GetParam(DWORD id, void* answer) = 0;
  virtual HRESULT SetParam(DWORD id, LONG_PTR value) = 0;
};
constexpr IID IID_ITsPidControl = MakeGuid("{67CAA206-4C52-4DD8-A43A-B914363AE561}");
CORVALA_DECLARE_IID(ITsPidControl, IID_ITsPidControl);

// Parameter ids of GetParam / SetParam.
enum TsPidParam : DWORD {
  TSPID_ADD = 0,       // Set: add the PID given as value
  TSPID_LIST = 1,      // Get: task-allocator block of 16-bit PIDs; Set: value points to two PIDs
  TSPID_COUNT = 2,     // Get: 32-bit count
  TSPID_CLEAR = 3,     // Set: clear all PIDs (E_FAIL when none)
  TSPID_DISCARD = 4,   // Get/Set: drop every input sample while set
};
