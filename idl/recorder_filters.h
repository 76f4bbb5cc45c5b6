#pragma once
// The encoder, multiplexer and writer filters the stream recorder builds
// its graphs from: their class ids, the ids of their set-value
// configuration interfaces, and the names under which the moniker-bound
// ones are registered.

#include <string>

#include "platform/com/guid.h"
#include "platform/com/unknown.h"
#include "platform/win/types.h"

// MPEG path, created by class id.
constexpr CLSID CLSID_RyxMpegVideoEncoder = MakeGuid("{317DDB61-870E-11D3-9C32-00104B3801F6}");
constexpr CLSID CLSID_RyxMpegAudioEncoder = MakeGuid("{0CD2E140-8D60-11D3-9C32-00104B3801F6}");
constexpr CLSID CLSID_RyxMpegMuxer = MakeGuid("{317DDB63-870E-11D3-9C32-00104B3801F7}");
constexpr CLSID CLSID_RyxMpegFileWriter = MakeGuid("{D2288805-7D1E-49D4-9934-6D5B3728E155}");
// AVI path: the AVI multiplexer and the file writer by class id, the
// encoders by moniker.
constexpr CLSID CLSID_AviDest = MakeGuid("{E2510970-F137-11CE-8B67-00AA00A3F1A6}");
constexpr CLSID CLSID_FileWriter = MakeGuid("{8596E5F0-0DA5-11D0-BD21-00A0C911CE86}");
constexpr CLSID CLSID_RyxMpeg4VideoEncoder = MakeGuid("{6A3CA920-08C5-4801-99EC-0EF95C5503A8}");
constexpr CLSID CLSID_PcmPassThrough = MakeGuid("{5B2E7A41-3C6D-4E8F-9A0B-1C2D3E4F5A61}");
constexpr CLSID CLSID_ImaAdpcmEncoder = MakeGuid("{5B2E7A41-3C6D-4E8F-9A0B-1C2D3E4F5A62}");

// Configuration interfaces: one shape, one id per filter.
struct IRyxSetValue : IUnknown {
  // One setting; `value` is a number or the address of a block, by id.
  virtual HRESULT SetValue(DWORD id, LONG_PTR value) = 0;
};
constexpr IID IID_RyxMpegVideoConfig = MakeGuid("{317DDB63-870E-11D3-9C32-00104B3801F6}");
constexpr IID IID_RyxMpegAudioConfig = MakeGuid("{0CD2E142-8D60-11D3-9C32-00104B3801F6}");
constexpr IID IID_RyxMpegMuxConfig = MakeGuid("{317DDB64-870E-11D3-9C32-00104B3801F7}");
constexpr IID IID_RyxMpegWriterConfig = MakeGuid("{173DAD40-A0D3-43E2-B1D5-2E4625D7F1F0}");
constexpr IID IID_RyxMpeg4VideoConfig = MakeGuid("{6A3CA921-08C5-4801-99EC-0EF95C5503A8}");

// Moniker names (under the video and audio compressor categories).
constexpr char kRyxMpegVideoEncoderName[] = "Brannock MPEG Video Encoder";
constexpr char kRyxMpeg4VideoEncoderName[] = "Brannock MPEG4 Video Encoder";
constexpr char kRyxAudioEncoderName[] = "Brannock Audio Encoder";
constexpr char kImaAdpcmName[] = "17IMA ADPCM";
constexpr char kPcmName[] = "1PCM";

// The AVI multiplexer's property bag and settings.
// A bag of named text properties; Load reads what it knows of them.
struct IPropertyBagLite : IUnknown {
  // E_INVALIDARG for a name the bag does not hold.
  virtual HRESULT Read(const char* name, std::string* value) = 0;
};
constexpr IID IID_IPropertyBagLite = MakeGuid("{55272A00-42CB-11CE-8135-00AA004BB851}");
CORVALA_DECLARE_IID(IPropertyBagLite, IID_IPropertyBagLite);
struct IPersistMediaPropertyBag : IUnknown {
  virtual HRESULT Load(IPropertyBagLite* bag, IUnknown* errorLog) = 0;
};
constexpr IID IID_IPersistMediaPropertyBag = MakeGuid("{5738E040-B67F-11D0-BD4D-00A0C911CE86}");
CORVALA_DECLARE_IID(IPersistMediaPropertyBag, IID_IPersistMediaPropertyBag);

enum InterleavingMode : LONG { INTERLEAVE_NONE = 0, INTERLEAVE_CAPTURE = 1, INTERLEAVE_FULL = 2 };
struct IConfigInterleaving : IUnknown {
  virtual HRESULT put_Mode(InterleavingMode mode) = 0;
  virtual HRESULT get_Mode(InterleavingMode* mode) = 0;
  virtual HRESULT put_Interleaving(const LONGLONG* period, const LONGLONG* preroll) = 0;
  virtual HRESULT get_Interleaving(LONGLONG* period, LONGLONG* preroll) = 0;
};
constexpr IID IID_IConfigInterleaving = MakeGuid("{BEE3D220-157B-11D0-BD23-00A0C911CE86}");
CORVALA_DECLARE_IID(IConfigInterleaving, IID_IConfigInterleaving);

struct IConfigAviMux : IUnknown {
  virtual HRESULT SetMasterStream(LONG stream) = 0;
  virtual HRESULT SetOutputCompatibilityIndex(BOOL oldIndex) = 0;
};
constexpr IID IID_IConfigAviMux = MakeGuid("{5ACD6AA0-F482-11CE-8B67-00AA00A3F1A6}");
CORVALA_DECLARE_IID(IConfigAviMux, IID_IConfigAviMux);
