#pragma once
// The records, flags and result codes of the display layer: the screen, its
// primary surface, off-screen and overlay surfaces, clippers and the driver
// capabilities. This header holds no Qt and no code, so any folder may
// include it (the image model names the result codes of its surfaces here).
//
// Flag values are the ones the program's display code passes and tests.

#include <cstdint>

#include "platform/win/types.h"

// ---- result codes ---------------------------------------------------------------
constexpr HRESULT DD_OK = S_OK;
constexpr HRESULT DDERR_GENERIC = E_FAIL;
constexpr HRESULT DDERR_INVALIDPARAMS = E_INVALIDARG;
constexpr HRESULT DDERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DDERR_UNSUPPORTED = E_NOTIMPL;
constexpr HRESULT DDERR_INVALIDPIXELFORMAT = static_cast<HRESULT>(0x88760091u);
constexpr HRESULT DDERR_INVALIDRECT = static_cast<HRESULT>(0x88760096u);
constexpr HRESULT DDERR_NOOVERLAYHW = static_cast<HRESULT>(0x887600B4u);
constexpr HRESULT DDERR_SURFACEBUSY = static_cast<HRESULT>(0x887601AEu);
constexpr HRESULT DDERR_SURFACELOST = static_cast<HRESULT>(0x887601C2u);
constexpr HRESULT DDERR_NOTLOCKED = static_cast<HRESULT>(0x88760248u);
constexpr HRESULT DDERR_WRONGMODE = static_cast<HRESULT>(0x8876024Bu);
constexpr HRESULT DDERR_NOTAOVERLAYSURFACE = static_cast<HRESULT>(0x88760244u);

// ---- cooperative levels -----------------------------------------------------------
constexpr DWORD DDSCL_NORMAL = 0x00000008;

// ---- surface description flags ------------------------------------------------------
constexpr DWORD DDSD_CAPS = 0x00000001;
constexpr DWORD DDSD_HEIGHT = 0x00000002;
constexpr DWORD DDSD_WIDTH = 0x00000004;
constexpr DWORD DDSD_PITCH = 0x00000008;
constexpr DWORD DDSD_PIXELFORMAT = 0x00001000;

// ---- surface capabilities -------------------------------------------------------------
constexpr DWORD DDSCAPS_OFFSCREENPLAIN = 0x00000040;
constexpr DWORD DDSCAPS_OVERLAY = 0x00000080;
constexpr DWORD DDSCAPS_PRIMARYSURFACE = 0x00000200;
constexpr DWORD DDSCAPS_SYSTEMMEMORY = 0x00000800;
constexpr DWORD DDSCAPS_VIDEOMEMORY = 0x00004000;

// ---- pixel format flags -------------------------------------------------------------------
constexpr DWORD DDPF_FOURCC = 0x00000004;
constexpr DWORD DDPF_PALETTEINDEXED4 = 0x00000008;
constexpr DWORD DDPF_PALETTEINDEXED8 = 0x00000020;
constexpr DWORD DDPF_RGB = 0x00000040;
constexpr DWORD DDPF_PALETTEINDEXED1 = 0x00000800;
constexpr DWORD DDPF_PALETTEINDEXED2 = 0x00001000;

// ---- driver capabilities (the dwCaps word) --------------------------------------------------
constexpr DWORD DDCAPS_BLT = 0x00000040;
constexpr DWORD DDCAPS_BLTFOURCC = 0x00000100;
constexpr DWORD DDCAPS_BLTSTRETCH = 0x00000200;
constexpr DWORD DDCAPS_OVERLAY = 0x00000800;
constexpr DWORD DDCAPS_COLORKEY = 0x00400000;
constexpr DWORD DDCAPS_BLTCOLORFILL = 0x04000000;

// ---- blits, overlays, vertical blank ----------------------------------------------------------
constexpr DWORD DDBLT_COLORFILL = 0x00000400;
constexpr DWORD DDBLT_WAIT = 0x01000000;

constexpr DWORD DDOVER_HIDE = 0x00000200;
constexpr DWORD DDOVER_KEYDEST = 0x00000400;
constexpr DWORD DDOVER_KEYDESTOVERRIDE = 0x00000800;
constexpr DWORD DDOVER_SHOW = 0x00004000;
constexpr DWORD DDOVER_DDFX = 0x00080000;

constexpr DWORD DDWAITVB_BLOCKBEGIN = 0x00000001;
constexpr DWORD DDWAITVB_BLOCKEND = 0x00000004;

// Four-character codes of YUV surfaces, first character in the low byte.
constexpr DWORD MakeFourCC(char a, char b, char c, char d) {
  return static_cast<DWORD>(static_cast<BYTE>(a)) | (static_cast<DWORD>(static_cast<BYTE>(b)) << 8) |
         (static_cast<DWORD>(static_cast<BYTE>(c)) << 16) |
         (static_cast<DWORD>(static_cast<BYTE>(d)) << 24);
}
constexpr DWORD kFourCCYuy2 = MakeFourCC('Y', 'U', 'Y', '2');
constexpr DWORD kFourCCYv12 = MakeFourCC('Y', 'V', '1', '2');

// ---- records ----------------------------------------------------------------------------------
// The pixel format of a surface: 32 bytes. The bit count is the RGB bit count
// of RGB formats and the YUV bit count of FourCC formats.
struct DDPIXELFORMAT {
  DWORD dwSize = 32;
  DWORD dwFlags = 0;
  DWORD dwFourCC = 0;
  DWORD dwRGBBitCount = 0;
  DWORD dwRBitMask = 0;
  DWORD dwGBitMask = 0;
  DWORD dwBBitMask = 0;
  DWORD dwRGBAlphaBitMask = 0;
  friend bool operator==(const DDPIXELFORMAT&, const DDPIXELFORMAT&) = default;
};
static_assert(sizeof(DDPIXELFORMAT) == 32);

// What a surface is asked to be (CreateSurface) and what it is (GetSurfaceDesc:
// every field filled, the pitch included).
struct DDSURFACEDESC {
  DWORD dwFlags = 0;
  DWORD dwHeight = 0;
  DWORD dwWidth = 0;
  std::int64_t lPitch = 0;
  DDPIXELFORMAT ddpfPixelFormat;
  DWORD ddsCaps = 0;
};
