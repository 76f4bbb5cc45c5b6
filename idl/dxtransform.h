#pragma once
// The transform interfaces the overlay effects answer and that their
// hosts call: IDXEffect (the timing of a periodic effect, reachable through
// every effect's own dual property interface). Slot order after IDispatch
// is part of the contract.

#include "platform/com/dispatch.h"

// Capabilities: the effect repeats over its duration.
constexpr LONG DXTET_PERIODIC = 1;

struct IDXEffect : IDispatch {
  virtual HRESULT get_Capabilities(LONG* capabilities) = 0;
  virtual HRESULT get_Progress(float* progress) = 0;
  virtual HRESULT put_Progress(float progress) = 0;  // 0.0 to 1.0
  virtual HRESULT get_StepResolution(float* step) = 0;
  virtual HRESULT get_Duration(float* seconds) = 0;
  virtual HRESULT put_Duration(float seconds) = 0;  // above 0
};
constexpr IID IID_IDXEffect = MakeGuid("{E31FB81B-1335-11D1-8189-0000F87557DB}");
CORVALA_DECLARE_IID(IDXEffect, IID_IDXEffect);

// ---- The transform platform: surfaces, transforms and their factories ----
//
// Samples are 32 bits in byte order blue, green, red, alpha. A DXSAMPLE
// carries straight colour, a DXPMSAMPLE colour already multiplied by its
// alpha (the layout is the same).
struct DXSAMPLE {
  BYTE Blue = 0;
  BYTE Green = 0;
  BYTE Red = 0;
  BYTE Alpha = 0;
  friend bool operator==(const DXSAMPLE&, const DXSAMPLE&) = default;
};
using DXPMSAMPLE = DXSAMPLE;
static_assert(sizeof(DXSAMPLE) == 4);

// Surface formats: premultiplied ARGB32, and RGB32 (the fourth byte unused;
// it reads as opaque).
constexpr GUID DXFORMAT_PMARGB32 = MakeGuid("{773C9AC0-3274-11D0-B724-00AA006C1A01}");
constexpr GUID DXFORMAT_RGB32 = MakeGuid("{E436EB7E-524F-11CE-9F53-0020AF0BA770}");

// LockSurface flags.
constexpr DWORD DXLOCKF_READ = 0;
constexpr DWORD DXLOCKF_READWRITE = 1;
// BitBlt flags: blend the source over the destination instead of copying.
constexpr DWORD DXBOF_DO_OVER = 1;
// Surface modifier composite operations.
constexpr DWORD DXSURFMOD_COMP_OVER = 0;
constexpr DWORD DXSURFMOD_COMP_ALPHA_MASK = 1;
// A transform's output not yet given, or a request outside its bounds.
constexpr HRESULT DXTERR_UNINITIALIZED = static_cast<HRESULT>(0x80040206u);
// Execute stopped because the continue flag was cleared.
constexpr HRESULT DXTERR_ABORTED = static_cast<HRESULT>(0x80040208u);

// A locked region of a surface, read sample by sample from a current
// position (x, y) inside the region; Unpack with `move` advances x.
struct IDXARGBReadPtr : IUnknown {
  // The locked region's size.
  virtual void GetLockedSize(ULONG* width, ULONG* height) = 0;
  // Current position to (0, y) or (x, y) of the locked region.
  virtual void MoveToRow(ULONG y) = 0;
  virtual void MoveToXY(ULONG x, ULONG y) = 0;
  // `count` samples from the current position (straight or premultiplied)
  // into `buffer`, which is returned; clipped to the row's end.
  virtual DXSAMPLE* Unpack(DXSAMPLE* buffer, ULONG count, BOOL move) = 0;
  virtual DXPMSAMPLE* UnpackPremult(DXPMSAMPLE* buffer, ULONG count, BOOL move) = 0;
};
constexpr IID IID_IDXARGBReadPtr = MakeGuid("{EAAAC2D6-C290-11D1-905D-00C04FD9189D}");
CORVALA_DECLARE_IID(IDXARGBReadPtr, IID_IDXARGBReadPtr);

struct IDXARGBReadWritePtr : IDXARGBReadPtr {
  // `count` samples written at the current position, which then advances.
  virtual void PackAndMove(const DXSAMPLE* samples, ULONG count) = 0;
  virtual void PackPremultAndMove(const DXPMSAMPLE* samples, ULONG count) = 0;
  // Fills a rectangle of the locked region (null: all of it), replacing
  // or, with `over`, blending the premultiplied sample over it.
  virtual void FillRect(const RECT* rect, DXPMSAMPLE sample, BOOL over) = 0;
};
constexpr IID IID_IDXARGBReadWritePtr = MakeGuid("{EAAAC2D7-C290-11D1-905D-00C04FD9189D}");
CORVALA_DECLARE_IID(IDXARGBReadWritePtr, IID_IDXARGBReadWritePtr);

struct IDXSurface : IUnknown {
  virtual HRESULT GetPixelFormat(GUID* format) = 0;
  // (0, 0, width, height).
  virtual HRESULT GetBounds(RECT* bounds) = 0;
  // Locks `region` (null: the whole surface) for reading (DXLOCKF_READ,
  // IID_IDXARGBReadPtr) or reading and writing (DXLOCKF_READWRITE, either
  // pointer IID). `generation` (may be null) receives the surface's
  // generation, which a released read-write lock advances. E_INVALIDARG for
  // a region outside the bounds, E_NOINTERFACE for another IID.
  virtual HRESULT LockSurface(const RECT* region, ULONG timeoutMs, DWORD flags, REFIID riid, void** pointer,
                              ULONG* generation) = 0;
};
constexpr IID IID_IDXSurface = MakeGuid("{B39FD73F-E139-11D1-9065-00C04FD9189D}");
CORVALA_DECLARE_IID(IDXSurface, IID_IDXSurface);

struct IDXSurfaceFactory : IUnknown {
  // A new surface of `size`, cleared to transparent black, in `format`.
  virtual HRESULT CreateSurface(const SIZE* size, const GUID* format, REFIID riid, void** surface) = 0;
  // Copies `sourceRegion` (null: all) of `source` to `placement` (null:
  // the origin) of `destination`, clipped to its bounds; DXBOF_DO_OVER
  // blends over the destination's samples.
  virtual HRESULT BitBlt(IDXSurface* destination, const POINT* placement, IDXSurface* source,
                         const RECT* sourceRegion, DWORD flags) = 0;
};
constexpr IID IID_IDXSurfaceFactory = MakeGuid("{144946F5-C4D4-11D1-81D1-0000F87557DB}");
CORVALA_DECLARE_IID(IDXSurfaceFactory, IID_IDXSurfaceFactory);

struct IDXBaseObject : IUnknown {
  // Advanced by every change of the object's set-up or properties.
  virtual HRESULT GetGenerationId(ULONG* id) = 0;
  virtual HRESULT IncrementGenerationId(BOOL refreshChildren) = 0;
};
constexpr IID IID_IDXBaseObject = MakeGuid("{17B59B2B-9CC8-11D1-9053-00C04FD9189D}");
CORVALA_DECLARE_IID(IDXBaseObject, IID_IDXBaseObject);

// A transform: inputs and outputs are IDXSurface objects. Execute computes
// `bounds` (null: all) of the transform's own output space and writes it
// with its top-left at `placement` (null: the origin) of the output surface.
struct IDXTransform : IDXBaseObject {
  virtual HRESULT Setup(IUnknown* const* inputs, ULONG inputCount, IUnknown* const* outputs, ULONG outputCount,
                        DWORD flags) = 0;
  virtual HRESULT Execute(const GUID* requestId, const RECT* bounds, const POINT* placement) = 0;
  // The output space covered by an input region (null: the whole input).
  virtual HRESULT MapBoundsIn2Out(const RECT* inputBounds, RECT* outputBounds) = 0;
};
constexpr IID IID_IDXTransform = MakeGuid("{30A5FB78-E11F-11D1-9064-00C04FD9189D}");
CORVALA_DECLARE_IID(IDXTransform, IID_IDXTransform);

struct IPropertyBag;
struct IErrorLog;
// The transform factory; the same object answers IDXSurfaceFactory.
struct IDXTransformFactory : IUnknown {
  virtual HRESULT CreateTransform(IUnknown* const* inputs, ULONG inputCount, IUnknown* const* outputs,
                                  ULONG outputCount, IPropertyBag* bag, IErrorLog* log, REFCLSID clsid,
                                  REFIID riid, void** transform) = 0;
};
constexpr CLSID CLSID_DXTransformFactory = MakeGuid("{D1FE6762-FC48-11D0-883A-3C8B00C10000}");
constexpr IID IID_IDXTransformFactory = MakeGuid("{6A950B2B-A971-11D1-81C8-0000F87557DB}");
CORVALA_DECLARE_IID(IDXTransformFactory, IID_IDXTransformFactory);

// The scale transform: scales its input to fit a size.
struct IDXTScale : IUnknown {
  // Scales set directly (x, y above 0).
  virtual HRESULT SetScales(const float scales[2]) = 0;
  virtual HRESULT GetScales(float scales[2]) = 0;
  // Scales chosen so that `clip` of the input (null: all of it) fills
  // `size`; with `keepAspect` both scales are the smaller one.
  virtual HRESULT ScaleFitToSize(const RECT* clip, SIZE size, BOOL keepAspect) = 0;
};
constexpr CLSID CLSID_DXTScale = MakeGuid("{555278E2-05DB-11D1-883A-3C8B00C10000}");
constexpr IID IID_IDXTScale = MakeGuid("{B39FD742-E139-11D1-9065-00C04FD9189D}");
CORVALA_DECLARE_IID(IDXTScale, IID_IDXTScale);

// The blur transform: a Gaussian of the pixel radius; the output is the
// input grown by ceil(radius) on every side.
struct IDXTBlur : IUnknown {
  virtual HRESULT get_PixelRadius(float* radius) = 0;
  virtual HRESULT put_PixelRadius(float radius) = 0;  // 0 to 100
};
constexpr CLSID CLSID_DXTBlur = MakeGuid("{7312498D-E87A-11D1-81E0-0000F87557DB}");
constexpr IID IID_IDXTBlur = MakeGuid("{9A43A843-0831-11D1-817F-0000F87557DB}");
CORVALA_DECLARE_IID(IDXTBlur, IID_IDXTBlur);

// The surface modifier: a surface (it answers IDXSurface, read only) made
// of a background and a foreground or fill colour.
struct IDXSurfaceModifier : IUnknown {
  // Straight colour used where no foreground is set.
  virtual HRESULT SetFillColor(DXSAMPLE color) = 0;
  // null removes the background.
  virtual HRESULT SetBackground(IDXSurface* background) = 0;
  // null removes the foreground; `origin` (null: (0, 0)) is where its
  // top-left lies on the background. Tiling is not offered (E_NOTIMPL).
  virtual HRESULT SetForeground(IDXSurface* foreground, BOOL tile, const POINT* origin) = 0;
  virtual HRESULT SetCompositeOperation(DWORD operation) = 0;  // DXSURFMOD_COMP_...
  virtual HRESULT SetOpacity(float opacity) = 0;               // 0 to 1
};
constexpr CLSID CLSID_DXSurfaceModifier = MakeGuid("{3E669F1D-9C23-11D1-9053-00C04FD9189D}");
constexpr IID IID_IDXSurfaceModifier = MakeGuid("{9EA3B637-C37D-11D1-905E-00C04FD9189D}");
CORVALA_DECLARE_IID(IDXSurfaceModifier, IID_IDXSurfaceModifier);
