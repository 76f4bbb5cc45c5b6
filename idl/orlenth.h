#pragma once
// The overlay effect server "orlenth": class, interface and library ids,
// the private interfaces a host calls on an effect and the timeline site
// a host hands to it. Slot order after IUnknown is part of the contract.
//
// Calling order of a host: create an effect by class id -> SetTimelineSite
// -> per frame SetCurrentTime, then the transform's Execute -> pages while
// editing -> Save into the project's storage.

#include <cstddef>
#include <cstdint>

#include "idl/dxtransform.h"
#include "platform/com/bstr.h"
#include "platform/com/guid.h"
#include "platform/com/undo.h"
#include "platform/com/unknown.h"
#include "platform/ui/gdi/default_gui_font.h"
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

// What HitTestTool fills for the host's tool tip over a page control.
struct TOOLINFO {
  UINT cbSize = sizeof(TOOLINFO);
  UINT uFlags = 0;
  HWND hwnd = nullptr;  // the owner: the page's parent window
  UINT_PTR uId = 0;     // with TTF_IDISHWND: the control's window handle
  RECT rect{};
  HINSTANCE hinst = nullptr;
  char* lpszText = nullptr;
  LPARAM lParam = 0;
};
constexpr UINT TTF_IDISHWND = 0x0001;
constexpr UINT TTF_CENTERTIP = 0x0002;
// Set with TTF_CENTERTIP for controls that are not buttons.
constexpr UINT TTF_NOT_BUTTON = 0x80000000u;
// The host asks the control's owner for the text each time it shows.
inline char* const LPSTR_TEXTCALLBACK = reinterpret_cast<char*>(static_cast<std::intptr_t>(-1));

// The planar picture a host surface describes (slot 17 of IEffectSurface):
// sizeX x sizeY luma bytes at `luma`, followed by the two chroma planes of
// a quarter of that size each. Byte offsets are the contract's: the sizes
// at 4 and 8, the plane pointer at 20 (4-byte packing, as the host lays it).
#pragma pack(push, 4)
struct EffectPlanarDescriptor {
  std::int32_t header = 0;
  std::int32_t sizeX = 0;
  std::int32_t sizeY = 0;
  std::int32_t reserved12 = 0;
  std::int32_t reserved16 = 0;
  std::uint8_t* luma = nullptr;
};
#pragma pack(pop)
static_assert(offsetof(EffectPlanarDescriptor, sizeX) == 4);
static_assert(offsetof(EffectPlanarDescriptor, sizeY) == 8);
static_assert(offsetof(EffectPlanarDescriptor, luma) == 20);

struct BITMAPINFO;

// What a host's surfaces may offer besides IDXSurface: its own pictures
// and operations, used by the effects' fast paths and the position
// preview. Slots after IUnknown are the contract's; the effects call
// 13, 17, 20, 22, 28, 30 and 31, the others are the host's own.
struct IEffectSurface : IUnknown {
  virtual HRESULT HostSlot3() = 0;
  virtual HRESULT HostSlot4() = 0;
  virtual HRESULT HostSlot5() = 0;
  virtual HRESULT HostSlot6() = 0;
  virtual HRESULT HostSlot7() = 0;
  virtual HRESULT HostSlot8() = 0;
  virtual HRESULT HostSlot9() = 0;
  virtual HRESULT HostSlot10() = 0;
  virtual HRESULT HostSlot11() = 0;
  virtual HRESULT HostSlot12() = 0;
  // Slot 13: the surface as a packed DIB; both stay the surface's.
  virtual HRESULT GetDib(const BITMAPINFO** info, const void** bits) = 0;
  virtual HRESULT HostSlot14() = 0;
  virtual HRESULT HostSlot15() = 0;
  virtual HRESULT HostSlot16() = 0;
  // Slot 17: the planar picture's descriptor; stays the surface's.
  virtual HRESULT GetPlanarPicture(EffectPlanarDescriptor** descriptor) = 0;
  virtual HRESULT HostSlot18() = 0;
  virtual HRESULT HostSlot19() = 0;
  // Slot 20: warps `input`'s `source` rectangle onto the quadrilateral of
  // four (x, y) points.
  virtual HRESULT WarpFrom(IEffectSurface* input, const RECT* source, const double* corners) = 0;
  virtual HRESULT HostSlot21() = 0;
  // Slot 22: begins a warp.
  virtual HRESULT BeginWarp() = 0;
  virtual HRESULT HostSlot23() = 0;
  virtual HRESULT HostSlot24() = 0;
  virtual HRESULT HostSlot25() = 0;
  virtual HRESULT HostSlot26() = 0;
  virtual HRESULT HostSlot27() = 0;
  // Slot 28: the effect has written the planes.
  virtual HRESULT Commit() = 0;
  virtual HRESULT HostSlot29() = 0;
  // Slot 30: blurs `input` into this surface with a radius in pixels.
  virtual HRESULT BlurFrom(IEffectSurface* input, int radius) = 0;
  // Slot 31: 0 when the fast paths may be used.
  virtual HRESULT FastPathAvailable() = 0;
};
constexpr IID IID_IEffectSurface = MakeGuid("{B2DFE15A-AC1B-481A-81DB-4F52B0D42E7C}");
CORVALA_DECLARE_IID(IEffectSurface, IID_IEffectSurface);

// The effect's property page inside a window of the host.
struct IEffectPage : IUnknown {
  // Calls the site's slot 3 first; E_FAIL when the page cannot be made.
  virtual HRESULT CreatePage(HWND parent) = 0;
  virtual HRESULT DestroyPage() = 0;
  virtual HRESULT GetPageSize(int* cx, int* cy) = 0;  // 0, 0 without a page
  virtual HRESULT GetScrollOffset(int* x) = 0;
  // While the page exists: stored, the page moved to (-x, 0).
  virtual HRESULT SetScrollOffset(int x) = 0;
  // *controlId: the control under the screen point, or -1 (none, id 0 or
  // 0xFFFF); `info` (may be null) filled for a tool tip when found.
  virtual HRESULT HitTestTool(POINT* screenPoint, TOOLINFO* info, int* controlId) = 0;
  // A copy for the caller to free (SysFreeString).
  virtual HRESULT GetHelpFile(BSTR* path) = 0;
  virtual HRESULT GetResourceInstance(HINSTANCE* instance) = 0;
  virtual HRESULT MovePreview(RECT* rect) = 0;
  // Enables the controls as the key frames allow at the site's position; 1.
  // The effects with a position preview show `surface`, an IDXSurface*
  // (pointer-sized: an int cannot carry a pointer on a 64-bit host).
  virtual HRESULT RefreshPage(ULONG_PTR surface) = 0;
  // Like SetScrollOffset, moving to (-x, -y); only x is stored.
  virtual HRESULT SetScrollOffset2(int x, int y) = 0;
};
constexpr IID IID_IEffectPage = MakeGuid("{FAA271E9-06D7-11D3-B649-00A0CC27659B}");
CORVALA_DECLARE_IID(IEffectPage, IID_IEffectPage);

// The property interfaces of the one-value effects: dual, after IDXEffect's
// six members. DISPIDs: the value 1, PropertiesUpdated 2.
struct IWyvFilterBlur : IDXEffect {
  virtual HRESULT get_Blur(LONG* value) = 0;
  virtual HRESULT put_Blur(LONG value) = 0;  // 0 to 100
  virtual HRESULT PropertiesUpdated() = 0;
};
constexpr IID IID_IWyvFilterBlur = MakeGuid("{4C52C5E2-F395-4F88-B21A-8853376C18CC}");
CORVALA_DECLARE_IID(IWyvFilterBlur, IID_IWyvFilterBlur);

struct IWyvFilterBrightness : IDXEffect {
  virtual HRESULT get_BR(LONG* value) = 0;
  virtual HRESULT put_BR(LONG value) = 0;  // 0 to 100
  virtual HRESULT PropertiesUpdated() = 0;
};
constexpr IID IID_IWyvFilterBrightness = MakeGuid("{D6FE5B1E-6F99-4542-80C4-3C6EE56C5DFC}");
CORVALA_DECLARE_IID(IWyvFilterBrightness, IID_IWyvFilterBrightness);

// No members of its own.
struct IWyvFilterMonochrome : IDXEffect {};
constexpr IID IID_IWyvFilterMonochrome = MakeGuid("{7BA4A915-6C97-4F4E-B1EA-EF761E818486}");
CORVALA_DECLARE_IID(IWyvFilterMonochrome, IID_IWyvFilterMonochrome);

// The colour key's property interface after IDXEffect's members. DISPIDs:
// BR 1, PropertiesUpdated 2, Erode 3, Shape 4, Blur 5, Dilate 6, Default 7,
// Color 8.
struct IColorKey : IDXEffect {
  virtual HRESULT get_BR(LONG* value) = 0;
  virtual HRESULT put_BR(LONG value) = 0;  // 0 to 100
  virtual HRESULT PropertiesUpdated() = 0;
  virtual HRESULT get_Erode(LONG* value) = 0;
  virtual HRESULT put_Erode(LONG value) = 0;
  virtual HRESULT get_Shape(LONG* value) = 0;
  virtual HRESULT put_Shape(LONG value) = 0;
  virtual HRESULT get_Blur(LONG* value) = 0;
  virtual HRESULT put_Blur(LONG value) = 0;
  virtual HRESULT get_Dilate(LONG* value) = 0;
  virtual HRESULT put_Dilate(LONG value) = 0;
  virtual HRESULT get_Default(LONG* value) = 0;
  virtual HRESULT put_Default(LONG value) = 0;
  virtual HRESULT get_Color(LONG* value) = 0;  // OLE_COLOR
  virtual HRESULT put_Color(LONG value) = 0;
};
constexpr IID IID_IColorKey = MakeGuid("{FB60B400-E53C-4720-9AFE-6CF0C47A6B56}");
CORVALA_DECLARE_IID(IColorKey, IID_IColorKey);

// The colour plate's property interface after IDispatch's members.
// DISPIDs: PropertiesUpdated 1, then in this order 2 to 13.
struct IColorPlate : IDispatch {
  // nID 15104: a change on the page, 15105: a change in the position
  // preview (both go into the key at the position); others only notify.
  virtual HRESULT PropertiesUpdated(UINT nID) = 0;
  virtual HRESULT get_Color_1(LONG* value) = 0;  // OLE_COLOR
  virtual HRESULT put_Color_1(LONG value) = 0;
  virtual HRESULT get_Color_2(LONG* value) = 0;
  virtual HRESULT put_Color_2(LONG value) = 0;
  virtual HRESULT get_Gradient_Direction(LONG* value) = 0;
  virtual HRESULT put_Gradient_Direction(LONG value) = 0;  // a change is an undo step
  virtual HRESULT get_Pos_X(LONG* value) = 0;
  virtual HRESULT put_Pos_X(LONG value) = 0;
  virtual HRESULT get_Pos_Y(LONG* value) = 0;
  virtual HRESULT put_Pos_Y(LONG value) = 0;
  virtual HRESULT get_Width(LONG* value) = 0;
  virtual HRESULT put_Width(LONG value) = 0;  // keeps the centre, even
  virtual HRESULT get_Height(LONG* value) = 0;
  virtual HRESULT put_Height(LONG value) = 0;
  virtual HRESULT get_Alpha1(LONG* value) = 0;
  virtual HRESULT put_Alpha1(LONG value) = 0;
  virtual HRESULT get_Alpha2(LONG* value) = 0;
  virtual HRESULT put_Alpha2(LONG value) = 0;
  virtual HRESULT get_Enable_Pos_Change(LONG* value) = 0;
  virtual HRESULT put_Enable_Pos_Change(LONG value) = 0;
  virtual HRESULT get_Center(LONG* value) = 0;
  virtual HRESULT put_Center(LONG value) = 0;
  virtual HRESULT get_CenterY(LONG* value) = 0;
  virtual HRESULT put_CenterY(LONG value) = 0;
};
constexpr IID IID_IColorPlate = MakeGuid("{96A26008-B004-4C8E-8A70-E00CBFD08164}");
CORVALA_DECLARE_IID(IColorPlate, IID_IColorPlate);

// The scale effect's property interface after IDXEffect's members.
// DISPIDs 1-9 in this order, PropertiesUpdated 10.
struct IWyvFilterScale : IDXEffect {
  virtual HRESULT get_ScaleW(LONG* value) = 0;
  virtual HRESULT put_ScaleW(LONG value) = 0;  // 0 to 10000 percent
  virtual HRESULT get_ScaleH(LONG* value) = 0;
  virtual HRESULT put_ScaleH(LONG value) = 0;  // 0 to 10000 percent
  virtual HRESULT get_MoveX(LONG* value) = 0;
  virtual HRESULT put_MoveX(LONG value) = 0;
  virtual HRESULT get_MoveY(LONG* value) = 0;
  virtual HRESULT put_MoveY(LONG value) = 0;
  virtual HRESULT get_FlipRot(LONG* value) = 0;
  virtual HRESULT put_FlipRot(LONG value) = 0;  // 0-4 flips and quarter turns, else RotAngle
  virtual HRESULT get_RotAngle(LONG* value) = 0;
  virtual HRESULT put_RotAngle(LONG value) = 0;
  virtual HRESULT get_Skew(LONG* value) = 0;
  virtual HRESULT put_Skew(LONG value) = 0;
  virtual HRESULT get_PerspH(LONG* value) = 0;
  virtual HRESULT put_PerspH(LONG value) = 0;
  virtual HRESULT get_PerspV(LONG* value) = 0;
  virtual HRESULT put_PerspV(LONG value) = 0;
  virtual HRESULT PropertiesUpdated() = 0;
};
constexpr IID IID_IWyvFilterScale = MakeGuid("{4F28E89E-E6DE-49BD-B009-EAB5D8E01298}");
CORVALA_DECLARE_IID(IWyvFilterScale, IID_IWyvFilterScale);

// The sub-picture's property interface after IDXEffect's members.
// DISPIDs: Pos_X 1, Pos_Y 2, PropertiesUpdated 4, Width 5, Height 6,
// Border 7, Alpha 8, Color 9, Soft 10, Shape 11, Center 12, CenterY 13.
struct ISubPicture : IDXEffect {
  virtual HRESULT get_Pos_X(LONG* value) = 0;
  virtual HRESULT put_Pos_X(LONG value) = 0;
  virtual HRESULT get_Pos_Y(LONG* value) = 0;
  virtual HRESULT put_Pos_Y(LONG value) = 0;
  // nID 15104: a change on the page, 15105: in the position preview.
  virtual HRESULT PropertiesUpdated(UINT nID) = 0;
  virtual HRESULT get_Width(LONG* value) = 0;
  virtual HRESULT put_Width(LONG value) = 0;  // keeps the centre, even
  virtual HRESULT get_Height(LONG* value) = 0;
  virtual HRESULT put_Height(LONG value) = 0;
  virtual HRESULT get_Border(LONG* value) = 0;
  virtual HRESULT put_Border(LONG value) = 0;
  virtual HRESULT get_Alpha(LONG* value) = 0;
  virtual HRESULT put_Alpha(LONG value) = 0;
  virtual HRESULT get_Color(LONG* value) = 0;  // OLE_COLOR
  virtual HRESULT put_Color(LONG value) = 0;
  virtual HRESULT get_Soft(LONG* value) = 0;
  virtual HRESULT put_Soft(LONG value) = 0;
  virtual HRESULT get_Shape(LONG* value) = 0;
  virtual HRESULT put_Shape(LONG value) = 0;  // 0 rectangle, 1 round, 2 ellipse, 3 diamond
  virtual HRESULT get_Center(LONG* value) = 0;
  virtual HRESULT put_Center(LONG value) = 0;
  virtual HRESULT get_CenterY(LONG* value) = 0;
  virtual HRESULT put_CenterY(LONG value) = 0;
};
constexpr IID IID_ISubPicture = MakeGuid("{3742F754-B1F7-4DE8-93C6-0C47CCF4C02A}");
CORVALA_DECLARE_IID(ISubPicture, IID_ISubPicture);

// The title's property interface after IDispatch's members. DISPIDs:
// PropertiesUpdated 1, then in this order 2 to 21. `TextInput` is a BSTR
// both ways (UTF-16 here, UTF-8 inside; get hands out a new string the
// caller frees). `TextFont` is a 60-byte LOGFONTA and does not travel
// through IDispatch (DISP_E_BADVARTYPE).
struct ITextPlate : IDispatch {
  // nID 15104: a change on the page, 15105: a change in the position
  // preview; either way the block goes into the key at the position.
  virtual HRESULT PropertiesUpdated(UINT nID) = 0;
  virtual HRESULT get_Color_1(LONG* value) = 0;  // OLE_COLOR
  virtual HRESULT put_Color_1(LONG value) = 0;
  virtual HRESULT get_Color_2(LONG* value) = 0;
  virtual HRESULT put_Color_2(LONG value) = 0;
  virtual HRESULT get_Gradient_Direction(LONG* value) = 0;
  virtual HRESULT put_Gradient_Direction(LONG value) = 0;
  virtual HRESULT get_Pos_X(LONG* value) = 0;
  virtual HRESULT put_Pos_X(LONG value) = 0;
  virtual HRESULT get_Pos_Y(LONG* value) = 0;
  virtual HRESULT put_Pos_Y(LONG value) = 0;
  virtual HRESULT get_Offset_X(LONG* value) = 0;
  virtual HRESULT put_Offset_X(LONG value) = 0;
  virtual HRESULT get_Offset_Y(LONG* value) = 0;
  virtual HRESULT put_Offset_Y(LONG value) = 0;
  virtual HRESULT get_Alpha1(LONG* value) = 0;
  virtual HRESULT put_Alpha1(LONG value) = 0;
  virtual HRESULT get_Alpha2(LONG* value) = 0;
  virtual HRESULT put_Alpha2(LONG value) = 0;
  virtual HRESULT get_Enable_Pos_Change(LONG* value) = 0;
  virtual HRESULT put_Enable_Pos_Change(LONG value) = 0;
  virtual HRESULT get_TextFont(LOGFONTA* font) = 0;
  virtual HRESULT put_TextFont(LOGFONTA font) = 0;
  virtual HRESULT get_TextInput(BSTR* text) = 0;
  virtual HRESULT put_TextInput(BSTR text) = 0;
  virtual HRESULT get_Enable_Shadow(LONG* value) = 0;
  virtual HRESULT put_Enable_Shadow(LONG value) = 0;
  virtual HRESULT get_Width(LONG* value) = 0;
  virtual HRESULT put_Width(LONG value) = 0;  // rounded down to even
  virtual HRESULT get_Height(LONG* value) = 0;
  virtual HRESULT put_Height(LONG value) = 0;
  virtual HRESULT get_Soft(LONG* value) = 0;
  virtual HRESULT put_Soft(LONG value) = 0;  // notifies also when refused
  virtual HRESULT get_Center(LONG* value) = 0;
  virtual HRESULT put_Center(LONG value) = 0;
  virtual HRESULT get_CenterY(LONG* value) = 0;
  virtual HRESULT put_CenterY(LONG value) = 0;
  virtual HRESULT get_Quality(LONG* value) = 0;
  virtual HRESULT put_Quality(LONG value) = 0;  // renders at once when it changes
  virtual HRESULT get_Align(LONG* value) = 0;
  virtual HRESULT put_Align(LONG value) = 0;  // 0 centred, 1 left, else right
};
constexpr IID IID_ITextPlate = MakeGuid("{CCF58E39-20A1-4F0B-B631-ACAD7D5A2CA6}");
CORVALA_DECLARE_IID(ITextPlate, IID_ITextPlate);
