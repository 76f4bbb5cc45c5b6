#pragma once
// The overlay effect server "orlenth": class, interface and library ids,
// the private interfaces a host calls on an effect and the timeline site
// a host hands to it. Slot order after IUnknown is part of the contract.
//
// Calling order of a host: create an effect by class id -> SetTimelineSite
// -> per frame SetCurrentTime, then the transform's Execute -> pages while
// editing -> Save into the project's storage.

#include "platform/com/guid.h"
#include "platform/com/undo.h"
#include "platform/com/unknown.h"
#include "platform/win/types.h"

constexpr GUID LIBID_ORLENTHLib = MakeGuid("{93E1E35D-2048-48CB-B793-623444B211C4}");

constexpr CLSID CLSID_SubPicture = MakeGuid("{43BE92DE-1CB4-4A40-BC87-26F68A4FAD13}");
constexpr CLSID CLSID_WyvFilterBlur = MakeGuid("{7F7D1CE6-C2EB-4122-9BE9-3B4CEBE37C59}");
constexpr CLSID CLSID_WyvFilterBrightness = MakeGuid("{A567EFF6-EE1C-4740-BCA8-D754551BE6E2}");
constexpr CLSID CLSID_WyvFilterMonochrome = MakeGuid("{B2E29E7E-AF31-475A-9E0E-795EC9F9F3CF}");
constexpr CLSID CLSID_WyvFilterScale = MakeGuid("{44A4ECDE-8957-473D-B617-1207582E9B98}");
constexpr CLSID CLSID_ColorPlate = MakeGuid("{E006AC7B-04E9-4825-8D7E-4BC4E82BC65D}");
constexpr CLSID CLSID_TextPlate = MakeGuid("{DF0CC94C-9CCC-47BE-97C7-659BAC63BFC8}");
constexpr CLSID CLSID_ColorKey = MakeGuid("{B0710FC9-1B0D-44D6-A73E-751E7B9F71D7}");

// A short or unreadable effect or key frame stream.
constexpr HRESULT ORLENTH_E_STREAM_SHORT = static_cast<HRESULT>(0x80041F4Cu);

// The host's timeline site, handed to SetTimelineSite. The effects call
// slots 3, 7, 9, 10, 11, 13 and 14; the others are the host's own.
struct IEffectTimelineSite : IUnknown {
  virtual HRESULT GetPreviewPlace(HWND* parent, RECT* rect) = 0;  // slot 3
  virtual HRESULT HostSlot4() = 0;
  virtual HRESULT HostSlot5() = 0;
  virtual HRESULT HostSlot6() = 0;
  virtual HRESULT PropertiesChanged() = 0;  // slot 7
  virtual HRESULT HostSlot8() = 0;
  virtual HRESULT GetRangeStart(int* start) = 0;  // slot 9
  virtual HRESULT GetRangeEnd(int* end) = 0;      // slot 10
  virtual HRESULT GetPosition(int* position) = 0;  // slot 11
  virtual HRESULT HostSlot12() = 0;
  virtual HRESULT RequestRefresh(int position) = 0;  // slot 13; -1 the whole range
  virtual HRESULT GetUndoManager(IOleUndoManager** manager) = 0;  // slot 14
};

struct IEffectTimeline : IUnknown {
  virtual HRESULT SetTimelineSite(IEffectTimelineSite* site) = 0;
  virtual HRESULT OnTimelineChanged(int a, int b, int c, int fieldMode) = 0;
  virtual HRESULT SetFrameInfo(int x, int y) = 0;
  virtual HRESULT SetCurrentTime(int t) = 0;
  virtual HRESULT CreateDefaultKeys(int width, int height) = 0;
  virtual HRESULT GetTimelineCaps(DWORD* flags) = 0;
  virtual HRESULT SetDefaultKeyMode(int mode) = 0;
};
constexpr IID IID_IEffectTimeline = MakeGuid("{FAA271E7-06D7-11D3-B649-00A0CC27659B}");
CORVALA_DECLARE_IID(IEffectTimeline, IID_IEffectTimeline);

// Key records handed out are opaque handles for the host.
struct IEffectKeyFrames : IUnknown {
  virtual HRESULT GetKeyCount(int* count) = 0;
  virtual HRESULT GetFirstKey(void** record, int* time) = 0;
  virtual HRESULT GetNextKey(void** record, int* time) = 0;
  virtual HRESULT BeginMoveKey(void* record) = 0;
  virtual HRESULT MoveKey(void* record, int time) = 0;
  virtual HRESULT EndMoveKey(void* record) = 0;
  virtual HRESULT AddKey(int time) = 0;
  virtual HRESULT DeleteKey(void* record) = 0;
  virtual HRESULT SetUndoMode(int mode) = 0;
  virtual HRESULT CommitUndo() = 0;
};
constexpr IID IID_IEffectKeyFrames = MakeGuid("{FAA271EB-06D7-11D3-B649-00A0CC27659B}");
CORVALA_DECLARE_IID(IEffectKeyFrames, IID_IEffectKeyFrames);
