#pragma once
// The colour key interfaces of the video renderers, as a client finds them
// in a graph by class id: the Overlay Mixer's and the Video Renderer's input
// pins answer IOverlay, the Video Mixing Renderer IVMRWindowlessControl.
// Only what reading the colour key needs. No filter of this system has
// these class ids (the capture preview draws through the display layer);
// tests put filters with them into a graph.

#include "platform/com/unknown.h"
#include "platform/win/types.h"

constexpr CLSID CLSID_OverlayMixer = MakeGuid("{CD8743A1-3736-11D0-9E69-00C04FD7C15B}");
constexpr CLSID CLSID_VideoRenderer = MakeGuid("{70E102B0-5556-11CE-97C0-00AA0055595A}");
constexpr CLSID CLSID_VideoMixingRenderer = MakeGuid("{B87BEB7B-8D29-423F-AE4D-6582C10175AC}");

// A colour key: CK_RGB keys take their colour from LowColorValue.
constexpr DWORD CK_NOCOLORKEY = 0;
constexpr DWORD CK_INDEX = 1;
constexpr DWORD CK_RGB = 2;
struct COLORKEY {
  DWORD KeyType = CK_NOCOLORKEY;
  DWORD PaletteIndex = 0;
  COLORREF LowColorValue = 0;
  COLORREF HighColorValue = 0;
};

struct IOverlay : IUnknown {
  virtual HRESULT GetColorKey(COLORKEY* key) = 0;
};
constexpr IID IID_IOverlay = MakeGuid("{56A868A1-0AD4-11CE-B03A-0020AF0BA770}");
CORVALA_DECLARE_IID(IOverlay, IID_IOverlay);

struct IVMRWindowlessControl : IUnknown {
  virtual HRESULT GetColorKey(COLORREF* key) = 0;
};
constexpr IID IID_IVMRWindowlessControl = MakeGuid("{0EB1088C-4DCD-46F0-878F-39DAE86A51B7}");
CORVALA_DECLARE_IID(IVMRWindowlessControl, IID_IVMRWindowlessControl);
